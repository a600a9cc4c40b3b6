// The record of downloaded server files that the import refused, and the
// download's notes it is made from: which listed file a later run takes for
// the refused one, what an older version's notes give, and that a broken or
// endless record does no harm.
#include "RefusedServerFiles.h"

#include "DownloadedFiles.h"
#include "FtpLib.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Day1 = QStringLiteral("01.03.2024");
const QString Day2 = QStringLiteral("02.03.2024");
constexpr qint64 Moment = 1709634617; // 5 March 2024, 10:30:17 UTC

constexpr qint64 Minute = 60;
constexpr qint64 Day = 86400;
constexpr qint64 MomentsMinute = Moment - Moment % Minute;
constexpr qint64 MomentsDay = Moment - Moment % Day;

TFtpFileData Listed(const QString &name, qint64 size, qint64 listedSecs = MomentsMinute,
                    int precisionSecs = Minute)
{
    TFtpFileData file;
    file.Filename = name;
    file.Size = size;
    file.ModifiedSecs = listedSecs; // as FTPS lists it: to the minute
    file.TimePrecisionSecs = precisionSecs;
    return file;
}

// A file as a download from a server that does not tell the second noted
// it: the time its listing gave, to the minute.
TServerFileId ListedOnly(const QString &dayFolder, const QString &name, qint64 size)
{
    return {dayFolder, name, size, -1, MomentsMinute, int(Minute)};
}

const auto NoExactTime = [] { return qint64(-1); };

class RefusedServerFiles : public ::testing::Test {
  protected:
    QString Record() const { return TRefusedServerFiles::RecordFile(fImport.path()); }
    QString DownloadNotes() const
    {
        return QDir(TDownloadedFiles::RecordFolder(fImport.path()))
            .filePath(QStringLiteral("files.json"));
    }
    QString ImportFile(const QString &name) const { return QDir(fImport.path()).filePath(name); }
    // A download run that fetches one file with these bytes.
    void Download(const QString &name, const QByteArray &bytes, const TServerFileId &origin)
    {
        TDownloadedFiles downloads(fImport.path());
        downloads.Tidy();
        const QString partial = downloads.NewPartialFile();
        ASSERT_TRUE(WriteTestFile(partial, bytes));
        ASSERT_EQ(downloads.Place(partial, name, origin), name);
    }
    void Refuse(const TServerFileId &file)
    {
        TRefusedServerFiles refused(fImport.path());
        refused.Add(file);
        refused.Save();
    }

    QTemporaryDir fImport;
};

