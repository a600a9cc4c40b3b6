// The logbook facade: the one object through which the user interface
// reaches settings, master data, logbook entries, server access data and the
// import and export runs. One instance per run, owned by the main window.
//
// The implementation is split by area: VantorelObjects.cpp (creation,
// settings, folders), VantorelObjectsEintraege.cpp (entries),
// VantorelObjectsStamm.cpp (master data and choice lists),
// VantorelObjectsFtp.cpp (server access rows), VantorelObjectsRuns.cpp (import
// and export runs), VantorelObjectsUploads.cpp (uploads not yet delivered).
#pragma once

#include "DateTimeUtils.h"
#include "IniFile.h"
#include "PendingUploads.h"
#include "VantorelBasisObjects.h"
#include "VantorelConst.h"
#include "VantorelDB_Lib.h"
#include "VantorelExImportLib.h"
#include "VantorelRecords.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QListWidget;

// The values of section "Global" as held in memory.
struct TIniValuesRec {
    int Pilot = 0;
    int Modell = 0;
    int Ort = 0;
    bool AuswahlExpand = false;
    bool ShowModeTimer = false;
    bool ShowDlgByNewFlugleiter = false;
    bool ExOrderByFlugleiter = false;
    QString AppGuid;
    int Sprache = 0;
    bool AutomatischerFtpUpload = false;
    QString LtE_ModellBezeichnung;
    QString LtE_ModellTypCodes;
    QString LtE_MotorTypCodes;
    int LtE_GewichtsKlasse = 0;
    int LtE_Frequenz = 0;
    QString LtE_Kanal;
    bool PrintModellbezeichnung = false;
};

using TOnAfterHasPermission = std::function<void()>;
using TAfterNoPermisssion = std::function<void()>;

// The main window's pending import request.
struct TImportParams {
    QString aFile; // one file, empty for the whole import folder
    bool DoDeleteAfterImport = false;
    TSftpMode UseFtp = ftp_None;

    void Init() { *this = TImportParams(); }
};

// An export as DoExport runs it, with what it reads from the site list and
// the server-access rows looked up beforehand: a worker runs it while the
// window goes on using both.
struct TExportPlan {
    TExportEinstRec request;
    // An upload without a site while sites have server access of their own:
    // one request per site that finds access, carrying that site and its
    // access, in the order of the site list.
    bool siteBySite = false;
    std::vector<TExportEinstRec> sites;
    // The server's day folder of an upload; empty: the current day's.
    QString dayFolder;
};

// A noted upload as a background run takes it up: the note as it was then
// (with its sequence), and its export with the server access looked up anew.
struct TPendingRun {
    TPendingUpload note;
    TExportPlan plan;
};

// The encoding a remark-texts file was read in, kept for writing it back.
enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

class TVantorel {
public:
    TVantorel();
    ~TVantorel();
    TVantorel(const TVantorel &) = delete;
    TVantorel &operator=(const TVantorel &) = delete;

    // --- databases ---
    bool HasDBConnection() const;
    bool IsDatabaseCorrupt() const;
    TVantorelDBManager &DBManager() const { return *fDB; }
    DbTable &tbVantorel() const { return fDB->tbVantorel(); }

    // --- files and folders (folders are created when read) ---
    QString AppPath() const;
    QString JsonFileName() const;
    QString BemerkungsTexteFileName() const;
    QString ExportPath() const;
    QString PdfPath() const;
    QString ImportPath() const; // also creates Backup and tmpZip
    QString BackupPath() const;
    QString ZipPath() const;

    // --- settings of section "Global": every write goes to the file at once ---
    bool ShowAuswahl() const { return fIniValues.AuswahlExpand; }
    void SetShowAuswahl(bool value);
    bool ShowModeTimer() const { return fIniValues.ShowModeTimer; }
    void SetShowModeTimer(bool value);
    bool ShowDlgByNewFlugleiter() const { return fIniValues.ShowDlgByNewFlugleiter; }
    void SetShowDlgByNewFlugleiter(bool value);
    bool ExOrderByFlugleiter() const { return fIniValues.ExOrderByFlugleiter; }
    void SetExOrderByFlugleiter(bool value);
    bool AutomatischerFtpUpload() const { return fIniValues.AutomatischerFtpUpload; }
    void SetAutomatischerFtpUpload(bool value);
    bool PrintModellbezeichnung() const { return fIniValues.PrintModellbezeichnung; }
    void SetPrintModellbezeichnung(bool value);
    int AuswahlOrt() const { return fIniValues.Ort; }
    void SetAuswahlOrt(int value);
    int AuswahlPilot() const { return fIniValues.Pilot; }
    void SetAuswahlPilot(int value);
    int AuswahlModell() const { return fIniValues.Modell; }
    void SetAuswahlModell(int value);
    int Sprache() const { return fIniValues.Sprache; }
    // The interface language stored in the working folder's settings file,
    // read without opening or writing anything: for what is said before the
    // facade may open (a second instance of the program).
    static int StoredSprache();
    void SetSprache(int value);
    QString AppGuid() const { return fIniValues.AppGuid; }
    const TIniValuesRec &IniValues() const { return fIniValues; }

