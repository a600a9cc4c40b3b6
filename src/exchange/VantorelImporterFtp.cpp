// The download of new files from the server's day folders into the import
// folder, from where the facade's import run takes them.
#include "VantorelExImportLib.h"

#include "DownloadedFiles.h"
#include "FtpLib.h"
#include "ImportedServerFiles.h"
#include "MainThread.h"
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

// Where the files of a day folder go, and which of them are new.
struct TDownloadTarget {
    QString importPath;
    TImportedServerFiles imported;
    QString appGuid;
};

// What the day folders of one run share.
struct TRunState {
    bool downloadFailed = false; // the session is not trusted for further folders
    std::function<void(const QString &)> addProtocolLine;
};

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

void DownloadDayFolder(TFtpManager &ftp, const QString &dirName, const QStringList &dayFolders,
                       const TDownloadTarget &target, TRunState &run)
{
    // A missing day folder is no error: nobody uploaded that day. After a
    // failed download the session is not trusted for further folders.
    if (!dayFolders.contains(dirName.mid(dirName.lastIndexOf(u'/') + 1)) || run.downloadFailed)
        return;
    ftp.OpenDir(dirName);
    if (!ftp.LastError().isEmpty())
        throw EFtpError(ftp.LastError(), EFtpError::Kind::Program); // worded already

    std::vector<TFtpFileData> serverFiles;
    for (const auto &file : ftp.FileList())
        serverFiles.push_back(*file);
    for (const TFtpFileData &serverFile : serverFiles) {
        const QString &serverName = serverFile.Filename;
        // Unusable names stay quiet like any other foreign file: the server
        // keeps them, and a protocol line would then come back with every run.
        const QString localName = LocalFileName(serverName);
        if (localName.isEmpty() || IsOwnUpload(serverName, target.appGuid) ||
            target.imported.Contains(localName, serverFile,
                                     [&] { return ftp.ExactModifiedSecs(serverFile); }))
            continue;
        // A failure is not reported; the file stays new and is fetched by a
        // later run. A file over the bounds is refused with a protocol line
        // that names it, and the run goes on. A server that stopped
        // answering is not asked for the folder's other files: each would
        // wait out the time limit again.
        if (ftp.DownloadFile(serverName, PathInFolder(target.importPath, localName), false)) {
            TDownloadedFiles::Add(target.importPath, localName);
            continue;
        }
        if (ftp.LastDownloadRefused()) {
            run.addProtocolLine(ftp.LastError());
            continue;
        }
        run.downloadFailed = true;
        if (ftp.LastDownloadLostServer())
            return;
    }
}

} // namespace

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

    const TDownloadTarget target{fimportPath, TImportedServerFiles(fBackupPath), fAppGuid};
    const TFTPRec &access = ImportEinst.FtpRec;
    TFtpManager ftp(access.UseFTPS, access.HostName, access.UserName, access.Password, access.Port, access.Dir);
    ftp.SetSilentMode(true);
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

        progress.Protokoll = TranslateStr(QStringLiteral("Lade Dateien vom FTP Server")) + QStringLiteral(" ...");
        progress.AnzahlDateien = 0;
        const qint64 firstDay = qint64(DateOf(fZeitraumVon));
        const qint64 lastDay = qint64(DateOf(fZeitraumBis));
        TRunState run{false, [this](const QString &line) { AddProtokoll(line); }};
        for (const auto &[day, dayFolder] : DayFoldersOfPeriod(dayFolders, firstDay, lastDay)) {
            progress.AnzahlDateien = qint32(day - firstDay + 1);
            handOver();
            DownloadDayFolder(ftp, dayFolder, dayFolders, target, run);
            ftp.ResetDir(false);
        }
        // The count reaches the period's last day, whether it has a folder
        // or not.
        const qint64 days = lastDay - firstDay + 1;
        if (days > 0 && progress.AnzahlDateien != days) {
            progress.AnzahlDateien = qint32(days);
            handOver();
        }
        ftp.Disconnect();
    } catch (const std::exception &e) {
        AddProtokoll(TranslateStr(QStringLiteral("Fehler beim FTP-Abruf:")) + u' ' + ErrorMessage(e));
    }
}
