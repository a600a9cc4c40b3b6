// Windows on a 480 by 800 portrait screen (the offscreen platform told so by
// its configuration file): nothing lies beyond the screen's edges, and every
// caption fits its control, in every built-in language with the program's
// style. With VANTOREL_SHOT_DIR set, every page in every language is saved
// there as a picture (run under a real X server of that size to see it).
#include "PageTestSupport.h"

#include "AppStyle.h"
#include "Controls.h"
#include "LanguageEditFrm.h"
#include "SprachenLib.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr int kScreenWidth = 480;
constexpr int kLanguages = 5; // the built-in ones; the custom one is the user's
// What a window of its own may leave free at the screen's bottom: the room
// kept for a window frame and title bar that the platform has not told.
constexpr int kFrameRoom = 48;

struct GermanAgain {
    ~GermanAgain() { Sprachmanager().SetLanguage(TAppLanguage::de); }
};

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

void Shot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(50);
    window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The shown controls of the window that a user reads or taps and that do not
// fit: beyond the window's right edge, or narrower than their caption needs.
// A wrapping label, a choice (it shortens long names), an edit and a tab bar
// (it scrolls its tabs) have their own ways to fit.
QStringList CutOff(TVantorelMainDlg &w)
{
    QStringList cut;
    for (QWidget *control : w.findChildren<QWidget *>()) {
        if (!control->isVisible() || control->window() != &w)
            continue;
        auto *label = qobject_cast<QLabel *>(control);
        const bool ownWay = (label && label->wordWrap()) || qobject_cast<QComboBox *>(control) ||
                            qobject_cast<QLineEdit *>(control) || qobject_cast<QTabBar *>(control);
        if (!label && !ownWay && !qobject_cast<QAbstractButton *>(control) &&
            !qobject_cast<QDateEdit *>(control))
            continue;
        const QRect onWindow(control->mapTo(&w, QPoint(0, 0)), control->size());
        if (onWindow.right() >= w.width())
            cut << QStringLiteral("%1 reaches %2")
                       .arg(control->objectName())
                       .arg(onWindow.right() + 1);
        // A date shows whole in its edit field.
        if (auto *date = qobject_cast<QDateEdit *>(control)) {
            const QLineEdit *field = date->findChild<QLineEdit *>();
            const int needs = field->fontMetrics().horizontalAdvance(field->text()) + 4;
            if (field->width() < needs)
                cut << QStringLiteral("%1 \"%2\" needs %3, has %4")
                           .arg(date->objectName(), field->text())
                           .arg(needs)
                           .arg(field->width());
        }
        if (!ownWay && control->sizeHint().width() > control->width())
            cut << QStringLiteral("%1 \"%2\" needs %3, has %4")
                       .arg(control->objectName(), control->property("text").toString())
                       .arg(control->sizeHint().width())
                       .arg(control->width());
    }
    return cut;
}

// A window on the logbook of one site, pilot and model, at the screen's size
// with the program's style, every expander open.
class OnPortraitScreen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ApplyAppStyle(*qApp); }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }

    void SetUp() override
    {
        h.AddOrt(QStringLiteral("Modellflugplatz Nord"));
        h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        h.AddModell(QStringLiteral("Segler 4m"));
        h.Open();
        h.Dialogs().Clear();
        w().resize(ScreenArea().size());
        for (auto *expander : w().findChildren<Expander *>())
            expander->setExpanded(true);
    }

    TVantorelMainDlg &w() { return h.Window(); }
    void SwitchTo(int language)
    {
        w().ShowTab(w().tabAppEinstellungen);
        find<QComboBox>(&w(), QStringLiteral("cbLanguage"))->setCurrentIndex(language);
        ASSERT_EQ(static_cast<int>(Sprachmanager().GetLanguage()), language);
    }

    GermanAgain german;
    WindowHarness h;
};

} // namespace

