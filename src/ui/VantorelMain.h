// The main window: the tool bar, the selection area, the pages of the
// logbook and the overlays (side menu, pick lists, busy overlay). One class,
// its implementation split by area:
//   VantorelMain.cpp         creation, showing, resizing, closing, back key
//   VantorelMainPages.cpp    the window's skeleton and the page switch hub
//   VantorelMainList.cpp     the overview: list, date range, filters, choices
//   VantorelMainTimer.cpp    timer mode and its resume file
//   VantorelMainEintrag.cpp  entry page
//   VantorelMainStamm.cpp    site, pilot, model and signature pages
//   VantorelMainExport.cpp   export page
//   VantorelMainImport.cpp   import page
//   VantorelMainMenu.cpp     side menu, settings, remark texts, cleaning, app info
//   VantorelMainFtp.cpp      server-access page
//   VantorelMainQR.cpp       QR pages and scanner
// Each page is built by its Build* method and told of its showing by its
// *Shown hook (called from TabControl1Change), both in the file of its area.
// Every control carries its own name as object name.
#pragma once

#include "DateTimeUtils.h"
#include "VantorelObjects.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QAction;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTimeEdit; // entry area
class QToolButton;
class QCheckBox;
class QColor;
class QLineEdit;
class QRadioButton;
class DbQuery;
class TBarcodeManager;
class TCameraPermissionHandler;
class TUnterschrift;
class Expander;
class TabItem;
class TKeyboardHandler;
class TSperrLayout;
class TSubAuswahlManager;
class TVantorelListDelegate;
class TVantorelListModel;
class TWindowWorker;
class TZeitEdit; // entry area
class TPullRefresh;
class QProgressBar;

using TExpander = Expander;

// The overview's filters; they start cleared at every program start.
struct TFilterRec {
    bool Ort = false;
    bool Pilot = false;
    bool AktivePiloten = false;

    void ClearFilter() { Ort = Pilot = AktivePiloten = false; }
    bool IsFilterAktiv() const { return Ort || Pilot || AktivePiloten; }
};

// The window's pending file-import step.
struct TImportToDoRec {
    QString ReadSingleFile;
    bool DoDeleteAfterImport = false;
    bool GoUebersicht = false;
    // What the download step leaves for the head of the file import's
    // protocol (no usable server access, or what failed in the download);
    // empty when it has nothing to say.
    QString DownloadProtokoll;
};

class TVantorelMainDlg : public QWidget {
    Q_OBJECT
public:
    explicit TVantorelMainDlg(const QStringList &arguments = {}, QWidget *parent = nullptr);
    ~TVantorelMainDlg() override;

    // True when start-up decided the program must end before it is shown
    // (another instance runs, or a batch run has done its work).
    bool TerminateRequested() const { return fTerminateRequested; }

    // --- public members the other windows use ---
    int OrtId() const;
    void CheckDeviceMargins(QWidget *control);
    TVantorel *Vantorel() const { return fVantorel.get(); }

    // --- selection area and list ---
    TOrt *GetSelectedOrt() const;
    int GetSelectedOrtId() const;
    TPilot *GetSelectedPilot() const;
    TFlugmodell *GetSelectedModell() const;
    void FillAuswahlCombos();
    void LoadEintraege(TDateTime von, TDateTime bis);
    // Opens the list's query (its rows, filters and order) on the range.
    void OpenListQuery(DbQuery &query, TDateTime von, TDateTime bis) const;
    void RefreshEintraege();
    // The list's rows: an index counts header rows too; a header has no id.
    int GetEintragId(int index) const;
    int GetItemIndexAt(QPoint listPos) const;
    int ListItemCount() const;
    // The prior and next buttons of the site, pilot and model pages (by
    // their object names); no sender shows the page for the current choice.
    void ShowSelectGelaende(QObject *sender);
    void ShowSelectPilot(QObject *sender);
    void ShowSelectModell(QObject *sender);
    void ClearFilter() { fFilter.ClearFilter(); }
    bool IsFilterAktiv() const { return fFilter.IsFilterAktiv(); }
    const TFilterRec &Filter() const { return fFilter; }
    // The SQL the list was last opened with (its lines) and its parameters.
    DbQuery &myVantorel() const { return *fMyVantorel; }

    // --- shared window services ---
    // The busy overlay belongs to the run that showed it: ShowSperrLayout
    // answers that run's token, and HideSperrLayout with the token hides it
    // only while no later run has shown it since. Without a token (the
    // overview or the scanner page shown) it goes whoever showed it.
    int ShowSperrLayout();
    void HideSperrLayout();
    void HideSperrLayout(int token);
    bool IsSperrLayoutVisible() const;
    TSubAuswahlManager *AuswahlManager() const { return fAuswahlManager; }
    TKeyboardHandler *KeyboardHandler() const { return fKeyboardHandler; }
    TWindowWorker *Worker() const { return fWorker; }
    bool IsInit() const { return fIsInit; }

