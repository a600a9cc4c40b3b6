#include "SFTPImporter.h"

#include "DbQuery.h"
#include "DownloadBoundsGuard.h"
#include "DownloadedFiles.h"
#include "FtpLib.h"
#include "ImportedServerRecord.h"
#include "OpenTrap.h"
#include "RefusedServerFiles.h"
#include "ServerFixture.h"
#include "SprachenLib.h"
#include "TestSupport.h"
#include "TimeoutsGuard.h"
#include "VantorelObjects.h"
#include "ui/ImportTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// "Today" of every test: 5 March 2024, 10:30.
const TDateTime kNow = EncodeDateTime(2024, 3, 5, 10, 30, 0);
const TDateTime kToday = EncodeDate(2024, 3, 5);
const QString kTodayFolder = QStringLiteral("05.03.2024");
const QString kLoading = QStringLiteral("Lade Dateien vom FTP Server ...");
const QString kNetworkHint = QStringLiteral("\r\nPrüfen Sie Ihre Internet/Wlan Verbindung!");
const QString kOtherGuid = QStringLiteral("0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0");

enum class Protocol { Ftps, Sftp };

std::string ProtocolName(const ::testing::TestParamInfo<Protocol> &info)
{
    return info.param == Protocol::Ftps ? "FTPS" : "SFTP";
}

void PrintTo(Protocol protocol, std::ostream *os)
{
    *os << (protocol == Protocol::Ftps ? "FTPS" : "SFTP");
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// What the receiver saw at one hand-over.
struct Seen {
    TImportRec rec;
    QStringList importFiles; // the import folder at that moment
    bool onMainThread = false;
};

// A real server, a facade in a fresh working folder with today pinned, and a
// receiver that records every progress record.
class ServerImportBase {
protected:
    explicit ServerImportBase(Protocol protocol) : fProtocol(protocol) {}

    bool IsFtps() const { return fProtocol == Protocol::Ftps; }
    bool StartServer() { return IsFtps() ? fServer.StartFtps() : fServer.StartSftp(); }
    bool RestartWithNewKey()
    {
        return IsFtps() ? fServer.RestartFtpsWithNewCertificate() : fServer.RestartSftpWithNewHostKey();
    }
    int Port() const { return IsFtps() ? fServer.FtpsPort() : fServer.SftpPort(); }

    // Access to the test server; another port gives access that cannot connect.
    TFTPRec Access(int ortId = -1, int port = 0) const
    {
        TFTPRec rec;
        rec.HostName = QStringLiteral("127.0.0.1");
        rec.UserName = fServer.UserName();
        rec.Password = fServer.Password();
        rec.Port = QString::number(port != 0 ? port : Port());
        rec.Dir = IsFtps() ? QStringLiteral("/") : fServer.DataDir();
        rec.UseFTPS = IsFtps();
        rec.OrtId = ortId;
        return rec;
    }
    void SaveAccess(TFTPRec rec) { fVantorel.SaveFtpDaten(rec); }
    void SaveStandardAccess() { SaveAccess(Access()); }

    // Server side: made by root, handed to the test user.
    void MakeServerDir(const QString &relative)
    {
        QDir().mkpath(fServer.DataPath(relative));
        fServer.GiveToUser(fServer.DataPath(relative));
    }
    void MakeServerFile(const QString &dayFolder, const QString &name, const QByteArray &data)
    {
        MakeServerDir(dayFolder);
        // Joined by hand: QDir takes a name with a leading ":" for a resource.
        const QString path = fServer.DataPath(dayFolder) + u'/' + name;
        ASSERT_TRUE(WriteTestFile(path, data));
        fServer.GiveToUser(path);
    }
    // The server file's modification time, as an upload at that moment
    // leaves it.
    void SetServerTime(const QString &dayFolder, const QString &name, const QDateTime &moment)
    {
        ASSERT_TRUE(SetTestFileTime(fServer.DataPath(dayFolder) + u'/' + name, moment));
    }
    void LockOut(const QString &relative) const
    {
        ASSERT_EQ(::chmod(QFile::encodeName(fServer.DataPath(relative)).constData(), 0), 0);
    }

    // The server file as an earlier import left it in the backup folder: its
    // bytes with the server's modification time, under the given name.
    void PutImportedCopy(const QString &serverPath, const QString &backupName)
    {
        const QString copy = fVantorel.BackupPath() + u'/' + backupName;
        ASSERT_TRUE(WriteTestFile(copy, ReadTestFile(serverPath)));
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QFileInfo(serverPath).lastModified(),
                                     QFileDevice::FileModificationTime));
    }
    // What the import run does with each file: into the backup folder, under
    // a free name.
    void MoveToBackup(const QString &name)
    {
        QFile file(ImportPath() + u'/' + name);
        ASSERT_TRUE(file.rename(
            MakeUniqueFileName(fVantorel.BackupPath() + u'/' + name, QStringLiteral("_"))))
            << name.toStdString();
    }

    // A second two days ago: FTPS listings show such a time to the minute.
    static QDateTime RecentSecond()
    {
        return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 2 * 86400 + 17, Qt::UTC);
    }
    // Another download of today's folder brings nothing.
    ::testing::AssertionResult NothingFetched()
    {
        Import(ftp_Today);
        if (ImportFiles().isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "fetched " << ImportFiles().join(", ").toStdString();
    }
    // Another download of today's folder brings nothing, and the server
    // sends none of the folder's files: it does not even open one.
    ::testing::AssertionResult NothingSent()
    {
        QStringList sent;
        {
            OpenTrap trap(
                fServer.DataPath(kTodayFolder), AnyFile(),
                [&](int, const QString &name) { sent << name; }, -1);
            if (!trap.IsSet())
                return ::testing::AssertionFailure() << trap.Error().toStdString();
            if (::testing::AssertionResult fetched = NothingFetched(); !fetched)
                return fetched;
        }
        if (sent.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "sent " << sent.join(", ").toStdString();
    }

    // Two more runs of today, download and import: the server sends nothing,
    // nothing is returned, shown or told as an error, and none of `names` is
    // named in the protocol.
    void ExpectQuietRuns(const QStringList &names = {})
    {
        for (int run = 2; run <= 3; ++run) {
            SCOPED_TRACE(run);
            fDialogs.Clear();
            EXPECT_TRUE(NothingSent());
            EXPECT_TRUE(fReturned.isEmpty()) << fReturned.toStdString();
            EXPECT_TRUE(fDialogs.Messages().isEmpty())
                << fDialogs.Messages().join(" | ").toStdString();
            const QString protocol = ImportRun();
            EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
            for (const QString &name : names)
                EXPECT_FALSE(protocol.contains(name)) << protocol.toStdString();
        }
    }

    QString ImportPath() { return fVantorel.ImportPath(); }
    QStringList ImportFiles() { return FilesIn(ImportPath()); }
    QStringList BackupFiles() { return FilesIn(fVantorel.BackupPath()); }

    // The file import that follows a download; gives its protocol.
    QString ImportRun()
    {
        QString protocol;
        fVantorel.DoImport([&](const TImportRec &rec) { protocol = rec.Protokoll; }, QString());
        return protocol;
    }
    // The pilots of the logbook's entries, by start.
    QStringList Pilots()
    {
        QStringList pilots;
        DbQuery &query = fVantorel.DBManager().tmpQuery();
        query.Close();
        query.SQL().Clear();
        query.SQL().Add(QStringLiteral("select PilotenName from tbVantorel order by Start"));
        query.Open();
        for (; !query.Eof(); query.Next())
            pilots << query.FieldByName(QStringLiteral("PilotenName")).AsString();
        return pilots;
    }

    TOnChangeImportRec Receiver()
    {
        return [this](const TImportRec &rec) {
            const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            fSeen.push_back({rec, ImportFiles(), onMain});
        };
    }
    std::vector<int> SeenDayNumbers() const
    {
        std::vector<int> numbers;
        for (const Seen &seen : fSeen)
            numbers.push_back(seen.rec.AnzahlDateien);
        return numbers;
    }

    // Runs the server import for the site; gives the mode as the call left it.
    TSftpMode Import(TSftpMode mode, int ortId = 1)
    {
        fReturned = StartSFTPImport(fVantorel, mode, Receiver(), ortId);
        return mode;
    }
    // A run asked to download that found no usable access: it said so in
    // the one record it handed over, and in what it returned.
    void ExpectNoAccessReported()
    {
        const QString line = QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!");
        EXPECT_EQ(fReturned, line);
        ASSERT_EQ(fSeen.size(), 1u);
        EXPECT_EQ(fSeen[0].rec.Protokoll, line);
        EXPECT_TRUE(fSeen[0].onMainThread);
        EXPECT_TRUE(fDialogs.Messages().isEmpty()) << "a protocol line, no message box";
    }
    void SetPeriod(TDateTime von, TDateTime bis)
    {
        fVantorel.SetZeitraumVon(von);
        fVantorel.SetZeitraumBis(bis);
    }

    // What a server that fails at a file does to the sessions serving it:
    // SIGKILL breaks the connection, SIGSTOP stops the answers; with the
    // listener too, the server takes no new connection either.
    void SignalServer(int signal, bool listenerToo = false) const
    {
        IsFtps() ? fServer.SignalFtps(signal, listenerToo) : fServer.SignalSftp(signal, listenerToo);
    }
    // A.QLV, B.QLV and C.QLV on 1 March, D.QLV on 2 March, both days the
    // period of the standard access; gives the first day's folder.
    QString PutFilesOfTwoDays()
    {
        SaveStandardAccess();
        SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 2));
        const QString day = QStringLiteral("01.03.2024");
        for (const char *name : {"A.QLV", "B.QLV", "C.QLV"})
            MakeServerFile(day, QString::fromLatin1(name), name);
        MakeServerFile(QStringLiteral("02.03.2024"), QStringLiteral("D.QLV"), "D.QLV");
        return day;
    }
    static OpenTrap::Matches AnyFile()
    {
        return [](const QString &) { return true; };
    }
    static OpenTrap::Matches Named(const QString &name)
    {
        return [name](const QString &fileName) { return fileName == name; };
    }

    Protocol fProtocol;
    PinnedClock fClock{kNow};
    TempWorkDir fWork; // the current folder: databases, folders, trust files
    RecordingDialogs fDialogs;
    ServerFixture fServer;
    TVantorel fVantorel;
    std::vector<Seen> fSeen;
    QString fReturned; // what the last Import() returned
};

