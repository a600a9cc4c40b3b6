// The downloaded server files that the import refused and deleted, remembered
// in the import folder from one run to the next: the server keeps such a file,
// and a download that fetched it again would only be refused again, run after
// run. A file is known by its day folder, name, size and time to the second,
// so that the same name uploaded anew (repaired) is fetched like any new file.
#pragma once

#include "DownloadedFiles.h"
#include "ImportedServerFiles.h"

#include <QList>
#include <QString>

class TFtpFileData;

class TRefusedServerFiles {
  public:
    // Reads the record of the import folder. A record that cannot be read
    // holds nothing: its files are then fetched again. An empty path holds
    // nothing and keeps nothing.
    explicit TRefusedServerFiles(const QString &importPath);

    // The listed file of the day folder is the one refused: same name, same
    // size (where the listing tells it) and the same time to the second,
    // which `exactTime` gives; it is asked only for a file of a refused
    // name. Without an exact time no file counts as refused.
    bool Contains(const QString &dayFolder, const TFtpFileData &serverFile,
                  const TImportedServerFiles::TExactTime &exactTime) const;
    // Remembers the file in place of an earlier one of its name in its day
    // folder; a file not known in every part is not remembered.
    void Add(const TServerFileId &file);
    // Writes the record when it changed, completely or not at all; a record
    // that cannot be written costs the next run the download of the file.
    void Save();

    // The record of the import folder, beside the download's other records.
    static QString RecordFile(const QString &importPath);

  private:
    QString fFile;
    QList<TServerFileId> fEntries; // oldest first
    bool fChanged = false;
};
