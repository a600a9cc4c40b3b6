// The window's skeleton: tool bar, scroll box with the selection area, the
// new-import-files callout and the pages, the overlays; and the page switch
// hub that tells each page it is shown.
#include "VantorelMain.h"

#include "AppStyle.h"
#include "BarcodeManager.h"
#include "Controls.h"
#include "ExceptionGuard.h"
#include "Gestures.h"
#include "KeyboardHandler.h"
#include "SprachenLib.h"
#include "Worker.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kToolBarHeight = 56;

// The program's own mark: a white glider over a blue disc.
QPixmap DrawLogo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0d, 0x3b, 0x73));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    const qreal s = size / 40.0;
    QPainterPath wing;
    wing.moveTo(4 * s, 22 * s);
    wing.quadTo(20 * s, 14 * s, 36 * s, 22 * s);
    wing.lineTo(36 * s, 24 * s);
    wing.quadTo(20 * s, 17 * s, 4 * s, 24 * s);
    wing.closeSubpath();
    QPainterPath body;
    body.addRoundedRect(QRectF(18.5 * s, 12 * s, 3 * s, 20 * s), 1.5 * s, 1.5 * s);
    QPainterPath tail;
    tail.addRoundedRect(QRectF(14 * s, 29 * s, 12 * s, 2.2 * s), 1 * s, 1 * s);
    p.setBrush(Qt::white);
    p.drawPath(wing.united(body).united(tail));
    return pixmap;
}

QToolButton *ToolButton(const QString &name, const QString &text, const QString &style, QWidget *parent)
{
    auto *button = new QToolButton(parent); // owned by the tool bar
    button->setObjectName(name);
    button->setText(text);
    button->setFixedSize(kToolBarHeight, kToolBarHeight);
    SetStyleLookup(button, style);
    return button;
}

} // namespace

void TVantorelMainDlg::BuildSkeleton()
{
    setStyleSheet(QString()); // the application's sheet applies
    auto *root = new QVBoxLayout(this); // owned by the window
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    BuildToolBar();
    root->addWidget(ToolBar1);

    VertScrollBox1 = new QScrollArea(this);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setWidgetResizable(true);
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EnableKineticScrolling(VertScrollBox1);
    LayoutMain = new QWidget;
    LayoutMain->setObjectName(QStringLiteral("LayoutMain"));
    auto *main = new QVBoxLayout(LayoutMain); // owned by LayoutMain
    main->setContentsMargins(6, 6, 6, 6);
    main->setSpacing(6);
    BuildSelectionArea();
    main->addWidget(ExpanderAuswahl);
    BuildImportCallout();
    main->addWidget(LayoutNeueImportDaten);
    TabControl1 = new QStackedWidget(LayoutMain);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    main->addWidget(TabControl1, 1);
    VertScrollBox1->setWidget(LayoutMain); // the scroll box owns LayoutMain
    root->addWidget(VertScrollBox1, 1);

    BuildPages();
    FitTabControlToCurrentPage();
    connect(TabControl1, &QStackedWidget::currentChanged, this, guarded([this](int) {
                FitTabControlToCurrentPage();
                PageAreaToTop();
                TabControl1Change();
            }));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));

    fWorker = new TWindowWorker(this); // owned by the window
    fWorker->setObjectName(QStringLiteral("WindowWorker"));
    BuildOverlays();
}