    // The server-import period; not kept in any file.
    TDateTime ZeitraumVon() const { return fZeitraumVon; }
    void SetZeitraumVon(TDateTime value) { fZeitraumVon = value; }
    TDateTime ZeitraumBis() const { return fZeitraumBis; }
    void SetZeitraumBis(TDateTime value) { fZeitraumBis = value; }

    // Section "ExportSettings", read anew at every call.
    TExportEinstRec LoadIniDatenExport();
    bool SaveIniDatenExport(const TExportEinstRec &ExportEinst);

    // --- remark texts ---
    QStringList &BemerkungsTexte() { return fBemerkungsTexte; }
    // Writes the list back in the encoding it was read in (ANSI when it was
    // never read from a file); false when the file could not be written.
    bool SaveBemerkungsTexte();
    // The texts a new installation starts with, in the active language.
    static QStringList DefaultBemerkungsTexte();
    // Texts nobody has changed follow the interface language: when the file
    // still holds the default texts exactly, as a built-in language or as
    // `formerDefaults` (those of the language active before) gives them, it
    // is written anew with the defaults of the active language, whole or
    // not at all (a failure is told). True when the texts were replaced.
    bool UebersetzeDefaultBemerkungsTexte(const QStringList &formerDefaults);

    // --- odds and ends ---
    QString GetAppVersion() const;
    void HasPermission(const TOnAfterHasPermission &onAfterHasPermission,
                       const TAfterNoPermisssion &onNoPermission);
    void HasCameraPermission(const TOnAfterHasPermission &onAfterHasPermission,
                             const TAfterNoPermisssion &onNoPermission);
    // Saves the QR picture (PNG) and its text (UTF-8 with BOM, CR LF) into
    // the export folder; raises std::runtime_error when a file cannot be
    // written.
    void ExportFtpQrCode(const QImage &QRCode, const QString &QRText, bool istGastCode,
                         const QString &ExternFileName);
    bool HasNewImportFiles();

    // --- entries (cache owned by the facade) ---
    TListOfEintraege &Eintraege() { return fEintraege; }
    TVantorelEintrag *AddEintrag(std::unique_ptr<TVantorelEintrag> Eintrag);
    TVantorelEintrag *GetEintrag(int ID);
    // Writes the entry; with DoCheckDuplicate (imports) a duplicate of a
    // stored row is not written and an open stored row may be completed.
    bool SaveEintrag(TVantorelEintrag &Eintrag, bool DoCheckDuplicate);
    // Changes a stored entry and writes it (no duplicate check). The change
    // is made on a copy; the cached entry takes it only once the copy is
    // written, so that a failed save leaves nothing behind for the next one.
    // False when no entry has that id or the save failed (it told why).
    bool SaveEintragAenderung(int ID, const std::function<void(TVantorelEintrag &)> &Aenderung);
    // The row the last SaveEintrag completed, -1 when none.
    int ImportEditId() const { return fImportEditId; }
    bool DeleteEintrag(int ID);
    void CleanData(bool DoDeleteTempData, TDateTime DoDeleteEintraegeBis);

