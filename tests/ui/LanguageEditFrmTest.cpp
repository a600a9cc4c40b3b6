#include "LanguageEditFrm.h"

#include "SmallDisk.h"
#include "SprachenLib.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

// UTF-8 byte order mark; every file the editor writes is expected to begin with it.
const QByteArray kBom("\xEF\xBB\xBF");
// The rows of the tables; a custom file written before rows were added
// holds the first 289.
const int kRows = TSprachValues::TextCount();
const int kOldRows = 289;
// The refusal message shown when a file has more lines than the table has rows; its number is the
// current row count.
const QString kTooMany = QStringLiteral("File not OK, contains more than %1 lines").arg(kRows);

// `count` lines "G<n>=<prefix><n>" with CR LF; the line at `blankAt` is blank.
QByteArray LanguageLines(int count, const QByteArray &prefix, int blankAt = -1)
{
    // The blank line still uses up its index, so no "G<blankAt>" line appears. For example,
    // LanguageLines(3, "T", 1) gives "G0=T0", " ", "G2=T2".
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += i == blankAt ? QByteArray(" \r\n") : "G" + QByteArray::number(i) + "=" + prefix + QByteArray::number(i) + "\r\n";
    return data;
}

// The file the editor writes when every translation is `translation(row)`.
QByteArray ExpectedFile(const std::function<QString(int)> &translation)
{
    // Each German template row becomes "<German>=<translation>" in UTF-8 after the BOM, ending in
    // CR LF. Row i takes translation(i).
    QByteArray data = kBom;
    const TSprachArray deu = TSprachValues().DeutscheVorlage();
    for (int i = 0; i < deu.size(); ++i)
        data += (deu.at(i) + u'=' + translation(i)).toUtf8() + "\r\n";
    return data;
}

// Runs the event loop, deferred deletions included, until the object is gone.
template <class T>
bool WaitDeleted(const QPointer<T> &object)
{
    // DeferredDelete events are sent explicitly on each pass, so that an editor that deletes
    // itself later is really gone before the pointer is checked.
    return ProcessEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    });
}

class LanguageEditor : public ::testing::Test {
protected:
    // Points the custom language file into this test's scratch folder, so no test touches a real
    // program folder.
    void SetUp() override { Sprachmanager().SetAppPath(fApp.Path()); }
    void TearDown() override
    {
        // fDlg is null once the editor has freed itself, and deleting null does nothing. Clearing
        // the path afterwards keeps the next test from seeing this folder.
        delete fDlg.data();
        Sprachmanager().SetAppPath(QString());
    }

    // Opens an editor as the main window does, without waiting for its list.
    TLanguageDlg *Open()
    {
        fDlg = new TLanguageDlg;
        // The spy exists before show(), so a finished signal from any later step is counted.
        fFinished = std::make_unique<QSignalSpy>(fDlg.data(), &QDialog::finished);
        fDlg->show();
        return fDlg;
    }

    // Opens an editor and waits until its list is built.
    TLanguageDlg *OpenBuilt()
    {
        Open();
        // The Save button stays disabled until the list is built, which the first test checks, so
        // its enabling marks the end of the build.
        EXPECT_TRUE(ProcessEventsUntil([&] { return Button("btSaveFile")->isEnabled(); }));
        return fDlg;
    }

