// The facade's import and export runs: the import folder's files imported
// stage by stage with progress reports, each moved into the backup folder
// once its entries are committed, and the export with its upload, site by
// site when no site filter is given.
#include "VantorelObjects.h"

#include "DbConnection.h"
#include "DownloadedFiles.h"
#include "FtpTransport.h"
#include "ImportedServerRecord.h"
#include "MainThread.h"
#include "RefusedServerFiles.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QStringList FilesIn(const QString &folder, const QString &mask)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({mask}, QDir::Files, QDir::Name))
        paths << PathInFolder(folder, name);
    return paths;
}

// A German text whose translations stand in a row of other wording (marked
// where it is given): looked up through that row, and German (or
// untranslated) it stays as it is.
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

const QString kExchangeMask = QStringLiteral("*.qlv");

// How often at most the progress of a file's entries is handed over: a
// record per entry keeps the window repainting (and, queued from a
// transaction, floods its event loop) while the eye reads a few a second.
constexpr qint64 kEntryReportIntervalMs = 200;

// A file whose content was refused (not well-formed, no exchange file): it is
// not the database's fault, so the file is not tried again, and the run goes
// on with the others. One the user placed in the import folder goes into the
// backup folder like an imported one; one the server download put there is
// deleted, as the server keeps it; one taken out of an archive is deleted, as
// the archive keeps it.
class EContentRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A reader's message about a file, with the file named as the user knows it
// instead of by its path.
QString NamedAs(QString message, const QString &path, const QString &name)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (message.contains(shown))
        return message.replace(shown, name);
    return name + QStringLiteral(": ") + message;
}

} // namespace

// One import run: its progress record, the importer and the stages.
class TImportRun {
public:
    TImportRun(TVantorel &facade, const TOnChangeImportRec &onChange) : fFacade(facade), fOnChange(onChange)
    {
        fRec.Init();
        fRecordsSaved.start();
    }

    void Run(const QString &aqlvFile);

private:
    enum class Kind { Exchange, Stammdaten };

    // While a file's transaction holds the connection the worker must not
    // wait for the main thread, which may itself be waiting for the
    // connection (a save from the window): those reports go as copies,
    // queued in order before the next waiting one.
    //
    // A step of the run (a protocol line, a file begun or read, the end) is
    // always handed over; the saves in between only every so often. Each
    // record carries all that came before it, so what is left out arrives
    // with the next one, and the run's last record always goes.
    void SyncGui()
    {
        if (!fOnChange)
            return;
        // Known once the file is read whole; the records held until then
        // carry it too when they follow.
        fRec.maxEintraege = fFileEntries;
        if (!IsStep() && fSinceReport.isValid() && fSinceReport.elapsed() < kEntryReportIntervalMs)
            return;
        fReported = fRec;
        fSinceReport.start();
        if (fInTransaction && !MainThread::IsMainThread()) {
            MainThread::Queue([onChange = fOnChange, rec = fRec] { onChange(rec); });
            return;
        }
        MainThread::Synchronize([this] { fOnChange(fRec); });
    }
    bool IsStep() const
    {
        return !fSinceReport.isValid() || fRec.Fertig || fRec.AnzahlDateien != fReported.AnzahlDateien ||
               fRec.AnzahlEintraege != fReported.AnzahlEintraege || fRec.Protokoll != fReported.Protokoll;
    }
    void AddLine(const QString &line) { fRec.Protokoll += kCrLf + line; }
    void Stages(const QString &aqlvFile);
    void Summary();
    void ImportZipStage();
    enum class Outcome { Imported, Again, Refused };
    void ImportFiles(const QStringList &files, Kind kind);
    void KeepUnread(const QString &namedReason);
    struct Extracted {
        qsizetype imported = 0; // files imported
        bool unread = false;    // a file could not be read
    };
    Extracted ImportExtractedFiles(const QStringList &files, const QString &archiveName);
    Outcome ImportFile(const QString &file, Kind kind);
    void RefuseFile(const QString &file, Kind kind, const QString &reason);
    void PutAside(const QString &file, Kind kind);
    void NoStammArt(const QString &file);
    void NoStammArtInImportFolder();
    bool MoveImportFile(const QString &file, Kind kind);
    bool MoveToBackup(const QString &file, const QString &target);
    bool ImportStammdaten(const QString &file);
    bool ImportEntries(const QString &file);
    void SaveEntries(TXmlImportStream &entries);
    bool SaveEntry(TVantorelEintrag &entry, DbConnection &connection);
    void ImportZipFile(const QString &archive);
    void ClearZipFolder(bool keepExchangeFiles);
    void TakeImporterProtocol(const QString &prefix = {});
    const TDownloadedFiles &Downloads();
    TRefusedServerFiles &Refused();
    TImportedServerRecord &Imported();
    void SaveRecords(bool now);

