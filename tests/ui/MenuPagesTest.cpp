// The side menu, the page switch, the settings page with the interface
// language, the remark texts, the cleaning page and the app information, on
// the real window. With VANTOREL_SHOT_DIR set, the pages are saved there as
// pictures (run under a real X server to see the program's look).
#include "ClubTestSupport.h"
#include "PageTestSupport.h"

#include "AnsiCodec.h"
#include "AppStyle.h"
#include "Controls.h"
#include "DbQuery.h"
#include "IniFile.h"
#include "LanguageEditFrm.h"
#include "SprachenLib.h"
#include "VantorelHelper.h"
#include "Worker.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMutex>
#include <QPlainTextEdit>
#include <QSet>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>

namespace {

// Every language switch of a test ends in German: the language manager
// outlives the window.
struct GermanAfterwards {
    // Runs when the guard leaves scope, including after a failed ASSERT, so the next test starts
    // with German texts even though the window and its harness are already gone.
    ~GermanAfterwards() { Sprachmanager().SetLanguage(TAppLanguage::de); }
};

// The window as a picture; saved in VANTOREL_SHOT_DIR when it is set.
void Shot(TVantorelMainDlg &w, const QString &name)
{
    // Gives queued events, such as a pending repaint after the last click, a short moment to run,
    // so the picture shows the state the test just set.
    QTest::qWait(50);
    // grab() renders the widget into a pixmap; a null pixmap is reported with the picture's name,
    // whether or not it is saved.
    const QPixmap picture = w.grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    // With the variable unset or empty, nothing is written to disk; the grab check above still
    // runs.
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))))
            << name.toStdString();
    }
}

// Compares pages by object name, so a failing EXPECT prints readable names; ActiveTab() must not
// return null here.
QString Active(TVantorelMainDlg &w)
{
    return w.ActiveTab()->objectName();
}

// The list keeps the order in which findChildren returns the buttons, and MenuVisibility compares
// it in order, so the expected lists there must follow that order.
QStringList VisibleMenuItems(TVantorelMainDlg &w)
{
    QStringList shown;
    for (auto *item : find<QWidget>(&w, QStringLiteral("lbMenu"))->findChildren<QToolButton *>())
        if (item->isVisible())
            shown << item->objectName();
    return shown;
}

// Reads the texts straight from the list view's model; the view's model is assumed to be a
// QStringListModel.
QStringList ListTexts(TVantorelMainDlg &w)
{
    auto *view = find<QListView>(&w, QStringLiteral("lvBemerkungstexte"));
    return qobject_cast<QStringListModel *>(view->model())->stringList();
}

// Opens the settings file anew on each call, so it sees what is on disk, not a cached value. The
// default "-" keeps a missing key apart from the "0" and "1" the switches write.
QString GlobalKey(WindowHarness &h, const QString &key)
{
    return TIniFile(h.File(QStringLiteral("Vantorel.ini")))
        .ReadString(QStringLiteral("Global"), key, QStringLiteral("-"));
}

// Asks the database directly rather than the facade's cached entries, so it tells whether a row is
// really stored.
bool EintragExists(TVantorelMainDlg &w, int id)
{
    DbQuery query(w.Vantorel()->tbVantorel().Connection());
    query.SetSQL(QStringLiteral("select ID from tbVantorel where ID = :ID"));
    query.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
    query.Open();
    // RecordCount() greater than zero means at least one row has this ID; the query is closed
    // before returning.
    const bool found = query.RecordCount() > 0;
    query.Close();
    return found;
}

// Short form for the test tables below.
QDate Day(int y, int m, int d)
{
    return QDate(y, m, d);
}

// Generous: the machine may be busy; a worker that ends sooner ends the wait.
constexpr int kWorkerMs = 20000;

} // namespace

// --- the menu -------------------------------------------------------------------------------

TEST(MenuPages, MenuVisibility)
{
    // Every item of the full menu, in the order the menu's children are found; compared as a
    // whole, so an added, removed or reordered item changes this list.
    const QStringList full = {
        "lbMenuGelaende",         "lbMenuPiloten",         "lbMenuModell",
        "lbMenuEintragEdit",      "lbMenuImportXML",       "lbMenueFtpZugangsdaten",
        "lbMenuAppEinstellungen", "lbMenuAssis",           "lbMenuDrohnenKarte",
        "lbMenuDeleteData",       "lbMenuLinkDatenschutz", "lbMenuLizenzInfo",
        "lbMenuZurueck"};
    // A double tap on the entry list opens a reduced menu with only the entry edit and back items.
    const QStringList shortMenu = {"lbMenuEintragEdit", "lbMenuZurueck"};
    struct Case {
        const char *name;
        std::function<void(TVantorelMainDlg &)> open;
        bool timerRuns;
        // An empty list means the menu must stay hidden, and VisibleMenuItems is then not checked
        // at all.
        QStringList shown; // empty: the menu stays hidden
        // The toasts shown during the step, compared in full, so an unexpected toast also fails
        // the case.
        QStringList toasts;
    };
    // The double tap lands at 20,20 in the list's viewport; the test only needs an event on the
    // list area.
    const auto doubleTap = [](TVantorelMainDlg &w) {
        QTest::mouseDClick(find<QListView>(&w, QStringLiteral("lvVantorel"))->viewport(),
                           Qt::LeftButton, {}, QPoint(20, 20));
    };
    const auto menuButton = [](TVantorelMainDlg &w) { click(w, "btMenu"); };
    // The first two cases open the menu; the next two close it again by the same button; the last
    // one shows the menu is refused while the timer runs.
    const Case cases[] = {
        {"menu button", menuButton, false, full, {}},
        {"double tap on the list", doubleTap, false, shortMenu, {}},
        {"double tap, then the menu button closes",
         [&](TVantorelMainDlg &w) {
             doubleTap(w);
             click(w, "btMenu");
         },
         false,
         {},
         {}},
        {"menu button twice",
         [&](TVantorelMainDlg &w) {
             click(w, "btMenu");
             click(w, "btMenu");
         },
         false,
         {},
         {}},
        {"menu button while the timer runs", menuButton, true, {}, {"Timer ist noch aktiv!"}},
    };
    // Each case gets a fresh harness and window, so menu state, the timer and collected dialogs
    // cannot leak from one case into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.AddOrt(QStringLiteral("Nord"));
        h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        TVantorelMainDlg &w = h.Open();
        auto *timer = find<QTimer>(&w, QStringLiteral("Timer1"));
        // Started before the step so the menu button meets a running timer and answers with the
        // toast instead of the menu.
        if (c.timerRuns)
            timer->start();
        c.open(w);
        // Lets queued events after the clicks settle before visibility is read.
        QTest::qWait(10);
        auto *menu = find<QWidget>(&w, QStringLiteral("lbMenu"));
        EXPECT_EQ(menu->isVisible(), !c.shown.isEmpty());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(VisibleMenuItems(w), c.shown);
        }
        EXPECT_EQ(h.Dialogs().Toasts(), c.toasts);
        // Stopped in every case, so no timer event is left for a later window.
        timer->stop();
    }
}

