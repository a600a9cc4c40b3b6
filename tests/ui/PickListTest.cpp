// The overlay pick lists on the real window, and the coordinate texts.
#include "WindowHarness.h"

#include "Controls.h"
#include "Gestures.h"
#include "VantorelHelper.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct Reports {
    int items = 0;
    std::vector<QList<int>> modelle;
};

// Catches what the manager reports instead of the window's handlers.
Reports &Listen(TSubAuswahlManager *m)
{
    static Reports reports;
    reports = Reports();
    m->OnItemClick = [](QWidget *, QListWidgetItem *) { ++reports.items; };
    m->OnAfterModellauswahl = [](QWidget *, const QList<int> &ids) { reports.modelle.push_back(ids); };
    return reports;
}

void Tap(QListWidget *list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

QList<int> Checked(QListWidget *list)
{
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            rows << i;
    return rows;
}

// A press of the left button on the control, handed to its window as the
// window system hands it over.
void PressOn(QWidget *control)
{
    QWidget *top = control->window();
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(top, control->rect().center()));
}

// The release of that press where it began, handed to the window that takes
// the mouse now: an open popup (a drop-down the press opened) takes it, as
// a window system gives it the mouse; else the control's window.
void ReleaseOn(QWidget *control)
{
    QWidget *popup = QApplication::activePopupWidget();
    QWidget *receiver = popup ? popup : control->window();
    const QPoint at = control->mapToGlobal(control->rect().center());
    QTest::mouseRelease(receiver->windowHandle(), Qt::LeftButton, {}, receiver->mapFromGlobal(at));
}

// A tap on the row of the open drop-down, handed to the drop-down's window.
void TapDropDownRow(QComboBox *choice, int row)
{
    QAbstractItemView *view = choice->view();
    QWidget *popup = view->window();
    const QPoint at =
        view->viewport()->mapTo(popup, view->visualRect(choice->model()->index(row, 0)).center());
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, at);
}

// The window on a few models, the selection area open.
TVantorelMainDlg &OpenWithModels(WindowHarness &h, const QStringList &modelle)
{
    for (const QString &modell : modelle)
        h.AddModell(modell);
    TVantorelMainDlg &w = h.Open();
    find<TExpander>(&w, QStringLiteral("ExpanderAuswahl"))->setExpanded(true);
    QTest::qWait(10);
    return w;
}

} // namespace

TEST(PickList, FilterListHeightRowsAndToggle)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    TVantorelMainDlg &w = h.Open();
    TSubAuswahlManager *m = w.AuswahlManager();
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")), Qt::LeftButton);
    ASSERT_TRUE(m->IsVisible());
    EXPECT_EQ(m->Caption()->text(), QStringLiteral("Eintragsfilter"));
    QListWidget *list = m->ListBox(find<QWidget>(&w, QStringLiteral("AuswahlFilterArt")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->height(), 125);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Geländebezeichnung"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Pilot"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("aktive Piloten"));
    EXPECT_FALSE(m->DoneButton()->isVisible());
    // Centred in the overlay, 20 from either side.
    const int middle = list->geometry().center().y();
    EXPECT_NEAR(middle, m->Overlay()->height() / 2, 2);
    EXPECT_EQ(list->x(), 20);
    EXPECT_EQ(list->width(), m->Overlay()->width() - 40);

    Tap(list, 2);
    EXPECT_FALSE(m->IsVisible());
    EXPECT_TRUE(w.Filter().AktivePiloten);
    EXPECT_EQ(Checked(list), QList<int>{2});
    // The same list comes back with its checks.
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")), Qt::LeftButton);
    EXPECT_EQ(m->ListBox(find<QWidget>(&w, QStringLiteral("AuswahlFilterArt"))), list);
    EXPECT_EQ(Checked(list), QList<int>{2});
}

TEST(PickList, RemarkListOfTenTextsIs240High)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    TSubAuswahlManager *m = w.AuswahlManager();
    Reports &reports = Listen(m);
    QStringList texts;
    for (int i = 1; i <= 10; ++i)
        texts << QStringLiteral("Text %1").arg(i);
    m->SetBemerkungsTexte(&texts);
    QWidget sender(&w);
    sender.setObjectName(QStringLiteral("auswahlSONDERtexte")); // case does not matter
    m->SetSender(&sender, 100, QStringLiteral("Bemerkungstext"));
    ASSERT_TRUE(m->IsBemerkungsTextAuswahl());
    QListWidget *list = m->ListBox(&sender);
    ASSERT_EQ(list->count(), 10);
    EXPECT_EQ(list->height(), 240);
    Tap(list, 0);
    EXPECT_EQ(reports.items, 1);
    EXPECT_FALSE(m->IsVisible());
    // The rows stay as they were at the first opening.
    texts << QStringLiteral("Text 11");
    m->SetSender(&sender, 100, QStringLiteral("Bemerkungstext"));
    EXPECT_EQ(list->count(), 10);
    m->Hide();
    m->SetBemerkungsTexte(nullptr);
}