    template <class T = QWidget>
    T *Control(const char *name) const
    {
        // A missing control is reported by its name, and null is returned. A test using it then
        // fails at the first access.
        T *control = fDlg->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QAbstractButton *Button(const char *name) const { return Control<QAbstractButton>(name); }
    QListWidget *List() const { return Control<QListWidget>("lbSprache"); }

    // The edit of the translation of table row `row`.
    QLineEdit *Edit(int row) const
    {
        // Row 0 lives in item 1, row 5 in item 11. A missing item widget yields null rather than
        // an edit.
        QWidget *box = List()->itemWidget(List()->item(2 * row + 1));
        return box ? box->findChild<QLineEdit *>() : nullptr;
    }
    QStringList EditTexts() const
    {
        QStringList texts;
        // Texts of all kRows translation edits in row order.
        for (int i = 0; i < kRows; ++i)
            texts << Edit(i)->text();
        return texts;
    }

    void Click(const char *name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // Clicks Load File with the chooser answering `fileName`.
    void LoadFile(const QString &fileName)
    {
        // The answer is queued before the click. The count of choices then proves the click opened
        // exactly one chooser.
        fDialogs.AnswerChoice(fileName);
        const qsizetype asked = fDialogs.Choices().size();
        Click("btLoadFile");
        ASSERT_EQ(fDialogs.Choices().size(), asked + 1);
        // The chosen file is applied through the event loop, so the edits are read only after this
        // pause.
        QTest::qWait(20); // the answer arrives through the event loop
    }

    QString CustomFile() const { return fApp.File("Language_Custom.txt"); }
    // False once the editor has been deleted, since the QPointer then reads null.
    bool IsOpen() const { return fDlg && fDlg->isVisible(); }

    // Scratch program folder that holds Language_Custom.txt.
    TempWorkDir fApp;
    // Answers choosers and records every choice and message the editor shows.
    RecordingDialogs fDialogs;
    QPointer<TLanguageDlg> fDlg;
    std::unique_ptr<QSignalSpy> fFinished;
};

// Before the first pass of the event loop the list is empty, the overlay covers it and only Back
// works. After the build the German texts sit on the even items and every edit starts empty when
// no custom file exists.
TEST_F(LanguageEditor, ListIsBuiltAfterTheFirstShowWithTheFileButtonsHeldUntilThen)
{
    Open();
    EXPECT_EQ(List()->count(), 0);
    EXPECT_TRUE(Control("SperrLayout")->isVisible()) << "the overlay shows while the list is pending";
    for (const char *name : {"btLoadFile", "btExportAuswahl", "btSaveFile"})
        EXPECT_FALSE(Button(name)->isEnabled()) << name;
    EXPECT_TRUE(Button("btZurueck")->isEnabled());

    ASSERT_TRUE(ProcessEventsUntil([&] { return Button("btSaveFile")->isEnabled(); }));
    const TSprachArray deu = TSprachValues().DeutscheVorlage();
    ASSERT_EQ(List()->count(), 2 * kRows);
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(List()->item(2 * i)->text(), deu.at(i)) << "row " << i;
        ASSERT_NE(Edit(i), nullptr) << "row " << i;
        EXPECT_TRUE(Edit(i)->text().isEmpty()) << "row " << i;
    }
    EXPECT_FALSE(Control("SperrLayout")->isVisible());
    for (const char *name : {"btLoadFile", "btExportAuswahl", "btSaveFile"})
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
    for (const char *name : {"RectSprachEinstellungen", "Label31", "Panel1"})
        EXPECT_TRUE(Control(name)->isVisible()) << name;
    // The item widgets get their final size only after the list lays them out, so the 44 px touch
    // checks wait.
    QTest::qWait(50); // the list lays out its item widgets after the build
    for (const char *name : {"btZurueck", "btLoadFile", "btExportAuswahl", "btSaveFile"})
        EXPECT_GE(Button(name)->height(), 44) << name << " is too small for a finger";
    EXPECT_GE(Edit(0)->height(), 44);
    EXPECT_EQ(Control<QLabel>("Label31")->text(), "Custom App Language");
    EXPECT_EQ(fDlg->windowTitle(), "Language bearbeiten");
}

// With no custom file, Save writes every German row followed by an empty translation. Both the CR
// LF count and the LF count equal kRows, which shows that no line ends in a bare line feed.
TEST_F(LanguageEditor, SaveWithoutACustomFileWritesEveryGermanRowWithAnEmptyTranslation)
{
    OpenBuilt();
    Click("btSaveFile");

    const QByteArray written = ReadTestFile(CustomFile());
    EXPECT_EQ(written, ExpectedFile([](int) { return QString(); }));
    EXPECT_TRUE(written.startsWith(kBom + "(von)=\r\n(bis)=\r\nbis=\r\n"));
    EXPECT_TRUE(written.contains("\r\ntempor\xC3\xA4re Daten l\xC3\xB6schen=\r\n"));
    EXPECT_TRUE(written.endsWith((TSprachValues().DeutscheVorlage().last() + "=\r\n").toUtf8()));
    EXPECT_EQ(written.count("\r\n"), kRows);
    EXPECT_EQ(written.count("\n"), kRows) << "no bare line feeds";
    EXPECT_EQ(fDialogs.Messages(), QStringList{"Save language finished"});
    // Save ends the dialog once with Accepted, after which the editor deletes itself.
    ASSERT_EQ(fFinished->size(), 1);
    EXPECT_EQ(fFinished->at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_TRUE(WaitDeleted(fDlg)) << "the editor frees itself when closed";
}

// Whatever the edits hold is read back through Sprachmanager().ExterneSprache() after saving. Rows
// 0, 20, 21, 288 and kRows−1 cover text with '=', '>', non-ASCII letters and the newest row. Row 1
// stays untouched and must read back empty.
TEST_F(LanguageEditor, TypedTranslationsAreReadBackByTheLanguageManager)
{
    OpenBuilt();
    Edit(0)->setText(QStringLiteral("(desde)"));
    QTest::keyClicks(Edit(20), QStringLiteral("Save = now"));
    Edit(21)->setText(QStringLiteral("Détails >"));
    Edit(288)->setText(QStringLiteral("Temporäres löschen"));
    Edit(kRows - 1)->setText(QStringLiteral("Last row"));
    Click("btSaveFile");

    const TSprachArray custom = Sprachmanager().ExterneSprache();
    ASSERT_EQ(custom.size(), kRows);
    EXPECT_EQ(custom.at(0), "(desde)");
    // The saved line is "<German>=Save = now", so the reader must split at the first '=' only.
    EXPECT_EQ(custom.at(20), "Save = now") << "everything after the first equals sign";
    EXPECT_EQ(custom.at(21), "Détails >");
    EXPECT_EQ(custom.at(288), "Temporäres löschen");
    EXPECT_EQ(custom.at(kRows - 1), "Last row") << "the rows added last are offered too";
    EXPECT_EQ(custom.at(1), "");
}

TEST_F(LanguageEditor, ReturnInAnEditPressesNoButton)
{
    OpenBuilt();
    // No answer is queued, so the chooser is cancelled. Load File keeps the focus history, which
    // makes it the button a Return could trigger.
    Click("btLoadFile"); // cancelled; the button had the focus last
    QTest::qWait(20);
    QTest::keyClicks(Edit(3), QStringLiteral("Pilot/Model"));
    // Return in the edit must neither close the editor nor open another chooser, and it must write
    // no file.
    QTest::keyClick(Edit(3), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(fDialogs.Choices().size(), 1);
    EXPECT_FALSE(QFile::exists(CustomFile()));
}

// Each case writes the custom file before opening. With 289 old lines, rows 289 and later stay
// empty. With the fifth line blank, the lines after it move up one row: row 4 gets T5, row 100
// gets T101 and row 287 gets T288, so row 288 is empty. With kRows+1 lines the file is refused
// with the message, and every edit stays empty.
TEST_F(LanguageEditor, EditsStartFromTheCustomFile)
{
    struct Case {
        const char *name;
        QByteArray content;
        std::vector<std::pair<int, QString>> expected; // row -> edit text
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"all rows", LanguageLines(kRows, "T"),
         {{0, "T0"}, {4, "T4"}, {288, "T288"}, {kRows - 1, "T" + QString::number(kRows - 1)}}, {}},
        {"a file of the rows there were before fills them, the newer rows stay empty",
         LanguageLines(kOldRows, "T"), {{0, "T0"}, {288, "T288"}, {289, ""}, {kRows - 1, ""}}, {}},
        {"a blank fifth line shifts the later rows up", LanguageLines(kOldRows, "T", 4),
         {{3, "T3"}, {4, "T5"}, {100, "T101"}, {287, "T288"}, {288, ""}}, {}},
        {"a line more than there are rows is refused", LanguageLines(kRows + 1, "T"),
         {{0, ""}, {kRows - 1, ""}}, {kTooMany}},
    };
    for (const Case &c : cases) {
        // Messages from the previous case are cleared, so each case checks only its own.
        fDialogs.Clear();
        ASSERT_TRUE(WriteTestFile(CustomFile(), c.content));
        OpenBuilt();
        for (const auto &[row, text] : c.expected)
            EXPECT_EQ(Edit(row)->text(), text) << c.name << " row " << row;
        EXPECT_EQ(fDialogs.Messages(), c.messages) << c.name;
        // The next case opens a fresh editor that reads the file again.
        delete fDlg.data();
    }
}

// Each case starts from a 289-line custom file with "Alt" texts and then loads another file. A
// 10-line file fills rows 0 to 9 and empties the rest. A file that is too long, blank lines only,
// or a cancelled choice keeps the "Alt" texts. Bytes that are not UTF-8 are read in the local code
// page.
TEST_F(LanguageEditor, LoadingAFileReplacesTheEditsOnlyWhenItPassesTheCheck)
{
    struct Case {
        const char *name;
        QByteArray content; // empty: the choice is cancelled
        std::vector<std::pair<int, QString>> expected; // row -> edit text
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"10 lines fill 10 edits and empty the rest", LanguageLines(10, "N"),
         {{0, "N0"}, {9, "N9"}, {10, ""}, {288, ""}}, {}},
        {"more lines than rows are refused with the message", LanguageLines(kRows + 11, "N"),
         {{0, "Alt0"}, {288, "Alt288"}}, {kTooMany}},
        {"blank lines only change nothing", "\r\n  \r\n\t\r\n", {{0, "Alt0"}, {288, "Alt288"}}, {}},
        {"an ANSI file is read in the code page", "G0=L\xF6schen\r\nG1=Gr\xFC\xDF\r\n",
         {{0, "Löschen"}, {1, "Grüß"}, {2, ""}}, {}},
        {"a cancelled choice changes nothing", "", {{0, "Alt0"}, {288, "Alt288"}}, {}},
    };
    const QByteArray original = LanguageLines(kOldRows, "Alt");
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteTestFile(CustomFile(), original));
        OpenBuilt();
        fDialogs.Clear();
        QString chosen;
        // An empty content means the chooser is answered with an empty path, which the editor
        // takes as cancelled.
        if (!c.content.isEmpty()) {
            chosen = fApp.File(QStringLiteral("elsewhere/Chosen.txt"));
            ASSERT_TRUE(WriteTestFile(chosen, c.content));
        }
        LoadFile(chosen);
        for (const auto &[row, text] : c.expected)
            EXPECT_EQ(Edit(row)->text(), text) << c.name << " row " << row;
        EXPECT_EQ(fDialogs.Messages(), c.messages) << c.name;
        EXPECT_EQ(fDialogs.Choices().back().kind, "file");
        EXPECT_EQ(fDialogs.Choices().back().filter, "Sprachdateien (*.txt)");
        EXPECT_TRUE(IsOpen()) << c.name;
        // Loading only fills the edits. Neither the custom file nor the chosen file is written.
        EXPECT_EQ(ReadTestFile(CustomFile()), original) << c.name << ": loading saves nothing";
        if (!chosen.isEmpty()) {
            EXPECT_EQ(ReadTestFile(chosen), c.content) << c.name << ": the chosen file is not changed";
        }
        delete fDlg.data();
    }
}