class ServerImport : public ServerImportBase, public ::testing::TestWithParam<Protocol> {
protected:
    ServerImport() : ServerImportBase(GetParam()) {}
    void SetUp() override
    {
        ASSERT_TRUE(fVantorel.HasDBConnection());
        ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerImport, ::testing::Values(Protocol::Ftps, Protocol::Sftp), ProtocolName);

// A server in the local time of a zone with summer time, as many FTPS
// servers are set up, and this machine in the same zone.
class ServerImportInLocalTime : public ServerImportBase, public ::testing::TestWithParam<Protocol> {
protected:
    ServerImportInLocalTime() : ServerImportBase(GetParam()) {}
    void SetUp() override
    {
        ASSERT_TRUE(fVantorel.HasDBConnection());
        fServer.SetFtpsTimeZone(QStringLiteral("Europe/Berlin"));
        ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    }
    LocalTimeZone fZone{"Europe/Berlin"};
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerImportInLocalTime, ::testing::Values(Protocol::Ftps, Protocol::Sftp),
                         ProtocolName);

// An FTPS server that gives times only in its listings (it refuses MDTM).
class ServerImportWithoutExactTimes : public ServerImportBase, public ::testing::Test {
protected:
    ServerImportWithoutExactTimes() : ServerImportBase(Protocol::Ftps) {}
    void SetUp() override
    {
        ASSERT_TRUE(fVantorel.HasDBConnection());
        fServer.SetFtpsWithoutExactTimes(true);
        ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    }
};

// The FTPS server alone.
class FtpsServerImport : public ServerImportBase, public ::testing::Test {
protected:
    FtpsServerImport() : ServerImportBase(Protocol::Ftps) {}
    void SetUp() override
    {
        ASSERT_TRUE(fVantorel.HasDBConnection());
        ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    }
};

// Server-less cases: access data that points nowhere.
class ServerImportNoServer : public ServerImportBase, public ::testing::Test {
protected:
    ServerImportNoServer() : ServerImportBase(Protocol::Sftp) {}
    void SetUp() override { ASSERT_TRUE(fVantorel.HasDBConnection()); }
    TFTPRec Unreachable(int ortId = -1) const { return Access(ortId, ServerFixture::FreePort()); }
};

// --- what is downloaded ------------------------------------------------------------

TEST_P(ServerImport, TodayFetchesOnlyTodaysFolder)
{
    SaveStandardAccess();
    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 10)); // not used for today
    MakeServerFile(kTodayFolder, QStringLiteral("Vantorel_050324_A.QLV"), "heute");
    MakeServerFile(QStringLiteral("04.03.2024"), QStringLiteral("Vantorel_040324_B.QLV"), "gestern");
    MakeServerFile(QStringLiteral("06.03.2024"), QStringLiteral("Vantorel_060324_C.QLV"), "morgen");
    ASSERT_TRUE(WriteTestFile(fServer.DataPath(QStringLiteral("Vantorel_D.QLV")), "im Startordner"));
    // A local file of the same name that was never imported stays; the
    // download takes a free name.
    ASSERT_TRUE(WriteTestFile(QDir(ImportPath()).filePath(QStringLiteral("Vantorel_050324_A.QLV")), "alt"));

    EXPECT_EQ(Import(ftp_Today), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{"Vantorel_050324_A.QLV", "Vantorel_050324_A_1.QLV"}));
    EXPECT_EQ(ReadTestFile(QDir(ImportPath()).filePath("Vantorel_050324_A.QLV")), "alt");
    EXPECT_EQ(ReadTestFile(QDir(ImportPath()).filePath("Vantorel_050324_A_1.QLV")), "heute");
    EXPECT_TRUE(QFile::exists(fServer.DataPath(kTodayFolder + "/Vantorel_050324_A.QLV"))) << "left on the server";
    EXPECT_TRUE(FilesIn(fVantorel.BackupPath()).isEmpty());
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();

    ASSERT_EQ(fSeen.size(), 1u);
    const TImportRec &rec = fSeen[0].rec;
    EXPECT_EQ(rec.maxDateien, 1);
    EXPECT_EQ(rec.AnzahlDateien, 1);
    EXPECT_EQ(rec.Protokoll, kLoading);
    EXPECT_TRUE(rec.ImportSFTP);
    EXPECT_FALSE(rec.Fertig);
    EXPECT_EQ(rec.FTPMode, ftp_Today);
    EXPECT_EQ(rec.importPath, ImportPath());
    EXPECT_EQ(rec.backupPath, fVantorel.BackupPath());
    EXPECT_EQ(rec.AppGuid, fVantorel.AppGuid());
    EXPECT_TRUE(fSeen[0].onMainThread);
}

TEST_P(ServerImport, RangeReadsEveryDayFolderInOrder)
{
    SaveStandardAccess();
    const TDateTime von = EncodeDateTime(2024, 3, 1, 0, 0, 0);
    const TDateTime bis = EncodeDateTime(2024, 3, 3, 0, 0, 0);
    SetPeriod(von, bis);
    MakeServerFile(QStringLiteral("29.02.2024"), QStringLiteral("X0.QLV"), "0");
    MakeServerFile(QStringLiteral("01.03.2024"), QStringLiteral("X1.QLV"), "1");
    MakeServerFile(QStringLiteral("02.03.2024"), QStringLiteral("X2.QLV"), "2");
    MakeServerFile(QStringLiteral("03.03.2024"), QStringLiteral("X3.QLV"), "3");
    MakeServerFile(QStringLiteral("04.03.2024"), QStringLiteral("X4.QLV"), "4");

    EXPECT_EQ(Import(ftp_More), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{"X1.QLV", "X2.QLV", "X3.QLV"}));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
    EXPECT_EQ(SeenDayNumbers(), (std::vector<int>{1, 2, 3}));
    // Each record is handed over before its folder is read: the folders
    // were read from the first day on.
    const std::vector<QStringList> before = {{}, {"X1.QLV"}, {"X1.QLV", "X2.QLV"}};
    for (size_t i = 0; i < fSeen.size() && i < before.size(); ++i) {
        EXPECT_EQ(fSeen[i].importFiles, before[i]) << "record " << i;
        EXPECT_EQ(fSeen[i].rec.maxDateien, 3);
        EXPECT_EQ(fSeen[i].rec.Protokoll, kLoading);
        EXPECT_EQ(fSeen[i].rec.vonDatum, von);
        EXPECT_EQ(fSeen[i].rec.bisDatum, bis);
    }
}

// A period up to the year 9999 holds millions of days: the download reads
// the day folders the server holds in the period, in the order of their
// days, each counted by its day's place in the period; other folders (before
// the period, a day written otherwise, not a day) are left alone.
TEST_P(ServerImport, LongPeriodReadsTheDayFoldersTheServerHolds)
{
    SaveStandardAccess();
    const TDateTime von = EncodeDate(2022, 1, 1);
    const TDateTime bis = EncodeDate(9999, 12, 31);
    SetPeriod(von, bis);
    MakeServerFile(QStringLiteral("31.12.2021"), QStringLiteral("X0.QLV"), "0");
    MakeServerFile(QStringLiteral("01.01.2022"), QStringLiteral("X1.QLV"), "1");
    MakeServerFile(QStringLiteral("29.02.2024"), QStringLiteral("X2.QLV"), "2");
    MakeServerFile(QStringLiteral("5.3.2024"), QStringLiteral("X3.QLV"), "3");
    MakeServerFile(QStringLiteral("31.12.9999"), QStringLiteral("X4.QLV"), "4");
    MakeServerFile(QStringLiteral("Archiv"), QStringLiteral("X5.QLV"), "5");

    // Only the counters: a receiver that kept more of every record would
    // make a walk over every day of the period run out of memory.
    std::vector<std::pair<qint32, qint32>> counted; // AnzahlDateien, maxDateien
    TSftpMode mode = ftp_More;
    fReturned = StartSFTPImport(
        fVantorel, mode,
        [&](const TImportRec &rec) { counted.emplace_back(rec.AnzahlDateien, rec.maxDateien); }, 1);

    EXPECT_EQ(mode, ftp_None);
    EXPECT_EQ(ImportFiles(), (QStringList{"X1.QLV", "X2.QLV", "X4.QLV"}));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
    const auto dayInPeriod = [&](TDateTime day) { return qint32(day - von) + 1; };
    const qint32 days = dayInPeriod(bis);
    EXPECT_EQ(counted, (std::vector<std::pair<qint32, qint32>>{
                           {1, days}, {dayInPeriod(EncodeDate(2024, 2, 29)), days}, {days, days}}));
}

TEST_P(ServerImport, OwnUploadsAreSkipped)
{
    SaveStandardAccess();
    const QString guid = fVantorel.AppGuid();
    ASSERT_TRUE(guid.contains(u'-'));
    const QString plain = RemoveMinus(guid);
    const QString ownPlain = QStringLiteral("Vantorel_050324_%1.QLV").arg(plain);
    const QString ownHyphens = QStringLiteral("Vantorel_050324_%1.QLV").arg(guid);
    const QString other = QStringLiteral("Vantorel_050324_%1.QLV").arg(RemoveMinus(kOtherGuid));
    const QString lowerCase = QStringLiteral("Vantorel_050324_%1.CSV").arg(plain.toLower());
    for (const QString &name : {ownPlain, ownHyphens, other, lowerCase})
        MakeServerFile(kTodayFolder, name, name.toUtf8());

    EXPECT_EQ(Import(ftp_Today), ftp_None);
    // The id is compared with its letter case.
    QStringList expected{other, lowerCase};
    expected.sort();
    EXPECT_EQ(ImportFiles(), expected);

    // The same files seen by the other installation: this one's uploads are
    // new there, its own are not.
    QTemporaryDir otherImport;
    TImportRec rec;
    rec.Init();
    rec.FtpRec = Access();
    rec.FTPMode = ftp_Today;
    rec.importPath = otherImport.path();
    rec.AppGuid = kOtherGuid;
    TSFTPImporter().DoStart(rec, nullptr);
    expected = QStringList{ownPlain, ownHyphens, lowerCase};
    expected.sort();
    EXPECT_EQ(FilesIn(otherImport.path()), expected);
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

TEST_P(ServerImport, FilesOfTheBackupFolderAreNotFetchedAgain)
{
    SaveStandardAccess();
    const QString day = fServer.DataPath(kTodayFolder) + u'/';
    MakeServerFile(kTodayFolder, QStringLiteral("Vantorel_A.QLV"), "importiert");
    MakeServerFile(kTodayFolder, QStringLiteral("Vantorel_B.QLV"), "zweimal importiert");
    MakeServerFile(kTodayFolder, QStringLiteral("Vantorel_C.QLV"), "bald ersetzt");
    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), (QStringList{"Vantorel_A.QLV", "Vantorel_B.QLV", "Vantorel_C.QLV"}));
    for (const QString &name : ImportFiles())
        MoveToBackup(name);
    // B is imported a second time (copied back from the backup folder): its
    // copy takes the name of the day's next upload there.
    ASSERT_TRUE(QFile::copy(fVantorel.BackupPath() + QStringLiteral("/Vantorel_B.QLV"),
                            ImportPath() + QStringLiteral("/Vantorel_B.QLV")));
    MoveToBackup(QStringLiteral("Vantorel_B.QLV"));
    ASSERT_TRUE(QFile::exists(fVantorel.BackupPath() + QStringLiteral("/Vantorel_B_1.QLV")));

    // The uploader's next file of the day has that name; C is uploaded anew
    // under its old name.
    MakeServerFile(kTodayFolder, QStringLiteral("Vantorel_B_1.QLV"),
                   "der nächste Upload des Tages");
    MakeServerFile(kTodayFolder, QStringLiteral("Vantorel_C.QLV"), "ersetzt, mit mehr Einträgen");
    EXPECT_EQ(Import(ftp_Today), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{"Vantorel_B_1.QLV", "Vantorel_C.QLV"}));
    EXPECT_EQ(ReadTestFile(ImportPath() + QStringLiteral("/Vantorel_B_1.QLV")),
              ReadTestFile(day + "Vantorel_B_1.QLV"));
    EXPECT_EQ(ReadTestFile(ImportPath() + QStringLiteral("/Vantorel_C.QLV")),
              "ersetzt, mit mehr Einträgen");

    // Imported in turn (under free names), nothing is fetched again.
    for (const QString &name : ImportFiles())
        MoveToBackup(name);
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

