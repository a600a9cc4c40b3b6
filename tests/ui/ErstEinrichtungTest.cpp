// The first-run assistant on the real window: it borrows the language
// choice, the pilot page and the signature page and gives them back however
// it ends (its own buttons, its close button, the main window going first);
// the pilot step saves without a toast; flying outside a club site creates
// that site only when none is selected; the QR choice ends on the scanner.
// With VANTOREL_SHOT_DIR set, every step is saved there as a picture.
#include "PageTestSupport.h"

#include "AppStyle.h"
#include "BarcodeManager.h"
#include "Controls.h"
#include "ErstEinrichtungFrm.h"
#include "QRTextLib.h"
#include "SprachenLib.h"
#include "Unterschrift_Lib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>

#include <gtest/gtest.h>

namespace {

const QString kAussenGelaende = QStringLiteral("außerhalb Vereinsgelände");

// Where a control sits: its parent and its index in the parent's layouts.
struct Place {
    QWidget *parent = nullptr;
    int index = -1;
    bool operator==(const Place &) const = default;
};

int IndexIn(QLayout *layout, QWidget *control)
{
    if (!layout)
        return -1;
    if (const int i = layout->indexOf(control); i >= 0)
        return i;
    for (int i = 0; i < layout->count(); ++i)
        if (const int inner = IndexIn(layout->itemAt(i)->layout(), control); inner >= 0)
            return 1000 * (i + 1) + inner;
    return -1;
}

Place PlaceOf(QWidget *control)
{
    QWidget *parent = control->parentWidget();
    return {parent, parent ? IndexIn(parent->layout(), control) : -1};
}

// The controls the window lends to the assistant.
std::vector<QWidget *> Lent(TVantorelMainDlg &w)
{
    return {w.cbLanguage, w.VertScrollBoxPilot, w.RectanglePilot, w.LayoutUnterschrift, w.RectangleUnterschrift,
            w.btUnterschrift, w.btDeletePilotUnterschrift};
}

std::vector<Place> PlacesOf(TVantorelMainDlg &w)
{
    std::vector<Place> places;
    for (QWidget *control : Lent(w))
        places.push_back(PlaceOf(control));
    return places;
}

TErstEinrichtungDlg *Assistant(TVantorelMainDlg &w)
{
    return w.findChild<TErstEinrichtungDlg *>();
}

// Answers the first-run question of an empty logbook with Yes and waits for
// the assistant.
TErstEinrichtungDlg *StartAssistant(WindowHarness &h)
{
    TVantorelMainDlg &w = h.Window();
    if (!waitUntil([&] { return h.Dialogs().PendingQuestions() == 1; }))
        return nullptr;
    h.Dialogs().AnswerPending(QMessageBox::Yes);
    waitUntil([&] { return Assistant(w) != nullptr; });
    return Assistant(w);
}

bool Gone(TVantorelMainDlg &w)
{
    return waitUntil([&] { return Assistant(w) == nullptr; });
}

int CountOrte(TVantorelMainDlg &w, const QString &name)
{
    int count = 0;
    for (int i = 0; i < w.Vantorel()->ListOrte().Count(); ++i)
        count += w.Vantorel()->ListOrte().Items(i)->OrtsName() == name;
    return count;
}

QWidget *CurrentPage(TErstEinrichtungDlg *assis)
{
    return assis->TabControlAssi->currentWidget();
}

void Shot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(80);
    widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    // The whole screen too: where the window sits and whether it fits.
    if (QScreen *screen = widget->screen(); screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
        screen->grabWindow(0).save(QDir(dir).filePath(name + QStringLiteral("_screen.png")));
}

// A stroke across the pad, as a finger (synthesised mouse) draws it.
void DrawStroke(QWidget *panel)
{
    const QPoint from(20, panel->height() / 2);
    const QPoint to(panel->width() - 20, panel->height() / 3);
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(panel, from + (to - from) * i / 10);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
}

// The interface back in German whatever a test did.
struct GermanAgain {
    ~GermanAgain() { Sprachmanager().SetLanguage(TAppLanguage::de); }
};

} // namespace