    // --- pages ---
    void ShowTab(QWidget *page);
    QWidget *ActiveTab() const;
    void btZurueckClick();
    void btMenuClick();

    // --- master-data pages ---
    void ShowOrtDaten(bool isNew);
    void ShowPilotDaten(bool isNew);
    void ShowModellDaten(bool isNew);
    void SetModellSeiteModus(bool details);
    // False when the site could not be stored (the save told why).
    bool SaveOrtDaten();
    bool CheckPilotAngabenOK() const;
    bool CheckModellAngabenOK() const;
    void StartUnterschrift();
    // The signature pad while a signature is drawn (the assistant sets it).
    TUnterschrift *Unterschrift() const;
    void SetUnterschrift(TUnterschrift *pad);
    // The objects shown on the master-data pages; nullptr for a new record.
    TOrt *OrtObj() const;
    TPilot *PilotObj() const;
    TFlugmodell *ModellObj() const;

    // --- server access and QR codes ---
    void EditFtpZugangsdaten(int OrtId, bool AllowChange);
    bool CheckFtpZugangsdatenOK(TFTPRec &rec) const;
    // Builds and renders the server-access code; gives the message that
    // refuses it for a field it cannot carry, empty otherwise.
    QString CreateFtpQrCode(bool withSite);
    const QString &FtpQrText() const { return fFtpQrText; }
    const QImage &FtpQrCode() const { return fFtpQrCode; }
    int SelectedFtpOrt() const { return fSelectedFtpOrt; }
    bool FtpQrDataOk() const { return ftpQrDataOk; }
    // Every QR text read (scanner, text file) comes here.
    void HandleQRCode(const QString &text);
    void UpdateScanButton();
    void SetScanStatusText(const QString &text);
    TBarcodeManager *QRScanner() const { return fQRScanner; }

    // --- timer mode ---
    bool IsTimerAktiv() const;
    void SetTimerButtons(QWidget *button);
    void StartTimerAnzeige();
    int GetLetzteErfassungID();
    void DeleteJsonFile();
    int EintragId() const { return fEintragId; }

    // --- entries (VantorelMainEintrag.cpp) ---
    // Opens an entry by id on the entry page, or signs in (id -1).
    void OpenEintrag(int ID, bool isFlugleiter);
    // A new, unsaved entry from the selection area, or nullptr after telling
    // the user what is missing or that no entry may start now.
    std::unique_ptr<TVantorelEintrag> CreateNewEintrag(bool isFlugleiter);
    // Copies a pilot's signature (the selected one when none is given).
    void CopyPilotUnterschrift(TVantorelEintrag &eintrag, const TPilot *pilot = nullptr);
    // Leaves the entry page: its entry is dropped, a new one never saved as
    // well as the copy of a stored one with every change not saved.
    void DiscardNeuerEintrag();
    void DeleteEintrag(int index);
    void NewEditNotiz(int index);

    // --- sign-off and timer (VantorelMainTimer.cpp) ---
    void EintraegeAbmelden(int pilotId, bool flugleiterMode, const QString &name);
    void btTimeStartClick();
    void btTimeStopClick();
    // The running timed entry's id, -1 when idle.
    int TimerEintragId() const { return fTimerEintragId; }
    // The day the overview's "today" stands for: it follows the clock while
    // the window runs.
    TDateTime Heute() const { return fHeute; }

    // --- export (VantorelMainExport.cpp) ---
    // Whether an entry of the site (-1: not known) is uploaded at once.
    bool IsAutoUploadAktiv(int ortId);
    // The upload export; nullptr sender after entries were saved: the upload
    // is noted, then every noted upload is taken up in the background.
    void FtpUploadTap(QObject *sender = nullptr);
    // For a save of entries of the site (-1: not known) that start on the
    // days `tage`: when their upload is to follow, notes the upload of each
    // day (before the save, so that no moment is left in which the saved
    // entry is not yet noted) and answers true; the caller then calls
    // StartAutoUpload after the save.
    bool AutoUploadVormerken(int ortId, const QList<QDate> &tage);
    // Takes up every noted upload in the background (after the running
    // worker, when one runs).
    void StartAutoUpload();
    // --- export area ---
    // Runs the export the request describes on the window's worker behind
    // the busy overlay; false (and a message) when it selects nothing.
    bool StartExportThread(const TExportEinstRec &ExportEinst);
    // Copies the overview's site and pilot filters into the request.
    void SetExportFilter(TExportEinstRec &ExportEinst) const;
    // Font colour of the PDF, CSV and QLV boxes.
    void SetExportFormatColor(const QColor &color);
    void btDoExportClick();
    // Sees every request handed to StartExportThread (tests watch it).
    std::function<void(const TExportEinstRec &)> OnStartExportThread;