    TVantorel &fFacade;
    TOnChangeImportRec fOnChange;
    TImportRec fRec;
    TVantorelImporter fImporter;
    int fProtocolLinesTaken = 0;
    QStringList fNotices; // said once in a run
    bool fInTransaction = false;
    TImportRec fReported;        // the last record handed over
    QElapsedTimer fSinceReport;  // since then; invalid before the first
    // The entries of the exchange file being imported, known once it is
    // read whole: the total to EintraegeBearbeitet. Master-data files leave
    // it, so that the bar of the last exchange file stays.
    qint32 fFileEntries = 0;
    // The download's records, each read once in the run.
    std::optional<TDownloadedFiles> fDownloads;
    std::optional<TRefusedServerFiles> fRefused;
    std::optional<TImportedServerRecord> fImported;
    QElapsedTimer fRecordsSaved; // since the run began or they were written last
    TFreeFileNames fBackupNames;
};

const TDownloadedFiles &TImportRun::Downloads()
{
    if (!fDownloads)
        fDownloads.emplace(fFacade.ImportPath());
    return *fDownloads;
}

TRefusedServerFiles &TImportRun::Refused()
{
    if (!fRefused)
        fRefused.emplace(fFacade.ImportPath());
    return *fRefused;
}

TImportedServerRecord &TImportRun::Imported()
{
    if (!fImported)
        fImported.emplace(fFacade.ImportPath());
    return *fImported;
}

// The records of refused and imported downloads are written at most every
// two seconds and at the run's end, not once per file: a run that takes
// thousands of files would write them thousands of times. After a kill in
// between, the next download fetches the files refused since once more,
// and knows those imported since by their backup copies.
void TImportRun::SaveRecords(bool now)
{
    if (!now && fRecordsSaved.elapsed() < 2000)
        return;
    if (fRefused)
        fRefused->Save();
    if (fImported)
        fImported->Save();
    fRecordsSaved.start();
}

