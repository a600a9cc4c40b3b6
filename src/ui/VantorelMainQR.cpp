// QR codes of the window: the large view with its export and text import,
// the site's code, the texts read from QR codes, and the camera scanner.
#include "VantorelMain.h"

#include "BarcodeManager.h"
#include "Controls.h"
#include "DelayTimer.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "Gestures.h"
#include "KameraLib.h"
#include "PageWidgets.h"
#include "QRTextLib.h"
#include "ShowFileLib.h"
#include "SperrLayout.h"
#include "SprachenLib.h"
#include "VantorelHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kGelaendeQrFileName = QStringLiteral("Gelaende_QRCode.png");
constexpr int kTimerQrDelayMs = 50;

// The four corner marks of the scan area.
class TBracketFrame : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x9A, 0xCD, 0x32), 6, Qt::SolidLine, Qt::SquareCap));
        const int arm = qMin(width(), height()) / 5;
        const QRect r = rect().adjusted(3, 3, -3, -3);
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            const int dx = corner.x() == r.left() ? arm : -arm;
            const int dy = corner.y() == r.top() ? arm : -arm;
            p.drawLine(corner, corner + QPoint(dx, 0));
            p.drawLine(corner, corner + QPoint(0, dy));
        }
    }
};

QWidget *ShadeRectangle(const QString &name, QWidget *parent)
{
    auto *shade = new QWidget(parent); // owned by the preview
    shade->setObjectName(name);
    shade->setAttribute(Qt::WA_StyledBackground);
    shade->setStyleSheet(QStringLiteral("background: rgba(0,0,0,110);"));
    return shade;
}

} // namespace

// --- building the pages ----------------------------------------------------------------

void TVantorelMainDlg::BuildTabFtpQrCode()
{
    tabFtpQrCode = AddPage(QStringLiteral("tabFtpQrCode"), QStringLiteral("QR-Code"));
    auto *layout = new QVBoxLayout(tabFtpQrCode); // owned by the page
    lbBigQrCodeCaption = PageTitle(QStringLiteral("lbBigQrCodeCaption"),
                                   QStringLiteral("Server FTP QR-Code"), tabFtpQrCode);
    lbBigQrCodeCaption->setAlignment(Qt::AlignCenter);
    ImageBigFtpCode = new QLabel(tabFtpQrCode);
    ImageBigFtpCode->setObjectName(QStringLiteral("ImageBigFtpCode"));
    ImageBigFtpCode->setAlignment(Qt::AlignCenter);
    ImageBigFtpCode->setMinimumSize(240, 240);
    // The picture follows the label's size, never the other way round.
    ImageBigFtpCode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    btFtpQrExport = NamedButton(QStringLiteral("btFtpQrExport"), QStringLiteral("Export"),
                                tabFtpQrCode, QStringLiteral("btEintragSpeichernStyle1"));
    btFtpQrTextImport =
        NamedButton(QStringLiteral("btFtpQrTextImport"), QStringLiteral("Import"), tabFtpQrCode);
    btFtpQrTextImport->hide();
    auto *buttons = new QHBoxLayout; // owned by the page's layout
    buttons->addWidget(btFtpQrExport, 1);
    buttons->addWidget(btFtpQrTextImport, 1);
    layout->addWidget(lbBigQrCodeCaption);
    layout->addWidget(ImageBigFtpCode, 1);
    layout->addLayout(buttons);
    connect(btFtpQrExport, &QPushButton::clicked, this, guarded([this] { btFtpQrExportClick(); }));
    connect(btFtpQrTextImport, &QPushButton::clicked, this,
            guarded([this] { btFtpQrTextImportClick(); }));
}