// An upload replaces a server file of its name; the uploader's next export
// of the day may well have the size of the last one.
TEST_P(ServerImport, ALaterUploadOfTheSameNameAndSizeIsFetched)
{
    SaveStandardAccess();
    const QString name = QStringLiteral("Vantorel_050324_X.QLV");
    const QDateTime first = RecentSecond();
    MakeServerFile(kTodayFolder, name, "Upload 0");
    SetServerTime(kTodayFolder, name, first);
    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), QStringList{name});
    MoveToBackup(name);

    const struct {
        const char *what;
        qint64 laterSecs;
    } uploads[] = {{"seven minutes later", 7 * 60},
                   {"an hour later", 3600},
                   {"13:15 hours later", 13 * 3600 + 15 * 60},
                   // A second later may be the same file in a backup folder
                   // that keeps even seconds only.
                   {"two seconds later", 13 * 3600 + 15 * 60 + 2}};
    int number = 0;
    for (const auto &upload : uploads) {
        SCOPED_TRACE(upload.what);
        const QByteArray content = "Upload " + QByteArray::number(++number);
        MakeServerFile(kTodayFolder, name, content);
        SetServerTime(kTodayFolder, name, first.addSecs(upload.laterSecs));

        EXPECT_EQ(Import(ftp_Today), ftp_None);
        ASSERT_EQ(ImportFiles(), QStringList{name});
        EXPECT_EQ(ReadTestFile(ImportPath() + u'/' + name), content);
        MoveToBackup(name);
        EXPECT_TRUE(NothingFetched()) << "imported, the same file is not fetched again";
    }
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

// Summer time in Berlin ran from 31 March 2024, 01:00 UTC, to 27 October
// 2024, 01:00 UTC, when 02:30 came twice.
TEST_P(ServerImportInLocalTime, FilesAroundTheChangesOfSummerTimeAreFetchedOnce)
{
    SaveStandardAccess();
    const auto utc = [](int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(2024, month, day), QTime(hour, minute, second), Qt::UTC);
    };
    const struct {
        QString name;
        QDateTime first;
        QDateTime next; // another upload of the same name and size
    } files[] = {
        {"Vor_Sommerzeit.QLV", utc(3, 31, 0, 59, 59), utc(3, 31, 1, 59, 59)},
        {"Nach_Sommerzeit.QLV", utc(3, 31, 1, 0, 1), utc(3, 31, 2, 0, 1)},
        {"Vor_Winterzeit.QLV", utc(10, 27, 0, 30, 0), utc(10, 27, 1, 30, 0)},
        {"Nach_Winterzeit.QLV", utc(10, 27, 1, 30, 0), utc(10, 27, 0, 30, 0)},
    };
    QStringList names;
    for (const auto &file : files) {
        MakeServerFile(kTodayFolder, file.name, "Upload 1");
        SetServerTime(kTodayFolder, file.name, file.first);
        names << file.name;
    }
    names.sort();
    if (IsFtps()) {
        // The server gives Berlin's time: its listings and its seconds.
        TFtpManager ftp(true, QStringLiteral("127.0.0.1"), fServer.UserName(), fServer.Password(),
                        QString::number(Port()), QStringLiteral("/"));
        ftp.SetSilentMode(true);
        ASSERT_TRUE(ftp.Connect(true)) << ftp.LastError().toStdString();
        ftp.OpenDir(kTodayFolder);
        const TFtpFileData *listed = ftp.GetFileData(files[0].name);
        ASSERT_NE(listed, nullptr);
        const qint64 offset = ftp.ExactModifiedSecs(*listed) - files[0].first.toSecsSinceEpoch();
        EXPECT_TRUE(offset == 3600 || offset == 7200) << offset;
    }
    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), names);
    for (const QString &name : names)
        MoveToBackup(name);
    EXPECT_TRUE(NothingFetched());

    for (const auto &file : files) {
        MakeServerFile(kTodayFolder, file.name, "Upload 2");
        SetServerTime(kTodayFolder, file.name, file.next);
    }
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), names);
    for (const QString &name : names) {
        EXPECT_EQ(ReadTestFile(ImportPath() + u'/' + name), "Upload 2") << name.toStdString();
        MoveToBackup(name);
    }
    EXPECT_TRUE(NothingFetched());
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

// The copy takes the listed minute: the same file is known by it, another
// upload of its name and size in another minute is fetched.
TEST_F(ServerImportWithoutExactTimes, CopiesTakeTheListedMinute)
{
    SaveStandardAccess();
    const QString name = QStringLiteral("Vantorel_050324_X.QLV");
    const QDateTime first = RecentSecond();
    const QDateTime listedMinute = first.addSecs(-(first.toSecsSinceEpoch() % 60));
    MakeServerFile(kTodayFolder, name, "erster");
    SetServerTime(kTodayFolder, name, first);
    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), QStringList{name});
    EXPECT_EQ(QFileInfo(ImportPath() + u'/' + name).lastModified().toUTC(), listedMinute);
    MoveToBackup(name);
    EXPECT_TRUE(NothingFetched());

    for (const qint64 later : {qint64(3600), qint64(13 * 3600 + 15 * 60)}) {
        SCOPED_TRACE(later);
        MakeServerFile(kTodayFolder, name, "weiter");
        SetServerTime(kTodayFolder, name, first.addSecs(later));
        EXPECT_EQ(Import(ftp_Today), ftp_None);
        EXPECT_EQ(ImportFiles(), QStringList{name});
        MoveToBackup(name);
        EXPECT_TRUE(NothingFetched());
    }
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

TEST_P(ServerImport, DayFolderInAnotherSpellingIsNotFound)
{
    SaveStandardAccess();
    MakeServerFile(QStringLiteral("5.3.2024"), QStringLiteral("A.QLV"), "a");
    MakeServerFile(QStringLiteral("05.03.24"), QStringLiteral("B.QLV"), "b");

    EXPECT_EQ(Import(ftp_Today), ftp_None);

    EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << "a missing day folder is no error";
    EXPECT_EQ(SeenDayNumbers(), std::vector<int>{1});
}

TEST_P(ServerImport, ServerNamesCannotLeaveTheImportFolder)
{
    SaveStandardAccess();
    // Legal names on the server, paths on a machine where "\" separates.
    MakeServerFile(kTodayFolder, QStringLiteral("Unter\\..\\..\\Fremd_oben.QLV"), "oben");
    MakeServerFile(kTodayFolder, QStringLiteral("Unter\\Fremd_innen.QLV"), "innen");
    MakeServerFile(kTodayFolder, QStringLiteral("Fremd_ordner\\"), "kein Name");
    MakeServerFile(kTodayFolder, QStringLiteral("Fremd\\.."), "kein Name");
    // The bare name decides about the backup folder too.
    MakeServerFile(kTodayFolder, QStringLiteral("C:\\Import\\Fremd_alt.QLV"), "alt");
    PutImportedCopy(fServer.DataPath(kTodayFolder) + QStringLiteral("/C:\\Import\\Fremd_alt.QLV"),
                    QStringLiteral("Fremd_alt.QLV"));

    EXPECT_EQ(Import(ftp_Today), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{"Fremd_innen.QLV", "Fremd_oben.QLV"}));
    EXPECT_EQ(ReadTestFile(QDir(ImportPath()).filePath("Fremd_oben.QLV")), "oben");
    EXPECT_EQ(ReadTestFile(QDir(ImportPath()).filePath("Fremd_innen.QLV")), "innen");
    // Nothing else of these files was written anywhere in the working folder.
    QStringList written;
    QDirIterator it(fWork.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("Fremd")))
            written << QDir(fWork.Path()).relativeFilePath(path);
    }
    written.sort();
    EXPECT_EQ(written, (QStringList{"Import/Backup/Fremd_alt.QLV", "Import/Fremd_innen.QLV",
                                    "Import/Fremd_oben.QLV"}));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << "unusable names are skipped quietly";
}

TEST_P(ServerImport, HiddenNamesStayAndColonNamesLandInTheImportFolder)
{
    SaveStandardAccess();
    // A peer's upload in progress, one left behind by a refused rename, a
    // hidden file; and names that Qt would take for resource paths.
    MakeServerFile(kTodayFolder, QStringLiteral(".Vantorel_050324_X.QLV.part"), "halb");
    MakeServerFile(kTodayFolder, QStringLiteral(".Vantorel_050324_Y.QLV.part"), "liegen geblieben");
    MakeServerFile(kTodayFolder, QStringLiteral(".versteckt.QLV"), "versteckt");
    MakeServerFile(kTodayFolder, QStringLiteral("Vantorel_050324_X.QLV"), "ganz");
    MakeServerFile(kTodayFolder, QStringLiteral(":colon.QLV"), "doppelpunkt");
    MakeServerFile(kTodayFolder, QStringLiteral(":alt.QLV"), "schon importiert");
    PutImportedCopy(fServer.DataPath(kTodayFolder) + QStringLiteral("/:alt.QLV"),
                    QStringLiteral(":alt.QLV"));

    EXPECT_EQ(Import(ftp_Today), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{":colon.QLV", "Vantorel_050324_X.QLV"}));
    EXPECT_EQ(ReadTestFile(ImportPath() + QStringLiteral("/:colon.QLV")), "doppelpunkt");
    EXPECT_EQ(ReadTestFile(ImportPath() + QStringLiteral("/Vantorel_050324_X.QLV")), "ganz");
    EXPECT_EQ(ReadTestFile(fVantorel.BackupPath() + QStringLiteral("/:alt.QLV")),
              "schon importiert");
    EXPECT_FALSE(QFileInfo::exists(fWork.Path() + QStringLiteral("/:colon.QLV"))) << "not in the working folder";
    EXPECT_FALSE(QFileInfo::exists(fWork.Path() + QStringLiteral("/:alt.QLV")));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

TEST_P(ServerImport, SavingTheAccessAgainTrustsARenewedServerKey)
{
    SaveStandardAccess();
    MakeServerFile(kTodayFolder, QStringLiteral("A.QLV"), "a");
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), QStringList{"A.QLV"});
    ASSERT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();

    // The club's server got a new certificate or host key: refused.
    ASSERT_TRUE(RestartWithNewKey()) << fServer.Error().toStdString();
    MakeServerFile(kTodayFolder, QStringLiteral("B.QLV"), "b");
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    EXPECT_EQ(ImportFiles(), QStringList{"A.QLV"});
    ASSERT_EQ(fDialogs.Messages().size(), 1);
    const QString refusal = fDialogs.Messages().first();
    EXPECT_TRUE(refusal.contains("hat sich geändert, die Verbindung wurde abgelehnt.")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("speichern Sie seine Zugangsdaten erneut")) << refusal.toStdString();

    // Saving another server's access data leaves the trust of this one alone.
    SaveAccess(Access(7, ServerFixture::FreePort()));
    fDialogs.Clear();
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    EXPECT_EQ(fDialogs.Messages().size(), 1) << "still refused";

    // The user saves this server's access data again: its new key is trusted.
    SaveStandardAccess();
    fDialogs.Clear();
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    EXPECT_EQ(ImportFiles(), (QStringList{"A.QLV", "B.QLV"}));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

// --- which access serves -------------------------------------------------------------

TEST_P(ServerImport, GuestAccessOfTodayServesUploadsOnly)
{
    SaveStandardAccess();
    TFTPRec guest = Access();
    guest.Gueltigkeit = kToday;
    SaveAccess(guest);
    ASSERT_TRUE(fVantorel.HatAktivenGastzugang());
    MakeServerFile(kTodayFolder, QStringLiteral("A.QLV"), "a");
    SetPeriod(kToday, kToday);

    EXPECT_EQ(Import(ftp_More), ftp_None);

    EXPECT_TRUE(ImportFiles().isEmpty());
    ExpectNoAccessReported();
}

