// Which server files were imported before. An import moves every file into
// the backup folder under its own name or, when that is taken, under the name
// with "_1", "_2" ... before the extension, the very names later uploads of
// the same day get. So a name alone does not tell: a server file counts as
// imported only when the backup folder holds the same file under its name or
// one of these renamed forms, the same by size and modification time (the
// download gives each file the server's time).
#pragma once

#include <QHash>
#include <QString>

class TFtpFileData;

class TImportedServerFiles {
  public:
    // Reads the backup folder once; an empty path holds nothing.
    explicit TImportedServerFiles(const QString &backupPath);

    // The server file, to be written locally as `localName`, was imported.
    bool Contains(const QString &localName, const TFtpFileData &serverFile) const;

    // A listed server time, exact to `precisionSecs`, and a local file's
    // modification time (both seconds since the epoch) name the same moment.
    // A listed minute or day may be given in another time zone than the exact
    // time: whole quarter hours up to 14 hours apart count as the same.
    static bool SameMoment(qint64 listedSecs, int precisionSecs, qint64 localSecs);

  private:
    struct TCopy {
        qint64 size;
        qint64 modifiedSecs;
    };
    // The backup copies by the name of the file they came from.
    QMultiHash<QString, TCopy> fCopies;
};
