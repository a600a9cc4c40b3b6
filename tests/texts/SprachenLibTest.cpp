/*
 * Checks TSprachmanager, the process-wide translator that Sprachmanager() creates on first use and
 * FreeSprachmanager() removes, together with the helpers TranslateStr and TranslateLines. Without
 * a manager the helpers return their input unchanged. SetLanguage builds the map from German to
 * the chosen language and translates the texts of the form given to SetForm. The Translate fixture
 * removes the manager before and after each test, so every test starts in German. WriteCustomTable
 * writes custom files in which each German row maps to "C<row>" unless overridden, which shows
 * which row a result came from.
 */
#include "Controls.h"
#include "SprachenLib.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct TableProbe : TSprachValues {
    using TSprachValues::TableOf;
};

// Expected texts are read from the tables themselves rather than copied as literals.
QString En(int row) { return TableProbe().TableOf(TAppLanguage::en).at(row); }
QString It(int row) { return TableProbe().TableOf(TAppLanguage::it).at(row); }

// Each test starts with a fresh manager in German and ends without one.
class Translate : public ::testing::Test {
protected:
    void SetUp() override { FreeSprachmanager(); }
    void TearDown() override { FreeSprachmanager(); }

    static void WriteCustom(const QString &name, const QStringList &lines)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each line is written as UTF-8 and ends with CR LF.
        for (const QString &line : lines)
            f.write((line + "\r\n").toUtf8());
    }
    // A custom file that translates every German row to "C<row>", with the
    // given rows overridden.
    static void WriteCustomTable(const QString &folder, const std::map<int, QString> &overrides)
    {
        const TSprachArray de = TSprachValues().DeutscheVorlage();
        QStringList lines;
        for (int i = 0; i < de.size(); ++i)
            lines << de.at(i) + "=" + (overrides.count(i) ? overrides.at(i) : "C" + QString::number(i));
        WriteCustom(folder + "/Language_Custom.txt", lines);
    }
};

TEST_F(Translate, WithoutAManagerTextsStayAsTheyAre)
{
    EXPECT_EQ(TranslateStr("Speichern"), "Speichern");
    // Without a manager LF stays LF; with one, TranslateLines ends every line with CR LF.
    EXPECT_EQ(TranslateLines("Speichern\nLöschen"), "Speichern\nLöschen") << "LF kept";
}

TEST_F(Translate, GermanFromTheStartChangesNothing)
{
    Sprachmanager();
    // A manager that starts in German builds no map, so Translate() stays empty.
    EXPECT_TRUE(Sprachmanager().Translate().empty());
    EXPECT_EQ(TranslateStr("Speichern"), "Speichern");
    EXPECT_EQ(TranslateStr("Gastpilot"), "Gastpilot");
}

