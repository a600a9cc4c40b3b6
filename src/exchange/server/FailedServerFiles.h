// The server files whose download failed, remembered in the import folder
// from one run to the next. A run fetches them after every other new file,
// so that a file the server cannot deliver never keeps the others out.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class TFailedServerFiles {
  public:
    // Reads the record of the import folder. A record that cannot be read
    // holds nothing: it only decides the order of a run. An empty path holds
    // nothing and keeps nothing.
    explicit TFailedServerFiles(const QString &importPath);

    bool Contains(const QString &dayFolder, const QString &name) const;
    void Add(const QString &dayFolder, const QString &name);
    void Remove(const QString &dayFolder, const QString &name);
    // Forgets the files of the day folder that are not among `names`: they
    // were fetched or imported since, or are gone from the server.
    void KeepOnly(const QString &dayFolder, const QStringList &names);
    // Forgets the files of day folders the server no longer holds.
    void KeepOnlyFolders(const QStringList &dayFolders);
    // Writes the record when it changed, completely or not at all; a record
    // that cannot be written costs only the order of the next run. The files
    // the server still lists keep their notes (see BoundedRecord.h).
    void Save();

    // The record of the import folder, beside the download's other records.
    static QString RecordFile(const QString &importPath);

  private:
    struct TEntry {
        QString dayFolder;
        QString name;
        bool operator==(const TEntry &) const = default;
        friend size_t qHash(const TEntry &entry, size_t seed = 0)
        {
            return qHashMulti(seed, entry.dayFolder, entry.name);
        }
    };

    QString fFile;
    // Each with the number of its Add: the oldest go first. Found at once in
    // a record of many files.
    QHash<TEntry, qint64> fEntries;
    qint64 fNextOrder = 0;
    bool fChanged = false;
};
