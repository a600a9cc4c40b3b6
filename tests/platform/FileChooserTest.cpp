/*
 * Tests the dialog service's folder and file choosers against real QFileDialog windows. Each test
 * starts a choice, finds the visible chooser among the top-level widgets, then accepts or rejects
 * it and checks what reached the callback. The fixture installs a service that records errors
 * instead of showing them, and puts the previous service back afterwards. Answers come through
 * callbacks after the call has returned, never as return values. A last test checks that a service
 * without choosers still answers later, with an empty path.
 */
#include "DialogService.h"

#include "TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The real choosers, with errors recorded instead of shown in a box.
struct RealChoosers : MessageBoxDialogService {
    // Collects each text passed to ShowError, in order, so a test can compare the whole list at
    // once.
    QStringList errors;
    void ShowError(const QString &text) override { errors << text; }
};

class FileChooser : public ::testing::Test {
protected:
    // Replace hands back the service installed before; the destructor reinstalls it, so the
    // recording service does not stay in place for later tests.
    FileChooser()
    {
        auto service = std::make_unique<RealChoosers>();
        // The raw pointer is taken before the move, because `service` is empty once ownership has
        // gone to Replace.
        fService = service.get();
        fPrevious = DialogService::Replace(std::move(service));
    }
    ~FileChooser() override { DialogService::Replace(std::move(fPrevious)); }

    // The chooser that is open now; `besides` is one the test opened itself
    // (the order of the top-level widgets tells nothing about which came last).
    static QFileDialog *OpenChooser(const QFileDialog *besides = nullptr)
    {
        // Polls until a visible QFileDialog other than `besides` turns up; if several qualify, the
        // last one in the list wins. If the wait ends without one, nullptr comes back and the
        // callers' ASSERT_TRUE fails.
        QFileDialog *found = nullptr;
        ProcessEventsUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QFileDialog *>(widget);
                    dialog && dialog != besides && dialog->isVisible())
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }

    // Asks for a .txt file in the temporary folder; answers land in `fAnswers`.
    QFileDialog *AskForFile(const QFileDialog *besides = nullptr)
    {
        // The file must exist so the ExistingFile chooser has something to select.
        WriteTestFile(fDir.File("a.txt"), "x");
        // Every answer is appended rather than assigned, so a test sees both how many answers came
        // and what they were.
        DialogService::Instance().ChooseOpenFile(QString(), fDir.Path(), "Language (*.txt)",
                                                 [this](const QString &path) { fAnswers << path; });
        return OpenChooser(besides);
    }

    TempWorkDir fDir;
    QStringList fAnswers;
    // Used only to read the recorded errors; the service itself is owned by DialogService after
    // Replace.
    RealChoosers *fService;
    std::unique_ptr<DialogService> fPrevious;
};