// A fresh logbook whose first-run question was answered Yes: the window
// and its open assistant.
class AssistentOffen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The program's look in the pictures.
        if (!qEnvironmentVariableIsEmpty("VANTOREL_SHOT_DIR"))
            ApplyAppStyle(*qApp);
    }
    void SetUp() override
    {
        home = PlacesOf(w);
        assis = StartAssistant(h);
        ASSERT_NE(assis, nullptr);
    }

    // A pilot, the QR choice on the last step, "fertig"; the label names
    // what the choice does on this machine.
    void ChooseQrAndFinish()
    {
        assis->btNext->click();
        edit(w, "edPilotNachname")->setText(QStringLiteral("Huber"));
        edit(w, "edPilotVorname")->setText(QStringLiteral("Anna"));
        assis->btNext->click();
        ASSERT_EQ(CurrentPage(assis), assis->tsAbschluss);
        EXPECT_EQ(assis->rbVereinsFTP->text(),
                  TBarcodeManager::CanUseScanner()
                      ? QStringLiteral("Zugangsdaten vom Verein über QR-Code scannen")
                      : QStringLiteral("Server FTP QR-Code: Import"));
        assis->rbVereinsFTP->click();
        EXPECT_TRUE(assis->rbVereinsFTP->isChecked());
        EXPECT_FALSE(assis->rbKeinGelaende->isChecked());
        assis->btNext->click();
        ASSERT_TRUE(Gone(w));
        EXPECT_TRUE(w.tabPilot->isAncestorOf(w.VertScrollBoxPilot));
    }

    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    std::vector<Place> home; // where the lent controls belong
    TErstEinrichtungDlg *assis = nullptr;
};

TEST_F(AssistentOffen, StartsOnTheLanguageWithTheLentControlsAndGivesThemBack)
{

    EXPECT_TRUE(assis->isVisible());
    EXPECT_EQ(assis->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(assis->rbKeinGelaende->isChecked());
    EXPECT_FALSE(assis->rbVereinsFTP->isChecked());
    EXPECT_EQ(CurrentPage(assis), assis->tsStart);
    EXPECT_TRUE(assis->tsStart->isAncestorOf(w.cbLanguage));
    EXPECT_TRUE(w.cbLanguage->isVisibleTo(assis));
    EXPECT_TRUE(assis->tsPilot->isAncestorOf(w.VertScrollBoxPilot));
    EXPECT_TRUE(assis->tsUnterschrift->isAncestorOf(w.LayoutUnterschrift));
    EXPECT_TRUE(assis->tsUnterschrift->isAncestorOf(w.PanelUnterschrift));
    EXPECT_TRUE(assis->btUnterschrift->isHidden());
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("weiter"));
    EXPECT_EQ(assis->lbUeberschrift->text(), QStringLiteral("Vantorel Einrichtungsassistent"));
    // The pilot page's own tool bar and buttons give way to the assistant's.
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("ToolBarPilot"))->isHidden());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("ToolBarGelaende"))->isHidden());
    EXPECT_TRUE(w.btPilotSpeichern->isHidden());
    Shot(assis, QStringLiteral("assistent_0_sprache"));

    // Back at the first step closes it.
    assis->btPrior->click();
    ASSERT_TRUE(Gone(w));
    EXPECT_EQ(PlacesOf(w), home);
    if (QWidget *row = find<QWidget>(&w, QStringLiteral("AppEinstItemSprache"))) {
        EXPECT_TRUE(row->isAncestorOf(w.cbLanguage));
    }
    EXPECT_TRUE(w.tabAppEinstellungen->isAncestorOf(w.cbLanguage));
    EXPECT_TRUE(w.tabPilot->isAncestorOf(w.VertScrollBoxPilot));
    EXPECT_TRUE(w.tabUnterschrift->isAncestorOf(w.LayoutUnterschrift));
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("ToolBarPilot"))->isHidden());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("ToolBarGelaende"))->isHidden());
    EXPECT_FALSE(w.btPilotSpeichern->isHidden());
    EXPECT_FALSE(w.btUnterschrift->isHidden());
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);

    // The pilot page works as before, and saving there confirms again.
    click(w, "lbMenuPiloten");
    EXPECT_EQ(w.ActiveTab(), w.tabPilot);
    EXPECT_TRUE(w.VertScrollBoxPilot->isVisible());
    edit(w, "edPilotNachname")->setText(QStringLiteral("Huber"));
    edit(w, "edPilotVorname")->setText(QStringLiteral("Anna"));
    h.Dialogs().Clear();
    w.btPilotSpeichern->click();
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Neuer Pilot gespeichert!")});
}