TEST(PortraitScreen, TheTestRunsOnAPortraitScreen)
{
    EXPECT_EQ(ScreenArea().size(), QSize(kScreenWidth, 800))
        << "run with QT_QPA_PLATFORM=offscreen:configfile=<fixtures>/screens/portrait-480x800.json";
}

// With a date range other than today (the today button shows), the overview
// fits the screen in every language: nothing cut off at the right, each
// choice wide enough for its least text, and no scrolling of the page.
TEST_F(OnPortraitScreen, OverviewFitsInEveryLanguage)
{
    auto *von = find<QDateEdit>(&w(), QStringLiteral("deVonDatum"));
    von->setDate(von->date().addDays(-3));
    ASSERT_TRUE(
        waitUntil([&] { return find<QToolButton>(&w(), QStringLiteral("btHeute"))->isVisible(); }));
    for (int language = 0; language < kLanguages; ++language) {
        SCOPED_TRACE(language);
        SwitchTo(language);
        w().ShowTab(w().tabUebersicht);
        QTest::qWait(20);
        EXPECT_LE(w().width(), kScreenWidth);
        EXPECT_LE(w().minimumSizeHint().width(), kScreenWidth);
        QStringList cut = CutOff(w());
        for (QComboBox *choice : {w().cbGelaende, w().cbPilot, w().cbModell})
            if (choice->minimumSizeHint().width() > choice->width())
                cut << QStringLiteral("%1 needs %2, has %3")
                           .arg(choice->objectName())
                           .arg(choice->minimumSizeHint().width())
                           .arg(choice->width());
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        EXPECT_EQ(w().VertScrollBox1->verticalScrollBar()->maximum(), 0)
            << "the overview scrolls its list only";
        Shot(&w(), QStringLiteral("overview_%1").arg(language));
    }
}

// Every page, each tab of its tab controls, in every language.
TEST_F(OnPortraitScreen, EveryPageFitsTheWidthInEveryLanguage)
{
    for (int language = 0; language < kLanguages; ++language) {
        SwitchTo(language);
        for (int i = 0; i < w().TabControl1->count(); ++i) {
            QWidget *page = w().TabControl1->widget(i);
            SCOPED_TRACE(page->objectName().toStdString() + " in language " +
                         std::to_string(language));
            w().ShowTab(page);
            QTest::qWait(10);
            const QList<QTabWidget *> tabControls = page->findChildren<QTabWidget *>();
            const int tabs = tabControls.isEmpty() ? 1 : tabControls.first()->count();
            for (int t = 0; t < tabs; ++t) {
                if (!tabControls.isEmpty())
                    tabControls.first()->setCurrentIndex(t);
                QTest::qWait(5);
                EXPECT_LE(w().width(), kScreenWidth);
                const QStringList cut = CutOff(w());
                EXPECT_TRUE(cut.isEmpty()) << "tab " << t << ": " << cut.join(u'\n').toStdString();
                Shot(&w(),
                     QStringLiteral("page_%1_%2_%3").arg(language).arg(page->objectName()).arg(t));
            }
        }
    }
}

// The editor never reaches beyond the screen: its scroll bar stays on it.
TEST(PortraitScreen, LanguageEditorStaysOnTheScreen)
{
    TempWorkDir app;
    Sprachmanager().SetAppPath(app.Path());
    RecordingDialogs dialogs;
    QPointer<TLanguageDlg> dlg = new TLanguageDlg;
    dlg->show();
    auto *list = dlg->findChild<QListWidget *>(QStringLiteral("lbSprache"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() > 0; }));
    QTest::qWait(20);
    const QRect area = ScreenArea();
    EXPECT_TRUE(area.contains(dlg->frameGeometry())) << dlg->frameGeometry().width();
    EXPECT_LE(dlg->width(), kScreenWidth);
    // Too narrow for the editor's own size, the screen gives it its height:
    // the list reaches down to the screen's bottom, less the room kept for a
    // window frame.
    const int listBottom = list->mapToGlobal(QPoint(0, list->height() - 1)).y();
    EXPECT_GE(listBottom, area.bottom() - kFrameRoom) << "the list ends at " << listBottom;
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
    Shot(dlg, QStringLiteral("language_editor"));
    delete dlg.data();
    Sprachmanager().SetAppPath(QString());
}