// After loading, Back finishes with Rejected and frees the editor. The custom file still holds the
// old texts, because only Save writes it.
TEST_F(LanguageEditor, BackAfterLoadingWritesNothing)
{
    const QByteArray original = LanguageLines(kOldRows, "Alt");
    ASSERT_TRUE(WriteTestFile(CustomFile(), original));
    OpenBuilt();
    const QString chosen = fApp.File(QStringLiteral("in/Ten.txt"));
    ASSERT_TRUE(WriteTestFile(chosen, LanguageLines(10, "N")));
    LoadFile(chosen);
    ASSERT_EQ(Edit(0)->text(), "N0");

    Click("btZurueck");
    ASSERT_EQ(fFinished->size(), 1);
    EXPECT_EQ(fFinished->at(0).at(0).toInt(), QDialog::Rejected);
    EXPECT_TRUE(WaitDeleted(fDlg));
    EXPECT_EQ(ReadTestFile(CustomFile()), original);
    EXPECT_TRUE(fDialogs.Messages().isEmpty());
}

// Export first saves the custom file and then copies it into the chosen folder, ending with
// "Finished". A cancelled folder choice still saves and still reports "Finished", but it leaves
// the older copy in place. Exporting into the program's own folder is expected to succeed, even
// though source and copy are the same file.
TEST_F(LanguageEditor, ExportSavesAndCopiesIntoTheChosenFolder)
{
    struct Case {
        const char *name;
        QString folder;         // the chooser's answer; empty: cancelled
        QByteArray oldTarget;   // the file found there before
        bool copied;
    };
    const QString target = fApp.File(QStringLiteral("export"));
    const std::vector<Case> cases = {
        {"an older file there is replaced", target, "old content\r\n", true},
        {"into a new folder", target, {}, true},
        {"a cancelled choice copies nothing", QString(), "old content\r\n", false},
        {"into the program's own folder", fApp.Path(), {}, true},
    };
    for (const Case &c : cases) {
        // Each case removes the target folder and the custom file, so its results cannot come from
        // an earlier case.
        QDir(target).removeRecursively();
        QFile::remove(CustomFile());
        QDir().mkpath(target);
        if (!c.oldTarget.isEmpty()) {
            ASSERT_TRUE(WriteTestFile(QDir(target).filePath("Language_Custom.txt"), c.oldTarget));
        }
        OpenBuilt();
        fDialogs.Clear();
        Edit(7)->setText(QStringLiteral("Zeitnehmer"));
        fDialogs.AnswerChoice(c.folder);
        Click("btExportAuswahl");
        // The test waits for the message that ends the export rather than for a fixed time.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !fDialogs.Messages().isEmpty(); })) << c.name;

        const QByteArray saved = ExpectedFile([](int row) { return row == 7 ? QStringLiteral("Zeitnehmer") : QString(); });
        EXPECT_EQ(ReadTestFile(CustomFile()), saved) << c.name << ": export saves first";
        // In the cancelled case the copy path falls back to the target folder, where the old
        // content must still be found.
        const QString copy = QDir(c.folder.isEmpty() ? target : c.folder).filePath("Language_Custom.txt");
        EXPECT_EQ(ReadTestFile(copy), c.copied ? saved : c.oldTarget) << c.name;
        EXPECT_EQ(fDialogs.Messages(), QStringList{"Finished"}) << c.name;
        const RecordingDialogs::Choice &choice = fDialogs.Choices().back();
        EXPECT_EQ(choice.kind, "folder");
        EXPECT_EQ(choice.title, "Please select directory");
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The folder chooser starts in the Documents folder when it exists, otherwise in the home
        // folder.
        EXPECT_EQ(choice.startFolder, QDir(documents).exists() ? documents : QDir::homePath());
        EXPECT_TRUE(IsOpen()) << c.name << ": export keeps the editor open";
        delete fDlg.data();
    }
}