void TVantorelMainDlg::BuildTabQRScanner()
{
    tabQRScanner = AddPage(QStringLiteral("tabQRScanner"), QStringLiteral("QR Scanner"));
    auto *layout = new QVBoxLayout(tabQRScanner); // owned by the page
    BarcodeImage = new QLabel(tabQRScanner);
    BarcodeImage->setObjectName(QStringLiteral("BarcodeImage"));
    BarcodeImage->setMinimumSize(280, 280);
    BarcodeImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    BarcodeImage->setStyleSheet(QStringLiteral("background: black;"));
    // The bracket frame sits in the middle of the preview, shaded around.
    auto *grid = new QGridLayout(BarcodeImage); // owned by the preview
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    BracketsLayout = new TBracketFrame(BarcodeImage);
    BracketsLayout->setObjectName(QStringLiteral("BracketsLayout"));
    grid->addWidget(ShadeRectangle(QStringLiteral("RectangleScanOben"), BarcodeImage), 0, 0, 1, 3);
    grid->addWidget(ShadeRectangle(QStringLiteral("RectangleScanLinks"), BarcodeImage), 1, 0);
    grid->addWidget(BracketsLayout, 1, 1);
    grid->addWidget(ShadeRectangle(QStringLiteral("RectangleScanRechts"), BarcodeImage), 1, 2);
    grid->addWidget(ShadeRectangle(QStringLiteral("RectangleScanUnten"), BarcodeImage), 2, 0, 1, 3);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 4);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 4);
    grid->setColumnStretch(2, 1);
    lbScanInfo = new QLabel(tabQRScanner);
    lbScanInfo->setObjectName(QStringLiteral("lbScanInfo"));
    lbScanInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long status (a camera error) wraps; it never widens the page.
    lbScanInfo->setWordWrap(true);
    lbScanInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbScanInfo->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; padding: 8px 2px;"));
    layout->addWidget(BarcodeImage, 1);
    layout->addWidget(lbScanInfo);
}

// --- the large view, its export and the text import ----------------------------------------

void TVantorelMainDlg::ShowBigQrCode(const QString &caption, const QString &text)
{
    lbBigQrCodeCaption->setText(caption);
    fBigQrText = text;
    ShowTab(tabFtpQrCode);
    TabFtpQrCodeShown();
}

// The picture follows the size the page gives it.
void TVantorelMainDlg::TabFtpQrCodeShown()
{
    if (QLayout *layout = tabFtpQrCode->layout())
        layout->activate();
    const QSize size = ImageBigFtpCode->size().boundedTo(QSize(600, 600));
    ImageBigFtpCode->setPixmap(QPixmap::fromImage(QRCodeToImage(size, fBigQrText)));
}

void TVantorelMainDlg::btShowBigOrtQRCodeClick()
{
    if (edOrtsbezeichnung->text().trimmed().isEmpty()) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Bezeichnung darf nicht leer sein!")));
        return;
    }
    const QStringList felder{edOrtsbezeichnung->text(), edOrtStrasse->text(), edOrtPlz->text(),
                             edOrtOrt->text(),          edLatitude->text(),   edLongitude->text()};
    // Refused before the save: the page keeps what was typed, nothing else
    // happens.
    if (const QString refusal = QRFelderPruefen(GelaendeQrFelder(felder)); !refusal.isEmpty()) {
        ShowMessageToast(refusal);
        return;
    }
    if (!SaveOrtDaten())
        return; // told why; the page keeps what was typed
    fQrTextFileName = kGelaendeQrFileName;
    ShowBigQrCode(TranslateStr(QStringLiteral("Gelände QR-Code")), CreateGelaendeQrText(felder));
}

void TVantorelMainDlg::btFtpQrExportClick()
{
    const QImage picture = ImageBigFtpCode->pixmap().toImage();
    // The facade writes both files for their owner only: they may carry
    // server access.
    fVantorel->ExportFtpQrCode(picture, fBigQrText, cbFtpGastZugang->isChecked(), fQrTextFileName);
    ShowTab(tabUebersicht);
    ShowMessageToast(TranslateStr(QStringLiteral("Qr-Code wurde exportiert.")));
}