    // --- import (VantorelMainImport.cpp) ---
    void DoImport(const TImportParams &params);

    // --- import area and batch modes ---
    // The progress receiver of both import steps (main thread): counters,
    // bars and protocol of the import page; a finished run moves the
    // overview to its period and refills the choices when it brought
    // master data.
    void ImportRecChanged(const TImportRec &rec);
    // The side-menu item "Importiere Dateien": the download of the
    // overview's period, then the import folder; stays on the import page.
    void lbMenuImportXMLClick();
    // The process exit status once start-up asked to end the program: 0
    // done, 1 a batch run that failed, 2 no database, 3 another instance.
    int ExitCode() const { return fExitCode; }

    // Called 300 ms after the first-run question was answered Yes; the
    // assistant's window sets it (tests watch it).
    std::function<void()> OnStartErstEinrichtung;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // start-up and shutdown (VantorelMain.cpp)
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void AdjustLayout();
    bool CheckAppInstanzOK();
    void ShowNoDatabaseScreen();
    void SchliessenClick();
    bool FormKeyUp(int key);
    void AskResume(int id);
    void AskErstEinrichtung();
    void StartErstEinrichtung();
    void RunBatchModes(); // command-line batch runs, last step of start-up

    // skeleton (VantorelMainPages.cpp)
    void BuildSkeleton();
    void BuildToolBar();
    void BuildSelectionArea();
    void BuildImportCallout();
    void BuildPages();
    void BuildOverlays();
    TabItem *AddPage(const QString &name, const QString &title);
    void TabControl1Change();
    void FitTabControlToCurrentPage();
    void PageAreaToTop();

    // overview (VantorelMainList.cpp)
    void BuildTabUebersicht();
    void BuildModeTabs(QWidget *page);
    void TabUebersichtShown();
    void btHeuteClick();
    void deVonDatumChange();
    void deBisDatumChange();
    void DatumChange();
    void AuswahlFilterArtClick();
    void AuswahlItemClick(QWidget *sender, QListWidgetItem *item);
    void UpdateFilterMarker();
    void ExpanderAuswahlExpandedChanged(bool expanded);
    void cbGelaendeChange();
    void cbPilotChange();
    void UpdatePilotLabel();
    void cbModellChange();
    void ShowMultiModellauswahl();
    static bool StepChoice(QComboBox *choice, QObject *sender, const QString &prior, const QString &next);
    void lvVantorelGesture(bool longTap, QPoint pos);
    void lvVantorelMouseDown(QPoint pos);
    int AuswahlListTop() const;
    TDateTime VonDatum() const;
    TDateTime BisDatum() const;
    void SetDatum(QDateEdit *edit, TDateTime value);
    void UpdateHeuteButton(TDateTime von, TDateTime bis);
    // The overview's range set without its change handlers, and loaded once.
    void SetZeitraum(TDateTime von, TDateTime bis);

    // --- the day of a window left running (VantorelMainList.cpp) ---
    // The day the overview's "today" means; it follows the clock.
    TDateTime fHeute = 0;
    QTimer *fTagesUhr = nullptr;
    // The range the user chose, while the overview shows an import's period
    // instead.
    std::optional<std::pair<TDateTime, TDateTime>> fGewaehlterZeitraum;
    // The day the overview showed until the day watch moved it to the new
    // one: a sign-off still ends that day's flights over midnight.
    std::optional<TDateTime> fVortag;
    void StartTagesUhr();
    // When the day has turned since the last look: an overview that showed
    // the day that ended (or the user's range, when that was it) moves to
    // the new day; any other range stays as the user set it.
    void TagesWechselPruefen();
    // The range the user chose: the overview's, or the one an import's
    // period took the place of.
    std::pair<TDateTime, TDateTime> GewaehlterZeitraum() const;
    // Before an entry is made or ended at the field: the overview shows the
    // current day's range the user chose, not the one an import left.
    void UebersichtFuerEingabe();

    // timer (VantorelMainTimer.cpp)
    void Timer1Timer();
    // --- timer area ---
    void ConnectModeTabs();
    void btPilotAbmeldenClick();
    void imgFlugleiterStartClick();
    void imgFlugleiterEndeClick();
    void tabControlEingabeModeChange();
    void EintraegeAbmeldenJa(int pilotId, bool flugleiterMode);
    // A saved timed entry becomes the running one: resume file, buttons, display.
    void StartTimedEintrag(int id);
    void StopTimer();
    bool WriteJsonFile(const TVantorelEintrag &eintrag);
    // The entry of a model or timer QR text (VantorelMainQR.cpp).
    void MakeEintragByQRCode(const TModellRec &rec);
    void NeuesQRGelaendeWaehlen(int ortId);
    // --- end of timer area ---