TEST(PickList, ModelListResetDoneAndBack)
{
    WindowHarness h;
    const int a = h.AddModell(QStringLiteral("Easy Glider"));
    const int b = h.AddModell(QStringLiteral("Extra 300"));
    TVantorelMainDlg &w = h.Open();
    TSubAuswahlManager *m = w.AuswahlManager();
    Reports &reports = Listen(m);
    auto *cbModell = find<QComboBox>(&w, QStringLiteral("cbModell"));
    auto *open = find<QAction>(&w, QStringLiteral("ModellListe"));

    open->trigger();
    ASSERT_TRUE(m->IsModellauswahl());
    EXPECT_EQ(m->Caption()->text(), QStringLiteral("Multi-Modellauswahl"));
    EXPECT_TRUE(m->DoneButton()->isVisible());
    QListWidget *list = m->ListBox(cbModell);
    int withoutTemp = 0;
    for (int i = 0; i < cbModell->count(); ++i)
        withoutTemp += cbModell->itemData(i).toInt() != -2;
    ASSERT_EQ(list->count(), withoutTemp);
    // The list fills the overlay below its header.
    EXPECT_GT(list->height(), 300);
    const int rowB = [&] {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == b)
                return i;
        return -1;
    }();
    ASSERT_GE(rowB, 0);
    Tap(list, rowB);
    EXPECT_TRUE(m->IsVisible()) << "a row tap keeps the model list open";
    QTest::mouseClick(m->DoneButton(), Qt::LeftButton);
    EXPECT_FALSE(m->IsVisible());
    ASSERT_EQ(reports.modelle.size(), 1u);
    EXPECT_EQ(reports.modelle[0], QList<int>{b});

    // Opened again: nothing checked; done with nothing reports an empty array.
    open->trigger();
    EXPECT_TRUE(Checked(list).isEmpty());
    QTest::mouseClick(m->DoneButton(), Qt::LeftButton);
    ASSERT_EQ(reports.modelle.size(), 2u);
    EXPECT_TRUE(reports.modelle[1].isEmpty());

    // Back reports nothing.
    open->trigger();
    Tap(list, 0);
    QTest::mouseClick(m->BackButton(), Qt::LeftButton);
    EXPECT_FALSE(m->IsVisible());
    EXPECT_EQ(reports.modelle.size(), 2u);
    EXPECT_EQ(reports.items, 0);

    // A refilled model choice rebuilds the rows.
    auto neu = std::make_unique<TFlugmodell>();
    neu->SetModellBezeichnung(QStringLiteral("Neu"));
    ASSERT_TRUE(w.Vantorel()->SaveModell(std::move(neu)));
    const int before = list->count();
    open->trigger();
    EXPECT_EQ(list->count(), before) << "no refill, no rebuild";
    m->Hide();
    w.FillAuswahlCombos();
    open->trigger();
    EXPECT_EQ(list->count(), before + 1);
    m->Hide();
    Q_UNUSED(a);
}

// A tap on the model choice opens its drop-down and nothing else, whether
// the drop-down then stays open or a model is picked from it; the release
// of the tap goes to the drop-down, which the press has opened.
TEST(PickList, TapOnTheModelChoiceOpensOnlyItsDropDown)
{
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "a model picked" : "the drop-down left open");
        WindowHarness h;
        TVantorelMainDlg &w =
            OpenWithModels(h, {QStringLiteral("Easy Glider"), QStringLiteral("Extra 300")});
        auto *cbModell = find<QComboBox>(&w, QStringLiteral("cbModell"));
        ASSERT_TRUE(cbModell->isVisible());
        ASSERT_GE(cbModell->count(), 2);
        PressOn(cbModell);
        ASSERT_TRUE(cbModell->view()->isVisible()) << "the press opens the drop-down";
        ReleaseOn(cbModell);
        if (pick) {
            const int row = cbModell->currentIndex() == 0 ? 1 : 0;
            // A moment later, as a finger does: a release at once only
            // ends the tap that opened the drop-down.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            TapDropDownRow(cbModell, row);
            ASSERT_TRUE(waitUntil([&] { return !cbModell->view()->isVisible(); }));
            EXPECT_EQ(cbModell->currentIndex(), row);
        }
        QTest::qWait(TGestureHelper::kLongTapMs + 300);
        EXPECT_FALSE(w.AuswahlManager()->IsVisible()) << "no multi-selection after a tap";
        EXPECT_EQ(cbModell->view()->isVisible(), !pick);
        cbModell->hidePopup();
    }
}

