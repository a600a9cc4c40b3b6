// Creation, showing, resizing and closing of the main window; the back key;
// the single-instance check and the screen shown without a database.
#include "VantorelMain.h"

#include "AppStyle.h"
#include "BarcodeManager.h"
#include "BatchMode.h"
#include "Controls.h"
#include "DelayTimer.h"
#include "DialogService.h"
#include "ErstEinrichtungFrm.h"
#include "ExceptionGuard.h"
#include "KeyboardHandler.h"
#include "MutexLib.h"
#include "SFTPImporter.h"
#include "SperrLayout.h"
#include "SprachenLib.h"
#include "StartGeometry.h"
#include "TapGuard.h"
#include "VantorelHelper.h"
#include "VantorelList.h"
#include "Worker.h"

#include "DbQuery.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kInstanceGuid = QStringLiteral("{3AA7D430-A778-4D7D-A653-802D9A4694B6}");
constexpr int kErstEinrichtungDelayMs = 300;

const char *const kPilotenErklaerung[] = {
    TRANSLATABLE("Der Pilot bestätigt, Kenntnis zu haben von"),
    TRANSLATABLE(" - den Verbandsregeln, die für sein Flugvorhaben relevant sind,"),
    TRANSLATABLE(
        " - der Fluggeländeordnung, sofern eine solche für das beflogene Gelände besteht,"),
    TRANSLATABLE(" - der Erlaubnis des örtlichen Luftamts, soweit sein Flugvorhaben "
                 "erlaubnisbedürftig ist, sowie"),
    TRANSLATABLE(" - der Erforderlichkeit einer Modellflughalterhaftpflichtversicherung"),
};

QString PilotenErklaerung()
{
    QStringList lines;
    for (const char *line : kPilotenErklaerung)
        lines << QString::fromUtf8(line);
    return TranslateLines(lines.join(QStringLiteral("\r\n")));
}

} // namespace

TVantorelMainDlg::TVantorelMainDlg(const QStringList &arguments, QWidget *parent)
    : QWidget(parent), fArguments(arguments)
{
    setObjectName(QStringLiteral("VantorelMainDlg"));
    setWindowTitle(QStringLiteral("Vantorel"));
    new TStartGeometry(this, QSize(480, 800)); // owned by the window
    TTapGuard::Install();
    BuildSkeleton();
    FormCreate();
}

TVantorelMainDlg::~TVantorelMainDlg() { FormDestroy(); }

// --- creation ----------------------------------------------------------------------