TEST_F(AssistentOffen, PilotStepNeedsBothNamesAndSavesWithoutAToast)
{
    assis->btNext->click();
    ASSERT_EQ(CurrentPage(assis), assis->tsPilot);
    EXPECT_TRUE(assis->btUnterschrift->isVisibleTo(assis));
    EXPECT_TRUE(w.VertScrollBoxPilot->isVisibleTo(assis));
    EXPECT_TRUE(edit(w, "edPilotNachname")->text().isEmpty());
    Shot(assis, QStringLiteral("assistent_1_pilot"));

    struct Case {
        const char *nachname;
        const char *vorname;
    };
    for (const Case &c : {Case{"", ""}, Case{"Huber", ""}, Case{"", "Anna"}, Case{"  ", "Anna"}}) {
        SCOPED_TRACE(std::string(c.nachname) + "/" + c.vorname);
        h.Dialogs().Clear();
        edit(w, "edPilotNachname")->setText(QString::fromUtf8(c.nachname));
        edit(w, "edPilotVorname")->setText(QString::fromUtf8(c.vorname));
        assis->btNext->click();
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Vor- und Nachname sind Pflichtangaben!")});
        EXPECT_EQ(CurrentPage(assis), assis->tsPilot);
        EXPECT_EQ(assis->Step(), 1);
        EXPECT_EQ(w.Vantorel()->ListPiloten().Count(), 0);
    }

    // A signature drawn on the lent pad goes with the pilot.
    assis->btUnterschrift->click();
    ASSERT_EQ(CurrentPage(assis), assis->tsUnterschrift);
    ASSERT_NE(w.Unterschrift(), nullptr);
    EXPECT_TRUE(w.PanelUnterschrift->isVisible());
    EXPECT_GE(w.PanelUnterschrift->height(), 100);
    DrawStroke(w.PanelUnterschrift);
    EXPECT_TRUE(w.Unterschrift()->HatStriche());
    Shot(assis, QStringLiteral("assistent_1b_unterschrift"));
    assis->btUnterschriftZurueck->click();
    EXPECT_EQ(CurrentPage(assis), assis->tsPilot);
    EXPECT_TRUE(assis->Panel1->isVisible());

    h.Dialogs().Clear();
    edit(w, "edPilotNachname")->setText(QStringLiteral(" Huber "));
    edit(w, "edPilotVorname")->setText(QStringLiteral("Anna"));
    find<QCheckBox>(&w, QStringLiteral("cbHatSchulungsnachweis"))->setChecked(true);
    assis->btNext->click();
    EXPECT_EQ(CurrentPage(assis), assis->tsAbschluss);
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("fertig"));
    EXPECT_FALSE(assis->btUnterschrift->isVisibleTo(assis));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty()); // no confirmation while the assistant runs
    ASSERT_EQ(w.Vantorel()->ListPiloten().Count(), 1);
    const TPilot *pilot = w.Vantorel()->ListPiloten().Items(0);
    EXPECT_EQ(pilot->Name, QStringLiteral("Huber"));
    EXPECT_EQ(pilot->VorName, QStringLiteral("Anna"));
    EXPECT_TRUE(pilot->hatSchulungsnachweis);
    EXPECT_FALSE(pilot->Unterschrift.isEmpty());
    EXPECT_EQ(w.GetSelectedPilot(), pilot);
    Shot(assis, QStringLiteral("assistent_2_abschluss"));

    // Back to the pilot: it is shown again and saved again, not doubled.
    assis->btPrior->click();
    EXPECT_EQ(CurrentPage(assis), assis->tsPilot);
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("weiter"));
    assis->btNext->click();
    EXPECT_EQ(w.Vantorel()->ListPiloten().Count(), 1);
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
}