    // the pages of the later areas: builders and showing hooks
    void BuildTabEintrag();
    void TabEintragShown();
    void FillEintragDetails();
    void MultiModellAnmeldung(QWidget *sender, const QList<int> &ModellIdArr);
    static void SetEintragModell(TVantorelEintrag &eintrag, const TFlugmodell &modell);
    // --- entry area (VantorelMainEintrag.cpp) ---
    void btAnmeldenClick();
    // The entry on the entry page (new, or a copy of the stored entry
    // fEintragId); nullptr when none.
    TVantorelEintrag *SeitenEintrag();
    void SaveFlugleiterSofort(std::unique_ptr<TVantorelEintrag> eintrag);
    bool FillEintragDaten();
    void ShowEintragUnterschrift(const QByteArray &png);
    void cbIstFlugleiterChange();
    TVantorelEintrag EintragVonSeite(const TVantorelEintrag &eintrag) const;
    void btEintragSpeichernTap();
    bool IsTempModellGeaendert(const TVantorelEintrag &eintrag) const;
    void UpdateTempModell(const TVantorelEintrag &eintrag);
    void btEintragDetailsTap();
    int SelectedListIndex() const;
    void btDeleteEintragTap();
    void DeleteEintragById(int id);
    void StopGeloeschtenTimer();
    // The entry page's own entry: a new one, or a copy of a stored one. Only
    // the page's save writes it; the cache takes the saved values then.
    std::unique_ptr<TVantorelEintrag> fSeitenEintrag;
    // --- end of entry area ---
    void AuswahlSonderTexteClick(QWidget *sender, QListWidgetItem *item);
    void mnuNotizErfassenClick();
    void mnuEintragEditierenClick();
    void BuildTabOrt();
    void BuildTabPilot();
    void BuildTabModell();
    void BuildTabUnterschrift();
    void TabOrtShown();
    void ShowOrtDaten(TOrt *ort);
    void ShowPilotDaten(TPilot *pilot);
    void ShowModellDaten(TFlugmodell *modell);
    void TabPilotShown();
    void TabModellShown();
    void TabUnterschriftShown();
    void BuildTabExport();
    void TabExportShown();
    void LoadExportEinstellungen();
    // --- export area ---
    QWidget *BuildExportEintraegeTab();
    QWidget *BuildExportStammdatenTab();
    void AddExportSpeedButton();
    void OnChangeExport();
    void ExpanderExportEintraegeClick();
    void btEmailExportTap(QObject *sender);
    void btBackupStammdatenClick();
    void btShowPDFClick();
    void FillStammdatenExport(TExportEinstRec &ExportEinst) const;
    void ExportRefused();
    // An export started from the pages runs behind the busy overlay with the
    // page area and the tool bar disabled; the upload after a save runs in
    // the background with the window usable (its state in the status line, a
    // failure as a toast), and a close of the window ends it.
    void RunExportThread(const TExportEinstRec &ExportEinst);
    void ExportThreadTerminate(int sperre);
    bool UploadExport(TExportEinstRec &ex, int zugangOrtId, TDateTime von, TDateTime bis,
                      const TOrt *ort);
    bool UploadRequest(TExportEinstRec &ex, int &zugangOrtId);
    bool SaveUploadRequest(TExportEinstRec &ex, int ortId, const QDate &tag, int &zugangOrtId);
    bool NoteAutoUpload(int ortId, const QList<QDate> &tage);
    void RunAutoUpload(std::vector<TPendingRun> runs);
    // `cancelled`: ended by a close of the window, which is going.
    void AutoUploadTerminate(const TExportResultRec &result, bool cancelled);
    QString ExportStartText() const;
    void QueueAutoUpload();
    bool fAutoUploadQueued = false;
    bool fAutoUploadLaeuft = false;
    // Uploads asked for while their record could not be written: the next
    // run takes them along.
    QList<TPendingUpload> fUnnotedUploads;
    void BuildTabImport();
    void TabImportShown();
    void mnuFtpDownloadClick();
    void btImportClick();
    // --- import area and batch modes ---
    void StartImport(TSftpMode mode);
    void lvVantorelPullRefresh();
    void ImportThreadTerminate();
    void StartDateiImportThread(const QString &file, bool deleteAfterImport);
    void AfterImport();
    void ImportRefused();
    // The import run from the page's showing to its end or refusal, and the
    // token of the overlay it showed.
    bool fImportLaeuft = false;
    int fImportSperre = 0;
    void ShowImportInfo(const TImportRec &rec);
    void EmptyEintragCache();
    // The progress receiver of both import steps; the file step's protocol
    // is shown below what the download step left for it.
    TOnChangeImportRec ImportReceiver(const QString &protokollVorspann = QString());
    bool IsBatchRun() const;
    void RunBatchExport();
    void RunBatchFtpImport();
    void BuildSideMenu();
    void lbMenuItemClick(QAbstractButton *item);
    void SetMenuItemsVisible(bool gestureOnly);
    void BuildTabLizenzInfo();
    void BuildTabAppEinstellungen();
    void BuildTabBemerkungstexte();
    void BuildTabClean();
    void TabLizenzInfoShown();
    void TabAppEinstellungenShown();
    void TabBemerkungstexteShown();
    void TabCleanShown();
    void LoadAppEinstellungen();
    // --- menu, settings, remark texts and cleaning area ---
    void SwitchAppEinstellungenClick(QAbstractButton *sender);
    void cbLanguageChange();
    void UpdateSprachTexte();
    void BemerkungsTexteInSprache(const QStringList &formerDefaults);
    void UpdateGeraeteId();
    void UpdateAppVersion();
    void btLanguageEditClick();
    void btEditBemerkungstexteClick();
    // Edits the text of the row, or adds a new text for row -1.
    void DoNewEditBemerkungstexte(int row);
    void ImageAddTextClick();
    void lvBemerkungstexteItemClick(int row);
    void ImageDeleteTextClick();
    void btSaveBemerkungstexteClick();
    void DateEditDeleteChange();
    void btStartCleanTap();
    void StartCleanClick();
    void btLinkDatenschutzClick();
    void BuildTabFTPZugangsdaten();
    void TabFTPZugangsdatenShown();
    void BuildTabFtpQrCode();
    void BuildTabQRScanner();
    void TabFtpQrCodeShown();
    void TabQRScannerShown();
    void CreateQRScanner();
    void btScanQRClick();