// A stored password can never be revealed: the reveal button shows once the
// field is emptied. It takes its room from the password alone; the page's
// other fields keep their width, that of the site choice above them.
TEST_F(OnPortraitScreen, ServerAccessFieldsKeepTheirWidthWhenTheRevealButtonShows)
{
    w().EditFtpZugangsdaten(-1, true);
    edit(w(), "edFtpServer")->setText(QStringLiteral("ftp.modellflug-nord.de"));
    edit(w(), "edFtpBenutzer")->setText(QStringLiteral("verein"));
    edit(w(), "edFtpPasswort")->setText(QStringLiteral("geheim"));
    edit(w(), "edFtpPort")->setText(QStringLiteral("22"));
    click(w(), "btFtpZugangsdatenSpeichern");
    ASSERT_EQ(w().ActiveTab(), w().tabUebersicht) << "the access is stored";
    w().EditFtpZugangsdaten(-1, true);
    auto *showPw = find<QToolButton>(&w(), QStringLiteral("btShowPw"));
    auto *site = find<QComboBox>(&w(), QStringLiteral("cbFtpGelaende"));
    QTest::qWait(20);
    ASSERT_FALSE(showPw->isVisible());
    const char *const fields[] = {"edFtpServer", "edFtpBenutzer", "edFtpPort", "edFtpVerzeichnis"};
    std::map<std::string, int> before;
    for (const char *name : fields)
        before[name] = edit(w(), name)->width();

    edit(w(), "edFtpPasswort")->clear();
    ASSERT_TRUE(waitUntil([&] { return showPw->isVisible(); }));
    QTest::qWait(20);
    for (const char *name : fields) {
        EXPECT_EQ(edit(w(), name)->width(), before[name]) << name;
        EXPECT_EQ(edit(w(), name)->width(), site->width()) << name;
    }
    QLineEdit *password = edit(w(), "edFtpPasswort");
    EXPECT_LT(password->geometry().right(), showPw->geometry().left());
    EXPECT_EQ(showPw->geometry().right(), edit(w(), "edFtpServer")->geometry().right());
    Shot(&w(), QStringLiteral("server_access_reveal"));
}

