#include "ErstEinrichtungFrm.h"

#include "AppStyle.h"
#include "DialogPlacement.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "PageWidgets.h"
#include "SprachenLib.h"
#include "Unterschrift_Lib.h"
#include "VantorelMain.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleOption>
#include <QStylePainter>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kClientWidth = 476;
constexpr int kClientHeight = 556;

enum { kStepSprache, kStepPilot, kStepAbschluss, kStepEnde };

// A radio button whose text wraps below its own width: the choices are long
// sentences in some languages, and the assistant is narrow.
class TWrapRadioButton : public QRadioButton {
public:
    TWrapRadioButton(const QString &name, QWidget *parent) : QRadioButton(parent)
    {
        setObjectName(name);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QRect text = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - TextLeft()), 10000),
                                                      Qt::TextWordWrap, this->text());
        return qMax(minimumHeight(), qMax(IndicatorRect().height(), text.height()) + 12);
    }
    QSize sizeHint() const override
    {
        const int width = qMin(QRadioButton::sizeHint().width(), kClientWidth - 40);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {TextLeft() + 60, heightForWidth(TextLeft() + 60)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_RadioButton, option);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(rect().adjusted(TextLeft(), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                         text());
    }
    // The whole area, text lines included, is one target for a finger.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QRect IndicatorRect() const
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    }
    int TextLeft() const
    {
        return IndicatorRect().right() + 1 + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
    }
};

QLabel *WrappedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; padding: 6px 2px;"));
    return label;
}

} // namespace

