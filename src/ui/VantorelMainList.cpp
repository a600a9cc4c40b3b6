// The overview: the logbook list with its query, the date range and today
// button, the filters, the site, pilot and model choices, and the list's
// gestures and right-click menu.
#include "VantorelMain.h"

#include "AppStyle.h"
#include "Controls.h"
#include "ExceptionGuard.h"
#include "FlowLayout.h"
#include "Gestures.h"
#include "SprachenLib.h"
#include "VantorelHelper.h"
#include "VantorelList.h"

#include "DbQuery.h"
#include "DbSql.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kAliceBlue(0xF0, 0xF8, 0xFF);
const QColor kPowderBlue(0xB0, 0xE0, 0xE6);

// A LIKE pattern that matches the text literally (with ESCAPE '\').
QString LikeLiteral(const QString &text)
{
    // The backslash is doubled before % and _ are escaped, because escaping it afterwards would
    // also double the backslashes those two replacements add. Example: 10%_a\b becomes 10\%\_a\\b,
    // which with ESCAPE '\' matches only that text.
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return escaped;
}

// Draws a funnel on a transparent size-by-size pixmap. The points are set on a 24-unit grid and
// scaled by s. For FilterIcon(28), s = 28/24 ≈ 1.17, so the top edge runs from x 3.5 to x 24.5.
QPixmap FilterIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    const qreal s = size / 24.0;
    QPolygonF funnel;
    funnel << QPointF(3 * s, 4 * s) << QPointF(21 * s, 4 * s) << QPointF(14 * s, 13 * s) << QPointF(14 * s, 20 * s)
           << QPointF(10 * s, 22 * s) << QPointF(10 * s, 13 * s);
    p.drawPolygon(funnel);
    return pixmap;
}

QPixmap FlugleiterIcon(bool start, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(start ? QColor(0x2e, 0x8b, 0x57) : QColor(0xd9, 0x36, 0x3e));
    // The one-pixel inset keeps the antialiased edge of the circle inside the pixmap.
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setBrush(Qt::white);
    const qreal s = size / 24.0;
    if (start) {
        QPolygonF play;
        play << QPointF(9 * s, 6 * s) << QPointF(18 * s, 12 * s) << QPointF(9 * s, 18 * s);
        p.drawPolygon(play);
    } else {
        p.drawRect(QRectF(8 * s, 8 * s, 8 * s, 8 * s));
    }
    return pixmap;
}

// Object names let style sheets select a widget by #name and let findChild look it up, as the side
// menu and the app-info page do.
QLabel *Label(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent); // owned by its parent
    label->setObjectName(name);
    return label;
}

QComboBox *Choice(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent); // owned by its parent
    combo->setObjectName(name);
    // The combo asks for room for eight characters and its icon rather than for its longest item.
    // A long site or pilot name therefore does not widen its grid column.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    return combo;
}

// Controls that stay together on one line of a flow: a caption with its
// edit, or buttons. An expanding group takes its share of a line's room.
QWidget *FlowGroup(QWidget *parent, bool expanding)
{
    auto *group = new QWidget(parent);     // owned by its parent
    auto *layout = new QHBoxLayout(group); // owned by the group
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Only the horizontal policy differs between groups. The two date groups pass true and the
    // button group passes false.
    group->setSizePolicy(expanding ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                         QSizePolicy::Preferred);
    return group;
}

// A date edit with a drop-down calendar that asks for room for its whole
// date: the style's own size leaves out the drop-down button that the
// program's style sheet widens.
class TDatumEdit : public QDateEdit {
  public:
    using QDateEdit::QDateEdit;
    // Both hints go through WithWholeDate, so the layout's preferred and minimum widths agree.
    QSize sizeHint() const override { return WithWholeDate(QDateEdit::sizeHint()); }
    QSize minimumSizeHint() const override { return WithWholeDate(QDateEdit::minimumSizeHint()); }

  private:
    // Probes the style with a 300-pixel combo rect to learn how much width is not edit field, such
    // as the frame and the drop-down button, and adds the text's own width to that. Example: if
    // the edit field of the 300-wide rect is 270, the overhead is 30; a text advance of 50 then
    // gives 30 + 50 + 6 = 86, unless the style's own hint is wider.
    QSize WithWholeDate(QSize hint) const
    {
        // The edit field of a date edit with a calendar is a combo box's.
        QStyleOptionComboBox option;
        option.initFrom(this);
        // The probe width only has to exceed any overhead, since it is subtracted again on the
        // return line.
        option.rect = QRect(0, 0, kProbeWidth, hint.height());
        option.editable = true;
        option.subControls = QStyle::SC_ComboBoxEditField;
        const int field =
            style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
                .width();
        // The text, the line edit's own margins and its cursor.
        const int text = fontMetrics().horizontalAdvance(this->text()) + kLineEditMargins;
        // std::max keeps the style's hint whenever it is already the wider one.
        return {std::max(hint.width(), kProbeWidth - field + text), hint.height()};
    }

    static constexpr int kProbeWidth = 300;
    static constexpr int kLineEditMargins = 6;
};

QDateEdit *DateEdit(const QString &name, const QString &hint, QWidget *parent)
{
    auto *edit = new TDatumEdit(parent); // owned by its parent
    edit->setObjectName(name);
    // Display format dd.MM.yy. text(), which WithWholeDate measures, is in this format, so the
    // width covers six digits and two dots.
    edit->setDisplayFormat(QStringLiteral("dd.MM.yy"));
    edit->setCalendarPopup(true);
    edit->setToolTip(hint);
    return edit;
}

} // namespace

