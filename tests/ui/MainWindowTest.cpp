// The main window on an offscreen screen: start-up and its questions, the
// no-database screen, a second instance, the back key and the object names.
#include "WindowHarness.h"

#include "Controls.h"
#include "SprachenLib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const TDateTime kToday = EncodeDate(2026, 6, 13);

bool TimerTabVisible(TVantorelMainDlg &w)
{
    // indexOf still finds a tab hidden with setTabVisible(false), so the tab's visibility has to
    // be asked through isTabVisible at that index.
    auto *tabs = find<QTabWidget>(&w, QStringLiteral("tabControlEingabeMode"));
    return tabs->isTabVisible(tabs->indexOf(find<QWidget>(&w, QStringLiteral("tabModeTimer"))));
}

// Every name the window's pages and controls carry; later pages add theirs.
const char *const kObjectNames[] = {
    "VantorelMainDlg", "ToolBar1", "btMenu", "btZurueck", "btScanQR", "VertScrollBox1", "LayoutMain",
    "ExpanderAuswahl", "LayoutNeueImportDaten", "btImport", "TabControl1", "lbMenu", "MousePopUp", "Timer1",
    "tabUebersicht", "tabEintrag", "tabOrt", "tabPilot", "tabModell", "tabUnterschrift", "tabExport",
    "tabImport", "tabLizenzInfo", "tabAppEinstellungen", "tabBemerkungstexte", "tabClean",
    "tabFTPZugangsdaten", "tabFtpQrCode", "tabQRScanner", "lvVantorel", "tabControlEingabeMode",
    "tabModeModell", "tabModeFlugleiter", "tabModeTimer", "cbGelaende", "lbBezGelaende", "cbPilot",
    "lbBezPilot", "cbModell", "lbBezFlugmodell", "AuswahlFilterArt", "ImageEintragsfilter", "ModellPopUp",
    "ModellListe", "deVonDatum", "deBisDatum", "btHeute", "mnuFtpDownload", "mnuNotizErfassen",
    "mnuEintragEditieren", "lbMenuEintragEdit", "btTimeStart", "btTimeStop", "cbTimerFlugleiter",
    "lbStartTime", "lbEndTime", "lbRunning", "tabExportEintraege", "ExpanderExportEintraege", "cbLanguage",
    "lbScanInfo", "BarcodeImage", "BracketsLayout", "btDeleteFTP", "ImageUnterschrift", "lbAppVersion",
    "GridPanelLayoutModell", "memPilotenNotes", "MemoPilotenNotes2", "memLizenzInfo", "lbGeraeteGuid",
    "btFtpQrTextImport", "rtUnterschrift", "cbFtpGelaende", "deEintragDatum", "lbModellTypen",
    "lbModellMotorTypen", "cbFrequenz", "cbGewichtsklasse",
    // master-data pages
    "lbTxtFlueggelaende", "ToolBarGelaende", "btAddGelaende", "btPriorGelaende", "btNextGelaende",
    "btDeleteGelaende", "edOrtsbezeichnung", "edOrtStrasse", "edOrtPlz", "edOrtOrt", "edLatitude", "edLongitude",
    "btOrtSpeichern", "btGelaendeFTP", "btShowBigOrtQRCode", "VertScrollBoxPilot", "RectanglePilot", "ToolBarPilot",
    "btAddPilot", "btPriorPilot", "btNextPilot", "btDeletePilot", "edPilotNachname", "edPilotVorname",
    "cbHatSchulungsnachweis", "btPilotSpeichern", "btUnterschrift", "btDeletePilotUnterschrift", "ToolBarModell",
    "btAddNewModell", "btPriorModell", "btNextModell", "btDeleteModell", "edModellBezeichnung",
    "lbModellBezeichnung", "edKanal", "pRegistriernummer", "edModellRegistriernummer", "btModellSpeichern",
    "btModellZurueck", "LayoutUnterschrift", "RectangleUnterschrift", "PanelUnterschrift",
    "btUnterschriftZurueck",
    // server-access page, QR page and scanner
    "edFtpServer", "edFtpBenutzer", "edFtpPasswort", "btShowPw", "edFtpPort", "edFtpVerzeichnis", "rbSFTPMode",
    "rbFTPSMode", "cbFtpGastZugang", "btRefreshFTPCode", "FtpDatenQR", "btFtpZugangsdatenSpeichern",
    "btShowBigFtpQrCode", "lbBigQrCodeCaption", "ImageBigFtpCode", "btFtpQrExport",
    // entry page
    "lbVantorelEintrag", "GridPanelLayoutEintrag", "teEintragStart", "teEintragEnde", "memEintragNotiz",
    "AuswahlSonderTexte", "ImageEintragUnterschrift", "memEintragModellDetails1", "memEintragModellDetails2",
    "btEintragSpeichern", "btEintragDetails", "btDeleteEintrag",
    // export page
    "Label18", "btEmailExport", "btSFTPUpload", "imgFtpUpload", "lbFtpUpload", "lbExportInfo", "TabControlExport",
    "tabExportStammdaten", "cbExportPDF", "cbExportCSV", "cbExportXML", "cbExportZip", "btShowPDF",
    "btBackupEintraege", "edEmailAn", "edEmailCC", "cbExStammOrte", "cbExStammPiloten", "cbExStammModelle",
    "cbExStammZip", "btBackupStammdaten", "btExportAuswahl",
    // side menu, settings, remark texts, cleaning and app info
    "lbMnuEintragNew", "lbMenuEintragLoeschen", "lbMenuEintragAbmelden", "lbMenuGelaende", "lbMenuPiloten",
    "lbMenuModell", "lbMenuImportXML", "lbMenueFtpZugangsdaten", "lbMenuAppEinstellungen", "lbMenuAssis",
    "lbMenuDrohnenKarte", "lbMenuDeleteData", "lbMenuLinkDatenschutz", "lbMenuLizenzInfo", "lbMenuZurueck",
    "AppEinstItemSprache", "SwitchTimermodus", "SwitchShowDlgByNewFlugleiter", "SwitchExOrderByFlugleiter",
    "SwitchAutoFtpUpload", "SwitchPrintModellbezeichnung", "btEditBemerkungstexte", "btLanguageEdit",
    "lvBemerkungstexte", "btSaveBemerkungstexte", "ImageAddText", "ImageDeleteText", "SwitchDeleteTempData",
    "SwitchDeleteEintraege", "DateEditDelete", "btStartClean", "btLinkDatenschutz",
    // import page
    "Label11", "GridPanelLayoutImport", "lbImportVom", "lbImportBis", "lbImportAnzDateien",
    "lbImportAnzEintraege", "memImportProtokoll", "ProgressBarImportDateien", "ProgressBarImportEintraege",
};

} // namespace