TEST_P(ServerImport, GuestAccessOfTomorrowLeavesTheSiteAccess)
{
    TFTPRec guest = Access(-1, ServerFixture::FreePort());
    guest.Gueltigkeit = kToday + 1;
    SaveAccess(guest);
    SaveAccess(Access(7));
    MakeServerFile(kTodayFolder, QStringLiteral("A.QLV"), "a");

    EXPECT_EQ(Import(ftp_Today, 7), ftp_None);

    EXPECT_EQ(ImportFiles(), QStringList{"A.QLV"});
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

TEST_P(ServerImport, SiteRowBeforeTheStandardRow)
{
    SaveAccess(Access(-1, ServerFixture::FreePort()));
    SaveAccess(Access(7));
    MakeServerFile(kTodayFolder, QStringLiteral("A.QLV"), "a");

    EXPECT_EQ(Import(ftp_Today, 7), ftp_None);
    EXPECT_EQ(ImportFiles(), QStringList{"A.QLV"});
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();

    // Another site falls back to the standard row, which cannot connect.
    EXPECT_EQ(Import(ftp_Today, 8), ftp_None);
    EXPECT_EQ(fDialogs.Messages().size(), 1);
}

// --- failures ------------------------------------------------------------------------

TEST_P(ServerImport, ConnectionFailureIsShownOnce)
{
    SaveAccess(Access(-1, ServerFixture::FreePort()));
    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 3));

    EXPECT_EQ(Import(ftp_More), ftp_None);

    ASSERT_EQ(fSeen.size(), 1u);
    const TImportRec &rec = fSeen[0].rec;
    EXPECT_TRUE(rec.Protokoll.startsWith("Der Server ist nicht erreichbar. ("))
        << rec.Protokoll.toStdString();
    EXPECT_TRUE(rec.Protokoll.endsWith(kNetworkHint)) << rec.Protokoll.toStdString();
    EXPECT_GT(rec.Protokoll.size(), kNetworkHint.size());
    EXPECT_EQ(rec.AnzahlDateien, 0);
    EXPECT_EQ(rec.maxDateien, 3);
    EXPECT_EQ(fDialogs.Messages(), QStringList{"Fehler beim Import: " + rec.Protokoll + "\r\n"});
    EXPECT_FALSE(fDialogs.Messages().join("").contains(fServer.Password()));
    EXPECT_TRUE(ImportFiles().isEmpty());
}

TEST_P(ServerImport, WrongPasswordIsShownWithoutThePassword)
{
    TFTPRec access = Access();
    access.Password = QStringLiteral("falsch-") + fServer.Password();
    SaveAccess(access);

    EXPECT_EQ(Import(ftp_Today), ftp_None);

    ASSERT_EQ(fDialogs.Messages().size(), 1);
    const QString message = fDialogs.Messages().first();
    EXPECT_TRUE(message.startsWith(
        "Fehler beim Import: Der Server hat die Anmeldung abgelehnt. Prüfen Sie Benutzer "
        "und Passwort. ("))
        << message.toStdString();
    EXPECT_FALSE(message.contains(access.Password));
    EXPECT_FALSE(message.contains(kNetworkHint)) << "the server answered";
    ASSERT_EQ(fSeen.size(), 1u);
}

// A day folder the server refuses to list is told by name; the other days
// come all the same, in this run and every later one.
TEST_P(ServerImport, UnreadableDayFolderIsToldAndTheOtherDaysCome)
{
    SaveStandardAccess();
    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 3));
    MakeServerFile(QStringLiteral("01.03.2024"), QStringLiteral("X1.QLV"), "1");
    MakeServerFile(QStringLiteral("02.03.2024"), QStringLiteral("X2.QLV"), "2");
    MakeServerFile(QStringLiteral("03.03.2024"), QStringLiteral("X3.QLV"), "3");
    LockOut(QStringLiteral("02.03.2024"));

    EXPECT_EQ(Import(ftp_More), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{"X1.QLV", "X3.QLV"}));
    EXPECT_EQ(SeenDayNumbers(), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(fDialogs.Messages().size(), 1);
    const QString message = fDialogs.Messages().first();
    EXPECT_TRUE(message.startsWith("Fehler beim Import: Fehler beim FTP-Abruf: 02.03.2024: Der "
                                   "Server meldet einen Fehler. ("))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("\r\n"));
    EXPECT_EQ(message.count("\r\n"), 1) << message.toStdString();
    EXPECT_EQ(fReturned, message.mid(QStringLiteral("Fehler beim Import: ").size()).chopped(2))
        << "the line for the run's protocol";
}

// A file the server refuses is told by name; the run goes on with the
// folder's other files and the following days.
TEST_P(ServerImport, FailedDownloadIsToldAndTheRunGoesOn)
{
    SaveStandardAccess();
    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 2));
    MakeServerFile(QStringLiteral("01.03.2024"), QStringLiteral("X1.QLV"), "1");
    MakeServerFile(QStringLiteral("01.03.2024"), QStringLiteral("Y1.QLV"), "1");
    MakeServerFile(QStringLiteral("02.03.2024"), QStringLiteral("X2.QLV"), "2");
    LockOut(QStringLiteral("01.03.2024/X1.QLV"));

    EXPECT_EQ(Import(ftp_More), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{"X2.QLV", "Y1.QLV"}));
    EXPECT_EQ(SeenDayNumbers(), (std::vector<int>{1, 2}));
    ASSERT_EQ(fDialogs.Messages().size(), 1);
    EXPECT_TRUE(fDialogs.Messages().first().startsWith(
        "Fehler beim Import: Fehler beim Download: X1.QLV: Der Server meldet einen Fehler. ("))
        << fDialogs.Messages().first().toStdString();
    EXPECT_FALSE(fDialogs.Messages().first().contains(kNetworkHint)) << "the server answered";
}

TEST_P(ServerImport, FilesOverTheDownloadBoundsAreRefusedByNameAndTheRunGoesOn)
{
    SaveStandardAccess();
    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 2));
    const DownloadBoundsGuard lowered({qint64(64) << 10, 0});
    MakeServerFile(QStringLiteral("01.03.2024"), QStringLiteral("Gross.ZIP"),
                   QByteArray(256 << 10, 'x'));
    MakeServerFile(QStringLiteral("01.03.2024"), QStringLiteral("Klein_1.QLV"), "eins");
    MakeServerFile(QStringLiteral("02.03.2024"), QStringLiteral("Klein_2.QLV"), "zwei");

    EXPECT_EQ(Import(ftp_More), ftp_None);

    EXPECT_EQ(ImportFiles(), (QStringList{"Klein_1.QLV", "Klein_2.QLV"}))
        << "nothing of the large file is left";
    EXPECT_EQ(SeenDayNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(fDialogs.Messages(), QStringList{"Fehler beim Import: Fehler beim Download: "
                                               "Gross.ZIP: Die Datei ist größer als 64 KiB und "
                                               "wurde nicht geladen.\r\n"});
}

// --- a server that fails at a file -----------------------------------------------------