TEST_F(Translate, EnglishLookupIgnoresCaseButNotBlanks)
{
    Sprachmanager().SetLanguage(TAppLanguage::en);
    struct Case {
        const char *german;
        QString expected;
    };
    // Case is ignored, but a trailing blank makes the text unknown; unknown and empty texts come
    // back unchanged.
    const std::vector<Case> cases = {
        {"Speichern", En(20)},
        {"speichern", En(20)},
        {"SPEICHERN", En(20)},
        {"Speichern ", "Speichern "},
        {"Gastpilot", "Guest pilot"},
        {"aktive Piloten", "active pilots"},
        {"Ein Text ohne Zeile", "Ein Text ohne Zeile"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranslateStr(QString::fromUtf8(c.german)), c.expected) << c.german;
}

TEST_F(Translate, DuplicateGermanTextsTakeTheFirstRow)
{
    TempWorkDir dir;
    // Rows 19, 144 and 192 share one German text, as do rows 29 and 158; the translation of the
    // first row wins.
    WriteCustomTable(dir.Path(), {{19, "erste"}, {144, "zweite"}, {192, "dritte"}, {29, "P1"}, {158, "P2"}});
    Sprachmanager().SetLanguage(TAppLanguage::custom);
    EXPECT_EQ(TranslateStr("Vantorel Eintrag"), "erste");
    EXPECT_EQ(TranslateStr("Pilot"), "P1");
}

TEST_F(Translate, EmptyCustomTranslationKeepsTheGermanText)
{
    TempWorkDir dir;
    // An empty translation falls back to the German text instead of blanking it; the other rows
    // still translate.
    WriteCustomTable(dir.Path(), {{20, ""}});
    Sprachmanager().SetLanguage(TAppLanguage::custom);
    EXPECT_EQ(TranslateStr("Speichern"), "Speichern");
    EXPECT_EQ(TranslateStr("Löschen"), "C26");
}

TEST_F(Translate, LinesAreTranslatedOneByOneAndEndWithCrLf)
{
    Sprachmanager().SetLanguage(TAppLanguage::en);
    EXPECT_EQ(TranslateLines("Speichern\nLöschen"), En(20) + "\r\n" + En(26) + "\r\n");
    // Empty lines and unknown lines are kept as they are, each ending with CR LF.
    EXPECT_EQ(TranslateLines("Speichern\r\n\r\nunbekannt\r\n"), En(20) + "\r\n\r\nunbekannt\r\n");
    EXPECT_EQ(TranslateLines(""), "");
    const QString confirmation = TableProbe().DeutscheVorlage().mid(187, 5).join("\r\n");
    // Rows 187 to 191 are joined into one text; each line is looked up alone and gets CR LF, the
    // last line included.
    EXPECT_EQ(TranslateLines(confirmation), TableProbe().TableOf(TAppLanguage::en).mid(187, 5).join("\r\n") + "\r\n");
}

TEST_F(Translate, SwitchingThroughGermanServesTheCodesTexts)
{
    TSprachmanager &m = Sprachmanager();
    m.SetLanguage(TAppLanguage::es);
    m.SetLanguage(TAppLanguage::de);
    // After es and then de, lookups must give German again.
    EXPECT_EQ(TranslateStr("Speichern"), "Speichern");
    m.SetLanguage(TAppLanguage::en);
    EXPECT_EQ(TranslateStr("Speichern"), En(20));
    EXPECT_EQ(m.GetLanguage(), TAppLanguage::en);
}

TEST_F(Translate, SettingTheActiveLanguageAgainDoesNothing)
{
    TempWorkDir dir;
    WriteCustomTable(dir.Path(), {{20, "vorher"}});
    TSprachmanager &m = Sprachmanager();
    m.SetLanguage(TAppLanguage::custom);
    WriteCustomTable(dir.Path(), {{20, "nachher"}});
    // Setting the language that is already active does nothing, so the rewritten file is not read.
    m.SetLanguage(TAppLanguage::custom);
    EXPECT_EQ(TranslateStr("Speichern"), "vorher");
}

TEST_F(Translate, AfterCustomToGermanAGermanTextMatchingAnotherRowsCustomTextMapsToThatRow)
{
    TempWorkDir dir;
    WriteCustomTable(dir.Path(), {{26, "Speichern"}});
    TSprachmanager &m = Sprachmanager();
    m.SetLanguage(TAppLanguage::custom);
    m.SetLanguage(TAppLanguage::de);
    // Row 26 is customized to read like German row 20; after switching from custom to de,
    // "speichern" maps back to row 26's German text.
    EXPECT_EQ(TranslateStr("speichern"), "Löschen");
}

// The buttons Qt puts into message boxes follow the interface language,
// from the language of the start on, and fall back to Qt's own (English
// here) for the custom language, which has no texts for them.
TEST_F(Translate, MessageBoxButtonsSpeakTheInterfaceLanguage)
{
    TempWorkDir dir;
    // A new box is built on each call, so its standard buttons show the language active at that
    // moment.
    const auto buttons = [] {
        QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::Cancel);
        return box.button(QMessageBox::Yes)->text() + u'|' + box.button(QMessageBox::Cancel)->text();
    };
    const struct {
        TAppLanguage language;
        const char *expected;
    } cases[] = {
        {TAppLanguage::de, "&Ja|Abbrechen"},      {TAppLanguage::es, "&Sí|Cancelar"},
        {TAppLanguage::it, "&Sì|Annulla"},        {TAppLanguage::ca, "&Sí|Cancel·la"},
        {TAppLanguage::en, "&Yes|Cancel"},        {TAppLanguage::custom, "&Yes|Cancel"},
        {TAppLanguage::de, "&Ja|Abbrechen"},
    };
    for (const auto &c : cases) {
        Sprachmanager().SetLanguage(c.language);
        EXPECT_EQ(buttons(), QString::fromUtf8(c.expected)) << int(c.language);
    }
    FreeSprachmanager();
    // Once the manager is removed, Qt's own English texts return.
    EXPECT_EQ(buttons(), "&Yes|Cancel") << "the texts go with the manager";
}

TEST_F(Translate, CustomLanguageWithoutFileLeavesTextsAsTheyWere)
{
    TempWorkDir dir;
    Sprachmanager().SetLanguage(TAppLanguage::custom);
    // The custom language without a file builds no map.
    EXPECT_TRUE(Sprachmanager().Translate().empty());
    EXPECT_EQ(TranslateStr("Speichern"), "Speichern");
}

