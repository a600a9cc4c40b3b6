// The export run: selection, file names, writers in order, ZIP step, PDF
// display, mail hand-over and the upload into the server's day folder.
#include "VantorelExImportLib.h"

#include "DbSql.h"
#include "FtpLib.h"
#include "MailLib.h"
#include "MainThread.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

// The selection of the run: the days from first to last, optionally one site
// (by id for uploads, else by the beginning of its name) and one pilot. The
// days are a range on the stored start, so the index on Start serves; the
// filter texts are quoted literals, so they can never change the statement.
QString SelectionWhere(const TExportEinstRec &ex, TDateTime firstDay, TDateTime lastDay)
{
    QString where = QStringLiteral("where (") +
                    DbSql::DayRangeCondition(QStringLiteral("Start"), DateTimeToQDate(firstDay),
                                             DateTimeToQDate(DateOf(lastDay) + 1)) +
                    u')';
    if (!ex.FilterOrt.isEmpty()) {
        if (ex.ExFTP && ex.FilterOrtId != -1)
            where += QStringLiteral(" and (OrtId = %1)").arg(ex.FilterOrtId);
        else
            where += QStringLiteral(" and (Aufstiegsort like %1)").arg(DbSql::QuoteLiteral(ex.FilterOrt + u'%'));
    }
    if (!ex.FilterPilot.isEmpty())
        where += QStringLiteral("and (PilotenName like %1)").arg(DbSql::QuoteLiteral(ex.FilterPilot));
    return where;
}

// By site, (flight directors first,) start and pilot. The report compares
// sites without regard to ASCII case, as its sections do.
QString SelectionOrder(const TExportEinstRec &ex, bool siteWithoutCase)
{
    const QString site = siteWithoutCase ? QStringLiteral("Aufstiegsort collate nocase")
                                         : QStringLiteral("Aufstiegsort");
    return QStringLiteral("order by ") + site +
           (ex.OrderByFlugleiter ? QStringLiteral(", istFlugleiter DESC, Start, PilotenName")
                                 : QStringLiteral(", Start, PilotenName"));
}

void ShowOnMainThread(const QString &message)
{
    MainThread::Synchronize([&] { ShowMessageToast(message, false); });
}

// An upload that is running writes its partial file at least once a minute
// (or gives up); one unchanged for an hour is dead, with room for a clock
// that is some minutes off.
constexpr qint64 StalePartialUploadSecs = 60 * 60;

// Removes the partial files that killed uploads left in the current folder.
// Only stale ones: this installation's own (it runs one upload at a time, and
// this one's files are in place), and any unchanged for an hour by the time
// the server gave the files just uploaded. A partial file that cannot be
// removed stays for a later upload; the upload itself succeeded.
void RemoveStalePartialUploads(TFtpManager &ftp, const QStringList &uploaded,
                               const QString &appGuid)
{
    try {
        ftp.ListWithHidden();
        qint64 serverNow = -1;
        for (const QString &file : uploaded) {
            if (const TFtpFileData *listed = ftp.GetFileData(QFileInfo(file).fileName()))
                serverNow = std::max(serverNow, listed->ModifiedSecs);
        }
        QStringList stale;
        for (const auto &file : ftp.FileList()) {
            if (!IsPartialUploadName(file->Filename))
                continue;
            const bool unchanged = serverNow >= 0 && file->ModifiedSecs >= 0 &&
                                   serverNow - file->ModifiedSecs > StalePartialUploadSecs;
            if (unchanged || IsOwnUpload(file->Filename, appGuid))
                stale << file->Filename;
        }
        for (const QString &name : stale)
            ftp.DelFile(name);
    } catch (const EFtpError &) {
    }
}

} // namespace

TVantorelExporter::TVantorelExporter(const QString &aPdfPath, const QString &aExportPath)
    : fPdfPath(aPdfPath), fExportPath(aExportPath)
{
}

QString TVantorelExporter::MakeExportFileName(TDateTime firstDay, const QString &folder, const QString &suffix,
                                              const QString &appGuidPlain, const QString &extension) const
{
    const QString name = QStringLiteral("Vantorel_%1%2_%3.%4").arg(FormatFileDate(firstDay), suffix, appGuidPlain,
                                                                    extension);
    return MakeUniqueFileName(QDir(folder).filePath(name), QStringLiteral("_"));
}

void TVantorelExporter::AddCreatedFile(TExportResultRec &result, const QString &path) const
{
    result.CreatedFiles << path;
}