// The server breaks the connection, or stops answering, when the first file
// of a day folder is asked for: the run goes on in a new session and fetches
// the folder's other files and the following days; the file is told by name.
TEST_P(ServerImport, AFileTheServerCannotDeliverKeepsNoOtherFileOut)
{
    // The connection keeps time for a slow encryption handshake (a loaded
    // machine, the sanitizer build); only the wait for an answer is short,
    // yet long enough for the answers of the new session that takes over on
    // a machine running the other tests beside this one.
    const TimeoutsGuard shortened({8, 5});
    const struct {
        const char *name;
        int signal;
        const char *sentence;
    } cases[] = {
        {"the connection breaks", SIGKILL, "Die Verbindung zum Server wurde unterbrochen."},
        {"the server stops answering", SIGSTOP, "Der Server antwortet nicht."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(ImportPath()).removeRecursively(); // what the case before fetched and noted
        fDialogs.Clear();
        const QString day = PutFilesOfTwoDays();
        QString failed;
        {
            OpenTrap trap(fServer.DataPath(day), AnyFile(), [&](int, const QString &name) {
                failed = name;
                SignalServer(c.signal);
            });
            ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
            EXPECT_EQ(Import(ftp_More), ftp_None);
            ASSERT_EQ(trap.Sprung(), 1);
        }
        QStringList others{"A.QLV", "B.QLV", "C.QLV", "D.QLV"};
        others.removeOne(failed);
        EXPECT_EQ(ImportFiles(), others);
        const QString told = QStringLiteral("Fehler beim Download: ") + failed + QStringLiteral(": ") +
                             QString::fromUtf8(c.sentence) + QStringLiteral(" (");
        EXPECT_TRUE(fReturned.startsWith(told)) << fReturned.toStdString();
        EXPECT_TRUE(fReturned.endsWith(kNetworkHint)) << fReturned.toStdString();
        EXPECT_EQ(fReturned.count(QStringLiteral("\r\n")), 1) << "one line and its hint";
        EXPECT_EQ(fDialogs.Messages(), QStringList{QStringLiteral("Fehler beim Import: ") + fReturned + QStringLiteral("\r\n")});
    }
}

// A file the server could not deliver comes after every other new file in
// the next run, so it can never keep them out; once the server delivers it,
// it comes too, and nothing more is told.
TEST_P(ServerImport, AFileThatFailedComesLastInTheNextRun)
{
    const QString day = PutFilesOfTwoDays();
    QString broken;
    {
        OpenTrap trap(fServer.DataPath(day), AnyFile(), [&](int, const QString &name) {
            broken = name;
            SignalServer(SIGKILL);
        });
        ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
        EXPECT_EQ(Import(ftp_More), ftp_None);
        ASSERT_EQ(trap.Sprung(), 1);
    }
    QStringList others{"A.QLV", "B.QLV", "C.QLV", "D.QLV"};
    others.removeOne(broken);
    ASSERT_EQ(ImportFiles(), others);

    // The downloads leave the import folder unimported (deleted): the next
    // run finds the same files new. The server lists them as before, the
    // file that failed first, and breaks there again: it is asked for after
    // the others.
    for (const QString &name : others)
        ASSERT_TRUE(QFile::remove(ImportPath() + u'/' + name));
    fDialogs.Clear();
    QStringList asked;
    {
        OpenTrap trap(fServer.DataPath(day), AnyFile(), [&](int, const QString &name) {
            asked << name;
            if (name == broken)
                SignalServer(SIGKILL);
        }, -1);
        ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
        EXPECT_EQ(Import(ftp_More), ftp_None);
    }
    ASSERT_EQ(asked.size(), 3) << asked.join(", ").toStdString();
    EXPECT_EQ(asked.last(), broken) << "the file that failed comes last: " << asked.join(", ").toStdString();
    EXPECT_EQ(ImportFiles(), others);
    EXPECT_EQ(fDialogs.Messages().size(), 1);

    // The server delivers it; the others wait for their import.
    fDialogs.Clear();
    EXPECT_EQ(Import(ftp_More), ftp_None);
    EXPECT_EQ(ImportFiles(), (QStringList{"A.QLV", "B.QLV", "C.QLV", "D.QLV"}));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

// A server that stops answering again, or takes no new connection, ends the
// download: a dead server never costs the time limit once per file. The next
// run, with the server back, takes the files nobody asked for first.
TEST_P(ServerImport, AServerThatStopsAnsweringAgainEndsTheDownload)
{
    // The connection keeps time for a slow encryption handshake (a loaded
    // machine, the sanitizer build); only the wait for an answer is short,
    // yet long enough for the answers of the new session that takes over on
    // a machine running the other tests beside this one.
    const TimeoutsGuard shortened({8, 5});
    const QString day = PutFilesOfTwoDays();
    const QStringList firstDay{"A.QLV", "B.QLV", "C.QLV"};
    struct Case {
        const char *name;
        bool listenerToo; // nothing answers, new connections neither
        int asked;        // files asked for before the download ends
        const char *end;  // how the last line begins
    };
    const Case cases[] = {
        {"each session stops answering", false, 2,
         "Fehler beim FTP-Abruf: Fehler beim Download: "},
        {"the whole server stops answering", true, 1, "Fehler beim FTP-Abruf: Der Server "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fDialogs.Clear();
        fSeen.clear();
        QStringList asked;
        {
            OpenTrap trap(fServer.DataPath(day), AnyFile(), [&](int, const QString &name) {
                asked << name;
                SignalServer(SIGSTOP, c.listenerToo);
            }, -1);
            ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
            EXPECT_EQ(Import(ftp_More), ftp_None);
        }
        EXPECT_EQ(asked.size(), c.asked) << asked.join(", ").toStdString();
        EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
        EXPECT_EQ(SeenDayNumbers().back(), 1) << "the following days wait for the next run";
        const QString message = fDialogs.Messages().join(QString());
        EXPECT_EQ(message.count(QStringLiteral("Fehler beim Download: ")), c.asked)
            << message.toStdString();
        const QStringList lines = message.split("\r\n", Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines.at(lines.size() - 2).startsWith(QString::fromUtf8(c.end))) << message.toStdString();

        // The server is back: everything comes, the files nobody asked for first.
        fSeen.clear();
        SignalServer(SIGKILL);
        SignalServer(SIGCONT, true);
        fDialogs.Clear();
        QStringList order;
        {
            OpenTrap trap(fServer.DataPath(day), AnyFile(),
                          [&](int, const QString &name) { order << name; }, -1);
            ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
            EXPECT_EQ(Import(ftp_More), ftp_None);
        }
        EXPECT_EQ(ImportFiles(), (QStringList{"A.QLV", "B.QLV", "C.QLV", "D.QLV"}));
        EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
        ASSERT_EQ(order.size(), firstDay.size());
        for (const QString &failed : asked)
            EXPECT_GE(order.indexOf(failed), firstDay.size() - asked.size()) << failed.toStdString();
        for (const QString &name : ImportFiles())
            QFile::remove(ImportPath() + u'/' + name);
    }
}

// A file that grows between the size the server names and its sending:
// the client takes the named size and closes the data connection, the server
// answers 426. The other files come all the same.
TEST_F(FtpsServerImport, AFileThatChangesWhileItIsSentKeepsNoOtherFileOut)
{
    const QString day = PutFilesOfTwoDays();
    QString grown;
    {
        OpenTrap trap(fServer.DataPath(day), AnyFile(), [&](int fd, const QString &name) {
            grown = name;
            // More than the connection holds on its way: the server is
            // still sending when the client has its size and closes.
            const QByteArray more(32 << 20, 'x');
            ASSERT_EQ(::lseek(fd, 0, SEEK_END), 5);
            ASSERT_EQ(::write(fd, more.constData(), size_t(more.size())), more.size());
        });
        ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
        EXPECT_EQ(Import(ftp_More), ftp_None);
        ASSERT_EQ(trap.Sprung(), 1);
    }
    QStringList others{"A.QLV", "B.QLV", "C.QLV", "D.QLV"};
    others.removeOne(grown);
    EXPECT_EQ(ImportFiles(), others);
    EXPECT_TRUE(fReturned.startsWith(QStringLiteral("Fehler beim Download: ") + grown +
                                     QStringLiteral(": Die Verbindung zum Server wurde unterbrochen. (")))
        << fReturned.toStdString();
    EXPECT_TRUE(fReturned.contains(QStringLiteral("426"))) << fReturned.toStdString();
    EXPECT_EQ(fDialogs.Messages().size(), 1);
}

TEST_P(ServerImport, ProgressAndMessageReachTheMainThreadFromAWorker)
{
    SaveStandardAccess();
    SetPeriod(EncodeDate(2024, 3, 4), EncodeDate(2024, 3, 5));
    MakeServerFile(QStringLiteral("04.03.2024"), QStringLiteral("A.QLV"), "a");
    MakeServerDir(kTodayFolder);
    LockOut(kTodayFolder); // one message at the end

    TSftpMode mode = ftp_More;
    qsizetype messagesWhenDone = -1;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        StartSFTPImport(fVantorel, mode, Receiver(), 1);
        messagesWhenDone = fDialogs.Messages().size(); // shown before the run returned
    }));
    worker->start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 120000));
    worker->wait();

    EXPECT_EQ(mode, ftp_None);
    EXPECT_EQ(messagesWhenDone, 1);
    EXPECT_EQ(ImportFiles(), QStringList{"A.QLV"});
    EXPECT_EQ(SeenDayNumbers(), (std::vector<int>{1, 2}));
    for (const Seen &seen : fSeen)
        EXPECT_TRUE(seen.onMainThread);
    EXPECT_EQ(fSeen.back().importFiles, QStringList{"A.QLV"}) << "the worker waited for the receiver";
}

// --- nothing to do ----------------------------------------------------------------------

// Without a download asked for nothing happens; asked without an access,
// the run only says so in its protocol.
// --- what the import refuses of the downloads ------------------------------------------

// Bytes that are no file of any kind, as a broken or hostile server sends them.
QByteArray Noise(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random() & 0xFF);
    return bytes;
}

// A well-formed archive whose only exchange file, "innen.QLV", is noise.
QByteArray ArchiveOfNoise(qsizetype size, unsigned seed)
{
    QTemporaryDir scratch;
    const QString inner = scratch.path() + QStringLiteral("/innen.QLV");
    QString archive = scratch.path() + QStringLiteral("/Paket.zip");
    QStringList files{inner};
    if (!WriteTestFile(inner, Noise(size, seed)) || !ZipExportFiles(archive, files, false))
        return {};
    return ReadTestFile(archive);
}

// What the file import refuses of the server's files is deleted, each named
// in the protocol: the server keeps its copy, and a broken server's files
// must not fill the backup folder. A refused file the user placed in the
// import folder himself is kept in the backup folder; the good download is
// imported and kept. The import runs as another start of the program would,
// after the one that downloaded was ended.
TEST_P(ServerImport, RefusedDownloadsAreDeletedAndTheUsersOwnAreKept)
{
    SaveStandardAccess();
    const qsizetype mib = qsizetype(1) << 20;
    MakeServerFile(kTodayFolder, QStringLiteral("A_Rauschen.QLV"), Noise(3 * mib, 1));
    MakeServerFile(kTodayFolder, QStringLiteral("B_Rauschen.zip"), Noise(3 * mib, 2));
    MakeServerFile(kTodayFolder, QStringLiteral("C_Fremd.QLV"),
                   "<?xml version=\"1.0\"?><Eintrag/>");
    const QString good = fServer.DataPath(kTodayFolder) + QStringLiteral("/D_Gut.QLV");
    WritePeerQlv(good, {PeerFlight(QStringLiteral("Gut, Gustav"), kToday + EncodeTime(9, 0, 0))});
    fServer.GiveToUser(good);
    MakeServerFile(kTodayFolder, QStringLiteral("E_Paket.zip"), ArchiveOfNoise(3 * mib, 3));
    const QByteArray own = "<Vantorel><Eintrag><PilotenName>Mein</Pilot";
    ASSERT_TRUE(WriteTestFile(ImportPath() + QStringLiteral("/Mein_kaputt.QLV"), own));

    EXPECT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), (QStringList{"A_Rauschen.QLV", "B_Rauschen.zip", "C_Fremd.QLV",
                                          "D_Gut.QLV", "E_Paket.zip", "Mein_kaputt.QLV"}));

    QProcess probe;
    probe.start(QStringLiteral(IMPORT_PROBE), {fWork.Path(), QStringLiteral("--protocol")});
    ASSERT_TRUE(probe.waitForFinished(120000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    ASSERT_TRUE(out.startsWith(QStringLiteral("DONE\n"))) << out.toStdString();
    const QStringList lines = out.mid(5).trimmed().split(QStringLiteral("\r\n"));

    // Each refused file is named.
    for (const QString &named : {QStringLiteral("Fehler beim Import: A_Rauschen.QLV: "),
                                 QStringLiteral("Fehler beim Entpacken: B_Rauschen.zip: "),
                                 QStringLiteral("C_Fremd.QLV ist keine Vantoreldatei"),
                                 QStringLiteral("Fehler beim Import: E_Paket.zip: innen.QLV: "),
                                 QStringLiteral("Fehler beim Import: Mein_kaputt.QLV: ")})
        EXPECT_EQ(lines.filter(named).size(), 1) << named.toStdString() << "\n"
                                                 << out.toStdString();
    // The backup folder holds the good download and the user's own file, not
    // the refused downloads; the server keeps every file.
    EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
    EXPECT_EQ(FilesIn(fVantorel.BackupPath()), (QStringList{"D_Gut.QLV", "Mein_kaputt.QLV"}));
    EXPECT_EQ(ReadTestFile(fVantorel.BackupPath() + QStringLiteral("/D_Gut.QLV")),
              ReadTestFile(good));
    EXPECT_EQ(ReadTestFile(fVantorel.BackupPath() + QStringLiteral("/Mein_kaputt.QLV")), own);
    EXPECT_EQ(FilesIn(fServer.DataPath(kTodayFolder)).size(), 5);
    DbQuery &query = fVantorel.DBManager().tmpQuery();
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(QStringLiteral("select PilotenName from tbVantorel"));
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName(QStringLiteral("PilotenName")).AsString(),
              QStringLiteral("Gut, Gustav"));

    // A damaged file the user places under the name of that download is his
    // own, not the download: kept in the backup folder too.
    ASSERT_TRUE(WriteTestFile(ImportPath() + QStringLiteral("/D_Gut.QLV"), own));
    fVantorel.DoImport({}, QString());
    EXPECT_EQ(FilesIn(fVantorel.BackupPath()),
              (QStringList{"D_Gut.QLV", "D_Gut_1.QLV", "Mein_kaputt.QLV"}));
    EXPECT_EQ(ReadTestFile(fVantorel.BackupPath() + QStringLiteral("/D_Gut_1.QLV")), own);
}

// A refused download was told once, in its run. The server keeps it, and
// later runs leave it there instead of fetching and refusing it again: the
// server sends none of its bytes, nothing lands in the import folder and
// nothing more is told, whatever the import refused (no exchange file, a
// file of another kind, a damaged archive, an archive of noise).
TEST_P(ServerImport, ARefusedDownloadIsNotFetchedAgain)
{
    SaveStandardAccess();
    const QStringList refused{"A_Rauschen.QLV", "B_Rauschen.zip", "C_Fremd.QLV", "E_Paket.zip"};
    MakeServerFile(kTodayFolder, refused[0], Noise(256 << 10, 1));
    MakeServerFile(kTodayFolder, refused[1], Noise(256 << 10, 2));
    MakeServerFile(kTodayFolder, refused[2], "<?xml version=\"1.0\"?><Eintrag/>");
    MakeServerFile(kTodayFolder, refused[3], ArchiveOfNoise(256 << 10, 3));
    const QString good = fServer.DataPath(kTodayFolder) + QStringLiteral("/D_Gut.QLV");
    WritePeerQlv(good, {PeerFlight(QStringLiteral("Gut, Gustav"), kToday + EncodeTime(9, 0, 0))});
    fServer.GiveToUser(good);

    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles().size(), 5) << ImportFiles().join(", ").toStdString();
    const QString told = ImportRun();
    for (const QString &name : refused)
        EXPECT_TRUE(told.contains(name)) << name.toStdString() << "\n" << told.toStdString();
    ASSERT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
    ASSERT_EQ(BackupFiles(), QStringList{"D_Gut.QLV"});

    ExpectQuietRuns(refused);
    EXPECT_EQ(BackupFiles(), QStringList{"D_Gut.QLV"});
    EXPECT_EQ(Pilots(), QStringList{"Gut, Gustav"});
}