TEST_F(Translate, FormFollowsEverySwitch)
{
    QWidget form;
    auto *label = new QLabel("Pilot:", &form);
    auto *button = new QPushButton("Speichern", &form);
    button->setToolTip("Notiz erfassen");
    auto *check = new QCheckBox("Schulungsnachweis vorhanden", &form);
    auto *action = new QAction("Export", &form);
    auto *tab = new TabItem("Einstellungen", &form);
    auto *memo = new QPlainTextEdit("Bemerkungen:\n\nTextauswahl", &form);
    auto *list = new QListWidget(&form);
    list->addItem("Auswahl");
    auto *expander = new Expander("Eintragsfilter", &form);
    auto *edit = new QLineEdit("Speichern", &form);
    edit->setToolTip("Pilot:");
    auto *combo = new QComboBox(&form);
    combo->addItem("Speichern");
    auto *radio = new QRadioButton("Gast-Zugang", &form);
    radio->setToolTip("Pilot:");
    auto *inner = new QLabel("Löschen", expander->content()); // nested deeper
    auto *tabs = new QTabWidget(&form);
    tabs->addTab(new QWidget, "Pilot/Modell");
    tabs->addTab(new QWidget, "Stammdaten");
    tabs->setTabToolTip(1, "Flugleiter");
    tabs->setTabVisible(1, false); // a hidden tab follows too

    TSprachmanager &m = Sprachmanager();
    // SetForm comes before SetLanguage. The switch then reaches the form's children, including the
    // label nested in the expander, the action and a hidden tab.
    m.SetForm(&form);
    m.SetLanguage(TAppLanguage::en);
    EXPECT_EQ(label->text(), En(94));
    EXPECT_EQ(button->text(), En(20));
    EXPECT_EQ(button->toolTip(), En(256));
    EXPECT_EQ(check->text(), En(32));
    EXPECT_EQ(action->text(), En(85));
    EXPECT_EQ(tab->text(), En(49));
    // The plain-text memo is translated line by line and keeps its LF breaks and its empty line.
    EXPECT_EQ(memo->toPlainText(), En(13) + "\n\n" + En(14));
    EXPECT_EQ(list->item(0)->text(), En(97));
    EXPECT_EQ(expander->text(), En(130));
    EXPECT_EQ(inner->text(), En(26));
    // Line edits, combo items and radio buttons keep their text, but the tooltips of the edit and
    // the radio button are translated.
    EXPECT_EQ(edit->text(), "Speichern") << "edits keep their text";
    EXPECT_EQ(edit->toolTip(), En(94)) << "but their hint is translated";
    EXPECT_EQ(combo->itemText(0), "Speichern");
    EXPECT_EQ(radio->text(), "Gast-Zugang") << "radio buttons keep their text";
    EXPECT_EQ(radio->toolTip(), En(94));
    EXPECT_EQ(tabs->tabText(0), En(3)) << "the tabs of a tab control are tab items";
    EXPECT_EQ(tabs->tabText(1), En(59));
    EXPECT_EQ(tabs->tabToolTip(1), En(6));

    // The settings page goes through German to another language.
    m.SetLanguage(TAppLanguage::de);
    EXPECT_EQ(button->text(), "Speichern");
    EXPECT_EQ(expander->text(), "Eintragsfilter");
    EXPECT_EQ(tabs->tabText(0), "Pilot/Modell");
    // From German, a switch to Italian translates every text again, the hidden tab included.
    m.SetLanguage(TAppLanguage::it);
    EXPECT_EQ(button->text(), It(20));
    EXPECT_EQ(tabs->tabText(1), It(59));
    EXPECT_EQ(memo->toPlainText(), It(13) + "\n\n" + It(14));
    EXPECT_EQ(expander->text(), It(130));
}

// The settings page goes through German on every change: each of the
// window's texts must come back to its own German row.
TEST_F(Translate, EveryRowComesBackToItsGermanTextThroughEachLanguage)
{
    QWidget form;
    const TSprachArray de = TableProbe().DeutscheVorlage();
    std::vector<QLabel *> labels;
    // One label for each German row; after each language and back to German, every label must show
    // its own row again.
    for (const QString &text : de)
        labels.push_back(new QLabel(text, &form));
    TSprachmanager &m = Sprachmanager();
    m.SetForm(&form);
    for (TAppLanguage lang : {TAppLanguage::en, TAppLanguage::es, TAppLanguage::it, TAppLanguage::ca}) {
        m.SetLanguage(lang);
        m.SetLanguage(TAppLanguage::de);
        for (int row = 0; row < de.size(); ++row)
            EXPECT_EQ(labels.at(row)->text(), de.at(row)) << int(lang) << " row " << row;
    }
}

TEST_F(Translate, WorkersLookUpWhileTheLanguageSwitches)
{
    TSprachmanager &m = Sprachmanager();
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    const QString en = En(20);
    // The worker translates without pause while the main thread switches 80 times; any result
    // other than the German text or row 20 in English or Italian counts as strange.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        while (!stop) {
            const QString t = TranslateStr("Speichern");
            if (t != "Speichern" && t != en && t != It(20))
                ++strange;
        }
    }));
    worker->start();
    for (int i = 0; i < 40; ++i) {
        m.SetLanguage(TAppLanguage::en);
        m.SetLanguage(TAppLanguage::de);
    }
    stop = true;
    worker->wait();
    EXPECT_EQ(strange, 0);
}

} // namespace