// Checks each name in kObjectNames, then the start state: the window title, the overview as the
// current page, Timer1 set to 500 ms but stopped, and both the back button and the new-import hint
// hidden.
TEST(MainWindow, EveryNamedControlExists)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    for (const char *name : kObjectNames) {
        const QString objectName = QString::fromLatin1(name);
        // The first name belongs to the window itself, so its own objectName is compared before
        // any child is searched for.
        const bool found = w.objectName() == objectName || find<QObject>(&w, objectName) != nullptr;
        EXPECT_TRUE(found) << name;
    }
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vantorel"));
    EXPECT_EQ(find<QStackedWidget>(&w, QStringLiteral("TabControl1"))->currentWidget()->objectName(),
              QStringLiteral("tabUebersicht"));
    EXPECT_EQ(find<QTimer>(&w, QStringLiteral("Timer1"))->interval(), 500);
    EXPECT_FALSE(find<QTimer>(&w, QStringLiteral("Timer1"))->isActive());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btZurueck"))->isVisible());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("LayoutNeueImportDaten"))->isVisible());
}

// One start-up case: json builds the LastStart.txt content from the seeded entry's id, seedChoices
// adds a site and a pilot before the entry, and answer is the button given to the resume question.
struct ResumeCase {
    const char *name;
    QByteArray (*json)(WindowHarness &h, int id);
    bool seedChoices;
    QMessageBox::StandardButton answer; // NoButton: no question expected
};