// The same name uploaded anew (repaired) is another file: fetched and
// imported like any new one, whether its size differs or only its time, by
// a second (FTPS lists the minute: the server is asked).
TEST_P(ServerImport, ARefusedNameUploadedAnewIsFetchedAndImported)
{
    SaveStandardAccess();
    const QDateTime refusedAt = RecentSecond();
    const struct {
        const char *what;
        QString name;
        QString pilot;
        bool sameSize;
        qint64 laterSecs;
    } cases[] = {
        {"another size, the same second", "Vantorel_X.QLV", "Anders, Anna", false, 0},
        {"the same size, a second later", "Vantorel_Y.QLV", "Gleich, Gerd", true, 1},
    };
    QStringList imported;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        const QString goodFile = scratch.path() + u'/' + c.name;
        WritePeerQlv(goodFile, {PeerFlight(c.pilot, kToday + EncodeTime(9, imported.size(), 0))});
        const QByteArray good = ReadTestFile(goodFile);
        MakeServerFile(kTodayFolder, c.name, c.sameSize ? Noise(good.size(), 4) : "kaputt");
        SetServerTime(kTodayFolder, c.name, refusedAt);
        ASSERT_EQ(Import(ftp_Today), ftp_None);
        ASSERT_EQ(ImportFiles(), QStringList{c.name});
        const QString told = ImportRun();
        ASSERT_TRUE(told.contains(c.name)) << told.toStdString();
        ASSERT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
        ASSERT_TRUE(NothingFetched()) << "the refused file is remembered";

        MakeServerFile(kTodayFolder, c.name, good);
        SetServerTime(kTodayFolder, c.name, refusedAt.addSecs(c.laterSecs));
        fDialogs.Clear();
        EXPECT_EQ(Import(ftp_Today), ftp_None);
        ASSERT_EQ(ImportFiles(), QStringList{c.name});
        EXPECT_EQ(ReadTestFile(ImportPath() + u'/' + c.name), good);
        const QString protocol = ImportRun();
        EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
        imported << c.pilot;
        EXPECT_EQ(Pilots(), imported);
        EXPECT_TRUE(BackupFiles().contains(c.name)) << BackupFiles().join(", ").toStdString();
        EXPECT_TRUE(NothingFetched()) << "imported, the file is not fetched again";
        EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
    }
}

// The notes of a download made by the previous version do not know the
// server file: the refused file is deleted all the same, and the next run
// fetches it again, as that version did; from then on it is remembered.
TEST_P(ServerImport, ARefusedDownloadNotedByThePreviousVersionIsFetchedOnceMore)
{
    SaveStandardAccess();
    const QString name = QStringLiteral("A_Rauschen.QLV");
    MakeServerFile(kTodayFolder, name, Noise(4096, 1));
    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), QStringList{name});
    // The next download fetches nothing and writes the notes whole.
    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), QStringList{name});
    // The notes as the previous version wrote them: the file's name, size
    // and hash.
    const QString notes =
        TDownloadedFiles::RecordFolder(ImportPath()) + QStringLiteral("/files.json");
    QJsonArray older;
    for (const QJsonValue &note : QJsonDocument::fromJson(ReadTestFile(notes)).array()) {
        QJsonObject kept;
        for (const char *key : {"name", "size", "sha256"})
            kept.insert(QString::fromLatin1(key), note.toObject().value(QString::fromLatin1(key)));
        older.append(kept);
    }
    ASSERT_EQ(older.size(), 1);
    ASSERT_TRUE(WriteTestFile(notes, QJsonDocument(older).toJson()));

    EXPECT_TRUE(ImportRun().contains(name));
    EXPECT_TRUE(ImportFiles().isEmpty()) << "deleted as a download";
    EXPECT_TRUE(BackupFiles().isEmpty()) << BackupFiles().join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(TRefusedServerFiles::RecordFile(ImportPath())));

    EXPECT_EQ(Import(ftp_Today), ftp_None);
    EXPECT_EQ(ImportFiles(), QStringList{name}) << "not remembered";
    EXPECT_TRUE(ImportRun().contains(name));
    EXPECT_TRUE(NothingFetched());
}

// --- a file that cannot be read ----------------------------------------------------

// An archive of one file under the given name.
QByteArray ArchiveOf(const QString &innerName, const QByteArray &inner)
{
    QTemporaryDir scratch;
    const QString innerFile = scratch.path() + u'/' + innerName;
    QString archive = scratch.path() + QStringLiteral("/Paket.zip");
    QStringList files{innerFile};
    if (!WriteTestFile(innerFile, inner) || !ZipExportFiles(archive, files, false))
        return {};
    return ReadTestFile(archive);
}

// An exchange file of one flight of the pilot.
QByteArray PeerFile(const QString &pilot, int minute)
{
    QTemporaryDir scratch;
    const QString file = scratch.path() + QStringLiteral("/peer.QLV");
    WritePeerQlv(file, {PeerFlight(pilot, kToday + EncodeTime(9, minute, 0))});
    return ReadTestFile(file);
}

// The import in another process (the trap refuses others' reads only), as
// another start of the program: its protocol.
QString ProbedImport(const QString &workFolder)
{
    QProcess probe;
    probe.start(QStringLiteral(IMPORT_PROBE), {workFolder, QStringLiteral("--protocol")});
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0)
        return QStringLiteral("<probe failed> ") + QString::fromUtf8(probe.readAllStandardError());
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    return out.startsWith(QStringLiteral("DONE\n")) ? out.mid(5).trimmed()
                                                    : QStringLiteral("<not done> ") + out;
}

// A file of the import folder that cannot be read (a failing memory card or
// stick) is not refused: the run names it with the system's reason and
// leaves it where it is. Nothing keeps it out of the next run - no backup
// copy that would count as imported, no note as refused - and the next run,
// download and import, imports it. Downloaded files and the user's own, and
// files taken out of archives, alike.
TEST_F(FtpsServerImport, AFileThatCannotBeReadStaysForTheNextRun)
{
    SaveStandardAccess();
    const QString unread = QStringLiteral(
        "Datei konnte nicht gelesen werden, sie bleibt für den nächsten Import liegen: ");
    const QString inner = QStringLiteral("innen.QLV");
    enum class Kind { Exchange, Stammdaten, Archive };
    const struct {
        const char *what;
        bool downloaded;
        QString name;
        Kind kind;
        bool innerUnread; // the archive's file, not the archive, cannot be read
        OpenTrap::Refusal refusal;
    } cases[] = {
        {"a download whose reads fail", true, "Vantorel_A.QLV", Kind::Exchange, false,
         OpenTrap::Refusal::Read},
        {"a download that cannot be opened", true, "Vantorel_B.QLV", Kind::Exchange, false,
         OpenTrap::Refusal::Open},
        {"a downloaded master-data file", true, "Vantorel_Piloten.qlw", Kind::Stammdaten, false,
         OpenTrap::Refusal::Read},
        {"a downloaded archive", true, "Vantorel_C.zip", Kind::Archive, false,
         OpenTrap::Refusal::Read},
        {"the file of a downloaded archive", true, "Vantorel_D.zip", Kind::Archive, true,
         OpenTrap::Refusal::Read},
        {"the user's file", false, "Mein_E.QLV", Kind::Exchange, false, OpenTrap::Refusal::Read},
        {"the user's master-data file", false, "Vantorel_Piloten_Verein.qlw", Kind::Stammdaten,
         false, OpenTrap::Refusal::Read},
        {"the file of the user's archive", false, "Mein_F.zip", Kind::Archive, true,
         OpenTrap::Refusal::Read},
    };
    QStringList pilots;
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString pilot = QStringLiteral("Lese, Fall%1").arg(++number);
        QByteArray bytes;
        switch (c.kind) {
        case Kind::Exchange:
            bytes = PeerFile(pilot, number);
            break;
        case Kind::Stammdaten:
            bytes = "Name;Vorname;Schulung;\r\n" + pilot.toUtf8().replace(", ", ";") + ";0;\r\n";
            break;
        case Kind::Archive:
            bytes = ArchiveOf(inner, PeerFile(pilot, number));
            break;
        }
        if (c.downloaded) {
            MakeServerFile(kTodayFolder, c.name, bytes);
            ASSERT_EQ(Import(ftp_Today), ftp_None);
        } else {
            ASSERT_TRUE(WriteTestFile(ImportPath() + u'/' + c.name, bytes));
        }
        ASSERT_EQ(ImportFiles(), QStringList{c.name});

        QString protocol;
        {
            OpenTrap trap(c.innerUnread ? fVantorel.ZipPath() : ImportPath(),
                          Named(c.innerUnread ? inner : c.name), c.refusal);
            ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
            protocol = ProbedImport(fWork.Path());
            EXPECT_GT(trap.Sprung(), 0);
        }
        const QString shown = c.innerUnread ? c.name + QStringLiteral(": ") + inner : c.name;
        const QStringList lines = protocol.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.filter(unread + shown + QStringLiteral(": ")).size(), 1)
            << protocol.toStdString();
        EXPECT_TRUE(protocol.contains(QString::fromLocal8Bit(std::strerror(EPERM))))
            << protocol.toStdString();
        EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
        EXPECT_EQ(ImportFiles(), QStringList{c.name}) << "kept where it was";
        // A downloaded master-data file keeps its backup copy under a
        // numbered name, beside the user's of the plain name.
        const QString backupName = c.downloaded && c.kind == Kind::Stammdaten
                                       ? QFileInfo(c.name).completeBaseName() + QStringLiteral("_1.") +
                                             QFileInfo(c.name).suffix()
                                       : c.name;
        EXPECT_FALSE(BackupFiles().contains(backupName)) << BackupFiles().join(", ").toStdString();
        EXPECT_TRUE(FilesIn(fVantorel.ZipPath()).isEmpty());
        EXPECT_FALSE(QFile::exists(TRefusedServerFiles::RecordFile(ImportPath())))
            << "not remembered as refused";
        EXPECT_EQ(Pilots(), pilots);

        // The next run: download and import.
        fDialogs.Clear();
        ASSERT_EQ(Import(ftp_Today), ftp_None);
        protocol = ProbedImport(fWork.Path());
        EXPECT_FALSE(protocol.contains(unread)) << protocol.toStdString();
        EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
        EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
        EXPECT_TRUE(BackupFiles().contains(backupName)) << BackupFiles().join(", ").toStdString();
        if (c.kind == Kind::Stammdaten) {
            EXPECT_TRUE(protocol.contains(QStringLiteral("1 Pilot wurde importiert!")))
                << protocol.toStdString();
        } else {
            pilots << pilot;
        }
        EXPECT_EQ(Pilots(), pilots);
        EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
        if (c.downloaded) {
            EXPECT_TRUE(NothingFetched()) << "imported, the file is not fetched again";
        }
    }
}