TEST_F(FileChooser, FolderChoiceArrivesLaterAndTheChooserGoes)
{
    // Both folders exist so the chooser can open at start and be moved into picked before it is
    // accepted.
    QDir().mkpath(fDir.File("start/picked"));
    QStringList answers;
    DialogService::Instance().ChooseFolder("Please select directory", fDir.File("start"),
                                           [&](const QString &path) { answers << path; });
    // A QPointer turns null when the dialog is deleted, which the last check relies on.
    QPointer<QFileDialog> chooser = OpenChooser();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(answers.isEmpty()) << "the call does not wait for the choice";
    EXPECT_EQ(chooser->windowTitle(), "Please select directory");
    EXPECT_EQ(chooser->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(chooser->directory().absolutePath(), fDir.File("start"));

    // The answer is the folder the chooser shows at the moment it is accepted.
    chooser->setDirectory(fDir.File("start/picked"));
    static_cast<QDialog *>(chooser)->accept(); // QFileDialog hides its override
    // Checked straight after accept, so the callback must have run during accept.
    EXPECT_EQ(answers, QStringList{fDir.File("start/picked")});
    EXPECT_TRUE(ProcessEventsUntil([&] {
        // Plain event processing outside a running event loop does not run deferred deletions, so
        // they are sent by hand on each round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return chooser.isNull();
    }));
}

TEST_F(FileChooser, FileChoiceCancelledGivesAnEmptyPathOnce)
{
    QFileDialog *chooser = AskForFile();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(chooser->nameFilters(), QStringList{"Language (*.txt)"});
    // The wait lets any further answer arrive. The list must then hold exactly one empty string,
    // so a second answer for the same close would show up as a second entry.
    chooser->reject();
    QTest::qWait(20);
    EXPECT_EQ(fAnswers, QStringList{QString()});
}

TEST_F(FileChooser, FileChoiceGivesThePickedFile)
{
    QFileDialog *chooser = AskForFile();
    ASSERT_TRUE(chooser);
    chooser->selectFile(fDir.File("a.txt"));
    static_cast<QDialog *>(chooser)->accept(); // QFileDialog hides its override
    EXPECT_EQ(fAnswers, QStringList{fDir.File("a.txt")});
}

TEST_F(FileChooser, AnErrorOfTheCloseProcedureIsShownNotThrownIntoTheEventLoop)
{
    // The service must catch what the callback throws and pass its message to ShowError.
    DialogService::Instance().ChooseFolder("t", fDir.Path(),
                                           [](const QString &) { throw std::runtime_error("Kopie fehlgeschlagen"); });
    QFileDialog *chooser = OpenChooser();
    ASSERT_TRUE(chooser);
    chooser->reject();
    // Checked right after reject, so the error was recorded while the chooser closed.
    EXPECT_EQ(fService->errors, QStringList{"Kopie fehlgeschlagen"});
}

// Where the screen has room the chooser keeps the controls Qt gives it and
// its height, and is as wide as its file list's column headings need.
TEST_F(FileChooser, WhereTheScreenHasRoomTheChooserKeepsItsControlsAndWidensForItsColumns)
{
    // An untouched QFileDialog with the same folder, filter and mode gives the size to compare
    // with. Passing it as `besides` keeps OpenChooser from returning it.
    QFileDialog plain(nullptr, QString(), fDir.Path(), "Language (*.txt)");
    plain.setFileMode(QFileDialog::ExistingFile);
    plain.show();
    QTest::qWait(20);
    QFileDialog *chooser = AskForFile(&plain);
    ASSERT_TRUE(chooser);
    QTest::qWait(20);
    const QRect area = chooser->screen()->availableGeometry();
    // A precondition: without spare width on the screen the widening checks below say nothing.
    ASSERT_GT(area.width(), plain.frameGeometry().width() + 8) << "the default test screen has room";
    EXPECT_GE(chooser->width(), plain.width());
    EXPECT_EQ(chooser->height(), plain.height());
    EXPECT_TRUE(area.contains(chooser->frameGeometry()));
    auto *files = chooser->findChild<QTreeView *>(QStringLiteral("treeView"));
    // The headings fit the visible width, so there is no sideways scrolling, and no column is
    // narrower than its heading needs.
    EXPECT_LE(files->header()->length(), files->viewport()->width());
    for (int i = 0; i < files->header()->count(); ++i)
        EXPECT_GE(files->header()->sectionSize(i), files->header()->sectionSizeHint(i)) << i;
    for (const char *name : {"listModeButton", "detailModeButton"})
        EXPECT_TRUE(chooser->findChild<QWidget *>(QLatin1String(name))->isVisible()) << name;
    chooser->reject();
}

TEST(FileChooserWithoutWindows, AServiceWithoutChoosersAnswersCancelledLater)
{
    // It answers every choice with an empty path, and only after events have been processed.
    StderrDialogService quiet; // has no choosers of its own
    QStringList answers;
    quiet.ChooseFolder("t", QString(), [&](const QString &path) { answers << path; });
    quiet.ChooseOpenFile("t", QString(), QString(), [&](const QString &path) { answers << path; });
    // Nothing yet, because the answers come later.
    EXPECT_TRUE(answers.isEmpty());
    QTest::qWait(20);
    EXPECT_EQ(answers, (QStringList{QString(), QString()}));
}

} // namespace