// A later run takes a listed file for the refused one only when it is the
// same file: same day folder and name, same size, same second.
TEST_F(RefusedServerFiles, OnlyTheSameFileCountsAsRefused)
{
    const QString name = QStringLiteral("Übung \"1\"\\x.QLV"); // as servers name files
    Refuse({Day1, name, 1000, Moment});
    ASSERT_TRUE(QFile::exists(Record()));
    const TRefusedServerFiles refused(fImport.path());

    struct Case {
        const char *what;
        QString dayFolder;
        QString name;
        qint64 listedSize;
        qint64 exactSecs;
        bool refused;
    };
    const Case cases[] = {
        {"the same file", Day1, name, 1000, Moment, true},
        {"the same file, its size not listed", Day1, name, -1, Moment, true},
        {"another size", Day1, name, 1001, Moment, false},
        {"a second later", Day1, name, 1000, Moment + 1, false},
        {"a second earlier", Day1, name, 1000, Moment - 1, false},
        {"an hour later", Day1, name, 1000, Moment + 3600, false},
        {"the server tells no exact time", Day1, name, 1000, -1, false},
        {"another day folder", Day2, name, 1000, Moment, false},
        {"another letter case", Day1, name.toLower(), 1000, Moment, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        const auto exactTime = [&] {
            ++asked;
            return c.exactSecs;
        };
        EXPECT_EQ(refused.Contains(c.dayFolder, Listed(c.name, c.listedSize), exactTime),
                  c.refused);
        EXPECT_LE(asked, 1);
    }
    // The server is asked for the time of a refused name only.
    int asked = 0;
    EXPECT_FALSE(refused.Contains(Day1, Listed(QStringLiteral("Neu.QLV"), 1000), [&] {
        ++asked;
        return Moment;
    }));
    EXPECT_EQ(asked, 0);
}

// The same name refused again in its day folder replaces what was
// remembered of it; other names and days stay.
TEST_F(RefusedServerFiles, ANameRefusedAgainIsRememberedAnew)
{
    const QString name = QStringLiteral("A.QLV");
    Refuse({Day1, name, 10, Moment});
    Refuse({Day2, name, 10, Moment});
    Refuse({Day1, name, 20, Moment + 60});
    const TRefusedServerFiles refused(fImport.path());
    const auto at = [](qint64 secs) { return [secs] { return secs; }; };
    EXPECT_FALSE(refused.Contains(Day1, Listed(name, 10), at(Moment)));
    EXPECT_TRUE(refused.Contains(Day1, Listed(name, 20), at(Moment + 60)));
    EXPECT_TRUE(refused.Contains(Day2, Listed(name, 10), at(Moment)));
}

// A file whose download did not give its day folder, its size or any time
// is not remembered: it is fetched again, as any file not yet seen.
TEST_F(RefusedServerFiles, AFileNotKnownInEveryPartIsNotRemembered)
{
    const TServerFileId unknown[] = {
        {QString(), QStringLiteral("A.QLV"), 10, Moment},
        {Day1, QString(), 10, Moment},
        {Day1, QStringLiteral("A.QLV"), -1, Moment},
        {Day1, QStringLiteral("A.QLV"), 10, -1},
        {Day1, QStringLiteral("A.QLV"), 10, -1, -1, 60},
        {Day1, QStringLiteral("A.QLV"), 10, -1, MomentsMinute, -1},
    };
    for (const TServerFileId &file : unknown)
        Refuse(file);
    EXPECT_FALSE(QFile::exists(Record()));
    EXPECT_FALSE(
        TRefusedServerFiles(fImport.path()).Contains(Day1, Listed(QStringLiteral("A.QLV"), 10), [] {
            return qint64(-1);
        }));

    TRefusedServerFiles withoutFolder{QString()};
    withoutFolder.Add({Day1, QStringLiteral("A.QLV"), 10, Moment});
    withoutFolder.Save();
    EXPECT_FALSE(QFile::exists(TRefusedServerFiles::RecordFile(QDir::currentPath())));
}

TEST_F(RefusedServerFiles, ABrokenRecordHoldsNothing)
{
    const QByteArray contents[] = {
        "", "{kaputt", "{\"folder\": 1}",
        "[1, \"x\", {\"server\": \"A.QLV\"}, {\"folder\": \"01.03.2024\", \"server\": \"A.QLV\", "
        "\"size\": 10, \"modified\": 1.5}]",
        QByteArray(2 << 20, '[')};
    const auto at = [] { return Moment; };
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.left(40).toStdString());
        ASSERT_TRUE(WriteTestFile(Record(), content));
        EXPECT_FALSE(TRefusedServerFiles(fImport.path())
                         .Contains(Day1, Listed(QStringLiteral("A.QLV"), 10), at));
        Refuse({Day1, QStringLiteral("B.QLV"), 10, Moment});
        EXPECT_TRUE(TRefusedServerFiles(fImport.path())
                        .Contains(Day1, Listed(QStringLiteral("B.QLV"), 10), at))
            << "a new record replaces the broken one";
    }
}