// --- building -------------------------------------------------------------------------

void TVantorelMainDlg::BuildSelectionArea()
{
    // The expander holds the site, pilot and model choices and the filter button in a two-column
    // grid. Its expanded state reaches fVantorel through ExpanderAuswahlExpandedChanged.
    ExpanderAuswahl = new TExpander(QStringLiteral("Auswahl:"), LayoutMain);
    ExpanderAuswahl->setObjectName(QStringLiteral("ExpanderAuswahl"));
    ExpanderAuswahl->header()->setMinimumHeight(40);
    QWidget *content = ExpanderAuswahl->content();
    auto *grid = new QGridLayout(content); // owned by the expander's content
    grid->setContentsMargins(4, 2, 4, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);

    lbBezGelaende = Label(QStringLiteral("lbBezGelaende"), QStringLiteral("Gelände:"), content);
    cbGelaende = Choice(QStringLiteral("cbGelaende"), content);
    lbBezPilot = Label(QStringLiteral("lbBezPilot"), QStringLiteral("Pilot:"), content);
    cbPilot = Choice(QStringLiteral("cbPilot"), content);
    lbBezFlugmodell = Label(QStringLiteral("lbBezFlugmodell"), QStringLiteral("Flugmodell(e):"), content);
    cbModell = Choice(QStringLiteral("cbModell"), content);
    lbFiltern = Label(QStringLiteral("lbFiltern"), QStringLiteral("Filtern:"), content);
    AuswahlFilterArt = new QPushButton(QStringLiteral("Auswahl"), content);
    AuswahlFilterArt->setObjectName(QStringLiteral("AuswahlFilterArt"));
    ImageEintragsfilter = new QLabel(content);
    ImageEintragsfilter->setObjectName(QStringLiteral("ImageEintragsfilter"));
    ImageEintragsfilter->setPixmap(FilterIcon(28));
    // UpdateFilterMarker touches both AuswahlFilterArt and ImageEintragsfilter, so it can run only
    // after both exist. It colours the button and shows the icon while a filter is active.
    UpdateFilterMarker();

    auto *filterRow = new QHBoxLayout; // owned by the grid
    filterRow->addWidget(AuswahlFilterArt, 1);
    filterRow->addWidget(ImageEintragsfilter);
    // Rows 0 and 2 hold the captions and rows 1 and 3 their controls. The equal column stretches
    // give both columns half the width.
    grid->addWidget(lbBezGelaende, 0, 0);
    grid->addWidget(cbGelaende, 1, 0);
    grid->addWidget(lbBezPilot, 0, 1);
    grid->addWidget(cbPilot, 1, 1);
    grid->addWidget(lbBezFlugmodell, 2, 0);
    grid->addWidget(cbModell, 3, 0);
    grid->addWidget(lbFiltern, 2, 1);
    grid->addLayout(filterRow, 3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // The model choice opens the multi-model selection two ways, through a right-click menu and
    // through a long tap. Both paths end in ShowMultiModellauswahl.
    ModellPopUp = new QMenu(this);
    ModellPopUp->setObjectName(QStringLiteral("ModellPopUp"));
    ModellListe = ModellPopUp->addAction(QStringLiteral("Öffne Multi-Modellauswahl"));
    ModellListe->setObjectName(QStringLiteral("ModellListe"));
    cbModell->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup needs global coordinates, so the choice-local position is mapped first.
    connect(cbModell, &QWidget::customContextMenuRequested, this,
            guarded([this](QPoint pos) { ModellPopUp->popup(cbModell->mapToGlobal(pos)); }));
    connect(ModellListe, &QAction::triggered, this, guarded([this] { ShowMultiModellauswahl(); }));
    auto *modellGesture = new TGestureHelper(cbModell); // owned by the choice
    connect(modellGesture, &TGestureHelper::longTap, this, guarded([this](QPoint) { ShowMultiModellauswahl(); }));

    connect(ExpanderAuswahl, &TExpander::expandedChanged, this,
            guarded([this](bool expanded) { ExpanderAuswahlExpandedChanged(expanded); }));
    // Each change of a choice runs its handler. The handlers write the choice back to fVantorel
    // only once fIsInit is set, and they reload the list only when the matching filter is on.
    connect(cbGelaende, &QComboBox::currentIndexChanged, this, guarded([this](int) { cbGelaendeChange(); }));
    connect(cbPilot, &QComboBox::currentIndexChanged, this, guarded([this](int) { cbPilotChange(); }));
    connect(cbModell, &QComboBox::currentIndexChanged, this, guarded([this](int) { cbModellChange(); }));
    connect(AuswahlFilterArt, &QPushButton::clicked, this, guarded([this] { AuswahlFilterArtClick(); }));
}

void TVantorelMainDlg::BuildTabUebersicht()
{
    tabUebersicht = AddPage(QStringLiteral("tabUebersicht"), QStringLiteral("Übersicht"));
    auto *page = new QVBoxLayout(tabUebersicht); // owned by the page
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(4);

    // The two dates and the buttons after them; where a language's captions
    // make the row too wide for the screen, the buttons go below the dates.
    auto *dates = new TFlowLayout(4); // owned by the page layout
    // Each group keeps a caption together with its date edit, so a flow line never separates them.
    QWidget *von = FlowGroup(tabUebersicht, true);
    deVonDatum =
        DateEdit(QStringLiteral("deVonDatum"), QStringLiteral("Einträge ab Datum anzeigen"), von);
    // layout() returns a plain QLayout, whose addWidget takes no stretch. The cast to the
    // QHBoxLayout that FlowGroup made is needed to give the date edit stretch 1.
    von->layout()->addWidget(Label(QStringLiteral("lbVonDatum"), QStringLiteral("(von)"), von));
    static_cast<QHBoxLayout *>(von->layout())->addWidget(deVonDatum, 1);
    QWidget *bis = FlowGroup(tabUebersicht, true);
    deBisDatum =
        DateEdit(QStringLiteral("deBisDatum"), QStringLiteral("Einträge bis Datum anzeigen"), bis);
    bis->layout()->addWidget(Label(QStringLiteral("lbBisDatum"), QStringLiteral("(bis)"), bis));
    static_cast<QHBoxLayout *>(bis->layout())->addWidget(deBisDatum, 1);
    QWidget *buttons = FlowGroup(tabUebersicht, false);
    btHeute = new QToolButton(buttons);
    btHeute->setObjectName(QStringLiteral("btHeute"));
    btHeute->setText(QStringLiteral("Heute"));
    btHeute->setToolTip(QStringLiteral("Alle Einträge von Heute anzeigen"));
    // The minimum size gives the button a finger-sized target.
    btHeute->setMinimumSize(64, 44);
    buttons->layout()->addWidget(btHeute);
    // The order of adding is the order in the flow: from-date, to-date, then the buttons.
    for (QWidget *group : {von, bis, buttons})
        dates->addWidget(group);
    // The button group sits at the right end of whichever line it lands on.
    dates->setAlignment(buttons, Qt::AlignRight);
    page->addLayout(dates);

    lvVantorel = new QListView(tabUebersicht);
    lvVantorel->setObjectName(QStringLiteral("lvVantorel"));
    fListModel = new TVantorelListModel(lvVantorel); // owned by the list
    fListDelegate = new TVantorelListDelegate(lvVantorel); // owned by the list
    lvVantorel->setModel(fListModel);
    lvVantorel->setItemDelegate(fListDelegate);
    // Rows differ in height, for example entries and the header above them, so uniform item sizes
    // stay off.
    lvVantorel->setUniformItemSizes(false);
    lvVantorel->setSelectionMode(QAbstractItemView::SingleSelection);
    lvVantorel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per-pixel scrolling keeps kinetic scrolling smooth over rows of differing heights.
    lvVantorel->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lvVantorel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A right-click reaches lvVantorelMouseDown with a position in viewport coordinates, as a
    // scroll area reports it. indexAt and viewport()->mapToGlobal both expect exactly those
    // coordinates.
    lvVantorel->setContextMenuPolicy(Qt::CustomContextMenu);
    lvVantorel->setMinimumHeight(150);
    EnableKineticScrolling(lvVantorel);
    page->addWidget(lvVantorel, 1);
    // The helper sits on the viewport, so its tap positions are in the same coordinates that
    // GetItemIndexAt passes to indexAt.
    auto *listGesture = new TGestureHelper(lvVantorel->viewport()); // owned by the viewport
    // A long tap edits the tapped entry and a double tap opens the reduced side menu;
    // lvVantorelGesture tells the two apart by its bool.
    connect(listGesture, &TGestureHelper::longTap, this, guarded([this](QPoint pos) { lvVantorelGesture(true, pos); }));
    connect(listGesture, &TGestureHelper::doubleTap, this,
            guarded([this](QPoint pos) { lvVantorelGesture(false, pos); }));
    connect(lvVantorel, &QWidget::customContextMenuRequested, this,
            guarded([this](QPoint pos) { lvVantorelMouseDown(pos); }));

    // BuildModeTabs creates tabControlEingabeMode, so it must run before the next line adds that
    // widget.
    BuildModeTabs(tabUebersicht);
    page->addWidget(tabControlEingabeMode);

    connect(btHeute, &QToolButton::clicked, this, guarded([this] { btHeuteClick(); }));
    // Both date edits share DatumChange, which acts only while the overview is the active tab.
    connect(deVonDatum, &QDateEdit::dateChanged, this, guarded([this](QDate) { deVonDatumChange(); }));
    connect(deBisDatum, &QDateEdit::dateChanged, this, guarded([this](QDate) { deBisDatumChange(); }));
}

void TVantorelMainDlg::BuildModeTabs(QWidget *page)
{
    tabControlEingabeMode = new QTabWidget(page);
    tabControlEingabeMode->setObjectName(QStringLiteral("tabControlEingabeMode"));
    tabControlEingabeMode->setDocumentMode(true);
    // The fixed vertical policy keeps the mode tabs at their own height, so the list, with stretch
    // 1, takes the rest of the page.
    tabControlEingabeMode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The pages are created without a parent; addTab further down makes the tab widget their
    // parent.
    tabModeModell = new QWidget;
    tabModeModell->setObjectName(QStringLiteral("tabModeModell"));
    LayoutAnAbmeldungen = tabModeModell;
    btAnmelden = new QPushButton(QStringLiteral("Anmelden"), tabModeModell);
    btAnmelden->setObjectName(QStringLiteral("btAnmelden"));
    SetStyleLookup(btAnmelden, QStringLiteral("btEintragSpeichernStyle1"));
    btPilotAbmelden = new QPushButton(QStringLiteral("Abmelden"), tabModeModell);
    btPilotAbmelden->setObjectName(QStringLiteral("btPilotAbmelden"));
    SetStyleLookup(btPilotAbmelden, QStringLiteral("ButtonStyleRot"));
    auto *modell = new QHBoxLayout(tabModeModell); // owned by the tab
    modell->setContentsMargins(4, 4, 4, 4);
    modell->addWidget(btAnmelden);
    modell->addWidget(btPilotAbmelden);

    tabModeFlugleiter = new QWidget;
    tabModeFlugleiter->setObjectName(QStringLiteral("tabModeFlugleiter"));
    LayoutFlugleiterControls = tabModeFlugleiter;
    imgFlugleiterStart = new QToolButton(tabModeFlugleiter);
    imgFlugleiterStart->setObjectName(QStringLiteral("imgFlugleiterStart"));
    imgFlugleiterStart->setIcon(FlugleiterIcon(true, 40));
    imgFlugleiterStart->setIconSize(QSize(40, 40));
    imgFlugleiterEnde = new QToolButton(tabModeFlugleiter);
    imgFlugleiterEnde->setObjectName(QStringLiteral("imgFlugleiterEnde"));
    imgFlugleiterEnde->setIcon(FlugleiterIcon(false, 40));
    imgFlugleiterEnde->setIconSize(QSize(40, 40));
    auto *flugleiter = new QHBoxLayout(tabModeFlugleiter); // owned by the tab
    flugleiter->setContentsMargins(4, 4, 4, 4);
    // The three equal stretches centre the two buttons and put the same room between and around
    // them.
    flugleiter->addStretch(1);
    flugleiter->addWidget(imgFlugleiterStart);
    flugleiter->addStretch(1);
    flugleiter->addWidget(imgFlugleiterEnde);
    flugleiter->addStretch(1);

    tabModeTimer = new QWidget;
    tabModeTimer->setObjectName(QStringLiteral("tabModeTimer"));
    LayoutTimer = tabModeTimer;
    cbTimerFlugleiter = new QCheckBox(QStringLiteral("bin Flugleiter"), tabModeTimer);
    cbTimerFlugleiter->setObjectName(QStringLiteral("cbTimerFlugleiter"));
    lbStartTime = Label(QStringLiteral("lbStartTime"), QString(), tabModeTimer);
    lbRunning = Label(QStringLiteral("lbRunning"), QString(), tabModeTimer);
    lbEndTime = Label(QStringLiteral("lbEndTime"), QString(), tabModeTimer);
    btTimeStart = new QPushButton(QStringLiteral("Start"), tabModeTimer);
    btTimeStart->setObjectName(QStringLiteral("btTimeStart"));
    SetStyleLookup(btTimeStart, QStringLiteral("btEintragSpeichernStyle1"));
    btTimeStop = new QPushButton(QStringLiteral("Stop"), tabModeTimer);
    btTimeStop->setObjectName(QStringLiteral("btTimeStop"));
    SetStyleLookup(btTimeStop, QStringLiteral("ButtonStyleRot"));
    DimWhenDisabled(btTimeStart);
    DimWhenDisabled(btTimeStop);
    // The times in two columns above the buttons; a long time text never
    // widens the window.
    for (QLabel *label : {lbStartTime, lbRunning, lbEndTime})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Row 0 holds the checkbox and the running time, row 1 the start and end times, and row 2 the
    // start and stop buttons.
    auto *timer = new QGridLayout(tabModeTimer); // owned by the tab
    timer->setContentsMargins(4, 2, 4, 2);
    timer->addWidget(cbTimerFlugleiter, 0, 0);
    timer->addWidget(lbRunning, 0, 1);
    timer->addWidget(lbStartTime, 1, 0);
    timer->addWidget(lbEndTime, 1, 1);
    timer->addWidget(btTimeStart, 2, 0);
    timer->addWidget(btTimeStop, 2, 1);

    tabControlEingabeMode->addTab(tabModeModell, QStringLiteral("Pilot/Modell"));
    tabControlEingabeMode->addTab(tabModeFlugleiter, QStringLiteral("Flugleiter"));
    tabControlEingabeMode->addTab(tabModeTimer, QStringLiteral("Timer"));
    // Index 2 is the timer tab, the third one added. It starts hidden, and LoadAppEinstellungen or
    // the timer-mode switch shows it.
    tabControlEingabeMode->setTabVisible(2, false);
    ConnectModeTabs(); // their actions belong to the timer area
}

// --- selection readers ------------------------------------------------------------------

int TVantorelMainDlg::GetSelectedOrtId() const
{
    // Returns -1 when the choice is empty or has no current item. Otherwise it returns the current
    // item's data as an int.
    return cbGelaende->count() > 0 && cbGelaende->currentIndex() >= 0 ? cbGelaende->currentData().toInt() : -1;
}

TOrt *TVantorelMainDlg::GetSelectedOrt() const
{
    if (!fVantorel || cbGelaende->count() == 0 || cbGelaende->currentIndex() < 0)
        return nullptr;
    // Resolves the id through the facade's site list. Without a facade or a current item the
    // result is nullptr; for an id the list lacks, it is whatever GetById returns.
    return fVantorel->ListOrte().GetById(cbGelaende->currentData().toInt());
}

TPilot *TVantorelMainDlg::GetSelectedPilot() const
{
    if (!fVantorel || cbPilot->count() == 0 || cbPilot->currentIndex() < 0)
        return nullptr;
    return fVantorel->ListPiloten().GetById(cbPilot->currentData().toInt());
}

TFlugmodell *TVantorelMainDlg::GetSelectedModell() const
{
    if (!fVantorel || cbModell->count() == 0 || cbModell->currentIndex() < 0)
        return nullptr;
    return fVantorel->ListFlugmodelle().GetById(cbModell->currentData().toInt());
}

void TVantorelMainDlg::FillAuswahlCombos()
{
    // The FTP site choice is filled from the same sites but with true as its third argument.
    fVantorel->FillComboOrte(cbGelaende, -1, false);
    fVantorel->FillComboOrte(cbFtpGelaende, -1, true);
    fVantorel->FillComboPilot(cbPilot, -1);
    fVantorel->FillComboModell(cbModell, -1);
    // Every refill of cbModell in this document also flags fAuswahlManager through
    // SetMustReinitModelle.
    fAuswahlManager->SetMustReinitModelle(true);
}

// --- the list -----------------------------------------------------------------------------

void TVantorelMainDlg::LoadEintraege(TDateTime von, TDateTime bis)
{
    // Without a facade, a database connection or the list query, nothing changes, including the
    // today button.
    if (!fVantorel || !fVantorel->HasDBConnection() || !fMyVantorel)
        return;
    // The model is emptied before OpenListQuery closes and reopens the query that the model reads.
    fListModel->Clear();
    OpenListQuery(*fMyVantorel, von, bis);
    UpdateHeuteButton(von, bis);

    // Updates stay off while the model reloads and the selection and scroll position are reset, so
    // the view repaints once at the end.
    lvVantorel->setUpdatesEnabled(false);
    fListModel->Reload(fMyVantorel.get());
    lvVantorel->clearSelection();
    // An invalid current index leaves no entry current. Delete and edit actions that read
    // currentIndex then find nothing until the user picks a row.
    lvVantorel->setCurrentIndex({});
    lvVantorel->scrollToTop();
    lvVantorel->setUpdatesEnabled(true);
}

void TVantorelMainDlg::OpenListQuery(DbQuery &query, TDateTime von, TDateTime bis) const
{
    // The SQL is rebuilt on every call. The date range is always part of it. The site and pilot
    // conditions are added only when their filter is on and a choice exists, and the open-entry
    // condition only when its filter is on.
    query.Close();
    DbSqlLines &sql = query.SQL();
    sql.Clear();
    // Only what the rows show and the sign-off reads: the signature and the
    // other columns come with the entry when it is opened (by its id), so
    // the sort of a month never carries the signatures' bytes.
    sql.Add(QStringLiteral(
        "select ID, SteuererID, PilotenName, Modellbezeichnung, Aufstiegsort, Start, Ende, "
        "istFlugleiter, strftime('%H:%M', Start) as StartZeit, "
        "strftime('%H:%M', Ende) as EndZeit, "
        "printf('%s %s', strftime('%d.%m.%Y', Start), Aufstiegsort) as Tag from tbVantorel"));
    // A half-open range on the stored text ("YYYY-MM-DD HH:MM:SS"), so
    // that the index on Start finds the rows; a later to-date takes in its
    // whole day.
    const TDateTime vonTag = DateOf(von);
    // DateOf drops the time, and the upper bound is the day after the to-date, or the day after
    // the from-date when the to-date is not later. Example: from 5 March to 7 March gives [5
    // March, 8 March); from 5 March to 3 March gives [5 March, 6 March).
    const TDateTime bisTag = DateOf(bis) > vonTag ? DateOf(bis) + 1 : vonTag + 1;
    // A range to the last day of the year 9999 has no day after it that a
    // text could name: it stops at no day.
    const QString bisText = DbSql::DayText(DateTimeToQDate(bisTag));
    sql.Add(QStringLiteral("where (Start >= :VonTag)"));
    // With an empty bisText, both the upper condition and its parameter are left out, so the range
    // has no end.
    if (!bisText.isEmpty())
        sql.Add(QStringLiteral("and (Start < :BisTag)"));
    // A site filter with no site chosen adds no condition, and the same holds for the pilot
    // filter.
    const TOrt *ort = fFilter.Ort ? GetSelectedOrt() : nullptr;
    if (ort)
        sql.Add(QStringLiteral("and (Aufstiegsort like :OrtMuster escape '\\')"));
    const TPilot *pilot = fFilter.Pilot ? GetSelectedPilot() : nullptr;
    if (pilot)
        sql.Add(QStringLiteral("and (PilotenName like :PilotMuster escape '\\')"));
    // Keeps only rows whose Ende carries the time 00:00:00.
    if (fFilter.AktivePiloten)
        sql.Add(QStringLiteral("and time(ende)='00:00:00'"));
    // Rows of one site come together, newest start first, and rows with the same start are ordered
    // by pilot name.
    sql.Add(QStringLiteral("order by Aufstiegsort, Start desc, PilotenName"));
    // Each parameter is bound under the same test that added its condition, so every :name in the
    // text gets a value and no other name is bound.
    query.ParamByName(QStringLiteral("VonTag"))
        .SetAsString(DbSql::DayText(DateTimeToQDate(vonTag)));
    if (!bisText.isEmpty())
        query.ParamByName(QStringLiteral("BisTag")).SetAsString(bisText);
    if (ort)
        query.ParamByName(QStringLiteral("OrtMuster")).SetAsString(LikeLiteral(ort->OrtsName()) + u'%');
    if (pilot)
        query.ParamByName(QStringLiteral("PilotMuster")).SetAsString(LikeLiteral(pilot->GetBezeichnung()));
    query.Open();
}

void TVantorelMainDlg::RefreshEintraege()
{
    if (!fMyVantorel || !fMyVantorel->Active())
        return;
    // Keep what the user was looking at: as many rows as were read, and the
    // scroll position.
    const int rows = fListModel->rowCount();
    const int scroll = lvVantorel->verticalScrollBar()->value();
    // With exactly two rows the query is closed and opened again; with any other count it is
    // refreshed.
    if (fListModel->rowCount() == 2) { // one entry under its header
        fMyVantorel->Close();
        fMyVantorel->Open();
    } else {
        fMyVantorel->Refresh();
    }
    fListModel->Reload(fMyVantorel.get());
    fListModel->FetchUntil(rows);
    lvVantorel->verticalScrollBar()->setValue(scroll);
}

int TVantorelMainDlg::ListItemCount() const { return fListModel->rowCount(); }

int TVantorelMainDlg::GetEintragId(int index) const { return fListModel->EntryId(index); }

// Expects viewport coordinates and returns -1 where no row lies, for example below the last row.
int TVantorelMainDlg::GetItemIndexAt(QPoint listPos) const
{
    const QModelIndex index = lvVantorel->indexAt(listPos);
    return index.isValid() ? index.row() : -1;
}

// --- date range ---------------------------------------------------------------------------

TDateTime TVantorelMainDlg::VonDatum() const { return QDateToDateTime(deVonDatum->date()); }

TDateTime TVantorelMainDlg::BisDatum() const { return QDateToDateTime(deBisDatum->date()); }

void TVantorelMainDlg::SetDatum(QDateEdit *edit, TDateTime value) { edit->setDate(DateTimeToQDate(value)); }

namespace {

// The range shows that one day only (a to-date of 0 is the from-date's day).
bool ZeigtNurTag(TDateTime von, TDateTime bis, TDateTime tag)
{
    // Example: from today with a to-date of 0 gives true; from today to tomorrow gives false,
    // because the to-date is another day.
    return SameDay(von, tag) && (bis <= 0 || SameDay(bis, tag));
}

} // namespace

void TVantorelMainDlg::UpdateHeuteButton(TDateTime von, TDateTime bis)
{
    // LoadEintraege calls this with each range it loads, so the button follows every reload. It is
    // hidden only while exactly today is shown.
    btHeute->setVisible(!ZeigtNurTag(von, bis, Date()));
}

void TVantorelMainDlg::SetZeitraum(TDateTime von, TDateTime bis)
{
    {
        // The date edits' own handler would also reset the timer buttons,
        // and a running timer goes on.
        const QSignalBlocker blockVon(deVonDatum);
        const QSignalBlocker blockBis(deBisDatum);
        SetDatum(deVonDatum, von);
        SetDatum(deBisDatum, bis);
    }
    // The blockers have ended by this point, and the list loads once, directly from the two dates
    // just set.
    LoadEintraege(VonDatum(), BisDatum());
}

void TVantorelMainDlg::btHeuteClick()
{
    // fHeute restarts the day watch at today. The dates are set without blockers, so DatumChange
    // loads the list; when both edits already show today, setDate emits nothing, and the button is
    // hidden in that case anyway.
    fHeute = Date();
    fGewaehlterZeitraum.reset();
    fVortag.reset();
    // The from-date goes first. Example: the range is 1–3 March and today is 10 March. Setting the
    // from-date to 10 March makes DatumChange raise the to-date to 10 March under a blocker and
    // load 10–10. The next setDate then changes nothing and emits nothing.
    SetDatum(deVonDatum, Now());
    SetDatum(deBisDatum, Now());
}

void TVantorelMainDlg::deVonDatumChange() { DatumChange(); }

void TVantorelMainDlg::deBisDatumChange() { DatumChange(); }

void TVantorelMainDlg::DatumChange()
{
    // A date change while another page is shown loads nothing and leaves the remembered range
    // alone.
    if (ActiveTab() != tabUebersicht)
        return;
    // The user chose anew.
    fGewaehlterZeitraum.reset();
    fVortag.reset();
    // A to-date earlier than the from-date is raised to match it. Without the blocker, its own
    // dateChanged would load the list a second time.
    if (deBisDatum->date() < deVonDatum->date()) {
        const QSignalBlocker block(deBisDatum); // the list is loaded once, below
        deBisDatum->setDate(deVonDatum->date());
    }
    LoadEintraege(VonDatum(), BisDatum());
    SetTimerButtons(btTimeStart);
}

// --- the day of a window left running --------------------------------------------------------

// A terminal at the field runs for months: the overview's "today" must follow
// the clock. The clock is looked at every second, since a sleeping machine or
// a changed clock makes any single timer to midnight miss it, and again
// before anything is made or ended at the field.
void TVantorelMainDlg::StartTagesUhr()
{
    // fHeute is the day that TagesWechselPruefen compares the clock against. It is set here before
    // the first tick.
    fHeute = Date();
    fTagesUhr = new QTimer(this); // owned by the window
    fTagesUhr->setInterval(1000);
    connect(fTagesUhr, &QTimer::timeout, this, guarded([this] { TagesWechselPruefen(); }));
    fTagesUhr->start();
}

void TVantorelMainDlg::TagesWechselPruefen()
{
    const TDateTime heute = Date();
    // Without the list query, or on the same day, nothing changes, and fHeute keeps the old day
    // until a later tick with a query finds the change.
    if (!fMyVantorel || SameDay(heute, fHeute))
        return;
    // std::exchange stores today in fHeute and returns the previous day. After a long sleep,
    // gestern can be more than one day back.
    const TDateTime gestern = std::exchange(fHeute, heute);
    fVortag.reset();
    // A remembered range of exactly the old day moves to the new day, and fVortag records the old
    // day. Example: a remembered range of 4–4 June becomes 5–5 June at midnight, with fVortag set
    // to 4 June.
    if (fGewaehlterZeitraum &&
        ZeigtNurTag(fGewaehlterZeitraum->first, fGewaehlterZeitraum->second, gestern)) {
        fGewaehlterZeitraum = std::pair{heute, heute};
        fVortag = gestern;
    }
    // Only a shown range of exactly the old day follows the clock. Any other range stays and only
    // gets its today button updated; for example, 1–4 June shown on 5 June keeps its dates and
    // shows the button.
    if (ZeigtNurTag(VonDatum(), BisDatum(), gestern)) {
        SetZeitraum(heute, heute);
        fVortag = gestern;
        // The import's period was the day that ended: the overview is the
        // user's again.
        if (fGewaehlterZeitraum &&
            ZeigtNurTag(fGewaehlterZeitraum->first, fGewaehlterZeitraum->second, heute))
            fGewaehlterZeitraum.reset();
    } else {
        UpdateHeuteButton(VonDatum(), BisDatum());
    }
    // Timed entries start only while the overview shows today.
    SetTimerButtons(btTimeStart);
}

// Returns the remembered range if one is held; otherwise it returns the two dates in the edits.
std::pair<TDateTime, TDateTime> TVantorelMainDlg::GewaehlterZeitraum() const
{
    return fGewaehlterZeitraum ? *fGewaehlterZeitraum : std::pair{VonDatum(), BisDatum()};
}

void TVantorelMainDlg::UebersichtFuerEingabe()
{
    // The day check runs first, so a remembered range of the old day has already moved to today
    // before it is restored.
    TagesWechselPruefen();
    if (!fGewaehlterZeitraum || !fMyVantorel)
        return;
    // std::exchange empties fGewaehlterZeitraum while taking its value, so the range is restored
    // only once. SetZeitraum then sets the edits without their handlers and loads the list once.
    const auto [von, bis] = *std::exchange(fGewaehlterZeitraum, std::nullopt);
    SetZeitraum(von, bis);
    SetTimerButtons(btTimeStart);
}

// --- filters ------------------------------------------------------------------------------

int TVantorelMainDlg::AuswahlListTop() const
{
    // The y at which fAuswahlManager's list begins: the toolbar's height plus the bottom edge of
    // the expander.
    return ToolBar1->height() + ExpanderAuswahl->y() + ExpanderAuswahl->height();
}

void TVantorelMainDlg::AuswahlFilterArtClick()
{
    // The button toggles. A second press hides the list and reloads with the filters set
    // meanwhile; a first press opens the filter list under the selection area.
    if (fAuswahlManager->IsVisible()) {
        fAuswahlManager->Hide();
        LoadEintraege(VonDatum(), BisDatum());
        return;
    }
    fAuswahlManager->SetSender(AuswahlFilterArt, AuswahlListTop(), TranslateStr(QStringLiteral("Eintragsfilter")));
}

void TVantorelMainDlg::AuswahlItemClick(QWidget *sender, QListWidgetItem *item)
{
    // Clicks in lists opened for another sender, such as the model choice, go to
    // AuswahlSonderTexteClick.
    if (sender != AuswahlFilterArt) {
        AuswahlSonderTexteClick(sender, item);
        return;
    }
    const bool checked = item->checkState() == Qt::Checked;
    // Rows are read by position: 0 is the site filter, 1 the pilot filter and 2 the open-entry
    // filter. Any other row changes no filter but still reloads the list.
    switch (item->listWidget()->row(item)) {
    case 0:
        fFilter.Ort = checked;
        break;
    case 1:
        fFilter.Pilot = checked;
        break;
    case 2:
        fFilter.AktivePiloten = checked;
        break;
    default:
        break;
    }
    UpdateFilterMarker();
    LoadEintraege(VonDatum(), BisDatum());
}

void TVantorelMainDlg::UpdateFilterMarker()
{
    // The fill is stored as a property and also written into a style sheet that selects the button
    // by its object name. name() gives the colour as #rrggbb.
    const QColor fill = fFilter.IsFilterAktiv() ? kPowderBlue : kAliceBlue;
    AuswahlFilterArt->setProperty("fillColor", fill);
    AuswahlFilterArt->setStyleSheet(
        QStringLiteral("QPushButton#AuswahlFilterArt { background: %1; border-radius: 10px; border: 1px solid #9aa5b1; }")
            .arg(fill.name()));
    ImageEintragsfilter->setVisible(fFilter.IsFilterAktiv());
}

// --- choices ------------------------------------------------------------------------------

void TVantorelMainDlg::ExpanderAuswahlExpandedChanged(bool expanded)
{
    // An expand or collapse that happens before fIsInit is set is not written back to fVantorel.
    if (fIsInit)
        fVantorel->SetShowAuswahl(expanded);
}

void TVantorelMainDlg::cbGelaendeChange()
{
    // The id -1, meaning no site, is never stored. The list reloads only under the site filter,
    // because without it the site plays no part in the query.
    const int id = GetSelectedOrtId();
    if (fIsInit && id != -1)
        fVantorel->SetAuswahlOrt(id);
    if (fFilter.Ort)
        LoadEintraege(VonDatum(), BisDatum());
}

void TVantorelMainDlg::cbPilotChange()
{
    const TPilot *pilot = GetSelectedPilot();
    // The label updates before the null check, so with no pilot chosen it falls back to "Pilot:".
    UpdatePilotLabel();
    if (!pilot)
        return;
    if (fIsInit)
        fVantorel->SetAuswahlPilot(pilot->SteuererID());
    if (fFilter.Pilot)
        LoadEintraege(VonDatum(), BisDatum());
}

// "Pilot:", or with a pilot chosen "Pilot (id):", in the active language.
void TVantorelMainDlg::UpdatePilotLabel()
{
    const TPilot *pilot = GetSelectedPilot();
    // Two keys are translated here, "Pilot" and "Pilot:". Example: a pilot whose SteuererID is 42
    // shows the translated "Pilot" followed by " (42):".
    lbBezPilot->setText(pilot ? TranslateStr(QStringLiteral("Pilot")) +
                                    QStringLiteral(" (%1):").arg(pilot->SteuererID())
                              : TranslateStr(QStringLiteral("Pilot:")));
}

void TVantorelMainDlg::cbModellChange()
{
    const TFlugmodell *modell = GetSelectedModell();
    // No model condition exists in the list query, so a model change loads nothing.
    // FillEintragDetails runs for every change, including a change to no model.
    if (fIsInit && modell)
        fVantorel->SetAuswahlModell(modell->ID());
    FillEintragDetails();
}

void TVantorelMainDlg::ShowMultiModellauswahl()
{
    // The drop-down closes first, so a long tap on the open drop-down does not leave it lying over
    // the selection list.
    cbModell->hidePopup();
    fAuswahlManager->SetSender(cbModell, AuswahlListTop(), TranslateStr(QStringLiteral("Multi-Modellauswahl")));
}

bool TVantorelMainDlg::StepChoice(QComboBox *choice, QObject *sender, const QString &prior, const QString &next)
{
    // Returns false only when nothing is chosen. A sender whose name is neither prior nor next, or
    // no sender at all, leaves the choice unchanged and still returns true.
    if (choice->currentIndex() < 0)
        return false;
    const QString name = sender ? sender->objectName() : QString();
    // Stepping stops at both ends. For example, index 0 with prior stays at 0, and index 4 of 5
    // items with next stays at 4.
    if (name == prior && choice->currentIndex() > 0)
        choice->setCurrentIndex(choice->currentIndex() - 1);
    else if (name == next && choice->currentIndex() < choice->count() - 1)
        choice->setCurrentIndex(choice->currentIndex() + 1);
    return true;
}

void TVantorelMainDlg::ShowSelectGelaende(QObject *sender)
{
    StepChoice(cbGelaende, sender, QStringLiteral("btPriorGelaende"), QStringLiteral("btNextGelaende"));
    // The result of StepChoice is not used. ShowOrtDaten receives nullptr when no site is chosen.
    ShowOrtDaten(GetSelectedOrt());
}

void TVantorelMainDlg::ShowSelectPilot(QObject *sender)
{
    StepChoice(cbPilot, sender, QStringLiteral("btPriorPilot"), QStringLiteral("btNextPilot"));
    ShowPilotDaten(GetSelectedPilot());
}

void TVantorelMainDlg::ShowSelectModell(QObject *sender)
{
    StepChoice(cbModell, sender, QStringLiteral("btPriorModell"), QStringLiteral("btNextModell"));
    QString caption = TranslateStr(QStringLiteral("Bezeichnung:"));
    // The first item of the choice is the temporary model.
    if (cbModell->count() > 0 && cbModell->currentIndex() == 0)
        caption += QStringLiteral(" (") + TranslateStr(QStringLiteral("temp. Modell")) + u')';
    // The caption is rebuilt on each call, so moving away from item 0 drops the temporary-model
    // note.
    lbModellBezeichnung->setText(caption);
    ShowModellDaten(GetSelectedModell());
}

// --- list gestures and right-click menu ---------------------------------------------------

void TVantorelMainDlg::lvVantorelGesture(bool longTap, QPoint pos)
{
    // A double tap shows the menu before SetMenuItemsVisible runs, because that function does
    // nothing while the menu is hidden. Passing true leaves only the edit and back items showing.
    if (!longTap) {
        lbMenu->show();
        lbMenu->raise();
        SetMenuItemsVisible(true);
        return;
    }
    // A long tap on a row makes that row current first; on empty space, the entry that was current
    // stays current. The edit item's handler then runs as if it had been clicked, and if findChild
    // finds no such button, lbMenuItemClick only hides the menu.
    const int index = GetItemIndexAt(pos);
    if (index >= 0)
        lvVantorel->setCurrentIndex(fListModel->index(index));
    lbMenuItemClick(lbMenu->findChild<QAbstractButton *>(QStringLiteral("lbMenuEintragEdit")));
}

void TVantorelMainDlg::lvVantorelMouseDown(QPoint pos)
{
    // The FTP download item shows only when the facade has FTP data for the chosen site.
    mnuFtpDownload->setVisible(fVantorel && fVantorel->HatFTPDaten(GetSelectedOrtId()));
    const int index = GetItemIndexAt(pos);
    // A row whose EntryId is -1 counts as empty space. With neither an entry under the pointer nor
    // FTP data, no menu opens at all.
    if (index >= 0 && GetEintragId(index) != -1) {
        mnuNotizErfassen->setVisible(true);
        mnuEintragEditieren->setVisible(true);
        lvVantorel->setCurrentIndex(fListModel->index(index));
    } else {
        if (!mnuFtpDownload->isVisible())
            return;
        mnuNotizErfassen->setVisible(false);
        mnuEintragEditieren->setVisible(false);
        lvVantorel->clearSelection();
        lvVantorel->setCurrentIndex({});
    }
    // The position comes in viewport coordinates, so it is mapped through the viewport, not
    // through the list view.
    MousePopUp->popup(lvVantorel->viewport()->mapToGlobal(pos));
}

void TVantorelMainDlg::TabUebersichtShown()
{
    // Each showing of the overview resets fSelectedFtpOrt to -1. A running timer brings its tab to
    // the front.
    fSelectedFtpOrt = -1;
    HideSperrLayout();
    if (IsTimerAktiv())
        tabControlEingabeMode->setCurrentWidget(tabModeTimer);
}
