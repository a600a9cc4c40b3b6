#include "FtpLib.h"

#include "DownloadBoundsGuard.h"
#include "OpenTrap.h"
#include "ServerFixture.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "TimeoutsGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

// --- a name lookup that hangs ----------------------------------------------------

// On a dead link the lookup of the server's name can take many seconds. The
// machine's resolver is shared and cannot be made to hang for one name, so
// the lookup function of this test program stands in front of the system's
// for one name: a lookup of it waits until the test lets it go (or a bound
// far beyond the tests' waits) and then finds nothing. Every other name goes
// to the system. The client libraries look names up through it as through
// the system's.
namespace {

const char kHangingHost[] = "hanging-lookup.invalid";

struct HangingLookups {
    std::mutex mutex;
    std::condition_variable released;
    int started = 0;
    int releases = 0;
};

// Never destroyed: a lookup left waiting by a cancel may still be inside
// when the program ends.
HangingLookups &Lookups()
{
    static auto *lookups = new HangingLookups;
    return *lookups;
}

int HangingLookupsStarted()
{
    HangingLookups &l = Lookups();
    const std::lock_guard<std::mutex> lock(l.mutex);
    return l.started;
}

// Lets every hanging lookup go, at the end of the test that made it hang.
struct ReleaseHangingLookups {
    ~ReleaseHangingLookups()
    {
        HangingLookups &l = Lookups();
        const std::lock_guard<std::mutex> lock(l.mutex);
        ++l.releases;
        l.released.notify_all();
    }
};

} // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints,
                           addrinfo **found)
{
    if (node && std::strcmp(node, kHangingHost) == 0) {
        HangingLookups &l = Lookups();
        std::unique_lock<std::mutex> lock(l.mutex);
        ++l.started;
        const int releases = l.releases;
        l.released.wait_for(lock, std::chrono::seconds(15),
                            [&] { return l.releases != releases; });
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, found);
}

