// One tap does one thing: taps handed to the real window as the window
// system hands them over (press and release to the top-level window, with
// its clock), on controls that go away under the finger (the pick lists,
// the side menu, page switches) and on what they uncover.
#include "PageTestSupport.h"

#include "Controls.h"
#include "TapGuard.h"
#include "VantorelHelper.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QToolButton>
#include <QWindow>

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

// A tap at that spot, `ms` after the release of the tap before by the
// window system's clock (the tap before went through QTest, which moved its
// clock on past the double-click time after that release).
void TapAfter(QWindow *window, QPoint at, int ms)
{
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(window, Qt::LeftButton, {}, at, ms);
}

void TapAfter(QWidget *window, QPoint at, int ms)
{
    TapAfter(window->windowHandle(), at, ms);
}

// A tap at that spot right after the tap before, as a quick finger taps
// twice: the window system pairs the two presses into a double click. It
// comes once the tap guard's settle time is over, so that what the tap
// before put under the finger takes it (sooner, it would be dropped).
void TapAgainAt(QWidget *window, QPoint at)
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    ASSERT_GT(interval, TTapGuard::kSettleMs + 20);
    TapAfter(window, at, (TTapGuard::kSettleMs + interval) / 2);
}

// At once, as a quick finger taps twice; and well after the changed screen
// could be seen.
constexpr int kAtOnceMs = 50;
constexpr int kSeenMs = TTapGuard::kSettleMs + 200;

// Counts the presses that reach a control or a window.
class PressCounter : public QObject {
  public:
    explicit PressCounter(QObject *control) : QObject(control)
    {
        control->installEventFilter(this);
    }
    int Presses() const { return fPresses; }

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            ++fPresses;
        return false;
    }

  private:
    int fPresses = 0;
};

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

// A site, a pilot and two models.
void SeedClub(WindowHarness &h)
{
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.AddModell(QStringLiteral("Easy Glider"));
    h.AddModell(QStringLiteral("Extra 300"));
}

// The window on what was seeded, its selection area open.
TVantorelMainDlg &OpenSeeded(WindowHarness &h)
{
    TVantorelMainDlg &w = h.Open();
    find<TExpander>(&w, QStringLiteral("ExpanderAuswahl"))->setExpanded(true);
    QTest::qWait(10);
    return w;
}

// The window on a site, a pilot and two models, its selection area open.
TVantorelMainDlg &OpenSetUp(WindowHarness &h)
{
    SeedClub(h);
    return OpenSeeded(h);
}

QWidget *SideMenu(TVantorelMainDlg &w)
{
    return find<QWidget>(&w, QStringLiteral("lbMenu"));
}

// The server-access page filled in (nothing stored) and scrolled to its end;
// gives its button that shows the QR code.
QWidget *ServerAccessScrolledDown(TVantorelMainDlg &w)
{
    w.EditFtpZugangsdaten(-1, true);
    edit(w, "edFtpServer")->setText(QStringLiteral("sftp.club.example"));
    edit(w, "edFtpBenutzer")->setText(QStringLiteral("club"));
    edit(w, "edFtpPasswort")->setText(QStringLiteral("pw#1"));
    edit(w, "edFtpPort")->setText(QStringLiteral("2222"));
    QScrollBar *bar = find<QScrollArea>(&w, QStringLiteral("VertScrollBox1"))->verticalScrollBar();
    bar->setValue(bar->maximum());
    return find<QWidget>(&w, QStringLiteral("btShowBigFtpQrCode"));
}

} // namespace

// A tick in the entry filter closes the list and uncovers the overview's
// list right under the finger. A second tap there within the double-click
// time is the first tap the overview's list gets: no double tap, so no side
// menu; and the filter keeps the one tick. By mouse, once the settle time is
// over, so that the list takes the tap as a plain one; and by finger right
// after (the window system makes mouse presses of touches that no control
// takes), dropped or taken as a plain tap depending on how long the tick's
// work took: either way no menu.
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

        const PressCounter reached(list->viewport());
        if (finger)
            TouchAt(&w, row);
        else
            TapAgainAt(&w, row);
        if (!finger) {
            EXPECT_EQ(reached.Presses(), 1) << "the list takes one plain press";
        }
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
         [](TVantorelMainDlg &w) { return SpotOf(ServerAccessScrolledDown(w)); },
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