TEST(MenuPages, MenuItemsShowTheirPagesAndCloseTheMenu)
{
    struct Case {
        const char *item;
        const char *page;
    };
    // Each menu item and the page it must show; the back item leads to the overview.
    const Case cases[] = {
        {"lbMenuGelaende", "tabOrt"},
        {"lbMenuPiloten", "tabPilot"},
        {"lbMenuModell", "tabModell"},
        {"lbMenuImportXML", "tabImport"},
        {"lbMenueFtpZugangsdaten", "tabFTPZugangsdaten"},
        {"lbMenuAppEinstellungen", "tabAppEinstellungen"},
        {"lbMenuDeleteData", "tabClean"},
        {"lbMenuLizenzInfo", "tabLizenzInfo"},
        {"lbMenuZurueck", "tabUebersicht"},
    };
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.AddModell(QStringLiteral("Segler"));
    TVantorelMainDlg &w = h.Open();
    auto *menu = find<QWidget>(&w, QStringLiteral("lbMenu"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // Before each click a page other than the target is shown: the overview when the target is
        // the app info, the app info otherwise. Only then does the final check prove that the item
        // switched the page.
        w.ShowTab(QString::fromLatin1(c.page) == QLatin1String("tabLizenzInfo") ? w.tabUebersicht
                                                                                : w.tabLizenzInfo);
        click(w, "btMenu");
        // Without the open menu, clicking the item would not test the menu path, so the case stops
        // here.
        ASSERT_TRUE(menu->isVisible());
        click(w, c.item);
        EXPECT_EQ(Active(w), QString::fromLatin1(c.page));
        // An item must both switch the page and close the menu.
        EXPECT_FALSE(menu->isVisible());
    }
}

TEST(MenuPages, AssistantStartsAfterTheMenuHasGone)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    int started = 0;
    bool menuHidden = false;
    // The hook records how often the setup assistant is started and whether the menu was already
    // hidden at that moment.
    w.OnStartErstEinrichtung = [&] {
        ++started;
        menuHidden = !find<QWidget>(&w, QStringLiteral("lbMenu"))->isVisible();
    };
    click(w, "btMenu");
    click(w, "lbMenuAssis");
    // Directly after the click the hook has not run yet: the start is deferred.
    EXPECT_EQ(started, 0); // not at once: after a delay
    // Waits up to the generous worker bound for exactly one start; a second start would keep the
    // count from ever matching here.
    ASSERT_TRUE(waitUntil([&] { return started == 1; }, kWorkerMs));
    EXPECT_TRUE(menuHidden);
}

TEST(MenuPages, LinksByLanguageAndThePrivacyNotice)
{
    GermanAfterwards german;
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question
    // The opener records the addresses handed to the desktop; given 0, opening succeeds, as the
    // missing error messages at the end show.
    const DesktopOpener opener(0);
    struct Case {
        int language;
        const char *url;
    };
    // Language indices as in the language choice; indices 1 and 3 give the same address, and so do
    // 2 and 4.
    const Case cases[] = {
        {0, "https://maptool-dipul.dfs.de/?language=de"},
        {1, "https://maptool-dipul.dfs.de/?language=en"},
        {2, "https://drones.enaire.es/"},
        {3, "https://maptool-dipul.dfs.de/?language=en"},
        {4, "https://drones.enaire.es/"},
    };
    auto *language = find<QComboBox>(&w, QStringLiteral("cbLanguage"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        language->setCurrentIndex(c.language);
        // Cleared per case, so first() is the address this click opened.
        opener.Clear();
        click(w, "btMenu");
        click(w, "lbMenuDrohnenKarte");
        // Opening happens after the click, not within it, so the test polls until an address
        // arrives.
        ASSERT_TRUE(waitUntil([&] { return !opener.Opened().isEmpty(); }));
        EXPECT_EQ(opener.Opened().first(), QString::fromLatin1(c.url));
    }
    // Back to the first language, so the privacy checks below run in it.
    language->setCurrentIndex(0);

    // The privacy notice: a file shipped next to the program, from the menu
    // and from the app-info page.
    const QString notice = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("Datenschutzerklaerung.html"));
    // The notice file must ship in the program's directory; the test stops if it cannot be read.
    QFile file(notice);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Datenschutzerklärung")));
    for (const char *button : {"lbMenuLinkDatenschutz", "btLinkDatenschutz"}) {
        SCOPED_TRACE(button);
        opener.Clear();
        // The menu item needs the menu opened first; the other button sits on the app-info page,
        // which is shown instead.
        if (QString::fromLatin1(button).startsWith(QStringLiteral("lbMenu")))
            click(w, "btMenu");
        else
            w.ShowTab(w.tabLizenzInfo);
        click(w, button);
        ASSERT_TRUE(waitUntil([&] { return !opener.Opened().isEmpty(); }));
        // Both paths open the same local file path that was read above.
        EXPECT_EQ(opener.Opened().first(), notice);
    }
    // An error message about opening would arrive after the click; the wait makes sure one would
    // have been collected before the check.
    QTest::qWait(50); // a failure would be told by now
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
}

// No browser on the machine (the opener finds no program), or no opener at
// all: the user is told, in the interface language, with the address to
// open by hand.
TEST(MenuPages, ALinkTheDesktopCannotOpenIsToldWithItsAddress)
{
    GermanAfterwards german;
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question
    const QString notice = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("Datenschutzerklaerung.html"));
    auto *language = find<QComboBox>(&w, QStringLiteral("cbLanguage"));
    struct Case {
        std::optional<int> opener;
        int language;
        const char *item;
        QString message;
    };
    // The opener value 3 makes opening fail, an empty optional installs no opener. The message is
    // "Fehler: " or "Error: " with the title, then the address on a second line; at index 2 the
    // map case expects the English wording.
    const Case cases[] = {
        {3, 0, "lbMenuLinkDatenschutz", QStringLiteral("Fehler: Datenschutzerklärung\n") + notice},
        {3, 0, "btLinkDatenschutz", QStringLiteral("Fehler: Datenschutzerklärung\n") + notice},
        {std::nullopt, 0, "lbMenuLinkDatenschutz",
         QStringLiteral("Fehler: Datenschutzerklärung\n") + notice},
        {3, 1, "lbMenuLinkDatenschutz", QStringLiteral("Error: Privacy policy\n") + notice},
        {3, 2, "lbMenuDrohnenKarte",
         QStringLiteral("Error: ENAIRE Drones\nhttps://drones.enaire.es/")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.opener ? " opener fails" : " no opener"));
        // Created per case, so each case runs with its own opener behaviour and a fresh record.
        const DesktopOpener opener(c.opener);
        language->setCurrentIndex(c.language);
        // Cleared after the language change, so only the message caused by this click is counted.
        h.Dialogs().Clear();
        if (QString::fromLatin1(c.item).startsWith(QStringLiteral("lbMenu")))
            click(w, "btMenu");
        else
            w.ShowTab(w.tabLizenzInfo);
        click(w, c.item);
        // The message can come late, after the opener reports failure, hence a ten-second bound.
        ASSERT_TRUE(waitUntil([&] { return !h.Dialogs().Messages().isEmpty(); }, 10000));
        // Exactly one message: no second report and no extra dialog.
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{c.message});
        if (c.opener) {
            // With a failing opener, it was asked exactly once; with no opener there is nothing to
            // count.
            EXPECT_EQ(opener.Opened().size(), 1);
        }
    }
    // Leaves the first language selected for the remaining code of the test.
    language->setCurrentIndex(0);
}

