// Two installations and real servers: one exports and uploads, the other
// downloads and imports; the export run's upload site by site; and servers
// that drop the connection.
#include "SFTPImporter.h"

#include "DbConnection.h"
#include "DbQuery.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// "Today" of every test: 5 March 2024, 10:30.
const TDateTime kNow = EncodeDateTime(2024, 3, 5, 10, 30, 0);
// Runs two installations, each in its own temporary folder, against local FTPS and SFTP servers
// from a shared fixture. One saves entries, exports them and uploads them; the other downloads a
// day folder, imports it, and the logbook rows of both are compared column by column.
// Installation::Use enters its folder before each call, and CurrentFolderGuard, the fixtures'
// first member, returns the process to its starting folder once both installations are gone. A
// pinned clock fixes the day, so day folders and file names can be predicted. DroppingServer and a
// silent listener play servers that close at once or never answer, for failure texts, cancelling
// and files kept for later.
const TDateTime kToday = EncodeDate(2024, 3, 5);
// The day folder of kToday in day.month.year form; UploadedFiles and the partial-file test look
// for it on the server, so it has to change together with kToday.
const QString kTodayFolder = QStringLiteral("05.03.2024");
// The exact resultStr of a good upload. Tests compare it for equality, so a run that also reports
// left-out entries adds lines after it, as in UploadWithAnEntryLeftOutSaysSo.
const QString kUploaded = QStringLiteral("Upload erfolgreich");

// The EndToEnd parameter. It picks which server the fixture starts, which port Access uses and
// whether UseFTPS is set.
enum class Protocol { Ftps, Sftp };

// Names the parameterized cases so gtest shows them as .../FTPS and .../SFTP instead of an index.
std::string ProtocolName(const ::testing::TestParamInfo<Protocol> &info)
{
    return info.param == Protocol::Ftps ? "FTPS" : "SFTP";
}

// Lets gtest print the parameter by name in failure messages.
void PrintTo(Protocol protocol, std::ostream *os)
{
    *os << (protocol == Protocol::Ftps ? "FTPS" : "SFTP");
}

// TDateTime counts days, and EncodeTime gives a fraction of a day. Today(8, 15, 7) is therefore
// 08:15:07 on kToday.
TDateTime Today(int hour, int minute, int second = 0)
{
    return kToday + EncodeTime(hour, minute, second, 0);
}