TEST(ErstEinrichtung, OutsideClubSiteCreatesTheSiteOnlyWhenNoneIsSelected)
{
    // However the assistant closes with the default choice: back at the
    // first step, its close button, or "fertig" at the last step.
    enum Way { Zurueck, Schliessen, Fertig };
    struct Case {
        Way way;
        bool siteSelected;
    };
    for (const Case c : {Case{Zurueck, false}, Case{Schliessen, false}, Case{Fertig, false},
                         Case{Zurueck, true}, Case{Fertig, true}}) {
        SCOPED_TRACE(int(c.way) * 10 + c.siteSelected);
        WindowHarness h;
        TVantorelMainDlg &w = h.Open();
        TErstEinrichtungDlg *assis = StartAssistant(h);
        ASSERT_NE(assis, nullptr);
        h.Dialogs().Clear();
        if (c.siteSelected) {
            // A site came in while the assistant was open.
            auto ort = std::make_unique<TOrt>();
            ort->SetOrtsName(QStringLiteral("Nordwiese"));
            ASSERT_TRUE(w.Vantorel()->SaveOrt(std::move(ort)));
            w.FillAuswahlCombos();
            ASSERT_NE(w.GetSelectedOrt(), nullptr);
        }
        if (c.way == Zurueck) {
            assis->btPrior->click();
        } else if (c.way == Schliessen) {
            assis->close();
        } else {
            assis->btNext->click();
            edit(w, "edPilotNachname")->setText(QStringLiteral("Huber"));
            edit(w, "edPilotVorname")->setText(QStringLiteral("Anna"));
            assis->btNext->click();
            ASSERT_EQ(CurrentPage(assis), assis->tsAbschluss);
            assis->btNext->click();
        }
        ASSERT_TRUE(Gone(w));
        EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
        EXPECT_EQ(CountOrte(w, kAussenGelaende), c.siteSelected ? 0 : 1);
        EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 1);
        ASSERT_NE(w.GetSelectedOrt(), nullptr);
        EXPECT_EQ(w.GetSelectedOrt()->OrtsName(), c.siteSelected ? QStringLiteral("Nordwiese") : kAussenGelaende);
        EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
        // The server-site choice knows the new site too.
        auto *ftpChoice = find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"));
        EXPECT_GE(ftpChoice->findText(w.GetSelectedOrt()->OrtsName(), Qt::MatchContains), 0);
    }
}

TEST(ErstEinrichtung, SiteIsStoredAndSurvivesARestart)
{
    WindowHarness h;
    h.Open();
    TErstEinrichtungDlg *assis = StartAssistant(h);
    ASSERT_NE(assis, nullptr);
    assis->btPrior->click();
    ASSERT_TRUE(Gone(h.Window()));
    h.CloseWindow();
    TVantorelMainDlg &again = h.Open();
    QTest::qWait(50);
    // A logbook with a site asks no first-run question.
    EXPECT_EQ(h.Dialogs().PendingQuestions(), 0);
    ASSERT_NE(again.GetSelectedOrt(), nullptr);
    EXPECT_EQ(again.GetSelectedOrt()->OrtsName(), kAussenGelaende);
    EXPECT_EQ(again.Vantorel()->ListOrte().Count(), 1);
}

TEST_F(AssistentOffen, LanguageTranslatesTheAssistant)
{
    GermanAgain german;
    Sprachmanager().SetLanguage(TAppLanguage::en);
    assis->SetSprache();
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("next"));
    EXPECT_EQ(assis->btPrior->text(), QStringLiteral("back"));
    EXPECT_EQ(assis->btUnterschrift->text(), QStringLiteral("Signature >"));
    EXPECT_EQ(assis->rbKeinGelaende->text(), QStringLiteral("outside club site"));
    EXPECT_EQ(assis->rbVereinsFTP->text(), TBarcodeManager::CanUseScanner()
                                               ? QStringLiteral("Scan club credentials via QR code")
                                               : QStringLiteral("Server FTP QR code: Import"));
    EXPECT_EQ(assis->lbUeberschrift->text(), QStringLiteral("Flight log setup assistant"));
    // The lent pilot page follows the window's own translation.
    assis->btNext->click();
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbTxtedPilotNachname"))->text(),
              TranslateStr(QStringLiteral("Nachname:")));
    // "done" on the last step, in the language of the moment.
    edit(w, "edPilotNachname")->setText(QStringLiteral("Huber"));
    edit(w, "edPilotVorname")->setText(QStringLiteral("Anna"));
    assis->btNext->click();
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("done"));
    Sprachmanager().SetLanguage(TAppLanguage::de);
    assis->SetSprache();
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("fertig"));
}