namespace {

// Server times are shown in local time: a zone away from UTC makes the
// conversion visible. Set before the application starts.
[[maybe_unused]] const bool BerlinTime = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

const QString NetworkHint = QStringLiteral("\r\nPrüfen Sie Ihre Internet/Wlan Verbindung!");
const QString DayFolder = QStringLiteral("05.03.2024");

enum class Protocol { Ftps, Sftp };

std::string ProtocolName(const ::testing::TestParamInfo<Protocol> &info)
{
    return info.param == Protocol::Ftps ? "FTPS" : "SFTP";
}

void PrintTo(Protocol protocol, std::ostream *os)
{
    *os << (protocol == Protocol::Ftps ? "FTPS" : "SFTP");
}

// --- files ---------------------------------------------------------------------

// Runs a command line through the shell and returns what it prints.
QString Shell(const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray RandomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(4711);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

QByteArray Sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result();
}

void SetModified(const QString &path, const QDateTime &moment)
{
    const timespec times[2] = {{moment.toSecsSinceEpoch(), 0}, {moment.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0)
        << path.toStdString();
}

QDateTime ModifiedUtc(const QString &path)
{
    return QFileInfo(path).lastModified().toUTC();
}

// A whole minute two hours ago: FTP listings show recent times to the minute.
QDateTime RecentMinuteUtc()
{
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    return QDateTime(earlier.date(), QTime(earlier.time().hour(), earlier.time().minute()),
                     Qt::UTC);
}

const QDateTime FixedUtc(QDate(2024, 3, 5), QTime(10, 22, 33), Qt::UTC);

QStringList FileNames(const TListOfFtpFileData &list)
{
    QStringList names;
    for (const auto &file : list)
        names << file->Filename;
    names.sort();
    return names;
}

QStringList DirNames(const TListOfFtpDirData &list)
{
    QStringList names;
    for (const auto &dir : list)
        names << dir->Dirname;
    names.sort();
    return names;
}

// Everything in a local folder, hidden files included.
QStringList FolderContent(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// --- fixtures --------------------------------------------------------------------

class ServerTestBase {
  protected:
    explicit ServerTestBase(Protocol protocol) : fProtocol(protocol) {}

    bool IsFtps() const { return fProtocol == Protocol::Ftps; }
    int Port() const { return IsFtps() ? fServer.FtpsPort() : fServer.SftpPort(); }

    bool StartServer(bool passwordAuthentication = true, int port = 0)
    {
        return IsFtps() ? fServer.StartFtps(port) : fServer.StartSftp(passwordAuthentication, port);
    }
    void StopServer() { IsFtps() ? fServer.StopFtps() : fServer.StopSftp(); }
    bool RestartWithNewKey()
    {
        return IsFtps() ? fServer.RestartFtpsWithNewCertificate()
                        : fServer.RestartSftpWithNewHostKey();
    }

    // The configured start folder: the login folder for FTPS ("/" of the
    // session), the test user's folder for SFTP.
    QString StartDir() const { return IsFtps() ? QStringLiteral("/") : fServer.DataDir(); }
    QString StartAktDir() const
    {
        return IsFtps() ? QStringLiteral("/") : fServer.DataDir() + u'/';
    }

    std::unique_ptr<TFtpManager> Manager(const QString &password, const QString &port,
                                         const QString &dir)
    {
        auto manager = std::make_unique<TFtpManager>(IsFtps(), QStringLiteral("127.0.0.1"),
                                                     fServer.UserName(), password, port, dir);
        manager->SetSilentMode(true);
        return manager;
    }
    std::unique_ptr<TFtpManager> Manager()
    {
        return Manager(fServer.Password(), QString::number(Port()), StartDir());
    }

    QString TrustFile() const
    {
        return fWork.File(IsFtps() ? QStringLiteral("Vantorel_ftps_pins.txt")
                                   : QStringLiteral("Vantorel_known_hosts"));
    }

    // Server side: made by root, handed to the test user.
    void MakeServerDir(const QString &relative)
    {
        QDir().mkpath(fServer.DataPath(relative));
        fServer.GiveToUser(fServer.DataPath(relative));
    }
    void MakeServerFile(const QString &relative, const QByteArray &data,
                        const QDateTime &modified = {})
    {
        WriteFile(fServer.DataPath(relative), data);
        fServer.GiveToUser(fServer.DataPath(relative));
        if (modified.isValid())
            SetModified(fServer.DataPath(relative), modified);
    }

    Protocol fProtocol;
    TempWorkDir fWork; // the current folder: trust files land here
    RecordingDialogs fDialogs;
    ServerFixture fServer;
};

// The behaviour both protocols share.
class ServerTest : public ServerTestBase, public ::testing::TestWithParam<Protocol> {
  protected:
    ServerTest() : ServerTestBase(GetParam()) {}
    void SetUp() override { ASSERT_TRUE(StartServer()) << fServer.Error().toStdString(); }
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerTest, ::testing::Values(Protocol::Ftps, Protocol::Sftp),
                         ProtocolName);

// --- connect ---------------------------------------------------------------------

TEST_P(ServerTest, ConnectListsStartFolderWithLocalTimes)
{
    const QDateTime listed = RecentMinuteUtc();
    MakeServerFile(QStringLiteral("Vantorel_1.QLV"), "entries", listed);
    MakeServerDir(DayFolder);
    SetModified(fServer.DataPath(DayFolder), listed);
    ASSERT_EQ(
        ::symlink("Vantorel_1.QLV", QFile::encodeName(fServer.DataPath("link.QLV")).constData()),
        0);

    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    EXPECT_TRUE(ftp->isConnected());
    EXPECT_TRUE(ftp->LastError().isEmpty());
    EXPECT_EQ(ftp->AktDir(), StartAktDir());
    // Links and the folder's own "." and ".." are not listed.
    EXPECT_EQ(FileNames(ftp->FileList()), QStringList{"Vantorel_1.QLV"});
    EXPECT_EQ(DirNames(ftp->DirList()), QStringList{DayFolder});

    const TFtpFileData *file = ftp->FileList().Items(0);
    const TFtpDirData *dir = ftp->DirList().Items(0);
    EXPECT_EQ(file->Path, ftp->AktDir());
    EXPECT_EQ(dir->Path, ftp->AktDir());
    EXPECT_NEAR(file->LastModify, QDateTimeToDateTime(listed), 1e-7);
    EXPECT_NEAR(dir->LastModify, QDateTimeToDateTime(listed), 1e-7);
    // Local time, not the server's UTC reading: Berlin is one or two hours on.
    const TDateTime utcReading =
        EncodeDateTime(listed.date().year(), listed.date().month(), listed.date().day(),
                       listed.time().hour(), listed.time().minute(), 0);
    EXPECT_NEAR(file->LastModify - utcReading, listed.toLocalTime().offsetFromUtc() / 86400.0,
                1e-7);
    EXPECT_NE(listed.toLocalTime().offsetFromUtc(), 0);

    ftp->Disconnect();
    EXPECT_FALSE(ftp->isConnected());
}

TEST_P(ServerTest, ConnectWithoutListingLeavesListsEmpty)
{
    MakeServerFile(QStringLiteral("a.QLV"), "a");
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(false)) << ftp->LastError().toStdString();
    EXPECT_EQ(ftp->FileList().Count(), 0);
    EXPECT_EQ(ftp->AktDir(), IsFtps() ? StartAktDir() : fServer.DataDir() + u'/');
}

TEST_P(ServerTest, WrongPasswordIsRefusedWithoutShowingIt)
{
    const QString wrong = QStringLiteral("wrong-") + fServer.Password();
    auto ftp = Manager(wrong, QString::number(Port()), StartDir());
    ftp->SetSilentMode(false);
    EXPECT_FALSE(ftp->Connect(true));
    EXPECT_FALSE(ftp->isConnected());
    EXPECT_FALSE(ftp->LastError().isEmpty());
    EXPECT_FALSE(ftp->LastError().contains(NetworkHint)) << ftp->LastError().toStdString();
    ASSERT_EQ(fDialogs.Messages().size(), 1);
    for (const QString &text : {ftp->LastError(), fDialogs.Messages().first()}) {
        EXPECT_FALSE(text.contains(wrong));
        EXPECT_FALSE(text.contains(fServer.Password()));
    }
}

TEST_P(ServerTest, RefusedConnectionAddsNetworkHint)
{
    const QString closedPort = QString::number(ServerFixture::FreePort());
    auto ftp = Manager(fServer.Password(), closedPort, StartDir());
    EXPECT_FALSE(ftp->Connect(true));
    EXPECT_TRUE(ftp->LastError().endsWith(NetworkHint)) << ftp->LastError().toStdString();
    EXPECT_GT(ftp->LastError().size(), NetworkHint.size());
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << "silent mode shows nothing";

    ftp->SetSilentMode(false);
    EXPECT_FALSE(ftp->Connect(true));
    EXPECT_EQ(fDialogs.Messages(), QStringList{ftp->LastError()});
}

TEST_P(ServerTest, PortTextReachesTheServer)
{
    // The server listens on a free port, never a default one; a file only it
    // serves shows that the port text led to it.
    const QString onlyHere = fServer.UserName() + QStringLiteral(".QLV");
    MakeServerFile(onlyHere, "only on this test's server");
    ASSERT_NE(Port(), IsFtps() ? 21 : 22);
    for (const QString &text : {QString::number(Port()), u' ' + QString::number(Port()) + u' '}) {
        auto ftp = Manager(fServer.Password(), text, StartDir());
        EXPECT_EQ(ftp->PortNumber(), Port());
        ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
        EXPECT_EQ(FileNames(ftp->FileList()), QStringList{onlyHere});
    }
}

TEST_P(ServerTest, FixtureNeverTakesAnotherServerForItsOwn)
{
    ForeignListener other(IsFtps() ? QByteArray("220 Some other server ready.\r\n")
                                   : QByteArray("SSH-2.0-SomeOtherServer\r\n"));
    ASSERT_GT(other.Port(), 0);
    StopServer();
    EXPECT_FALSE(StartServer(true, other.Port()));
    EXPECT_TRUE(fServer.Error().contains(QStringLiteral("taken by another server")))
        << fServer.Error().toStdString();

    // On a port of its own choice it starts, and its greeting is its own.
    ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    EXPECT_NE(Port(), other.Port());
    auto ftp = Manager();
    EXPECT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
}

// The error text begins with the sentence; unless the sentence says it all,
// the library's words follow in brackets; network errors end with the hint.
::testing::AssertionResult Told(const QString &text, const QString &sentence, bool withDetail,
                                bool network)
{
    if (!text.startsWith(sentence))
        return ::testing::AssertionFailure()
               << "not told \"" << sentence.toStdString() << "\": " << text.toStdString();
    const QString rest = text.mid(sentence.size());
    if (withDetail && !(rest.startsWith(QStringLiteral(" (")) && rest.indexOf(u')') > 3))
        return ::testing::AssertionFailure() << "no detail: " << text.toStdString();
    if (text.endsWith(NetworkHint) != network)
        return ::testing::AssertionFailure() << "hint " << !network << ": " << text.toStdString();
    return ::testing::AssertionSuccess();
}

TEST_P(ServerTest, FailuresAreToldByKindInGerman)
{
    const QString unreachable = QStringLiteral("Der Server ist nicht erreichbar.");
    const QString noAnswer = QStringLiteral("Der Server antwortet nicht.");
    const QString loginRefused =
        QStringLiteral("Der Server hat die Anmeldung abgelehnt. Prüfen Sie Benutzer und Passwort.");
    const QString encryption =
        QStringLiteral("Die Verschlüsselung des Servers ist veraltet oder wird nicht akzeptiert.");
    const QString keyChanged = IsFtps()
                                   ? QStringLiteral("Das Zertifikat des Servers hat sich "
                                                    "geändert, die Verbindung wurde abgelehnt.")
                                   : QStringLiteral("Der Hostschlüssel des Servers hat sich "
                                                    "geändert, die Verbindung wurde abgelehnt.");
    {
        SCOPED_TRACE("nothing listens on the port");
        auto ftp =
            Manager(fServer.Password(), QString::number(ServerFixture::FreePort()), StartDir());
        EXPECT_FALSE(ftp->Connect(true));
        EXPECT_TRUE(Told(ftp->LastError(), unreachable, true, true));
    }
    {
        SCOPED_TRACE("a listener that never answers");
        const ForeignListener silent;
        ASSERT_GT(silent.Port(), 0);
        const TimeoutsGuard shortened({2, 2});
        auto ftp = Manager(fServer.Password(), QString::number(silent.Port()), StartDir());
        EXPECT_FALSE(ftp->Connect(true));
        EXPECT_TRUE(Told(ftp->LastError(), noAnswer, true, true));
    }
    {
        SCOPED_TRACE("wrong password");
        const QString wrong = QStringLiteral("falsch-") + fServer.Password();
        auto ftp = Manager(wrong, QString::number(Port()), StartDir());
        EXPECT_FALSE(ftp->Connect(true));
        EXPECT_TRUE(Told(ftp->LastError(), loginRefused, true, false));
        EXPECT_FALSE(ftp->LastError().contains(wrong));
    }
    {
        SCOPED_TRACE("changed certificate or host key");
        auto first = Manager();
        ASSERT_TRUE(first->Connect(false)) << first->LastError().toStdString();
        first.reset();
        ASSERT_TRUE(RestartWithNewKey()) << fServer.Error().toStdString();
        auto ftp = Manager();
        EXPECT_FALSE(ftp->Connect(true));
        EXPECT_TRUE(Told(ftp->LastError(), keyChanged, false, false));
    }
    {
        SCOPED_TRACE("encryption the client refuses");
        StopServer();
        fServer.SetRefusedEncryptionOnly(true);
        ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
        auto ftp = Manager();
        EXPECT_FALSE(ftp->Connect(true));
        EXPECT_TRUE(Told(ftp->LastError(), encryption, true, false));
    }
}

// --- folders ---------------------------------------------------------------------

TEST_P(ServerTest, DirExistsConsultsTheLastListingOnly)
{
    MakeServerDir(DayFolder);
    MakeServerDir(QStringLiteral("Abc"));
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();

    const struct {
        const char *name;
        bool exists;
    } cases[] = {
        {"05.03.2024", true},
        {"a/b/05.03.2024", true},
        {"05.03.2024/", false},
        {"5.3.2024", false},
        {"Abc", true},
        {"abc", false},
        {"", false},
        {"/Abc", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ftp->DirExists(QString::fromUtf8(c.name)), c.exists) << c.name;

    MakeServerDir(QStringLiteral("06.03.2024"));
    EXPECT_FALSE(ftp->DirExists(QStringLiteral("06.03.2024"))) << "the server is not asked";
    ftp->OpenDir(QString());
    EXPECT_TRUE(ftp->DirExists(QStringLiteral("06.03.2024")));
}

TEST_P(ServerTest, DayFolderIsCreatedOnce)
{
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ASSERT_FALSE(ftp->DirExists(DayFolder));

    ftp->CreateDir(DayFolder);
    EXPECT_TRUE(ftp->LastError().isEmpty()) << ftp->LastError().toStdString();
    EXPECT_TRUE(QFileInfo(fServer.DataPath(DayFolder)).isDir());

    // The lists are not refreshed: a second call asks the server again, which
    // refuses.
    ftp->CreateDir(DayFolder);
    EXPECT_TRUE(
        ftp->LastError().startsWith(QStringLiteral("Verzeichnis konnte nicht erstellt werden: ")))
        << ftp->LastError().toStdString();

    // Once listed, nothing is sent: the folder removed behind the listing's
    // back stays removed.
    ftp->OpenDir(QString());
    ASSERT_TRUE(ftp->DirExists(DayFolder));
    ASSERT_TRUE(QDir().rmdir(fServer.DataPath(DayFolder)));
    ftp->CreateDir(DayFolder);
    EXPECT_TRUE(ftp->LastError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(fServer.DataPath(DayFolder)));
}

TEST_P(ServerTest, OpenDirEntersFolderAndResetDirReturns)
{
    MakeServerFile(QStringLiteral("root.QLV"), "r");
    MakeServerFile(DayFolder + QStringLiteral("/day.QLV"), "d");
    fServer.GiveToUser(fServer.DataPath(DayFolder));
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();

    ftp->OpenDir(DayFolder);
    EXPECT_EQ(ftp->AktDir(), StartAktDir() + DayFolder + u'/');
    EXPECT_EQ(FileNames(ftp->FileList()), QStringList{"day.QLV"});
    EXPECT_EQ(ftp->FileList().Items(0)->Path + u'/', ftp->AktDir());

    ftp->ResetDir(false);
    EXPECT_EQ(ftp->AktDir(), IsFtps() ? StartAktDir() : fServer.DataDir() + u'/');
    EXPECT_EQ(FileNames(ftp->FileList()), QStringList{"day.QLV"}) << "not listed again";
    ftp->ResetDir(true);
    EXPECT_EQ(FileNames(ftp->FileList()), QStringList{"root.QLV"});

    EXPECT_THROW(ftp->OpenDir(QStringLiteral("no-such-folder")), EFtpError);
}

TEST_P(ServerTest, ExactTimeOfAListedFile)
{
    const QDateTime exact = RecentMinuteUtc().addSecs(17);
    MakeServerFile(DayFolder + QStringLiteral("/Vantorel_x.QLV"), "x", exact);
    MakeServerFile(DayFolder + QStringLiteral("/Vantorel_gone.QLV"), "g", exact);
    fServer.GiveToUser(fServer.DataPath(DayFolder));
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    TFtpFileData listed = *ftp->GetFileData(QStringLiteral("Vantorel_x.QLV"));
    // FTPS lists the minute, SFTP the second.
    EXPECT_EQ(listed.TimePrecisionSecs, IsFtps() ? 60 : 1);
    EXPECT_EQ(ftp->ExactModifiedSecs(listed), exact.toSecsSinceEpoch());
    // Listed less exactly, the server is asked.
    listed.TimePrecisionSecs = 60;
    listed.ModifiedSecs = exact.toSecsSinceEpoch() - 17;
    EXPECT_EQ(ftp->ExactModifiedSecs(listed), exact.toSecsSinceEpoch());
    TFtpFileData gone = *ftp->GetFileData(QStringLiteral("Vantorel_gone.QLV"));
    gone.TimePrecisionSecs = 60;
    ASSERT_TRUE(QFile::remove(fServer.DataPath(DayFolder + QStringLiteral("/Vantorel_gone.QLV"))));
    EXPECT_EQ(ftp->ExactModifiedSecs(gone), -1) << "the server cannot tell";
    EXPECT_TRUE(ftp->LastError().isEmpty()) << ftp->LastError().toStdString();

    // The time a download gives its copy is the same.
    const QString local = fWork.File(QStringLiteral("Vantorel_x.QLV"));
    ASSERT_TRUE(ftp->DownloadFile(QStringLiteral("Vantorel_x.QLV"), local, false))
        << ftp->LastError().toStdString();
    EXPECT_EQ(ModifiedUtc(local), exact);
    EXPECT_EQ(ftp->LastDownloadExactSecs(), exact.toSecsSinceEpoch());
    EXPECT_FALSE(ftp->DownloadFile(QStringLiteral("Vantorel_gone.QLV"), local, false));
    EXPECT_EQ(ftp->LastDownloadExactSecs(), -1) << "nothing was downloaded";

    StopServer();
    EXPECT_THROW(ftp->ExactModifiedSecs(listed), EFtpError)
        << "without an answer no further question is asked";
}

TEST_P(ServerTest, GetFileDataIgnoresCase)
{
    MakeServerFile(QStringLiteral("Vantorel_A.QLV"), "a");
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    const TFtpFileData *found = ftp->GetFileData(QStringLiteral("vantorel_a.qlv"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Filename, QStringLiteral("Vantorel_A.QLV"));
    EXPECT_EQ(ftp->GetFileData(QStringLiteral("Vantorel_B.QLV")), nullptr);
}

TEST_P(ServerTest, ListingOverItsBoundIsRefused)
{
    MakeServerDir(DayFolder);
    for (int i = 0; i < 100; ++i)
        MakeServerFile(DayFolder + QStringLiteral("/Vantorel_%1.QLV").arg(i), "x");
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    {
        const DownloadBoundsGuard lowered({DownloadBounds().maxFileBytes, 0, 2048});
        try {
            ftp->OpenDir(DayFolder);
            ADD_FAILURE() << "listed";
        } catch (const EFtpError &e) {
            EXPECT_EQ(e.ErrorKind(), EFtpError::Kind::TooLarge);
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Die Verzeichnisliste des Servers ist größer als 2 KiB."));
        }
        EXPECT_EQ(ftp->FileList().Count(), 0);
    }
    // Within the bound the same session lists the folder.
    ftp->ResetDir(false);
    ftp->OpenDir(DayFolder);
    EXPECT_EQ(ftp->FileList().Count(), 100);
}

// --- transfers -------------------------------------------------------------------

TEST_P(ServerTest, UploadReplacesServerFile)
{
    MakeServerDir(DayFolder);
    const QString local = fWork.File(QStringLiteral("Vantorel_050324_abc.QLV"));
    WriteFile(local, "first upload");
    SetModified(local, FixedUtc);

    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    ASSERT_TRUE(ftp->UploadFileStream(local)) << ftp->LastError().toStdString();
    const QString onServer =
        fServer.DataPath(DayFolder + QStringLiteral("/Vantorel_050324_abc.QLV"));
    EXPECT_EQ(ReadTestFile(onServer), "first upload");

    WriteFile(local, "second, longer upload of the same name");
    SetModified(local, FixedUtc.addSecs(60));
    ASSERT_TRUE(ftp->UploadFileStream(local)) << ftp->LastError().toStdString();
    EXPECT_TRUE(ftp->LastError().isEmpty());
    EXPECT_EQ(ReadTestFile(onServer), "second, longer upload of the same name");
    // No temporary file is left beside it.
    EXPECT_EQ(FolderContent(fServer.DataPath(DayFolder)), QStringList{"Vantorel_050324_abc.QLV"});
    if (!IsFtps()) {
        EXPECT_EQ(ModifiedUtc(onServer), FixedUtc.addSecs(60))
            << "SFTP sets the server file's time";
    }
}

// Day files of a busy club day (a few hundred KB, more than a connection on
// this machine holds in flight), uploaded again and again in one session:
// every upload is reported done and the server holds its bytes, whole. A TLS
// 1.3 server may send on the data connection after the client handed over
// the last byte (its session ticket, its close_notify); a client that had
// closed the connection by then made the system reset it, the bytes not yet
// sent were lost and the server answered "426 Failure reading network
// stream". Whether the server comes late depends on scheduling: hence many
// uploads.
TEST_P(ServerTest, RepeatedUploadsOfLargerDayFilesArriveWhole)
{
    constexpr int Uploads = 100;
    const qsizetype sizes[] = {200 * 1024, 250 * 1024 + 17, 400 * 1024};
    MakeServerDir(DayFolder);
    const QString name = QStringLiteral("Vantorel_050324_abc.QLV");
    const QString local = fWork.File(name);
    const QString onServer = fServer.DataPath(DayFolder + u'/' + name);
    const QString partial =
        fServer.DataPath(DayFolder + QStringLiteral("/.") + name + QStringLiteral(".part"));
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    int broken = 0;
    QString firstBreak;
    for (int i = 0; i < Uploads; ++i) {
        // Each upload differs from the one before, so that no earlier file
        // on the server passes for it.
        QByteArray data(sizes[i % std::size(sizes)], 0);
        QRandomGenerator(quint32(i))
            .fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        ASSERT_NO_FATAL_FAILURE(WriteFile(local, data));
        const bool uploaded = ftp->UploadFileStream(local);
        if (uploaded && ReadTestFile(onServer) == data)
            continue;
        if (broken++ == 0)
            firstBreak =
                QStringLiteral("upload %1 of %2 bytes: %3; %4 bytes arrived")
                    .arg(i)
                    .arg(data.size())
                    .arg(uploaded ? QStringLiteral("reported done") : ftp->LastError())
                    .arg(QFileInfo(QFileInfo::exists(partial) ? partial : onServer).size());
    }
    EXPECT_EQ(broken, 0) << "of " << Uploads << "; the first: " << firstBreak.toStdString();
    EXPECT_EQ(FolderContent(fServer.DataPath(DayFolder)), QStringList{name});
}

// Uploads, downloads and listings in turn, in one session: each arrives
// whole. Every FTPS data connection has to resume the control connection's
// TLS session (the fixture's server refuses any other and ends the session).
// With TLS 1.3 a resumed session is spent, and an upload's data connection
// is often closed before the server's new ticket arrives on it: the data
// connection after it then had nothing to resume. Whether the ticket comes
// late depends on scheduling: hence many rounds.
TEST_P(ServerTest, RepeatedTransfersInOneSessionAllArrive)
{
    constexpr int Rounds = 20;
    MakeServerDir(DayFolder);
    const QString name = QStringLiteral("Vantorel_050324_abc.QLV");
    const QString local = fWork.File(name);
    const QString back = fWork.File(QStringLiteral("back.QLV"));
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    for (int i = 0; i < Rounds; ++i) {
        // A day file of a quiet day and one of a busy day, each unlike the
        // one before.
        QByteArray data(i % 2 == 0 ? 3 * 1024 + i : 300 * 1024 + i, 0);
        QRandomGenerator(quint32(i))
            .fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        ASSERT_NO_FATAL_FAILURE(WriteFile(local, data));
        ASSERT_TRUE(ftp->UploadFileStream(local))
            << "upload " << i << ": " << ftp->LastError().toStdString();
        ASSERT_EQ(ReadTestFile(fServer.DataPath(DayFolder + u'/' + name)), data) << "upload " << i;
        ASSERT_TRUE(ftp->DownloadFile(name, back, false))
            << "download " << i << ": " << ftp->LastError().toStdString();
        ASSERT_EQ(ReadTestFile(back), data) << "download " << i;
        ftp->OpenDir(QString());
        ASSERT_EQ(FileNames(ftp->FileList()), QStringList{name}) << "listing " << i;
    }
}

TEST_P(ServerTest, NamesWithBlanksAndUmlautsSurvive)
{
    const QString name = QStringLiteral("Prüfung Müller ä.QLV");
    MakeServerDir(QStringLiteral("Flüge 2024"));
    const QString local = fWork.File(name);
    WriteFile(local, "umlauts");
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ASSERT_TRUE(ftp->DirExists(QStringLiteral("Flüge 2024")));
    ftp->OpenDir(QStringLiteral("Flüge 2024"));
    ASSERT_TRUE(ftp->UploadFileStream(local)) << ftp->LastError().toStdString();
    EXPECT_EQ(ReadTestFile(fServer.DataPath(QStringLiteral("Flüge 2024/") + name)), "umlauts");
    ftp->OpenDir(QString());
    EXPECT_EQ(FileNames(ftp->FileList()), QStringList{name});
    const QString back = fWork.File(QStringLiteral("back.QLV"));
    ASSERT_TRUE(ftp->DownloadFile(name, back, false)) << ftp->LastError().toStdString();
    EXPECT_EQ(ReadTestFile(back), "umlauts");
}

// A name beginning with U+FEFF (its UTF-8 bytes are those of a byte-order
// mark) is listed and fetched under that very name, beside the file of the
// name without it.
TEST_P(ServerTest, ANameBeginningWithU_FEFFIsListedAndFetchedAsItIs)
{
    const QString name = QChar(0xFEFF) + QStringLiteral("Vantorel_x.QLV");
    MakeServerDir(DayFolder);
    MakeServerFile(DayFolder + u'/' + name, "mit dem Zeichen");
    MakeServerFile(DayFolder + QStringLiteral("/Vantorel_x.QLV"), "ohne");
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    EXPECT_EQ(FileNames(ftp->FileList()), (QStringList{QStringLiteral("Vantorel_x.QLV"), name}));
    const QString local = fWork.File(QStringLiteral("back.QLV"));
    ASSERT_TRUE(ftp->DownloadFile(name, local, false)) << ftp->LastError().toStdString();
    EXPECT_EQ(ReadTestFile(local), "mit dem Zeichen");
}

TEST_P(ServerTest, UploadOfMissingLocalFileFails)
{
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->SetSilentMode(false);
    EXPECT_FALSE(ftp->UploadFileStream(fWork.File(QStringLiteral("missing.QLV"))));
    EXPECT_TRUE(ftp->LastError().startsWith(QStringLiteral("Fehler beim Upload: ")))
        << ftp->LastError().toStdString();
    EXPECT_EQ(fDialogs.Messages(), QStringList{ftp->LastError()})
        << "a local error is not the client's";
}

TEST_P(ServerTest, DownloadReplacesLocalFileAndTakesServerTime)
{
    MakeServerFile(DayFolder + QStringLiteral("/Vantorel_x.QLV"), "from the server", FixedUtc);
    fServer.GiveToUser(fServer.DataPath(DayFolder));
    const QString local = fWork.File(QStringLiteral("import/Vantorel_x.QLV"));
    WriteFile(local, "old local copy, longer than the new one");

    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    ASSERT_TRUE(ftp->DownloadFile(QStringLiteral("Vantorel_x.QLV"), local, false))
        << ftp->LastError().toStdString();
    EXPECT_EQ(ReadTestFile(local), "from the server");
    EXPECT_EQ(ModifiedUtc(local), FixedUtc);
    EXPECT_TRUE(QFileInfo::exists(fServer.DataPath(DayFolder + QStringLiteral("/Vantorel_x.QLV"))));
    EXPECT_EQ(FolderContent(fWork.File(QStringLiteral("import"))), QStringList{"Vantorel_x.QLV"});

    ASSERT_TRUE(ftp->DownloadFile(QStringLiteral("Vantorel_x.QLV"), local, true))
        << ftp->LastError().toStdString();
    EXPECT_FALSE(
        QFileInfo::exists(fServer.DataPath(DayFolder + QStringLiteral("/Vantorel_x.QLV"))));
}

TEST_P(ServerTest, FailedDownloadKeepsLocalFile)
{
    const QString local = fWork.File(QStringLiteral("import/Vantorel_y.QLV"));
    WriteFile(local, "keep me");
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    EXPECT_FALSE(ftp->DownloadFile(QStringLiteral("Vantorel_y.QLV"), local, false));
    EXPECT_TRUE(ftp->LastError().startsWith(QStringLiteral("Fehler beim Download: Vantorel_y.QLV: ")))
        << "the file is named: " << ftp->LastError().toStdString();
    EXPECT_FALSE(ftp->LastError().contains(NetworkHint));
    EXPECT_FALSE(ftp->LastDownloadLostServer()) << "the server answers: its other files may come";
    EXPECT_EQ(ReadTestFile(local), "keep me");
    EXPECT_EQ(FolderContent(fWork.File(QStringLiteral("import"))), QStringList{"Vantorel_y.QLV"});
}

TEST_P(ServerTest, ServerStoppedDuringUploadGivesClearErrorAndKeepsFiles)
{
    MakeServerDir(DayFolder);
    const QString local = fWork.File(QStringLiteral("Vantorel_big.ZIP"));
    WriteFile(local, RandomBytes(24 * 1024 * 1024));
    const QByteArray hashBefore = Sha256Of(local);
    const qint64 sizeBefore = QFileInfo(local).size();

    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    bool stopped = false;
    ftp->SetTransferObserver([&](qint64 bytes) {
        if (!stopped && bytes > 0) {
            stopped = true;
            StopServer();
        }
    });
    EXPECT_FALSE(ftp->UploadFileStream(local));
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(ftp->LastError().startsWith(QStringLiteral("Fehler beim Upload: ")))
        << ftp->LastError().toStdString();
    EXPECT_TRUE(ftp->LastError().endsWith(NetworkHint)) << "the connection broke";
    EXPECT_GT(ftp->LastError().size(),
              QStringLiteral("Fehler beim Upload: ").size() + NetworkHint.size() + 5);
    EXPECT_EQ(Sha256Of(local), hashBefore);
    EXPECT_EQ(QFileInfo(local).size(), sizeBefore);
    // Nothing half-written under the real name for others to download.
    EXPECT_FALSE(
        QFileInfo::exists(fServer.DataPath(DayFolder + QStringLiteral("/Vantorel_big.ZIP"))));

    // Back up again, the next run uploads the whole file.
    ASSERT_TRUE(StartServer(true, Port())) << fServer.Error().toStdString();
    auto again = Manager();
    ASSERT_TRUE(again->Connect(true)) << again->LastError().toStdString();
    again->OpenDir(DayFolder);
    ASSERT_TRUE(again->UploadFileStream(local)) << again->LastError().toStdString();
    EXPECT_EQ(Sha256Of(fServer.DataPath(DayFolder + QStringLiteral("/Vantorel_big.ZIP"))),
              hashBefore);
}

TEST_P(ServerTest, ServerStoppedDuringDownloadKeepsLocalFile)
{
    MakeServerFile(DayFolder + QStringLiteral("/Vantorel_big.ZIP"), RandomBytes(24 * 1024 * 1024));
    fServer.GiveToUser(fServer.DataPath(DayFolder));
    const QString local = fWork.File(QStringLiteral("import/Vantorel_big.ZIP"));
    WriteFile(local, "earlier copy");

    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    bool stopped = false;
    ftp->SetTransferObserver([&](qint64 bytes) {
        if (!stopped && bytes > 0) {
            stopped = true;
            StopServer();
        }
    });
    EXPECT_FALSE(ftp->DownloadFile(QStringLiteral("Vantorel_big.ZIP"), local, false));
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(ftp->LastError().startsWith(QStringLiteral("Fehler beim Download: ")))
        << ftp->LastError().toStdString();
    EXPECT_TRUE(ftp->LastError().endsWith(NetworkHint)) << ftp->LastError().toStdString();
    EXPECT_TRUE(ftp->LastDownloadLostServer()) << "no further file is asked for";
    EXPECT_EQ(ReadTestFile(local), "earlier copy");
    EXPECT_EQ(FolderContent(fWork.File(QStringLiteral("import"))), QStringList{"Vantorel_big.ZIP"});
}

// --- cancel ------------------------------------------------------------------------

// Far below the time limits of the sessions below (a minute), which alone
// would end a step that a cancel does not reach.
constexpr auto kCancelBound = std::chrono::seconds(10);
const QString kCancelled = QStringLiteral("The transfer was cancelled");

// Runs the step on a thread of its own, cancels through the token once the
// step is blocked, and tells whether the step has then ended within the
// bound.
::testing::AssertionResult EndsWhenCancelled(const std::function<void()> &step,
                                             const std::function<bool()> &blocked,
                                             TFtpCancel &cancel)
{
    std::future<void> done = std::async(std::launch::async, step);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!blocked()) {
        if (done.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready)
            return ::testing::AssertionFailure() << "the step ended before it was blocked";
        if (std::chrono::steady_clock::now() > giveUp) {
            cancel.Cancel();
            return ::testing::AssertionFailure() << "the step never got blocked";
        }
    }
    cancel.Cancel();
    if (done.wait_for(kCancelBound) != std::future_status::ready)
        return ::testing::AssertionFailure() << "the cancel did not end the step";
    return ::testing::AssertionSuccess();
}

// A connect that waits for the server's first words, or for its answer
// after them, ends at the cancel; so does every later step of the session,
// without a word to the server.
TEST_P(ServerTest, CancelEndsAConnectThatWaitsForTheServer)
{
    const TimeoutsGuard minute({60, 60});
    const struct {
        const char *name;
        QByteArray greeting;
    } cases[] = {
        {"a listener that never answers", {}},
        {"a server that greets and then stalls",
         IsFtps() ? QByteArray("220 Vantorel test\r\n") : QByteArray("SSH-2.0-OpenSSH_9.2\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ForeignListener server(c.greeting);
        ASSERT_GT(server.Port(), 0);
        auto ftp = Manager(fServer.Password(), QString::number(server.Port()), StartDir());
        const auto cancel = std::make_shared<TFtpCancel>();
        ftp->SetCancel(cancel);
        bool connected = true;
        EXPECT_TRUE(EndsWhenCancelled([&] { connected = ftp->Connect(true); },
                                      [&] { return server.HasClient(); }, *cancel));
        EXPECT_FALSE(connected);
        EXPECT_EQ(ftp->LastError(), kCancelled) << "no network hint: nothing is wrong with it";

        const ForeignListener next(c.greeting);
        auto again = Manager(fServer.Password(), QString::number(next.Port()), StartDir());
        again->SetCancel(cancel);
        bool reconnected = true;
        EXPECT_TRUE(EndsWhenCancelled([&] { reconnected = again->Connect(true); },
                                      [] { return true; }, *cancel));
        EXPECT_FALSE(reconnected);
        EXPECT_FALSE(next.HasClient());
    }
}

// A lookup of the server's name that hangs on a dead link ends at the
// cancel too, without waiting for the lookup.
TEST_P(ServerTest, CancelEndsAConnectThatWaitsForTheNameLookup)
{
    const TimeoutsGuard minute({60, 60});
    const ReleaseHangingLookups release;
    TFtpManager ftp(IsFtps(), QString::fromLatin1(kHangingHost), fServer.UserName(),
                    fServer.Password(), QString::number(Port()), StartDir());
    ftp.SetSilentMode(true);
    const auto cancel = std::make_shared<TFtpCancel>();
    ftp.SetCancel(cancel);
    const int before = HangingLookupsStarted();
    bool connected = true;
    EXPECT_TRUE(EndsWhenCancelled([&] { connected = ftp.Connect(true); },
                                  [&] { return HangingLookupsStarted() > before; }, *cancel));
    EXPECT_FALSE(connected);
    EXPECT_EQ(ftp.LastError(), kCancelled);
}

// The server hangs in the middle of an upload: the cancel ends it, and the
// server holds nothing under the file's name (at most the hidden partial
// file, which the next upload replaces).
TEST_P(ServerTest, CancelEndsAnUploadToAServerThatHangs)
{
    const TimeoutsGuard minute({60, 60});
    MakeServerDir(DayFolder);
    const QString local = fWork.File(QStringLiteral("Vantorel_big.ZIP"));
    WriteFile(local, RandomBytes(24 * 1024 * 1024));
    auto ftp = Manager();
    const auto cancel = std::make_shared<TFtpCancel>();
    ftp->SetCancel(cancel);
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    std::atomic<bool> frozen{false};
    ftp->SetTransferObserver([&](qint64 bytes) {
        if (!frozen && bytes > 0) {
            IsFtps() ? fServer.FreezeFtps() : fServer.FreezeSftp();
            frozen = true;
        }
    });
    bool uploaded = true;
    EXPECT_TRUE(EndsWhenCancelled([&] { uploaded = ftp->UploadFileStream(local); },
                                  [&] { return frozen.load(); }, *cancel));
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(ftp->LastError(), QStringLiteral("Fehler beim Upload: ") + kCancelled);
    for (const QString &name : FolderContent(fServer.DataPath(DayFolder)))
        EXPECT_EQ(name, QStringLiteral(".Vantorel_big.ZIP.part"));
}

// The server fails when the file is asked for: the connection breaks, or
// the server stops answering. The failure names the file and tells that the
// server is lost. An SFTP session is over then: it never waits for that
// server again, even once it answers, and tells the cause at once.
TEST_P(ServerTest, ServerFailingAtAFileIsToldByName)
{
    // Only the wait for an answer is shortened: a loaded machine may take
    // longer than that to connect.
    const TimeoutsGuard shortened({20, 2});
    const struct {
        const char *name;
        int signal;
        const char *sentence;
        EFtpError::Kind kind;
    } cases[] = {
        {"the connection breaks", SIGKILL, "Die Verbindung zum Server wurde unterbrochen.",
         EFtpError::Kind::ConnectionLost},
        {"the server stops answering", SIGSTOP, "Der Server antwortet nicht.",
         EFtpError::Kind::NoAnswer},
    };
    MakeServerFile(DayFolder + QStringLiteral("/Vantorel_z.QLV"), "z");
    const QString local = fWork.File(QStringLiteral("import/Vantorel_z.QLV"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(local).path()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto ftp = Manager();
        ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
        ftp->OpenDir(DayFolder);
        const OpenTrap trap(fServer.DataPath(DayFolder), [](const QString &) { return true; },
                            [&](int, const QString &) {
                                IsFtps() ? fServer.SignalFtps(c.signal) : fServer.SignalSftp(c.signal);
                            });
        ASSERT_TRUE(trap.IsSet()) << trap.Error().toStdString();

        EXPECT_FALSE(ftp->DownloadFile(QStringLiteral("Vantorel_z.QLV"), local, false));

        EXPECT_EQ(trap.Sprung(), 1);
        EXPECT_TRUE(Told(ftp->LastError(),
                         QStringLiteral("Fehler beim Download: Vantorel_z.QLV: ") + QString::fromUtf8(c.sentence),
                         true, true));
        EXPECT_TRUE(ftp->LastDownloadLostServer());
        EXPECT_EQ(ftp->LastDownloadNoAnswer(), c.kind == EFtpError::Kind::NoAnswer);
        EXPECT_FALSE(ftp->LastDownloadRefused());
        EXPECT_FALSE(QFileInfo::exists(local));
        if (!IsFtps()) {
            EXPECT_FALSE(ftp->isConnected());
            fServer.SignalSftp(SIGCONT);
            try {
                ftp->OpenDir(QString());
                ADD_FAILURE() << "a session that is over lists nothing";
            } catch (const EFtpError &e) {
                EXPECT_EQ(e.ErrorKind(), c.kind) << e.Message().toStdString();
            }
        }
    }
}

TEST_P(ServerTest, DownloadsOverTheBoundsAreRefusedAndLeaveNothing)
{
    constexpr qint64 bound = qint64(4) << 20;
    const QString import = fWork.File(QStringLiteral("import"));
    ASSERT_TRUE(QDir().mkpath(import));
    const qint64 available = QStorageInfo(import).bytesAvailable();
    ASSERT_GT(available, 0);
    const struct {
        const char *name;
        qint64 size;     // on the server when the download starts
        qint64 growBy;   // appended while the file is read
        qint64 keepFree; // free space the download must leave
        const char *why;
    } cases[] = {
        {"over.ZIP", 3 * bound, 0, 0, "Die Datei ist größer als 4 MiB und wurde nicht geladen."},
        // Announced within the bound; the server goes on sending (the
        // clients read ahead up to about a MiB: the growth comes before).
        {"grows.ZIP", bound * 3 / 4, 2 * bound, 0,
         "Die Datei ist größer als 4 MiB und wurde nicht geladen."},
        {"full.QLV", 4096, 0, available + (qint64(1) << 30),
         "Zu wenig freier Speicherplatz: es müssen"},
    };
    MakeServerDir(DayFolder);
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        const QString onServer = fServer.DataPath(DayFolder + u'/' + name);
        MakeServerFile(DayFolder + u'/' + name, RandomBytes(c.size));
        const DownloadBoundsGuard lowered({bound, c.keepFree});
        qint64 most = 0;
        bool grown = false;
        ftp->SetTransferObserver([&](qint64 bytes) {
            most = std::max(most, bytes);
            if (c.growBy > 0 && !grown && bytes > 0) {
                grown = true;
                QFile file(onServer);
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write(RandomBytes(c.growBy));
            }
        });

        const bool loaded = ftp->DownloadFile(name, import + u'/' + name, false);

        EXPECT_LE(most, bound + FtpTransferChunk) << "the transfer stops at the bound";
        EXPECT_EQ(grown, c.growBy > 0);
        if (IsFtps() && c.growBy > 0) {
            // The FTPS client takes no more than the size the server
            // announced at the start, and closes. A server that is still
            // sending the rest then reports the transfer as broken (426),
            // which depends on how much of it the connection had taken: a
            // lost connection, with nothing left behind.
            if (loaded) {
                EXPECT_EQ(QFileInfo(import + u'/' + name).size(), c.size);
                QFile::remove(import + u'/' + name);
            } else {
                EXPECT_TRUE(ftp->LastDownloadLostServer()) << ftp->LastError().toStdString();
                EXPECT_TRUE(ftp->LastError().contains(QStringLiteral("426"))) << ftp->LastError().toStdString();
                EXPECT_TRUE(FolderContent(import).isEmpty())
                    << FolderContent(import).join(", ").toStdString();
            }
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(ftp->LastDownloadRefused());
        const QString expected = QStringLiteral("Fehler beim Download: ") + name +
                                 QStringLiteral(": ") + QString::fromUtf8(c.why);
        EXPECT_TRUE(ftp->LastError().startsWith(expected)) << ftp->LastError().toStdString();
        EXPECT_FALSE(ftp->LastError().contains(NetworkHint));
        EXPECT_TRUE(FolderContent(import).isEmpty())
            << FolderContent(import).join(", ").toStdString();
    }

    // The session goes on: a file within the bounds arrives whole.
    ftp->SetTransferObserver({});
    const DownloadBoundsGuard lowered({bound, 0});
    const QByteArray small = RandomBytes(bound / 4);
    MakeServerFile(DayFolder + QStringLiteral("/small.QLV"), small);
    ASSERT_TRUE(ftp->DownloadFile(QStringLiteral("small.QLV"),
                                  import + QStringLiteral("/small.QLV"), false))
        << ftp->LastError().toStdString();
    EXPECT_FALSE(ftp->LastDownloadRefused());
    EXPECT_EQ(ReadTestFile(import + QStringLiteral("/small.QLV")), small);
}

// --- file operations -------------------------------------------------------------

TEST_P(ServerTest, RenameAndDeleteFiles)
{
    MakeServerFile(DayFolder + QStringLiteral("/a.QLV"), "a");
    fServer.GiveToUser(fServer.DataPath(DayFolder));
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);

    ftp->RenameFile(QStringLiteral("a.QLV"), QStringLiteral("b.QLV"));
    EXPECT_TRUE(ftp->LastError().isEmpty()) << ftp->LastError().toStdString();
    EXPECT_EQ(FolderContent(fServer.DataPath(DayFolder)), QStringList{"b.QLV"});
    ftp->DelFile(QStringLiteral("b.QLV"));
    EXPECT_TRUE(ftp->LastError().isEmpty()) << ftp->LastError().toStdString();
    EXPECT_TRUE(FolderContent(fServer.DataPath(DayFolder)).isEmpty());

    ftp->SetSilentMode(false);
    ftp->DelFile(QStringLiteral("missing.QLV"));
    EXPECT_TRUE(ftp->LastError().startsWith(QStringLiteral("Fehler beim Löschen: ")))
        << ftp->LastError().toStdString();
    // SFTP reports the client's error first, then the operation's.
    ASSERT_EQ(fDialogs.Messages().size(), IsFtps() ? 1 : 2);
    EXPECT_EQ(fDialogs.Messages().last(), ftp->LastError());
    if (!IsFtps()) {
        EXPECT_TRUE(fDialogs.Messages().first().startsWith(QStringLiteral("Client Error: ")));
    }

    ftp->SetSilentMode(true);
    ftp->RenameFile(QStringLiteral("missing.QLV"), QStringLiteral("c.QLV"));
    EXPECT_TRUE(ftp->LastError().startsWith(QStringLiteral("Fehler Rename File: ")))
        << ftp->LastError().toStdString();
}

TEST_P(ServerTest, NameWithLineBreakIsNoCommand)
{
    MakeServerFile(QStringLiteral("keep.QLV"), "k");
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->DelFile(QStringLiteral("x.QLV\r\nDELE keep.QLV"));
    EXPECT_TRUE(ftp->LastError().startsWith(QStringLiteral("Fehler beim Löschen: ")))
        << ftp->LastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(fServer.DataPath(QStringLiteral("keep.QLV"))));
}

// --- trust -----------------------------------------------------------------------

TEST_P(ServerTest, ServerKeyIsRememberedAndAChangedOneRefused)
{
    auto first = Manager();
    ASSERT_TRUE(first->Connect(true)) << first->LastError().toStdString();
    first->Disconnect();
    const QByteArray remembered = ReadTestFile(TrustFile());
    ASSERT_EQ(remembered.count('\n'), 1) << remembered.toStdString();
    EXPECT_TRUE(remembered.contains(QByteArray::number(Port())));

    // The entry as OpenSSH and OpenSSL see the server's key.
    if (IsFtps()) {
        const QString pin =
            Shell(QStringLiteral("openssl x509 -pubkey -noout -in '%1' | openssl pkey -pubin "
                                 "-outform der | openssl dgst -sha256 -binary | base64")
                      .arg(fServer.CertificateFile()));
        EXPECT_EQ(remembered,
                  QStringLiteral("127.0.0.1:%1 sha256//%2\n").arg(Port()).arg(pin).toUtf8());
    } else {
        const QString found =
            Shell(QStringLiteral("ssh-keygen -F '[127.0.0.1]:%1' -f '%2' | grep -v '^#'")
                      .arg(Port())
                      .arg(TrustFile()));
        const QString publicKey =
            QString::fromUtf8(ReadTestFile(fServer.HostKeyFile())).section(u' ', 0, 1);
        EXPECT_EQ(found, QStringLiteral("[127.0.0.1]:%1 ").arg(Port()) + publicKey);
    }

    auto second = Manager();
    ASSERT_TRUE(second->Connect(true)) << second->LastError().toStdString();
    second->Disconnect();
    EXPECT_EQ(ReadTestFile(TrustFile()), remembered) << "a known key is not added again";

    ASSERT_TRUE(RestartWithNewKey()) << fServer.Error().toStdString();
    auto third = Manager();
    EXPECT_FALSE(third->Connect(true));
    EXPECT_FALSE(third->isConnected());
    EXPECT_TRUE(third->LastError().contains(
        QStringLiteral("hat sich geändert, die Verbindung wurde abgelehnt.")))
        << third->LastError().toStdString();
    EXPECT_TRUE(third->LastError().contains(TrustFile())) << "says where the key is kept";
    EXPECT_TRUE(third->LastError().contains(QStringLiteral("Zugangsdaten erneut")))
        << "says how to trust the new key";
    EXPECT_FALSE(third->LastError().contains(NetworkHint));
    EXPECT_EQ(ReadTestFile(TrustFile()), remembered);

    // Forgotten, the server's new key is trusted on the next contact and kept.
    TFtpTrustStore().Forget(QStringLiteral("127.0.0.1"), Port());
    auto fourth = Manager();
    ASSERT_TRUE(fourth->Connect(true)) << fourth->LastError().toStdString();
    fourth->Disconnect();
    const QByteArray renewed = ReadTestFile(TrustFile());
    EXPECT_EQ(renewed.count('\n'), 1) << renewed.toStdString();
    EXPECT_NE(renewed, remembered);
    auto fifth = Manager();
    EXPECT_TRUE(fifth->Connect(false)) << fifth->LastError().toStdString();
}

TEST_P(ServerTest, TrustFolderCanBeChosen)
{
    const QString folder = fWork.File(QStringLiteral("trust"));
    auto ftp = Manager();
    ftp->SetTrustFolder(folder);
    ASSERT_TRUE(ftp->Connect(false)) << ftp->LastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QFileInfo(TrustFile()).fileName())));
    EXPECT_FALSE(QFileInfo::exists(TrustFile()));
}

// A server met for the first time on a full disk: its key cannot be kept, so
// the connection is refused with the reason, and the trust file keeps every
// line it had; forgetting a server cannot empty it either.
TEST_P(ServerTest, AKeyThatCannotBeKeptOnAFullDiskRefusesTheServerAndLosesNoOther)
{
    TSmallDisk disk(fWork.Path());
    ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString();
    // The keys of two other servers: this server's, under other addresses.
    auto first = Manager();
    ASSERT_TRUE(first->Connect(false)) << first->LastError().toStdString();
    first->Disconnect();
    const QByteArray line = ReadTestFile(TrustFile());
    const QByteArray other = QByteArray(line).replace("127.0.0.1", "192.0.2.7") +
                             QByteArray(line).replace("127.0.0.1", "192.0.2.8");
    ASSERT_TRUE(WriteTestFile(TrustFile(), other));
    ASSERT_TRUE(disk.Fill()) << disk.Error().toStdString();
    const auto before = disk.Snapshot();

    auto ftp = Manager();
    EXPECT_FALSE(ftp->Connect(false));
    EXPECT_TRUE(ftp->LastError().startsWith(TrustFile() + QStringLiteral(": ")))
        << ftp->LastError().toStdString();
    EXPECT_TRUE(ftp->LastError().endsWith(qt_error_string(ENOSPC)))
        << ftp->LastError().toStdString();
    EXPECT_THROW(TFtpTrustStore().Forget(QStringLiteral("192.0.2.8"), Port()), std::runtime_error);
    EXPECT_EQ(disk.Snapshot(), before) << "the trust file as it was, nothing left behind";

    disk.Empty();
    auto again = Manager();
    ASSERT_TRUE(again->Connect(false)) << again->LastError().toStdString();
    EXPECT_TRUE(ReadTestFile(TrustFile()).startsWith(other));
}

// --- one protocol only -----------------------------------------------------------

class SftpTest : public ServerTestBase, public ::testing::Test {
  protected:
    SftpTest() : ServerTestBase(Protocol::Sftp) {}
};

TEST_F(SftpTest, KeyboardInteractiveAnswersOnlyTheRememberedPrompt)
{
    ASSERT_TRUE(StartServer(false)) << fServer.Error().toStdString();
    const struct {
        const char *prompt; // nullptr: password authentication
        bool connects;
    } cases[] = {
        {"password: ", true}, // PAM asks "Password: "
        {"PASSWORD: ", true}, {"Passwort:", false},
        {"Password:", false}, {nullptr, false}, // the server offers no password authentication
    };
    for (const auto &c : cases) {
        auto ftp = Manager();
        if (c.prompt)
            ftp->SetSFTP_KeyboardInteractive(QString::fromUtf8(c.prompt));
        EXPECT_EQ(ftp->Connect(true), c.connects)
            << (c.prompt ? c.prompt : "password") << ": " << ftp->LastError().toStdString();
    }
}

TEST_F(SftpTest, StartFolderIsResolvedByTheServer)
{
    ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    MakeServerDir(QStringLiteral("sub"));
    const struct {
        QString dir;
        QString aktDir;
    } cases[] = {
        {fServer.DataDir() + QStringLiteral("/sub/.."), fServer.DataDir() + u'/'},
        {fServer.DataDir() + QStringLiteral("/sub"), fServer.DataDir() + QStringLiteral("/sub/")},
        {QString(), fServer.DataDir() + u'/'},                                // the user's home
        {QStringLiteral("sub"), fServer.DataDir() + QStringLiteral("/sub/")}, // below the home
    };
    for (const auto &c : cases) {
        auto ftp = Manager(fServer.Password(), QString::number(Port()), c.dir);
        ASSERT_TRUE(ftp->Connect(false))
            << c.dir.toStdString() << ": " << ftp->LastError().toStdString();
        EXPECT_EQ(ftp->AktDir(), c.aktDir) << c.dir.toStdString();
        ftp->ResetDir(false);
        EXPECT_EQ(ftp->AktDir(), c.aktDir) << c.dir.toStdString();
    }
}

class FtpsTest : public ServerTestBase, public ::testing::Test {
  protected:
    FtpsTest() : ServerTestBase(Protocol::Ftps) {}
};

TEST_F(FtpsTest, SessionStartsInTheLoginFolder)
{
    ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    MakeServerDir(QStringLiteral("elsewhere"));
    auto ftp = Manager(fServer.Password(), QString::number(Port()), QStringLiteral("/elsewhere"));
    ftp->SetSFTP_KeyboardInteractive(QStringLiteral("Password: ")); // no effect here
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    EXPECT_EQ(ftp->AktDir(), QStringLiteral("/"));
    EXPECT_EQ(DirNames(ftp->DirList()), QStringList{"elsewhere"});
    ftp->OpenDir(QStringLiteral("elsewhere"));
    ftp->ResetDir(true);
    EXPECT_EQ(ftp->AktDir(), QStringLiteral("/"));
    EXPECT_EQ(DirNames(ftp->DirList()), QStringList{"elsewhere"});
}

// A server that does not tell a file's time to the second: the copy takes
// the listed minute, and the download says that it is no exact time.
TEST_F(FtpsTest, WithoutExactTimesADownloadTellsNone)
{
    fServer.SetFtpsWithoutExactTimes(true);
    ASSERT_TRUE(StartServer()) << fServer.Error().toStdString();
    const QDateTime exact = RecentMinuteUtc().addSecs(17);
    MakeServerFile(DayFolder + QStringLiteral("/Vantorel_x.QLV"), "x", exact);
    fServer.GiveToUser(fServer.DataPath(DayFolder));
    auto ftp = Manager();
    ASSERT_TRUE(ftp->Connect(true)) << ftp->LastError().toStdString();
    ftp->OpenDir(DayFolder);
    const QString local = fWork.File(QStringLiteral("Vantorel_x.QLV"));
    ASSERT_TRUE(ftp->DownloadFile(QStringLiteral("Vantorel_x.QLV"), local, false))
        << ftp->LastError().toStdString();
    EXPECT_EQ(ModifiedUtc(local), exact.addSecs(-17));
    EXPECT_EQ(ftp->LastDownloadExactSecs(), -1);
}

// --- without a server ------------------------------------------------------------

TEST(FtpManagerTest, PortTextGivesPortOrDefault)
{
    const struct {
        const char *text;
        int ftps;
        int sftp;
    } cases[] = {
        {"2121", 2121, 2121}, {"", 21, 22},  {"abc", 21, 22},   {"21x", 21, 22},
        {" 990 ", 990, 990},  {"0", 21, 22}, {"70000", 21, 22},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TFtpManager(true, "h", "u", "p", text, "/").PortNumber(), c.ftps) << c.text;
        EXPECT_EQ(TFtpManager(false, "h", "u", "p", text, "/").PortNumber(), c.sftp) << c.text;
    }
}

