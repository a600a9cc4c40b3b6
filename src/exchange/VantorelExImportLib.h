// Exchange of entries and master data by files: the records that carry an
// export's settings and result and an import's request and progress, the
// small file helpers shared by export, import and the user interface, and the
// exporter and importer themselves.
#pragma once

#include "DateTimeUtils.h"
#include "FileUtils.h"
#include "FtpCancel.h"
#include "VantorelBasisObjects.h"
#include "VantorelConst.h"
#include "VantorelDB_Lib.h"
#include "VantorelRecords.h"
#include "WholeFileWriter.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>

// --- Records ----------------------------------------------------------------

// The settings of one export run. A plain value: copied when handed to a
// worker; the signature picture is only referred to, never owned.
struct TExportEinstRec {
    TDateTime vonDatum = 0; // first day of the range
    TDateTime bisDatum = 0; // last day; 0 means the single day vonDatum
    bool ExPDF = false;
    bool ExCSV = false;
    bool ExXML = false;
    bool ExEmail = false;
    bool ExZip = false;
    bool ExFTP = false;
    TStammArten ExStamm;    // master-data kinds written as QLW files
    bool PDFAnzeigen = false;
    // Signature picture for the PDF report; owned by the caller, who keeps it
    // alive for the whole run. nullptr: no signature.
    const QByteArray *PDFUnterschrift = nullptr;
    QString ExEmailAn;
    QString ExEmailCC;
    QString FilterOrt;      // empty: all sites
    qint32 FilterOrtId = -1; // -1: no site-id filter
    QString FilterPilot;    // empty: all pilots
    bool OrderByFlugleiter = false;
    bool isBackUp = false;
    QString ExZipFilename;  // empty: the export run derives the archive name
    TFTPRec FtpRec;
    bool PrintModellbezeichnung = false;

    // Every field to its start value; vonDatum becomes the current date and
    // time, not just the day.
    void Init();
    // Something to write or upload is chosen: PDF, CSV, exchange file, upload
    // or a master-data kind. Mail, ZIP, showing the PDF and the backup flag
    // only modify such an export.
    bool HasSelectExport() const;
};

// The result of one export run.
struct TExportResultRec {
    QString resultStr;        // the run's closing message
    QStringList CreatedFiles; // full paths, in the order of creation
    // What failed, one line each, as the closing message names it: a file
    // that could not be written, an entry left out of a file, the ZIP step,
    // the mail hand-over, the upload. Empty when everything asked for was
    // done; a caller that has no message to show (a batch run) tests it.
    QStringList Fehler;

    void Init();
};

// The outcome of one upload as a value: whether every file arrived, and what
// failed when not. Its text is made when it is shown, in the language then.
struct TUploadResult {
    bool uploaded = false;
    QString error; // the host name, ": " and the error; empty when uploaded

    // "Upload erfolgreich" (translated), or the error.
    QString Text() const;
};

// Request and progress of an import run. As a request it names the server
// period, mode and folders; as progress it carries the counters and protocol.
struct TImportRec {
    TDateTime vonDatum = 0;
    TDateTime bisDatum = 0;
    qint32 maxDateien = 0;
    qint32 maxEintraege = 0; // of the exchange file being imported; 0: unknown
    qint32 AnzahlDateien = 0;
    qint32 AnzahlEintraege = 0;
    // Of the exchange file being imported: its entries saved or found
    // present so far (with maxEintraege, the page's entries bar).
    qint32 EintraegeBearbeitet = 0;
    qint32 AnzahlDuplikate = 0;
    qint32 Ergaenzungen = 0;
    qint32 AnzahlOrte = 0;
    qint32 AnzahlPiloten = 0;
    qint32 AnzahlModelle = 0;
    QString Protokoll; // lines separated by CR LF
    bool Fertig = false;
    bool ImportSFTP = false;
    TSftpMode FTPMode = ftp_None;
    QString importPath;
    QString backupPath;
    QString AppGuid;
    TFTPRec FtpRec;

