// The window after a language switch on the settings page: every text of
// every page that the tables translate follows the switch, into each
// built-in language and into the custom one. A German text left over is
// found by comparing every shown text with the German table.
#include "PageTestSupport.h"

#include "Controls.h"
#include "DialogService.h"
#include "ProgramStart.h"
#include "ServerFixture.h"
#include "SprachenLib.h"
#include "Worker.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The interface back in German whatever a test did.
struct GermanAgain {
    ~GermanAgain() { Sprachmanager().SetLanguage(TAppLanguage::de); }
};

// A switch as the settings page makes it.
void SwitchTo(TVantorelMainDlg &w, TAppLanguage language)
{
    w.ShowTab(w.tabAppEinstellungen);
    find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(static_cast<int>(language));
    ASSERT_EQ(Sprachmanager().GetLanguage(), language);
}

// A custom language that marks every row, so that no German text can pass
// for its translation.
void WriteCustomLanguage()
{
    QByteArray data;
    for (const QString &german : Sprachmanager().DeutscheVorlage())
        data += (german + u'=' + QStringLiteral("X-") + german.trimmed()).toUtf8() + "\r\n";
    QFile file(Sprachmanager().GetCustomFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// The texts a user sees on a control: captions, hints, tabs, list and choice
// items, memo lines.
QStringList TextsOf(QWidget *control)
{
    QStringList texts{control->toolTip()};
    if (auto *label = qobject_cast<QLabel *>(control))
        texts << label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        texts << button->text();
    else if (auto *tabs = qobject_cast<QTabBar *>(control))
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i) << tabs->tabToolTip(i);
    else if (auto *list = qobject_cast<QListWidget *>(control))
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text() << list->item(i)->toolTip();
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        texts << edit->placeholderText();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        texts << plain->toPlainText().split(u'\n');
    else if (auto *expander = qobject_cast<Expander *>(control))
        texts << expander->text();
    return texts;
}

// Compares shown texts with the tables of the active language, which was
// reached through German as the settings page does it.
class LeftoverFinder {
  public:
    LeftoverFinder()
    {
        for (const QString &german : Sprachmanager().DeutscheVorlage()) {
            if (german.trimmed().isEmpty())
                continue;
            const QString translated = TranslateStr(german);
            fTranslated.insert(translated);
            if (translated != german)
                fGerman << german;
        }
    }

    // The German row the text is (alone, or as "Pilot (3):" or "Gerät ID: …"
    // put together), when the active language has another text for it.
    QString GermanRowIn(const QString &text) const
    {
        const QString shown = text.trimmed();
        if (shown.isEmpty() || fTranslated.contains(shown))
            return {};
        static const QRegularExpression numbered(QStringLiteral("^(.+) \\(\\d+\\):$"));
        const QRegularExpressionMatch match = numbered.match(shown);
        for (const QString &german : fGerman) {
            if (shown.compare(german, Qt::CaseInsensitive) == 0)
                return german;
            if (match.hasMatch() && match.captured(1).compare(german, Qt::CaseInsensitive) == 0)
                return german;
            if (german.endsWith(u':') && shown.startsWith(german + u' '))
                return german;
        }
        return {};
    }

    void Check(QWidget *root, const QString &where, QStringList &leftovers) const
    {
        QList<QWidget *> controls = root->findChildren<QWidget *>();
        controls.prepend(root);
        for (QWidget *control : controls) {
            if (!control->isVisible())
                continue;
            for (const QString &text : TextsOf(control))
                if (const QString german = GermanRowIn(text); !german.isEmpty())
                    leftovers
                        << QStringLiteral("%1 %2: \"%3\"").arg(where, control->objectName(), text);
        }
    }

  private:
    QSet<QString> fTranslated;
    QStringList fGerman;
};

// Shows every page of the window as the user reaches it, each tab of a
// page's tab controls in turn, then the side menu, and has each looked at
// while it is shown.
void WalkEveryPage(TVantorelMainDlg &w, const std::function<void(const QString &where)> &look)
{
    for (auto *expander : w.findChildren<Expander *>())
        expander->setExpanded(true);
    for (int i = 0; i < w.TabControl1->count(); ++i) {
        QWidget *page = w.TabControl1->widget(i);
        if (page == w.tabQRScanner)
            continue; // shows no table text; without a camera it is never shown
        w.ShowTab(page);
        QTest::qWait(5);
        const QList<QTabWidget *> tabControls = page->findChildren<QTabWidget *>();
        for (QTabWidget *tabs : tabControls) {
            for (int t = 0; t < tabs->count(); ++t) {
                tabs->setCurrentIndex(t);
                look(page->objectName() + u'/' + QString::number(t));
            }
            tabs->setCurrentIndex(0);
        }
        if (tabControls.isEmpty())
            look(page->objectName());
    }
    w.ShowTab(w.tabUebersicht);
    click(w, "btMenu");
    look(QStringLiteral("menu"));
    click(w, "btMenu");
}

// Every page of the window as the user reaches it, each checked while shown;
// the side menu and the menus' items too.
QStringList LeftoversOfEveryPage(TVantorelMainDlg &w)
{
    const LeftoverFinder finder;
    QStringList leftovers;
    WalkEveryPage(w, [&](const QString &where) { finder.Check(&w, where, leftovers); });
    for (QAction *action : w.findChildren<QAction *>())
        if (const QString german = finder.GermanRowIn(action->text()); !german.isEmpty())
            leftovers
                << QStringLiteral("action %1: \"%2\"").arg(action->objectName(), action->text());
    leftovers.removeDuplicates();
    return leftovers;
}

// In the custom language of WriteCustomLanguage every text of the tables
// carries its mark: a text shown without it, that is neither the user's data
// nor a name, has no row.
QStringList UnmarkedTextsOfEveryPage(TVantorelMainDlg &w, const QStringList &notLanguage)
{
    QStringList unmarked;
    const auto look = [&](const QString &where, QObject *owner, const QString &text) {
        const QString shown = text.trimmed();
        if (shown.contains(QStringLiteral("X-")) ||
            !shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
            return;
        for (const QString &name : notLanguage)
            if (shown.contains(name))
                return;
        unmarked << QStringLiteral("%1 %2: \"%3\"").arg(where, owner->objectName(), shown);
    };
    WalkEveryPage(w, [&](const QString &where) {
        QList<QWidget *> controls = w.findChildren<QWidget *>();
        for (QWidget *control : controls)
            if (control->isVisible())
                for (const QString &text : TextsOf(control))
                    look(where, control, text);
    });
    for (QAction *action : w.findChildren<QAction *>()) {
        look(QStringLiteral("action"), action, action->text());
        look(QStringLiteral("action"), action, action->toolTip());
    }
    unmarked.removeDuplicates();
    return unmarked;
}

// A site, a pilot (his id returned), a model and an open entry of his:
// every page then has something of its own to show.
int SeedClubDay(WindowHarness &h)
{
    h.AddOrt(QStringLiteral("Nord"));
    const int pilot = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.AddModell(QStringLiteral("Segler 1"));
    h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                 EncodeDateTime(2026, 6, 13, 9, 0, 0), 0);
    return pilot;
}

} // namespace