void TVantorelMainDlg::FormCreate()
{
    // 1. working state
    fOnExternChangeSprache = nullptr;
    fIsInit = false;
    fFilter.ClearFilter();
    fQrTextFileName.clear();
    fSelectedFtpOrt = -1;

    // 2. the pages start on the overview
    TabControlExport->setCurrentWidget(tabExportEintraege);
    TabControl1->setCurrentWidget(tabUebersicht);
    tabControlEingabeMode->setCurrentWidget(tabModeModell);
    ExpanderExportEintraege->setExpanded(false);

    // The single-instance lock comes before the facade, which writes the
    // settings file: a second instance must not touch the first one's files.
    if (!CheckAppInstanzOK()) {
        fTerminateRequested = true;
        fExitCode = bxLaeuftBereits;
        return;
    }

    // 3. the facade opens both databases
    fVantorel = std::make_unique<TVantorel>();

    // 4. language
    Sprachmanager().SetForm(this);
    Sprachmanager().SetAppPath(fVantorel->AppPath());
    cbLanguage->setCurrentIndex(fVantorel->Sprache());
    const QStringList formerDefaults = TVantorel::DefaultBemerkungsTexte();
    Sprachmanager().SetLanguage(static_cast<TAppLanguage>(qBound(0, fVantorel->Sprache(), 5)));
    BemerkungsTexteInSprache(formerDefaults);

    // 5. keyboard handler, locked on the overview
    fKeyboardHandler = new TKeyboardHandler(this, VertScrollBox1, LayoutMain); // owned by the window
    fKeyboardHandler->SetLock(true);

    // 6. scanner
    lbScanInfo->setText(TranslateStr(QStringLiteral("QR Scanner")));
    CreateQRScanner();

    // 7.
    lbMenu->hide();
    btZurueck->hide();
    btDeleteFTP->hide();
    Timer1->stop();

    // 8. the pilot's signature picture
    QPixmap blank(qMax(1, ImageUnterschrift->width()), qMax(1, ImageUnterschrift->height()));
    blank.fill(Qt::white);
    ImageUnterschrift->setPixmap(blank);

    // 9. timer idle
    SetTimerButtons(btTimeStart);
    fEintragId = -1;
    lbStartTime->clear();
    lbEndTime->clear();
    lbRunning->clear();

    // 10.
    ExpanderAuswahl->setExpanded(false);
    UpdateAppVersion();
    if (auto *grid = qobject_cast<QGridLayout *>(GridPanelLayoutModell->layout()))
        grid->setRowMinimumHeight(1, 240);
    LayoutNeueImportDaten->hide();
    fFtpQrCode = QImage(500, 500, QImage::Format_ARGB32);
    fFtpQrCode.fill(Qt::white);

    // 11. the pilot's declaration and the licence text
    memPilotenNotes->setPlainText(PilotenErklaerung());
    MemoPilotenNotes2->setPlainText(memPilotenNotes->toPlainText());
    memLizenzInfo->setPlainText(TranslateLines(memLizenzInfo->toPlainText()));

    // 12. pick lists
    fAuswahlManager = new TSubAuswahlManager(this); // owned by the window
    fAuswahlManager->OnItemClick = [this](QWidget *sender, QListWidgetItem *item) { AuswahlItemClick(sender, item); };
    fAuswahlManager->OnAfterModellauswahl = [this](QWidget *sender, const QList<int> &ids) {
        MultiModellAnmeldung(sender, ids);
    };
    ImageEintragsfilter->hide();

    // 13. with the logbook open
    if (fVantorel->HasDBConnection()) {
        fAuswahlManager->SetBemerkungsTexte(&fVantorel->BemerkungsTexte());
        FillAuswahlCombos();
        fVantorel->FillListboxModellMotorTypen(lbModellMotorTypen);
        fVantorel->FillListboxModellTypen(lbModellTypen);
        fVantorel->FillComboFrequenz(cbFrequenz);
        fVantorel->FillComboGewichtsCodes(cbGewichtsklasse);
        if (fVantorel->ShowAuswahl())
            ExpanderAuswahl->setExpanded(true);
        LoadAppEinstellungen();
        LoadExportEinstellungen(); // sets fIsInit when it ends
        fMyVantorel = std::make_unique<DbQuery>(fVantorel->tbVantorel().Connection());
        btHeuteClick();
        LoadEintraege(VonDatum(), 0);
        StartTagesUhr();
        lbGeraeteGuid->setText(TranslateStr(QStringLiteral("Export ID:")) + u' ' + fVantorel->AppGuid());
        btFtpQrTextImport->show();
        if (IsBatchRun())
            RunBatchModes();
        return;
    }
    // 14.
    ShowNoDatabaseScreen();
}

bool TVantorelMainDlg::CheckAppInstanzOK()
{
    TMutexClass &mutex = TMutexClass::Current();
    if (mutex.HoldsMutex())
        return true; // this process holds it already (a window made again)
    mutex.FreeMutex();
    if (mutex.InitMutex(kInstanceGuid))
        return true;
    // Said in the language the user chose, which only the settings file
    // tells this early.
    Sprachmanager().SetAppPath(QDir::currentPath());
    Sprachmanager().SetLanguage(static_cast<TAppLanguage>(qBound(0, TVantorel::StoredSprache(), 5)));
    DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Das Programm ist bereits gestartet.")));
    return false;
}

// --- batch modes ---------------------------------------------------------------------------

bool TVantorelMainDlg::IsBatchRun() const { return GetBatchArt(fArguments) != TBatchArt::None; }

// A batch run works on the main thread, before anything is shown, and ends
// the program; its messages go wherever the dialog service sends them
// (standard error in a batch run) and its outcome becomes the exit status.
void TVantorelMainDlg::RunBatchModes()
{
    fTerminateRequested = true;
    if (GetBatchArt(fArguments) == TBatchArt::FtpImport)
        RunBatchFtpImport();
    else
        RunBatchExport();
}