void TVantorelMainDlg::btFtpQrTextImportClick()
{
    const QPointer<TVantorelMainDlg> self(this);
    DialogService::Instance().ChooseOpenFile(
        TranslateStr(QStringLiteral("Import")), fVantorel->ExportPath(),
        TranslateStr(QStringLiteral("Textdateien")) + QStringLiteral(" (*.txt)"),
        [self](const QString &path) {
            if (self && !path.isEmpty())
                self->ImportFtpQrTextFile(path);
        });
}

void TVantorelMainDlg::ImportFtpQrTextFile(const QString &fileName)
{
    const QString text = ::ImportFtpQRTextFile(fileName);
    if (text.isEmpty())
        return; // told by a toast
    try {
        ftpQrDataOk = false;
        HandleQRCode(text);
    } catch (const std::exception &e) {
        ShowMessageToast(TranslateStr(QStringLiteral("Fehler:")) + u' ' +
                         QString::fromUtf8(e.what()));
        ftpQrDataOk = false;
    }
    if (ftpQrDataOk)
        EditFtpZugangsdaten(fSelectedFtpOrt, true);
    else
        ShowTab(tabUebersicht);
}

// --- QR texts read -----------------------------------------------------------------------------

void TVantorelMainDlg::HandleQRCode(const QString &text)
{
    if (lastActiveTab)
        ShowTab(lastActiveTab);
    ftpQrDataOk = false;
    const bool timerMode = tabControlEingabeMode->currentWidget() == tabModeTimer;
    const TQRCodeRec code = ReadQRCode(text, timerMode);
    switch (code.Art) {
    case TQRTextArt::FtpZugang: {
        const TFtpQRResult result =
            ReadFtpQR(*fVantorel, code.Felder, fSelectedFtpOrt, CoordinateFromText);
        if (result.NeuesGelaende)
            NeuesQRGelaendeWaehlen(result.GelaendeId);
        ftpQrDataOk = result.Ok();
        if (ftpQrDataOk)
            fSelectedFtpOrt = result.SelectedFtpOrt;
        if (ActiveTab() == tabFTPZugangsdaten) {
            if (ftpQrDataOk)
                EditFtpZugangsdaten(fSelectedFtpOrt, true);
            else
                ShowTab(tabUebersicht);
        }
        return;
    }
    case TQRTextArt::Gelaende: {
        const TGelaendeQRResult result =
            ReadGelaendeQR(*fVantorel, code.Felder, true, CoordinateFromText);
        if (result.IstNeu)
            NeuesQRGelaendeWaehlen(result.OrtId);
        return;
    }
    case TQRTextArt::Abmeldung:
        if (code.ModellRec.isOk)
            EintraegeAbmelden(code.ModellRec.SteuererID, false, QString());
        return;
    case TQRTextArt::Modell:
    case TQRTextArt::Timer:
        if (code.ModellRec.isOk)
            MakeEintragByQRCode(code.ModellRec);
        return;
    case TQRTextArt::Unbekannt:
        return;
    }
}

// A site that a QR text brought becomes the selection and is remembered,
// as one saved on its page: the next start, and the server access stored
// for it, find it selected.
void TVantorelMainDlg::NeuesQRGelaendeWaehlen(int ortId)
{
    fVantorel->FillComboOrte(cbGelaende, ortId, false);
    cbGelaendeChange(); // the refill holds its signal back
    const QSignalBlocker blocker(cbFtpGelaende);
    fVantorel->FillComboOrte(cbFtpGelaende, -1, true);
}