// --- a server that does not tell the second -------------------------------------------

// A refused file of a server that gives times only in its listings is known
// by its size and listed minute: left on the server while it is unchanged
// (the server sends none of its bytes, and nothing is told), fetched again
// when another file of its name has another size or another listed minute.
TEST_F(ServerImportWithoutExactTimes, ARefusedFileIsKnownByItsListedTime)
{
    SaveStandardAccess();
    const QString name = QStringLiteral("Vantorel_050324_R.QLV");
    const QDateTime refusedAt = RecentSecond();
    const QByteArray good = PeerFile(QStringLiteral("Gut, Gustav"), 0);
    const struct {
        const char *what;
        QByteArray bytes;
        qint64 laterSecs;
        bool refused;
    } uploads[] = {
        {"a file of noise", Noise(4096, 1), 0, true},
        {"another size", Noise(5000, 2), 0, true},
        {"the same size in another minute", Noise(5000, 3), 3600, true},
        {"the repaired file", good, 7200, false},
    };
    for (const auto &u : uploads) {
        SCOPED_TRACE(u.what);
        MakeServerFile(kTodayFolder, name, u.bytes);
        SetServerTime(kTodayFolder, name, refusedAt.addSecs(u.laterSecs));
        fDialogs.Clear();
        ASSERT_EQ(Import(ftp_Today), ftp_None);
        ASSERT_EQ(ImportFiles(), QStringList{name}) << "fetched";
        const QString protocol = ImportRun();
        EXPECT_EQ(protocol.contains(QStringLiteral("Fehler beim Import: ") + name), u.refused)
            << protocol.toStdString();
        ASSERT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
        EXPECT_TRUE(NothingSent());
        EXPECT_TRUE(fReturned.isEmpty()) << fReturned.toStdString();
        EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
    }
    EXPECT_EQ(Pilots(), QStringList{"Gut, Gustav"});
}

// The record of refused files is bounded by what the server lists. One of a
// thousand notes (as many as an earlier version kept at most) loses those of
// files no longer on the server, whether they are gone from a day folder or
// gone with it: the refused files still on the server unchanged, the oldest
// too, do not come back, beside a new one.
TEST_F(ServerImportWithoutExactTimes, TheRefusedRecordLosesOnlyTheFilesNoLongerOnTheServer)
{
    SaveStandardAccess();
    const QString record = TRefusedServerFiles::RecordFile(ImportPath());
    const auto notes = [&] { return QJsonDocument::fromJson(ReadTestFile(record)).array(); };
    const struct {
        const char *what;
        QString dayFolder; // of the files refused before and gone since
    } cases[] = {
        {"gone from today's folder", kTodayFolder},
        {"gone with their day folder", QStringLiteral("01.01.2020")},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++number;
        const QString old = QStringLiteral("Vantorel_Alt%1.QLV").arg(number);
        MakeServerFile(kTodayFolder, old, Noise(4096, 2 * number));
        ASSERT_EQ(Import(ftp_Today), ftp_None);
        ASSERT_TRUE(ImportRun().contains(old));
        const qsizetype onServer = notes().size();
        QJsonArray full = notes();
        for (int i = 0; full.size() < 1000; ++i)
            full.append(QJsonObject{{"folder", c.dayFolder},
                                    {"server", QStringLiteral("Weg%1_%2.QLV").arg(number).arg(i)},
                                    {"size", 100},
                                    {"modified", -1},
                                    {"listed", 1709634600},
                                    {"precision", 60}});
        ASSERT_TRUE(WriteTestFile(record, QJsonDocument(full).toJson()));

        const QString fresh = QStringLiteral("Vantorel_Neu%1.QLV").arg(number);
        MakeServerFile(kTodayFolder, fresh, Noise(4096, 2 * number + 1));
        ASSERT_EQ(Import(ftp_Today), ftp_None);
        ASSERT_EQ(ImportFiles(), QStringList{fresh});
        ASSERT_TRUE(ImportRun().contains(fresh));
        EXPECT_EQ(notes().size(), onServer + 1);
        EXPECT_TRUE(NothingSent());
    }
}

// More refused files in a day folder than a record ever held before (a
// thousand): each is told once, in its run. Every later run leaves all of
// them on the server, the server sends none of their bytes and nothing is
// told, so that a nightly run ends cleanly night after night.
TEST_P(ServerImport, MoreThanAThousandRefusedFilesStayOnTheServer)
{
    SaveStandardAccess();
    constexpr int count = 1010;
    for (int i = 0; i < count; ++i)
        MakeServerFile(kTodayFolder,
                       QStringLiteral("Vantorel_Rauschen_%1.QLV").arg(i, 4, 10, QChar(u'0')),
                       Noise(64, unsigned(i)));
    ASSERT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles().size(), count);
    const QString told = ImportRun();
    EXPECT_EQ(told.count(QStringLiteral("Fehler beim Import: Vantorel_Rauschen_")), count);
    ASSERT_TRUE(ImportFiles().isEmpty()) << ImportFiles().size();

    ExpectQuietRuns();
    EXPECT_TRUE(BackupFiles().isEmpty()) << BackupFiles().size();
}

// --- a download never replaces a file of the import folder -------------------------

QByteArray PilotenFile(const QStringList &names)
{
    QByteArray text = "Name;VorName;hatSchulungsnachweis;\r\n";
    for (const QString &name : names)
        text += "\"" + name.toUtf8() + "\";\"Max\";\"True\";\r\n";
    return text;
}

QStringList PilotNames(TVantorel &vantorel)
{
    QStringList names;
    for (const auto &pilot : vantorel.ListPiloten())
        names << pilot->Name;
    names.sort();
    return names;
}

// The user placed a master-data file in the import folder, with a pilot the
// logbook does not know yet; the server holds a file of the same name. The
// download takes a free name, whether the user's file was there before the
// download began or came while the server sent its file: the user's file
// stays as it was, both are imported, and nothing is fetched again.
TEST_P(ServerImport, ADownloadNeverReplacesAFileOfTheImportFolder)
{
    SaveStandardAccess();
    const QString name = QStringLiteral("Vantorel_Piloten.qlw");
    const QString freeName = QStringLiteral("Vantorel_Piloten_1.qlw");
    const struct {
        const char *what;
        bool whileSent;
    } cases[] = {{"placed before the download", false}, {"placed while the file is sent", true}};
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fDialogs.Clear();
        const QString own = QStringLiteral("Eigen%1").arg(++number);
        const QString theirs = QStringLiteral("Server%1").arg(number);
        MakeServerFile(kTodayFolder, name, PilotenFile({theirs}));
        // Uploaded at another time than the one imported before, whose size
        // it has: the same name, size and second would be that file.
        SetServerTime(kTodayFolder, name, QDateTime::currentDateTime().addSecs(-60 * number));
        const auto placeOwn = [&] {
            ASSERT_TRUE(WriteTestFile(ImportPath() + u'/' + name, PilotenFile({own})));
        };
        if (c.whileSent) {
            OpenTrap trap(fServer.DataPath(kTodayFolder), Named(name),
                          [&](int, const QString &) { placeOwn(); });
            ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
            EXPECT_EQ(Import(ftp_Today), ftp_None);
            EXPECT_EQ(trap.Sprung(), 1);
        } else {
            placeOwn();
            EXPECT_EQ(Import(ftp_Today), ftp_None);
        }
        ASSERT_EQ(ImportFiles(), (QStringList{name, freeName}));
        EXPECT_EQ(ReadTestFile(ImportPath() + u'/' + name), PilotenFile({own}));
        EXPECT_EQ(ReadTestFile(ImportPath() + u'/' + freeName), PilotenFile({theirs}));

        const QString protocol = ImportRun();
        EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
        EXPECT_TRUE(PilotNames(fVantorel).contains(own))
            << PilotNames(fVantorel).join(", ").toStdString();
        EXPECT_TRUE(PilotNames(fVantorel).contains(theirs))
            << PilotNames(fVantorel).join(", ").toStdString();
        EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
        EXPECT_TRUE(NothingFetched());
        EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
    }
}

// The club's master data are imported once; their backup copy has a
// numbered name. A file the user imports under that name (copied from
// another installation's backup folder) is his own: its pilot comes in, and
// it takes the copy's place, as master data replace their older copy. It
// takes nothing from the download's mark: the next download leaves the
// server's unchanged file where it is, and a pilot the club deleted since
// stays deleted. The same for master data an earlier version imported,
// whose only mark was that copy: the first download that meets them keeps
// the mark (first, as an earlier version kept no record at all).
TEST_P(ServerImport, AUsersFileUnderTheBackupNameOfDownloadedMasterDataTakesNoMarkAway)
{
    SaveStandardAccess();
    const struct {
        const char *what;
        QString name;
        bool earlierVersion;
    } cases[] = {
        {"imported by an earlier version", "Vantorel_Piloten_Alt.qlw", true},
        {"imported by this version", "Vantorel_Piloten.qlw", false},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fDialogs.Clear();
        const QString club = QStringLiteral("Verein%1").arg(++number);
        const QString gone = QStringLiteral("Ausgetreten%1").arg(number);
        const QString own = QStringLiteral("Eigen%1").arg(number);
        MakeServerFile(kTodayFolder, c.name, PilotenFile({club, gone}));
        const QStringList backupBefore = BackupFiles();
        ASSERT_EQ(Import(ftp_Today), ftp_None);
        ASSERT_EQ(ImportFiles(), QStringList{c.name});
        const QString imported = ImportRun();
        ASSERT_FALSE(imported.contains(QStringLiteral("Fehler"))) << imported.toStdString();
        ASSERT_TRUE(PilotNames(fVantorel).contains(gone));
        QStringList copies = BackupFiles();
        for (const QString &before : backupBefore)
            copies.removeOne(before);
        ASSERT_EQ(copies.size(), 1) << copies.join(", ").toStdString();
        const QString copy = copies.first();
        ASSERT_NE(copy, c.name) << "a numbered name";
        if (c.earlierVersion) {
            ASSERT_TRUE(QFile::remove(TImportedServerRecord::RecordFile(ImportPath())));
            EXPECT_TRUE(NothingSent()) << "the backup copy marks it";
        }

        for (const auto &pilot : fVantorel.ListPiloten()) {
            if (pilot->Name == gone) {
                ASSERT_TRUE(fVantorel.DeleteDataset(pilot->SteuererID(), sa_Pilot));
                break;
            }
        }
        ASSERT_FALSE(PilotNames(fVantorel).contains(gone));
        ASSERT_TRUE(WriteTestFile(ImportPath() + u'/' + copy, PilotenFile({own})));
        const QString protocol = ImportRun();
        EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
        EXPECT_TRUE(PilotNames(fVantorel).contains(own))
            << PilotNames(fVantorel).join(", ").toStdString();
        EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
        EXPECT_EQ(ReadTestFile(fVantorel.BackupPath() + u'/' + copy), PilotenFile({own}));

        EXPECT_TRUE(NothingSent());
        ImportRun();
        EXPECT_FALSE(PilotNames(fVantorel).contains(gone))
            << PilotNames(fVantorel).join(", ").toStdString();
        EXPECT_TRUE(PilotNames(fVantorel).contains(club));
        EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
    }
}