void TVantorelMainDlg::RunBatchExport()
{
    TExportEinstRec ex;
    ex.Init();
    const TBatchZeitraum zeitraum = GetBatchZeitraum(fArguments, Date());
    ex.vonDatum = zeitraum.von;
    ex.bisDatum = zeitraum.bis;
    switch (GetBatchArt(fArguments)) {
    case TBatchArt::Pdf:
        ex.ExPDF = true;
        ex.PrintModellbezeichnung = fVantorel->PrintModellbezeichnung();
        break;
    case TBatchArt::Csv:
        ex.ExCSV = true;
        break;
    default:
        ex.ExXML = true;
        break;
    }
    TExportResultRec result;
    result.Init();
    fVantorel->DoExport(ex, result);
    if (!result.CreatedFiles.isEmpty() && result.Fehler.isEmpty())
        return;
    // No file, or not all of it (an entry left out): the run's closing
    // message says why.
    if (!result.resultStr.trimmed().isEmpty())
        DialogService::Instance().ShowError(result.resultStr);
    fExitCode = bxFehler;
}

void TVantorelMainDlg::RunBatchFtpImport()
{
    const int ortId = GetSelectedOrtId();
    if (!fVantorel->HatFTPDaten(ortId)) {
        DialogService::Instance().ShowError(TranslateStr(QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!")));
        fExitCode = bxFehler;
        return;
    }
    fImportParams.Init();
    fImportParams.UseFtp = ftp_More;
    const TBatchZeitraum zeitraum = GetBatchZeitraum(fArguments, Date());
    fVantorel->SetZeitraumVon(zeitraum.von);
    fVantorel->SetZeitraumBis(zeitraum.bis);
    bool downloadFehler = false;
    QString downloadProtokoll;
    {
        // The download reports its failures as one message and returns their
        // lines; a stored guest access serves uploads only: no download either.
        const TMeldungsZaehler meldungen;
        downloadProtokoll = StartSFTPImport(*fVantorel, fImportParams.UseFtp, {}, ortId);
        downloadFehler = meldungen.Anzahl() > 0 || !downloadProtokoll.isEmpty();
    }
    TImportRec last;
    last.Init();
    bool importMeldungen = false;
    {
        // What the run could not take without refusing a file (a row of a
        // master-data file, a save the logbook refused) is told as a message
        // and fails the run as well.
        const TMeldungsZaehler meldungen;
        fVantorel->DoImport([&last](const TImportRec &rec) { last = rec; }, QString());
        importMeldungen = meldungen.Anzahl() > 0;
    }
    if (!ImportProtokollHatFehler(last) && !downloadFehler && !importMeldungen)
        return;
    // The run's protocol as the import page shows it: what the download
    // says at its head.
    DialogService::Instance().ShowError(downloadProtokoll.isEmpty()
                                            ? last.Protokoll
                                            : downloadProtokoll + QStringLiteral("\r\n") + last.Protokoll);
    fExitCode = bxFehler;
}

void TVantorelMainDlg::ShowNoDatabaseScreen()
{
    const QString text =
        TranslateStr(QStringLiteral("Die App kann nicht auf die Datenbank zugreifen oder sie erstellen!")) +
        QStringLiteral("\r\n") +
        TranslateStr(QStringLiteral("Achten Sie darauf das die App in einem Verzeichnis abgelegt wird wo Lese- "
                                    "und Schreibrechte zugelassen sind.")) +
        QStringLiteral("\r\n") + TranslateStr(QStringLiteral("Beenden Sie bitte nun die App!"));
    // A batch run has nobody to close the screen: the notice is its message.
    if (IsBatchRun()) {
        DialogService::Instance().ShowError(text);
        fTerminateRequested = true;
        fExitCode = bxKeineDatenbank;
        return;
    }
    tabUebersicht->setEnabled(false);
    ToolBar1->setEnabled(false);
    NoDatabaseScreen = new QWidget(this); // owned by the window
    NoDatabaseScreen->setObjectName(QStringLiteral("NoDatabaseScreen"));
    NoDatabaseScreen->setAutoFillBackground(true);
    NoDatabaseScreen->setStyleSheet(QStringLiteral("#NoDatabaseScreen { background: rgba(255,255,255,204); }"));
    lbNoDatabase = new QLabel(NoDatabaseScreen);
    lbNoDatabase->setObjectName(QStringLiteral("lbNoDatabase"));
    lbNoDatabase->setWordWrap(true);
    lbNoDatabase->setAlignment(Qt::AlignCenter);
    lbNoDatabase->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold; font-size: 16pt;"));
    lbNoDatabase->setText(text);
    btAnwendungSchliessen = new QPushButton(TranslateStr(QStringLiteral("Anwendung schließen")), NoDatabaseScreen);
    btAnwendungSchliessen->setObjectName(QStringLiteral("btAnwendungSchliessen"));
    btAnwendungSchliessen->setFixedHeight(50);
    SetStyleLookup(btAnwendungSchliessen, QStringLiteral("btEintragSpeichernStyle1"));
    auto *layout = new QVBoxLayout(NoDatabaseScreen); // owned by the screen
    layout->setContentsMargins(0, 0, 0, 0);
    auto *labelBox = new QVBoxLayout; // owned by the outer layout
    labelBox->setContentsMargins(20, 20, 20, 20);
    labelBox->addWidget(lbNoDatabase);
    layout->addLayout(labelBox, 1);
    layout->addWidget(btAnwendungSchliessen);
    connect(btAnwendungSchliessen, &QPushButton::clicked, this, guarded([this] { SchliessenClick(); }));
    NoDatabaseScreen->setGeometry(rect());
    NoDatabaseScreen->show();
    NoDatabaseScreen->raise();
}

void TVantorelMainDlg::SchliessenClick() { close(); }

// --- showing and resizing ----------------------------------------------------------

void TVantorelMainDlg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(fShown, true))
        return;
    // After the window is on screen, so that its questions have a parent.
    QTimer::singleShot(0, this, guarded([this] { FormShow(); }));
}