TExportResultRec TVantorelExporter::DoExport(TExportEinstRec ExportEinst, DbConnection &aConnection,
                                             const QString &aAppGuid)
{
    TExportResultRec result;
    result.Init();
    fFehler.clear();
    try {
        const QString guid = RemoveMinus(aAppGuid);
        RemoveStaleZipTemporaries(fExportPath);
        TFieldManager cursor(aConnection, QStringLiteral("tbVantorel"));
        ExportStammdaten(ExportEinst.ExStamm, aConnection, result);

        const TDateTime firstDay = ExportEinst.vonDatum;
        const TDateTime lastDay = DateOf(ExportEinst.bisDatum) == 0 ? ExportEinst.vonDatum : ExportEinst.bisDatum;
        const QString suffix =
            DateOf(firstDay) == DateOf(lastDay) ? QString() : QStringLiteral("_") + FormatFileDate(lastDay);

        cursor.SetWhere(SelectionWhere(ExportEinst, firstDay, lastDay));
        // Asked before the order is set, the first row comes straight from
        // the index: no sort of the whole selection just to see it is empty.
        const bool noRows = cursor.isDatasetEOF();
        if (noRows && ExportEinst.ExStamm.IsEmpty()) {
            result.resultStr = TranslateStr(QStringLiteral("Keine Daten zum exportieren vorhanden!"));
            return result;
        }

        // A writer that fails has shown why; the closing message names its
        // file, and the files written before and after it are kept.
        const auto written = [&](bool ok, const QString &name) {
            if (ok)
                AddCreatedFile(result, name);
            else
                NoteFailedFile(name);
        };
        QString pdfName;
        if (ExportEinst.ExPDF) {
            pdfName = MakeExportFileName(firstDay, fPdfPath, suffix, guid, QStringLiteral("PDF"));
            // The report groups sites without regard to case: its rows are
            // ordered the same way, so each section's times run forward.
            cursor.SetOrder(SelectionOrder(ExportEinst, true));
            written(ExportAsPDF(cursor, pdfName, ExportEinst.PrintModellbezeichnung), pdfName);
        }
        cursor.SetOrder(SelectionOrder(ExportEinst, false));
        if (ExportEinst.ExCSV) {
            const QString name = MakeExportFileName(firstDay, fExportPath, suffix, guid, QStringLiteral("CSV"));
            written(ExportAsCSV(cursor, name, true), name);
        }
        if (ExportEinst.ExXML) {
            const QString name = MakeExportFileName(firstDay, fExportPath, suffix, guid, QStringLiteral("QLV"));
            written(ExportAsXML(cursor, name, ExportEinst.isBackUp), name);
        }
        if (ExportEinst.ExZip)
            ZipCreatedFiles(
                ExportEinst.ExZipFilename.isEmpty()
                    ? MakeExportFileName(firstDay, fExportPath, suffix, guid, QStringLiteral("ZIP"))
                    : ExportEinst.ExZipFilename,
                result);
        if (ExportEinst.PDFAnzeigen && !pdfName.isEmpty())
            MainThread::Synchronize([&] {
                TMyFileHandler().ShowFile(pdfName, TranslateStr(QStringLiteral("PDF anzeigen")));
            });

        result.Fehler = fFehler;
        if (result.CreatedFiles.isEmpty()) {
            result.resultStr = TranslateStr(ExportEinst.ExFTP
                                                ? QStringLiteral("Kein Export durchgeführt, prüfen Sie die FTP-Zugangsdaten!")
                                                : QStringLiteral("Kein Export durchgeführt, prüfen Sie die Berechtigungen!"));
            return result;
        }
        if (ExportEinst.ExEmail)
            MailCreatedFiles(ExportEinst, result);
        result.Fehler = fFehler;
        result.resultStr = result.Fehler.isEmpty()
                               ? TranslateStr(QStringLiteral("Daten wurden exportiert."))
                               : result.Fehler.join(QStringLiteral("\r\n"));
    } catch (const std::exception &e) {
        // Shown at once; the closing message keeps what failed before.
        result.resultStr = fFehler.join(QStringLiteral("\r\n"));
        const QString line = TranslateStr(QStringLiteral("Fehler beim Export:")) + u' ' +
                             QString::fromUtf8(e.what());
        ShowOnMainThread(line);
        NoteFehler(line);
        result.Fehler = fFehler;
    }
    return result;
}

void TVantorelExporter::NoteFehler(const QString &line)
{
    if (!fFehler.contains(line))
        fFehler << line;
}

void TVantorelExporter::NoteFailedFile(const QString &path)
{
    NoteFehler(TranslateStr(QStringLiteral("Fehler beim Export:")) + u' ' +
               QDir::toNativeSeparators(path));
}

QString TVantorelExporter::EntryPilot(TFieldManager &cursor)
{
    try {
        return cursor.AsString(QStringLiteral("PilotenName"));
    } catch (const std::exception &) {
        return {}; // a table without pilots: the reason alone names the value
    }
}

