// Renaming without replacing: the one way files get their name in a folder
// where anything of that name must stay as it is.
#include "FileUtils.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(RenameWithoutReplacing, NeverReplacesWhatHasTheName)
{
    // Each case sets what already stands at the target name: nothing, a file, or a folder. Only
    // the free name may be renamed.
    const struct {
        const char *what;
        bool targetFile;
        bool targetFolder;
        TRenameOutcome expected;
    } cases[] = {
        {"a free name", false, false, TRenameOutcome::Renamed},
        {"a file of that name", true, false, TRenameOutcome::TargetExists},
        {"a folder of that name", false, true, TRenameOutcome::TargetExists},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral(".partial"));
        const QString to = dir.filePath(QStringLiteral("Vantorel_Piloten.qlw"));
        ASSERT_TRUE(WriteTestFile(from, "neu"));
        if (c.targetFile) {
            ASSERT_TRUE(WriteTestFile(to, "eigen"));
        }
        if (c.targetFolder) {
            ASSERT_TRUE(QDir().mkpath(to));
        }
        // An existing target is an outcome, not a failure, so the error text must stay empty in
        // every case.
        QString error;
        EXPECT_EQ(RenameWithoutReplacing(from, to, error), c.expected);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const bool renamed = c.expected == TRenameOutcome::Renamed;
        // The source stays exactly when no rename happened.
        EXPECT_EQ(QFile::exists(from), !renamed);
        // A folder at the target has no content to read, so the target's content is checked only
        // after a rename or when the target was a file.
        if (renamed || c.targetFile) {
            EXPECT_EQ(ReadTestFile(to), renamed ? "neu" : "eigen");
        }
        if (!renamed) {
            EXPECT_EQ(ReadTestFile(from), "neu");
        }
    }
}

TEST(RenameWithoutReplacing, AFailureGivesTheReason)
{
    QTemporaryDir dir;
    QString error;
    // The source does not exist, so the rename fails, gives a reason, and creates nothing at the
    // new name.
    EXPECT_EQ(RenameWithoutReplacing(dir.filePath(QStringLiteral("fehlt")),
                                     dir.filePath(QStringLiteral("neu")), error),
              TRenameOutcome::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("neu"))));
}

} // namespace
