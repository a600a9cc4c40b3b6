// The download of new files from the server's day folders into the import
// folder, from where the facade's import run takes them.
#include "VantorelExImportLib.h"

#include "DownloadedFiles.h"
#include "FailedServerFiles.h"
#include "FtpLib.h"
#include "ImportedServerFiles.h"
#include "ImportedServerRecord.h"
#include "MainThread.h"
#include "RefusedServerFiles.h"
#include "SprachenLib.h"
#include "VantorelConst.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The name under which a server file may be written locally: its last path
// part, "\" counting as a separator too (peers on Windows). Empty when nothing
// usable is left, so a server name can never lead outside the import folder,
// and for names with a leading dot: hidden files, and peers' uploads that are
// not complete yet (".<name>.part").
QString LocalFileName(const QString &serverName)
{
    QString name = serverName;
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.startsWith(u'.'))
        return {};
    return name;
}

QString ErrorMessage(const std::exception &error)
{
    if (const auto *ftpError = dynamic_cast<const EFtpError *>(&error))
        return FtpErrorText(*ftpError);
    return QString::fromUtf8(error.what());
}

// Which files of a day folder are new.
struct TDownloadTarget {
    TImportedServerFiles copies;  // the backup folder's: imported by an earlier version
    TImportedServerFiles waiting; // fetched before, waiting in the import folder
    QString appGuid;
};

// A new file of a day folder, as listed.
struct TServerFile {
    QString dayFolder;
    TFtpFileData listed;
};

// What the day folders of one run share.
struct TRunState {
    TRunState(TDownloadedFiles &downloadRecord, const QString &importPath,
              std::function<void(const QString &)> addLine)
        : downloads(downloadRecord), failed(importPath), refused(importPath), imported(importPath),
          addProtocolLine(std::move(addLine))
    {
    }

    TDownloadedFiles &downloads;
    TFailedServerFiles failed; // failed in an earlier run: fetched after all others
    TRefusedServerFiles refused; // fetched before and refused by the import
    TImportedServerRecord imported; // fetched before and imported
    std::vector<TServerFile> takenLast;
    bool sessionLost = false; // a new session is made when the server is needed next
    int serverSilences = 0;   // the server did not answer; the second time ends the download
    std::function<void(const QString &)> addProtocolLine;
};

// The server file was imported before: the record notes it, or a copy of
// the backup folder shows it, as an earlier version left it (without a
// record). Such a copy is noted in the record from now on, so that no file
// the user imports under the copy's name can take it away.
bool ImportedBefore(const QString &dayFolder, const QString &localName, const TFtpFileData &file,
                    const TExactTime &exactTime, const TDownloadTarget &target,
                    TImportedServerRecord &imported)
{
    if (imported.Contains(dayFolder, file, exactTime))
        return true;
    if (!target.copies.Contains(localName, file, exactTime))
        return false;
    const bool listedExactly = file.ModifiedSecs >= 0 && file.TimePrecisionSecs <= 1;
    imported.Add({dayFolder, file.Filename, file.Size,
                  listedExactly ? file.ModifiedSecs : exactTime(), file.ModifiedSecs,
                  file.TimePrecisionSecs});
    return true;
}

// The files of the day folder's listing that are to be fetched, in listing
// order. Unusable names stay quiet like any other foreign file: the server
// keeps them, and a protocol line would then come back with every run. A
// file the import refused was told in its run: it stays quiet too, until the
// server holds another file of its name. The refused and imported files the
// listing no longer holds unchanged are forgotten.
std::vector<TServerFile> NewFiles(TFtpManager &ftp, const QString &dayFolder,
                                  const TDownloadTarget &target, TRunState &run)
{
    std::vector<TFtpFileData> listed;
    for (const auto &file : ftp.FileList())
        listed.push_back(*file);
    std::vector<TServerFile> files;
    QStringList stillRefused;
    QStringList stillImported;
    for (const TFtpFileData &file : listed) {
        const QString localName = LocalFileName(file.Filename);
        if (localName.isEmpty() || IsOwnUpload(file.Filename, target.appGuid))
            continue;
        // The server is asked at most once for the time.
        std::optional<qint64> exact;
        const auto exactTime = [&] {
            if (!exact)
                exact = ftp.ExactModifiedSecs(file);
            return *exact;
        };
        if (run.refused.Contains(dayFolder, file, exactTime)) {
            stillRefused << file.Filename;
            continue;
        }
        if (ImportedBefore(dayFolder, localName, file, exactTime, target, run.imported)) {
            stillImported << file.Filename;
            continue;
        }
        if (target.waiting.Contains(localName, file, exactTime))
            continue;
        files.push_back({dayFolder, file});
    }
    run.refused.KeepOnly(dayFolder, stillRefused);
    run.imported.KeepOnly(dayFolder, stillImported);
    return files;
}