void TVantorelMainDlg::BuildToolBar()
{
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAttribute(Qt::WA_StyledBackground);
    ToolBar1->setFixedHeight(kToolBarHeight);
    btMenu = ToolButton(QStringLiteral("btMenu"), QStringLiteral("\u2630"), QStringLiteral("menutoolbutton"), ToolBar1);
    btZurueck = ToolButton(QStringLiteral("btZurueck"), QStringLiteral("\u2039"), QStringLiteral("backtoolbutton"),
                           ToolBar1);
    btZurueck->setToolTip(QStringLiteral("zurück zur Übersicht"));
    btScanQR = ToolButton(QStringLiteral("btScanQR"), QStringLiteral("QR"), QStringLiteral("scantoolbutton"), ToolBar1);
    btScanQR->setToolTip(QStringLiteral("QR-Code Scannen zum Anmelden von Modellen oder Abmelden eines Piloten"));
    ImageLogo = new QLabel(ToolBar1);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setPixmap(DrawLogo(40));
    lbToolBarCaption = new QLabel(QStringLiteral("Vantorel"), ToolBar1);
    lbToolBarCaption->setObjectName(QStringLiteral("lbToolBarCaption"));
    SetStyleLookup(lbToolBarCaption, QStringLiteral("toollabel"));
    auto *bar = new QHBoxLayout(ToolBar1); // owned by the tool bar
    bar->setContentsMargins(0, 0, 4, 0);
    bar->setSpacing(4);
    bar->addWidget(btMenu);
    bar->addWidget(btZurueck);
    bar->addStretch(1);
    bar->addWidget(ImageLogo);
    bar->addWidget(lbToolBarCaption);
    bar->addStretch(1);
    bar->addWidget(btScanQR);
    connect(btMenu, &QToolButton::clicked, this, guarded([this] { btMenuClick(); }));
    connect(btZurueck, &QToolButton::clicked, this, guarded([this] { btZurueckClick(); }));
    connect(btScanQR, &QToolButton::clicked, this, guarded([this] { btScanQRClick(); }));
}

void TVantorelMainDlg::BuildImportCallout()
{
    LayoutNeueImportDaten = new QFrame(LayoutMain);
    LayoutNeueImportDaten->setObjectName(QStringLiteral("LayoutNeueImportDaten"));
    LayoutNeueImportDaten->setStyleSheet(
        QStringLiteral("#LayoutNeueImportDaten { background: #fff4c2; border: 1px solid #e0c050; border-radius: 6px; }"));
    lbNeueImportDaten = new QLabel(QStringLiteral("neue Importdateien vorhanden"), LayoutNeueImportDaten);
    lbNeueImportDaten->setObjectName(QStringLiteral("lbNeueImportDaten"));
    lbNeueImportDaten->setWordWrap(true);
    btImport = new QPushButton(QStringLiteral("Import"), LayoutNeueImportDaten);
    btImport->setObjectName(QStringLiteral("btImport"));
    SetStyleLookup(btImport, QStringLiteral("ButtonGelb"));
    auto *row = new QHBoxLayout(LayoutNeueImportDaten); // owned by the callout
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(lbNeueImportDaten, 1);
    row->addWidget(btImport);
    connect(btImport, &QPushButton::clicked, this, guarded([this] { btImportClick(); }));
}

TabItem *TVantorelMainDlg::AddPage(const QString &name, const QString &title)
{
    auto *page = new TabItem(title, TabControl1); // owned by the page control
    page->setObjectName(name);
    TabControl1->addWidget(page);
    return page;
}

void TVantorelMainDlg::BuildPages()
{
    BuildTabUebersicht();
    BuildTabEintrag();
    BuildTabOrt();
    BuildTabPilot();
    BuildTabModell();
    BuildTabUnterschrift();
    BuildTabExport();
    BuildTabImport();
    BuildTabLizenzInfo();
    BuildTabAppEinstellungen();
    BuildTabBemerkungstexte();
    BuildTabClean();
    BuildTabFTPZugangsdaten();
    BuildTabFtpQrCode();
    BuildTabQRScanner();
}

void TVantorelMainDlg::BuildOverlays()
{
    BuildSideMenu();
    MousePopUp = new QMenu(this);
    MousePopUp->setObjectName(QStringLiteral("MousePopUp"));
    mnuNotizErfassen = MousePopUp->addAction(QStringLiteral("Notiz erfassen"));
    mnuNotizErfassen->setObjectName(QStringLiteral("mnuNotizErfassen"));
    mnuEintragEditieren = MousePopUp->addAction(QStringLiteral("Eintrag bearbeiten"));
    mnuEintragEditieren->setObjectName(QStringLiteral("mnuEintragEditieren"));
    mnuFtpDownload = MousePopUp->addAction(QStringLiteral("Einträge per FTP aktualisieren"));
    mnuFtpDownload->setObjectName(QStringLiteral("mnuFtpDownload"));
    connect(mnuNotizErfassen, &QAction::triggered, this, guarded([this] { mnuNotizErfassenClick(); }));
    connect(mnuEintragEditieren, &QAction::triggered, this, guarded([this] { mnuEintragEditierenClick(); }));
    connect(mnuFtpDownload, &QAction::triggered, this, guarded([this] { mnuFtpDownloadClick(); }));
}