QByteArray EntryJson(WindowHarness &h, int id)
{
    TVantorelEintrag *e = h.Seed().GetEintrag(id);
    return e->AsJson().toUtf8();
}

QByteArray YesterdayJson(WindowHarness &h, int id)
{
    // A copy is taken, so the seeded record stays as it is. Start counts days in its whole part,
    // as kToday + EncodeTime shows, so subtracting 1 turns 13.06.26 09:30 into 12.06.26 09:30.
    TVantorelEintrag e = *h.Seed().GetEintrag(id);
    e.Start -= 1;
    return e.AsJson().toUtf8();
}

QByteArray UnknownIdJson(WindowHarness &h, int id)
{
    QByteArray json = EntryJson(h, id);
    // Only the id field changes, to 9999, because the pattern includes the key. This holds only if
    // AsJson writes the key and number with no space between them.
    return json.replace(QByteArray("\"EintragsId\":") + QByteArray::number(id), "\"EintragsId\":9999");
}

// Text that does not parse as JSON.
QByteArray Garbage(WindowHarness &, int) { return "kein JSON {"; }

// Each case gets a fresh harness and writes LastStart.txt before the window opens. Cases that
// expect no question see the file removed with no timer running. Yes resumes the timer and keeps
// the file. No removes the file and deletes the entry.
TEST(MainWindow, ResumeFileAtStartUp)
{
    const ResumeCase cases[] = {
        {"today, Yes", EntryJson, false, QMessageBox::Yes},
        {"today, No", EntryJson, false, QMessageBox::No},
        {"yesterday", YesterdayJson, true, QMessageBox::NoButton},
        {"garbage", Garbage, true, QMessageBox::NoButton},
        {"unknown id", UnknownIdJson, false, QMessageBox::NoButton},
    };
    for (const ResumeCase &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        if (c.seedChoices) {
            h.AddOrt(QStringLiteral("Nord"));
            h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        }
        const int id = h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                                    kToday + EncodeTime(9, 30, 0), kToday);
        ASSERT_GT(id, 0);
        const QByteArray json = c.json(h, id);
        // Written before Open, so start-up finds it on its first read.
        ASSERT_TRUE(WriteTestFile(h.File(QStringLiteral("LastStart.txt")), json));
        TVantorelMainDlg &w = h.Open();
        // No question is expected here. The test waits until start-up deletes the file, then gives
        // it 50 ms more so a late question would still be recorded.
        if (c.answer == QMessageBox::NoButton) {
            ASSERT_TRUE(waitUntil([&] { return !QFile::exists(h.File(QStringLiteral("LastStart.txt"))); }));
            QTest::qWait(50);
            EXPECT_TRUE(h.Dialogs().Questions().empty()) << h.Dialogs().Messages().join(u'|').toStdString();
            EXPECT_FALSE(w.IsTimerAktiv());
            continue;
        }
        // The question carries the entry's start as dd.mm.yy hh:mm:ss, defaults to Yes and uses
        // the warning icon.
        ASSERT_TRUE(waitUntil([&] { return h.Dialogs().PendingQuestions() == 1; }));
        const auto &q = h.Dialogs().Questions().front();
        EXPECT_EQ(q.text, QStringLiteral("Letzte Erfassung fortsetzen? (13.06.26 09:30:00)"));
        EXPECT_EQ(q.defaultButton, QMessageBox::Yes);
        EXPECT_EQ(q.icon, QMessageBox::Warning);
        h.Dialogs().AnswerPending(c.answer);
        // Yes restores the running timer. The timer tab becomes visible and current, only Stop is
        // enabled, and the file stays on disk.
        if (c.answer == QMessageBox::Yes) {
            ASSERT_TRUE(waitUntil([&] { return w.IsTimerAktiv(); }));
            EXPECT_TRUE(TimerTabVisible(w));
            EXPECT_TRUE(find<QPushButton>(&w, QStringLiteral("btTimeStop"))->isEnabled());
            EXPECT_FALSE(find<QPushButton>(&w, QStringLiteral("btTimeStart"))->isEnabled());
            EXPECT_EQ(find<QTabWidget>(&w, QStringLiteral("tabControlEingabeMode"))->currentWidget()->objectName(),
                      QStringLiteral("tabModeTimer"));
            EXPECT_TRUE(QFile::exists(h.File(QStringLiteral("LastStart.txt"))));
        } else {
            // No removes the file and the entry from the database, which leaves the overview list
            // empty.
            ASSERT_TRUE(waitUntil([&] { return !QFile::exists(h.File(QStringLiteral("LastStart.txt"))); }));
            EXPECT_EQ(w.Vantorel()->GetEintrag(id), nullptr);
            EXPECT_EQ(w.ListItemCount(), 0);
            EXPECT_FALSE(w.IsTimerAktiv());
        }
    }
}