void TVantorelMainDlg::FormShow()
{
    AdjustLayout();
    if (!fVantorel || !fVantorel->HasDBConnection())
        return;
    // Uploads that a close, a kill or a dead link left undelivered go now,
    // in the background.
    if (fVantorel->HasPendingUploads())
        StartAutoUpload();
    const int id = GetLetzteErfassungID();
    if (id == -1) {
        fVantorel->HasPermission(
            [this] { LayoutNeueImportDaten->setVisible(fVantorel->HasNewImportFiles()); }, [] {});
        if (cbGelaende->count() == 0 && cbPilot->count() == 0)
            AskErstEinrichtung();
        return;
    }
    AskResume(id);
}

void TVantorelMainDlg::AskErstEinrichtung()
{
    const QPointer<TVantorelMainDlg> self(this);
    DialogService::Instance().AskQuestion(
        TranslateStr(QStringLiteral("Einrichtungsassistenten starten")) + u'?', QMessageBox::Question,
        QMessageBox::Yes, guarded([self](QMessageBox::StandardButton result) {
            if (!self || result != QMessageBox::Yes)
                return;
            TDelayTimer::Start(kErstEinrichtungDelayMs, self, guarded([self] {
                                   if (self)
                                       self->StartErstEinrichtung();
                               }));
        }));
}

void TVantorelMainDlg::StartErstEinrichtung()
{
    if (OnStartErstEinrichtung)
        OnStartErstEinrichtung();
    // One assistant at a time (the side menu may ask while one is open).
    if (fErstEinrichtung || !fVantorel || !fVantorel->HasDBConnection())
        return;
    auto *assis = new TErstEinrichtungDlg(this); // a window of its own; deletes itself when closed
    fErstEinrichtung = assis;
    assis->rbKeinGelaende->setChecked(true);
    assis->SetQrPerDatei(!TBarcodeManager::CanUseScanner());
    const QPointer<TErstEinrichtungDlg> guard(assis);
    fOnExternChangeSprache = [this, guard] {
        if (!guard)
            return;
        guard->SetSprache();
        InitAssis();
    };
    MoveAssisControls(assis);
    assis->SetMainform(this);
    InitAssis();
    // Runs before the assistant is destroyed, however it was closed.
    assis->OnClose = [this, guard] {
        ErstEinrichtungClose(guard && guard->rbVereinsFTP->isChecked(),
                             guard && guard->QrPerDatei(),
                             guard && guard->rbKeinGelaende->isChecked());
    };
    // Application-modal, yet not blocking: the answer comes through OnClose.
    assis->show();
}

