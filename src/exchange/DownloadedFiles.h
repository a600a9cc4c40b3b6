// Which files of the import folder the server download put there. The import
// run deletes a downloaded file it refuses (the server keeps it, and a broken
// server's files would otherwise pile up in the backup folder), while a file
// the user placed there himself is kept in the backup folder. The download and
// the import are separate runs and the program may end between them, so each
// download is noted in a small record in a hidden folder of the import folder,
// written whole or not at all.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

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

class TDownloadedFiles {
  public:
    // Notes the file `fileName` of the import folder, as it lies there now,
    // as downloaded from the server file `origin` (its size is the local
    // file's). A record that cannot be written leaves the file counted as
    // the user's: refused, it is kept in the backup folder.
    static void Add(const QString &importPath, const QString &fileName,
                    const TServerFileId &origin);

    // The server file that the file at `filePath` came from, when it lies in
    // the import folder exactly as a download left it (same name, same
    // bytes); nothing for any other file. Notes of an older version do not
    // know the server file: its parts are then unknown.
    static std::optional<TServerFileId> Find(const QString &importPath, const QString &filePath);
    static bool Contains(const QString &importPath, const QString &filePath);

    // The hidden folder of the import folder that holds the download's
    // records: whoever lists the import folder's files never meets them.
    static QString RecordFolder(const QString &importPath);

    // A record of that folder: an array of notes, read whole. One that is
    // missing, unreadable or larger than `maxBytes` (when given) holds none.
    static QJsonArray ReadRecord(const QString &recordFile, qint64 maxBytes = -1);
    // Writes the record completely or not at all, creating the folder; false
    // when it could not be written.
    static bool WriteRecord(const QString &recordFile, const QJsonArray &notes);
};