    // master data (VantorelMainStamm.cpp)
    struct TStammToolBarActions {
        std::function<void(QWidget *)> add, step, remove;
    };
    QWidget *BuildStammToolBar(QWidget *page, const QString &name, const QStringList &buttonNames,
                               const TStammToolBarActions &actions);
    void SetOrtEditStatus();
    void btOrtSpeichernTap();
    // False when nothing was stored (a message told why).
    bool btPilotSpeichernClick();
    void btUnterschriftTap();
    void btUnterschriftZurueckClick();
    void btDeletePilotUnterschriftClick();
    void ShowPilotUnterschrift();
    void DiscardUnterschrift();
    void btModellSpeichernTap();
    void btModellZurueckTap();
    TFlugmodell ModellFromPage() const;
    void DeleteDatensatz(QWidget *button, TStammArt art, int id, const QString &text,
                         const std::function<void()> &onFinish);
    void btDeleteGelaendeTap(QWidget *sender);
    void btDeletePilotTap(QWidget *sender);
    void btDeleteModellTap(QWidget *sender);
    void ConnectCheckToggle(QListWidget *list);

    // server access (VantorelMainFtp.cpp)
    void cbFtpGelaendeChange();
    void FTPModeChange(QRadioButton *button);
    void cbFtpGastZugangChange();
    void edFtpPasswortChange();
    void btShowPwClick();
    void btDeleteFTPClick();
    void btFtpZugangsdatenSpeichernClick();
    void btShowBigFtpQrCodeClick();
    void btRefreshFTPCodeClick();
    void btGelaendeFTPClick();
    int SelectedFtpGelaendeId() const;

    // QR pages and scanner (VantorelMainQR.cpp)
    void btShowBigOrtQRCodeClick();
    void ShowBigQrCode(const QString &caption, const QString &text);
    void btFtpQrExportClick();
    void btFtpQrTextImportClick();
    void ImportFtpQrTextFile(const QString &fileName);
    void PageChanged();