// The folder standing in the file's place makes the copy fail after the save. Only one error
// message must appear, no "Finished" follows, and no temporary file is left beside the folder.
TEST_F(LanguageEditor, AFailedCopyShowsItsErrorAndNotFinished)
{
    const QString target = fApp.File(QStringLiteral("export"));
    // A folder where the copy would go: the copy cannot replace it.
    ASSERT_TRUE(QDir().mkpath(QDir(target).filePath("Language_Custom.txt")));
    OpenBuilt();
    fDialogs.AnswerChoice(target);
    Click("btExportAuswahl");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !fDialogs.Messages().isEmpty(); }));
    ASSERT_EQ(fDialogs.Messages().size(), 1);
    EXPECT_TRUE(fDialogs.Messages().at(0).startsWith("Could not write")) << fDialogs.Messages().at(0).toStdString();
    EXPECT_TRUE(QFileInfo(QDir(target).filePath("Language_Custom.txt")).isDir());
    EXPECT_EQ(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"Language_Custom.txt"})
        << "nothing half-written is left";
    EXPECT_TRUE(IsOpen());
}

// Each case makes the program folder's custom file unwritable in a different way: a folder in its
// place, a file in place of the program folder, or a missing program folder. Both Save and Export
// are tried against every case.
TEST_F(LanguageEditor, AFailedSaveShowsTheErrorAndKeepsTheEditorOpen)
{
    struct Case {
        const char *name;
        std::function<void(const QString &app)> prepare;
        QString appPath; // relative to the temporary folder
    };
    const std::vector<Case> cases = {
        {"the file's place is taken by a folder",
         [](const QString &app) {
             QDir().mkpath(QDir(app).filePath("Language_Custom.txt"));
             WriteTestFile(QDir(app).filePath("Language_Custom.txt/keep.txt"), "kept");
         },
         "app"},
        {"the program folder is a file", [](const QString &app) { WriteTestFile(app, "a file, not a folder"); },
         "app"},
        {"the program folder is missing", [](const QString &) {}, "app"},
    };
    // A std::string is used, so the button name can be joined into the failure text and still be
    // passed to Click through c_str().
    for (const std::string button : {"btSaveFile", "btExportAuswahl"}) {
        for (const Case &c : cases) {
            const QString app = fApp.File(c.appPath);
            // The previous case's folder or file is removed, so each case starts from only what
            // its own prepare() creates.
            if (QFileInfo(app).isDir())
                QDir(app).removeRecursively();
            else
                QFile::remove(app);
            c.prepare(app);
            // When "app" is a plain file, its bytes are kept, to prove that the failed write
            // leaves it unchanged.
            const QByteArray before = QFileInfo(app).isFile() ? ReadTestFile(app) : QByteArray();
            Sprachmanager().SetAppPath(app);
            OpenBuilt();
            fDialogs.Clear();
            const qsizetype choices = fDialogs.Choices().size();
            Edit(5)->setText(QStringLiteral("Sign off"));
            Click(button.c_str());
            QTest::qWait(20);

            const std::string name = button + ": " + c.name;
            ASSERT_EQ(fDialogs.Messages().size(), 1) << name;
            EXPECT_TRUE(fDialogs.Messages().at(0).startsWith("Could not write")) << name;
            EXPECT_TRUE(fDialogs.Messages().at(0).contains("Language_Custom.txt")) << name;
            EXPECT_TRUE(IsOpen()) << name;
            EXPECT_EQ(fFinished->size(), 0) << name;
            EXPECT_EQ(Edit(5)->text(), "Sign off") << name << ": the user's work is kept";
            // A failed save stops Export before it asks for a folder.
            EXPECT_EQ(fDialogs.Choices().size(), choices) << name << ": no folder is asked for";
            if (QFileInfo(app).isDir()) {
                EXPECT_EQ(ReadTestFile(QDir(app).filePath("Language_Custom.txt/keep.txt")), "kept") << name;
                EXPECT_EQ(QDir(app).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                          QStringList{"Language_Custom.txt"})
                    << name << ": nothing half-written is left";
            } else if (QFileInfo(app).isFile()) {
                EXPECT_EQ(ReadTestFile(app), before) << name;
            }
            delete fDlg.data();
        }
    }
}

