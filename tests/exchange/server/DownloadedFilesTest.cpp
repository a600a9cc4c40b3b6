// The record of which files of the import folder the download put there:
// what it tells across runs and after a kill, how a download gets its name
// there without replacing anything, and what the next download tidies.
#include "DownloadedFiles.h"

#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Day = QStringLiteral("01.03.2024");
constexpr qint64 Moment = 1709634617; // 5 March 2024, 10:30:17 UTC

class DownloadedFiles : public ::testing::Test {
  protected:
    QString ImportFile(const QString &name) const { return fImport.path() + u'/' + name; }
    QString RecordFile(const QString &name) const
    {
        return TDownloadedFiles::RecordFolder(fImport.path()) + u'/' + name;
    }
    QStringList ImportFiles() const
    {
        return QDir(fImport.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // One download of the run: the bytes as the transfer leaves them, then
    // placed under the server's name or a free one; gives the name.
    QString Download(TDownloadedFiles &downloads, const QString &name, const QByteArray &bytes)
    {
        const QString partial = downloads.NewPartialFile();
        if (!WriteTestFile(partial, bytes))
            return QStringLiteral("<not written>");
        return downloads.Place(partial, name, {Day, name, -1, Moment});
    }

    QTemporaryDir fImport;
};

// What a download noted is known to every later run, also when the process
// ended right after the download (nothing but the journal was written);
// only a file as the download left it counts, never one the user placed or
// changed. A later download keeps the notes of the files still there in the
// record's whole form.
TEST_F(DownloadedFiles, TheRecordKeepsItsMeaningAcrossRuns)
{
    {
        TDownloadedFiles downloads(fImport.path());
        downloads.Tidy();
        EXPECT_EQ(Download(downloads, QStringLiteral("A.QLV"), "a"), QStringLiteral("A.QLV"));
        EXPECT_EQ(Download(downloads, QStringLiteral("B.QLV"), "b"), QStringLiteral("B.QLV"));
        EXPECT_EQ(Download(downloads, QStringLiteral("C.QLV"), "c"), QStringLiteral("C.QLV"));
    }
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("Eigen.QLV")), "e"));
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("C.QLV")), "x")); // the user's bytes now
    {
        const TDownloadedFiles read(fImport.path());
        const std::optional<TServerFileId> a = read.Find(ImportFile(QStringLiteral("A.QLV")));
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->dayFolder, Day);
        EXPECT_EQ(a->name, QStringLiteral("A.QLV"));
        EXPECT_EQ(a->size, 1);
        EXPECT_EQ(a->modifiedSecs, Moment);
        EXPECT_TRUE(read.Contains(ImportFile(QStringLiteral("B.QLV"))));
        EXPECT_FALSE(read.Contains(ImportFile(QStringLiteral("C.QLV"))));
        EXPECT_FALSE(read.Contains(ImportFile(QStringLiteral("Eigen.QLV"))));
        EXPECT_FALSE(read.Contains(fImport.path() + QStringLiteral("/Unter/A.QLV")));
    }

    // A is imported; the user places a file of its name. The next download
    // forgets A's note and writes the record whole.
    ASSERT_TRUE(QFile::remove(ImportFile(QStringLiteral("A.QLV"))));
    {
        TDownloadedFiles downloads(fImport.path());
        const std::vector<TDownloadedFiles::TWaiting> waiting = downloads.Tidy();
        QStringList names;
        for (const TDownloadedFiles::TWaiting &file : waiting)
            names << file.fileName;
        names.sort();
        EXPECT_EQ(names, (QStringList{"B.QLV", "C.QLV"})) << "C has its noted size still";
        EXPECT_FALSE(QFile::exists(RecordFile(QStringLiteral("files.log"))));
        EXPECT_TRUE(QFile::exists(RecordFile(QStringLiteral("files.json"))));
    }
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("A.QLV")), "a"));
    const TDownloadedFiles read(fImport.path());
    EXPECT_FALSE(read.Contains(ImportFile(QStringLiteral("A.QLV"))))
        << "the user's file under the name of an imported download";
    EXPECT_TRUE(read.Contains(ImportFile(QStringLiteral("B.QLV"))));
}