// The file and folder choosers, with the program's style and with Qt's texts
// in each interface language, opened on a folder with a long path, stay on
// the screen: the whole window on it, each of its controls inside it and none
// squeezed below its least size.
TEST_F(OnPortraitScreen, FileChoosersStayOnTheScreen)
{
    // The real choosers for the test's time; the harness's recorder after.
    struct RealChoosers : MessageBoxDialogService {
        void ShowMessage(const QString &) override {}
    };
    struct Restore {
        std::unique_ptr<DialogService> recording =
            DialogService::Replace(std::make_unique<RealChoosers>());
        ~Restore() { DialogService::Replace(std::move(recording)); }
    } restore;
    TempWorkDir work;
    const QString longPath = work.File(QStringLiteral("Modellflugverein Hochfeld/Flugbuch/Export"));
    ASSERT_TRUE(QDir().mkpath(longPath));
    // English is Qt's own; the others come from Qt's translations.
    for (const QLocale::Language language : {QLocale::English, QLocale::German, QLocale::Spanish,
                                             QLocale::Italian, QLocale::Catalan}) {
        const QString languageName = QLocale::languageToString(language);
        QTranslator qtTexts;
        if (language != QLocale::English) {
            ASSERT_TRUE(qtTexts.load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                << languageName.toStdString();
            QApplication::installTranslator(&qtTexts);
            // The switch reaches every window before the chooser opens, as
            // the program's language switch does.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        }
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(languageName.toStdString() + (folder ? " folder" : " file"));
            if (folder)
                DialogService::Instance().ChooseFolder(QStringLiteral("Verzeichnis wählen"),
                                                       longPath, [](const QString &) {});
            else
                DialogService::Instance().ChooseOpenFile(QString(), longPath,
                                                         QStringLiteral("Language (*.txt)"),
                                                         [](const QString &) {});
            QPointer<QFileDialog> chooser;
            ASSERT_TRUE(ProcessEventsUntil([&] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                        chooser = dialog;
                return !chooser.isNull();
            }));
            QTest::qWait(20);
            EXPECT_TRUE(ScreenArea().contains(chooser->frameGeometry())) << chooser->frameGeometry().width();
            EXPECT_GE(chooser->width(), chooser->minimumSizeHint().width());
            // The narrow screen gives it its height, and the file list with it.
            EXPECT_GE(chooser->frameGeometry().bottom(), ScreenArea().bottom() - kFrameRoom)
                << chooser->frameGeometry().height() << " high";
            QStringList outside;
            for (QWidget *control : chooser->findChildren<QWidget *>()) {
                if (!control->isVisible() || control->window() != chooser)
                    continue;
                if (!chooser->rect().contains(QRect(control->mapTo(chooser, QPoint(0, 0)), control->size())))
                    outside << control->objectName();
            }
            EXPECT_TRUE(outside.isEmpty()) << outside.join(u' ').toStdString();
            for (const char *name : {"lookInCombo", "backButton", "toParentButton", "newFolderButton"})
                EXPECT_TRUE(chooser->findChild<QWidget *>(QLatin1String(name))->isVisible()) << name;
            // The folder choice has room to show a folder's name.
            EXPECT_GE(chooser->findChild<QWidget *>(QStringLiteral("lookInCombo"))->width(),
                      chooser->width() / 3);
            Shot(chooser, QStringLiteral("chooser_%1_%2")
                              .arg(QLocale(language).name().left(2), folder ? "folder" : "file"));
            chooser->reject();
            ASSERT_TRUE(ProcessEventsUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return chooser.isNull();
            }));
        }
        QApplication::removeTranslator(&qtTexts);
    }
}

// A flick of the finger (the page area's kinetic scroller, fed as a touch
// screen feeds it) that ends at the page's bottom and bounces back.
void FlickToTheBottom(QScrollArea *area)
{
    static qint64 clock = 0; // the scroller wants its times to go forward
    clock += 100000;
    QScroller *scroller = QScroller::scroller(area->viewport());
    scroller->handleInput(QScroller::InputPress, QPointF(200, 380), clock);
    for (int y = 370; y >= 100; y -= 10) {
        clock += 16;
        scroller->handleInput(QScroller::InputMove, QPointF(200, y), clock);
        QTest::qWait(16);
    }
    scroller->handleInput(QScroller::InputRelease, QPointF(200, 100), clock + 16);
}