namespace {

QPoint SpotOfBack(TVantorelMainDlg &w)
{
    TSubAuswahlManager *m = w.AuswahlManager();
    TapAt(&w, SpotOf(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt"))));
    EXPECT_TRUE(m->IsVisible());
    return SpotOf(m->BackButton());
}

// Ticks the first row of the open entry filter, which closes the list.
void TickFirstRow(TVantorelMainDlg &w)
{
    TSubAuswahlManager *m = w.AuswahlManager();
    TapAt(&w, SpotOfRow(m->ListBox(find<QWidget>(&w, QStringLiteral("AuswahlFilterArt"))), 0));
    ASSERT_FALSE(m->IsVisible());
    ASSERT_TRUE(w.Filter().Ort);
}

} // namespace

// The list's back button and the tool bar's menu button lie on one spot. A
// tick closes the list; a tap on the back button the user still saw, made
// at once, is dropped: the menu stays shut and the filter keeps the tick.
// Made once the closed list could be seen, it was meant for the menu.
TEST(OneTap, ATapOnTheBackButtonTheTickTookAwayOpensNoMenu)
{
    for (const int ms : {kAtOnceMs, kSeenMs}) {
        SCOPED_TRACE(ms);
        WindowHarness h;
        TVantorelMainDlg &w = OpenSetUp(h);
        const QPoint back = SpotOfBack(w);
        TickFirstRow(w);
        auto *menuButton = find<QToolButton>(&w, QStringLiteral("btMenu"));
        ASSERT_TRUE(UnderSpot(menuButton, back)) << "the menu button took the back button's spot";

        TapAfter(&w, back, ms);
        EXPECT_EQ(SideMenu(w)->isVisible(), ms == kSeenMs);
        EXPECT_FALSE(w.AuswahlManager()->IsVisible());
        EXPECT_TRUE(w.Filter().Ort) << "the tick stays";
        EXPECT_FALSE(w.Filter().Pilot);
    }
}

// On a busy machine the tick's work takes long and the list stays on the
// screen meanwhile: a tap made then was aimed at the list, however long
// after the tick; the settle time counts from when the work was done.
TEST(OneTap, ATapMadeWhileTheTicksWorkRanCountsFromItsEnd)
{
    constexpr int kWorkMs = 2000;
    const struct {
        int ms;
        bool menu;
    } taps[] = {{kWorkMs / 2, false},
                {kWorkMs + TTapGuard::kSettleMs / 2, false},
                {kWorkMs + kSeenMs, true}};
    for (const auto &tap : taps) {
        SCOPED_TRACE(tap.ms);
        WindowHarness h;
        TVantorelMainDlg &w = OpenSetUp(h);
        const QPoint back = SpotOfBack(w);
        QListWidget *list =
            w.AuswahlManager()->ListBox(find<QWidget>(&w, QStringLiteral("AuswahlFilterArt")));
        QObject::connect(list, &QListWidget::itemClicked, list,
                         [&h] { h.AdvanceTapClock(kWorkMs); });
        TickFirstRow(w);

        TapAfter(&w, back, tap.ms);
        EXPECT_EQ(SideMenu(w)->isVisible(), tap.menu);
        EXPECT_TRUE(w.Filter().Ort);
    }
}

// Every tap that puts another control where the finger is: a second tap at
// once on that spot reaches nothing and changes nothing; made once the new
// screen could be seen, it reaches the control that lies there now.
TEST(OneTap, ATapAtOnceOnWhatATapPutUnderTheFingerIsDropped)
{
    struct Case {
        const char *name;
        // Opens what the tap is for and gives the spot of the screen to tap.
        std::function<QPoint(TVantorelMainDlg &)> open;
    };
    const auto global = [](QWidget *control) {
        return control->mapToGlobal(control->rect().center());
    };
    int entry = -1;
    const auto remarkList = [&entry](TVantorelMainDlg &w) {
        w.Vantorel()->BemerkungsTexte() =
            QStringList{QStringLiteral("Schulung"), QStringLiteral("Motorlauf")};
        w.AuswahlManager()->SetMustReinitBemTexte(true);
        w.OpenEintrag(entry, false);
        auto *texts = find<QPushButton>(&w, QStringLiteral("AuswahlSonderTexte"));
        EXPECT_TRUE(waitUntil([&] { return texts->isVisible(); }));
        ClickInWindow(texts);
        EXPECT_TRUE(w.AuswahlManager()->IsVisible());
        return w.AuswahlManager()->ListBox(texts);
    };
    const auto modelList = [](TVantorelMainDlg &w) {
        find<QAction>(&w, QStringLiteral("ModellListe"))->trigger();
        EXPECT_TRUE(w.AuswahlManager()->IsVisible());
        return w.AuswahlManager();
    };
    const auto sideMenu = [](TVantorelMainDlg &w) {
        ClickInWindow(find<QToolButton>(&w, QStringLiteral("btMenu")));
        EXPECT_TRUE(SideMenu(w)->isVisible());
    };
    const Case cases[] = {
        {"the entry filter's button, which opens the list",
         [&](TVantorelMainDlg &w) {
             return global(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")));
         }},
        {"the entry filter's back",
         [&](TVantorelMainDlg &w) { return w.mapToGlobal(SpotOfBack(w)); }},
        {"a tick in the entry filter",
         [&](TVantorelMainDlg &w) {
             SpotOfBack(w);
             QListWidget *list =
                 w.AuswahlManager()->ListBox(find<QWidget>(&w, QStringLiteral("AuswahlFilterArt")));
             return w.mapToGlobal(SpotOfRow(list, 1));
         }},
        {"a remark text",
         [&](TVantorelMainDlg &w) { return w.mapToGlobal(SpotOfRow(remarkList(w), 0)); }},
        {"the remark list's back",
         [&](TVantorelMainDlg &w) {
             remarkList(w);
             return global(w.AuswahlManager()->BackButton());
         }},
        {"the multi-model selection's done",
         [&](TVantorelMainDlg &w) { return global(modelList(w)->DoneButton()); }},
        {"the multi-model selection's back",
         [&](TVantorelMainDlg &w) { return global(modelList(w)->BackButton()); }},
        {"a choice of the model drop-down",
         [&](TVantorelMainDlg &w) {
             auto *choice = find<QComboBox>(&w, QStringLiteral("cbModell"));
             choice->showPopup();
             EXPECT_TRUE(waitUntil([&] { return choice->view()->isVisible(); }));
             QAbstractItemView *view = choice->view();
             const int row = choice->currentIndex() == 0 ? 1 : 0;
             return view->viewport()->mapToGlobal(
                 view->visualRect(choice->model()->index(row, 0)).center());
         }},
        {"the tool bar's back on a page",
         [&](TVantorelMainDlg &w) {
             w.ShowTab(w.tabAppEinstellungen);
             return global(find<QWidget>(&w, QStringLiteral("btZurueck")));
         }},
        {"a side menu item that switches the page",
         [&](TVantorelMainDlg &w) {
             sideMenu(w);
             return global(find<QWidget>(&w, QStringLiteral("lbMenuAppEinstellungen")));
         }},
        {"the side menu's way back to the overview",
         [&](TVantorelMainDlg &w) {
             w.ShowTab(w.tabAppEinstellungen);
             sideMenu(w);
             return global(find<QWidget>(&w, QStringLiteral("lbMenuZurueck")));
         }},
        {"the server-access page's QR view, the page scrolled down",
         [&](TVantorelMainDlg &w) { return global(ServerAccessScrolledDown(w)); }},
    };
    // The window the window system hands a tap to: an open popup takes it.
    const auto windowFor = [](TVantorelMainDlg &w) {
        QWidget *popup = QApplication::activePopupWidget();
        return popup ? popup : static_cast<QWidget *>(&w);
    };
    // What the window shows, as far as a stray tap could change it.
    const auto state = [](TVantorelMainDlg &w) {
        const TSubAuswahlManager *m = w.AuswahlManager();
        const TFilterRec &f = w.Filter();
        return QStringList{
            w.ActiveTab()->objectName(),
            SideMenu(w)->isVisible() ? QStringLiteral("menu") : QStringLiteral("no menu"),
            m->IsVisible() ? m->Caption()->text() : QStringLiteral("no list"),
            QApplication::activePopupWidget() ? QStringLiteral("popup")
                                              : QStringLiteral("no popup"),
            QStringLiteral("filter %1%2%3").arg(f.Ort).arg(f.Pilot).arg(f.AktivePiloten),
            find<QComboBox>(&w, QStringLiteral("cbModell"))->currentText(),
            w.Vantorel()->HatStandardFTPDaten() ? QStringLiteral("access stored")
                                                : QStringLiteral("no access")}
            .join(QStringLiteral(" | "))
            .toStdString();
    };
    for (const Case &c : cases) {
        for (const int ms : {kAtOnceMs, kSeenMs}) {
            SCOPED_TRACE(std::string(c.name) + (ms == kAtOnceMs ? ", at once" : ", later"));
            WindowHarness h;
            SeedClub(h);
            entry = h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                                 EncodeDateTime(2026, 6, 13, 9, 0, 0), 0);
            TVantorelMainDlg &w = OpenSeeded(h);
            h.Dialogs().Clear();
            const QPoint spot = c.open(w);
            QWidget *window = windowFor(w);
            QWidget *tapped = QApplication::widgetAt(spot);
            ASSERT_NE(tapped, nullptr);
            TapAt(window, window->mapFromGlobal(spot));
            ASSERT_TRUE(waitUntil([&] { return !QApplication::activePopupWidget(); }));
            window = windowFor(w);
            QWidget *now = window->childAt(window->mapFromGlobal(spot));
            ASSERT_NE(now, nullptr);
            ASSERT_NE(now, tapped)
                << "the tap put another control there: " << now->metaObject()->className() << " "
                << now->objectName().toStdString();
            const std::string after = state(w);
            const PressCounter reached(now);

            TapAfter(window, window->mapFromGlobal(spot), ms);
            if (ms == kAtOnceMs) {
                EXPECT_EQ(reached.Presses(), 0);
                EXPECT_EQ(state(w), after);
            } else {
                EXPECT_EQ(reached.Presses(), 1);
            }
            EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
                << h.Dialogs().Messages().join(" | ").toStdString();
        }
    }
}

// What a tap left where it was, and the same control tapped again, take a
// tap at once as always: the tool bar stays when a side menu item switches
// the page, and a tick in the multi-model selection leaves the list open. A
// keyboard on the screen in a window of its own takes a tap at once after a
// tick, and the program's window takes one at once after a key of it.
TEST(OneTap, ATapAtOnceOnWhatStayedWorks)
{
    {
        SCOPED_TRACE("the menu button after a page switch from the side menu");
        WindowHarness h;
        TVantorelMainDlg &w = OpenSetUp(h);
        auto *menuButton = find<QToolButton>(&w, QStringLiteral("btMenu"));
        ClickInWindow(menuButton);
        ClickInWindow(find<QToolButton>(&w, QStringLiteral("lbMenuAppEinstellungen")));
        ASSERT_EQ(w.ActiveTab(), w.tabAppEinstellungen);
        ASSERT_FALSE(SideMenu(w)->isVisible());
        TapAfter(&w, SpotOf(menuButton), kAtOnceMs);
        EXPECT_TRUE(SideMenu(w)->isVisible());
    }
    {
        SCOPED_TRACE("the next model in the multi-model selection");
        WindowHarness h;
        TVantorelMainDlg &w = OpenSetUp(h);
        find<QAction>(&w, QStringLiteral("ModellListe"))->trigger();
        QListWidget *list =
            w.AuswahlManager()->ListBox(find<QWidget>(&w, QStringLiteral("cbModell")));
        ASSERT_TRUE(list->isVisible());
        ASSERT_EQ(list->count(), 2);
        TapAt(&w, SpotOfRow(list, 0));
        ASSERT_EQ(list->item(0)->checkState(), Qt::Checked);
        TapAfter(&w, SpotOfRow(list, 1), kAtOnceMs);
        EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        EXPECT_TRUE(list->isVisible());
    }
    {
        SCOPED_TRACE("a keyboard window after a tick, the menu button after a key");
        WindowHarness h;
        TVantorelMainDlg &w = OpenSetUp(h);
        const QPoint back = SpotOfBack(w);
        QWindow keyboard; // a window without widgets, as a keyboard on the screen has
        keyboard.setFlags(Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        keyboard.setGeometry(
            QRect(w.mapToGlobal(QPoint(0, w.height() / 2)), QSize(w.width(), w.height() / 2)));
        keyboard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&keyboard));
        const PressCounter keys(&keyboard);
        TickFirstRow(w);

        TapAfter(&keyboard, QPoint(20, 20), kAtOnceMs);
        EXPECT_EQ(keys.Presses(), 1);
        TapAfter(&w, back, kAtOnceMs);
        EXPECT_TRUE(SideMenu(w)->isVisible()) << "the menu button lay there when the key was hit";
        EXPECT_TRUE(w.Filter().Ort);
    }
}