// On a full disk the saved translations find no room: the custom file keeps
// every line it had, nothing is left behind, and the editor stays open with
// the user's work and the reason.
TEST_F(LanguageEditor, AFullDiskKeepsTheCustomFileAndTheEditorOpen)
{
    // A small file system is mounted over the program folder. It is filled only after the editor
    // has read the custom file, so the editor opens normally.
    TSmallDisk disk(fApp.Path());
    ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString();
    const QByteArray custom = kBom + LanguageLines(kRows, "Eigen ");
    ASSERT_TRUE(WriteTestFile(CustomFile(), custom));
    OpenBuilt();
    ASSERT_TRUE(disk.Fill()) << disk.Error().toStdString();
    // The snapshot of the disk's contents proves afterwards that a failed save leaves no temporary
    // or truncated file.
    const auto before = disk.Snapshot();
    fDialogs.Clear();
    Edit(5)->setText(QStringLiteral("Sign off"));
    Click("btSaveFile");
    QTest::qWait(20);

    // The message names the custom file and the system's text for "no space left on device".
    EXPECT_EQ(fDialogs.Messages(), QStringList{QStringLiteral("Could not write \"%1\": %2")
                                                   .arg(CustomFile(), qt_error_string(ENOSPC))});
    EXPECT_EQ(disk.Snapshot(), before);
    EXPECT_EQ(ReadTestFile(CustomFile()), custom);
    ASSERT_TRUE(IsOpen()) << "the editor stays with the user's work";
    EXPECT_EQ(Edit(5)->text(), "Sign off");
}

