// The bound of the download's small records in the import folder (the server
// files whose download failed, those the import refused or imported). What
// bounds them is what the server still lists: a download forgets the notes
// of files gone from the day folders it lists and of day folders gone from
// the server, so each note stands for a file the server held when its folder
// was listed last. The byte bound only guards the memory against a record
// nothing else bounds, so far above the notes a club's server gives that a
// file it still lists does not lose its note to the bound. A record is read
// up to the same bound; of a larger one (a build that kept more) the newest
// notes are read.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// Some hundred thousand notes.
inline constexpr qint64 MaxBoundedRecordBytes = qint64(64) << 20;

// The newest of the notes (given oldest first) that fit into a record (as
// WriteServerRecord writes it) of at most `maxBytes`. Oldest first too.
QJsonArray NewestWithinBound(const QList<QJsonObject> &notes, qint64 maxBytes);