    // --- window state ---
    QStringList fArguments;
    bool fTerminateRequested = false;
    bool fShown = false;
    TImportToDoRec ImportToDo;
    TSubAuswahlManager *fAuswahlManager = nullptr;
    TFilterRec fFilter;
    TImportParams fImportParams;
    QString fQrTextFileName;
    int fSelectedFtpOrt = -1;
    std::function<void()> fOnExternChangeSprache;
    bool fIsInit = false;
    TSperrLayout *fSperrLayout = nullptr;
    int fSperrToken = 0; // of the run that showed the overlay last
    TKeyboardHandler *fKeyboardHandler = nullptr;
    std::unique_ptr<TVantorel> fVantorel;
    // The id of the stored entry the entry page edits a copy of; -1 for a
    // new entry or none.
    int fEintragId = -1;
    // The entry of the running timer, apart from the one on the page.
    int fTimerEintragId = -1;
    bool fHasChangedExport = false;
    QString fFtpQrText;
    QPointer<QWidget> lastActiveTab;
    bool ftpQrDataOk = false;
    QImage fFtpQrCode;
    TWindowWorker *fWorker = nullptr;
    // --- import area and batch modes ---
    int fExitCode = 0;
    TPullRefresh *fPullRefresh = nullptr; // owned by the list's viewport
    std::unique_ptr<DbQuery> fMyVantorel;
    TVantorelListModel *fListModel = nullptr;
    TVantorelListDelegate *fListDelegate = nullptr;
    // master data: the shown objects by id (the facade's lists own them and
    // may be reloaded); -1 for a new record
    // the first-run assistant while it is open (its saves show no toasts)
    QPointer<QWidget> fErstEinrichtung;
    int fOrtId = -1;
    int fPilotId = -1;
    int fModellId = -1;
    // The signature pad (owned by PanelUnterschrift), the pilot it was
    // started for, and a deletion of the shown pilot's signature that the
    // next save applies.
    QPointer<TUnterschrift> fUnterschrift;
    int fUnterschriftPilotId = -1;
    bool fUnterschriftLoeschen = false;
    // QR codes and scanner
    QString fBigQrText; // the text of the code on the QR page
    TBarcodeManager *fQRScanner = nullptr;
    std::shared_ptr<TCameraPermissionHandler> checkHandler;
    bool fCanUseScanner = false;

public:
    // --- controls (owned by the window through their parents) ---
    QWidget *ToolBar1 = nullptr;
    QToolButton *btMenu = nullptr;
    QToolButton *btZurueck = nullptr;
    QToolButton *btScanQR = nullptr;
    QLabel *lbToolBarCaption = nullptr;
    QLabel *ImageLogo = nullptr;
    QScrollArea *VertScrollBox1 = nullptr;
    QWidget *LayoutMain = nullptr;
    TExpander *ExpanderAuswahl = nullptr;
    QLabel *lbBezGelaende = nullptr;
    QComboBox *cbGelaende = nullptr;
    QLabel *lbBezPilot = nullptr;
    QComboBox *cbPilot = nullptr;
    QLabel *lbBezFlugmodell = nullptr;
    QComboBox *cbModell = nullptr;
    QMenu *ModellPopUp = nullptr;
    QAction *ModellListe = nullptr;
    QLabel *lbFiltern = nullptr;
    QPushButton *AuswahlFilterArt = nullptr;
    QLabel *ImageEintragsfilter = nullptr;
    QFrame *LayoutNeueImportDaten = nullptr;
    QLabel *lbNeueImportDaten = nullptr;
    QPushButton *btImport = nullptr;
    QStackedWidget *TabControl1 = nullptr;
    QTimer *Timer1 = nullptr;
    QFrame *lbMenu = nullptr;
    QMenu *MousePopUp = nullptr;
    QAction *mnuFtpDownload = nullptr;
    QAction *mnuNotizErfassen = nullptr;
    QAction *mnuEintragEditieren = nullptr;
    QWidget *NoDatabaseScreen = nullptr;
    QPushButton *btAnwendungSchliessen = nullptr;
    QLabel *lbNoDatabase = nullptr;

    // overview
    TabItem *tabUebersicht = nullptr;
    QDateEdit *deVonDatum = nullptr;
    QDateEdit *deBisDatum = nullptr;
    QToolButton *btHeute = nullptr;
    QListView *lvVantorel = nullptr;
    QTabWidget *tabControlEingabeMode = nullptr;
    QWidget *tabModeModell = nullptr;
    QWidget *tabModeFlugleiter = nullptr;
    QWidget *tabModeTimer = nullptr;
    QWidget *LayoutAnAbmeldungen = nullptr;
    QPushButton *btAnmelden = nullptr;
    QPushButton *btPilotAbmelden = nullptr;
    QWidget *LayoutFlugleiterControls = nullptr;
    QToolButton *imgFlugleiterStart = nullptr;
    QToolButton *imgFlugleiterEnde = nullptr;
    QWidget *LayoutTimer = nullptr;
    QCheckBox *cbTimerFlugleiter = nullptr;
    QLabel *lbStartTime = nullptr;
    QLabel *lbRunning = nullptr;
    QLabel *lbEndTime = nullptr;
    QPushButton *btTimeStart = nullptr;
    QPushButton *btTimeStop = nullptr;

