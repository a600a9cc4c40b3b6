// Which server files were imported before, as the backup folder shows it:
// the only mark an earlier version left of what it imported, and still
// counted for those (the import notes what it takes in now in its own
// record, ImportedServerRecord.h). An import moves every file into the
// backup folder under its own name or, when that is taken, under the name
// with "_1", "_2" ... before the extension, the very names later uploads of
// the same day get. So a name alone does not tell: a server file counts as
// imported only when the backup folder holds the same file under its name or
// one of these renamed forms, the same by size and modification time (the
// download gives each file the server's time to the second).
#pragma once

#include "ServerRecord.h"

#include <QHash>
#include <QString>

class TFtpFileData;

class TImportedServerFiles {
  public:
    // Reads the backup folder once; an empty path holds nothing.
    explicit TImportedServerFiles(const QString &backupPath);
    // A server file that an earlier download fetched and that waits in the
    // import folder for its import counts as imported too: fetched again it
    // would only lie there twice. `localName` is the name the server file
    // gives locally, the size and time those of the waiting copy.
    void AddWaiting(const QString &localName, qint64 size, qint64 modifiedSecs);

    // The server file, to be written locally as `localName`, was imported:
    // a backup copy of its name and size has its modification time. Where
    // the listing gives the time less exactly than to the second, `exactTime`
    // is asked, and only when there is such a copy. Without an exact time the
    // copy's time must lie in the listed minute or day; without any time the
    // name and size decide.
    bool Contains(const QString &localName, const TFtpFileData &serverFile,
                  const TExactTime &exactTime = {}) const;

    // A server time to the second and a local copy's modification time (both
    // seconds since the epoch) name the same moment.
    static bool SameSecond(qint64 serverSecs, qint64 localSecs);
    // A listed time, exact to `precisionSecs` (a minute, a day), holds the
    // local copy's modification time.
    static bool WithinListed(qint64 listedSecs, int precisionSecs, qint64 localSecs);

  private:
    struct TCopy {
        qint64 size;
        qint64 modifiedSecs;
    };
    // The backup copies by the name of the file they came from.
    QMultiHash<QString, TCopy> fCopies;
};