// Back in the start folder, unless the session was lost: then the next
// folder is entered in a new one, so that the server is asked again only
// when it is needed.
void ReturnToStart(TFtpManager &ftp, const TRunState &run)
{
    if (!run.sessionLost)
        ftp.ResetDir(false);
}

// Enters and lists the day folder from the start folder, in a new session
// when the last one was lost (a new session that does not come about ends
// the download). A folder the server refuses gets its protocol line and the
// run goes on with the other days; a connection that is gone ends the
// download.
bool EnterDayFolder(TFtpManager &ftp, const QString &dayFolder, TRunState &run)
{
    if (run.sessionLost) {
        ftp.Disconnect();
        if (!ftp.Connect(false)) {
            const QString why = ftp.LastError().isEmpty() ? FtpErrorText(NotConnected()) : ftp.LastError();
            throw EFtpError(why, EFtpError::Kind::Program); // worded already
        }
        run.sessionLost = false;
    }
    try {
        ftp.OpenDir(dayFolder);
    } catch (const EFtpError &e) {
        if (e.ErrorKind() != EFtpError::Kind::Server && e.ErrorKind() != EFtpError::Kind::TooLarge)
            throw;
        run.addProtocolLine(TranslateStr(QStringLiteral("Fehler beim FTP-Abruf:")) + u' ' +
                            dayFolder + QStringLiteral(": ") + FtpErrorText(e));
        return false;
    }
    return true;
}

