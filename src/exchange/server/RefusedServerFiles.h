// The downloaded server files that the import refused and deleted, remembered
// in the import folder from one run to the next: the server keeps such a file,
// and a download that fetched it again would only be refused again, run after
// run. A file is known by its day folder, name, size and time, so that the
// same name uploaded anew (repaired) is fetched like any new file: the time
// to the second where the server tells it, else the time its listing gives,
// as exactly as the listing gives it.
#pragma once

#include "ServerRecord.h"
#include "ImportedServerFiles.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>

class TFtpFileData;

class TRefusedServerFiles {
  public:
    // Reads the record of the import folder. A record that cannot be read
    // holds nothing: its files are then fetched again. An empty path holds
    // nothing and keeps nothing.
    explicit TRefusedServerFiles(const QString &importPath);

    // The listed file of the day folder is the one refused: same name, same
    // size (where the listing tells it) and the same time. That is the same
    // second where the record and the server both know it (`exactTime`
    // gives the server's, and is asked only for a refused file whose size
    // fits); else the times the listings give overlap at their precision
    // (the minute a file is listed in lies in the day it is listed by once
    // it is older). A file the record knows no time of is never refused.
    bool Contains(const QString &dayFolder, const TFtpFileData &serverFile,
                  const TImportedServerFiles::TExactTime &exactTime) const;
    // Remembers the file in place of an earlier one of its name in its day
    // folder; a file not known well enough (IsKnown) is not remembered.
    void Add(const TServerFileId &file);
    // Forgets the files of the listed day folder that are not among `names`,
    // the names of its files that are still the refused ones: the others are
    // gone from the server or changed, and fetched anew if they come back.
    void KeepOnly(const QString &dayFolder, const QStringList &names);
    // Forgets the files of day folders the server no longer holds.
    void KeepOnlyFolders(const QStringList &dayFolders);
    // Writes the record when it changed, completely or not at all; a record
    // that cannot be written costs the next run the download of the file.
    // Beyond its bound the oldest notes go; those of files no longer on the
    // server went before, as the download lists the day folders.
    void Save();

    // The record of the import folder, beside the download's other records.
    static QString RecordFile(const QString &importPath);

  private:
    using TKey = std::pair<QString, QString>; // day folder, name
    struct TNote {
        TServerFileId file;
        qint64 order; // when it was remembered: the oldest go first
    };

    void Remember(const TServerFileId &file);

    QString fFile;
    QHash<TKey, TNote> fNotes;
    qint64 fNextOrder = 0;
    bool fChanged = false;
};