void TVantorelMainDlg::AskResume(int id)
{
    const TVantorelEintrag *eintrag = fVantorel->GetEintrag(id);
    if (!eintrag) {
        DeleteJsonFile();
        return;
    }
    const QString text = TranslateStr(QStringLiteral("Letzte Erfassung fortsetzen?")) +
                         QStringLiteral(" (%1)").arg(FormatDateTime(QStringLiteral("dd.mm.YY HH:MM:SS"), eintrag->Start));
    const QPointer<TVantorelMainDlg> self(this);
    DialogService::Instance().AskQuestion(
        text, QMessageBox::Warning, QMessageBox::Yes, guarded([self, id](QMessageBox::StandardButton result) {
            if (!self)
                return;
            TVantorelEintrag *eintrag = self->fVantorel->GetEintrag(id);
            if (!eintrag) {
                self->DeleteJsonFile();
                return;
            }
            if (result == QMessageBox::Yes) {
                self->tabControlEingabeMode->setTabVisible(
                    self->tabControlEingabeMode->indexOf(self->tabModeTimer), true);
                // The entry keeps its own pilot's signature, whoever is
                // selected now; without that pilot the stored one stays.
                if (const TPilot *pilot = self->fVantorel->GetPilotById(eintrag->SteuererID))
                    self->CopyPilotUnterschrift(*eintrag, pilot);
                self->fTimerEintragId = id;
                self->SetTimerButtons(self->btTimeStop);
                self->StartTimerAnzeige();
                return;
            }
            self->DeleteJsonFile();
            self->fVantorel->DeleteEintrag(id);
            self->RefreshEintraege();
        }));
}

void TVantorelMainDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    AdjustLayout();
}

void TVantorelMainDlg::AdjustLayout()
{
    CheckDeviceMargins(lbMenu);
    CheckDeviceMargins(VertScrollBox1);
    rtUnterschrift->setFixedHeight(rtUnterschrift->width() / 3);
    lbMenu->setGeometry(0, ToolBar1->height(), qMin(width(), 320), height() - ToolBar1->height());
    if (NoDatabaseScreen)
        NoDatabaseScreen->setGeometry(rect());
}

// Safe-area margins of a device: nothing to do on this platform.
void TVantorelMainDlg::CheckDeviceMargins(QWidget *) {}

// --- back key ------------------------------------------------------------------------

void TVantorelMainDlg::keyReleaseEvent(QKeyEvent *event)
{
    if (FormKeyUp(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool TVantorelMainDlg::FormKeyUp(int key)
{
    if (key != Qt::Key_Back)
        return false;
    if (QGuiApplication::inputMethod()->isVisible())
        return false;
    if (ActiveTab() != tabUebersicht) {
        btZurueckClick();
        return true;
    }
    if (IsTimerAktiv() && cbTimerFlugleiter->isChecked()) {
        DialogService::Instance().ShowMessage(TranslateStr(
            QStringLiteral("Timer für Flugleitertätigkeit läuft noch, bitte stoppen Sie zuerst den Timer!")));
        return true;
    }
    return false;
}

// --- closing ---------------------------------------------------------------------------

void TVantorelMainDlg::closeEvent(QCloseEvent *event)
{
    // A running worker may be handing something over to this thread: the
    // window closes when it has ended.
    if (fWorker && fWorker->DeferClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TVantorelMainDlg::FormDestroy()
{
    if (Timer1)
        Timer1->stop();
    // A window destroyed without being closed (the program closes it first
    // and waits) may still have its worker running: let the run end while
    // the facade it works on exists, serving the hand-overs it waits for.
    // One that can be ended (an upload in the background) is ended now, and
    // an upload queued behind the run does not start: both stay noted for
    // the next start.
    if (fWorker) {
        disconnect(fWorker, &TWindowWorker::finished, this, nullptr);
        fWorker->Cancel();
    }
    while (fWorker && fWorker->IsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    delete std::exchange(fWorker, nullptr);
    if (fListModel)
        fListModel->Clear();
    if (fMyVantorel && fVantorel && fVantorel->HasDBConnection())
        fMyVantorel->Close();
    fMyVantorel.reset();
    if (Sprachmanager().Form() == this)
        Sprachmanager().SetForm(nullptr);
    fVantorel.reset();
}

// --- busy overlay ---------------------------------------------------------------------

int TVantorelMainDlg::ShowSperrLayout()
{
    // Built once, it says its line in the language of the moment.
    const QString text = TranslateStr(QStringLiteral("Bitte warten")) + QStringLiteral(" ...");
    if (!fSperrLayout)
        fSperrLayout = new TSperrLayout(text, this); // owned by the window
    fSperrLayout->Label()->setText(text);
    fSperrLayout->ShowOverlay();
    return ++fSperrToken;
}

void TVantorelMainDlg::HideSperrLayout()
{
    if (fSperrLayout)
        fSperrLayout->HideOverlay();
}

void TVantorelMainDlg::HideSperrLayout(int token)
{
    if (token == fSperrToken)
        HideSperrLayout();
}

bool TVantorelMainDlg::IsSperrLayoutVisible() const { return fSperrLayout && fSperrLayout->isVisible(); }