    // the other pages (filled by their areas)
    TabItem *tabEintrag = nullptr;
    QDateEdit *deEintragDatum = nullptr;
    // --- entry page (entry area) ---
    QLabel *lbVantorelEintrag = nullptr;
    QWidget *GridPanelLayoutEintrag = nullptr;
    QTimeEdit *teEintragStart = nullptr;
    TZeitEdit *teEintragEnde = nullptr;
    QPlainTextEdit *memEintragNotiz = nullptr;
    QPushButton *AuswahlSonderTexte = nullptr;
    QLabel *ImageEintragUnterschrift = nullptr;
    QPlainTextEdit *memEintragModellDetails1 = nullptr;
    QPlainTextEdit *memEintragModellDetails2 = nullptr;
    QPushButton *btEintragSpeichern = nullptr;
    QPushButton *btEintragDetails = nullptr;
    QPushButton *btDeleteEintrag = nullptr;
    // --- end of entry page ---
    TabItem *tabOrt = nullptr;
    TabItem *tabPilot = nullptr;
    QLabel *ImageUnterschrift = nullptr;
    QPlainTextEdit *MemoPilotenNotes2 = nullptr;
    TabItem *tabModell = nullptr;
    QWidget *GridPanelLayoutModell = nullptr;
    QLabel *lbModellBezeichnung = nullptr;
    QListWidget *lbModellTypen = nullptr;
    QListWidget *lbModellMotorTypen = nullptr;
    QComboBox *cbGewichtsklasse = nullptr;
    QComboBox *cbFrequenz = nullptr;
    TabItem *tabUnterschrift = nullptr;
    QPlainTextEdit *memPilotenNotes = nullptr;
    QWidget *rtUnterschrift = nullptr;
    QWidget *PanelUnterschrift = nullptr;
    TabItem *tabExport = nullptr;
    QTabWidget *TabControlExport = nullptr;
    QWidget *tabExportEintraege = nullptr;
    QWidget *tabExportStammdaten = nullptr;
    TExpander *ExpanderExportEintraege = nullptr;
    QLabel *lbGeraeteGuid = nullptr;
    QLabel *lbExportInfo = nullptr;
    // --- export area ---
    QLabel *Label18 = nullptr;
    QPushButton *btEmailExport = nullptr;
    QPushButton *btSFTPUpload = nullptr;
    QLabel *imgFtpUpload = nullptr;
    QLabel *lbFtpUpload = nullptr;
    QCheckBox *cbExportPDF = nullptr;
    QCheckBox *cbExportCSV = nullptr;
    QCheckBox *cbExportXML = nullptr;
    QCheckBox *cbExportZip = nullptr;
    QPushButton *btShowPDF = nullptr;
    QPushButton *btBackupEintraege = nullptr;
    QLineEdit *edEmailAn = nullptr;
    QLineEdit *edEmailCC = nullptr;
    QCheckBox *cbExStammOrte = nullptr;
    QCheckBox *cbExStammPiloten = nullptr;
    QCheckBox *cbExStammModelle = nullptr;
    QCheckBox *cbExStammZip = nullptr;
    QPushButton *btBackupStammdaten = nullptr;
    QToolButton *btExportAuswahl = nullptr;
    TabItem *tabImport = nullptr;
    TabItem *tabLizenzInfo = nullptr;
    QPlainTextEdit *memLizenzInfo = nullptr;
    QLabel *lbAppVersion = nullptr;
    TabItem *tabAppEinstellungen = nullptr;
    QComboBox *cbLanguage = nullptr;
    TabItem *tabBemerkungstexte = nullptr;
    TabItem *tabClean = nullptr;
    TabItem *tabFTPZugangsdaten = nullptr;
    QComboBox *cbFtpGelaende = nullptr;
    QPushButton *btDeleteFTP = nullptr;
    TabItem *tabFtpQrCode = nullptr;
    QPushButton *btFtpQrTextImport = nullptr;
    TabItem *tabQRScanner = nullptr;
    QLabel *lbScanInfo = nullptr;
    QLabel *BarcodeImage = nullptr;
    QWidget *BracketsLayout = nullptr;

    // master-data pages
    QLabel *lbTxtFlueggelaende = nullptr;
    QWidget *ToolBarGelaende = nullptr;
    QToolButton *btDeleteGelaende = nullptr;
    QToolButton *btDeletePilot = nullptr;
    QToolButton *btDeleteModell = nullptr;
    QLineEdit *edOrtsbezeichnung = nullptr;
    QLineEdit *edOrtStrasse = nullptr;
    QLineEdit *edOrtPlz = nullptr;
    QLineEdit *edOrtOrt = nullptr;
    QLineEdit *edLatitude = nullptr;
    QLineEdit *edLongitude = nullptr;
    QPushButton *btOrtSpeichern = nullptr;
    QPushButton *btGelaendeFTP = nullptr;
    QPushButton *btShowBigOrtQRCode = nullptr;
    QWidget *ToolBarPilot = nullptr;
    QScrollArea *VertScrollBoxPilot = nullptr;
    QFrame *RectanglePilot = nullptr;
    QLineEdit *edPilotNachname = nullptr;
    QLineEdit *edPilotVorname = nullptr;
    QCheckBox *cbHatSchulungsnachweis = nullptr;
    QPushButton *btPilotSpeichern = nullptr;
    QPushButton *btUnterschrift = nullptr;
    QPushButton *btDeletePilotUnterschrift = nullptr;
    QWidget *ToolBarModell = nullptr;
    QLineEdit *edModellBezeichnung = nullptr;
    QLineEdit *edKanal = nullptr;
    QWidget *pRegistriernummer = nullptr;
    QLineEdit *edModellRegistriernummer = nullptr;
    QPushButton *btModellSpeichern = nullptr;
    QPushButton *btModellZurueck = nullptr;
    QWidget *LayoutUnterschrift = nullptr;
    QFrame *RectangleUnterschrift = nullptr;
    QPushButton *btUnterschriftZurueck = nullptr;

