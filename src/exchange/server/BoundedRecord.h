// The bound of the download's small records in the import folder (the server
// files whose download failed, those the import refused): a server with ever
// new files cannot make them grow without end, and a record always stays
// small enough to be read again.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// The newest of the notes (given oldest first) that fit the bound: at most
// `maxEntries` of them, in a record whose compact form is at most `maxBytes`
// long. Oldest first too.
QJsonArray NewestWithinBound(const QList<QJsonObject> &notes, qsizetype maxEntries,
                             qint64 maxBytes);