    void Init();
};

// Receiver of import progress. It gets its own copy of the sender's record,
// so it never shares memory with a worker. Empty: nobody receives; senders
// test it before calling.
using TOnChangeImportRec = std::function<void(const TImportRec &)>;

// --- File helpers -----------------------------------------------------------

// "dd.mm.yyyy" with dots whatever the user's date settings (server day
// folders, dates in messages).
QString FormatDayText(TDateTime value);
// "ddmmyy" for export and archive file names.
QString FormatFileDate(TDateTime value);

// A path naming no existing file: the given path when it is free, else the
// stem, separator, 1, 2, ... and the extension, whichever is free first. The
// extension is the last "." of the final path component and what follows it.
// A folder of the same name does not count. Reserves nothing.
QString MakeUniqueFileName(const QString &path, const QString &separator);
// The name that rule tries as its n-th: the path itself for 0, else the stem,
// separator, n and the extension.
QString NumberedFileName(const QString &path, const QString &separator, qint64 n);

// Free names by MakeUniqueFileName's rule for many files in a row. A wished
// name goes on where its last free one was found, so that k files of one
// name cost about k probes instead of k * k / 2; a name handed out counts as
// taken from then on. Reserves nothing on disk: the caller that finds the
// name taken after all asks for the next. With `firstNumber` 1 the wished
// name itself is passed over.
class TFreeFileNames {
  public:
    explicit TFreeFileNames(const QString &separator = QStringLiteral("_"));
    QString Next(const QString &wishedPath, qint64 firstNumber = 0);

  private:
    QString fSeparator;
    QHash<QString, qint64> fNext; // by wished path: the number to try next
};

// Writes all bytes to the open file or raises by RaiseFileError with the
// system's reason. A short write is tried again for the rest, so that the
// call that fails reports why (a full disk: "No space left on device").
void WriteAllBytes(QFileDevice &file, const QString &path, const QByteArray &bytes);
// Commits the file or raises the same way (the rest of a buffered write may
// only fail here).
void CommitOrRaise(TWholeFileWriter &file, const QString &path);

// Packs the listed files into a new ZIP archive at a unique variant of
// archivePath, each under its bare file name with deflate, and deletes them
// afterwards when deleteFiles is set. On success archivePath is the path
// written and files holds just that path.
// On failure returns false and leaves files as it was. Nothing packed: no
// archive is left behind and archivePath is unchanged. A file that cannot be
// deleted after the archive was written: the archive stays (it holds the data
// of the files deleted before) and archivePath names it.
bool ZipExportFiles(QString &archivePath, QStringList &files, bool deleteFiles);
// ZIP archives were once written by libzip into a temporary file beside the
// archive ("<archive>.<6 letters or digits>") and renamed at the end; a run
// killed in between left it behind. Removes such leftovers of this program's own
// archive names ("Vantorel_<days>_<id>.ZIP", "Stammdaten_<day>.zip", each
// possibly numbered) from the folder; every other file stays. Called when an
// export starts, while no archive is being written.
void RemoveStaleZipTemporaries(const QString &folder);

// What an extraction left out: one line per entry that was not extracted
// ("<archive>: <entry>: <reason>"), or one line for an archive refused as a
// whole ("<archive>: <reason>"; Refused: nothing was extracted).
struct TZipExtractResult {
    QStringList Problems;
    bool Refused = false;
};

// Bounds of an extraction, so that a small hostile archive cannot fill the
// disk: no entry expands beyond kZipMaxEntrySize, no archive beyond
// kZipMaxArchiveSize, and kZipKeepFree stays free on the disk (the
// database's journal needs room while the files are imported).
constexpr qint64 kZipMaxEntrySize = qint64(256) << 20;
constexpr qint64 kZipMaxArchiveSize = qint64(1) << 30;
constexpr qint64 kZipKeepFree = qint64(16) << 20;