// Day folders of one period that hold files of the same names (a club's
// master data, an upload of the same name): each comes under a name of its
// own and is imported in the same run, and no later run fetches any of them
// again, also after another day brought one more of that name.
TEST_P(ServerImport, NamesakesOfSeveralDayFoldersAreAllImported)
{
    SaveStandardAccess();
    const QString piloten = QStringLiteral("Vantorel_Piloten.qlw");
    const QString upload = QStringLiteral("Vantorel_X.QLV");
    const QStringList days{"01.03.2024", "02.03.2024", "03.03.2024"};
    const QStringList pilots{"Erster", "Zweiter", "Dritter"};
    const QStringList flyers{"Eins, Anna", "Zwei, Berta", "Drei, Carla"};
    const auto putDay = [&](int day) {
        MakeServerFile(days[day], piloten, PilotenFile({pilots[day]}));
        const QString flights = fServer.DataPath(days[day]) + u'/' + upload;
        WritePeerQlv(flights,
                     {PeerFlight(flyers[day], EncodeDate(2024, 3, day + 1) + EncodeTime(9, 0, 0))});
        fServer.GiveToUser(flights);
        // Uploaded on their day: the files of one name have one size.
        const QDateTime uploaded(QDate(2024, 3, day + 1), QTime(18, 0));
        SetServerTime(days[day], piloten, uploaded);
        SetServerTime(days[day], upload, uploaded);
    };
    const auto fetchedNothing = [&]() -> ::testing::AssertionResult {
        Import(ftp_More);
        if (ImportFiles().isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "fetched " << ImportFiles().join(", ").toStdString();
    };
    putDay(0);
    putDay(1);
    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 2));

    EXPECT_EQ(Import(ftp_More), ftp_None);
    EXPECT_EQ(ImportFiles(),
              (QStringList{piloten, "Vantorel_Piloten_1.qlw", upload, "Vantorel_X_1.QLV"}));
    QString protocol = ImportRun();
    EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
    EXPECT_EQ(PilotNames(fVantorel), (QStringList{"Erster", "Zweiter"}));
    EXPECT_EQ(Pilots(), (QStringList{flyers[0], flyers[1]}));
    EXPECT_TRUE(fetchedNothing());

    putDay(2);
    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 3));
    EXPECT_EQ(Import(ftp_More), ftp_None);
    EXPECT_EQ(ImportFiles(), (QStringList{piloten, upload}));
    protocol = ImportRun();
    EXPECT_FALSE(protocol.contains(QStringLiteral("Fehler"))) << protocol.toStdString();
    EXPECT_EQ(PilotNames(fVantorel), (QStringList{"Dritter", "Erster", "Zweiter"}));
    EXPECT_EQ(Pilots(), flyers);
    EXPECT_TRUE(fetchedNothing());
    EXPECT_TRUE(fetchedNothing());
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

// A download whose import has not run yet (the program was ended in
// between, the import failed) is not fetched a second time: it would only
// lie in the import folder twice. Once imported, nothing comes again.
TEST_P(ServerImport, ADownloadWaitingForItsImportIsNotFetchedAgain)
{
    SaveStandardAccess();
    const QString good = fServer.DataPath(kTodayFolder) + QStringLiteral("/A.QLV");
    MakeServerDir(kTodayFolder);
    WritePeerQlv(good, {PeerFlight(QStringLiteral("Gut, Gustav"), kToday + EncodeTime(9, 0, 0))});
    fServer.GiveToUser(good);
    MakeServerFile(kTodayFolder, QStringLiteral("B.QLV"), "b");
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    ASSERT_EQ(ImportFiles(), (QStringList{"A.QLV", "B.QLV"}));
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    EXPECT_EQ(ImportFiles(), (QStringList{"A.QLV", "B.QLV"}));

    // Another upload of B's name is another file: it comes beside the first.
    MakeServerFile(kTodayFolder, QStringLiteral("B.QLV"), "B, anders");
    SetServerTime(kTodayFolder, QStringLiteral("B.QLV"), RecentSecond());
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    EXPECT_EQ(ImportFiles(), (QStringList{"A.QLV", "B.QLV", "B_1.QLV"}));
    EXPECT_EQ(ReadTestFile(ImportPath() + QStringLiteral("/B_1.QLV")), "B, anders");

    ImportRun();
    EXPECT_EQ(Pilots(), QStringList{"Gut, Gustav"});
    EXPECT_TRUE(NothingFetched());
}

// The program is killed while it downloads: what it fetched before counts
// as downloaded in the next start's import, so that a refused download is
// deleted while a refused file the user placed is kept in the backup folder,
// and the file it was fetching left nothing in the import folder. The next
// download fetches only what is still missing.
TEST_P(ServerImport, AKilledDownloadKeepsItsRecord)
{
    SaveStandardAccess();
    const QString firstDay = QStringLiteral("01.03.2024");
    const QString secondDay = QStringLiteral("02.03.2024");
    MakeServerFile(firstDay, QStringLiteral("A_Rauschen.QLV"), Noise(4096, 1));
    const QString good = fServer.DataPath(firstDay) + QStringLiteral("/B_Gut.QLV");
    WritePeerQlv(good, {PeerFlight(QStringLiteral("Gut, Gustav"),
                                   EncodeDate(2024, 3, 1) + EncodeTime(9, 0, 0))});
    fServer.GiveToUser(good);
    const QString late = fServer.DataPath(secondDay) + QStringLiteral("/C_Spaet.QLV");
    MakeServerDir(secondDay);
    WritePeerQlv(late, {PeerFlight(QStringLiteral("Spät, Sven"),
                                   EncodeDate(2024, 3, 2) + EncodeTime(9, 0, 0))});
    fServer.GiveToUser(late);
    const QByteArray own = "<Vantorel><Eintrag><PilotenName>Mein</Pilot";
    ASSERT_TRUE(WriteTestFile(ImportPath() + QStringLiteral("/Mein_kaputt.QLV"), own));

    QProcess probe;
    {
        OpenTrap trap(fServer.DataPath(secondDay), AnyFile(),
                      [&](int, const QString &) { ::kill(pid_t(probe.processId()), SIGKILL); });
        ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();
        probe.start(QStringLiteral(IMPORT_PROBE),
                    {fWork.Path(), QStringLiteral("--download"), QStringLiteral("2024-03-01"),
                     QStringLiteral("2024-03-02")});
        ASSERT_TRUE(probe.waitForFinished(120000));
        ASSERT_EQ(trap.Sprung(), 1) << probe.readAllStandardOutput().toStdString();
    }
    ASSERT_EQ(probe.exitStatus(), QProcess::CrashExit) << "killed";
    EXPECT_EQ(ImportFiles(), (QStringList{"A_Rauschen.QLV", "B_Gut.QLV", "Mein_kaputt.QLV"}));

    const QString protocol = ImportRun();
    EXPECT_TRUE(protocol.contains(QStringLiteral("A_Rauschen.QLV"))) << protocol.toStdString();
    EXPECT_TRUE(protocol.contains(QStringLiteral("Mein_kaputt.QLV"))) << protocol.toStdString();
    EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
    EXPECT_EQ(BackupFiles(), (QStringList{"B_Gut.QLV", "Mein_kaputt.QLV"}));
    EXPECT_EQ(ReadTestFile(fVantorel.BackupPath() + QStringLiteral("/Mein_kaputt.QLV")), own);
    EXPECT_EQ(Pilots(), QStringList{"Gut, Gustav"});

    SetPeriod(EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 2));
    EXPECT_EQ(Import(ftp_More), ftp_None);
    EXPECT_EQ(ImportFiles(), QStringList{"C_Spaet.QLV"});
    ImportRun();
    EXPECT_EQ(Pilots(), (QStringList{"Gut, Gustav", "Spät, Sven"}));
    EXPECT_EQ(Import(ftp_More), ftp_None);
    EXPECT_TRUE(ImportFiles().isEmpty()) << ImportFiles().join(", ").toStdString();
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

TEST_F(ServerImportNoServer, WithoutUsableAccessNothingHappens)
{
    struct Case {
        const char *name;
        bool storeAccess;
        TSftpMode mode;
    };
    const std::vector<Case> cases = {
        {"no access, today", false, ftp_Today},
        {"no access, period", false, ftp_More},
        {"no access, no download", false, ftp_None},
        // The access cannot connect: a try would show a message.
        {"access, no download asked", true, ftp_None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fVantorel.DeleteFTPdatenByOrtId(-1);
        if (c.storeAccess)
            SaveAccess(Unreachable());
        fSeen.clear();
        fDialogs.Clear();
        EXPECT_EQ(Import(c.mode), ftp_None);
        if (c.mode != ftp_None) {
            ExpectNoAccessReported();
            continue;
        }
        EXPECT_TRUE(fReturned.isEmpty());
        EXPECT_TRUE(fSeen.empty());
        EXPECT_TRUE(fDialogs.Messages().isEmpty());
    }
}

TEST_F(ServerImportNoServer, IncompleteAccessIsNoAccess)
{
    TFTPRec access = Unreachable();
    access.Password.clear();
    SaveAccess(access);
    EXPECT_EQ(Import(ftp_Today), ftp_None);
    ExpectNoAccessReported();
}

TEST_F(ServerImportNoServer, EmptyImportPathConnectsNothing)
{
    TImportRec rec;
    rec.Init();
    rec.FtpRec = Unreachable();
    rec.FTPMode = ftp_Today;
    TSFTPImporter().DoStart(rec, Receiver());
    EXPECT_TRUE(fSeen.empty());
    EXPECT_TRUE(fDialogs.Messages().isEmpty());

    // The same request with a folder does try, and says so.
    rec.importPath = ImportPath();
    TSFTPImporter().DoStart(rec, Receiver());
    EXPECT_EQ(fSeen.size(), 1u);
    EXPECT_EQ(fDialogs.Messages().size(), 1);
}

TEST_F(ServerImportNoServer, ModeNoneInTheRecordDoesNothing)
{
    TImportRec rec;
    rec.Init();
    rec.FtpRec = Unreachable();
    rec.importPath = ImportPath();
    TSFTPImporter().DoStart(rec, Receiver());
    EXPECT_TRUE(fSeen.empty());
    EXPECT_TRUE(fDialogs.Messages().isEmpty());
}

TEST_F(ServerImportNoServer, FileMaximumCountsTheDayFoldersOfThePeriod)
{
    SaveAccess(Unreachable());
    struct Case {
        const char *name;
        TDateTime von;
        TDateTime bis;
        int maxDateien;
    };
    const std::vector<Case> cases = {
        {"one day", EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 1), 1},
        {"three whole days", EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 3), 3},
        // Less than two days apart, yet three day folders are read.
        {"times of day", EncodeDateTime(2024, 3, 1, 18, 0, 0), EncodeDateTime(2024, 3, 3, 8, 0, 0), 3},
        {"reversed period reads nothing", EncodeDate(2024, 3, 3), EncodeDate(2024, 3, 1), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fSeen.clear();
        SetPeriod(c.von, c.bis);
        Import(ftp_More);
        ASSERT_EQ(fSeen.size(), 1u) << "the connection failure is handed over";
        EXPECT_EQ(fSeen[0].rec.maxDateien, c.maxDateien);
    }
}

TEST_F(ServerImportNoServer, MessagePrefixInTheActiveLanguage)
{
    SaveAccess(Unreachable());
    Sprachmanager().SetLanguage(TAppLanguage::en);
    Import(ftp_Today);
    Sprachmanager().SetLanguage(TAppLanguage::de);
    FreeSprachmanager();

    ASSERT_EQ(fDialogs.Messages().size(), 1);
    EXPECT_TRUE(fDialogs.Messages().first().startsWith("Error during import: "))
        << fDialogs.Messages().first().toStdString();
}

} // namespace