// With no sites or pilots, start-up offers the assistant. This test measures the time from
// answering Yes to the OnStartErstEinrichtung call, which must be at least 300 ms; it waits up to
// 2000 ms for that call.
TEST(MainWindow, EmptyChoicesAskForTheAssistantWhichStartsNotBefore300ms)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    QElapsedTimer sinceAnswer;
    qint64 startedAfter = -1;
    // The hook is replaced before the answer, so the delayed call lands in the test's lambda.
    w.OnStartErstEinrichtung = [&] { startedAfter = sinceAnswer.elapsed(); };
    ASSERT_TRUE(waitUntil([&] { return h.Dialogs().PendingQuestions() == 1; }));
    EXPECT_EQ(h.Dialogs().Questions().front().text, QStringLiteral("Einrichtungsassistenten starten?"));
    EXPECT_EQ(h.Dialogs().Questions().front().defaultButton, QMessageBox::Yes);
    sinceAnswer.start();
    h.Dialogs().AnswerPending(QMessageBox::Yes);
    ASSERT_TRUE(waitUntil([&] { return startedAfter >= 0; }, 2000));
    EXPECT_GE(startedAfter, 300);
}

TEST(MainWindow, NoAnswerNoAssistant)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    bool started = false;
    w.OnStartErstEinrichtung = [&] { started = true; };
    ASSERT_TRUE(waitUntil([&] { return h.Dialogs().PendingQuestions() == 1; }));
    h.Dialogs().AnswerPending(QMessageBox::No);
    // 450 ms is longer than the 300 ms delay, so a start that should not happen would already have
    // shown by now.
    QTest::qWait(450);
    EXPECT_FALSE(started);
}

// With a site and a pilot present, the assistant question is never asked; 100 ms leaves room for a
// late one.
TEST(MainWindow, ChoicesFilledAskNothing)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.Open();
    QTest::qWait(100);
    EXPECT_TRUE(h.Dialogs().Questions().empty());
}

TEST(MainWindow, WithoutDatabaseTheNoDatabaseScreenShows)
{
    WindowHarness h;
    // A folder made under the database file's name keeps the database from being opened or created
    // at that path.
    ASSERT_TRUE(QDir().mkpath(h.File(QStringLiteral("Vantorel.db"))));
    TVantorelMainDlg &w = h.Open();
    auto *label = find<QLabel>(&w, QStringLiteral("lbNoDatabase"));
    ASSERT_NE(label, nullptr);
    // The message has three lines joined by CRLF; the middle one is not checked.
    const QStringList lines = label->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Die App kann nicht auf die Datenbank zugreifen oder sie erstellen!"));
    EXPECT_EQ(lines[2], QStringLiteral("Beenden Sie bitte nun die App!"));
    // The pages and the toolbar are disabled, yet the toolbar stays visible. No start-up question
    // follows, and the close button hides the window.
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("tabUebersicht"))->isEnabled());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("ToolBar1"))->isEnabled());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("ToolBar1"))->isVisible());
    QTest::qWait(50);
    EXPECT_TRUE(h.Dialogs().Questions().empty());
    auto *close = find<QPushButton>(&w, QStringLiteral("btAnwendungSchliessen"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Anwendung schließen"));
    EXPECT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }));
}