TErstEinrichtungDlg::TErstEinrichtungDlg(TVantorelMainDlg *mainForm)
    : QDialog(mainForm), fMainForm(mainForm)
{
    setObjectName(QStringLiteral("ErstEinrichtungDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    CreateControls();
    FormCreate();
    connect(this, &QDialog::finished, this, guarded([this](int) { FormClose(); }));
    if (mainForm)
        mainForm->installEventFilter(this);
    KeepOverParentWindow(this);
}

TErstEinrichtungDlg::~TErstEinrichtungDlg() = default;

void TErstEinrichtungDlg::SetMainform(TVantorelMainDlg *mainForm)
{
    if (fMainForm)
        fMainForm->removeEventFilter(this);
    fMainForm = mainForm;
    if (mainForm)
        mainForm->installEventFilter(this);
}

// --- building -------------------------------------------------------------------------

QWidget *TErstEinrichtungDlg::CreatePage(const QString &name, QVBoxLayout **layout)
{
    auto *page = new QWidget(TabControlAssi); // owned by the page control
    page->setObjectName(name);
    *layout = new QVBoxLayout(page); // owned by the page
    (*layout)->setContentsMargins(3, 3, 3, 3);
    TabControlAssi->addWidget(page);
    return page;
}

void TErstEinrichtungDlg::CreateControls()
{
    auto *layout = new QVBoxLayout(this); // owned by the assistant
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    RectangleAssi = new QFrame(this);
    RectangleAssi->setObjectName(QStringLiteral("RectangleAssi"));
    RectangleAssi->setStyleSheet(QStringLiteral("#RectangleAssi { background: #AFEEEE; border-bottom: 1px solid #7fc7c7; }"));
    auto *header = new QVBoxLayout(RectangleAssi); // owned by the header
    header->setContentsMargins(8, 10, 8, 10);
    lbUeberschrift = new QLabel(QStringLiteral("Vantorel Einrichtungsassistent"), RectangleAssi);
    lbUeberschrift->setObjectName(QStringLiteral("lbUeberschrift"));
    lbUeberschrift->setAlignment(Qt::AlignCenter);
    lbUeberschrift->setWordWrap(true);
    lbUeberschrift->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; color: #17405f;"));
    header->addWidget(lbUeberschrift);
    layout->addWidget(RectangleAssi);

    TabControlAssi = new QStackedWidget(this); // a page control without tabs
    TabControlAssi->setObjectName(QStringLiteral("TabControlAssi"));
    TabControlAssi->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(TabControlAssi, 1);

    QVBoxLayout *page = nullptr;
    tsStart = CreatePage(QStringLiteral("tsStart"), &page);
    lbSpracheWaehlen = WrappedLabel(QStringLiteral("lbSpracheWaehlen"),
                                    QStringLiteral("Bitte wählen Sie die Sprache des Assistenen:\n"
                                                   "Please select the language of the assistant:"),
                                    tsStart);
    LayoutSprache = new QWidget(tsStart);
    LayoutSprache->setObjectName(QStringLiteral("LayoutSprache"));
    auto *sprache = new QVBoxLayout(LayoutSprache); // owned by the layout widget
    sprache->setContentsMargins(0, 6, 0, 0);
    page->addWidget(lbSpracheWaehlen);
    page->addWidget(LayoutSprache);
    page->addStretch(1);

    tsPilot = CreatePage(QStringLiteral("tsPilot"), &page);
    page->setContentsMargins(0, 0, 0, 0);

    tsUnterschrift = CreatePage(QStringLiteral("tsUnterschrift"), &page);
    btUnterschriftZurueck = NamedButton(QStringLiteral("btUnterschriftZurueck"), QStringLiteral("zurück"),
                                        tsUnterschrift, QStringLiteral("ButtonGelb"));
    btUnterschriftZurueck->setStyleSheet(QStringLiteral("background: #FFF3B0; min-height: 50px;"));
    page->addStretch(1);
    page->addWidget(btUnterschriftZurueck);

    tsAbschluss = CreatePage(QStringLiteral("tsAbschluss"), &page);
    lbVorgangWaehlen = WrappedLabel(QStringLiteral("lbVorgangWaehlen"), QString(), tsAbschluss);
    rbVereinsFTP = new TWrapRadioButton(QStringLiteral("rbVereinsFTP"), tsAbschluss);
    rbKeinGelaende = new TWrapRadioButton(QStringLiteral("rbKeinGelaende"), tsAbschluss);
    FTPWahl = new QButtonGroup(this); // owned by the assistant
    FTPWahl->setObjectName(QStringLiteral("FTPWahl"));
    page->addWidget(lbVorgangWaehlen);
    for (QRadioButton *choice : {rbVereinsFTP, rbKeinGelaende}) {
        choice->setStyleSheet(QStringLiteral("font-size: 16px; min-height: 56px;"));
        FTPWahl->addButton(choice);
        page->addWidget(choice);
    }
    page->addStretch(1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setStyleSheet(QStringLiteral("#Panel1 { background: #F3F3F3; border-top: 1px solid #C8C8C8; }"
                                         "#Panel1 QPushButton { min-height: 52px; min-width: 110px; font-size: 16px; }"));
    auto *bar = new QHBoxLayout(Panel1); // owned by the bar
    bar->setContentsMargins(8, 8, 8, 8);
    btPrior = NamedButton(QStringLiteral("btPrior"), QStringLiteral("zurück"), Panel1);
    btUnterschrift = NamedButton(QStringLiteral("btUnterschrift"), QStringLiteral("Unterschrift >"), Panel1,
                                 QStringLiteral("ButtonGelb"));
    btUnterschrift->setStyleSheet(QStringLiteral("background: #FFF3B0;"));
    btNext = NamedButton(QStringLiteral("btNext"), QStringLiteral("weiter"), Panel1,
                         QStringLiteral("btEintragSpeichernStyle1"));
    bar->addWidget(btPrior);
    bar->addStretch(1);
    bar->addWidget(btUnterschrift);
    bar->addStretch(1);
    bar->addWidget(btNext);
    layout->addWidget(Panel1);

    connect(btNext, &QPushButton::clicked, this, guarded([this] { btNextClick(); }));
    connect(btPrior, &QPushButton::clicked, this, guarded([this] { btPriorClick(); }));
    connect(btUnterschrift, &QPushButton::clicked, this, guarded([this] { btUnterschriftClick(); }));
    connect(btUnterschriftZurueck, &QPushButton::clicked, this, guarded([this] { btUnterschriftZurueckClick(); }));
}

void TErstEinrichtungDlg::FormCreate()
{
    TabControlAssi->setCurrentWidget(tsStart);
    btUnterschrift->hide();
    fStep = kStepSprache;
    SetSprache();
    FitToScreen();
}

// The assistant's own size, or the screen's where that is smaller.
void TErstEinrichtungDlg::FitToScreen()
{
    QSize size(kClientWidth, kClientHeight);
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size() - QSize(0, 40)); // room for the frame
    resize(size);
}

void TErstEinrichtungDlg::SetSprache()
{
    setWindowTitle(TranslateStr(QStringLiteral("Vantorel Einrichtungsassistent")));
    lbUeberschrift->setText(windowTitle());
    btNext->setText(TranslateStr(fStep == kStepAbschluss ? QStringLiteral("fertig") : QStringLiteral("weiter")));
    btPrior->setText(TranslateStr(QStringLiteral("zurück")));
    btUnterschriftZurueck->setText(btPrior->text());
    // Without a camera the choice names what it does: the import of the
    // club's server QR code, in the words of the QR page that exports it.
    rbVereinsFTP->setText(
        fQrPerDatei ? TranslateStr(QStringLiteral("Server FTP QR-Code")) + QStringLiteral(": ") +
                          TranslateStr(QStringLiteral("Import"))
                    : TranslateStr(QStringLiteral("Zugangsdaten vom Verein über QR-Code scannen")));
    rbKeinGelaende->setText(TranslateStr(QStringLiteral("außerhalb Vereinsgelände")));
    // The language is chosen by now: the question of the last step asks in
    // it alone.
    lbVorgangWaehlen->setText(
        TranslateStr(QStringLiteral("Bitte wählen Sie den weiteren Vorgang:")));
    btUnterschrift->setText(TranslateStr(QStringLiteral("Unterschrift >")));
    for (QRadioButton *choice : {rbVereinsFTP, rbKeinGelaende})
        choice->updateGeometry(); // new text, new height
}

void TErstEinrichtungDlg::SetQrPerDatei(bool perDatei)
{
    fQrPerDatei = perDatei;
    SetSprache();
}

// --- steps ----------------------------------------------------------------------------------

bool TErstEinrichtungDlg::CheckStepOK()
{
    // The pilot step includes its signature page.
    if (fStep != kStepPilot || !fMainForm)
        return true;
    if (!fMainForm->CheckPilotAngabenOK()) {
        DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Vor- und Nachname sind Pflichtangaben!")));
        return false;
    }
    // A pilot the logbook refused (its message has been shown) is no reason
    // to go on as if it had been saved.
    return fMainForm->btPilotSpeichernClick();
}

void TErstEinrichtungDlg::ShowStep()
{
    btNext->setText(TranslateStr(QStringLiteral("weiter")));
    switch (fStep) {
    case kStepSprache:
        ShowPage(tsStart);
        break;
    case kStepPilot:
        ShowPage(tsPilot);
        break;
    case kStepAbschluss:
        ShowPage(tsAbschluss);
        btNext->setText(TranslateStr(QStringLiteral("fertig")));
        break;
    default:
        close();
        break;
    }
}

void TErstEinrichtungDlg::ShowPage(QWidget *page)
{
    TabControlAssi->setCurrentWidget(page);
    btUnterschrift->setVisible(page == tsPilot);
    // The signature page has its own way back; a second "zurück" below it
    // would leave the pilot step instead.
    Panel1->setVisible(page != tsUnterschrift);
}

void TErstEinrichtungDlg::btNextClick()
{
    if (!CheckStepOK())
        return;
    ++fStep;
    ShowStep();
}

void TErstEinrichtungDlg::btPriorClick()
{
    if (fStep == kStepSprache) {
        close();
        return;
    }
    --fStep;
    ShowStep();
}

void TErstEinrichtungDlg::btUnterschriftClick()
{
    if (!fMainForm)
        return;
    if (!fMainForm->Unterschrift())
        fMainForm->SetUnterschrift(new TUnterschrift(fMainForm->PanelUnterschrift)); // owned by the panel
    fMainForm->Unterschrift()->SetThickness(14);
    ShowPage(tsUnterschrift);
    // The pad a third as high as it is wide, never too low for a finger; a
    // new height clears it, which happens on opening anyway.
    tsUnterschrift->layout()->activate();
    fMainForm->rtUnterschrift->setFixedHeight(
        qMax(150, fMainForm->RectangleUnterschrift->contentsRect().width() / 3));
    fMainForm->Unterschrift()->Clear();
}

void TErstEinrichtungDlg::btUnterschriftZurueckClick()
{
    if (fMainForm)
        fMainForm->AssisUnterschriftUebernehmen();
    ShowPage(tsPilot);
}

// --- closing --------------------------------------------------------------------------------

void TErstEinrichtungDlg::FormClose()
{
    // Once only: the close procedure gives the lent controls back.
    if (const std::function<void()> proc = std::exchange(OnClose, nullptr))
        proc();
}

void TErstEinrichtungDlg::Abandon()
{
    OnClose = nullptr;
    if (fMainForm) {
        fMainForm->removeEventFilter(this);
        fMainForm->MoveAssisControls(fMainForm);
    }
    fMainForm = nullptr;
    hide();
    deleteLater();
}

bool TErstEinrichtungDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The main window closed under the assistant (by code: the user cannot
    // reach it while the assistant is open).
    if (watched == fMainForm && event->type() == QEvent::Hide && !event->spontaneous())
        Abandon();
    return QDialog::eventFilter(watched, event);
}

void TErstEinrichtungDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    CheckMargins();
}

// Safe-area margins of a device for the bottom bar: the main window knows
// them (none on this platform).
void TErstEinrichtungDlg::CheckMargins()
{
    if (fMainForm)
        fMainForm->CheckDeviceMargins(Panel1);
}
