// The record of server files whose download failed: what a later run reads
// back, what it forgets, and that a broken or endless record does no harm.
#include "FailedServerFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Day1 = QStringLiteral("01.03.2024");
const QString Day2 = QStringLiteral("02.03.2024");

class FailedServerFiles : public ::testing::Test {
  protected:
    QString Record() const { return TFailedServerFiles::RecordFile(fImport.path()); }
    QStringList ImportFolder() const
    {
        return QDir(fImport.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir fImport;
};

TEST_F(FailedServerFiles, ANextRunReadsWhatFailed)
{
    {
        TFailedServerFiles failed(fImport.path());
        failed.Add(Day1, QStringLiteral("A.QLV"));
        failed.Add(Day1, QStringLiteral("B.QLV"));
        failed.Add(Day2, QStringLiteral("A.QLV"));
        // Names as servers give them: blanks, umlauts, quotes, backslashes.
        failed.Add(Day2, QStringLiteral("Übung \"1\"\\x.QLV"));
        failed.Remove(Day1, QStringLiteral("B.QLV"));
        failed.Save();
    }
    EXPECT_TRUE(QFile::exists(Record()));
    EXPECT_TRUE(ImportFolder().isEmpty()) << "no file of the import folder, which the import takes";

    TFailedServerFiles read(fImport.path());
    EXPECT_TRUE(read.Contains(Day1, QStringLiteral("A.QLV")));
    EXPECT_FALSE(read.Contains(Day1, QStringLiteral("B.QLV")));
    EXPECT_TRUE(read.Contains(Day2, QStringLiteral("A.QLV")));
    EXPECT_TRUE(read.Contains(Day2, QStringLiteral("Übung \"1\"\\x.QLV")));
    EXPECT_FALSE(read.Contains(Day1, QStringLiteral("a.qlv"))) << "server names keep their case";

    // What the folder's listing no longer offers is forgotten, other days stay.
    read.KeepOnly(Day2, {QStringLiteral("A.QLV")});
    read.Save();
    TFailedServerFiles again(fImport.path());
    EXPECT_TRUE(again.Contains(Day1, QStringLiteral("A.QLV")));
    EXPECT_TRUE(again.Contains(Day2, QStringLiteral("A.QLV")));
    EXPECT_FALSE(again.Contains(Day2, QStringLiteral("Übung \"1\"\\x.QLV")));

    // Nothing left to remember: no record either.
    again.Remove(Day1, QStringLiteral("A.QLV"));
    again.Remove(Day2, QStringLiteral("A.QLV"));
    again.Save();
    EXPECT_FALSE(QFile::exists(Record()));
}

TEST_F(FailedServerFiles, ABrokenRecordHoldsNothing)
{
    const QByteArray contents[] = {"", "{kaputt", "{\"Ordner\": 1}",
                                   "[1, \"x\", {\"Datei\": \"A.QLV\"}]", QByteArray(2 << 20, '[')};
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.left(40).toStdString());
        ASSERT_TRUE(WriteTestFile(Record(), content));
        TFailedServerFiles failed(fImport.path());
        EXPECT_FALSE(failed.Contains(QString(), QStringLiteral("A.QLV")));
        failed.Add(Day1, QStringLiteral("B.QLV"));
        failed.Save();
        EXPECT_TRUE(TFailedServerFiles(fImport.path()).Contains(Day1, QStringLiteral("B.QLV")))
            << "a new record replaces the broken one";
    }
}

// Every failed file the server still lists keeps its note, however many
// there are and however long their names: more than a thousand of them, and
// names that take more than a mebibyte together, all read back, so that none
// of them comes before the other files again.
TEST_F(FailedServerFiles, EveryFailedFileKeepsItsNote)
{
    {
        TFailedServerFiles failed(fImport.path());
        for (int i = 0; i < 1200; ++i)
            failed.Add(Day1, QStringLiteral("F%1.QLV").arg(i));
        failed.Save();
    }
    const TFailedServerFiles read(fImport.path());
    for (int i : {0, 199, 200, 1199})
        EXPECT_TRUE(read.Contains(Day1, QStringLiteral("F%1.QLV").arg(i))) << i;

    // Control characters take six bytes each in the record.
    const QString longName = QString(250, QChar(1)) + QStringLiteral(".QLV");
    {
        TFailedServerFiles failed(fImport.path());
        for (int i = 0; i < 1000; ++i)
            failed.Add(Day1, QString::number(i) + longName);
        failed.Save();
    }
    EXPECT_GT(QFile(Record()).size(), 1 << 20);
    const TFailedServerFiles longNames(fImport.path());
    EXPECT_TRUE(longNames.Contains(Day1, QStringLiteral("999") + longName));
    EXPECT_TRUE(longNames.Contains(Day1, QStringLiteral("0") + longName));
    EXPECT_TRUE(longNames.Contains(Day1, QStringLiteral("F0.QLV")));
}

// A record of a thousand notes, as many as an earlier version kept at most,
// loses those of files no longer on the server: a download that meets a new
// failing file in one day folder and lists the next one, whose old files are
// gone, keeps the oldest file still on the server. The files of day folders
// the server no longer holds are forgotten.
TEST_F(FailedServerFiles, FilesNoLongerOnTheServerGoFirst)
{
    const QString day3 = QStringLiteral("03.03.2024");
    {
        TFailedServerFiles failed(fImport.path());
        failed.Add(Day1, QStringLiteral("Alt.QLV"));
        for (int i = 0; i < 998; ++i)
            failed.Add(Day2, QStringLiteral("Weg%1.QLV").arg(i));
        failed.Add(day3, QStringLiteral("A.QLV"));
        failed.Save();
    }
    TFailedServerFiles failed(fImport.path());
    failed.KeepOnlyFolders({Day1, Day2, day3});
    failed.KeepOnly(Day1, {QStringLiteral("Alt.QLV"), QStringLiteral("Neu.QLV")});
    failed.Add(Day1, QStringLiteral("Neu.QLV"));
    failed.KeepOnly(Day2, {});
    failed.Save();
    const TFailedServerFiles read(fImport.path());
    EXPECT_TRUE(read.Contains(Day1, QStringLiteral("Alt.QLV")));
    EXPECT_TRUE(read.Contains(Day1, QStringLiteral("Neu.QLV")));
    EXPECT_FALSE(read.Contains(Day2, QStringLiteral("Weg1.QLV")));
    EXPECT_TRUE(read.Contains(day3, QStringLiteral("A.QLV")));

    TFailedServerFiles later(fImport.path());
    later.KeepOnlyFolders({Day1});
    later.Save();
    EXPECT_FALSE(TFailedServerFiles(fImport.path()).Contains(day3, QStringLiteral("A.QLV")));
    EXPECT_TRUE(TFailedServerFiles(fImport.path()).Contains(Day1, QStringLiteral("Alt.QLV")));
}

TEST_F(FailedServerFiles, WithoutAnImportFolderNothingIsKept)
{
    TFailedServerFiles failed{QString()};
    failed.Add(Day1, QStringLiteral("A.QLV"));
    failed.Save();
    EXPECT_FALSE(QFile::exists(TFailedServerFiles::RecordFile(QString())));
    EXPECT_FALSE(QFile::exists(TFailedServerFiles::RecordFile(QDir::currentPath())));
}

} // namespace
