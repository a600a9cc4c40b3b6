/*
 * Builds and drives the window's overlay pick lists, and turns site coordinates into text and
 * back. TAuswahlOverlay is a dimmed child widget that follows its window's size through an event
 * filter and keeps taps from the controls below it; its layoutChanged signal makes the manager
 * place the header and list again. On the first SetSender for a control, TSubAuswahlManager
 * creates one list for it, keyed by the lower-cased object name, and fills it according to which
 * of three names asked. Back, done or an item click close the overlay and report through
 * OnItemClick or OnAfterModellauswahl. The list operations act on lb, the list the last SetSender
 * chose.
 */
#include "VantorelHelper.h"

#include "AppStyle.h"
#include "ExceptionGuard.h"
#include "FormatSettings.h"
#include "SprachenLib.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {

// Gap between the overlay's edges and the list; also the inner margin of the no-model hint.
constexpr int kListMargin = 20;
// Combo entries with this id are left out of the model list.
constexpr int kTempModellId = -2;

} // namespace

// --- the overlay -------------------------------------------------------------------

TAuswahlOverlay::TAuswahlOverlay(QWidget *form) : QWidget(form)
{
    setObjectName(QStringLiteral("AuswahlOverlay"));
    // Together with the accepting press and release handlers, this keeps every tap on the backdrop
    // from reaching the window below.
    setAttribute(Qt::WA_NoMousePropagation);
    // The window's resizes arrive through eventFilter, so the overlay keeps covering it.
    form->installEventFilter(this);
    setGeometry(form->rect());
    // Stays hidden until SetSender opens it.
    hide();
}

bool TAuswahlOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Matching the window's new size triggers the overlay's own resizeEvent, which emits
    // layoutChanged.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TAuswahlOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Alpha 0.6 × 255 = 153: black at about 60 % opacity over the window.
    p.fillRect(rect(), QColor(0, 0, 0, int(0.6 * 255)));
}

// The backdrop takes the tap: nothing below it sees it.
void TAuswahlOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }
void TAuswahlOverlay::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void TAuswahlOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Emitted after the base handler, so PlaceListBox reads the new width and height.
    emit layoutChanged();
}

// --- the manager -------------------------------------------------------------------