// Draws three black segments on a white 120x40 grayscale image and returns it as PNG. The
// signature blob thus holds real image bytes that must survive export, upload and import
// unchanged, which the Base64 column in Rows checks. painter.end() closes painting before the
// image is encoded.
QByteArray SignaturePng()
{
    QImage image(120, 40, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(5, 30, 40, 8);
    painter.drawLine(40, 8, 70, 32);
    painter.drawLine(70, 32, 115, 10);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList FilesIn(const QString &folder)
{
    // QDir::Hidden makes dot-named files such as .part files count. Sorting makes comparisons with
    // expected lists independent of directory order.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

QString IntegrityCheck(DbConnection &connection)
{
    DbQuery q(connection);
    // SQLite's integrity check returns one row with the text ok when it finds no problem, so the
    // first field is enough for the tests.
    q.SetSQL(QStringLiteral("PRAGMA integrity_check"));
    q.Open();
    return q.Fields(0).AsString();
}

// The pilots of an exchange file, in file order.
QStringList PilotsOfFile(const QString &path)
{
    TVantorelImporter importer;
    QStringList pilots;
    // The importer's own XML reader parses the file, so tests see the pilots another installation
    // would read, not raw bytes.
    const std::unique_ptr<TListOfEintraege> entries = importer.DoXMLImport(path);
    for (const auto &entry : *entries)
        pilots << entry->Pilot;
    return pilots;
}

// The files in the day folder of today on a server.
QStringList UploadedFiles(const ServerFixture &server)
{
    QStringList paths;
    // Full paths are returned so PilotsOfFile can open each file. A day folder that does not exist
    // yields an empty list.
    const QDir day(server.DataPath(kTodayFolder));
    for (const QString &name : FilesIn(day.path()))
        paths << day.filePath(name);
    return paths;
}

// Accepts connections on 127.0.0.1 and closes each at once.
class DroppingServer {
public:
    // Binds port 0 on loopback so the system picks a free port, then reads it back with
    // getsockname. If any step fails the constructor returns early, which leaves fPort at 0 and
    // starts no thread; a test can check for that with Port() > 0.
    DroppingServer()
    {
        fFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fFd < 0 || ::bind(fFd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fFd, 8) != 0 ||
            ::getsockname(fFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        fPort = ntohs(address.sin_port);
        // The thread polls with a 50 ms timeout instead of blocking in accept, so it sees fStop
        // within about 50 ms and the destructor's join returns.
        fThread = std::thread([this] {
            while (!fStop) {
                pollfd p{fFd, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    const int client = ::accept(fFd, nullptr, nullptr);
                    if (client >= 0) {
                        // Counts each connection before closing it, so a test can tell whether a
                        // client reached this server (Dropped() > 0) or never tried (== 0).
                        ++fDropped;
                        ::close(client);
                    }
                }
            }
        });
    }
    // Stops and joins the thread before closing the socket, so the thread never polls a descriptor
    // that is already closed.
    ~DroppingServer()
    {
        fStop = true;
        if (fThread.joinable())
            fThread.join();
        if (fFd >= 0)
            ::close(fFd);
    }
    // Not copyable: the thread captures this, and a copy would close the same descriptor a second
    // time.
    DroppingServer(const DroppingServer &) = delete;
    DroppingServer &operator=(const DroppingServer &) = delete;

    int Port() const { return fPort; }
    int Dropped() const { return fDropped; }

private:
    int fFd = -1;
    int fPort = 0;
    // Atomic because the accept thread and the test thread both use these.
    std::atomic<bool> fStop{false};
    std::atomic<int> fDropped{0};
    std::thread fThread;
};

// One installation: its own folder and facade. The facade works in the
// current folder, so every use goes through Use(), which enters the folder.
class Installation {
public:
    // Enters the fresh temporary folder before the facade is created, so the facade's database and
    // folders are made there. That folder stays current until another installation enters its own.
    Installation()
    {
        QDir::setCurrent(fDir.path());
        fVantorel = std::make_unique<TVantorel>();
    }
    // Enters its own folder again before the facade is destroyed, because the other installation
    // may have left a different folder current.
    ~Installation()
    {
        QDir::setCurrent(fDir.path());
        fVantorel.reset();
    }
    TVantorel &Use()
    {
        QDir::setCurrent(fDir.path());
        return *fVantorel;
    }
    QString Path() const { return fDir.path(); }

    // Returns the id the facade gave the saved site, or -1 when saving handed back no listed site.
    // PerSiteExport expects these ids to count up from 1.
    int AddSite(const QString &name)
    {
        auto ort = std::make_unique<TOrt>();
        ort->SetOrtsName(name);
        TOrt *listed = nullptr;
        EXPECT_TRUE(Use().SaveOrt(std::move(ort), &listed));
        return listed ? listed->ID() : -1;
    }
    // ASSERT_TRUE inside a void member ends only this call on failure. The test itself goes on and
    // reports the failure.
    void Save(TVantorelEintrag &entry) { ASSERT_TRUE(Use().SaveEintrag(entry, false)); }
    // An export of today's entries, uploaded when access is given.
    TExportResultRec Export(bool upload, const TFTPRec &access = TFTPRec())
    {
        // Init() comes first; the rest sets today as the lower date bound, XML output, and
        // uploading only when asked. With a default TFTPRec the upload follows the saved access
        // rows, which PerSiteExport relies on.
        TExportEinstRec ex;
        ex.Init();
        ex.vonDatum = kToday;
        ex.ExXML = true;
        ex.ExFTP = upload;
        ex.FtpRec = access;
        TExportResultRec result;
        Use().DoExport(ex, result);
        return result;
    }
    // Downloads today's folder, then imports the import folder.
    TImportRec DownloadAndImport(std::vector<TImportRec> *downloadReports = nullptr,
                                 const std::function<void(const TImportRec &)> &duringDownload = {})
    {
        TSftpMode mode = ftp_Today;
        // The callback records each download report when a vector is given and lets a test act in
        // the middle of the download. The import runs afterwards as a separate step, and only its
        // result is returned.
        StartSFTPImport(Use(), mode,
                        [&](const TImportRec &rec) {
                            if (downloadReports)
                                downloadReports->push_back(rec);
                            if (duringDownload)
                                duringDownload(rec);
                        },
                        -1);
        return Import();
    }
    TImportRec Import()
    {
        TImportRec last;
        // DoImport reports several times. Keeping only the last report gives the final counts and
        // the Fertig flag that the tests check.
        Use().DoImport([&](const TImportRec &rec) { last = rec; }, QString());
        return last;
    }

    // The travelling columns of the logbook's rows, by start; times to the
    // millisecond, the signature as Base64.
    std::vector<QStringList> Rows(const QString &where = QStringLiteral("1 = 1"))
    {
        DbQuery q(Use().DBManager().Connection());
        // Ids and the import flag are left out of the select, so rows of the sending and the
        // receiving installation can be compared directly. Ordering by Start and then PilotenName
        // gives both sides the same order.
        q.SetSQL(QStringLiteral("select PilotenName, Start, Ende, Modellbezeichnung, ModellTypCodes, MotorTypCodes, "
                                "Gewichtsklassen, Aufstiegsort, FrequenzCodes, Kanal, Notizen, istFlugleiter, "
                                "hatSchulungsnachweis, Unterschrift from tbVantorel where ") +
                 where + QStringLiteral(" order by Start, PilotenName"));
        q.Open();
        std::vector<QStringList> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QString name = q.Fields(i).FieldName();
                // Start and Ende become whole milliseconds, rounded from the day count.
                // Floating-point noise then compares equal, while a lost second still shows.
                if (name == u"Start" || name == u"Ende")
                    row << QString::number(std::llround(q.Fields(i).AsDateTime() * MSecsPerDay));
                else if (name.startsWith(u"ist") || name.startsWith(u"hat"))
                    row << (q.Fields(i).AsBoolean() ? QStringLiteral("True") : QStringLiteral("False"));
                else if (name == u"Unterschrift")
                    row << QString::fromLatin1(q.Fields(i).AsBlob().toBase64());
                else
                    row << q.Fields(i).AsString();
            }
            rows.push_back(row);
        }
        return rows;
    }

private:
    // Declared before fVantorel, so the facade is destroyed before the temporary folder is
    // removed.
    QTemporaryDir fDir;
    std::unique_ptr<TVantorel> fVantorel;
};

// Restores the current folder when the test is over.
class CurrentFolderGuard {
public:
    CurrentFolderGuard() : fOld(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(fOld); }

private:
    QString fOld;
};

TFTPRec Access(const ServerFixture &server, Protocol protocol, int ortId = -1)
{
    TFTPRec rec;
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = server.UserName();
    rec.Password = server.Password();
    rec.Port = QString::number(protocol == Protocol::Ftps ? server.FtpsPort() : server.SftpPort());
    // FTPS logs in at the server's root and SFTP works in the fixture's data directory, so both
    // reach the same day folders. An OrtId of -1 gives the standard row rather than a site's row.
    rec.Dir = protocol == Protocol::Ftps ? QStringLiteral("/") : server.DataDir();
    rec.UseFTPS = protocol == Protocol::Ftps;
    rec.OrtId = ortId;
    return rec;
}

TFTPRec DroppingAccess(const DroppingServer &server, Protocol protocol, int ortId = -1)
{
    TFTPRec rec;
    // No login is ever checked, since this server closes each connection before any exchange.
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = QStringLiteral("niemand");
    rec.Password = QStringLiteral("geheim");
    rec.Port = QString::number(server.Port());
    rec.Dir = QStringLiteral("/");
    rec.UseFTPS = protocol == Protocol::Ftps;
    rec.OrtId = ortId;
    return rec;
}

// --- end to end ------------------------------------------------------------------

class EndToEnd : public ::testing::TestWithParam<Protocol> {
protected:
    void SetUp() override
    {
        // Fails before the test body runs if the chosen server does not start. The AppGuids must
        // differ because an upload's name carries its installation's guid.
        ASSERT_TRUE(Start()) << fServer.Error().toStdString();
        ASSERT_TRUE(fA.Use().HasDBConnection());
        ASSERT_TRUE(fB.Use().HasDBConnection());
        ASSERT_NE(fA.Use().AppGuid(), fB.Use().AppGuid());
    }
    bool Start() { return GetParam() == Protocol::Ftps ? fServer.StartFtps() : fServer.StartSftp(); }
    // On the same port, so the stored access fits again.
    bool Restart()
    {
        // The stored access holds the port, so the server comes back on the same one and the
        // access B saved still reaches it.
        return GetParam() == Protocol::Ftps ? fServer.StartFtps(fServer.FtpsPort())
                                            : fServer.StartSftp(true, fServer.SftpPort());
    }
    // Used while a download is running, to cut the connection between files.
    void Stop() { GetParam() == Protocol::Ftps ? fServer.StopFtps() : fServer.StopSftp(); }
    TFTPRec ServerAccess() const { return Access(fServer, GetParam()); }

    // Declared first, so it is destroyed last, after both installations have changed folders and
    // torn down.
    CurrentFolderGuard fGuard;
    // Pinned before the installations are built, so every export, file name and day folder sees 5
    // March 2024, 10:30.
    PinnedClock fClock{kNow};
    GermanFormats fGerman;
    RecordingDialogs fDialogs;
    ServerFixture fServer;
    Installation fA;
    Installation fB;
};

// Each TEST_P runs once against FTPS and once against SFTP.
INSTANTIATE_TEST_SUITE_P(Servers, EndToEnd, ::testing::Values(Protocol::Ftps, Protocol::Sftp), ProtocolName);

TEST_P(EndToEnd, OneInstallationUploadsTheOtherImportsTheSameEntries)
{
    const int site = fA.AddSite(QStringLiteral("Modellflugplatz Am Lerchenfeld"));
    const QByteArray signature = SignaturePng();
    // A flight with every travelling field set.
    const auto makeFlight = [&](bool imported = false) {
        TVantorelEintrag e(imported);
        e.OrtID = site;
        e.SteuererID = 1;
        e.ModellID = 1;
        e.Pilot = QStringLiteral("Huber, Anna");
        e.Start = Today(8, 15, 7);
        e.Ende = Today(8, 41, 59);
        e.SetModellbezeichnung(QStringLiteral("Easy Glider / grün"));
        e.ModellTypCodes = {fmt_Motorflugzeug, fmt_Segler};
        e.MotorTypCodes = {mt_Elektrisch};
        e.GewichtsCodes = {gk_bis_2kg};
        e.FrequenzCodes = {f_2400MHz, f_35MHz};
        e.Kanal = QStringLiteral("7");
        e.Aufstiegsort = QStringLiteral("Modellflugplatz Am Lerchenfeld");
        // The notes mix quotes, angle brackets, an ampersand, a CDATA end marker and a line break.
        // An export that did not escape each of these would change or break the entry on its way.
        e.Notizen = QStringLiteral("Landung hart; \"Fahrwerk\" <prüfen> & ]]> danach\nzweite Zeile");
        e.hatSchulungsnachweis = true;
        e.Unterschrift = signature;
        return e;
    };
    TVantorelEintrag flight = makeFlight();
    fA.Save(flight);

    TVantorelEintrag director;
    director.OrtID = site;
    director.Pilot = QStringLiteral("Meier, Hans");
    director.Start = Today(9, 0, 0);
    director.Ende = Today(12, 0, 0);
    director.istFlugleiter = true;
    director.Aufstiegsort = flight.Aufstiegsort;
    fA.Save(director);

    TVantorelEintrag open = makeFlight();
    open.Pilot = QStringLiteral("Schulz, Eva");
    open.Start = Today(10, 5, 0);
    // An end of 0 leaves the flight open; later in this test it is completed and uploaded again.
    open.Ende = 0;
    open.Notizen.clear();
    open.Unterschrift.clear();
    open.hatSchulungsnachweis = false;
    fA.Save(open);

    // Not part of today's upload: yesterday's flight and an entry A imported
    // itself.
    TVantorelEintrag yesterday = makeFlight();
    // Subtracting 1 moves the flight back one day to 4 March, below the export's lower date bound.
    yesterday.Start -= 1;
    yesterday.Ende -= 1;
    fA.Save(yesterday);
    TVantorelEintrag foreign = makeFlight(true);
    foreign.Pilot = QStringLiteral("Fremd, Fritz");
    fA.Save(foreign);

    TFTPRec access = ServerAccess();
    // The saved access is what A's later download uses; each export gets its access passed in
    // directly.
    fA.Use().SaveFtpDaten(access);
    const TExportResultRec exported = fA.Export(true, ServerAccess());
    EXPECT_EQ(exported.resultStr, kUploaded);
    ASSERT_EQ(exported.CreatedFiles.size(), 1);
    const QString uploadName = QFileInfo(exported.CreatedFiles[0]).fileName();
    // The upload's name carries A's guid without its dashes.
    EXPECT_TRUE(uploadName.contains(RemoveMinus(fA.Use().AppGuid()))) << uploadName.toStdString();
    ASSERT_EQ(UploadedFiles(fServer).size(), 1);

    // Installation B fetches and imports.
    TFTPRec accessB = ServerAccess();
    fB.Use().SaveFtpDaten(accessB);
    const TImportRec rec = fB.DownloadAndImport();

    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    // Three entries arrive: the flight, the director and the open flight. Yesterday's flight and
    // A's imported entry stay behind.
    EXPECT_EQ(rec.AnzahlEintraege, 3);
    EXPECT_EQ(rec.AnzahlDuplikate, 0);
    EXPECT_EQ(rec.vonDatum, kToday);
    EXPECT_EQ(rec.bisDatum, kToday);
    // B keeps the imported file in its backup folder under the upload's name and leaves its import
    // folder empty.
    EXPECT_EQ(FilesIn(fB.Use().BackupPath()), QStringList{uploadName});
    EXPECT_TRUE(FilesIn(fB.Use().ImportPath()).isEmpty());
    const QString todays = QStringLiteral("date(Start) = '2024-03-05' and wurdeImportiert = 0");
    const std::vector<QStringList> sent = fA.Rows(todays);
    ASSERT_EQ(sent.size(), 3u);
    // B's rows match A's own rows of today in every column, including the signature.
    EXPECT_EQ(fB.Rows(), sent);
    EXPECT_EQ(fB.Rows().at(0).last(), QString::fromLatin1(signature.toBase64()));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();

    // B's copies are imported rows without A's ids.
    DbQuery q(fB.Use().DBManager().Connection());
    // In B all three ids are -1, and each row is marked imported and valid.
    q.SetSQL(QStringLiteral("select count(*) from tbVantorel where wurdeImportiert = 1 and istGueltig = 1 and "
                            "SteuererID = -1 and ModellID = -1 and OrtID = -1"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 3);
    q.Close();

    // Nothing new on a second fetch; A does not fetch its own upload.
    const TImportRec again = fB.DownloadAndImport();
    // B already has this upload, so nothing is fetched again. A fetches nothing of its own, so its
    // backup folder stays empty.
    EXPECT_EQ(again.AnzahlEintraege, 0);
    EXPECT_EQ(fB.Rows().size(), 3u);
    EXPECT_EQ(fA.DownloadAndImport().AnzahlEintraege, 0);
    EXPECT_TRUE(FilesIn(fA.Use().BackupPath()).isEmpty());

    // A signs the open flight off and uploads again: B's copy is completed.
    open.Ende = Today(10, 45, 0);
    open.Notizen = QStringLiteral("abgemeldet");
    fA.Save(open);
    EXPECT_EQ(fA.Export(true, ServerAccess()).resultStr, kUploaded);
    const TImportRec completed = fB.DownloadAndImport();
    EXPECT_TRUE(completed.Fertig) << completed.Protokoll.toStdString();
    EXPECT_EQ(completed.AnzahlEintraege, 3);
    // The new upload again holds all three of today's entries. The two unchanged ones count as
    // duplicates, and the completed open flight counts as one Ergaenzungen, after which B's rows
    // match A's again.
    EXPECT_EQ(completed.AnzahlDuplikate, 2);
    EXPECT_EQ(completed.Ergaenzungen, 1);
    EXPECT_EQ(fB.Rows(), fA.Rows(todays));
    EXPECT_EQ(IntegrityCheck(fB.Use().DBManager().Connection()), QStringLiteral("ok"));
}

TEST_P(EndToEnd, ANewUploadArrivesThoughAReimportTookItsNameInTheBackupFolder)
{
    TFTPRec accessA = ServerAccess();
    fA.Use().SaveFtpDaten(accessA);
    TFTPRec accessB = ServerAccess();
    fB.Use().SaveFtpDaten(accessB);
    const auto flight = [](const QString &pilot, int hour) {
        TVantorelEintrag e;
        e.Pilot = pilot;
        e.Start = Today(hour, 0);
        e.Ende = Today(hour, 30);
        return e;
    };

    // A's first flight is uploaded, and B imports it.
    TVantorelEintrag first = flight(QStringLiteral("Huber, Anna"), 8);
    fA.Save(first);
    const TExportResultRec firstUpload = fA.Export(true, accessA);
    ASSERT_EQ(firstUpload.resultStr, kUploaded);
    const QString firstName = QFileInfo(firstUpload.CreatedFiles.value(0)).fileName();
    EXPECT_EQ(fB.DownloadAndImport().AnzahlEintraege, 1);
    ASSERT_EQ(FilesIn(fB.Use().BackupPath()), QStringList{firstName});

    // B imports the file once more, copied back from the backup folder:
    // nothing new, and the copy takes the name with "_1" there.
    ASSERT_TRUE(QFile::copy(fB.Use().BackupPath() + u'/' + firstName,
                            fB.Use().ImportPath() + u'/' + firstName));
    // B imports the copy it put back into its import folder. Its backup folder already holds that
    // name, so this copy is stored as name_1.QLV.
    const TImportRec again = fB.Import();
    EXPECT_EQ(again.AnzahlDuplikate, 1);
    EXPECT_EQ(fB.Rows().size(), 1u);
    // completeBaseName keeps everything before the last dot, so Vantorel_050324_x.QLV becomes
    // Vantorel_050324_x_1.QLV.
    const QString renamedCopy = QFileInfo(firstName).completeBaseName() + QStringLiteral("_1.QLV");
    ASSERT_EQ(FilesIn(fB.Use().BackupPath()), (QStringList{firstName, renamedCopy}));

    // A's next upload of the day gets that very name.
    TVantorelEintrag second = flight(QStringLiteral("Meier, Hans"), 9);
    fA.Save(second);
    const TExportResultRec secondUpload = fA.Export(true, accessA);
    ASSERT_EQ(secondUpload.resultStr, kUploaded);
    // A's second upload of the day gets the same _1 name, which collides with B's backup copy.
    ASSERT_EQ(QFileInfo(secondUpload.CreatedFiles.value(0)).fileName(), renamedCopy);

    // It arrives, and nothing is imported twice.
    const TImportRec arrived = fB.DownloadAndImport();
    EXPECT_TRUE(arrived.Fertig) << arrived.Protokoll.toStdString();
    EXPECT_EQ(arrived.AnzahlEintraege, 2);
    // Both entries come with the new file and the first counts as a duplicate. So the file was
    // imported, not taken for the backup copy of the same name.
    EXPECT_EQ(arrived.AnzahlDuplikate, 1);
    EXPECT_EQ(fB.Rows(), fA.Rows(QStringLiteral("wurdeImportiert = 0")));
    const TImportRec nothing = fB.DownloadAndImport();
    EXPECT_EQ(nothing.AnzahlEintraege, 0);
    EXPECT_TRUE(FilesIn(fB.Use().ImportPath()).isEmpty());
    EXPECT_EQ(fB.Rows().size(), 2u);
    // Three backup files: the first upload, its re-imported copy, and the second upload under yet
    // another name.
    EXPECT_EQ(FilesIn(fB.Use().BackupPath()).size(), 3);
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

TEST_P(EndToEnd, ServerDroppingTheConnectionDuringTheDownload)
{
    // Two day folders of A's uploads; the server goes away after the first.
    TFTPRec accessA = ServerAccess();
    fA.Use().SaveFtpDaten(accessA);
    for (int day : {4, 5}) {
        // Pinning the clock for each day makes each export upload into that day's folder,
        // 04.03.2024 and then 05.03.2024.
        Clock::Pin(EncodeDateTime(2024, 3, day, 18, 0, 0)); // the upload's day folder
        TVantorelEintrag e;
        e.Pilot = QStringLiteral("Tag %1").arg(day);
        e.Start = EncodeDateTime(2024, 3, day, 9, 0, 0);
        e.Ende = EncodeDateTime(2024, 3, day, 9, 30, 0);
        fA.Save(e);
        TExportEinstRec ex;
        ex.Init();
        ex.ExXML = true;
        ex.ExFTP = true;
        ex.FtpRec = accessA;
        TExportResultRec result;
        fA.Use().DoExport(ex, result);
        ASSERT_EQ(result.resultStr, kUploaded);
    }
    Clock::Pin(kNow);
    // B holds an entry of an earlier import.
    TVantorelEintrag earlier(true);
    earlier.Pilot = QStringLiteral("Frueher");
    earlier.Start = EncodeDateTime(2024, 3, 1, 9, 0, 0);
    earlier.Ende = EncodeDateTime(2024, 3, 1, 9, 30, 0);
    fB.Save(earlier);

    TFTPRec accessB = ServerAccess();
    fB.Use().SaveFtpDaten(accessB);
    // The period from 4 to 5 March, with ftp_More, makes B fetch both day folders.
    fB.Use().SetZeitraumVon(EncodeDate(2024, 3, 4));
    fB.Use().SetZeitraumBis(kToday);
    TSftpMode mode = ftp_More;
    StartSFTPImport(fB.Use(), mode,
                    [&](const TImportRec &rec) {
                        // Stopping the server once a report counts two files leaves exactly one
                        // file downloaded, as asserted below, and one error dialog.
                        if (rec.AnzahlDateien == 2)
                            Stop();
                    },
                    -1);
    ASSERT_EQ(fDialogs.Messages().size(), 1);
    EXPECT_TRUE(fDialogs.Messages()[0].startsWith(QStringLiteral("Fehler beim Import: "))) <<
        fDialogs.Messages()[0].toStdString();
    const QStringList downloaded = FilesIn(fB.Use().ImportPath());
    ASSERT_EQ(downloaded.size(), 1);

    // The file that did arrive imports on its own, and the earlier entry stays untouched.
    const TImportRec rec = fB.Import();

    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    QStringList pilots;
    for (const QStringList &row : fB.Rows())
        pilots << row[0];
    EXPECT_EQ(pilots, (QStringList{"Frueher", "Tag 4"}));
    EXPECT_TRUE(FilesIn(fB.Use().ImportPath()).isEmpty());
    EXPECT_EQ(FilesIn(fB.Use().BackupPath()), downloaded);
    EXPECT_EQ(IntegrityCheck(fB.Use().DBManager().Connection()), QStringLiteral("ok"));

    // Back again: the next run fetches the rest.
    ASSERT_TRUE(Restart()) << fServer.Error().toStdString();
    // After the restart the same saved access works again. The second run adds Tag 5 and does not
    // add a second Tag 4.
    mode = ftp_More;
    StartSFTPImport(fB.Use(), mode, {}, -1);
    EXPECT_TRUE(fB.Import().Fertig);
    pilots.clear();
    for (const QStringList &row : fB.Rows())
        pilots << row[0];
    EXPECT_EQ(pilots, (QStringList{"Frueher", "Tag 4", "Tag 5"}));
}

// An upload killed midway left its partial file in the day folder; the
// installation's next upload removes it, and leaves the other
// installation's upload that is running right now alone.
TEST_P(EndToEnd, TheNextUploadRemovesThePartialFileOfAKilledOne)
{
    // The test makes the day folder itself and gives it to the server's user, so that the upload
    // may delete files in it.
    const QString day = fServer.DataPath(kTodayFolder) + u'/';
    QDir().mkpath(day);
    fServer.GiveToUser(day);
    // A partial name is a dot, the day, the guid, the extension and .part. The killed one has A's
    // guid and another extension; the running one has B's guid.
    const QString killed = QStringLiteral(".Vantorel_050324_%1.CSV.part").arg(RemoveMinus(fA.Use().AppGuid()));
    const QString running = QStringLiteral(".Vantorel_050324_%1.QLV.part").arg(RemoveMinus(fB.Use().AppGuid()));
    for (const QString &name : {killed, running}) {
        ASSERT_TRUE(WriteTestFile(day + name, "halb"));
        fServer.GiveToUser(day + name);
    }
    TVantorelEintrag e;
    e.Pilot = QStringLiteral("Huber, Anna");
    e.Start = Today(8, 0);
    e.Ende = Today(8, 30);
    fA.Save(e);

    EXPECT_EQ(fA.Export(true, ServerAccess()).resultStr, kUploaded);

    const QStringList left = QDir(day).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // What is left is B's partial file, sorted first by its dot, and A's finished upload.
    ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
    EXPECT_EQ(left[0], running);
    EXPECT_TRUE(left[1].startsWith(QStringLiteral("Vantorel_050324_"))) << left[1].toStdString();
}

TEST_P(EndToEnd, UploadToAServerThatDropsTheConnection)
{
    DroppingServer dropping;
    ASSERT_GT(dropping.Port(), 0);
    TVantorelEintrag e;
    e.Pilot = QStringLiteral("Huber, Anna");
    e.Start = Today(8, 0);
    e.Ende = Today(8, 30);
    fA.Save(e);

    // The dropped connection yields a text that starts with the host. The export file is still
    // made and holds the entry.
    const TExportResultRec result = fA.Export(true, DroppingAccess(dropping, GetParam()));

    EXPECT_TRUE(result.resultStr.startsWith(QStringLiteral("127.0.0.1: "))) << result.resultStr.toStdString();
    EXPECT_GT(dropping.Dropped(), 0);
    ASSERT_EQ(result.CreatedFiles.size(), 1);
    EXPECT_EQ(PilotsOfFile(result.CreatedFiles[0]), QStringList{"Huber, Anna"}) << "the file stays for a later try";
}

// An entry whose end reads as no date travels nowhere: the file goes up
// without it, and the closing message says both, the upload and the entry
// left out. The other installation gets the readable entry alone.
TEST_P(EndToEnd, UploadWithAnEntryLeftOutSaysSo)
{
    for (const char *pilot : {"Huber, Anna", "Kaputt, Karl"}) {
        TVantorelEintrag e;
        e.Pilot = QString::fromUtf8(pilot);
        e.Start = Today(8, 0);
        e.Ende = Today(8, 30);
        fA.Save(e);
    }
    // Raw SQL writes a text that is not a date into one entry's end, bypassing the facade.
    fA.Use().DBManager().Connection().ExecSQL(
        QStringLiteral("update tbVantorel set Ende = 'morgen' where PilotenName = 'Kaputt, Karl'"));
    TFTPRec access = ServerAccess();
    fA.Use().SaveFtpDaten(access);

    const TExportResultRec result = fA.Export(true, access);

    ASSERT_EQ(result.CreatedFiles.size(), 1);
    const QString leftOut =
        QStringLiteral("Fehler beim Export: %1: Kaputt, Karl: Field \"Ende\": the value "
                       "\"morgen\" is not a valid date and time")
            .arg(QFileInfo(result.CreatedFiles[0]).fileName());
    // The result joins the success text and the left-out line with CR LF; Fehler holds that line
    // alone.
    EXPECT_EQ(result.resultStr, kUploaded + QStringLiteral("\r\n") + leftOut);
    EXPECT_EQ(result.Fehler, QStringList{leftOut});
    EXPECT_EQ(PilotsOfFile(result.CreatedFiles[0]), QStringList{"Huber, Anna"});

    TFTPRec accessB = ServerAccess();
    fB.Use().SaveFtpDaten(accessB);
    const TImportRec imported = fB.DownloadAndImport();
    EXPECT_TRUE(imported.Fertig) << imported.Protokoll.toStdString();
    QStringList pilots;
    for (const QStringList &row : fB.Rows())
        pilots << row[0];
    EXPECT_EQ(pilots, QStringList{"Huber, Anna"});
}

// --- the upload site by site -------------------------------------------------------

// One installation with five sites and two real servers: FTPS on the first,
// SFTP on the second.
class PerSiteExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fServer1.StartFtps()) << fServer1.Error().toStdString();
        ASSERT_TRUE(fServer2.StartSftp()) << fServer2.Error().toStdString();
        // Site names have spaces around them, and the ids must come out as 1 to 5, because the
        // accesses below refer to sites by these numbers.
        for (int i = 1; i <= 5; ++i)
            ASSERT_EQ(fA.AddSite(QStringLiteral(" Platz %1 ").arg(i)), i);
    }
    void AddFlight(int site, TDateTime day = kToday)
    {
        TVantorelEintrag e;
        e.OrtID = site;
        e.Pilot = QStringLiteral("Pilot%1").arg(site);
        e.Aufstiegsort = QStringLiteral("Platz %1").arg(site);
        // Each flight starts at 8 plus the site's id, so flights never overlap; site 3, for
        // example, flies from 11:00 to 11:30.
        e.Start = day + EncodeTime(8 + site, 0, 0, 0);
        e.Ende = day + EncodeTime(8 + site, 30, 0, 0);
        fA.Save(e);
    }
    void SaveAccess(TFTPRec rec) { fA.Use().SaveFtpDaten(rec); }
    TExportResultRec ExportAll(const TFTPRec &given = TFTPRec())
    {
        return fA.Export(true, given);
    }
    std::vector<QStringList> UploadedPilots(const ServerFixture &server)
    {
        std::vector<QStringList> result;
        for (const QString &path : UploadedFiles(server))
            result.push_back(PilotsOfFile(path));
        return result;
    }

    CurrentFolderGuard fGuard;
    PinnedClock fClock{kNow};
    GermanFormats fGerman;
    RecordingDialogs fDialogs;
    ServerFixture fServer1;
    ServerFixture fServer2;
    Installation fA;
};

TEST_F(PerSiteExport, EachSiteWithAccessIsUploadedWithItsOwnAccess)
{
    for (int site : {1, 2, 3, 5})
        AddFlight(site);
    // Only sites 3, 4 and 5 have access rows. Sites 1 and 2 have entries but are not uploaded, and
    // site 4 has no entries, so server 2 gets only site 5's file.
    SaveAccess(Access(fServer1, Protocol::Ftps, 3));
    SaveAccess(Access(fServer2, Protocol::Sftp, 4)); // a site without entries
    SaveAccess(Access(fServer2, Protocol::Sftp, 5));

    const TExportResultRec result = ExportAll();

    EXPECT_EQ(result.resultStr, kUploaded);
    // Uploads made site by site leave CreatedFiles empty.
    EXPECT_TRUE(result.CreatedFiles.isEmpty());
    EXPECT_EQ(UploadedPilots(fServer1), std::vector<QStringList>{{"Pilot3"}});
    EXPECT_EQ(UploadedPilots(fServer2), std::vector<QStringList>{{"Pilot5"}});
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(" | ").toStdString();
}

TEST_F(PerSiteExport, TheSameFailureIsReportedOnce)
{
    DroppingServer dropping;
    for (int site : {3, 4, 5})
        AddFlight(site);
    // Sites 3 and 5 reach the same dropping server and get the same answer, which is reported
    // once. Site 4's upload to the real server still succeeds.
    SaveAccess(DroppingAccess(dropping, Protocol::Sftp, 3));
    SaveAccess(Access(fServer1, Protocol::Ftps, 4));
    SaveAccess(DroppingAccess(dropping, Protocol::Sftp, 5));

    const TExportResultRec result = ExportAll();

    EXPECT_TRUE(result.resultStr.startsWith(QStringLiteral("127.0.0.1: "))) << result.resultStr.toStdString();
    EXPECT_EQ(result.resultStr.count(QStringLiteral("127.0.0.1: ")), 1) << result.resultStr.toStdString();
    EXPECT_FALSE(result.resultStr.contains(kUploaded));
    EXPECT_GE(dropping.Dropped(), 2);
    EXPECT_EQ(UploadedPilots(fServer1), std::vector<QStringList>{{"Pilot4"}});
    // The files of the failed uploads stay in the export folder.
    EXPECT_EQ(FilesIn(fA.Use().ExportPath()).size(), 3);
}

TEST_F(PerSiteExport, DifferentFailuresAreListedOnSeparateLines)
{
    DroppingServer dropping;
    for (int site : {3, 5})
        AddFlight(site);
    SaveAccess(DroppingAccess(dropping, Protocol::Sftp, 3));
    SaveAccess(DroppingAccess(dropping, Protocol::Ftps, 5));

    const TExportResultRec result = ExportAll();

    // Each answer carries its own hint line; the second follows after a
    // line break.
    const QStringList answers = result.resultStr.split(QStringLiteral("\r\n127.0.0.1: "));
    // Splitting at a line break followed by the host gives one piece for each distinct answer.
    ASSERT_EQ(answers.size(), 2) << result.resultStr.toStdString();
    EXPECT_TRUE(answers[0].startsWith(QStringLiteral("127.0.0.1: "))) << result.resultStr.toStdString();
    EXPECT_NE(answers[0].mid(11), answers[1]);
}

TEST_F(PerSiteExport, OnlyTheStandardRowExportsOnceWithTheGivenAccess)
{
    DroppingServer dropping;
    for (int site : {1, 2, 3})
        AddFlight(site);
    // Only the standard row is saved, so the access passed to the export is used. All three sites
    // go into one file, and the dropping server is never contacted.
    SaveAccess(DroppingAccess(dropping, Protocol::Sftp, -1)); // the standard row

    const TExportResultRec result = ExportAll(Access(fServer2, Protocol::Sftp));

    EXPECT_EQ(result.resultStr, kUploaded);
    ASSERT_EQ(result.CreatedFiles.size(), 1);
    EXPECT_EQ(UploadedPilots(fServer2), (std::vector<QStringList>{{"Pilot1", "Pilot2", "Pilot3"}}));
    EXPECT_EQ(dropping.Dropped(), 0);
}

// A cancel while the first site's server does not answer: that upload ends at
// once, no further site is exported or uploaded, and the outcome is no
// success.
TEST_F(PerSiteExport, ACancelEndsTheRunAtTheSiteUnderWay)
{
    const ForeignListener silent;
    // The listener accepts connections and never answers. HasClient shows when the upload has
    // connected, and the upload then hangs until it is cancelled.
    ASSERT_GT(silent.Port(), 0);
    for (int site : {3, 5})
        AddFlight(site);
    TFTPRec hanging = Access(fServer1, Protocol::Ftps, 3);
    hanging.Port = QString::number(silent.Port());
    SaveAccess(hanging);
    SaveAccess(Access(fServer2, Protocol::Sftp, 5));
    TExportEinstRec ex;
    ex.Init();
    ex.vonDatum = kToday;
    ex.ExXML = true;
    ex.ExFTP = true;
    // PlanExport splits the export by site; two sites have both entries and access rows.
    const TExportPlan plan = fA.Use().PlanExport(ex);
    ASSERT_EQ(plan.sites.size(), 2u);

    const auto cancel = std::make_shared<TFtpCancel>();
    TExportResultRec result;
    // RunExport runs on another thread so the test can cancel it. The loop waits in 5 ms steps
    // until the upload has connected and fails if the run ends first.
    std::future<void> run =
        std::async(std::launch::async, [&] { fA.Use().RunExport(plan, result, cancel); });
    while (!silent.HasClient())
        ASSERT_EQ(run.wait_for(std::chrono::milliseconds(5)), std::future_status::timeout);
    // Cancelling must end the hanging connection, so the run finishes well within the wait below.
    cancel->Cancel();
    // Far below the connection's time limit of 20 s.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    EXPECT_FALSE(result.resultStr.contains(kUploaded)) << result.resultStr.toStdString();
    EXPECT_TRUE(result.resultStr.startsWith(QStringLiteral("127.0.0.1: ")))
        << result.resultStr.toStdString();
    EXPECT_TRUE(UploadedFiles(fServer2).isEmpty());
    EXPECT_EQ(FilesIn(fA.Use().ExportPath()).size(), 1) << "only the first site was exported";
}

TEST_F(PerSiteExport, NothingToExport)
{
    DroppingServer dropping;
    // The only entry is from yesterday, so there is nothing to export and neither access is used.
    AddFlight(3, kToday - 1);
    SaveAccess(DroppingAccess(dropping, Protocol::Sftp, 3));
    SaveAccess(DroppingAccess(dropping, Protocol::Sftp, 5));

    const TExportResultRec result = ExportAll();

    EXPECT_EQ(result.resultStr, QStringLiteral("Keine Daten zum exportieren vorhanden!"));
    EXPECT_TRUE(result.CreatedFiles.isEmpty());
    EXPECT_EQ(dropping.Dropped(), 0);
    EXPECT_TRUE(FilesIn(fA.Use().ExportPath()).isEmpty());
}

} // namespace