void TVantorelExporter::NoteLeftOut(const QString &fileName, const TLeftOutEntries &entries)
{
    const QString file =
        TranslateStr(QStringLiteral("Fehler beim Export:")) + u' ' + QFileInfo(fileName).fileName();
    for (const TLeftOutEntry &entry : entries)
        NoteFehler(file + QStringLiteral(": ") +
                   (entry.Pilot.isEmpty() ? QString() : entry.Pilot + QStringLiteral(": ")) +
                   entry.Reason);
}

void TVantorelExporter::ZipCreatedFiles(QString archive, TExportResultRec &result)
{
    const QString asked = archive;
    const bool existed = QFileInfo::exists(asked);
    if (ZipExportFiles(archive, result.CreatedFiles, true))
        return;
    // The archive stays only when it was written and a packed file could
    // not be deleted afterwards; it then holds the data of every file.
    const bool archiveWritten = archive != asked || (!existed && QFileInfo::exists(archive));
    QStringList kept;
    for (const QString &file : std::as_const(result.CreatedFiles))
        if (QFileInfo::exists(file))
            kept << file;
    if (archiveWritten)
        kept << archive;
    result.CreatedFiles = kept;
    NoteFailedFile(archive);
}

void TVantorelExporter::MailCreatedFiles(const TExportEinstRec &ex, const TExportResultRec &result)
{
    if (SendMail(ex.ExEmailAn, ex.ExEmailCC, TranslateStr(QStringLiteral("Export Vantorel")),
                 {TranslateStr(QStringLiteral("Exportierte Daten befinden sich im Anhang."))},
                 result.CreatedFiles))
        return;
    QStringList lines{TranslateStr(QStringLiteral("Mailweitergabe nicht möglich."))};
    for (const QString &file : result.CreatedFiles)
        lines << QDir::toNativeSeparators(file);
    NoteFehler(lines.join(QStringLiteral("\r\n")));
}

bool TVantorelExporter::SendMail(const QString &EmpfMailAdr, const QString &CC, const QString &Betreff,
                                 const QStringList &body, const QStringList &Attach)
{
    QString bodyText;
    for (const QString &line : body)
        bodyText += line + QStringLiteral("\r\n");
    const QStringList attachments = Attach;
    try {
        // The dispatch runs on the main thread and this run waits for its
        // answer, however long the desktop's helpers take; the window goes
        // on meanwhile.
        return SendEmailWithAttachments({EmpfMailAdr}, {CC}, {}, Betreff, bodyText, attachments);
    } catch (const std::exception &e) {
        ShowOnMainThread(TranslateStr(QStringLiteral("Fehler beim Emailversand:")) + u' ' +
                         QString::fromUtf8(e.what()));
        return false;
    }
}

TUploadResult TVantorelExporter::DoUploadFtp(const TFTPRec &FtpRec, const QStringList &FileArr,
                                             const QString &aAppGuid, const TFtpCancelToken &cancel,
                                             const QString &dayFolder)
{
    TFtpManager ftp(FtpRec.UseFTPS, FtpRec.HostName, FtpRec.UserName, FtpRec.Password, FtpRec.Port, FtpRec.Dir);
    ftp.SetSilentMode(true);
    ftp.SetCancel(cancel);
    const auto failure = [&](const QString &error) {
        return TUploadResult{false, FtpRec.HostName + QStringLiteral(": ") + error};
    };
    // A connection that failed without a word is still a failure: the
    // outcome never reads as if nothing had been asked.
    if (!ftp.Connect(true))
        return failure(ftp.LastError().isEmpty()
                           ? TranslateStr(QStringLiteral("Keine Verbindung zum Server."))
                           : ftp.LastError());
    try {
        const QString folder = dayFolder.isEmpty() ? FormatDayText(Now()) : dayFolder;
        if (!ftp.DirExists(folder))
            ftp.CreateDir(folder);
        if (!ftp.LastError().isEmpty())
            return failure(ftp.LastError());
        ftp.OpenDir(folder);
        if (!ftp.LastError().isEmpty())
            return failure(ftp.LastError());
        // Every file is tried. Each upload starts by emptying LastError, so a
        // later file that succeeds would hide an earlier failure: keep the
        // error of the last file that failed.
        QString uploadError;
        for (const QString &file : FileArr) {
            ftp.UploadFileStream(file);
            if (!ftp.LastError().isEmpty())
                uploadError = ftp.LastError();
        }
        if (!uploadError.isEmpty())
            return failure(uploadError);
        RemoveStalePartialUploads(ftp, FileArr, aAppGuid);
        ftp.Disconnect();
        return TUploadResult{true, {}};
    } catch (const EFtpError &e) {
        return failure(FtpErrorText(e));
    } catch (const std::exception &e) {
        return failure(QString::fromUtf8(e.what()));
    }
}