    // server-access page
    QLineEdit *edFtpServer = nullptr;
    QLineEdit *edFtpBenutzer = nullptr;
    QLineEdit *edFtpPasswort = nullptr;
    QToolButton *btShowPw = nullptr;
    QLineEdit *edFtpPort = nullptr;
    QLineEdit *edFtpVerzeichnis = nullptr;
    QRadioButton *rbSFTPMode = nullptr;
    QRadioButton *rbFTPSMode = nullptr;
    QCheckBox *cbFtpGastZugang = nullptr;
    QPushButton *btRefreshFTPCode = nullptr;
    QWidget *FtpDatenQR = nullptr;
    QPushButton *btFtpZugangsdatenSpeichern = nullptr;
    QPushButton *btShowBigFtpQrCode = nullptr;

    // QR page
    QLabel *lbBigQrCodeCaption = nullptr;
    QLabel *ImageBigFtpCode = nullptr;
    QPushButton *btFtpQrExport = nullptr;

    // --- menu, settings, remark texts and cleaning area: controls ---
    // The settings page's row of the language choice: the first-run
    // assistant borrows cbLanguage and puts it back here.
    QWidget *AppEinstItemSprache = nullptr;
    QAbstractButton *SwitchTimermodus = nullptr;
    QAbstractButton *SwitchShowDlgByNewFlugleiter = nullptr;
    QAbstractButton *SwitchExOrderByFlugleiter = nullptr;
    QAbstractButton *SwitchAutoFtpUpload = nullptr;
    QAbstractButton *SwitchPrintModellbezeichnung = nullptr;
    QPushButton *btEditBemerkungstexte = nullptr;
    QPushButton *btLanguageEdit = nullptr;
    QListView *lvBemerkungstexte = nullptr;
    QPushButton *btSaveBemerkungstexte = nullptr;
    QToolButton *ImageAddText = nullptr;
    QToolButton *ImageDeleteText = nullptr;
    QAbstractButton *SwitchDeleteTempData = nullptr;
    QAbstractButton *SwitchDeleteEintraege = nullptr;
    QDateEdit *DateEditDelete = nullptr;
    QPushButton *btStartClean = nullptr;
    QLabel *lbGeraeteId = nullptr;
    QPushButton *btLinkDatenschutz = nullptr;

    // --- import area: the import page ---
    QLabel *Label11 = nullptr;
    QWidget *GridPanelLayoutImport = nullptr;
    QLabel *lbImportVom = nullptr;
    QLabel *lbImportBis = nullptr;
    QLabel *lbImportAnzDateien = nullptr;
    QLabel *lbImportAnzEintraege = nullptr;
    QPlainTextEdit *memImportProtokoll = nullptr;
    QProgressBar *ProgressBarImportDateien = nullptr;
    QProgressBar *ProgressBarImportEintraege = nullptr;

    // --- first-run assistant area (ErstEinrichtungFrm.cpp, VantorelMainAssis.cpp) ---
public:
    // Fills the lent pilot page from the selected pilot; the selected site
    // becomes the current one.
    void InitAssis();
    // Lends the language choice, the pilot page and the signature page to
    // the assistant given, or takes them back when given this window; any
    // other form: nothing.
    void MoveAssisControls(QWidget *form);

private:
    friend class TErstEinrichtungDlg; // runs the pilot page's save and signature steps
    struct TAssisLeihen;
    void ErstEinrichtungClose(bool qrWahl, bool qrPerDatei, bool keinGelaende);
    void CreateAussenGelaende();
    void AssisUnterschriftUebernehmen();
    // The lent controls' places while the assistant has them.
    std::shared_ptr<TAssisLeihen> fAssisLeihen;
    // When the window goes with the assistant still open, this member gives
    // the lent controls back before the window's base destructor takes its
    // controls down (it must follow fAssisLeihen).
    struct TAssisRueckgabe {
        TVantorelMainDlg *window;
        ~TAssisRueckgabe();
    };
    TAssisRueckgabe fAssisRueckgabe{this};
};