TEST(LanguageSwitch, EveryTableTextOfEveryPageFollowsEachLanguage)
{
    GermanAgain german;
    WindowHarness h;
    const int pilot = SeedClubDay(h);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();
    WriteCustomLanguage();
    // The pilot is chosen, so that its label carries its id.
    selectId(w, "cbPilot", pilot);
    ASSERT_NE(w.GetSelectedPilot(), nullptr);

    auto *language = find<QComboBox>(&w, QStringLiteral("cbLanguage"));
    const struct {
        TAppLanguage language;
        const char *name;
    } languages[] = {{TAppLanguage::en, "en"},
                     {TAppLanguage::es, "es"},
                     {TAppLanguage::it, "it"},
                     {TAppLanguage::ca, "ca"},
                     {TAppLanguage::custom, "custom"}};
    for (const auto &c : languages) {
        SCOPED_TRACE(c.name);
        w.ShowTab(w.tabAppEinstellungen);
        language->setCurrentIndex(static_cast<int>(c.language));
        ASSERT_EQ(Sprachmanager().GetLanguage(), c.language);
        const QStringList leftovers = LeftoversOfEveryPage(w);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u'\n').toStdString();
    }
    // German again: the same walk finds the German texts in place.
    w.ShowTab(w.tabAppEinstellungen);
    language->setCurrentIndex(0);
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbBezPilot"))->text(),
              QStringLiteral("Pilot (%1):").arg(w.GetSelectedPilot()->SteuererID()));
    EXPECT_EQ(w.tabControlEingabeMode->tabText(0), QStringLiteral("Pilot/Modell"));
}