// Every refused file the server still lists keeps its note, however many
// there are and however long their names: more than a thousand of them, and
// names that take more than a mebibyte together, all read back.
TEST_F(RefusedServerFiles, EveryRefusedFileKeepsItsNote)
{
    const auto at = [] { return Moment; };
    {
        TRefusedServerFiles refused(fImport.path());
        for (int i = 0; i < 1200; ++i)
            refused.Add({Day1, QStringLiteral("F%1.QLV").arg(i), 10, Moment});
        refused.Save();
    }
    const TRefusedServerFiles read(fImport.path());
    for (int i : {0, 199, 200, 1199})
        EXPECT_TRUE(read.Contains(Day1, Listed(QStringLiteral("F%1.QLV").arg(i), 10), at)) << i;

    // Control characters take six bytes each in the record.
    const QString longName = QString(250, QChar(1)) + QStringLiteral(".QLV");
    {
        TRefusedServerFiles refused(fImport.path());
        for (int i = 0; i < 1000; ++i)
            refused.Add({Day1, QString::number(i) + longName, 10, Moment});
        refused.Save();
    }
    EXPECT_GT(QFile(Record()).size(), 1 << 20);
    const TRefusedServerFiles longNames(fImport.path());
    EXPECT_TRUE(longNames.Contains(Day1, Listed(QStringLiteral("999") + longName, 10), at));
    EXPECT_TRUE(longNames.Contains(Day1, Listed(QStringLiteral("0") + longName, 10), at));
    EXPECT_TRUE(longNames.Contains(Day1, Listed(QStringLiteral("F0.QLV"), 10), at));
}