// A download never replaces anything of its name in the import folder: it
// takes the first free name, and the file of that name stays as it was.
TEST_F(DownloadedFiles, ADownloadTakesAFreeName)
{
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("Vantorel_Piloten.qlw")), "eigen"));
    ASSERT_TRUE(QDir().mkpath(ImportFile(QStringLiteral("Vantorel_Piloten_1.qlw"))));
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("X.QLV")), "eigen"));
    TDownloadedFiles downloads(fImport.path());
    downloads.Tidy();
    EXPECT_EQ(Download(downloads, QStringLiteral("Vantorel_Piloten.qlw"), "eins"),
              QStringLiteral("Vantorel_Piloten_2.qlw"));
    EXPECT_EQ(Download(downloads, QStringLiteral("Vantorel_Piloten.qlw"), "zwei"),
              QStringLiteral("Vantorel_Piloten_3.qlw"));
    EXPECT_EQ(Download(downloads, QStringLiteral("X.QLV"), "x"), QStringLiteral("X_1.QLV"));

    EXPECT_EQ(ReadTestFile(ImportFile(QStringLiteral("Vantorel_Piloten.qlw"))), "eigen");
    EXPECT_EQ(ReadTestFile(ImportFile(QStringLiteral("Vantorel_Piloten_2.qlw"))), "eins");
    EXPECT_EQ(ReadTestFile(ImportFile(QStringLiteral("Vantorel_Piloten_3.qlw"))), "zwei");
    EXPECT_EQ(ReadTestFile(ImportFile(QStringLiteral("X.QLV"))), "eigen");
    EXPECT_EQ(ReadTestFile(ImportFile(QStringLiteral("X_1.QLV"))), "x");
    EXPECT_FALSE(downloads.Contains(ImportFile(QStringLiteral("Vantorel_Piloten.qlw"))));
    EXPECT_TRUE(downloads.Contains(ImportFile(QStringLiteral("Vantorel_Piloten_3.qlw"))));
    EXPECT_EQ(TDownloadedFiles(fImport.path()).Find(ImportFile(QStringLiteral("X_1.QLV")))->name,
              QStringLiteral("X.QLV"))
        << "the server's name";
}

// What a killed download left behind: a line of the journal cut short, a
// note whose file never got its name, the file being fetched. None of it
// reaches the import folder or makes a file count as downloaded; the next
// download removes the partial files.
TEST_F(DownloadedFiles, WhatAKilledDownloadLeftHarmsNothing)
{
    QString partial;
    {
        TDownloadedFiles downloads(fImport.path());
        downloads.Tidy();
        Download(downloads, QStringLiteral("A.QLV"), "a");
        partial = downloads.NewPartialFile();
        ASSERT_TRUE(WriteTestFile(partial, "halb"));
    }
    QFile journal(RecordFile(QStringLiteral("files.log")));
    ASSERT_TRUE(journal.open(QIODevice::Append));
    journal.write("{\"name\":\"B.QLV\",\"size\":1,\"sha256\":"
                  "\"3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d\"}\n");
    journal.write("{\"name\":\"C.QL");
    journal.close();
    EXPECT_EQ(ImportFiles(), QStringList{"A.QLV"});

    // The user places files of those names later: they are his.
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("B.QLV")), "B"));
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("C.QLV")), "c"));
    const TDownloadedFiles read(fImport.path());
    EXPECT_TRUE(read.Contains(ImportFile(QStringLiteral("A.QLV"))));
    EXPECT_FALSE(read.Contains(ImportFile(QStringLiteral("B.QLV"))));
    EXPECT_FALSE(read.Contains(ImportFile(QStringLiteral("C.QLV"))));

    TDownloadedFiles next(fImport.path());
    next.Tidy();
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_TRUE(TDownloadedFiles(fImport.path()).Contains(ImportFile(QStringLiteral("A.QLV"))));
}