TEST(FtpManagerTest, AktDirEndsWithOneSeparator)
{
    const struct {
        const char *dir;
        const char *aktDir;
    } cases[] = {{"/data", "/data/"}, {"/data/", "/data/"}, {"\\data\\", "\\data\\"}, {"/", "/"}};
    for (const auto &c : cases)
        EXPECT_EQ(TFtpManager(false, "h", "u", "p", "", QString::fromUtf8(c.dir)).AktDir(),
                  QString::fromUtf8(c.aktDir));
}

TEST(FtpManagerTest, NothingIsSentBeforeConnect)
{
    TFtpManager ftp(true, "127.0.0.1", "u", "p", "1", "/");
    EXPECT_FALSE(ftp.isConnected());
    EXPECT_TRUE(ftp.LastError().isEmpty());
    EXPECT_FALSE(ftp.DirExists(DayFolder));
    EXPECT_EQ(ftp.GetFileData(QStringLiteral("x")), nullptr);
}

TEST(FtpManagerTest, ASetUpFailureStaysTheCauseAtConnect)
{
    RecordingDialogs dialogs;
    const QString cause = QStringLiteral("Fehler Create FTPS Client: ");
    for (const bool ftps : {true, false}) {
        SCOPED_TRACE(ftps ? "FTPS" : "SFTP");
        dialogs.Clear();
        // A host name that would end a command or URL line is refused.
        TFtpManager ftp(ftps, "127.0.0.1\r\nQUIT", "u", "p", "", "/");
        EXPECT_TRUE(ftp.LastError().startsWith(cause)) << ftp.LastError().toStdString();
        EXPECT_FALSE(ftp.Connect(true));
        EXPECT_FALSE(ftp.isConnected());
        EXPECT_TRUE(ftp.LastError().startsWith(cause)) << ftp.LastError().toStdString();
        EXPECT_EQ(dialogs.Messages(), (QStringList{ftp.LastError(), ftp.LastError()}));
    }
}

TEST(FtpManagerTest, MakeCopyFromAppendsCopies)
{
    TListOfFtpDirData source;
    source.Add(std::make_unique<TFtpDirData>(TFtpDirData{"/", "01.03.2024", 45352.5}));
    source.Add(std::make_unique<TFtpDirData>(TFtpDirData{"/", "02.03.2024", 45353.25}));
    TListOfFtpDirData target;
    target.Add(std::make_unique<TFtpDirData>(TFtpDirData{"/x", "old", 1}));
    target.MakeCopyFrom(source);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(target.Items(0)->Dirname, QStringLiteral("old"));
    EXPECT_EQ(target.Items(2)->Dirname, QStringLiteral("02.03.2024"));
    EXPECT_EQ(target.Items(2)->LastModify, 45353.25);
    EXPECT_NE(target.Items(1), source.Items(0)) << "copies, not the same objects";
    source.Clear();
    EXPECT_EQ(target.Items(1)->Path, QStringLiteral("/"));
}

} // namespace