// Where the screen has room the editor keeps its own size; Tab from field to
// field scrolls each into view, its German text too where there is room.
TEST_F(LanguageEditor, KeepsItsSizeAndTabScrollsTheNextFieldIntoView)
{
    OpenBuilt();
    // The editor is expected to keep 640×480 and to lie entirely within the available screen area,
    // which is at least 700 wide here.
    const QRect area = fDlg->screen()->availableGeometry();
    ASSERT_GE(area.width(), 700) << "the default test screen has room";
    EXPECT_EQ(fDlg->size(), QSize(640, 480));
    EXPECT_TRUE(area.contains(fDlg->frameGeometry()));

    fDlg->activateWindow();
    // Tab moves focus only in the active window, so the test waits for activation before tabbing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fDlg));
    Edit(0)->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Edit(0)->hasFocus(); }));
    QWidget *viewport = List()->viewport();
    // For each of 40 Tab presses, the newly focused edit must lie fully inside the viewport, and
    // its German item must be at least partly visible. The final scroll value above 0 shows that
    // the list really scrolled.
    for (int row = 1; row <= 40; ++row) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Edit(row)) << row;
        const QRect field(Edit(row)->mapTo(viewport, QPoint(0, 0)), Edit(row)->size());
        EXPECT_TRUE(viewport->rect().contains(field)) << row;
        EXPECT_TRUE(viewport->rect().intersects(List()->visualItemRect(List()->item(2 * row))))
            << row;
    }
    EXPECT_GT(List()->verticalScrollBar()->value(), 0);
}

} // namespace