// A server that does not tell a file's time to the second (an FTPS server
// without MDTM): the file is known by its size and the time its listing
// gives, as exactly as the listing gives it. The same file listed by its day
// alone once it is older is still the same; another upload of the same size
// in another minute is not. The server is not asked for what it never told.
TEST_F(RefusedServerFiles, WithoutTheExactTimeTheListedTimeDecides)
{
    const QString name = QStringLiteral("Rauschen.QLV");
    Refuse(ListedOnly(Day1, name, 1000));
    ASSERT_TRUE(QFile::exists(Record()));
    const TRefusedServerFiles refused(fImport.path());

    struct Case {
        const char *what;
        TFtpFileData listed;
        bool refused;
    };
    const Case cases[] = {
        {"the same minute", Listed(name, 1000), true},
        {"its size not listed", Listed(name, -1), true},
        {"another size", Listed(name, 1001), false},
        {"the next minute", Listed(name, 1000, MomentsMinute + Minute), false},
        {"the minute before", Listed(name, 1000, MomentsMinute - Minute), false},
        {"an hour later", Listed(name, 1000, MomentsMinute + 3600), false},
        {"listed by its day", Listed(name, 1000, MomentsDay, Day), true},
        {"listed by the next day", Listed(name, 1000, MomentsDay + Day, Day), false},
        {"listed to the second, in the minute", Listed(name, 1000, Moment, 1), true},
        {"listed to the second, after it", Listed(name, 1000, MomentsMinute + Minute, 1), false},
        {"listed without a time", Listed(name, 1000, -1, 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        EXPECT_EQ(refused.Contains(Day1, c.listed,
                                   [&] {
                                       ++asked;
                                       return Moment;
                                   }),
                  c.refused);
        EXPECT_EQ(asked, 0);
    }
    EXPECT_FALSE(refused.Contains(Day2, Listed(name, 1000), NoExactTime));
}

// A file noted with both times: the second decides where the server tells
// it; a server that no longer does is judged by the listed time.
TEST_F(RefusedServerFiles, TheExactTimeDecidesWhereTheServerTellsIt)
{
    const QString name = QStringLiteral("A.QLV");
    Refuse({Day1, name, 10, Moment, MomentsMinute, int(Minute)});
    const TRefusedServerFiles refused(fImport.path());
    const auto at = [](qint64 secs) { return [secs] { return secs; }; };
    EXPECT_TRUE(refused.Contains(Day1, Listed(name, 10), at(Moment)));
    EXPECT_FALSE(refused.Contains(Day1, Listed(name, 10), at(Moment + 1)))
        << "another upload in the same minute";
    EXPECT_TRUE(refused.Contains(Day1, Listed(name, 10), NoExactTime));
    EXPECT_FALSE(refused.Contains(Day1, Listed(name, 10, MomentsMinute + Minute), NoExactTime));

    // Noted by the previous version: the second alone.
    Refuse({Day2, name, 10, Moment});
    const TRefusedServerFiles again(fImport.path());
    EXPECT_TRUE(again.Contains(Day2, Listed(name, 10), at(Moment)));
    EXPECT_FALSE(again.Contains(Day2, Listed(name, 10), NoExactTime));
}

// The record as the previous version wrote it is read as it was.
TEST_F(RefusedServerFiles, ThePreviousVersionsRecordStillReads)
{
    ASSERT_TRUE(WriteTestFile(Record(), "[{\"folder\":\"01.03.2024\",\"server\":\"A.QLV\","
                                        "\"size\":10,\"modified\":" +
                                            QByteArray::number(Moment) + "}]"));
    const TRefusedServerFiles refused(fImport.path());
    EXPECT_TRUE(refused.Contains(Day1, Listed(QStringLiteral("A.QLV"), 10), [] { return Moment; }));
    EXPECT_FALSE(
        refused.Contains(Day1, Listed(QStringLiteral("A.QLV"), 10), [] { return Moment + 1; }));
}

// What the day folder's listing no longer holds, or holds changed, is
// forgotten, and so is every file of a day folder the server no longer
// holds; the other day folders keep theirs.
TEST_F(RefusedServerFiles, FilesNoLongerOnTheServerAreForgotten)
{
    for (const char *name : {"A.QLV", "B.QLV", "C.QLV"}) {
        Refuse(ListedOnly(Day1, QString::fromLatin1(name), 10));
        Refuse(ListedOnly(Day2, QString::fromLatin1(name), 10));
    }
    Refuse(ListedOnly(QStringLiteral("03.03.2024"), QStringLiteral("A.QLV"), 10));
    {
        TRefusedServerFiles refused(fImport.path());
        refused.KeepOnly(Day1, {QStringLiteral("B.QLV")});
        refused.KeepOnlyFolders({Day1, Day2, QStringLiteral("04.03.2024")});
        refused.Save();
    }
    const TRefusedServerFiles read(fImport.path());
    const auto known = [&](const QString &day, const char *name) {
        return read.Contains(day, Listed(QString::fromLatin1(name), 10), NoExactTime);
    };
    EXPECT_FALSE(known(Day1, "A.QLV"));
    EXPECT_TRUE(known(Day1, "B.QLV"));
    EXPECT_FALSE(known(Day1, "C.QLV"));
    for (const char *name : {"A.QLV", "B.QLV", "C.QLV"})
        EXPECT_TRUE(known(Day2, name)) << name;
    EXPECT_FALSE(known(QStringLiteral("03.03.2024"), "A.QLV"));

    // Nothing left: no record.
    TRefusedServerFiles empty(fImport.path());
    empty.KeepOnlyFolders({});
    empty.Save();
    EXPECT_FALSE(QFile::exists(Record()));
}

// A record of a thousand notes, as many as an earlier version kept at most,
// loses those of files no longer on the server when a download lists them:
// an old refused file still there stays, beside a new one.
TEST_F(RefusedServerFiles, AThousandNotesLoseTheFilesNoLongerOnTheServer)
{
    const QString old = QStringLiteral("Alt.QLV");
    {
        TRefusedServerFiles refused(fImport.path());
        refused.Add(ListedOnly(Day1, old, 10));
        for (int i = 0; i < 999; ++i)
            refused.Add(ListedOnly(i % 2 ? Day1 : Day2, QStringLiteral("Weg%1.QLV").arg(i), 10));
        refused.Save();
    }
    // A download lists the day folders (the second is gone from the server),
    // then the import refuses a new file.
    {
        TRefusedServerFiles refused(fImport.path());
        refused.KeepOnlyFolders({Day1});
        refused.KeepOnly(Day1, {old});
        refused.Save();
    }
    Refuse(ListedOnly(Day1, QStringLiteral("Neu.QLV"), 10));
    const TRefusedServerFiles read(fImport.path());
    EXPECT_TRUE(read.Contains(Day1, Listed(old, 10), NoExactTime));
    EXPECT_TRUE(read.Contains(Day1, Listed(QStringLiteral("Neu.QLV"), 10), NoExactTime));
    EXPECT_FALSE(read.Contains(Day1, Listed(QStringLiteral("Weg1.QLV"), 10), NoExactTime));
}

// --- the download's notes ------------------------------------------------------------

// A download's note gives the server file back, with the local file's size;
// a file that is not as the download left it gives nothing.
TEST_F(RefusedServerFiles, ADownloadsNoteNamesItsServerFile)
{
    Download(QStringLiteral("B.QLV"), "zehn Bytes",
             {Day1, QStringLiteral("Ordner\\B.QLV"), -1, Moment, MomentsMinute, 60});

    const std::optional<TServerFileId> origin =
        TDownloadedFiles(fImport.path()).Find(ImportFile(QStringLiteral("B.QLV")));
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->dayFolder, Day1);
    EXPECT_EQ(origin->name, QStringLiteral("Ordner\\B.QLV"));
    EXPECT_EQ(origin->size, 10);
    EXPECT_EQ(origin->modifiedSecs, Moment);
    EXPECT_EQ(origin->listedSecs, MomentsMinute);
    EXPECT_EQ(origin->listedPrecisionSecs, 60);
    EXPECT_TRUE(origin->IsKnown());

    // From a server that does not tell the second: known by the listing.
    Download(QStringLiteral("C.QLV"), "C",
             {Day1, QStringLiteral("C.QLV"), -1, -1, MomentsMinute, 60});
    const std::optional<TServerFileId> listedOnly =
        TDownloadedFiles(fImport.path()).Find(ImportFile(QStringLiteral("C.QLV")));
    ASSERT_TRUE(listedOnly.has_value());
    EXPECT_EQ(listedOnly->modifiedSecs, -1);
    EXPECT_EQ(listedOnly->listedSecs, MomentsMinute);
    EXPECT_TRUE(listedOnly->IsKnown());

    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("B.QLV")), "zehn Bytez"));
    const TDownloadedFiles again(fImport.path());
    EXPECT_FALSE(again.Find(ImportFile(QStringLiteral("B.QLV"))))
        << "the user's own bytes under the name of a download";
    EXPECT_FALSE(again.Contains(ImportFile(QStringLiteral("B.QLV"))));
}