// Another process that holds the program's single-instance lock, in the
// harness's runtime folder, until it goes.
struct FirstInstance {
    // The destructor closes the process's input and waits up to 5000 ms for it to finish;
    // QProcess's own destructor, which runs next, kills a process still running by then.
    QProcess process;
    ~FirstInstance()
    {
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }
};

void StartFirstInstance(FirstInstance &instance, const WindowHarness &h)
{
    QProcess &first = instance.process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Apart from this one variable, the probe inherits the test's environment unchanged.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h.RuntimeFolder());
    first.setProcessEnvironment(env);
    // The argument is passed on exactly as written.
    first.start(QStringLiteral(MUTEX_PROBE), {QStringLiteral("{3AA7D430-A778-4D7D-A653-802D9A4694B6}")});
    // A first output line of "first" shows the probe took the lock before the window is opened;
    // anything else stops the helper.
    ASSERT_TRUE(first.waitForReadyRead(5000));
    ASSERT_EQ(first.readLine().trimmed(), QByteArray("first"));
}

// While the lock is held elsewhere, opening requests termination and keeps the window hidden. The
// test expects exactly one message and no settings or database file written.
TEST(MainWindow, SecondInstanceShowsTheMessageAndWritesNothing)
{
    WindowHarness h;
    FirstInstance first;
    // An ASSERT inside the helper only returns from the helper, so this wrapper is what stops the
    // test after such a failure.
    ASSERT_NO_FATAL_FAILURE(StartFirstInstance(first, h));

    TVantorelMainDlg &w = h.Open();
    EXPECT_TRUE(w.TerminateRequested());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Das Programm ist bereits gestartet.")});
    EXPECT_FALSE(QFile::exists(h.File(QStringLiteral("Vantorel.ini"))));
    EXPECT_FALSE(QFile::exists(h.File(QStringLiteral("Vantorel.db"))));
}

// The second instance says so in the language the user chose, which it
// reads from the settings file without writing it.
TEST(MainWindow, SecondInstanceSpeaksTheChosenLanguage)
{
    WindowHarness h;
    // Spanish is stored and the seed closed, so the settings bytes read next are what the second
    // instance finds on disk.
    h.Seed().SetSprache(static_cast<int>(TAppLanguage::es));
    h.CloseSeed();
    const QByteArray settings = ReadTestFile(h.File(QStringLiteral("Vantorel.ini")));
    // Declared before first, this is destroyed after the probe's process ends, which puts the
    // language back to German last.
    struct GermanAgain {
        ~GermanAgain() { Sprachmanager().SetLanguage(TAppLanguage::de); }
    } germanAgain;
    FirstInstance first;
    ASSERT_NO_FATAL_FAILURE(StartFirstInstance(first, h));

    TVantorelMainDlg &w = h.Open();
    EXPECT_TRUE(w.TerminateRequested());
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("El programa ya está en ejecución.")});
    EXPECT_EQ(ReadTestFile(h.File(QStringLiteral("Vantorel.ini"))), settings);
}