// A press held for the long-tap time closes the drop-down it opened and
// opens the multi-selection, which stays when the finger is lifted.
TEST(PickList, HeldPressOnTheModelChoiceOpensTheMultiSelection)
{
    WindowHarness h;
    TVantorelMainDlg &w =
        OpenWithModels(h, {QStringLiteral("Easy Glider"), QStringLiteral("Extra 300")});
    TSubAuswahlManager *m = w.AuswahlManager();
    auto *cbModell = find<QComboBox>(&w, QStringLiteral("cbModell"));
    PressOn(cbModell);
    ASSERT_TRUE(cbModell->view()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return m->IsVisible(); }));
    EXPECT_TRUE(m->IsModellauswahl());
    EXPECT_EQ(m->Caption()->text(), QStringLiteral("Multi-Modellauswahl"));
    EXPECT_FALSE(cbModell->view()->isVisible()) << "the drop-down is closed";
    ReleaseOn(cbModell);
    QTest::qWait(50);
    EXPECT_TRUE(m->IsVisible());
    EXPECT_EQ(m->ListBox(cbModell)->count(), 2);
    EXPECT_FALSE(m->KeinModellHinweis()->isVisible());
    m->Hide();
}

// Without any model the multi-selection says what is missing instead of
// showing an empty list; once a model exists, the list shows it.
TEST(PickList, MultiSelectionWithoutModelsSaysSo)
{
    WindowHarness h;
    TVantorelMainDlg &w = OpenWithModels(h, {});
    TSubAuswahlManager *m = w.AuswahlManager();
    auto *cbModell = find<QComboBox>(&w, QStringLiteral("cbModell"));
    PressOn(cbModell);
    ASSERT_TRUE(waitUntil([&] { return m->IsVisible(); }));
    ReleaseOn(cbModell);
    QListWidget *list = m->ListBox(cbModell);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 0);
    QLabel *hint = m->KeinModellHinweis();
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Sie müssen zuerst ein Modell anlegen!"));
    EXPECT_EQ(hint->geometry(), list->geometry()) << "in place of the list";
    QTest::mouseClick(m->BackButton(), Qt::LeftButton);
    EXPECT_FALSE(hint->isVisible());

    auto neu = std::make_unique<TFlugmodell>();
    neu->SetModellBezeichnung(QStringLiteral("Easy Glider"));
    ASSERT_TRUE(w.Vantorel()->SaveModell(std::move(neu)));
    w.FillAuswahlCombos();
    find<QAction>(&w, QStringLiteral("ModellListe"))->trigger();
    EXPECT_EQ(list->count(), 1);
    EXPECT_FALSE(hint->isVisible());
    m->Hide();
}

TEST(PickList, BackdropTapReachesNothingBelow)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    auto *filter = find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt"));
    auto *menu = find<QToolButton>(&w, QStringLiteral("btMenu"));
    QTest::mouseClick(filter, Qt::LeftButton);
    TSubAuswahlManager *m = w.AuswahlManager();
    ASSERT_TRUE(m->IsVisible());
    QSignalSpy menuClicks(menu, &QToolButton::clicked);
    QSignalSpy filterClicks(filter, &QPushButton::clicked);
    // Where the filter button lies under the overlay, and below the list.
    for (QPoint at : {filter->mapTo(&w, filter->rect().center()), QPoint(w.width() / 2, w.height() - 10)}) {
        QWidget *target = w.childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&w, at));
    }
    EXPECT_EQ(menuClicks.count(), 0);
    EXPECT_EQ(filterClicks.count(), 0);
    EXPECT_TRUE(m->IsVisible()) << "the backdrop does not close the list";
    m->Hide();
}

TEST(CoordinateText, ToText)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {{0, ""}, {1e-13, ""}, {52.5, "52.500000"}, {-9.75, "-9.750000"}, {8.1234567, "8.123457"}};
    for (const FormatSettings &fs : {FormatSettings::German(), FormatSettings::US()}) {
        GermanFormats pinned(fs);
        for (const Case &c : cases)
            EXPECT_EQ(CoordinateToText(c.value), QString::fromLatin1(c.text)) << c.value;
    }
}

TEST(CoordinateText, FromText)
{
    struct Case {
        const char *text;
        double value;
    };
    const Case cases[] = {{"9,75", 9.75}, {"9.75", 9.75}, {"", 0}, {"abc", 0}, {"-52.5", -52.5}, {" 7,5 ", 7.5},
                          {"1.2.3", 0}};
    for (const FormatSettings &fs : {FormatSettings::German(), FormatSettings::US()}) {
        GermanFormats pinned(fs);
        for (const Case &c : cases)
            EXPECT_DOUBLE_EQ(CoordinateFromText(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}