// The notes the previous version wrote know the file, not the server file:
// it is still the download, and nothing of its server file is known.
TEST_F(RefusedServerFiles, AnOlderVersionsNotesStillRead)
{
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("A.QLV")), "zehn Bytes"));
    const QByteArray sha256 =
        QCryptographicHash::hash("zehn Bytes", QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(WriteTestFile(DownloadNotes(),
                              "[{\"name\":\"A.QLV\",\"size\":10,\"sha256\":\"" + sha256 + "\"}]"));

    const std::optional<TServerFileId> origin =
        TDownloadedFiles(fImport.path()).Find(ImportFile(QStringLiteral("A.QLV")));
    ASSERT_TRUE(origin.has_value()) << "still the download";
    EXPECT_FALSE(origin->IsKnown());
    EXPECT_TRUE(origin->dayFolder.isEmpty());
    EXPECT_EQ(origin->modifiedSecs, -1);
    Refuse(*origin);
    EXPECT_FALSE(QFile::exists(Record()));

    // The next download keeps the older note beside its own.
    Download(QStringLiteral("B.QLV"), "B", {Day1, QStringLiteral("B.QLV"), -1, Moment});
    const TDownloadedFiles after(fImport.path());
    EXPECT_TRUE(after.Contains(ImportFile(QStringLiteral("A.QLV"))));
    EXPECT_TRUE(after.Find(ImportFile(QStringLiteral("B.QLV")))->IsKnown());
}

} // namespace