// On each page listed, releasing the back key returns to the overview and hides the back button
// without any message. After that loop, the key is tested on the overview with Timer1 running.
TEST(MainWindow, BackKey)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    TVantorelMainDlg &w = h.Open();
    for (const char *page : {"tabEintrag", "tabExport", "tabAppEinstellungen", "tabQRScanner"}) {
        SCOPED_TRACE(page);
        w.ShowTab(find<QWidget>(&w, QString::fromLatin1(page)));
        EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btZurueck"))->isVisible());
        QTest::keyRelease(&w, Qt::Key_Back);
        EXPECT_EQ(w.ActiveTab()->objectName(), QStringLiteral("tabUebersicht"));
        EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btZurueck"))->isVisible());
    }
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty());

    // On the overview with the flight-director timer running the key is refused.
    find<QTimer>(&w, QStringLiteral("Timer1"))->start();
    // With the timer running and the flight-director box ticked, the key is refused with one
    // message.
    find<QCheckBox>(&w, QStringLiteral("cbTimerFlugleiter"))->setChecked(true);
    QTest::keyRelease(&w, Qt::Key_Back);
    EXPECT_EQ(h.Dialogs().Messages(),
              QStringList{QStringLiteral("Timer für Flugleitertätigkeit läuft noch, bitte stoppen Sie zuerst den Timer!")});
    // Without the box the key passes on.
    find<QCheckBox>(&w, QStringLiteral("cbTimerFlugleiter"))->setChecked(false);
    QTest::keyRelease(&w, Qt::Key_Back);
    // The count stays at one, so no second message was added once the box was cleared.
    EXPECT_EQ(h.Dialogs().Messages().size(), 1);
    find<QTimer>(&w, QStringLiteral("Timer1"))->stop();
}

// Start-up leaves the settings file byte for byte as it was, even with a preselected site. A
// choice the user makes afterwards writes the file.
TEST(MainWindow, StartUpWritesNoSettingsChoicesAfterwardDo)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    const int sued = h.AddOrt(QStringLiteral("Süd"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    h.Seed().SetAuswahlOrt(sued);
    h.CloseSeed();
    const QByteArray before = ReadTestFile(h.File(QStringLiteral("Vantorel.ini")));
    TVantorelMainDlg &w = h.Open();
    QTest::qWait(50);
    EXPECT_EQ(ReadTestFile(h.File(QStringLiteral("Vantorel.ini"))), before);
    auto *orte = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
    EXPECT_EQ(orte->currentData().toInt(), sued) << "the last used site is preselected";
    // Picks the other index so the selection always changes; for example, with Süd at index 1,
    // index 0 (Nord) is chosen.
    orte->setCurrentIndex(orte->findData(sued) == 0 ? 1 : 0);
    EXPECT_NE(ReadTestFile(h.File(QStringLiteral("Vantorel.ini"))), before);
    // The newly chosen site's id is also what the program reports as its current site choice.
    EXPECT_EQ(w.Vantorel()->AuswahlOrt(), orte->currentData().toInt());
}

namespace {

// Every control the layout, and the layouts inside it, holds, with how often.
void CountLaidOut(QLayout *layout, QHash<QWidget *, int> &held)
{
    // Descends into nested layouts but not into a held widget's own layout; the test reaches those
    // by walking every child widget. Spacer items count as neither.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *control = item->widget())
            ++held[control];
        else if (item->layout())
            CountLaidOut(item->layout(), held);
    }
}

} // namespace

// A control held by two places of a layout is placed by both, the last
// placing winning: it changes its size whenever a neighbour appears or
// goes. Every control of the window has one place.
TEST(MainWindow, EveryControlHasOnePlaceInItsLayout)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    QHash<QWidget *, int> held;
    if (w.layout())
        CountLaidOut(w.layout(), held);
    // Nested layouts are not widgets, so this walk and the recursion never count the same layout
    // twice.
    for (QWidget *widget : w.findChildren<QWidget *>())
        if (widget->layout())
            CountLaidOut(widget->layout(), held);
    QStringList twice;
    // Names are sorted so the failure message lists them in a fixed order.
    for (auto control = held.cbegin(); control != held.cend(); ++control)
        if (control.value() > 1)
            twice << control.key()->objectName();
    twice.sort();
    EXPECT_TRUE(twice.isEmpty()) << twice.join(u' ').toStdString();
}