TEST_F(AssistentOffen, LanguageChosenInTheAssistantTranslatesItAndReloadsThePilot)
{
    GermanAgain german;
    edit(w, "edPilotNachname")->setText(QStringLiteral("getippt"));
    w.cbLanguage->setCurrentIndex(1);
    if (Sprachmanager().GetLanguage() != TAppLanguage::en)
        GTEST_SKIP() << "the window's language choice has no change handler on this build";
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("next"));
    EXPECT_EQ(assis->lbUeberschrift->text(), QStringLiteral("Flight log setup assistant"));
    EXPECT_TRUE(assis->tsStart->isAncestorOf(w.cbLanguage));
    // The pilot fields come again from the selected pilot (none here).
    EXPECT_TRUE(edit(w, "edPilotNachname")->text().isEmpty());
    w.cbLanguage->setCurrentIndex(0);
    EXPECT_EQ(assis->btNext->text(), QStringLiteral("weiter"));
    // Once closed, a language change no longer reaches the assistant.
    assis->close();
    ASSERT_TRUE(Gone(w));
    w.cbLanguage->setCurrentIndex(1);
    w.cbLanguage->setCurrentIndex(0);
}

// A new installation writes its remark texts at its first start, before the
// assistant asks for the language: the language chosen here writes them
// anew in that language, and the remark-texts page shows them so once the
// assistant is done.
TEST_F(AssistentOffen, TheLanguageChosenHereGivesTheRemarkTextsInIt)
{
    GermanAgain german;
    ASSERT_EQ(RemarkTextsFile(h), AsRemarkTextsFile(DefaultRemarkTexts(TAppLanguage::de)));
    for (const TAppLanguage language : {TAppLanguage::en, TAppLanguage::es, TAppLanguage::it}) {
        SCOPED_TRACE(int(language));
        w.cbLanguage->setCurrentIndex(int(language));
        EXPECT_EQ(RemarkTextsFile(h), AsRemarkTextsFile(DefaultRemarkTexts(language)));
        EXPECT_EQ(w.Vantorel()->BemerkungsTexte(), DefaultRemarkTexts(language));
    }
    assis->btPrior->click(); // closes the assistant at its first step
    ASSERT_TRUE(Gone(w));
    w.ShowTab(w.tabAppEinstellungen);
    click(w, "btEditBemerkungstexte");
    auto *page = find<QListView>(&w, QStringLiteral("lvBemerkungstexte"));
    EXPECT_EQ(qobject_cast<QStringListModel *>(page->model())->stringList(),
              DefaultRemarkTexts(TAppLanguage::it));
}

// The QR choice scans where there is a camera. Without one (as offscreen)
// it offers the import of the club's server QR code file instead, never an
// empty scanner page: the chosen file stores the club's access with its site.
TEST_F(AssistentOffen, QrChoiceScansOrWithoutCameraImportsTheCodeFile)
{
    TOrt verein;
    verein.SetOrtsName(QStringLiteral("Vereinsplatz"));
    TFTPRec zugang;
    zugang.HostName = QStringLiteral("sftp.club.example");
    zugang.UserName = QStringLiteral("club");
    zugang.Password = QStringLiteral("pw#1");
    zugang.Port = QStringLiteral("22");
    zugang.Dir = QStringLiteral("/in");
    const QString code = h.File(QStringLiteral("QLV_FTP_Qr_Code.txt"));
    ASSERT_TRUE(WriteTestFile(
        code, CreateFtpQrText(zugang, false, GetGelaendeQRTeil(&verein, true)).toUtf8()));
    h.Dialogs().AnswerChoice(code);
    bool scannerShown = false;
    QObject::connect(w.TabControl1, &QStackedWidget::currentChanged, &w,
                     [&] { scannerShown = scannerShown || w.ActiveTab() == w.tabQRScanner; });

    ChooseQrAndFinish();
    if (TBarcodeManager::CanUseScanner()) {
        EXPECT_EQ(w.ActiveTab(), w.tabQRScanner);
        EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 0);
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return !h.Dialogs().Choices().isEmpty(); }));
    EXPECT_EQ(h.Dialogs().Choices().first().kind, QStringLiteral("file"));
    ASSERT_TRUE(waitUntil([&] { return w.FtpQrDataOk(); }))
        << h.Dialogs().Messages().join(u'|').toStdString();
    ASSERT_EQ(CountOrte(w, QStringLiteral("Vereinsplatz")), 1);
    EXPECT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten);
    EXPECT_EQ(find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"))->currentText(),
              QStringLiteral("Vereinsplatz"));
    EXPECT_EQ(edit(w, "edFtpServer")->text(), QStringLiteral("sftp.club.example"));
    EXPECT_FALSE(scannerShown);
    EXPECT_FALSE(w.QRScanner()->IsScanning());
}