TSubAuswahlManager::TSubAuswahlManager(QWidget *aForm) : QObject(aForm), fForm(aForm)
{
    // Every other part of the pick list is created inside this overlay, so showing or hiding it
    // shows or hides them all.
    fBackgroundLayout = new TAuswahlOverlay(aForm); // owned by the window
    fBackPanel = new QWidget(fBackgroundLayout);
    fBackPanel->setObjectName(QStringLiteral("AuswahlHeader"));
    fBackPanel->setFixedHeight(kHeaderHeight);
    fBackPanel->setAutoFillBackground(true);
    // The id selector matches this panel only, so the blue fill does not spread to the buttons and
    // label inside it.
    fBackPanel->setStyleSheet(QStringLiteral("#AuswahlHeader { background: #1f5fa8; }"));
    fBackButton = new QToolButton(fBackPanel);
    fBackButton->setObjectName(QStringLiteral("AuswahlBack"));
    fBackButton->setText(QStringLiteral("\u2039"));
    fBackButton->setFixedSize(kHeaderHeight, kHeaderHeight);
    SetStyleLookup(fBackButton, QStringLiteral("backtoolbutton"));
    fDoneButton = new QToolButton(fBackPanel);
    fDoneButton->setObjectName(QStringLiteral("AuswahlDone"));
    fDoneButton->setText(QStringLiteral("\u2714"));
    fDoneButton->setFixedSize(kHeaderHeight, kHeaderHeight);
    SetStyleLookup(fDoneButton, QStringLiteral("playtoolbutton"));
    // The done button is shown only for the model choice (SetSender); every close hides it again.
    fDoneButton->hide();
    fBackLabel = new QLabel(fBackPanel);
    fBackLabel->setObjectName(QStringLiteral("AuswahlCaption"));
    // Set here, not by the style: white on the blue bar would get lost.
    fBackLabel->setStyleSheet(QStringLiteral("color: #0000FF; background: white; border-radius: 4px;"
                                             " padding: 2px 8px; font-weight: bold; font-size: 14pt;"));
    fKeinModellHinweis = new QLabel(fBackgroundLayout); // owned by the overlay
    fKeinModellHinweis->setObjectName(QStringLiteral("AuswahlKeinModell"));
    fKeinModellHinweis->setAlignment(Qt::AlignCenter);
    fKeinModellHinweis->setWordWrap(true);
    fKeinModellHinweis->setMargin(kListMargin);
    fKeinModellHinweis->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    fKeinModellHinweis->hide();
    auto *header = new QHBoxLayout(fBackPanel); // owned by the panel
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(fBackButton);
    // Stretch 1 gives the caption the free width, keeping back at the left edge and done at the
    // right.
    header->addWidget(fBackLabel, 1, Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(fDoneButton);
    connect(fBackButton, &QToolButton::clicked, this, guarded([this] { BackButtonClick(); }));
    connect(fDoneButton, &QToolButton::clicked, this, guarded([this] { DoneButtonClick(); }));
    connect(fBackgroundLayout, &TAuswahlOverlay::layoutChanged, this, [this] { PlaceListBox(); });
}

QString TSubAuswahlManager::Key(const QWidget *control)
{
    // Case-folding makes names match without regard to case; a null control gives the empty key.
    return control ? control->objectName().toLower() : QString();
}

bool TSubAuswahlManager::SenderIs(const QString &name) const
{
    // fSender is a QPointer: once the sender is destroyed, every Is… test answers false.
    return fSender && Key(fSender) == name.toLower();
}

bool TSubAuswahlManager::IsVisible() const { return fBackgroundLayout->isVisible(); }

// Null for a control that has never opened its list.
QListWidget *TSubAuswahlManager::ListBox(QWidget *sender) const { return fListBoxDict.value(Key(sender)); }

void TSubAuswahlManager::SetSender(QWidget *sender, int yPos, const QString &caption)
{
    Q_UNUSED(yPos); // the list is centred; see PlaceListBox
    fSender = sender;
    // Closes whatever list was open before; the overlay is shown again below.
    HideListBoxes();
    // Lists are hidden, never deleted, so lb stays valid after a close for the done and item
    // handlers.
    lb = fListBoxDict.value(Key(sender));
    if (!lb) {
        lb = new QListWidget(fBackgroundLayout); // owned by the overlay
        lb->setObjectName(sender->objectName() + QStringLiteral("Liste"));
        SetStyleLookup(lb, QStringLiteral("listboxitemnodetail"));
        lb->setUniformItemSizes(true);
        lb->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(lb, &QListWidget::itemClicked, this, guarded([this](QListWidgetItem *item) { ListBoxItemClick(item); }));
        // Stored before InitListBox runs, which fills lb according to the fSender set above.
        fListBoxDict.insert(Key(sender), lb);
        // For a new model list, InitListBox raises fMustReinitModelle and builds the entries; the
        // FillModellListe call below then finds the flag down and only clears the checks.
        InitListBox();
        auto *glow = new QGraphicsDropShadowEffect(lb); // owned by the list
        glow->setColor(QColor(0xFF008000));
        glow->setOffset(0, 0);
        glow->setBlurRadius(12);
        lb->setGraphicsEffect(glow);
    }
    // Each opening of the model choice starts with nothing checked; it is rebuilt from the combo
    // only when flagged.
    if (IsModellauswahl()) {
        fDoneButton->show();
        FillModellListe();
    } else if (IsBemerkungsTextAuswahl()) {
        FillBemerkungsTexte();
    }
    fBackLabel->setText(caption);
    fBackgroundLayout->show();
    fBackgroundLayout->raise();
    fBackPanel->show();
    fBackButton->show();
    lb->show();
    // Placed last because a non-model list's height depends on how many items it now holds.
    PlaceListBox();
}

void TSubAuswahlManager::Hide() { HideListBoxes(); }

void TSubAuswahlManager::InitListBox()
{
    // The filter list is built once with three checkable entries; they are enabled but not
    // selectable, and the click handler toggles their check.
    if (IsFilterAuswahl()) {
        for (const char *text : {TRANSLATABLE("Geländebezeichnung"), TRANSLATABLE("Pilot"),
                                 TRANSLATABLE("aktive Piloten")}) {
            auto *item = new QListWidgetItem(TranslateStr(QString::fromUtf8(text)), lb); // owned by the list
            item->setFlags(Qt::ItemIsEnabled);
            item->setCheckState(Qt::Unchecked);
        }
    } else if (IsBemerkungsTextAuswahl()) {
        // Raising the flag makes the FillBemerkungsTexte call below actually build the list.
        fMustReinitBemTexte = true;
    } else if (IsModellauswahl()) {
        // The model list's checks are toggled in ListBoxItemClick and collected by
        // DoneButtonClick.
        lb->setSelectionMode(QAbstractItemView::MultiSelection);
        fMustReinitModelle = true;
    }
    lb->setAlternatingRowColors(true);
    if (IsModellauswahl())
        FillModellListe();
    else if (IsBemerkungsTextAuswahl())
        FillBemerkungsTexte();
}

void TSubAuswahlManager::FillModellListe()
{
    if (!IsModellauswahl())
        return;
    if (fMustReinitModelle) {
        fMustReinitModelle = false;
        lb->clear();
        // The models come from the form's cbModell combo; without that combo the list stays empty
        // and the hint below appears.
        if (auto *choice = fForm->findChild<QComboBox *>(QStringLiteral("cbModell"))) {
            for (int i = 0; i < choice->count(); ++i) {
                // Entries whose data is not a number give id 0.
                const int id = choice->itemData(i).toInt();
                if (id == kTempModellId)
                    continue;
                auto *item = new QListWidgetItem(choice->itemText(i), lb); // owned by the list
                item->setData(Qt::UserRole, id);
                item->setFlags(Qt::ItemIsEnabled);
                item->setCheckState(Qt::Unchecked);
            }
        }
    } else {
        for (int i = 0; i < lb->count(); ++i)
            lb->item(i)->setCheckState(Qt::Unchecked);
    }
    // Without a model there is nothing to choose: an empty white list would
    // leave the user guessing, so the list tells what is missing.
    fKeinModellHinweis->setText(
        TranslateStr(QStringLiteral("Sie müssen zuerst ein Modell anlegen!")));
    // The text is set on every call; the hint shows only while the list is empty.
    fKeinModellHinweis->setVisible(lb->count() == 0);
}

void TSubAuswahlManager::FillBemerkungsTexte()
{
    // Rebuilt only when flagged; without a texts list set, the list stays empty.
    if (!IsBemerkungsTextAuswahl() || !fMustReinitBemTexte)
        return;
    fMustReinitBemTexte = false;
    lb->clear();
    if (fBemerkungsTexte)
        lb->addItems(*fBemerkungsTexte);
}

void TSubAuswahlManager::HideListBoxes()
{
    // Besides hiding the overlay, each list is hidden on its own so the next SetSender shows only
    // its own list.
    fBackgroundLayout->hide();
    for (QListWidget *list : std::as_const(fListBoxDict))
        list->hide();
    fKeinModellHinweis->hide();
    fDoneButton->hide();
}

void TSubAuswahlManager::PlaceListBox()
{
    // The header spans the overlay's full width at the top, even before any list exists.
    fBackPanel->setGeometry(0, 0, fBackgroundLayout->width(), kHeaderHeight);
    if (!lb)
        return;
    // Overlay width minus the margin on both sides: 800 gives 760.
    const int width = fBackgroundLayout->width() - 2 * kListMargin;
    // On an 800×600 overlay the model list takes x 20, y 68, 760 wide and 512 high (600 − 48 −
    // 40).
    if (IsModellauswahl()) {
        // The model list fills the overlay below the header.
        lb->setGeometry(kListMargin, kHeaderHeight + kListMargin, width,
                        fBackgroundLayout->height() - kHeaderHeight - 2 * kListMargin);
        fKeinModellHinweis->setGeometry(lb->geometry());
        fKeinModellHinweis->raise();
        return;
    }
    // Forty pixels per item plus 5, capped: three filter entries give 125, ten entries 405, cut to
    // 240.
    const int height = qMin(kMaxListHeight, lb->count() * qMax(25, kItemHeight) + 5);
    // Centred, but never above the header: a 600-high overlay and a 125-high list give top 237; a
    // 200-high overlay and a 240-high list give (200 − 240) / 2 = −20, raised to 48.
    const int top = qMax(kHeaderHeight, (fBackgroundLayout->height() - height) / 2);
    lb->setGeometry(kListMargin, top, width, height);
}

void TSubAuswahlManager::BackButtonClick() { HideListBoxes(); }

void TSubAuswahlManager::DoneButtonClick()
{
    // Closes in every case; the model ids are then read from lb, which hiding keeps.
    HideListBoxes();
    if (!IsModellauswahl() || !OnAfterModellauswahl)
        return;
    QList<int> ids;
    for (int i = 0; i < lb->count(); ++i)
        if (lb->item(i)->checkState() == Qt::Checked)
            ids << lb->item(i)->data(Qt::UserRole).toInt();
    // Ids come in list order; with nothing checked the callback receives an empty list.
    OnAfterModellauswahl(fSender, ids);
}

void TSubAuswahlManager::ListBoxItemClick(QListWidgetItem *item)
{
    if (!item)
        return;
    if (IsModellauswahl()) {
        // Taps on the model list only toggle the check and keep the list open; the done button
        // reports the choice.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
    if (IsFilterAuswahl())
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // Closed before the callback runs, so the callback sees the overlay hidden.
    HideListBoxes();
    if (OnItemClick)
        OnItemClick(fSender, item);
}

// --- coordinates -------------------------------------------------------------------

QString CoordinateToText(double value)
{
    // Zero and anything within 1e-12 of it give the empty text, which CoordinateFromText reads
    // back as 0.
    if (std::abs(value) <= 1e-12)
        return QString();
    // Six decimals, rounded: 8.5 gives "8.500000", −12.3456789 gives "−12.345679"; any comma
    // becomes a point.
    return QString::asprintf("%2.6f", value).replace(u',', u'.');
}

double CoordinateFromText(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // The separator comes from the current format settings.
    const QChar sep = FormatSettings::Current().DecimalSeparator;
    QString normal = text.trimmed();
    // Both separators end as a point: with '.', "8,5" becomes "8.5"; with ',', "8.5" becomes "8,5"
    // and then "8.5". Text holding both, such as "1.234,5", ends as "1.234.5" and reads as 0.
    if (sep == u'.')
        normal.replace(u',', u'.');
    else
        normal.replace(u'.', sep);
    // Read with the locale's separator only: no group separators, no
    // exponent tricks beyond what a number text may hold.
    normal.replace(sep, u'.');
    bool ok = false;
    // The C locale reads the point as the decimal separator; text that is not a number gives ok
    // false and the result 0.
    const double value = QLocale::c().toDouble(normal, &ok);
    return ok ? value : 0;
}