    // --- master data ---
    TListOfPilot &ListPiloten() { return fListPiloten; }
    TListOfOrt &ListOrte() { return fListOrte; }
    TListOfModell &ListFlugmodelle() { return fListFlugmodelle; }
    void LoadStammdaten();
    // Saves an object of its list (edited in place, or a copy of it, which
    // the listed one then takes over once it is stored).
    bool SavePilot(TPilot &Pilot);
    bool SaveOrt(TOrt &Ort);
    bool SaveModell(TFlugmodell &Modell);
    // Saves a new object; the list takes it over unless it holds an object
    // with the same id after saving. `listed`, when given, receives the
    // object now in the list with that id (nullptr when the save failed: a
    // refused object is never listed, and the remembered id stays).
    bool SavePilot(std::unique_ptr<TPilot> Pilot, TPilot **listed = nullptr);
    bool SaveOrt(std::unique_ptr<TOrt> Ort, TOrt **listed = nullptr);
    bool SaveModell(std::unique_ptr<TFlugmodell> Modell, TFlugmodell **listed = nullptr);
    void UpdateGeokoordinaten(int aOrtId, double newLatitude, double newLongitude);
    // Deletes the row of the kind with that id (a site with its server row).
    bool DeleteDataset(int aId, TStammArt aArt);
    bool CanDeleteGelaende(int aId);
    bool CanDeletePilot(int aId);
    bool CanDeleteModell(int aId);
    // An equal row is stored (texts trimmed, without regard to case); its id
    // in resultID. Never raises.
    bool StammValueExists(const TOrt &stammObj, int &resultID);
    bool StammValueExists(const TPilot &stammObj, int &resultID);
    bool StammValueExists(const TFlugmodell &stammObj, int &resultID);
    TPilot *GetPilotById(int aSteuererID) const;
    int GetSteuererIDByName(const QString &Name) const;
    void setLastTempModellData(const TFlugmodell &tempModell);

    // Choice boxes carry the object's id as item data; list boxes hold
    // check items in ordinal order.
    void FillComboOrte(QComboBox *control, int aIndexId, bool isForFTP);
    void FillComboPilot(QComboBox *control, int aIndexId);
    void FillComboModell(QComboBox *control, int aIndexId);
    void FillComboGewichtsCodes(QComboBox *control);
    void FillComboFrequenz(QComboBox *control);
    void FillListboxModellTypen(QListWidget *control);
    void FillListboxModellMotorTypen(QListWidget *control);
    void ResetListboxItems(QListWidget *control);
    TFlugModellTypes GetModellCodes(QListWidget *control);
    TModellMotorTypes GetModellMotorCodes(QListWidget *control);
    void SetModellCodes(QListWidget *control, TFlugModellTypes codes);
    void SetModellMotorCodes(QListWidget *control, TModellMotorTypes codes);
    bool SetComboBoxIndexByBez(QComboBox *control, const QString &Bez);

    // --- import and export runs ---
    // Imports every exchange, archive and master-data file of the import
    // folder (or one given file, then the master-data files), moving each
    // into the backup folder first; progress reaches onChange on the main
    // thread. Shows no message: the outcome is the protocol of the record.
    void DoImport(const TOnChangeImportRec &onChange, const QString &aqlvFile);
    // Exports and, when asked, uploads; an upload without a site filter goes
    // site by site with each site's own server access.
    void DoExport(const TExportEinstRec &ExportEinst, TExportResultRec &resultRec);
    // DoExport in two steps: the look-ups, on the thread that owns the
    // facade's lists (the main thread), and the run, which touches only the
    // logbook's connection, the files and the servers.
    // With `clubAccessOnly`, only the club's own access counts: an upload
    // goes site by site when sites have rows of their own, and each site is
    // served by its row or the standard row, never by a guest access.
    TExportPlan PlanExport(const TExportEinstRec &ExportEinst, bool clubAccessOnly = false);
    // A cancel through the token ends the server session under way at once
    // and starts no further one; the outcome then tells of the cancel.
    void RunExport(const TExportPlan &plan, TExportResultRec &resultRec,
                   const TFtpCancelToken &cancel = {});

    // --- uploads that have not reached the club's server yet ---
    // (VantorelObjectsUploads.cpp) Notes the upload export `request`, whose
    // access was looked up for the site `zugangOrtId`, for the server's day
    // folder `dayFolder` ("dd.mm.yyyy"; empty: today's); false when the note
    // could not be written.
    bool NotePendingUpload(const TExportEinstRec &request, int zugangOrtId,
                           const QString &dayFolder = QString());
    bool HasPendingUploads() const;
    // The noted uploads as a run takes them up, the one asked for longest
    // ago first, each with its access looked up anew: a guest upload only
    // through the same guest access, valid today; any other through the
    // site's own access or the standard access; site by site, only to the
    // sites it has not reached yet. A note without access is left out and
    // stays noted, for 30 days after it was last asked for. `unnoted`:
    // uploads asked for whose note could not be written, taken along after
    // the others.
    std::vector<TPendingRun> PlanPendingUploads(const QList<TPendingUpload> &unnoted = {});
    // The export of one note with its access looked up anew; nothing when no
    // access can take it now.
    std::optional<TExportPlan> PlanPendingUpload(const TPendingUpload &note);
    // Runs them (on a worker): each export as the logbook holds it now,
    // uploaded into its own day folder; the note of one that reached the
    // server goes, and of one site by site, each site it reached at once. A
    // server that failed in this run is not tried again by it. The result
    // names what failed; else it is "Upload erfolgreich", or "Keine Daten
    // zum exportieren vorhanden!" when nothing was to carry. A cancel
    // through the token ends it at once.
    void RunPendingUploads(const std::vector<TPendingRun> &runs, TExportResultRec &resultRec,
                           const TFtpCancelToken &cancel = {});