// Only the page shown counts for the page control's size: a wide page
// elsewhere must not make the overview wider than the window.
void TVantorelMainDlg::FitTabControlToCurrentPage()
{
    for (int i = 0; i < TabControl1->count(); ++i) {
        QWidget *page = TabControl1->widget(i);
        const bool current = page == TabControl1->currentWidget();
        page->setSizePolicy(current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    TabControl1->updateGeometry();
}

// A page is shown from its top. A flick still running on the page left
// would carry on over the new one and leave it where the flick ends; it is
// stopped first, which also puts back an area pulled past its end.
void TVantorelMainDlg::PageAreaToTop()
{
    if (QScroller::hasScroller(VertScrollBox1->viewport()))
        QScroller::scroller(VertScrollBox1->viewport())->stop();
    VertScrollBox1->verticalScrollBar()->setValue(0);
}

QWidget *TVantorelMainDlg::ActiveTab() const { return TabControl1->currentWidget(); }

void TVantorelMainDlg::ShowTab(QWidget *page) { TabControl1->setCurrentWidget(page); }

// Every page change, once the window is set up: the tool bar and the
// selection area follow the page, the scanner runs only on its page, the
// page area scrolls by touch everywhere but on the signature pad, and the
// page is told it is shown.
void TVantorelMainDlg::TabControl1Change()
{
    if (!fIsInit)
        return;
    QWidget *page = ActiveTab();
    const bool overview = page == tabUebersicht;
    UpdateScanButton();
    lbExportInfo->setText(TranslateStr(QStringLiteral("Info:")));
    btZurueck->setVisible(!overview);
    ExpanderAuswahl->setVisible(overview);
    if (fKeyboardHandler)
        fKeyboardHandler->SetLock(overview || page == tabBemerkungstexte);
    if (page != tabQRScanner && fQRScanner && fQRScanner->IsScanning())
        fQRScanner->StopScan();
    if (page == tabUnterschrift)
        QScroller::ungrabGesture(VertScrollBox1->viewport());
    else
        EnableKineticScrolling(VertScrollBox1);

    // One hook per page; each area fills its own.
    const std::pair<QWidget *, void (TVantorelMainDlg::*)()> hooks[] = {
        {tabUebersicht, &TVantorelMainDlg::TabUebersichtShown},
        {tabEintrag, &TVantorelMainDlg::TabEintragShown},
        {tabOrt, &TVantorelMainDlg::TabOrtShown},
        {tabPilot, &TVantorelMainDlg::TabPilotShown},
        {tabModell, &TVantorelMainDlg::TabModellShown},
        {tabUnterschrift, &TVantorelMainDlg::TabUnterschriftShown},
        {tabExport, &TVantorelMainDlg::TabExportShown},
        {tabImport, &TVantorelMainDlg::TabImportShown},
        {tabLizenzInfo, &TVantorelMainDlg::TabLizenzInfoShown},
        {tabAppEinstellungen, &TVantorelMainDlg::TabAppEinstellungenShown},
        {tabBemerkungstexte, &TVantorelMainDlg::TabBemerkungstexteShown},
        {tabClean, &TVantorelMainDlg::TabCleanShown},
        {tabFTPZugangsdaten, &TVantorelMainDlg::TabFTPZugangsdatenShown},
        {tabFtpQrCode, &TVantorelMainDlg::TabFtpQrCodeShown},
        {tabQRScanner, &TVantorelMainDlg::TabQRScannerShown},
    };
    for (const auto &[hookPage, hook] : hooks)
        if (hookPage == page)
            (this->*hook)();
}

// Back to the overview; the entry page's entry is dropped with whatever was
// not saved (also from its model details), and the remark-text page's
// changes with its copy.
void TVantorelMainDlg::btZurueckClick()
{
    if (ActiveTab() == tabEintrag || (ActiveTab() == tabModell && !btModellZurueck->isHidden()))
        DiscardNeuerEintrag();
    ShowTab(tabUebersicht);
    lbMenu->hide();
}
