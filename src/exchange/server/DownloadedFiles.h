// Which files of the import folder the server download put there. The import
// run deletes a downloaded file it refuses (the server keeps it, and a broken
// server's files would otherwise pile up in the backup folder), while a file
// the user placed there himself is kept in the backup folder. The download and
// the import are separate runs and the program may end between them, so each
// download is noted in a record in a hidden folder of the import folder
// before the file gets its name there: a file under its name is always
// noted, and a note names its file's bytes, so that a file the user placed is
// never taken for a download.
//
// The record is read once per run. A download appends one line per file to
// a journal beside the record's last whole form; the next download folds the
// journal into that form, leaving out the notes of files that have left the
// import folder, so that the record stays as small as the folder.
#pragma once

#include "ServerRecord.h"
#include "VantorelExImportLib.h"

#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

class TDownloadedFiles {
  public:
    // A note: the file of the import folder, as the download left it.
    struct TNote {
        QString fileName;
        qint64 size = -1;
        QString sha256;
        TServerFileId origin;
    };

    // Reads the record of the import folder once. An empty path holds
    // nothing and keeps nothing.
    explicit TDownloadedFiles(const QString &importPath);
    ~TDownloadedFiles();
    TDownloadedFiles(const TDownloadedFiles &) = delete;
    TDownloadedFiles &operator=(const TDownloadedFiles &) = delete;

    // The server file that the file at `filePath` came from, when it lies in
    // the import folder exactly as a download left it (same name, same
    // bytes); nothing for any other file. Notes of an older version do not
    // know the server file: its parts are then unknown.
    std::optional<TServerFileId> Find(const QString &filePath) const;
    bool Contains(const QString &filePath) const;

    // A downloaded file that waits in the import folder for its import: its
    // server file (unknown in notes of an older version, whose downloads kept
    // the server's name), its name, size and modification time there.
    struct TWaiting {
        TServerFileId origin;
        QString fileName;
        qint64 size;
        qint64 modifiedSecs;
    };
    // For a download run, before its first file: forgets the notes of files
    // that have left the import folder, writes the record whole and removes
    // what a download cut short left in the hidden folder; a record that
    // cannot be written keeps its journal. Gives the downloads that wait in
    // the import folder.
    std::vector<TWaiting> Tidy();

    // A hidden file of the record's folder that a download writes, complete
    // or not, before it is placed (Place). Different for every call.
    QString NewPartialFile();
    // Gives the complete download `partial` a name in the import folder:
    // `wishedName`, or where anything of that name lies there, the first
    // free one by MakeUniqueFileName's rule with "_". It never replaces
    // anything, not even a file that appears while the name is taken. The
    // file is noted as downloaded from `origin` (its size is the file's)
    // before it gets its name; a note that cannot be written leaves the file
    // counted as the user's. Gives the name; raises by RaiseFileError when
    // the file can get none (the partial file is removed then).
    QString Place(const QString &partial, const QString &wishedName, const TServerFileId &origin);

    // The hidden folder of the import folder that holds the download's
    // records: whoever lists the import folder's files never meets them.
    static QString RecordFolder(const QString &importPath);

  private:
    void Take(const QJsonObject &note);
    bool Append(const TNote &note);

    QString fImportPath;
    QHash<QString, TNote> fNotes; // by file name; the later note of a name counts
    QFile fJournal;               // open for appending once a download is noted
    TFreeFileNames fFreeNames;
    qint64 fPartials = 0;
};