    // --- server access rows (settings database); without it: no rows ---
    bool LocateFtpEinstellung(int FtpOrtId, bool OnlyFromOrt);
    bool GetFtpDaten(TFTPRec &rec, int FtpOrtId, bool OnlyFromOrt);
    void SaveFtpDaten(TFTPRec &FtpRec);
    bool FTPValueExists(TFTPRec &SourceFtpRec);
    void DeleteFTPdatenByOrtId(int OrtId);
    bool HatFTPDaten(int FtpOrtId);
    bool HatGelaendeFTPDaten(int OrtId);
    bool HatStandardFTPDaten();
    bool HatGelaendeAbhaengigeFTPDaten();
    bool HatAktivenGastzugang();
    // The club's own access of the site (its row, else the standard row),
    // never a guest access.
    bool GetVereinsFtpDaten(TFTPRec &rec, int FtpOrtId);
    // A site has a row of its own (the guest row does not count).
    bool HatEigeneGelaendeFTPDaten();

private:
    // creation and settings
    void CheckFirstRun();
    void LoadIniDaten();
    void CreateAppGuid();
    void LoadBemerkungsTexte();
    void CreateDefaultBemerkungsTexte();
    static bool IsDefaultBemerkungsTexte(const QStringList &texts,
                                         const QStringList &formerDefaults);
    void WriteGlobal(const QString &key, const QString &value);
    void WriteGlobal(const QString &key, int value);
    void WriteGlobal(const QString &key, bool value);
    // Keeps the value in memory and writes its key at once.
    template <class T>
    void StoreGlobal(T &field, const QString &key, T value)
    {
        field = value;
        WriteGlobal(key, value);
    }
    static QString Folder(const QString &path);

    // import and export runs
    QStringList GetStammdatenImportFiles();
    friend class TImportRun;
    // What the upload of one export came to.
    enum class TUploadStep { NothingToCarry, NotWritten, Uploaded, UploadFailed };
    // Writes the upload file of `ex` as the logbook holds it now and uploads
    // it into `dayFolder` (empty: today's); each failure line goes once into
    // `failed`.
    TUploadStep ExportAndUpload(TVantorelExporter &exporter, const TExportEinstRec &ex,
                                const TFtpCancelToken &cancel, const QString &dayFolder,
                                QStringList &failed);
    static void AddFailureOnce(QStringList &failed, const QString &line);
    // The outcome of uploads: what failed; else "Upload erfolgreich", or
    // "Keine Daten zum exportieren vorhanden!" when nothing was to carry.
    static QString UploadOutcome(const QStringList &failed, bool exported);

    // entries and master data
    // The duplicate check's statement, with or without the model column,
    // prepared once and bound for every entry checked.
    DbQuery &DuplicateQuery(bool comparesModel);
    void DeleteFilesInFolder(const QString &path, const QString &mask);
    void ApplyLastTempModellData(TFlugmodell &model) const;

    std::unique_ptr<TIniFile> fIniFile;
    TIniValuesRec fIniValues;
    std::unique_ptr<TVantorelDBManager> fDB;
    TListOfEintraege fEintraege;
    TListOfPilot fListPiloten;
    TListOfOrt fListOrte;
    TListOfModell fListFlugmodelle;
    int fImportEditId = -1;
    std::array<std::unique_ptr<DbQuery>, 2> fDuplicateQueries; // without, with the model
    TDateTime fZeitraumVon = 0;
    TDateTime fZeitraumBis = 0;
    QStringList fBemerkungsTexte;
    TTextEncoding fBemerkungsEncoding = TTextEncoding::Ansi;
};
