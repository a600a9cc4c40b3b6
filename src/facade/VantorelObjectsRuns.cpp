// The facade's import and export runs: the import folder's files moved into
// the backup folder and imported stage by stage with progress reports, and
// the export with its upload, site by site when no site filter is given.
#include "VantorelObjects.h"

#include "DbConnection.h"
#include "MainThread.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <exception>
#include <stdexcept>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QStringList FilesIn(const QString &folder, const QString &mask)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({mask}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// A German text whose translations stand in a row of other wording: looked
// up through that row, and German (or untranslated) it stays as it is.
QString TranslateByRow(const QString &german, const QString &row)
{
    const QString translated = TranslateStr(row);
    return translated == row ? german : translated;
}

// "3 Duplikate waren vorhanden und wurden nicht importiert!": the number and
// the sentence for one or for more, translated as a whole (through the rows
// given, when the sentences have none of their own).
QString SummaryLine(int count, const char *one, const char *more, const char *oneRow,
                    const char *moreRow)
{
    const char *row = count == 1 ? oneRow : moreRow;
    const QString text = QString::fromUtf8(count == 1 ? one : more);
    return QString::asprintf("%d ", count) +
           (row ? TranslateByRow(text, QString::fromUtf8(row)) : TranslateStr(text));
}

// A failed save shows its own message and gives false, and the run goes on.
// But when the database gave the whole transaction up with it (disk full, I/O
// error), the file's entries saved so far are gone and further saves would
// land outside the transaction: the run stops with the database's error.
void RaiseIfTransactionLost(DbConnection &connection)
{
    if (connection.InTransaction())
        return;
    const auto lock = connection.Lock();
    const int code = sqlite3_errcode(connection.Handle());
    connection.RaiseLastError(code != SQLITE_OK ? code : SQLITE_ABORT);
}

} // namespace

// One import run: its progress record, the importer and the stages.
class TImportRun {
public:
    TImportRun(TVantorel &facade, const TOnChangeImportRec &onChange) : fFacade(facade), fOnChange(onChange)
    {
        fRec.Init();
    }

    void Run(const QString &aqlvFile);

private:
    enum class Kind { Exchange, Stammdaten };

    void SyncGui()
    {
        if (fOnChange)
            MainThread::Synchronize([this] { fOnChange(fRec); });
    }
    void AddLine(const QString &line) { fRec.Protokoll += kCrLf + line; }
    void Stages(const QString &aqlvFile);
    void Summary();
    void ImportFiles(const QStringList &files, Kind kind);
    bool MoveImportFile(const QString &file, Kind kind, QString &target);
    void ImportStammdaten(const QString &originalName, const QString &file);
    void ImportEntries(const QString &file);
    void ImportZipFile(const QString &archive);
    void ClearZipFolder();
    void TakeImporterProtocol();

    TVantorel &fFacade;
    TOnChangeImportRec fOnChange;
    TImportRec fRec;
    TVantorelImporter fImporter;
    int fProtocolLinesTaken = 0;
};

void TImportRun::Run(const QString &aqlvFile)
{
    try {
        fRec.Protokoll = TranslateStr(QStringLiteral("Datei Import startet")) + QStringLiteral("...");
        SyncGui();
        Stages(aqlvFile);
        AddLine(TranslateStr(QStringLiteral("Import beendet.")));
        Summary();
        fRec.Fertig = true;
        SyncGui();
    } catch (const std::exception &e) {
        TakeImporterProtocol();
        AddLine(TranslateStr(QStringLiteral("Fehler beim Import:")) + u' ' + QString::fromUtf8(e.what()));
        SyncGui();
    }
}

void TImportRun::Stages(const QString &aqlvFile)
{
    fFacade.ImportPath();
    fImporter.SetimportPath(fFacade.ImportPath());
    fImporter.SetbackupPath(fFacade.BackupPath());
    fFacade.ZipPath();
    fImporter.SetAppGuid(fFacade.AppGuid());

    const QString lower = aqlvFile.toLower();
    if (lower.endsWith(QStringLiteral(".qlv"))) {
        fRec.maxDateien = 1;
        AddLine(TranslateStr(QStringLiteral("Importiere QLV Dateien")) + QStringLiteral("..."));
        ImportFiles({aqlvFile}, Kind::Exchange);
    } else if (lower.endsWith(QStringLiteral(".qlw"))) {
        fRec.maxDateien = 1;
        AddLine(TranslateStr(QStringLiteral("Importiere Stammdaten Dateien")) + QStringLiteral("..."));
        ImportFiles({aqlvFile}, Kind::Stammdaten);
    } else {
        const QStringList exchange = FilesIn(fFacade.ImportPath(), QStringLiteral("*.qlv"));
        fRec.maxDateien = static_cast<qint32>(exchange.size());
        if (!exchange.isEmpty())
            AddLine(TranslateStr(QStringLiteral("Importiere QLV Dateien")) + QStringLiteral("..."));
        ImportFiles(exchange, Kind::Exchange);
        const QStringList archives = FilesIn(fFacade.ImportPath(), QStringLiteral("*.zip"));
        fRec.maxDateien = static_cast<qint32>(archives.size());
        if (!archives.isEmpty())
            AddLine(TranslateStr(QStringLiteral("Importiere QLV Dateien aus ZIP-Archiv")) + QStringLiteral("..."));
        for (const QString &archive : archives)
            ImportZipFile(archive);
    }
    const QStringList stammdaten = fFacade.GetStammdatenImportFiles();
    fRec.maxDateien = static_cast<qint32>(stammdaten.size());
    if (!stammdaten.isEmpty())
        AddLine(TranslateByRow(QStringLiteral("Importiere Stammdaten"),
                               QStringLiteral("Importiere Stammdaten Dateien")) +
                QStringLiteral(" ..."));
    ImportFiles(stammdaten, Kind::Stammdaten);
}