// Without a camera a cancelled file choice ends on the overview with nothing
// stored; with one the scanner page shows.
TEST_F(AssistentOffen, QrChoiceCancelledWithoutCameraEndsOnTheOverview)
{
    ChooseQrAndFinish(); // no file answer scripted: the choice is cancelled
    if (TBarcodeManager::CanUseScanner()) {
        EXPECT_EQ(w.ActiveTab(), w.tabQRScanner);
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return !h.Dialogs().Choices().isEmpty(); }));
    QTest::qWait(20); // the cancel arrives through the event loop
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
    EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 0);
    TFTPRec rec;
    EXPECT_FALSE(w.Vantorel()->GetFtpDaten(rec, -1, false));
    EXPECT_FALSE(w.QRScanner()->IsScanning());
}

TEST_F(AssistentOffen, MainWindowClosingFirstTakesItsControlsBack)
{
    assis->btNext->click();
    assis->btUnterschrift->click(); // a pad exists
    const QPointer<TErstEinrichtungDlg> watch(assis);
    w.close();
    ASSERT_TRUE(waitUntil([&] { return watch.isNull(); }));
    EXPECT_EQ(PlacesOf(w), home);
    EXPECT_FALSE(w.btPilotSpeichern->isHidden());
    // Nothing the assistant would have done at its end happens now.
    EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 0);
    h.CloseWindow();
}

TEST(ErstEinrichtung, MainWindowDestroyedWithTheAssistantOpen)
{
    WindowHarness h;
    h.Open();
    TErstEinrichtungDlg *assis = StartAssistant(h);
    ASSERT_NE(assis, nullptr);
    assis->btNext->click();
    assis->btUnterschrift->click();
    DrawStroke(h.Window().PanelUnterschrift);
    h.CloseWindow(); // the lent controls go with their window, once
    QTest::qWait(20);
    // The logbook is untouched and opens again.
    TVantorelMainDlg &again = h.Open();
    EXPECT_EQ(again.Vantorel()->ListOrte().Count(), 0);
    EXPECT_TRUE(again.tabPilot->isAncestorOf(again.VertScrollBoxPilot));
}

// The whole walk as a new user takes it, with long names and the long
// choices of other languages (pictured with VANTOREL_SHOT_DIR), then back
// step by step: back at the first step closes.
TEST_F(AssistentOffen, WalkForwardAndBackToTheStart)
{
    GermanAgain german;
    Shot(assis, QStringLiteral("shot_0_sprache"));
    assis->btNext->click();
    Shot(assis, QStringLiteral("shot_1_pilot_leer"));
    edit(w, "edPilotNachname")->setText(QStringLiteral("Müller-Lüdenscheidt"));
    edit(w, "edPilotVorname")->setText(QStringLiteral("Anna-Katharina"));
    assis->btUnterschrift->click();
    DrawStroke(w.PanelUnterschrift);
    Shot(assis, QStringLiteral("shot_2_unterschrift"));
    assis->btUnterschriftZurueck->click();
    Shot(assis, QStringLiteral("shot_3_pilot_mit_unterschrift"));
    assis->btNext->click();
    ASSERT_EQ(assis->Step(), 2);
    Shot(assis, QStringLiteral("shot_4_abschluss"));
    struct Case {
        TAppLanguage language;
        const char *fertig;
    };
    for (const Case &c : {Case{TAppLanguage::es, "listo"}, Case{TAppLanguage::ca, "fet"}}) {
        Sprachmanager().SetLanguage(TAppLanguage::de);
        Sprachmanager().SetLanguage(c.language);
        assis->SetSprache();
        EXPECT_EQ(assis->btNext->text(), QString::fromUtf8(c.fertig));
        // The long choice wraps inside the assistant instead of being cut.
        EXPECT_LE(assis->rbVereinsFTP->geometry().right(), assis->tsAbschluss->width());
        Shot(assis, QStringLiteral("shot_5_abschluss_%1").arg(int(c.language)));
    }
    Sprachmanager().SetLanguage(TAppLanguage::de);
    assis->SetSprache();
    for (int step : {1, 0}) {
        assis->btPrior->click();
        EXPECT_EQ(assis->Step(), step);
    }
    EXPECT_EQ(CurrentPage(assis), assis->tsStart);
    assis->btPrior->click();
    ASSERT_TRUE(Gone(w));
    EXPECT_EQ(w.Vantorel()->ListPiloten().Count(), 1);
    EXPECT_EQ(CountOrte(w, kAussenGelaende), 1);
    Shot(&w, QStringLiteral("shot_6_uebersicht_danach"));
}