// Extracts every file of the archive into the folder under its bare file
// name (folder parts of entry names are dropped, so nothing is written
// outside the folder; entries without a usable name are skipped; a bare name
// that is taken already gets "_1", "_2" …). Entries are streamed to disk in
// chunks through a temporary name and read to their end, so that a damaged
// entry (CRC) is noticed.
// An entry that cannot be extracted (damaged, too large, a name the file
// system refuses) is left out with a line in Problems; an archive that cannot
// be opened as one (damaged, cut off, no ZIP) or whose entries expand beyond
// the archive bound is refused as a whole. No partial file stays behind.
// Raises EFileReadError when the archive file itself cannot be opened or
// read (its content is then not judged), and std::runtime_error when the
// folder cannot take the files (a full disk, a folder without write access);
// in both cases the files extracted so far stay in the folder.
TZipExtractResult ExtractZipArchive(const QString &archivePath, const QString &folder);

// A file path from a folder and a bare file name that came from outside (an
// archive entry, a server listing). Joined with "/" and nothing else, so that
// a name such as ":x.QLV" stays a file in the folder (QDir::filePath would
// take it for a resource path).
QString PathInFolder(const QString &folder, const QString &bareName);

// The server file is an upload of this installation: every upload's name
// carries the uploader's installation id, with or without its hyphens
// (compared with its letter case). Never true for an empty id.
bool IsOwnUpload(const QString &fileName, const QString &appGuid);

// --- Exporter ---------------------------------------------------------------

class TPDFHelperBasis;

// Entries a writer left out of its file: the pilot and the reason of each.
struct TLeftOutEntry {
    QString Pilot;
    QString Reason;
};
using TLeftOutEntries = QList<TLeftOutEntry>;

// One export of logbook entries and master data: the run, its writers (CSV
// and master-data files, the QLV exchange file, the PDF report) and the
// upload into the server's day folder. Created per run with its two folders.
//
// The implementation is split by area: VantorelExporter.cpp (run, upload,
// mail), VantorelExporterCsv.cpp, VantorelExporterXml.cpp,
// VantorelExporterPdf.cpp.
class TVantorelExporter {
public:
    TVantorelExporter(const QString &aPdfPath, const QString &aExportPath);
    virtual ~TVantorelExporter() = default;
    TVantorelExporter(const TVantorelExporter &) = delete;
    TVantorelExporter &operator=(const TVantorelExporter &) = delete;

    // Never raises for errors of the export itself; they end in a message.
    TExportResultRec DoExport(TExportEinstRec ExportEinst, DbConnection &aConnection,
                              const QString &aAppGuid);
    // Uploads the files: uploaded, or failed with the host name, ": " and the
    // error ("Keine Verbindung zum Server." when the connection failed
    // without one). After a complete upload the stale partial files of
    // killed uploads leave the day folder, this installation's (by its id
    // `aAppGuid`) at once. A cancel through the token ends the session at
    // once; the outcome is then its error. The files go into the day folder
    // `dayFolder` ("dd.mm.yyyy"), by default the one of the current day.
    TUploadResult DoUploadFtp(const TFTPRec &FtpRec, const QStringList &FileArr,
                              const QString &aAppGuid = QString(),
                              const TFtpCancelToken &cancel = {},
                              const QString &dayFolder = QString());

    // The writers. Each writes one file (replacing an existing one), shows its
    // own error message and returns true when the file was written.
    bool ExportAsCSV(TFieldManager &cursor, const QString &fileName, bool withLegends);
    bool ExportAsXML(TFieldManager &cursor, const QString &fileName, bool isBackUp);
    bool ExportAsPDF(TFieldManager &cursor, const QString &fileName, bool PrintModellbezeichnung);
    // One QLW file per selected kind, listed in the result; a file that
    // cannot be written is noted as failed. Always true.
    bool ExportStammdaten(TStammArten ExStamm, DbConnection &aConnection, TExportResultRec &result);

