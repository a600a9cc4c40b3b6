// One tap does one thing: taps handed to the real window as the window
// system hands them over (press and release to the top-level window, with
// its clock), on controls that go away under the finger (the pick lists,
// the side menu, page switches) and on what they uncover.
#include "PageTestSupport.h"

#include "Controls.h"
#include "VantorelHelper.h"

#include <QGuiApplication>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The spot of the window where the control's middle lies.
QPoint SpotOf(QWidget *control)
{
    return control->mapTo(control->window(), control->rect().center());
}

QPoint SpotOfRow(QListWidget *list, int row)
{
    return list->viewport()->mapTo(list->window(), list->visualItemRect(list->item(row)).center());
}

// A tap at that spot of the window, a moment after any tap before.
void TapAt(QWidget *window, QPoint at)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

// A tap at that spot right after the tap before, as a quick finger taps
// twice: the window system pairs the two presses into a double click.
void TapAgainAt(QWidget *window, QPoint at)
{
    // The test clock went on past the double-click time after the last
    // release; this tap follows that release within it.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    const int soon = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 4;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at, soon);
}

// A finger's tap at that spot of the window, handed over now: two of them
// in a row are as close in time as a quick finger taps.
void TouchAt(QWidget *window, QPoint at)
{
    static QPointingDevice *screen = QTest::createTouchDevice();
    QTest::touchEvent(window->windowHandle(), screen).press(0, at);
    QTest::touchEvent(window->windowHandle(), screen).release(0, at);
}

bool UnderSpot(QWidget *control, QPoint at)
{
    return control->window()->childAt(at) == control;
}

// The window on a site, a pilot and two models, its selection area open.
TVantorelMainDlg &OpenSetUp(WindowHarness &h)
{
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.AddModell(QStringLiteral("Easy Glider"));
    h.AddModell(QStringLiteral("Extra 300"));
    TVantorelMainDlg &w = h.Open();
    find<TExpander>(&w, QStringLiteral("ExpanderAuswahl"))->setExpanded(true);
    QTest::qWait(10);
    return w;
}

QWidget *SideMenu(TVantorelMainDlg &w)
{
    return find<QWidget>(&w, QStringLiteral("lbMenu"));
}

} // namespace

// A tick in the entry filter closes the list and uncovers the overview's
// list right under the finger. A second tap there at once is the first tap
// the overview's list gets: no double tap, so no side menu; and the filter
// keeps the one tick. By mouse and by finger (the window system makes mouse
// presses of touches that no control takes).
TEST(OneTap, ATapOnWhatATickUncoversIsNoDoubleTap)
{
    for (const bool finger : {false, true}) {
        SCOPED_TRACE(finger ? "by finger" : "by mouse");
        WindowHarness h;
        TVantorelMainDlg &w = OpenSetUp(h);
        TSubAuswahlManager *m = w.AuswahlManager();
        auto *filter = find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt"));
        TapAt(&w, SpotOf(filter));
        ASSERT_TRUE(m->IsVisible());
        const QPoint row = SpotOfRow(m->ListBox(filter), 0);

        if (finger)
            TouchAt(&w, row);
        else
            TapAt(&w, row);
        ASSERT_FALSE(m->IsVisible()) << "a tick closes the entry filter";
        ASSERT_TRUE(w.Filter().Ort);
        auto *list = find<QListView>(&w, QStringLiteral("lvVantorel"));
        ASSERT_TRUE(UnderSpot(list->viewport(), row))
            << "the overview's list lies under the finger";

        if (finger)
            TouchAt(&w, row);
        else
            TapAgainAt(&w, row);
        EXPECT_FALSE(SideMenu(w)->isVisible()) << "a single tap on the list opens no menu";
        EXPECT_FALSE(m->IsVisible());
        EXPECT_TRUE(w.Filter().Ort) << "the one tick stays";
    }
}

// Two quick taps that both reach the overview's list are its double tap,
// which opens the side menu with the entry's items.
TEST(OneTap, TwoQuickTapsOnTheListAreItsDoubleTap)
{
    WindowHarness h;
    TVantorelMainDlg &w = OpenSetUp(h);
    auto *list = find<QListView>(&w, QStringLiteral("lvVantorel"));
    const QPoint at = SpotOf(list->viewport());
    ASSERT_TRUE(UnderSpot(list->viewport(), at));
    TapAt(&w, at);
    EXPECT_FALSE(SideMenu(w)->isVisible());
    TapAgainAt(&w, at);
    EXPECT_TRUE(SideMenu(w)->isVisible());
    EXPECT_TRUE(menuItem(&w, QStringLiteral("lbMenuEintragEdit"))->property("visible").toBool());
}