void TImportRun::Run(const QString &aqlvFile)
{
    try {
        fRec.Protokoll = TranslateStr(QStringLiteral("Datei Import startet")) + QStringLiteral("...");
        SyncGui();
        Stages(aqlvFile);
        AddLine(TranslateStr(QStringLiteral("Import beendet.")));
        Summary();
        SaveRecords(true);
        fRec.Fertig = true;
        SyncGui();
    } catch (const std::exception &e) {
        SaveRecords(true);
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

    // The files bar runs once over the whole run: the files of all stages
    // are counted up front (an archive as one until its content is known),
    // and AnzahlDateien counts on over all of them.
    const qsizetype stammdatenAtStart = fFacade.GetStammdatenImportFiles().size();
    const QString lower = aqlvFile.toLower();
    if (lower.endsWith(QStringLiteral(".qlv"))) {
        fRec.maxDateien = static_cast<qint32>(1 + stammdatenAtStart);
        AddLine(TranslateStr(QStringLiteral("Importiere QLV Dateien")) + QStringLiteral("..."));
        ImportFiles({aqlvFile}, Kind::Exchange);
    } else if (lower.endsWith(QStringLiteral(".qlw"))) {
        fRec.maxDateien = static_cast<qint32>(1 + stammdatenAtStart);
        AddLine(TranslateStr(QStringLiteral("Importiere Stammdaten Dateien")) + QStringLiteral("..."));
        ImportFiles({aqlvFile}, Kind::Stammdaten);
    } else {
        const QStringList exchange = FilesIn(fFacade.ImportPath(), kExchangeMask);
        const qsizetype zipStage = FilesIn(fFacade.ZipPath(), kExchangeMask).size() +
                                   FilesIn(fFacade.ImportPath(), QStringLiteral("*.zip")).size();
        fRec.maxDateien = static_cast<qint32>(exchange.size() + zipStage + stammdatenAtStart);
        if (!exchange.isEmpty())
            AddLine(TranslateStr(QStringLiteral("Importiere QLV Dateien")) + QStringLiteral("..."));
        ImportFiles(exchange, Kind::Exchange);
        ImportZipStage();
    }
    // The master-data files as they are now: a single master-data file of
    // the import folder was counted twice and is gone.
    const QStringList stammdaten = fFacade.GetStammdatenImportFiles();
    fRec.maxDateien += static_cast<qint32>(stammdaten.size() - stammdatenAtStart);
    if (!stammdaten.isEmpty())
        AddLine(TranslateByRow(QStringLiteral("Importiere Stammdaten"),
                               TRANSLATABLE(QStringLiteral("Importiere Stammdaten Dateien"))) +
                QStringLiteral(" ..."));
    ImportFiles(stammdaten, Kind::Stammdaten);
    NoStammArtInImportFolder();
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
    // The sentences are translated as they stand, or through the rows given.
    const Counter counters[] = {
        {fRec.AnzahlDuplikate, TRANSLATABLE("Duplikat war vorhanden und wurde nicht importiert!"),
         TRANSLATABLE("Duplikate waren vorhanden und wurden nicht importiert!")},
        {fRec.Ergaenzungen, "Eintrag war vorhanden und wurde um die Endzeit ergänzt!",
         "Einträge waren vorhanden und wurden um die Endzeit ergänzt!",
         TRANSLATABLE("Eintrag war vorhanden und wurde inportiert!"),
         TRANSLATABLE("Einträge waren vorhanden und wurden inportiert!")},
        {fRec.AnzahlOrte, TRANSLATABLE("Ort wurde importiert!"),
         TRANSLATABLE("Orte wurden importiert!")},
        {fRec.AnzahlPiloten, TRANSLATABLE("Pilot wurde importiert!"),
         TRANSLATABLE("Piloten wurden importiert!")},
        {fRec.AnzahlModelle, TRANSLATABLE("Modell wurde importiert!"),
         TRANSLATABLE("Modelle wurden importiert!")},
    };
    for (const Counter &c : counters)
        if (c.count > 0)
            AddLine(SummaryLine(c.count, c.one, c.more, c.oneRow, c.moreRow));
}

// The importer's own lines (a file that is no exchange file, …) belong in
// the run's protocol: a rejected file must not go unnoticed.
void TImportRun::TakeImporterProtocol(const QString &prefix)
{
    const QStringList lines = fImporter.ProtokollLines();
    for (int i = fProtocolLinesTaken; i < lines.size(); ++i)
        AddLine(prefix + lines.at(i));
    fProtocolLinesTaken = static_cast<int>(lines.size());
}

// Exchange files of the temporary folder were extracted by a run that was
// cut short (killed, a full disk, a database error) before they were
// imported: they come first. Entries that did get in are skipped as
// duplicates, and the archive they came from, still in the import folder
// then, is imported again the same way.
void TImportRun::ImportZipStage()
{
    const QStringList leftovers = FilesIn(fFacade.ZipPath(), kExchangeMask);
    const QStringList archives = FilesIn(fFacade.ImportPath(), QStringLiteral("*.zip"));
    if (!leftovers.isEmpty() || !archives.isEmpty())
        AddLine(TranslateStr(QStringLiteral("Importiere QLV Dateien aus ZIP-Archiv")) +
                QStringLiteral("..."));
    ImportExtractedFiles(leftovers, QString());
    for (const QString &archive : archives) {
        // Opening the archive puts its exchange files in its place in the
        // count; whatever it turned out to hold, the files after it are
        // still to come.
        const qint32 after = fRec.maxDateien - fRec.AnzahlDateien - 1;
        ImportZipFile(archive);
        fRec.maxDateien = fRec.AnzahlDateien + after;
    }
}

// A refused file is named in the protocol with the reason and set aside, and
// the run goes on: one damaged file must not keep every file after it out,
// run after run. The protocol's error line tells that the run had an error.
void TImportRun::ImportFiles(const QStringList &files, Kind kind)
{
    for (const QString &file : files) {
        ++fRec.AnzahlDateien;
        SyncGui();
        if (file.isEmpty())
            continue;
        try {
            switch (ImportFile(file, kind)) {
            case Outcome::Imported:
                MoveImportFile(file, kind);
                break;
            case Outcome::Refused:
                PutAside(file, kind);
                break;
            case Outcome::Again:
                break;
            }
        } catch (const EContentRefused &e) {
            RefuseFile(file, kind, QString::fromUtf8(e.what()));
        } catch (const EFileReadError &e) {
            KeepUnread(NamedAs(QString::fromUtf8(e.what()), file, QFileInfo(file).fileName()));
        }
    }
}

// A file that could not be read (a failing memory card or stick, a file
// taken away meanwhile) tells nothing of its content: it stays where it is,
// neither in the backup folder, where the download would take it for
// imported, nor set aside as refused, and the next run reads it again. The
// protocol names it with the system's reason; the run goes on with the
// others. The reason comes with the file's name ("<name>: <reason>").
void TImportRun::KeepUnread(const QString &namedReason)
{
    TakeImporterProtocol();
    AddLine(TranslateStr(QStringLiteral(
                "Datei konnte nicht gelesen werden, sie bleibt für den nächsten Import liegen:")) +
            u' ' + namedReason);
}

void TImportRun::RefuseFile(const QString &file, Kind kind, const QString &reason)
{
    TakeImporterProtocol();
    AddLine(TranslateStr(QStringLiteral("Fehler beim Import:")) + u' ' +
            NamedAs(reason, file, QFileInfo(file).fileName()));
    PutAside(file, kind);
}

// A refused file of the import folder that the server download put there is
// deleted: the server keeps it, and a broken or hostile server's files would
// otherwise fill the backup folder run after run. It is remembered as
// refused, so that later downloads leave that server file where it is
// instead of fetching and refusing it again in every run. Any other goes
// into the backup folder, so that nothing the user placed there is lost.
void TImportRun::PutAside(const QString &file, Kind kind)
{
    const std::optional<TServerFileId> origin = Downloads().Find(file);
    if (!origin) {
        MoveImportFile(file, kind);
        return;
    }
    QFile download(file);
    if (!download.remove()) {
        AddLine(TranslateStr(QStringLiteral("Fehler beim Löschen einer Datei:")) + u' ' +
                download.errorString());
        return;
    }
    Refused().Add(*origin);
    SaveRecords(false);
}

// A master-data file whose name gives no kind is not imported: said once,
// with the beginnings that give one.
void TImportRun::NoStammArt(const QString &file)
{
    QStringList beginnings;
    for (TStammArt art : {sa_Ort, sa_Pilot, sa_Modell}) {
        const QString name = StammArtDateiNamen[art].toString();
        beginnings << name.left(name.indexOf(u'.'));
    }
    const QString line =
        QFileInfo(file).fileName() + u' ' +
        TranslateStr(QStringLiteral("wurde nicht importiert. Der Name einer Stammdatendatei "
                                    "muss mit einem dieser Namen beginnen:")) +
        u' ' + beginnings.join(QStringLiteral(", "));
    if (fNotices.contains(line))
        return;
    fNotices << line;
    AddLine(line);
}

// Those of the import folder stay there: the user may rename them.
void TImportRun::NoStammArtInImportFolder()
{
    for (const QString &file : FilesIn(fFacade.ImportPath(), QStringLiteral("*.qlw")))
        if (GetStammArtByFileName(file) == sa_None)
            NoStammArt(file);
}

// Exchange files taken out of an archive (archiveName; empty for those a
// cut-short run left in the temporary folder). An imported one goes into the
// backup folder like a file of the import folder. One the run refuses (not
// an exchange file, not well-formed) is deleted, with a protocol line naming
// the archive and the entry, and the run goes on: the archive in the backup
// folder keeps its content, and a hostile archive's refused entries would
// otherwise fill the disk there, archive after archive. One that could not
// be read is named too and left to the emptying of the temporary folder: its
// archive stays in the import folder for the next run.
TImportRun::Extracted TImportRun::ImportExtractedFiles(const QStringList &files,
                                                       const QString &archiveName)
{
    const QString prefix = archiveName.isEmpty() ? QString() : archiveName + QStringLiteral(": ");
    Extracted result;
    for (const QString &file : files) {
        ++fRec.AnzahlDateien;
        SyncGui();
        // The temporary folder is no place the user knows of.
        const QString entry = prefix + QFileInfo(file).fileName();
        try {
            ImportEntries(file);
            // A file of another kind is known by the importer's line about it.
            const bool ownKind = fImporter.ProtokollLines().size() == fProtocolLinesTaken;
            TakeImporterProtocol(prefix);
            if (ownKind) {
                MoveImportFile(file, Kind::Exchange);
                ++result.imported;
                continue;
            }
        } catch (const EContentRefused &e) {
            TakeImporterProtocol(prefix);
            AddLine(TranslateStr(QStringLiteral("Fehler beim Import:")) + u' ' +
                    NamedAs(QString::fromUtf8(e.what()), file, entry));
        } catch (const EFileReadError &e) {
            KeepUnread(NamedAs(QString::fromUtf8(e.what()), file, entry));
            result.unread = true;
            continue;
        }
        // One that cannot be deleted now goes with the temporary folder.
        QFile::remove(file);
    }
    return result;
}

// Imports one file. Imported: it is done with and goes into the backup
// folder. Again: the database refused part of it, or its import was cut
// short; it stays where it is, so that the next run imports it, and its
// entries that did get in are then skipped as duplicates. Refused: a file of
// another kind, named by the importer's line about it. A master-data file
// whose name gives no kind (a single-file run) holds nothing to import.
TImportRun::Outcome TImportRun::ImportFile(const QString &file, Kind kind)
{
    if (kind == Kind::Stammdaten) {
        if (GetStammArtByFileName(file) == sa_None) {
            NoStammArt(file);
            return Outcome::Imported;
        }
        const bool done = ImportStammdaten(file);
        TakeImporterProtocol();
        return done ? Outcome::Imported : Outcome::Again;
    }
    const int linesBefore = fProtocolLinesTaken;
    ImportEntries(file);
    TakeImporterProtocol();
    return fProtocolLinesTaken == linesBefore ? Outcome::Imported : Outcome::Refused;
}

bool TImportRun::MoveImportFile(const QString &file, Kind kind)
{
    // A download is noted as imported, so that later downloads leave its
    // server file where it is: the record, not the backup copy, which a
    // file the user imports under the copy's name replaces. Master data at
    // once: fetched again, they would bring back what the club deleted.
    const std::optional<TServerFileId> origin = Downloads().Find(file);
    if (origin) {
        Imported().Add(*origin);
        SaveRecords(kind == Kind::Stammdaten);
    }
    const QString backup = PathInFolder(fFacade.BackupPath(), QFileInfo(file).fileName());
    if (kind == Kind::Exchange)
        return MoveToBackup(file, fBackupNames.Next(backup));
    // A downloaded master-data file keeps its copy beside the others, under
    // a numbered name: one of another day folder or one the user places
    // (which replaces the copy of the plain name) leaves it, and where the
    // record is lost, the copy still tells later downloads that its server
    // file was imported.
    if (origin)
        return MoveToBackup(file, fBackupNames.Next(backup, 1));
    // Master data replace their older copy (DeleteBackupCopy).
    if (QFile::exists(backup) && !QFile::remove(backup))
        return MoveToBackup(file, fBackupNames.Next(backup));
    return MoveToBackup(file, backup);
}

bool TImportRun::MoveToBackup(const QString &file, const QString &target)
{
    QFile source(file);
    if (source.rename(target))
        return true;
    AddLine(TranslateStr(QStringLiteral("Fehler beim Datei verschieben:")) + u' ' +
            source.errorString());
    return false;
}

bool TImportRun::ImportStammdaten(const QString &file)
{
    std::unique_ptr<TStammdatenImport> objects;
    try {
        objects =
            fImporter.DoImportStammdaten(GetStammArtByFileName(QFileInfo(file).fileName()), file);
    } catch (const EFileReadError &) {
        throw; // not read: nothing is known of it
    } catch (const std::exception &e) {
        throw EContentRefused(e.what());
    }
    // From the last row to the first, as the file's own order of precedence.
    // A row the database refused (the save showed why) keeps the file in the
    // import folder; the next run finds the rows saved now as existing.
    bool allSaved = true;
    auto importAll = [&](auto &list, auto save, qint32 &counter) {
        for (int i = list.Count() - 1; i >= 0; --i) {
            auto *object = list.Items(i);
            int existing = -1;
            if (fFacade.StammValueExists(*object, existing))
                continue;
            if ((fFacade.*save)(list.Take(object), nullptr))
                ++counter;
            else
                allSaved = false;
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
    return allSaved;
}

bool TImportRun::ImportEntries(const QString &file)
{
    std::unique_ptr<TXmlImportStream> entries;
    try {
        entries = fImporter.StartXMLImport(file);
    } catch (const EFileReadError &) {
        throw; // not read: nothing is known of it
    } catch (const std::exception &e) {
        throw EContentRefused(e.what());
    }
    SaveEntries(*entries);
    return true;
}

// The file is read on a thread of its own while its entries are saved, so
// that the reading and the saving take the time of the longer one, not of
// both. The outcome is that of reading the whole file first: until the file
// turns out whole and well-formed the saves stay undoable in the file's
// transaction and their reports are held back; a refused file, and one that
// could not be read to its end, leaves no entry and no report behind, and
// the held reports then follow the one for the file's entries with the
// figures each had.
//
// One transaction per file for speed; entries saved before an error are kept
// (committed), as the run promises, unless the database has already rolled
// the transaction back itself. The transaction holds the connection: another
// thread's save waits for the commit instead of joining the file's
// transaction.
void TImportRun::SaveEntries(TXmlImportStream &entries)
{
    DbConnection &connection = fFacade.DBManager().Connection();
    DbTransaction transaction(connection);
    const QScopedValueRollback<bool> inTransaction(fInTransaction, true);
    fFileEntries = 0;
    fRec.EintraegeBearbeitet = 0;
    const TImportRec atStart = fRec;
    std::vector<TImportRec> held; // after each save, while the file is not read whole
    bool read = false;
    const auto fileRead = [&] {
        qsizetype count = 0;
        const auto undo = [&] {
            if (connection.InTransaction())
                transaction.Rollback();
            fRec = atStart;
        };
        try {
            count = entries.Finish();
        } catch (const EFileReadError &) {
            undo(); // read again by the next run
            throw;
        } catch (const std::exception &e) {
            undo();
            throw EContentRefused(e.what());
        }
        fFileEntries = static_cast<qint32>(count);
        const TImportRec now = fRec;
        fRec = atStart;
        fRec.AnzahlEintraege += static_cast<qint32>(count);
        SyncGui();
        for (const TImportRec &rec : held) {
            fRec = rec;
            fRec.AnzahlEintraege += static_cast<qint32>(count);
            SyncGui();
        }
        fRec = now;
        fRec.AnzahlEintraege += static_cast<qint32>(count);
        held.clear();
        read = true;
    };
    try {
        while (const std::unique_ptr<TVantorelEintrag> entry = entries.Next()) {
            if (!read && entries.IsRead())
                fileRead();
            ++fRec.EintraegeBearbeitet;
            if (!SaveEntry(*entry, connection))
                continue; // a duplicate: no report
            if (read)
                SyncGui();
            else
                held.push_back(fRec);
        }
        if (!read)
            fileRead();
    } catch (const EContentRefused &) {
        throw; // rolled back: the file was never imported
    } catch (const EFileReadError &) {
        throw; // the same
    } catch (...) {
        // The file is judged first, as when it was read before the saves.
        // Then the error to report is this one, not a failed commit after
        // it; a transaction the database has rolled back itself holds
        // nothing.
        if (!read)
            fileRead();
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

// Saves one entry with the duplicate check and counts what became of it;
// false for a duplicate (or a save that failed, which counts the same).
bool TImportRun::SaveEntry(TVantorelEintrag &entry, DbConnection &connection)
{
    const bool saved = fFacade.SaveEintrag(entry, true);
    RaiseIfTransactionLost(connection);
    if (!saved) {
        ++fRec.AnzahlDuplikate;
        return false;
    }
    if (fFacade.ImportEditId() >= 0)
        ++fRec.Ergaenzungen;
    const TDateTime startDay = DateOf(entry.Start);
    if (fRec.vonDatum == 0 || fRec.vonDatum > startDay)
        fRec.vonDatum = startDay;
    if (DateOf(entry.Ende) > fRec.bisDatum)
        fRec.bisDatum = DateOf(entry.Ende);
    return true;
}

// The archive goes into the backup folder after its exchange files were
// imported. When the run is cut short before, the archive stays in the import
// folder and the extracted exchange files stay in the temporary folder: the
// next run imports both. An archive refused as a whole (damaged, expanding
// too far) gives nothing to import and goes into the backup folder all the
// same: trying it again would stop at it again. A downloaded archive that
// gave nothing and was refused, whole or in its entries, is set aside like a
// refused downloaded file. An archive that could not be read, or one of whose
// files could not be read, stays in the import folder, and the temporary
// folder is emptied: the next run takes it again (what was imported of it
// now is then skipped as duplicates).
void TImportRun::ImportZipFile(const QString &archive)
{
    struct EmptyAfterwards {
        TImportRun &run;
        bool imported = false;
        ~EmptyAfterwards()
        {
            try {
                run.ClearZipFolder(!imported);
            } catch (...) {
            }
        }
    };
    // What is left here was imported before (by the stage's first step).
    ClearZipFolder(false);
    EmptyAfterwards cleaner{*this};
    const QString archiveName = QFileInfo(archive).fileName();
    TZipExtractResult extracted;
    try {
        extracted = ExtractZipArchive(archive, fFacade.ZipPath());
    } catch (const EFileReadError &e) {
        KeepUnread(NamedAs(QString::fromUtf8(e.what()), archive, archiveName));
        cleaner.imported = true; // what came out of it goes: the archive keeps it
        return;
    }
    for (const QString &problem : extracted.Problems)
        AddLine(TranslateStr(QStringLiteral("Fehler beim Entpacken:")) + u' ' + problem);
    const QStringList exchange = FilesIn(fFacade.ZipPath(), kExchangeMask);
    fRec.maxDateien += static_cast<qint32>(exchange.size()) - 1; // the archive was counted as one
    const Extracted taken = ImportExtractedFiles(exchange, archiveName);
    cleaner.imported = true;
    if (taken.unread)
        return;
    const bool refused =
        taken.imported == 0 && (!extracted.Problems.isEmpty() || !exchange.isEmpty());
    if (refused)
        PutAside(archive, Kind::Exchange);
    else
        MoveImportFile(archive, Kind::Exchange);
}

void TImportRun::ClearZipFolder(bool keepExchangeFiles)
{
    // Every file, also hidden ones an archive may bring along.
    const QString folderPath = fFacade.ZipPath();
    const QDir folder(folderPath);
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Kept are those a run imports (visible ones, as FilesIn lists them).
    const QStringList kept =
        keepExchangeFiles ? folder.entryList({kExchangeMask}, QDir::Files) : QStringList();
    for (const QString &name : kept)
        names.removeOne(name);
    for (const QString &name : names) {
        const QString file = PathInFolder(folderPath, name);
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
    RunExport(PlanExport(ExportEinst), resultRec);
}

TExportPlan TVantorel::PlanExport(const TExportEinstRec &ExportEinst, bool clubAccessOnly)
{
    TExportPlan plan;
    plan.request = ExportEinst;
    plan.siteBySite =
        ExportEinst.ExFTP && ExportEinst.FilterOrtId == -1 &&
        (clubAccessOnly ? HatEigeneGelaendeFTPDaten() : HatGelaendeAbhaengigeFTPDaten());
    if (!plan.siteBySite)
        return plan;
    for (const auto &site : fListOrte) {
        TExportEinstRec ex = ExportEinst;
        if (!(clubAccessOnly ? GetVereinsFtpDaten(ex.FtpRec, site->ID())
                             : GetFtpDaten(ex.FtpRec, site->ID(), false)))
            continue;
        ex.FilterOrt = site->OrtsName().trimmed();
        ex.FilterOrtId = site->ID();
        plan.sites.push_back(std::move(ex));
    }
    return plan;
}

void TVantorel::RunExport(const TExportPlan &plan, TExportResultRec &resultRec,
                          const TFtpCancelToken &cancel)
{
    resultRec.Init();
    TVantorelExporter exporter(PdfPath(), ExportPath());

    if (!plan.siteBySite) {
        const TExportEinstRec &ex = plan.request;
        resultRec = exporter.DoExport(ex, fDB->Connection(), AppGuid());
        if (!resultRec.CreatedFiles.isEmpty() && ex.ExFTP) {
            const TUploadResult answer = exporter.DoUploadFtp(ex.FtpRec, resultRec.CreatedFiles,
                                                              AppGuid(), cancel, plan.dayFolder);
            // The upload's outcome first, then what else failed.
            if (!answer.uploaded)
                resultRec.Fehler.prepend(answer.error);
            resultRec.resultStr =
                (answer.uploaded ? QStringList{answer.Text()} + resultRec.Fehler : resultRec.Fehler)
                    .join(kCrLf);
        }
        return;
    }

    // What failed at any site, each line once.
    bool exported = false;
    QStringList &failed = resultRec.Fehler;
    for (const TExportEinstRec &ex : plan.sites) {
        // A cancelled run starts nothing more, and never reads as success.
        if (IsCancelled(cancel)) {
            AddFailureOnce(failed, TransferCancelled().Message());
            break;
        }
        const TUploadStep step = ExportAndUpload(exporter, ex, cancel, plan.dayFolder, failed);
        exported = exported || step == TUploadStep::Uploaded || step == TUploadStep::UploadFailed;
    }
    resultRec.resultStr = UploadOutcome(failed, exported);
}

TVantorel::TUploadStep TVantorel::ExportAndUpload(TVantorelExporter &exporter,
                                                  const TExportEinstRec &ex,
                                                  const TFtpCancelToken &cancel,
                                                  const QString &dayFolder, QStringList &failed)
{
    const TExportResultRec files = exporter.DoExport(ex, fDB->Connection(), AppGuid());
    // A file that could not be written is a failure, not an export without
    // entries.
    for (const QString &line : files.Fehler)
        AddFailureOnce(failed, line);
    if (files.CreatedFiles.isEmpty())
        return files.Fehler.isEmpty() ? TUploadStep::NothingToCarry : TUploadStep::NotWritten;
    const TUploadResult answer =
        exporter.DoUploadFtp(ex.FtpRec, files.CreatedFiles, AppGuid(), cancel, dayFolder);
    if (answer.uploaded)
        return TUploadStep::Uploaded;
    AddFailureOnce(failed, answer.error);
    return TUploadStep::UploadFailed;
}

void TVantorel::AddFailureOnce(QStringList &failed, const QString &line)
{
    if (!line.trimmed().isEmpty() && !failed.contains(line))
        failed << line;
}

QString TVantorel::UploadOutcome(const QStringList &failed, bool exported)
{
    if (!failed.isEmpty())
        return failed.join(kCrLf);
    return exported ? TranslateStr(QStringLiteral("Upload erfolgreich"))
                    : TranslateStr(QStringLiteral("Keine Daten zum exportieren vorhanden!"));
}