    static bool IsEmptyValue(const QVariant &value);
    static TDateTime TruncToMinute(TDateTime value);
    // The pilot of the cursor's current entry; empty for a table without.
    static QString EntryPilot(TFieldManager &cursor);

private:
    QString MakeExportFileName(TDateTime firstDay, const QString &folder, const QString &suffix,
                               const QString &appGuidPlain, const QString &extension) const;
    void AddCreatedFile(TExportResultRec &result, const QString &path) const;
    // Hands the mail to the main thread's mail dispatch; true when the mail
    // program took the message with its files.
    bool SendMail(const QString &EmpfMailAdr, const QString &CC, const QString &Betreff,
                  const QStringList &body, const QStringList &Attach);
    void OnPdfPageCreated(TPDFHelperBasis &writer);
    // The ZIP step of the run; a failure keeps the single files (those that
    // are still there) and is noted.
    void ZipCreatedFiles(QString archive, TExportResultRec &result);
    // The mail of the run; a failed or incomplete hand-over is noted with
    // the places of the files, so that the user can send them.
    void MailCreatedFiles(const TExportEinstRec &ex, const TExportResultRec &result);
    // Notes the entries a writer left out of its file because a value of
    // theirs cannot be read (a start that reads as no date and time): the
    // file, each entry's pilot and the reason. The other entries are written.
    void NoteLeftOut(const QString &fileName, const TLeftOutEntries &entries);
    // Notes a failure for the run's closing message: a line as it stands,
    // or "Fehler beim Export:" and a file that was not written.
    void NoteFehler(const QString &line);
    void NoteFailedFile(const QString &path);
    // The numbered legend of a code column, shared by the CSV heading and the
    // exchange file's Codes attribute; empty for any other column.
    static QString CodesLegend(const QString &upperColumnName);

    QString fPdfPath;
    QString fExportPath;
    QStringList fFehler; // what failed in the current run
    float startYPos = 0;
    float endeYPos = 0;
};

// --- Importer ---------------------------------------------------------------

// One logical row of a ";"-separated master-data file.
class TCSVRow {
public:
    QStringList Werte;
};

class TListOfCSVRows : public TObjectList<TCSVRow> {};

// Reads a ";"-separated file (strict UTF-8, else the 8-bit code page) into
// rows; quoted values may span ";" and lines.
class TCSVImporter {
public:
    TCSVImporter() = default;
    virtual ~TCSVImporter() = default;

    // Appends the file's rows; raises std::runtime_error when the file cannot
    // be read. True when the file was read.
    bool DoImport(const QString &fileName);
    const TListOfCSVRows &Rows() const { return fRows; }

private:
    TListOfCSVRows fRows;
};

// The new objects of one master-data file, of one kind only, in row order;
// ids -1. The caller takes them out of the lists it keeps.
struct TStammdatenImport {
    TStammArt Art = sa_None;
    TListOfOrt Orte;
    TListOfPilot Piloten;
    TListOfModell Modelle;
};

class TVantorelImporter;

// An exchange file read on a thread of its own: its entries come out in
// document order while the rest of the file is still being read, so that
// saving them need not wait for the whole file. Whether the file is whole and
// well-formed is known only at its end (Finish): until then the caller keeps
// what it did with the entries undoable. Made by
// TVantorelImporter::StartXMLImport; taken from by one thread.
class TXmlImportStream {
public:
    ~TXmlImportStream(); // stops the reading and waits for it
    TXmlImportStream(const TXmlImportStream &) = delete;
    TXmlImportStream &operator=(const TXmlImportStream &) = delete;