// Fetches one file of the current day folder into the import folder, under
// its own name or, where a file of that name lies there (the user's, one of
// the same name from another day folder), under a free one: a download never
// replaces a file there. A failure gets a protocol line that names the file,
// and the file is remembered, so that the next run takes it after all others:
// a file the server cannot deliver never keeps the others out. After a lost
// connection the run goes on in a new session; the second time the server
// does not answer ends the download, so that a dead server never costs the
// time limit once per file.
void Fetch(TFtpManager &ftp, const TServerFile &file, TRunState &run)
{
    const QString &serverName = file.listed.Filename;
    const QString partial = run.downloads.NewPartialFile();
    if (ftp.DownloadFile(serverName, partial, false)) {
        try {
            run.downloads.Place(partial, LocalFileName(serverName),
                                {file.dayFolder, serverName, -1, ftp.LastDownloadExactSecs(),
                                 file.listed.ModifiedSecs, file.listed.TimePrecisionSecs});
            run.failed.Remove(file.dayFolder, serverName);
        } catch (const std::exception &e) {
            run.failed.Add(file.dayFolder, serverName);
            run.addProtocolLine(TranslateStr(QStringLiteral("Fehler beim Download:")) + u' ' +
                                serverName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        return;
    }
    run.failed.Add(file.dayFolder, serverName);
    if (ftp.LastDownloadLostServer() && ftp.LastDownloadNoAnswer() && ++run.serverSilences > 1)
        throw EFtpError(ftp.LastError(), EFtpError::Kind::Program); // ends the download; worded already
    run.addProtocolLine(ftp.LastError());
    run.sessionLost = ftp.LastDownloadLostServer();
}

// The files of the day folder entered last; after a lost session the folder
// is entered again in a new one.
void FetchAll(TFtpManager &ftp, const std::vector<TServerFile> &files, TRunState &run)
{
    for (const TServerFile &file : files) {
        if (run.sessionLost && !EnterDayFolder(ftp, file.dayFolder, run))
            return;
        Fetch(ftp, file, run);
    }
}

// The folders of the start folder's listing that name a day of the period
// ("dd.mm.yyyy", exactly as the uploader writes it), by day. A period is
// walked by the folders the server holds, never day by day: a period up to
// the year 9999 holds millions of days.
std::vector<std::pair<qint64, QString>> DayFoldersOfPeriod(const QStringList &dayFolders,
                                                           qint64 firstDay, qint64 lastDay)
{
    std::vector<std::pair<qint64, QString>> days;
    for (const QString &name : dayFolders) {
        const std::optional<TDateTime> day = TryStrToDate(name, FormatSettings::German());
        if (!day || FormatDayText(*day) != name)
            continue;
        const qint64 number = qint64(DateOf(*day));
        if (number >= firstDay && number <= lastDay)
            days.emplace_back(number, name);
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

// The new files of the day folder, but for those that failed in an earlier
// run: they wait for the end of the run.
void DownloadDayFolder(TFtpManager &ftp, const QString &dirName, const TDownloadTarget &target,
                       TRunState &run)
{
    if (!EnterDayFolder(ftp, dirName, run))
        return;
    std::vector<TServerFile> fresh;
    QStringList names;
    for (TServerFile &file : NewFiles(ftp, dirName, target, run)) {
        names << file.listed.Filename;
        if (run.failed.Contains(dirName, file.listed.Filename))
            run.takenLast.push_back(std::move(file));
        else
            fresh.push_back(std::move(file));
    }
    run.failed.KeepOnly(dirName, names);
    FetchAll(ftp, fresh, run);
}

// The files that failed in an earlier run, after every other file, folder
// by folder.
void DownloadTakenLast(TFtpManager &ftp, TRunState &run)
{
    for (auto first = run.takenLast.begin(); first != run.takenLast.end();) {
        const auto end = std::find_if(first, run.takenLast.end(), [&](const TServerFile &file) {
            return file.dayFolder != first->dayFolder;
        });
        ReturnToStart(ftp, run);
        if (EnterDayFolder(ftp, first->dayFolder, run))
            FetchAll(ftp, std::vector<TServerFile>(first, end), run);
        first = end;
    }
}

} // namespace

QString TVantorelImporter::LadeDateienZeile()
{
    return TranslateStr(QStringLiteral("Lade Dateien vom FTP Server")) + QStringLiteral(" ...");
}

void TVantorelImporter::GetFilesFromFtp(const TImportRec &ImportEinst)
{
    TImportRec progress = ImportEinst;
    if (fimportPath.isEmpty())
        return;
    // The receiver gets its own copy, on the main thread; the worker waits.
    const auto handOver = [&] {
        if (!fOnChange)
            return;
        const TImportRec copy = progress;
        MainThread::Synchronize([&] { fOnChange(copy); });
    };

    // The record of the downloads is read once for the whole run. A file
    // fetched before that still waits for its import is not fetched again.
    TDownloadedFiles downloads(fimportPath);
    TDownloadTarget target{TImportedServerFiles(fBackupPath), TImportedServerFiles(QString()),
                           fAppGuid};
    for (const TDownloadedFiles::TWaiting &waiting : downloads.Tidy()) {
        const QString serverName =
            waiting.origin.name.isEmpty() ? waiting.fileName : waiting.origin.name;
        target.waiting.AddWaiting(LocalFileName(serverName), waiting.size, waiting.modifiedSecs);
    }
    TRunState run(downloads, fimportPath, [this](const QString &line) { AddProtokoll(line); });
    const TFTPRec &access = ImportEinst.FtpRec;
    TFtpManager ftp(access.UseFTPS, access.HostName, access.UserName, access.Password, access.Port, access.Dir);
    ftp.SetSilentMode(true);
    ftp.SetCancel(fCancel);
    try {
        if (!ftp.Connect(true)) {
            if (!ftp.LastError().isEmpty()) {
                AddProtokoll(ftp.LastError());
                progress.Protokoll = ftp.LastError();
                handOver();
            }
            return;
        }
        // Entering a day folder replaces the listing: keep the start folder's.
        QStringList dayFolders;
        for (const auto &dir : ftp.DirList())
            dayFolders << dir->Dirname;
        // The files of day folders the server no longer holds are forgotten.
        run.failed.KeepOnlyFolders(dayFolders);
        run.refused.KeepOnlyFolders(dayFolders);
        run.imported.KeepOnlyFolders(dayFolders);

        progress.Protokoll = LadeDateienZeile();
        progress.AnzahlDateien = 0;
        const qint64 firstDay = qint64(DateOf(fZeitraumVon));
        const qint64 lastDay = qint64(DateOf(fZeitraumBis));
        for (const auto &[day, dayFolder] : DayFoldersOfPeriod(dayFolders, firstDay, lastDay)) {
            progress.AnzahlDateien = qint32(day - firstDay + 1);
            handOver();
            DownloadDayFolder(ftp, dayFolder, target, run);
            ReturnToStart(ftp, run);
        }
        // The count reaches the period's last day, whether it has a folder
        // or not.
        const qint64 days = lastDay - firstDay + 1;
        if (days > 0 && progress.AnzahlDateien != days) {
            progress.AnzahlDateien = qint32(days);
            handOver();
        }
        DownloadTakenLast(ftp, run);
        ftp.Disconnect();
    } catch (const std::exception &e) {
        AddProtokoll(TranslateStr(QStringLiteral("Fehler beim FTP-Abruf:")) + u' ' + ErrorMessage(e));
    }
    run.failed.Save();
    run.refused.Save();
    run.imported.Save();
}