// Each control that goes away or changes the page under the finger does
// its own thing on a tap and nothing else: no menu, no click on what it
// uncovers.
TEST(OneTap, ControlsThatGoAwayDoOnlyTheirOwnThing)
{
    struct Case {
        const char *name;
        // Opens what the tap is for and gives the spot of the window to tap.
        std::function<QPoint(TVantorelMainDlg &)> open;
        std::function<void(TVantorelMainDlg &)> check;
    };
    const auto openFilter = [](TVantorelMainDlg &w) {
        TapAt(&w, SpotOf(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt"))));
        return w.AuswahlManager();
    };
    const Case cases[] = {
        {"the entry filter's back",
         [&](TVantorelMainDlg &w) { return SpotOf(openFilter(w)->BackButton()); },
         [](TVantorelMainDlg &w) {
             EXPECT_FALSE(w.AuswahlManager()->IsVisible());
             EXPECT_FALSE(w.Filter().IsFilterAktiv());
         }},
        {"a row of the entry filter",
         [&](TVantorelMainDlg &w) {
             return SpotOfRow(
                 openFilter(w)->ListBox(find<QWidget>(&w, QStringLiteral("AuswahlFilterArt"))), 1);
         },
         [](TVantorelMainDlg &w) {
             EXPECT_FALSE(w.AuswahlManager()->IsVisible());
             EXPECT_TRUE(w.Filter().Pilot);
             EXPECT_FALSE(w.Filter().Ort);
         }},
        {"the multi-model list's done",
         [](TVantorelMainDlg &w) {
             find<QAction>(&w, QStringLiteral("ModellListe"))->trigger();
             return SpotOf(w.AuswahlManager()->DoneButton());
         },
         [](TVantorelMainDlg &w) {
             EXPECT_FALSE(w.AuswahlManager()->IsVisible());
             EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
         }},
        {"the tool bar's back on a page",
         [](TVantorelMainDlg &w) {
             w.ShowTab(w.tabAppEinstellungen);
             return SpotOf(find<QWidget>(&w, QStringLiteral("btZurueck")));
         },
         [](TVantorelMainDlg &w) { EXPECT_EQ(w.ActiveTab(), w.tabUebersicht); }},
        {"the server-access page's QR view, the page scrolled down",
         [](TVantorelMainDlg &w) {
             w.EditFtpZugangsdaten(-1, true);
             edit(w, "edFtpServer")->setText(QStringLiteral("sftp.club.example"));
             edit(w, "edFtpBenutzer")->setText(QStringLiteral("club"));
             edit(w, "edFtpPasswort")->setText(QStringLiteral("pw#1"));
             edit(w, "edFtpPort")->setText(QStringLiteral("2222"));
             QScrollBar *bar =
                 find<QScrollArea>(&w, QStringLiteral("VertScrollBox1"))->verticalScrollBar();
             bar->setValue(bar->maximum());
             return SpotOf(find<QWidget>(&w, QStringLiteral("btShowBigFtpQrCode")));
         },
         [](TVantorelMainDlg &w) {
             EXPECT_EQ(w.ActiveTab(), w.tabFtpQrCode);
             EXPECT_FALSE(w.Vantorel()->HatStandardFTPDaten()) << "nothing is stored";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        TVantorelMainDlg &w = OpenSetUp(h);
        h.Dialogs().Clear();
        const QPoint at = c.open(w);
        QWidget *control = w.childAt(at);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible());
        QSignalSpy menuClicks(find<QToolButton>(&w, QStringLiteral("btMenu")),
                              &QToolButton::clicked);
        QSignalSpy scanClicks(find<QToolButton>(&w, QStringLiteral("btScanQR")),
                              &QToolButton::clicked);
        TapAt(&w, at);
        c.check(w);
        EXPECT_FALSE(SideMenu(w)->isVisible());
        EXPECT_EQ(menuClicks.count(), 0);
        EXPECT_EQ(scanClicks.count(), 0);
        EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
            << h.Dialogs().Messages().join(" | ").toStdString();
    }
}