    // The next entry (imported flag set), waiting while the reading is
    // behind; none after the last one.
    std::unique_ptr<TVantorelEintrag> Next();
    // True once the whole file is read: Finish then does not wait.
    bool IsRead() const;
    // Waits for the end of the file and gives the number of its entries.
    // Raises as DoXMLImport does for a file that cannot be read whole or is
    // not well-formed; a file of another kind gives the importer's protocol
    // line and no entries.
    qsizetype Finish();

private:
    friend class TVantorelImporter;
    struct Reading;
    TXmlImportStream(TVantorelImporter &importer, const QString &fileName);

    TVantorelImporter &fImporter;
    QString fFileName;
    std::unique_ptr<Reading> fReading;
    std::deque<std::unique_ptr<TVantorelEintrag>> fTaken; // handed over, not yet taken
};

// Reads exchange files (QLV) and master-data files (QLW) and downloads new
// files from the server's day folders. One per run; keeps a protocol.
//
// The implementation is split by area: VantorelImporter.cpp (protocol,
// exchange files), VantorelImporterCsv.cpp (master-data files),
// VantorelImporterFtp.cpp (download).
class TVantorelImporter {
public:
    TVantorelImporter();
    virtual ~TVantorelImporter() = default;
    TVantorelImporter(const TVantorelImporter &) = delete;
    TVantorelImporter &operator=(const TVantorelImporter &) = delete;

    void ClearProtokoll() { fErrorList.clear(); }
    bool HasProtokoll() const { return !fErrorList.isEmpty(); }
    // The protocol's lines, each followed by CR LF.
    QString Protokoll() const;
    QStringList ProtokollLines() const { return fErrorList; }

    QString importPath() const { return fimportPath; }
    void SetimportPath(const QString &value) { fimportPath = value; }
    QString backupPath() const { return fBackupPath; }
    void SetbackupPath(const QString &value) { fBackupPath = value; }
    QString AppGuid() const { return fAppGuid; }
    void SetAppGuid(const QString &value) { fAppGuid = value; }
    TDateTime ZeitraumVon() const { return fZeitraumVon; }
    void SetZeitraumVon(TDateTime value) { fZeitraumVon = value; }
    TDateTime ZeitraumBis() const { return fZeitraumBis; }
    void SetZeitraumBis(TDateTime value) { fZeitraumBis = value; }
    const TOnChangeImportRec &OnChange() const { return fOnChange; }
    void SetOnChange(const TOnChangeImportRec &value) { fOnChange = value; }
    // Ends the download's server session at once when cancelled; a file
    // half fetched is never kept.
    void SetCancel(const TFtpCancelToken &cancel) { fCancel = cancel; }

    // The entries of an exchange file in document order (imported flag set).
    // Raises std::runtime_error when the file cannot be read or is not
    // well-formed XML; a file of another kind gives a protocol line and none.
    std::unique_ptr<TListOfEintraege> DoXMLImport(const QString &fileName);
    // The same file read on a thread of its own while the caller takes its
    // entries; raises at once when the file cannot be opened.
    std::unique_ptr<TXmlImportStream> StartXMLImport(const QString &fileName);
    // The new objects of a master-data file; raises when it cannot be read.
    std::unique_ptr<TStammdatenImport> DoImportStammdaten(TStammArt Art, const QString &fileName);
    // Downloads the new files of every day folder of the period into
    // importPath (own uploads and files already in backupPath skipped).
    void GetFilesFromFtp(const TImportRec &ImportEinst);
    // The protocol's line while a download runs.
    static QString LadeDateienZeile();

private:
    friend class TXmlImportStream;
    void AddProtokoll(const QString &line) { fErrorList << line; }
    void NoVantorelFile(const QString &fileName);

    QStringList fErrorList;
    QString fimportPath;
    QString fBackupPath;
    QString fAppGuid;
    TDateTime fZeitraumVon = 0;
    TDateTime fZeitraumBis = 0;
    TOnChangeImportRec fOnChange;
    TFtpCancelToken fCancel;
};