TEST(MenuPages, AppInfoShowsVersionAndInstallationId)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    w.ShowTab(w.tabLizenzInfo);
    // The installation ID must exist once the window is open; an empty one would make the label
    // check meaningless.
    const QString guid = w.Vantorel()->AppGuid();
    ASSERT_FALSE(guid.isEmpty());
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbGeraeteId"))->text(),
              QStringLiteral("Gerät ID: ") + guid);
    EXPECT_TRUE(find<QLabel>(&w, QStringLiteral("lbAppVersion"))
                    ->text()
                    .startsWith(QStringLiteral("App-")));
    EXPECT_TRUE(find<QLabel>(&w, QStringLiteral("lbAppVersion"))
                    ->text()
                    .contains(w.Vantorel()->GetAppVersion()));
    // The licence text begins with its title line.
    const QString lizenz = find<QPlainTextEdit>(&w, QStringLiteral("memLizenzInfo"))->toPlainText();
    EXPECT_TRUE(lizenz.startsWith(QStringLiteral("Vantorel Lizenzinformationen\n")))
        << lizenz.toStdString();
    // No carriage returns: line ends in the shown text are plain line feeds.
    EXPECT_FALSE(lizenz.contains(u'\r'));
}

// --- the page switch ------------------------------------------------------------------------

TEST(MenuPages, PageSwitchFollowsThePage)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    TVantorelMainDlg &w = h.Open();
    auto *back = find<QWidget>(&w, QStringLiteral("btZurueck"));
    auto *auswahl = find<QWidget>(&w, QStringLiteral("ExpanderAuswahl"));
    // A marker text that only the page switches below can replace; after them the label must read
    // "Info:" again.
    find<QLabel>(&w, QStringLiteral("lbExportInfo"))->setText(QStringLiteral("alt"));
    // The overview comes in the middle, so it is checked after and before other pages, not only at
    // the start or end.
    for (QWidget *page :
         {static_cast<QWidget *>(w.tabAppEinstellungen), static_cast<QWidget *>(w.tabUnterschrift),
          static_cast<QWidget *>(w.tabUebersicht), static_cast<QWidget *>(w.tabPilot),
          static_cast<QWidget *>(w.tabClean)}) {
        SCOPED_TRACE(page->objectName().toStdString());
        w.ShowTab(page);
        // The back button is shown on every page but the overview, and the selection expander only
        // on the overview.
        const bool overview = page == w.tabUebersicht;
        EXPECT_EQ(back->isVisible(), !overview);
        EXPECT_EQ(auswahl->isVisible(), overview);
    }
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbExportInfo"))->text(), QStringLiteral("Info:"));

    // The back button leaves any page for the overview and closes the menu.
    click(w, "btMenu");
    // Pressed while the menu is open and a non-overview page is shown.
    click(w, "btZurueck");
    EXPECT_EQ(Active(w), QStringLiteral("tabUebersicht"));
    // The back button also hides the menu, not only the page.
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("lbMenu"))->isVisible());
}

// Leaving the entry page by the back button drops a new entry: nothing is
// left that a later save could write. A stored entry stays cached and stored.
TEST(MenuPages, BackFreesANewUnsavedEntryAndKeepsAStoredOne)
{
    WindowHarness h;
    const int nord = h.AddOrt(QStringLiteral("Nord"));
    const int anna = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    const int segler = h.AddModell(QStringLiteral("Segler"));
    const int stored = h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                                    EncodeDateTime(2026, 6, 13, 9, 0, 0), 0);
    TVantorelMainDlg &w = h.Open();
    selectId(w, "cbGelaende", nord);
    selectId(w, "cbPilot", anna);
    selectId(w, "cbModell", segler);
    // ID -1 opens a new, unsaved entry with the site, pilot and model chosen above.
    w.OpenEintrag(-1, false);
    // On failure, the active page and all collected messages are printed to show why the entry
    // page was not reached.
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag)
        << Active(w).toStdString() << " " << h.Dialogs().Messages().join(u'|').toStdString();
    // Counts the rows stored in the database, independent of the facade's cache.
    const auto rows = [&] {
        DbQuery query(w.Vantorel()->tbVantorel().Connection());
        query.SetSQL(QStringLiteral("select ID from tbVantorel"));
        query.Open();
        const qint64 count = query.RecordCount();
        query.Close();
        return count;
    };
    const qint64 before = rows();
    click(w, "btZurueck");
    EXPECT_EQ(Active(w), QStringLiteral("tabUebersicht"));
    // After back, the window holds no entry ID; -1 marks a new or missing entry here.
    EXPECT_EQ(w.EintragId(), -1);
    // No new entry with ID -1 remains in the facade's list, so nothing is left to write.
    for (const auto &eintrag : w.Vantorel()->Eintraege())
        EXPECT_NE(eintrag->ID(), -1);
    // The save button is clicked only if it exists; whether it exists or not, no row may be added.
    if (auto *save = find<QAbstractButton>(&w, QStringLiteral("btEintragSpeichern")))
        save->click();
    EXPECT_EQ(rows(), before);

    // A stored entry takes the same back path but must not be dropped.
    w.OpenEintrag(stored, false);
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    click(w, "btZurueck");
    bool cached = false;
    for (const auto &eintrag : w.Vantorel()->Eintraege())
        cached = cached || eintrag->ID() == stored;
    EXPECT_TRUE(cached);
    // Still stored, and the row count is unchanged by both back presses.
    EXPECT_TRUE(EintragExists(w, stored));
    EXPECT_EQ(rows(), before);
}

// --- settings -------------------------------------------------------------------------------