// The busy overlay is made once, at its first showing; each later showing
// says its line in the language of that moment. The scanner's status line,
// kept as a text made once before, follows too.
TEST(LanguageSwitch, BusyOverlayAndScannerStatusSpeakTheLanguageOfTheMoment)
{
    GermanAgain german;
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    const auto overlayText = [&w]() -> QString {
        // The import page shows the overlay while its run starts.
        w.ShowTab(w.tabImport);
        auto *label = find<QLabel>(&w, QStringLiteral("fSperrLabel"));
        const QString text = label && label->isVisible() ? label->text() : QStringLiteral("(none)");
        EXPECT_TRUE(waitUntil(
            [&w] { return !w.IsSperrLayoutVisible() && !w.Worker()->IsRunning(); }, 60000))
            << "the run ends and takes its overlay away";
        return text;
    };
    const struct {
        TAppLanguage language;
        const char *overlay;
        const char *scanner; // starting, or its refusal on a machine without camera
        const char *noCamera;
    } cases[] = {
        {TAppLanguage::de, "Bitte warten ...", "Starte Scanner, bitte warten...",
         "Kamera konnte nicht gestartet werden!"},
        {TAppLanguage::en, "Please wait ...", "Starting scanner, please wait...",
         "The camera could not be started!"},
        {TAppLanguage::es, "Espere por favor ...", "Iniciando escáner, espere por favor...",
         "¡No se ha podido iniciar la cámara!"},
        {TAppLanguage::de, "Bitte warten ...", "Starte Scanner, bitte warten...",
         "Kamera konnte nicht gestartet werden!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.language));
        SwitchTo(w, c.language);
        EXPECT_EQ(overlayText(), QString::fromUtf8(c.overlay));
        w.ShowTab(w.tabQRScanner);
        QTest::qWait(10);
        const QString status = find<QLabel>(&w, QStringLiteral("lbScanInfo"))->text();
        EXPECT_TRUE(status.startsWith(QString::fromUtf8(c.scanner)) ||
                    status.startsWith(QString::fromUtf8(c.noCamera)))
            << status.toStdString();
        w.ShowTab(w.tabUebersicht);
    }
}

namespace {

// The program's own file choosers for the test's time, not the recorder.
struct RealChoosers {
    struct Service : MessageBoxDialogService {
        void ShowMessage(const QString &) override {}
    };
    std::unique_ptr<DialogService> recording = DialogService::Replace(std::make_unique<Service>());
    ~RealChoosers() { DialogService::Replace(std::move(recording)); }
};

// What Qt's file chooser says around the file list.
struct ChooserTexts {
    QString lookIn, fileName, fileType, open, cancel;
    bool operator==(const ChooserTexts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const ChooserTexts &t)
{
    return out << (QStringList{t.lookIn, t.fileName, t.fileType, t.open, t.cancel}.join(u'|'))
                      .toStdString();
}

// The name the calendar of the overview's first date gives June 2026.
QString CalendarJune(TVantorelMainDlg &w)
{
    QCalendarWidget *calendar = find<QDateEdit>(&w, QStringLiteral("deVonDatum"))->calendarWidget();
    calendar->setCurrentPage(2026, 6);
    return calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))->text();
}

// Opens the chooser of the QR-text import, reads its texts, closes it.
ChooserTexts QrImportChooserTexts(TVantorelMainDlg &w)
{
    click(w, "btFtpQrTextImport");
    QPointer<QFileDialog> chooser;
    EXPECT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                chooser = dialog;
        return !chooser.isNull();
    }));
    if (!chooser)
        return {};
    const auto label = [&](const char *name) {
        return chooser->findChild<QLabel *>(QLatin1String(name))->text();
    };
    auto *buttons = chooser->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    const ChooserTexts texts{label("lookInLabel"), label("fileNameLabel"), label("fileTypeLabel"),
                             buttons->button(QDialogButtonBox::Open)->text(),
                             buttons->button(QDialogButtonBox::Cancel)->text()};
    chooser->reject();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return chooser.isNull();
    }));
    return texts;
}

} // namespace

