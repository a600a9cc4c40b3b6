// Which files of the import folder the server download put there. The import
// run deletes a downloaded file it refuses (the server keeps it, and a broken
// server's files would otherwise pile up in the backup folder), while a file
// the user placed there himself is kept in the backup folder. The download and
// the import are separate runs and the program may end between them, so each
// download is noted in a small record in a hidden folder of the import folder,
// written whole or not at all.
#pragma once

#include <QString>

class TDownloadedFiles {
  public:
    // Notes the file `fileName` of the import folder, as it lies there now,
    // as downloaded. A record that cannot be written leaves the file counted
    // as the user's: refused, it is kept in the backup folder.
    static void Add(const QString &importPath, const QString &fileName);

    // The file at `filePath` lies in the import folder exactly as a download
    // left it: same name, same bytes.
    static bool Contains(const QString &importPath, const QString &filePath);

    // The hidden folder of the import folder that holds the download's
    // records: whoever lists the import folder's files never meets them.
    static QString RecordFolder(const QString &importPath);
};