TEST(MenuPages, SwitchesWriteTheirSettingsKeys)
{
    struct Case {
        const char *control;
        const char *key;
        // Pointer to the facade getter that mirrors the switch.
        bool (TVantorel::*property)() const;
    };
    const Case cases[] = {
        {"SwitchTimermodus", "ShowTimerMode", &TVantorel::ShowModeTimer},
        {"SwitchShowDlgByNewFlugleiter", "ShowDlgByNewFlugleiter",
         &TVantorel::ShowDlgByNewFlugleiter},
        {"SwitchExOrderByFlugleiter", "ExportOrderByFlugleiter", &TVantorel::ExOrderByFlugleiter},
        {"SwitchAutoFtpUpload", "AutomatischerFtpUpload", &TVantorel::AutomatischerFtpUpload},
        {"SwitchPrintModellbezeichnung", "PrintModellbezeichnung",
         &TVantorel::PrintModellbezeichnung},
    };
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    click(w, "btMenu");
    // All switches sit on the settings page, which is opened through the menu.
    click(w, "lbMenuAppEinstellungen");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        auto *toggle = find<QAbstractButton>(&w, QString::fromLatin1(c.control));
        ASSERT_NE(toggle, nullptr);
        // Works from whatever state the switch starts in, so the test does not depend on the
        // default settings.
        const bool before = toggle->isChecked();
        EXPECT_EQ((w.Vantorel()->*c.property)(), before);
        toggle->click();
        EXPECT_EQ((w.Vantorel()->*c.property)(), !before);
        // The file holds "1" for on and "0" for off, read from disk after each click.
        EXPECT_EQ(GlobalKey(h, QString::fromLatin1(c.key)),
                  !before ? QStringLiteral("1") : QStringLiteral("0"));
        // The second click restores the starting state, so the next case and the final page check
        // are not affected.
        toggle->click();
        EXPECT_EQ(GlobalKey(h, QString::fromLatin1(c.key)),
                  before ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Toggling switches never leaves the settings page.
    EXPECT_EQ(Active(w), QStringLiteral("tabAppEinstellungen"));
}

TEST(MenuPages, SwitchesStartFromTheSettingsAndTheTimerSwitchShowsTheTimerTab)
{
    WindowHarness h;
    // Values seeded before Open: the switches must show them at start, not their defaults.
    h.Seed().SetShowModeTimer(true);
    h.Seed().SetPrintModellbezeichnung(true);
    h.Seed().SetAutomatischerFtpUpload(false);
    TVantorelMainDlg &w = h.Open();
    auto *modes = find<QTabWidget>(&w, QStringLiteral("tabControlEingabeMode"));
    auto *timerTab = find<QWidget>(&w, QStringLiteral("tabModeTimer"));
    EXPECT_TRUE(find<QAbstractButton>(&w, QStringLiteral("SwitchTimermodus"))->isChecked());
    EXPECT_TRUE(
        find<QAbstractButton>(&w, QStringLiteral("SwitchPrintModellbezeichnung"))->isChecked());
    EXPECT_FALSE(find<QAbstractButton>(&w, QStringLiteral("SwitchAutoFtpUpload"))->isChecked());
    // With the timer mode on at start, the timer tab is visible among the input modes.
    EXPECT_TRUE(modes->isTabVisible(modes->indexOf(timerTab)));

    // The timer tab is made current so that hiding it must move the selection.
    modes->setCurrentWidget(timerTab);
    w.ShowTab(w.tabAppEinstellungen);
    click(w, "SwitchTimermodus");
    // Switching the timer mode off hides the tab and moves the selection to the model tab.
    EXPECT_FALSE(modes->isTabVisible(modes->indexOf(timerTab)));
    EXPECT_EQ(modes->currentWidget()->objectName(), QStringLiteral("tabModeModell"));
    click(w, "SwitchTimermodus");
    EXPECT_TRUE(modes->isTabVisible(modes->indexOf(timerTab)));
    // Switching it back on shows the tab again but does not reselect it.
    EXPECT_EQ(modes->currentWidget()->objectName(), QStringLiteral("tabModeModell"));
}

namespace {

// Item texts in row order.
QStringList ItemTexts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Entry texts in index order.
QStringList ItemTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// TranslateStr uses the active language at the time of the call, so this must be called after the
// switch it is compared against.
QStringList Translated(const QStringList &german)
{
    QStringList texts;
    for (const QString &text : german)
        texts << TranslateStr(text);
    return texts;
}

// The texts the facade fills a choice with in the active language.
QStringList FreshFill(TVantorel &vantorel, void (TVantorel::*fill)(QComboBox *))
{
    // A throwaway box filled by the facade in the active language; the window's boxes are compared
    // to this.
    QComboBox box;
    (vantorel.*fill)(&box);
    return ItemTexts(&box);
}

} // namespace

TEST(MenuPages, EnglishRetranslatesTheWindowAndKeepsThePage)
{
    GermanAfterwards german;
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    TVantorelMainDlg &w = h.Open();
    auto *ftpGelaende = find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"));
    auto *typen = find<QListWidget>(&w, QStringLiteral("lbModellTypen"));
    auto *motoren = find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"));
    auto *frequenz = find<QComboBox>(&w, QStringLiteral("cbFrequenz"));
    auto *gewicht = find<QComboBox>(&w, QStringLiteral("cbGewichtsklasse"));
    auto *lizenz = find<QPlainTextEdit>(&w, QStringLiteral("memLizenzInfo"));
    auto *language = find<QComboBox>(&w, QStringLiteral("cbLanguage"));
    // Both checks stop the test unless it starts with German texts, so the snapshots below are
    // German.
    ASSERT_EQ(ftpGelaende->itemText(0), QStringLiteral("Standard"));
    ASSERT_EQ(typen->item(0)->text(), QStringLiteral("Motorflugzeug"));
    // Snapshots of the German texts, compared after the switch and again after returning.
    const QStringList typenDe = ItemTexts(typen);
    const QStringList motorenDe = ItemTexts(motoren);
    const QStringList frequenzDe = ItemTexts(frequenz);
    const QStringList gewichtDe = ItemTexts(gewicht);
    const QString lizenzDe = lizenz->toPlainText();
    // What the user has chosen on the pages survives the switch.
    typen->item(1)->setCheckState(Qt::Checked);
    gewicht->setCurrentIndex(2);

    click(w, "btMenu");
    click(w, "lbMenuAppEinstellungen");
    // Index 1 is written as "1" under the key Sprache and makes the manager's language English.
    language->setCurrentIndex(1);
    EXPECT_EQ(Active(w), QStringLiteral("tabAppEinstellungen"));
    EXPECT_EQ(GlobalKey(h, QStringLiteral("Sprache")), QStringLiteral("1"));
    EXPECT_EQ(Sprachmanager().GetLanguage(), TAppLanguage::en);
    EXPECT_EQ(ftpGelaende->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(ftpGelaende->itemText(ftpGelaende->count() - 1), QStringLiteral("Guest access"));
    // The list equals the German texts run through TranslateStr; the check below makes sure the
    // translation really changed them.
    EXPECT_EQ(ItemTexts(typen), Translated(typenDe));
    EXPECT_NE(ItemTexts(typen), typenDe);
    EXPECT_EQ(ItemTexts(motoren), Translated(motorenDe));
    EXPECT_NE(ItemTexts(motoren), motorenDe);
    // These boxes must match what the facade fills in the new language.
    EXPECT_EQ(ItemTexts(frequenz), FreshFill(*w.Vantorel(), &TVantorel::FillComboFrequenz));
    EXPECT_EQ(ItemTexts(gewicht), FreshFill(*w.Vantorel(), &TVantorel::FillComboGewichtsCodes));
    EXPECT_NE(ItemTexts(gewicht), gewichtDe);
    EXPECT_EQ(typen->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(gewicht->currentIndex(), 2);
    // The first licence line is the translated title; the line count stays as in German, so only
    // the words change.
    EXPECT_EQ(lizenz->toPlainText().split(u'\n').first(),
              TranslateStr(QStringLiteral("Vantorel Lizenzinformationen")));
    EXPECT_NE(lizenz->toPlainText(), lizenzDe);
    EXPECT_EQ(lizenz->toPlainText().count(u'\n'), lizenzDe.count(u'\n'));
    // The menu item text is retranslated too, not only the page contents.
    EXPECT_EQ(find<QToolButton>(&w, QStringLiteral("lbMenuAppEinstellungen"))->text(),
              TranslateStr(QStringLiteral("App Einstellungen")));

    // Through English to Spanish and back to German: every text is German again.
    language->setCurrentIndex(2);
    // After the switch to index 2, Translated uses that language.
    EXPECT_EQ(ItemTexts(typen), Translated(typenDe));
    // Back to German: every snapshot must match exactly, page and texts alike.
    language->setCurrentIndex(0);
    EXPECT_EQ(Active(w), QStringLiteral("tabAppEinstellungen"));
    EXPECT_EQ(ftpGelaende->itemText(0), QStringLiteral("Standard"));
    EXPECT_EQ(ItemTexts(typen), typenDe);
    EXPECT_EQ(ItemTexts(motoren), motorenDe);
    EXPECT_EQ(ItemTexts(frequenz), frequenzDe);
    EXPECT_EQ(ItemTexts(gewicht), gewichtDe);
    EXPECT_EQ(lizenz->toPlainText(), lizenzDe);
    EXPECT_EQ(find<QToolButton>(&w, QStringLiteral("lbMenuAppEinstellungen"))->text(),
              QStringLiteral("App Einstellungen"));
}

TEST(MenuPages, LanguageSwitchKeepsTheServerPageAndItsSite)
{
    GermanAfterwards german;
    WindowHarness h;
    const int nord = h.AddOrt(QStringLiteral("Nord"));
    h.AddOrt(QStringLiteral("Süd"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    TVantorelMainDlg &w = h.Open();
    // Opens the server access page for the site "Nord"; the second argument is passed as true.
    w.EditFtpZugangsdaten(nord, true);
    ASSERT_EQ(Active(w), QStringLiteral("tabFTPZugangsdaten"));
    auto *ftpGelaende = find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"));
    ASSERT_EQ(ftpGelaende->currentData().toInt(), nord);
    // The assistant borrows the choice; the switch works wherever it sits.
    find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(1);
    // After the switch the page is still active and the chosen site is kept by its data.
    EXPECT_EQ(Active(w), QStringLiteral("tabFTPZugangsdaten"));
    EXPECT_EQ(ftpGelaende->currentData().toInt(), nord);
    // The first entry is retranslated.
    EXPECT_EQ(ftpGelaende->itemText(0), QStringLiteral("Default"));
}

TEST(MenuPages, LanguageChoiceSitsInItsOwnRow)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    auto *row = find<QWidget>(&w, QStringLiteral("AppEinstItemSprache"));
    ASSERT_NE(row, nullptr);
    // The choice sits directly in its row, and the row in the settings page.
    EXPECT_EQ(find<QComboBox>(&w, QStringLiteral("cbLanguage"))->parentWidget(), row);
    EXPECT_TRUE(row->isAncestorOf(w.cbLanguage));
    EXPECT_TRUE(w.tabAppEinstellungen->isAncestorOf(row));
    // Six language entries; the last is the custom language read from a file.
    EXPECT_EQ(w.cbLanguage->count(), 6);
    EXPECT_EQ(w.cbLanguage->itemText(5), QStringLiteral("Custom (Extern Language)"));
}

// While the custom language is edited the window speaks German; when the
// editor closes, the edited file takes effect at once.
TEST(MenuPages, LanguageEditorOpensInGermanAndTheEditedLanguageFollows)
{
    GermanAfterwards german;
    WindowHarness h;
    // Writes the custom language file: each German template text maps to the same text with the
    // prefix, with CRLF between lines, encoded as UTF-8.
    const auto writeCustom = [&](const QString &prefix) {
        QStringList lines;
        for (const QString &text : Sprachmanager().DeutscheVorlage())
            lines << text + u'=' + prefix + text;
        QFile file(h.File(QStringLiteral("Language_Custom.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QStringLiteral("\r\n")).toUtf8());
    };
    // Written before Open, so the "A:" texts are the ones in place when index 5 is chosen.
    writeCustom(QStringLiteral("A:"));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question
    auto *item = find<QToolButton>(&w, QStringLiteral("lbMenuAppEinstellungen"));
    w.ShowTab(w.tabAppEinstellungen);
    // Index 5 selects the custom language; its file gives the menu item the "A:" text.
    find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(5);
    ASSERT_EQ(item->text(), QStringLiteral("A:App Einstellungen"));

    click(w, "btLanguageEdit");
    TLanguageDlg *editor = nullptr;
    // The editor is found as a visible top-level dialog of its type; if several are visible, the
    // last one found is used.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TLanguageDlg *>(top); dialog && dialog->isVisible())
            editor = dialog;
    ASSERT_NE(editor, nullptr);
    // While the editor is open the window speaks German, and the page does not change.
    EXPECT_EQ(item->text(), QStringLiteral("App Einstellungen"));
    EXPECT_EQ(Active(w), QStringLiteral("tabAppEinstellungen"));
    // Replaces the file as the editor would save it, before the editor is closed.
    writeCustom(QStringLiteral("B:")); // as the editor saves it
    editor->reject();
    QTest::qWait(10);
    // Closing the editor, even by reject, loads the custom file again, so the "B:" texts show at
    // once.
    EXPECT_EQ(item->text(), QStringLiteral("B:App Einstellungen"));
    EXPECT_EQ(Active(w), QStringLiteral("tabAppEinstellungen"));

    // Another language stays as it is while the editor is open.
    find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(1);
    // With English selected, opening the editor leaves the texts as they are.
    click(w, "btLanguageEdit");
    // Taken while the editor is open; it must differ from the German text and stay the same after
    // closing.
    const QString english = item->text();
    EXPECT_NE(english, QStringLiteral("App Einstellungen"));
    // Closes every visible editor, so no dialog outlives the test.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TLanguageDlg *>(top); dialog && dialog->isVisible())
            dialog->reject();
    QTest::qWait(10);
    EXPECT_EQ(item->text(), english);
}

// Workers translate texts while the user switches the language: each text
// they get is the German one or one of its translations, never garbage.
TEST(MenuPages, LanguageSwitchWhileAWorkerTranslates)
{
    GermanAfterwards german;
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    auto *language = find<QComboBox>(&w, QStringLiteral("cbLanguage"));
    // Allowed results: the German word and its translation in each of the indices 1 to 4,
    // collected by switching there and back.
    QSet<QString> allowed{QStringLiteral("Speichern")};
    for (int i = 1; i <= 4; ++i) {
        language->setCurrentIndex(i);
        allowed << TranslateStr(QStringLiteral("Speichern"));
        language->setCurrentIndex(0);
    }
    // Atomics, because the worker thread reads the stop flag and both threads touch the counters.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> calls{0};
    // Unexpected texts are gathered under the mutex, since the worker writes the set.
    QSet<QString> seen;
    QMutex seenLock;
    // Start must accept the job; the loop then translates until told to stop.
    ASSERT_TRUE(w.Worker()->Start([&] {
        while (!stop) {
            const QString text = TranslateStr(QStringLiteral("Speichern"));
            ++calls;
            // Any text outside the allowed set counts as wrong and is kept for the failure
            // message.
            if (!allowed.contains(text)) {
                ++wrong;
                QMutexLocker lock(&seenLock);
                seen << text;
            }
        }
    }));
    // Six rounds over five languages, 30 switches in all, each followed by a short wait so the
    // worker runs in between.
    for (int round = 0; round < 6; ++round)
        for (int i : {1, 2, 3, 4, 0}) {
            language->setCurrentIndex(i);
            QTest::qWait(1);
        }
    stop = true;
    // The worker must end within the bound after the stop flag is set.
    ASSERT_TRUE(waitUntil([&] { return !w.Worker()->IsRunning(); }, kWorkerMs));
    // At least one translation happened, otherwise the zero wrong count would prove nothing.
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << QStringList(seen.values()).join(u'|').toStdString();
}

// --- remark texts ---------------------------------------------------------------------------

TEST(MenuPages, RemarkTextsAreSavedInTheFilesEncoding)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QByteArray bom;
        // Decodes the saved bytes without their mark; lambdas without captures convert to this
        // function pointer.
        QString (*decode)(const QByteArray &);
    };
    const auto utf8 = [](const QByteArray &b) { return QString::fromUtf8(b); };
    const auto utf16 = [](const QByteArray &b) {
        // The byte length is halved to get the number of UTF-16 code units.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
    };
    const auto ansi = [](const QByteArray &b) { return AnsiCodec::Decode(b); };
    // Three texts with CRLF line ends, including one after the last line.
    const QString texte = QStringLiteral("Überflug\r\nGastpilot\r\nWindenstart\r\n");
    QByteArray utf16Bytes("\xFF\xFE", 2);
    // After the mark come the raw UTF-16 code units of the texts.
    utf16Bytes += QByteArray(reinterpret_cast<const char *>(texte.utf16()), texte.size() * 2);
    // One case without a mark in the ANSI codec, and one each with the UTF-8 and the UTF-16 mark.
    const Case cases[] = {
        {"ANSI", AnsiCodec::Encode(texte), {}, ansi},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + texte.toUtf8(), "\xEF\xBB\xBF", utf8},
        {"UTF-16 with mark", utf16Bytes, QByteArray("\xFF\xFE", 2), utf16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        // Written before Open, so the window loads these bytes.
        const QString fileName = h.File(QStringLiteral("VantorelTexte.txt"));
        {
            QFile file(fileName);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear(); // the first-run question
        w.ShowTab(w.tabAppEinstellungen);
        click(w, "btEditBemerkungstexte");
        ASSERT_EQ(Active(w), QStringLiteral("tabBemerkungstexte"));
        // Loading strips the mark and the line ends, leaving three texts.
        ASSERT_EQ(ListTexts(w), (QStringList{"Überflug", "Gastpilot", "Windenstart"}));
        auto *view = find<QListView>(&w, QStringLiteral("lvBemerkungstexte"));

        // Edit the first, add one (typed with blanks: kept as entered), delete the second.
        h.Dialogs().AnswerInput(true, QStringLiteral("Überflug mit Beobachter"));
        // Emitting clicked on the first row opens its edit prompt.
        view->clicked(view->model()->index(0, 0));
        QTest::qWait(10);
        h.Dialogs().AnswerInput(true, QStringLiteral("  Schlepp  "));
        click(w, "ImageAddText");
        QTest::qWait(10);
        // Selecting the second row and answering Yes deletes it; the delete button acts on the
        // current row.
        view->setCurrentIndex(view->model()->index(1, 0));
        h.Dialogs().Answer(QMessageBox::Yes);
        click(w, "ImageDeleteText");
        QTest::qWait(10);
        // Exactly one question, naming the text in quotes, with No as default and a warning icon.
        ASSERT_EQ(h.Dialogs().Questions().size(), 1u);
        EXPECT_EQ(h.Dialogs().Questions().front().text,
                  QStringLiteral("Text löschen? \"Gastpilot\""));
        EXPECT_EQ(h.Dialogs().Questions().front().defaultButton, QMessageBox::No);
        EXPECT_EQ(h.Dialogs().Questions().front().icon, QMessageBox::Warning);
        // The edited text stays first, the deleted one is gone, and the new one, blanks and all,
        // is appended.
        const QStringList expected = {"Überflug mit Beobachter", "Windenstart", "  Schlepp  "};
        EXPECT_EQ(ListTexts(w), expected);

        // Nothing is written before "Speichern".
        QFile before(fileName);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        EXPECT_EQ(before.readAll(), c.bytes);
        before.close();

        // Reset first, so the next check proves the save sets the flag.
        w.AuswahlManager()->SetMustReinitBemTexte(false);
        click(w, "btSaveBemerkungstexte");
        // Saving leads to the overview and hands the new texts to the facade.
        EXPECT_EQ(Active(w), QStringLiteral("tabUebersicht"));
        EXPECT_TRUE(w.AuswahlManager()->MustReinitBemTexte());
        EXPECT_EQ(w.Vantorel()->BemerkungsTexte(), expected);
        QFile after(fileName);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray bytes = after.readAll();
        // The mark of the original file is kept; a file without one gets no UTF-8 mark either.
        ASSERT_TRUE(bytes.startsWith(c.bom));
        if (c.bom.isEmpty()) {
            EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        }
        // The body decodes to the texts joined by CRLF plus a final CRLF, in the file's own
        // encoding.
        EXPECT_EQ(c.decode(bytes.mid(c.bom.size())),
                  expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
}

// Remark texts nobody has changed are the program's own: they speak the
// interface language, whichever language wrote them. An installation whose
// file holds another language's defaults has them in its own from the
// start, in the file's encoding, and a switch on the settings page writes
// them anew. Texts a user changed stay as they are, to the byte.
TEST(MenuPages, UntouchedRemarkTextsFollowTheLanguageAndChangedOnesStay)
{
    // The German defaults; the variants below count as changed by a user.
    const QStringList de = DefaultRemarkTexts(TAppLanguage::de);
    QStringList changed = de;
    // Replacing the third text makes the file no longer match any defaults.
    changed[2] = QStringLiteral("Gastpilot (Verein Nord)");
    QStringList reordered = de;
    // The same texts in another order also count as changed.
    reordered.swapItemsAt(0, 1);
    const QByteArray utf8Mark("\xEF\xBB\xBF");
    struct Case {
        const char *name;
        // A default QByteArray is null, which means no file; the empty-file case uses
        // QByteArray(""), empty but not null, so a zero-byte file is written.
        QByteArray file; // empty: no file before the first start
        TAppLanguage stored;
        // When set, the expected texts right after the start; when empty, the file must stay byte
        // for byte as written.
        QStringList atStart; // empty: the file stays as it is throughout
        TAppLanguage switchTo;
    };
    const Case cases[] = {
        {"a new installation", {}, TAppLanguage::de, de, TAppLanguage::it},
        {"German defaults in an English installation", AnsiCodec::Encode(AsRemarkTextsFile(de)),
         TAppLanguage::en, DefaultRemarkTexts(TAppLanguage::en), TAppLanguage::es},
        {"Spanish defaults with a mark in a German installation",
         utf8Mark + AsRemarkTextsFile(DefaultRemarkTexts(TAppLanguage::es)).toUtf8(),
         TAppLanguage::de, de, TAppLanguage::ca},
        {"one text changed",
         AnsiCodec::Encode(AsRemarkTextsFile(changed)),
         TAppLanguage::en,
         {},
         TAppLanguage::it},
        {"a text added",
         AnsiCodec::Encode(AsRemarkTextsFile(de + QStringList{"Windenstart"})),
         TAppLanguage::en,
         {},
         TAppLanguage::it},
        {"the defaults reordered",
         AnsiCodec::Encode(AsRemarkTextsFile(reordered)),
         TAppLanguage::en,
         {},
         TAppLanguage::it},
        {"an empty file", QByteArray(""), TAppLanguage::en, {}, TAppLanguage::it},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so German is restored after each case.
        GermanAfterwards german; // as the program starts
        WindowHarness h;
        const QString fileName = h.File(QStringLiteral("VantorelTexte.txt"));
        if (!c.file.isNull()) {
            ASSERT_TRUE(WriteTestFile(fileName, c.file));
        }
        // The stored interface language, seeded before Open.
        h.Seed().SetSprache(int(c.stored));
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear(); // the first-run question
        // Read at once after the start, before any switch can rewrite it.
        const QByteArray atStart = ReadTestFile(fileName);
        if (c.atStart.isEmpty()) {
            EXPECT_EQ(atStart, c.file);
        } else {
            EXPECT_EQ(RemarkTextsFile(h), AsRemarkTextsFile(c.atStart));
            EXPECT_EQ(w.Vantorel()->BemerkungsTexte(), c.atStart);
            // A file with a UTF-8 mark keeps it when the defaults are rewritten in another
            // language, and a file without one gets none.
            EXPECT_EQ(atStart.startsWith(utf8Mark), c.file.startsWith(utf8Mark))
                << "the file's encoding";
        }

        w.ShowTab(w.tabAppEinstellungen);
        find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(int(c.switchTo));
        ASSERT_EQ(Sprachmanager().GetLanguage(), c.switchTo);
        // Unchanged texts are expected to stay as the facade has them; untouched defaults become
        // those of the new language.
        const QStringList expected =
            c.atStart.isEmpty() ? w.Vantorel()->BemerkungsTexte() : DefaultRemarkTexts(c.switchTo);
        if (c.atStart.isEmpty()) {
            EXPECT_EQ(ReadTestFile(fileName), c.file);
        } else {
            EXPECT_EQ(RemarkTextsFile(h), AsRemarkTextsFile(expected));
            EXPECT_EQ(w.Vantorel()->BemerkungsTexte(), expected);
            // A rewrite of the defaults also requests that the pick list be filled anew.
            EXPECT_TRUE(w.AuswahlManager()->MustReinitBemTexte()) << "the pick list is filled anew";
        }
        // The editing page shows the same texts, and no error message came up on the way.
        click(w, "btEditBemerkungstexte");
        EXPECT_EQ(ListTexts(w), expected);
        EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
            << h.Dialogs().Messages().join(u'|').toStdString();
    }
}

TEST(MenuPages, RemarkTextsLeftByBackOrUnchangedInputStayAsTheyWere)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question
    const QStringList original = w.Vantorel()->BemerkungsTexte();
    // A fresh installation already has remark texts, so there is a row 0 to edit and delete below.
    ASSERT_FALSE(original.isEmpty());
    QFile file(h.File(QStringLiteral("VantorelTexte.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    w.ShowTab(w.tabAppEinstellungen);
    click(w, "btEditBemerkungstexte");
    auto *view = find<QListView>(&w, QStringLiteral("lvBemerkungstexte"));
    // Blank, cancelled: nothing changes; delete answered No keeps the text;
    // delete without a selection asks nothing.
    h.Dialogs().AnswerInput(true, QStringLiteral("   "));
    // Blanks only, confirmed: no text is added, though a prompt is counted.
    click(w, "ImageAddText");
    // The edit prompt is cancelled, so the text it offers is discarded.
    h.Dialogs().AnswerInput(false, QStringLiteral("verworfen"));
    view->clicked(view->model()->index(0, 0));
    QTest::qWait(10);
    // No row is selected yet, so delete asks no question.
    click(w, "ImageDeleteText");
    EXPECT_TRUE(h.Dialogs().Questions().empty());
    view->setCurrentIndex(view->model()->index(0, 0));
    // With a selection, the question is answered No and the text stays.
    h.Dialogs().Answer(QMessageBox::No);
    click(w, "ImageDeleteText");
    QTest::qWait(10);
    EXPECT_EQ(ListTexts(w), original);
    // Two prompts, the add and the edit; the deletes asked no input.
    EXPECT_EQ(h.Dialogs().InputPrompts().size(), 2);

    // Changes left by the back button are dropped.
    h.Dialogs().AnswerInput(true, QStringLiteral("Nachtflug"));
    // A real addition, which the back button must drop.
    click(w, "ImageAddText");
    QTest::qWait(10);
    ASSERT_EQ(ListTexts(w).size(), original.size() + 1);
    click(w, "btZurueck");
    EXPECT_EQ(Active(w), QStringLiteral("tabUebersicht"));
    // Neither the facade nor the file changed: the bytes are compared with those read at the
    // start.
    EXPECT_EQ(w.Vantorel()->BemerkungsTexte(), original);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    file.close();
    w.ShowTab(w.tabAppEinstellungen);
    // Opened again, the page starts from the facade's texts, not the dropped edit.
    click(w, "btEditBemerkungstexte");
    EXPECT_EQ(ListTexts(w), original);
}

TEST(MenuPages, RemarkTextsThatCannotBeWrittenKeepThePage)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    w.ShowTab(w.tabAppEinstellungen);
    click(w, "btEditBemerkungstexte");
    h.Dialogs().AnswerInput(true, QStringLiteral("Nachtflug"));
    click(w, "ImageAddText");
    QTest::qWait(10);
    // A folder where the file should be: it cannot be written.
    const QString fileName = h.File(QStringLiteral("VantorelTexte.txt"));
    QFile::remove(fileName);
    ASSERT_TRUE(QDir().mkdir(fileName));
    h.Dialogs().Clear();
    click(w, "btSaveBemerkungstexte");
    // A failed save keeps the editing page open instead of going to the overview.
    EXPECT_EQ(Active(w), QStringLiteral("tabBemerkungstexte"));
    // One message, beginning with the save error text.
    ASSERT_EQ(h.Dialogs().Messages().size(), 1);
    EXPECT_TRUE(
        h.Dialogs().Messages().first().startsWith(QStringLiteral("Fehler beim Speichern:")));
    // The edit stays in the list for another try, while the facade does not take it.
    EXPECT_TRUE(ListTexts(w).contains(QStringLiteral("Nachtflug")));
    EXPECT_FALSE(w.Vantorel()->BemerkungsTexte().contains(QStringLiteral("Nachtflug")));
}

// --- cleaning -------------------------------------------------------------------------------

TEST(MenuPages, CleaningDateStaysBeforeTheRetentionStart)
{
    // 13 June 2026: the retention start is 1 January 2024.
    WindowHarness h;
    // Opened through the menu, so the page starts with its own initial date.
    TVantorelMainDlg &w = h.Open();
    click(w, "btMenu");
    click(w, "lbMenuDeleteData");
    auto *datum = find<QDateEdit>(&w, QStringLiteral("DateEditDelete"));
    // At start, the date is the last day before the retention start.
    EXPECT_EQ(datum->date(), Day(2023, 12, 31));
    struct Case {
        QDate chosen;
        QDate kept;
        bool toast;
    };
    // Days before the retention start are kept and raise no toast; the start day itself or any
    // later day is replaced by the last day before it, with one toast.
    const Case cases[] = {
        {Day(2023, 6, 30), Day(2023, 6, 30), false}, {Day(2024, 1, 1), Day(2023, 12, 31), true},
        {Day(2025, 3, 5), Day(2023, 12, 31), true},  {Day(2023, 12, 30), Day(2023, 12, 30), false},
        {Day(2027, 1, 1), Day(2023, 12, 31), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toString(Qt::ISODate).toStdString());
        // Cleared per case, so only this date change's toasts are compared.
        h.Dialogs().Clear();
        datum->setDate(c.chosen);
        EXPECT_EQ(datum->date(), c.kept);
        const QStringList toast = {QStringLiteral(
            "Das Datum muss vor Beginn der Aufbewahrungsfrist liegen! (01.01.2024)")};
        // The toast names the retention start in the day.month.year form.
        EXPECT_EQ(h.Dialogs().Toasts(), c.toast ? toast : QStringList());
    }
    // Shown again, the page starts at the last day that may be cleaned.
    w.ShowTab(w.tabUebersicht);
    // Each time the page is shown it resets the date, overwriting whatever was chosen before.
    w.ShowTab(w.tabClean);
    EXPECT_EQ(datum->date(), Day(2023, 12, 31));
}

TEST(MenuPages, CleaningRemovesEntriesUpToTheDateAndTemporaryFiles)
{
    struct Case {
        const char *name;
        bool tempData;
        bool eintraege;
        QDate datum;
        // Whether each seeded entry must still be stored, in the order of ids.
        std::vector<bool> remaining; // per seeded entry
        // Whether the file in the export folder survives the clean.
        bool exportFileKept;
    };
    // Entries up to and including the chosen day go, even one in its evening; the file counts as
    // temporary data and is removed only with that switch on.
    const Case cases[] = {
        {"entries up to 30.06.2023",
         false,
         true,
         Day(2023, 6, 30),
         {false, false, true, true, true},
         true},
        {"up to the last day allowed",
         false,
         true,
         Day(2023, 12, 31),
         {false, false, false, true, true},
         true},
        {"entries switch off",
         true,
         false,
         Day(2023, 12, 31),
         {true, true, true, true, true},
         false},
        {"both off", false, false, Day(2023, 6, 30), {true, true, true, true, true}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        h.AddOrt(QStringLiteral("Nord"));
        h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        const QString pilot = QStringLiteral("Huber, Anna");
        const QString ort = QStringLiteral("Nord");
        // Five entries in time order; the last has no end time.
        const int ids[] = {
            h.AddEintrag(pilot, ort, EncodeDateTime(2023, 6, 29, 10, 0, 0),
                         EncodeDateTime(2023, 6, 29, 11, 0, 0)),
            h.AddEintrag(pilot, ort, EncodeDateTime(2023, 6, 30, 18, 0, 0),
                         EncodeDateTime(2023, 6, 30, 19, 0, 0)),
            h.AddEintrag(pilot, ort, EncodeDateTime(2023, 7, 1, 9, 0, 0),
                         EncodeDateTime(2023, 7, 1, 9, 30, 0)),
            h.AddEintrag(pilot, ort, EncodeDateTime(2024, 1, 1, 9, 0, 0),
                         EncodeDateTime(2024, 1, 1, 9, 30, 0)),
            h.AddEintrag(pilot, ort, EncodeDateTime(2026, 6, 13, 9, 0, 0), 0),
        };
        TVantorelMainDlg &w = h.Open();
        // A file placed in the export folder before cleaning.
        const QString exportFile =
            QDir(w.Vantorel()->ExportPath()).filePath(QStringLiteral("alt.csv"));
        {
            QFile file(exportFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // Only the fifth entry is listed at start; the same set must be listed after cleaning.
        const std::set<int> listed = ListedIds(w);
        ASSERT_EQ(listed, std::set<int>{ids[4]});
        click(w, "btMenu");
        click(w, "lbMenuDeleteData");
        // Both switches and the date are set explicitly, so no case depends on the page's
        // defaults.
        find<QAbstractButton>(&w, QStringLiteral("SwitchDeleteTempData"))->setChecked(c.tempData);
        find<QAbstractButton>(&w, QStringLiteral("SwitchDeleteEintraege"))->setChecked(c.eintraege);
        find<QDateEdit>(&w, QStringLiteral("DateEditDelete"))->setDate(c.datum);
        h.Dialogs().Clear();
        // Looked up before the click, to check afterwards that the button is enabled again.
        auto *start = find<QWidget>(&w, QStringLiteral("btStartClean"));
        click(w, "btStartClean");
        // The page switches to the overview at once; the cleaning finishes later on the worker.
        EXPECT_EQ(Active(w), QStringLiteral("tabUebersicht"));
        // The toast marks the end of the work; the checks below rely on it having arrived.
        ASSERT_TRUE(waitUntil([&] { return !h.Dialogs().Toasts().isEmpty(); }, kWorkerMs));
        EXPECT_EQ(h.Dialogs().Toasts(), QStringList{QStringLiteral("Daten wurden bereinigt!")});
        // Enabled once cleaning ends, so it can be started again.
        EXPECT_TRUE(start->isEnabled());
        // Each entry is checked in the database by its ID; the index is printed on failure.
        for (std::size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(EintragExists(w, ids[i]), c.remaining[i]) << i;
        EXPECT_EQ(QFile::exists(exportFile), c.exportFileKept);
        // The list was read again; today's entry is still listed.
        EXPECT_EQ(ListedIds(w), listed);
    }
}

TEST(MenuPages, CleaningWaitsForAnotherWorker)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    // An entry old enough to be removed by cleaning.
    const int old =
        h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                     EncodeDateTime(2022, 5, 1, 10, 0, 0), EncodeDateTime(2022, 5, 1, 11, 0, 0));
    TVantorelMainDlg &w = h.Open();
    std::atomic<bool> release{false};
    // A worker that runs until released, so the worker is busy when the clean is asked for.
    ASSERT_TRUE(w.Worker()->Start([&] {
        while (!release)
            QThread::msleep(2);
    }));
    w.ShowTab(w.tabClean);
    find<QAbstractButton>(&w, QStringLiteral("SwitchDeleteEintraege"))->setChecked(true);
    click(w, "btStartClean");
    // A busy worker makes the click answer with a wait toast and nothing else; the page stays and
    // the button is still usable.
    EXPECT_EQ(h.Dialogs().Toasts(), QStringList{QStringLiteral("Bitte warten ...")});
    EXPECT_EQ(Active(w), QStringLiteral("tabClean"));
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btStartClean"))->isEnabled());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !w.Worker()->IsRunning(); }, kWorkerMs));
    // A moment for events after the other worker ends; a start that had been queued would have run
    // by now.
    QTest::qWait(20);
    // The refused clean was not held back and run later: the old entry is still stored.
    EXPECT_TRUE(EintragExists(w, old));

    // Once the other worker has ended, cleaning runs.
    h.Dialogs().Clear();
    // The same click now runs the clean, and the old entry is removed.
    click(w, "btStartClean");
    ASSERT_TRUE(waitUntil([&] { return !h.Dialogs().Toasts().isEmpty(); }, kWorkerMs));
    EXPECT_EQ(h.Dialogs().Toasts(), QStringList{QStringLiteral("Daten wurden bereinigt!")});
    EXPECT_FALSE(EintragExists(w, old));
}

// --- pictures -------------------------------------------------------------------------------

TEST(MenuPages, Screenshots)
{
    GermanAfterwards german;
    // Applies the program's style to the application, so the pictures show its look rather than
    // the platform default.
    ApplyAppStyle(*qApp);
    WindowHarness h;
    h.AddOrt(QStringLiteral("Modellflugplatz Kranichwiese"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.AddModell(QStringLiteral("Segler"));
    TVantorelMainDlg &w = h.Open();
    // A tall, narrow window; later the same page is taken wide as well.
    w.resize(480, 800);
    // Menu opened for the first picture, then closed by the next click.
    click(w, "btMenu");
    Shot(w, QStringLiteral("menu_01_overlay"));
    click(w, "btMenu");
    // The double tap shows the short menu; the following click on the menu button closes it.
    QTest::mouseDClick(find<QListView>(&w, QStringLiteral("lvVantorel"))->viewport(),
                       Qt::LeftButton, {}, QPoint(20, 20));
    Shot(w, QStringLiteral("menu_02_short"));
    click(w, "btMenu");
    w.ShowTab(w.tabAppEinstellungen);
    Shot(w, QStringLiteral("menu_03_settings_de"));
    // The English settings page and the English menu are taken before returning to German.
    find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(1);
    Shot(w, QStringLiteral("menu_04_settings_en"));
    click(w, "btMenu");
    Shot(w, QStringLiteral("menu_05_overlay_en"));
    click(w, "btMenu");
    // Back to German before the remark texts page is opened.
    find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(0);
    click(w, "btEditBemerkungstexte");
    Shot(w, QStringLiteral("menu_06_remark_texts"));
    w.ShowTab(w.tabClean);
    // Turned on only for the picture; no cleaning is started.
    find<QAbstractButton>(&w, QStringLiteral("SwitchDeleteEintraege"))->setChecked(true);
    Shot(w, QStringLiteral("menu_07_clean"));
    w.ShowTab(w.tabLizenzInfo);
    Shot(w, QStringLiteral("menu_08_licence"));
    // The settings page is taken again at a wider size.
    w.resize(800, 600);
    w.ShowTab(w.tabAppEinstellungen);
    Shot(w, QStringLiteral("menu_09_settings_wide"));
}