// A full disk at the next download: the fold of the journal into the record
// cannot be written, so the record keeps its last whole form and the journal
// stays with the notes that came after it; nothing that was downloaded comes
// to look like the user's file. Once there is room, the fold is written and
// only then does the journal go.
TEST_F(DownloadedFiles, AFoldThatFindsNoRoomKeepsTheRecordAndItsJournal)
{
    const struct {
        const char *what;
        qint64 leaveFree;
        int files; // in the record's whole form
    } cases[] = {
        {"a full disk", 0, 2},
        {"room for part of the record", 2 * 4096, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir import;
        TSmallDisk disk(import.path());
        ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString();
        const auto file = [&](const QString &name) { return import.filePath(name); };
        {
            TDownloadedFiles downloads(import.path());
            downloads.Tidy();
            for (int i = 0; i < c.files; ++i)
                Download(downloads, QStringLiteral("Vantorel_%1.QLV").arg(i),
                         QByteArray::number(i));
        }
        {
            TDownloadedFiles downloads(import.path());
            downloads.Tidy(); // the whole form, then one note in the journal
            Download(downloads, QStringLiteral("Neu.QLV"), "neu");
        }
        ASSERT_TRUE(QFile::remove(file(QStringLiteral("Vantorel_0.QLV")))); // imported since
        ASSERT_TRUE(disk.Fill(c.leaveFree)) << disk.Error().toStdString();
        const auto before = disk.Snapshot();
        ASSERT_TRUE(before.contains(QStringLiteral(".downloads/files.json")));
        ASSERT_TRUE(before.contains(QStringLiteral(".downloads/files.log")));

        TDownloadedFiles(import.path()).Tidy();
        EXPECT_EQ(disk.Snapshot(), before) << "the record and its journal as they were";
        const TDownloadedFiles read(import.path());
        EXPECT_TRUE(read.Contains(file(QStringLiteral("Vantorel_1.QLV"))));
        EXPECT_TRUE(read.Contains(file(QStringLiteral("Neu.QLV"))));

        disk.Empty();
        TDownloadedFiles(import.path()).Tidy();
        EXPECT_FALSE(QFile::exists(TDownloadedFiles::RecordFolder(import.path()) +
                                   QStringLiteral("/files.log")));
        const TDownloadedFiles folded(import.path());
        EXPECT_TRUE(folded.Contains(file(QStringLiteral("Vantorel_1.QLV"))));
        EXPECT_TRUE(folded.Contains(file(QStringLiteral("Neu.QLV"))));
    }
}

// A note that the full disk took only part of is taken back: the note of the
// next download, when there is room again, stands on a line of its own.
TEST_F(DownloadedFiles, ANoteCutShortByAFullDiskSpoilsNoOther)
{
    TSmallDisk disk(fImport.path());
    ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString();
    TDownloadedFiles downloads(fImport.path());
    downloads.Tidy();
    EXPECT_EQ(Download(downloads, QStringLiteral("A.QLV"), "a"), QStringLiteral("A.QLV"));
    // Blank lines, which read as no note, bring the journal to a few bytes
    // before the end of its page: the next note fits only in part.
    QFile journal(RecordFile(QStringLiteral("files.log")));
    ASSERT_TRUE(journal.open(QIODevice::Append));
    ASSERT_TRUE(journal.write(QByteArray(4096 - 40 - journal.size(), '\n')) > 0);
    journal.close();
    const QString partial = downloads.NewPartialFile();
    ASSERT_TRUE(WriteTestFile(partial, "b"));
    ASSERT_TRUE(disk.Fill()) << disk.Error().toStdString();
    // The file still gets its name; without its note it counts as the
    // user's.
    EXPECT_EQ(downloads.Place(partial, QStringLiteral("B.QLV"),
                              {Day, QStringLiteral("B.QLV"), -1, Moment}),
              QStringLiteral("B.QLV"));
    EXPECT_EQ(QFileInfo(RecordFile(QStringLiteral("files.log"))).size(), 4096 - 40);

    disk.Empty();
    EXPECT_EQ(Download(downloads, QStringLiteral("C.QLV"), "c"), QStringLiteral("C.QLV"));
    const TDownloadedFiles read(fImport.path());
    EXPECT_TRUE(read.Contains(ImportFile(QStringLiteral("A.QLV"))));
    EXPECT_FALSE(read.Contains(ImportFile(QStringLiteral("B.QLV"))));
    EXPECT_TRUE(read.Contains(ImportFile(QStringLiteral("C.QLV"))));
}

} // namespace
