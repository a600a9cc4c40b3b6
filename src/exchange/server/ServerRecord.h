// What the small records of the server download share (the downloaded, the
// refused, the imported and the failed files): the hidden folder of the
// import folder they live in, a server file as a note names it, and reading
// and writing one record, an array of JSON notes, whole.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// A server file as a download met it: its day folder and name, its size in
// bytes, its modification time to the second (seconds since the epoch) and
// the time its folder's listing gave, with how exact the listing gives it
// (seconds: 1, a minute, a day). A part that is not known is empty or -1.
struct TServerFileId {
    QString dayFolder;
    QString name;
    qint64 size = -1;
    qint64 modifiedSecs = -1;
    qint64 listedSecs = -1;
    int listedPrecisionSecs = -1;

    // The file can be told from others: its day folder, name and size are
    // known, and its time to the second or as listed.
    bool IsKnown() const;
    QJsonObject ToJson() const;
    static TServerFileId FromJson(const QJsonObject &note);
};

// A server file's modification time to the second (seconds since the
// epoch), asked of the server only where it is needed; -1 when the server
// does not tell.
using TExactTime = std::function<qint64()>;

// The hidden folder of the import folder that holds the download's records:
// whoever lists the import folder's files never meets them.
QString ServerRecordFolder(const QString &importPath);

// A record: an array of notes, read whole. One that is missing or unreadable
// holds none. Of one larger than `maxBytes` (when given) the newest notes
// within that many bytes are read, its last lines.
QJsonArray ReadServerRecord(const QString &recordFile, qint64 maxBytes = -1);
// Writes the record completely or not at all, creating the folder; false when
// it could not be written.
bool WriteServerRecord(const QString &recordFile, const QJsonArray &notes);
// The record as WriteServerRecord writes it: a JSON array with one note a
// line, so that its last lines can be read alone.
QByteArray ServerRecordText(const QJsonArray &notes);

// A whole, non-negative number of a note (JSON keeps numbers as doubles), -1
// for anything else.
qint64 RecordWholeNumber(const QJsonValue &value);
