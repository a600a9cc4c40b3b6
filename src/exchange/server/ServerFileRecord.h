// A record of server files in the hidden folder of the import folder, kept
// from one run to the next: one note per day folder and name, for the file
// as a download met it. A file is known by its day folder, name, size and
// time, so that the same name uploaded anew is another file: the time to the
// second where the server tells it, else the time its listing gives, as
// exactly as the listing gives it.
#pragma once

#include "ServerRecord.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>

class TFtpFileData;

class TServerFileRecord {
  public:
    // The records of this kind: the server files the import refused, those
    // it imported.
    enum class TKind { Refused, Imported };

    // Reads the record of the kind of the import folder. A record that
    // cannot be read holds nothing. An empty path holds nothing and keeps
    // nothing.
    TServerFileRecord(const QString &importPath, TKind kind);

    // The listed file of the day folder is the one noted: same name, same
    // size (where the listing tells it) and the same time. That is the same
    // second where the record and the server both know it (`exactTime`
    // gives the server's, and is asked only for a noted file whose size
    // fits); else the times the listings give overlap at their precision
    // (the minute a file is listed in lies in the day it is listed by once
    // it is older). A file the record knows no time of is never the noted
    // one.
    bool Contains(const QString &dayFolder, const TFtpFileData &serverFile,
                  const TExactTime &exactTime) const;
    // Notes the file in place of an earlier one of its name in its day
    // folder; a file not known well enough (IsKnown) is not noted.
    void Add(const TServerFileId &file);
    // Forgets the files of the listed day folder that are not among `names`,
    // the names of its files that are still the noted ones: the others are
    // gone from the server or changed.
    void KeepOnly(const QString &dayFolder, const QStringList &names);
    // Forgets the files of day folders the server no longer holds.
    void KeepOnlyFolders(const QStringList &dayFolders);
    // Writes the record when it changed, completely or not at all. The
    // files the server still lists keep their notes (see BoundedRecord.h).
    void Save();

    // The record of the kind of the import folder, beside the download's
    // other records: "refused.json", "imported.json".
    static QString RecordFile(const QString &importPath, TKind kind);

  private:
    using TKey = std::pair<QString, QString>; // day folder, name
    struct TNote {
        TServerFileId file;
        qint64 order; // when it was noted: the oldest go first
    };

    void Remember(const TServerFileId &file);

    QString fFile;
    QHash<TKey, TNote> fNotes;
    qint64 fNextOrder = 0;
    bool fChanged = false;
};

// The record of one kind of the import folder.
template <TServerFileRecord::TKind Kind> class TServerFileRecordOf : public TServerFileRecord {
  public:
    explicit TServerFileRecordOf(const QString &importPath) : TServerFileRecord(importPath, Kind) {}

    static QString RecordFile(const QString &importPath)
    {
        return TServerFileRecord::RecordFile(importPath, Kind);
    }
};