// A page scrolled down and left, by the scroll bar or by a flick still
// running: the page shown next starts at its top, whichever way it is
// reached (side menu, back button, the overview's export button), in a
// window lower than the pages.
TEST_F(OnPortraitScreen, ANewPageStartsAtItsTop)
{
    w().resize(kScreenWidth, 450);
    QScrollBar *bar = w().VertScrollBox1->verticalScrollBar();
    struct Case {
        QWidget *from;
        bool flick;
        const char *button; // "btMenu:<item>" for a side-menu item
        QWidget *to;
    };
    const Case cases[] = {
        {w().tabModell, false, "btMenu:lbMenuAppEinstellungen", w().tabAppEinstellungen},
        {w().tabFTPZugangsdaten, false, "btMenu:lbMenuDeleteData", w().tabClean},
        {w().tabEintrag, false, "btZurueck", w().tabUebersicht},
        {w().tabUebersicht, false, "btExportAuswahl", w().tabExport},
        {w().tabModell, true, "btMenu:lbMenuAppEinstellungen", w().tabAppEinstellungen},
        {w().tabFTPZugangsdaten, true, "btMenu:lbMenuLizenzInfo", w().tabLizenzInfo},
        {w().tabModell, true, "btZurueck", w().tabUebersicht},
        {w().tabUebersicht, true, "btExportAuswahl", w().tabExport},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from->objectName().toStdString() + (c.flick ? " flicked" : " scrolled") +
                     " to " + c.to->objectName().toStdString());
        w().ShowTab(c.from);
        ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 100; }));
        if (c.flick)
            FlickToTheBottom(w().VertScrollBox1);
        else
            bar->setValue(bar->maximum());
        QTest::qWait(20);
        ASSERT_GT(bar->value(), 100);
        const QStringList steps = QString::fromLatin1(c.button).split(u':');
        for (const QString &step : steps)
            click(w(), step.toLatin1().constData());
        ASSERT_EQ(w().ActiveTab(), c.to);
        QScroller *scroller = QScroller::scroller(w().VertScrollBox1->viewport());
        ASSERT_TRUE(waitUntil([&] { return scroller->state() == QScroller::Inactive; }))
            << "the flick comes to rest";
        QTest::qWait(20);
        ASSERT_GT(bar->maximum(), 0) << "the page shown next is long too";
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(w().VertScrollBox1->viewport()->pos(), QPoint(0, 0));
        EXPECT_EQ(w().LayoutMain->mapTo(w().VertScrollBox1->viewport(), QPoint(0, 0)).y(), 0)
            << "the page's first line stands at the top";
    }
}

// A tap into a field of a page scrolled down (no on-screen keyboard over it)
// leaves the page where it stands, with the field under the finger.
TEST_F(OnPortraitScreen, ATappedFieldOfAScrolledPageStaysInView)
{
    w().resize(kScreenWidth, 450);
    QScrollBar *bar = w().VertScrollBox1->verticalScrollBar();
    QWidget *viewport = w().VertScrollBox1->viewport();
    for (QWidget *page : {static_cast<QWidget *>(w().tabModell), static_cast<QWidget *>(w().tabOrt),
                          static_cast<QWidget *>(w().tabExport)}) {
        SCOPED_TRACE(page->objectName().toStdString());
        w().ShowTab(page);
        ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 100; }));
        bar->setValue(bar->maximum());
        QTest::qWait(20);
        const int scrolled = bar->value();
        // The lowest field in view, which lies below the window at the top.
        QLineEdit *field = nullptr;
        for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
            const QRect inView(edit->mapTo(viewport, QPoint(0, 0)), edit->size());
            if (edit->isVisible() && edit->isEnabled() && viewport->rect().contains(inView.center()) &&
                (!field || inView.top() > field->mapTo(viewport, QPoint(0, 0)).y()))
                field = edit;
        }
        ASSERT_NE(field, nullptr);
        ASSERT_GT(field->mapTo(viewport, QPoint(0, 0)).y() + scrolled, viewport->height());
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::qWait(20);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(bar->value(), scrolled);
    }
}

// A message box that names a file (an export that failed, a PDF no program
// could show) on the narrow screen: the path wraps inside the box, so the
// whole box and every character of the path stay on the screen.
TEST_F(OnPortraitScreen, AMessageNamingAFileStaysOnTheScreen)
{
    const QString path = QStringLiteral(
        "/home/pilot/Vantorel/Pdf/Vantorel_141226_C0F149E5D3394646A0C2430A69A0EC67.pdf");
    const QString text = QStringLiteral("Fehler: PDF anzeigen\n") + path;
    QRect box;
    int labelWidth = 0;
    int labelNeeds = 0;
    QString shown;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }));
        auto *open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        box = open->frameGeometry();
        for (QLabel *label : open->findChildren<QLabel *>())
            if (label->text().contains(u'\n')) {
                labelWidth = label->width();
                labelNeeds = label->minimumSizeHint().width();
                shown = label->text();
            }
        open->accept();
    });
    MessageBoxDialogService().ShowMessage(text);
    EXPECT_TRUE(ScreenArea().contains(box)) << box.width() << " wide at " << box.x();
    EXPECT_LE(labelNeeds, labelWidth);
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown, text);
}