// A machine in the C locale (a service, a kiosk session, a bare system)
// names no language: the interface language alone decides what Qt's own
// dialogs and controls say, from the start on, and a switch takes the
// earlier language's texts out.
TEST(LanguageSwitch, QtOwnDialogTextsFollowTheInterfaceLanguageInTheCLocale)
{
    ASSERT_EQ(QLocale::system().language(), QLocale::C) << "the tests run with LC_ALL=C.UTF-8";
    GermanAgain german;
    // As the program starts: its manager, with Qt's texts, before the window.
    FreeSprachmanager();
    PrepareApplication(*qApp);
    WindowHarness h;
    h.Seed().SetSprache(static_cast<int>(TAppLanguage::en));
    TVantorelMainDlg &w = h.Open();
    ASSERT_EQ(Sprachmanager().GetLanguage(), TAppLanguage::en);
    const RealChoosers choosers;

    const ChooserTexts english{"Look in:", "File &name:", "Files of type:", "&Open", "Cancel"};
    EXPECT_EQ(QrImportChooserTexts(w), english) << "the stored language from the start";
    EXPECT_EQ(CalendarJune(w), "June");
    const struct {
        TAppLanguage language;
        ChooserTexts texts;
        const char *june; // on the calendar of a date
    } switches[] = {
        {TAppLanguage::es,
         {"Ver en:", "&Nombre de fichero:", "Ficheros de tipo:", "&Abrir", "Cancelar"},
         "junio"},
        {TAppLanguage::de,
         {"Suchen in:", "Datei&name:", "Dateien des Typs:", "&Öffnen", "Abbrechen"},
         "Juni"},
        {TAppLanguage::en, english, "June"},
        {TAppLanguage::custom, english, "June"},
    };
    for (const auto &s : switches) {
        SCOPED_TRACE(int(s.language));
        SwitchTo(w, s.language);
        EXPECT_EQ(QrImportChooserTexts(w), s.texts);
        EXPECT_EQ(CalendarJune(w), QString::fromUtf8(s.june));
    }
}

// A server's refusal reaches the user in the interface language, sentence
// and prefix alike.
TEST(LanguageSwitch, ServerFailureSpeaksTheInterfaceLanguage)
{
    GermanAgain german;
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    WindowHarness h;
    h.Seed().SetSprache(static_cast<int>(TAppLanguage::en));
    TVantorelMainDlg &w = h.Open();
    TFTPRec access;
    access.HostName = QStringLiteral("127.0.0.1");
    access.UserName = server.UserName();
    access.Password = server.Password() + QStringLiteral("-wrong");
    access.Port = QString::number(server.SftpPort());
    access.Dir = server.DataDir();
    access.UseFTPS = false;
    access.OrtId = -1;
    w.Vantorel()->SaveFtpDaten(access);
    h.Dialogs().Clear();

    w.lbMenuImportXMLClick();
    ASSERT_TRUE(
        waitUntil([&] { return !w.IsSperrLayoutVisible() && !w.Worker()->IsRunning(); }, 120000));
    const QString expected = QStringLiteral(
        "Error during import: The server refused the login. Check the user name and password. (");
    EXPECT_TRUE(std::any_of(h.Dialogs().Messages().begin(), h.Dialogs().Messages().end(),
                            [&](const QString &m) { return m.startsWith(expected); }))
        << h.Dialogs().Messages().join(u'\n').toStdString();
}

// Every text the window shows has its row: in a custom language that marks
// every row, nothing is shown without the mark but the user's data and names.
TEST(LanguageSwitch, EveryTextShownOnEveryPageHasItsRow)
{
    GermanAgain german;
    WindowHarness h;
    const int pilot = SeedClubDay(h);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();
    WriteCustomLanguage();
    selectId(w, "cbPilot", pilot);
    SwitchTo(w, TAppLanguage::custom);
    const QStringList notLanguage = {
        // the logbook's own data
        "Nord", "Huber", "Anna", "Segler 1",
        // frequencies, and the libraries with their licences
        "MHz", "GHz", "(BSD)", "(LGPL 3)", "(Apache 2.0)",
        // the languages by their own names, and the editor of the custom one
        "(Deutsch)", "(English)", "(Español)", "(Italiano)", "(Català)", "(Extern Language)",
        "Edit custom language"};
    const QStringList unmarked = UnmarkedTextsOfEveryPage(w, notLanguage);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u'\n').toStdString();
}