void TImportRun::Summary()
{
    TakeImporterProtocol();
    struct Counter {
        qint32 count;
        const char *one;
        const char *more;
        const char *oneRow = nullptr;
        const char *moreRow = nullptr;
    };
    const Counter counters[] = {
        {fRec.AnzahlDuplikate, "Duplikat war vorhanden und wurde nicht importiert!",
         "Duplikate waren vorhanden und wurden nicht importiert!"},
        {fRec.Ergaenzungen, "Eintrag war vorhanden und wurde um die Endzeit ergänzt!",
         "Einträge waren vorhanden und wurden um die Endzeit ergänzt!",
         "Eintrag war vorhanden und wurde inportiert!", "Einträge waren vorhanden und wurden inportiert!"},
        {fRec.AnzahlOrte, "Ort wurde importiert!", "Orte wurden importiert!"},
        {fRec.AnzahlPiloten, "Pilot wurde importiert!", "Piloten wurden importiert!"},
        {fRec.AnzahlModelle, "Modell wurde importiert!", "Modelle wurden importiert!"},
    };
    for (const Counter &c : counters)
        if (c.count > 0)
            AddLine(SummaryLine(c.count, c.one, c.more, c.oneRow, c.moreRow));
}

// The importer's own lines (a file that is no exchange file, …) belong in
// the run's protocol: a rejected file must not go unnoticed.
void TImportRun::TakeImporterProtocol()
{
    const QStringList lines = fImporter.ProtokollLines();
    for (int i = fProtocolLinesTaken; i < lines.size(); ++i)
        AddLine(lines.at(i));
    fProtocolLinesTaken = static_cast<int>(lines.size());
}

void TImportRun::ImportFiles(const QStringList &files, Kind kind)
{
    for (const QString &file : files) {
        ++fRec.AnzahlDateien;
        SyncGui();
        if (file.isEmpty())
            continue;
        QString target;
        if (!MoveImportFile(file, kind, target))
            continue;
        if (kind == Kind::Stammdaten)
            ImportStammdaten(QFileInfo(file).fileName(), target);
        else
            ImportEntries(target);
        TakeImporterProtocol();
    }
}

bool TImportRun::MoveImportFile(const QString &file, Kind kind, QString &target)
{
    const QString backup = QDir(fFacade.BackupPath()).filePath(QFileInfo(file).fileName());
    if (kind == Kind::Stammdaten) {
        // Master data replace their older copy (DeleteBackupCopy).
        target = backup;
        if (QFile::exists(target) && !QFile::remove(target))
            target = MakeUniqueFileName(backup, QStringLiteral("_"));
    } else {
        target = MakeUniqueFileName(backup, QStringLiteral("_"));
    }
    QFile source(file);
    if (source.rename(target))
        return true;
    AddLine(QStringLiteral("Fehler beim Datei verschieben: ") + source.errorString());
    return false;
}

void TImportRun::ImportStammdaten(const QString &originalName, const QString &file)
{
    std::unique_ptr<TStammdatenImport> objects =
        fImporter.DoImportStammdaten(GetStammArtByFileName(originalName), file);
    // From the last row to the first, as the file's own order of precedence.
    auto importAll = [&](auto &list, auto save, qint32 &counter) {
        for (int i = list.Count() - 1; i >= 0; --i) {
            auto *object = list.Items(i);
            int existing = -1;
            if (fFacade.StammValueExists(*object, existing))
                continue;
            (fFacade.*save)(list.Take(object), nullptr);
            ++counter;
        }
    };
    importAll(objects->Orte, static_cast<bool (TVantorel::*)(std::unique_ptr<TOrt>, TOrt **)>(&TVantorel::SaveOrt),
              fRec.AnzahlOrte);
    importAll(objects->Piloten,
              static_cast<bool (TVantorel::*)(std::unique_ptr<TPilot>, TPilot **)>(&TVantorel::SavePilot),
              fRec.AnzahlPiloten);
    importAll(objects->Modelle,
              static_cast<bool (TVantorel::*)(std::unique_ptr<TFlugmodell>, TFlugmodell **)>(&TVantorel::SaveModell),
              fRec.AnzahlModelle);
}