void TVantorelMainDlg::MakeEintragByQRCode(const TModellRec &rec)
{
    if (rec.isTimer && TimerEintragId() != -1) {
        // One timed entry at a time: a second one would run without its timer.
        ShowMessageToast(TranslateStr(QStringLiteral("Timer ist noch aktiv!")));
        return;
    }
    UebersichtFuerEingabe();
    // The entry is made at the selected site, starting now.
    const QDate heute = DateTimeToQDate(Now());
    const bool hochladen = AutoUploadVormerken(GetSelectedOrtId(), {heute});
    const TVantorelEintrag *eintrag =
        CreateEintragByQRCode(*fVantorel, rec, GetSelectedPilot(), GetSelectedOrt());
    if (!eintrag)
        return; // the save told why; nothing is timed
    const int id = eintrag->ID();
    // Made in the first moment of the next day: that day is noted too.
    if (const QDate tag = DateTimeToQDate(eintrag->Start); hochladen && tag != heute)
        NoteAutoUpload(GetSelectedOrtId(), {tag});
    if (hochladen)
        StartAutoUpload();
    RefreshEintraege();
    if (!rec.isTimer)
        return;
    cbTimerFlugleiter->setChecked(false);
    tabControlEingabeMode->setTabVisible(tabControlEingabeMode->indexOf(tabModeTimer), true);
    // The timer starts once the scanner's page change has settled; the id
    // is taken at once so that no second timed entry starts meanwhile.
    fTimerEintragId = id;
    const QPointer<TVantorelMainDlg> self(this);
    TDelayTimer::Start(kTimerQrDelayMs, this, guarded([self, id] {
                           if (self && self->fTimerEintragId == id)
                               self->StartTimedEintrag(id);
                       }));
}

// --- the camera scanner ------------------------------------------------------------------------

void TVantorelMainDlg::CreateQRScanner()
{
    fQRScanner = new TBarcodeManager(this); // owned by the window
    fQRScanner->SetScanImage(BarcodeImage);
    fQRScanner->SetBracketsLayout(BracketsLayout);
    fQRScanner->SetGetResult(
        [this](const QString &text) { runGuarded([&] { HandleQRCode(text); }); });
    fQRScanner->SetOnChangeScanStatus([this](const QString &text) { SetScanStatusText(text); });
    fCanUseScanner = TBarcodeManager::CanUseScanner();
    connect(TabControl1, &QStackedWidget::currentChanged, this, guarded([this] { PageChanged(); }));
    UpdateScanButton();
}

// Every page change: the scan button follows the page, leaving the scanner
// page stops the camera, and the page area follows touch drags again after
// the signature page.
void TVantorelMainDlg::PageChanged()
{
    QWidget *page = ActiveTab();
    UpdateScanButton();
    if (page != tabQRScanner && fQRScanner->IsScanning())
        fQRScanner->StopScan();
    if (page != tabUnterschrift)
        EnableKineticScrolling(VertScrollBox1);
}

void TVantorelMainDlg::TabQRScannerShown()
{
    HideSperrLayout();
    SetScanStatusText(ScanStartText());
    // Started once the page is on screen, so that the preview has its size.
    const QPointer<TVantorelMainDlg> self(this);
    QTimer::singleShot(0, this, guarded([self] {
                           if (self && self->ActiveTab() == self->tabQRScanner)
                               self->fQRScanner->StarteScan();
                       }));
}

void TVantorelMainDlg::btScanQRClick()
{
    lastActiveTab = ActiveTab();
    if (!checkHandler)
        checkHandler = std::make_shared<TCameraPermissionHandler>(
            [this] { ShowTab(tabQRScanner); },
            [] {
                ShowMessageToast(
                    TranslateStr(QStringLiteral("Berechtigungen für Kamera sind erforderlich!")));
            });
    checkHandler->hasCameraPermission();
}

void TVantorelMainDlg::UpdateScanButton()
{
    QWidget *page = ActiveTab();
    btScanQR->setVisible(fCanUseScanner && page != tabQRScanner && page != tabExport &&
                         page != tabImport && !IsTimerAktiv());
}

void TVantorelMainDlg::SetScanStatusText(const QString &text)
{
    lbScanInfo->setText(text);
}