void TImportRun::ImportEntries(const QString &file)
{
    std::unique_ptr<TListOfEintraege> entries = fImporter.DoXMLImport(file);
    fRec.AnzahlEintraege += static_cast<qint32>(entries->Count());
    SyncGui();
    // One transaction per file for speed; entries saved before an error are
    // kept (committed), as the run promises, unless the database has already
    // rolled the transaction back itself.
    DbConnection &connection = fFacade.DBManager().Connection();
    DbTransaction transaction(connection);
    try {
        for (const auto &entry : *entries) {
            const bool saved = fFacade.SaveEintrag(*entry, true);
            RaiseIfTransactionLost(connection);
            if (!saved) {
                ++fRec.AnzahlDuplikate;
                continue;
            }
            if (fFacade.ImportEditId() >= 0)
                ++fRec.Ergaenzungen;
            const TDateTime startDay = DateOf(entry->Start);
            if (fRec.vonDatum == 0 || fRec.vonDatum > startDay)
                fRec.vonDatum = startDay;
            if (DateOf(entry->Ende) > fRec.bisDatum)
                fRec.bisDatum = DateOf(entry->Ende);
            SyncGui();
        }
    } catch (...) {
        // The error to report is this one, not a failed commit after it; a
        // transaction the database has rolled back itself holds nothing.
        if (connection.InTransaction()) {
            try {
                transaction.Commit();
            } catch (...) {
            }
        }
        throw;
    }
    transaction.Commit();
}

void TImportRun::ImportZipFile(const QString &archive)
{
    struct EmptyAfterwards {
        TImportRun &run;
        ~EmptyAfterwards()
        {
            try {
                run.ClearZipFolder();
            } catch (...) {
            }
        }
    };
    ClearZipFolder();
    EmptyAfterwards cleaner{*this};
    ExtractZipArchive(archive, fFacade.ZipPath());
    const QString target = MakeUniqueFileName(QDir(fFacade.BackupPath()).filePath(QFileInfo(archive).fileName()),
                                              QStringLiteral("_"));
    QFile source(archive);
    if (!source.rename(target)) {
        AddLine(QStringLiteral("Fehler beim Datei verschieben: ") + source.errorString());
        return;
    }
    ImportFiles(FilesIn(fFacade.ZipPath(), QStringLiteral("*.qlv")), Kind::Exchange);
}

void TImportRun::ClearZipFolder()
{
    // Every file, also hidden ones an archive may bring along.
    const QDir folder(fFacade.ZipPath());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString file = folder.filePath(name);
        QFile f(file);
        if (!f.remove())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(file, f.errorString()).toStdString());
    }
}

// ---------------------------------------------------------------------------

void TVantorel::DoImport(const TOnChangeImportRec &onChange, const QString &aqlvFile)
{
    TImportRun(*this, onChange).Run(aqlvFile);
}

QStringList TVantorel::GetStammdatenImportFiles()
{
    QStringList result;
    for (const QString &file : FilesIn(ImportPath(), QStringLiteral("*.qlw")))
        if (GetStammArtByFileName(file) != sa_None)
            result << file;
    return result;
}

void TVantorel::DoExport(const TExportEinstRec &ExportEinst, TExportResultRec &resultRec)
{
    resultRec.Init();
    TVantorelExporter exporter(PdfPath(), ExportPath());
    TExportEinstRec ex = ExportEinst;
    const QString uploaded = TranslateStr(QStringLiteral("Upload erfolgreich"));

    if (!(ex.ExFTP && HatGelaendeAbhaengigeFTPDaten() && ex.FilterOrtId == -1)) {
        resultRec = exporter.DoExport(ex, fDB->Connection(), AppGuid());
        if (!resultRec.CreatedFiles.isEmpty() && ex.ExFTP) {
            const QString answer = exporter.DoUploadFtp(ExportEinst.FtpRec, resultRec.CreatedFiles);
            if (!QString(answer).remove(u' ').isEmpty())
                resultRec.resultStr = answer;
        }
        return;
    }

    bool exported = false;
    for (const auto &site : fListOrte) {
        TFTPRec access;
        if (!GetFtpDaten(access, site->ID(), false))
            continue;
        ex.FilterOrt = site->OrtsName().trimmed();
        ex.FilterOrtId = site->ID();
        const TExportResultRec siteResult = exporter.DoExport(ex, fDB->Connection(), AppGuid());
        if (siteResult.CreatedFiles.isEmpty())
            continue;
        exported = true;
        const QString answer = exporter.DoUploadFtp(access, siteResult.CreatedFiles);
        if (!QString(answer).remove(u' ').isEmpty() && answer.compare(uploaded, Qt::CaseInsensitive) != 0 &&
            !resultRec.resultStr.contains(answer)) {
            if (!resultRec.resultStr.isEmpty())
                resultRec.resultStr += kCrLf;
            resultRec.resultStr += answer;
        }
    }
    if (exported && resultRec.resultStr.isEmpty())
        resultRec.resultStr = uploaded;
    else if (!exported)
        resultRec.resultStr = TranslateStr(QStringLiteral("Keine Daten zum exportieren vorhanden!"));
}
