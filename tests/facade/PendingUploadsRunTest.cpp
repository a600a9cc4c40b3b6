// The run that takes up the uploads not yet delivered, against the real
// servers: each into the day folder of its own day, a dead server tried once
// per run, a note struck only when every site of it arrived, and the access
// looked up anew: the club's entries never go to a guest's server, a guest's
// only to the same guest access while it is valid.
#include "ServerFixture.h"
#include "SprachenLib.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const TDateTime kNow = EncodeDateTime(2026, 6, 13, 18, 0, 0);
const QString kUploaded = QStringLiteral("Upload erfolgreich");

TFTPRec SftpAccess(const ServerFixture &server, int ortId = -1)
{
    TFTPRec rec;
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = server.UserName();
    rec.Password = server.Password();
    rec.Port = QString::number(server.SftpPort());
    rec.Dir = server.DataDir();
    rec.OrtId = ortId;
    return rec;
}

// An access to a port nothing listens on: every connection is refused.
TFTPRec DeadAccess(int ortId = -1)
{
    TFTPRec rec;
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = QStringLiteral("verein");
    rec.Password = QStringLiteral("geheim");
    rec.Port = QString::number(ServerFixture::FreePort());
    rec.Dir = QStringLiteral("/");
    rec.OrtId = ortId;
    return rec;
}

TFTPRec GuestAccess(const QString &host, TDateTime day)
{
    TFTPRec rec = DeadAccess();
    rec.HostName = host;
    rec.Port = QStringLiteral("2222");
    rec.Gueltigkeit = day;
    return rec;
}

// The pilots of the exchange files in a folder, sorted.
QStringList PilotsIn(const QString &folder)
{
    QStringList pilots;
    TVantorelImporter importer;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.QLV")}, QDir::Files)) {
        const std::unique_ptr<TListOfEintraege> entries =
            importer.DoXMLImport(QDir(folder).filePath(name));
        for (const auto &entry : *entries)
            pilots << entry->Pilot;
    }
    pilots.sort();
    return pilots;
}

class PendingUploadsRun : public ::testing::Test {
  protected:
    void SetUp() override
    {
        facade = std::make_unique<TVantorel>();
        ASSERT_TRUE(facade->HasDBConnection());
    }
    int AddSite(const QString &name)
    {
        auto ort = std::make_unique<TOrt>();
        ort->SetOrtsName(name);
        TOrt *listed = nullptr;
        EXPECT_TRUE(facade->SaveOrt(std::move(ort), &listed));
        return listed ? listed->ID() : -1;
    }
    void AddFlight(const QString &pilot, int site, int day)
    {
        TVantorelEintrag e;
        e.Pilot = pilot;
        e.OrtID = site;
        e.Aufstiegsort = site == nord ? QStringLiteral("Nord") : QStringLiteral("Süd");
        e.Start = EncodeDateTime(2026, 6, day, 9, 0, 0);
        e.Ende = EncodeDateTime(2026, 6, day, 9, 30, 0);
        ASSERT_TRUE(facade->SaveEintrag(e, false));
    }
    // The upload of one day's overview, asked for on that day, whose access
    // was looked up for the site.
    void Note(int day, int accessSite = -1, const TFTPRec &found = TFTPRec())
    {
        TExportEinstRec ex;
        ex.Init();
        ex.vonDatum = ex.bisDatum = EncodeDate(2026, 6, day);
        ex.ExXML = ex.ExFTP = true;
        ex.FtpRec = found;
        TPendingUpload note =
            TPendingUpload::FromRequest(ex, accessSite, FormatDayText(EncodeDate(2026, 6, day)));
        ASSERT_TRUE(TPendingUploads(work.Path()).Note(note));
    }
    TExportResultRec Run()
    {
        TExportResultRec result;
        facade->RunPendingUploads(facade->PlanPendingUploads(), result);
        return result;
    }
    int Noted() const { return TPendingUploads(work.Path()).Notes().size(); }
    int ExportedFiles() const
    {
        return QDir(work.File(QStringLiteral("Export")))
            .entryList({QStringLiteral("*.QLV")}, QDir::Files)
            .size();
    }

    TempWorkDir work;
    PinnedClock clock{kNow};
    GermanFormats german;
    RecordingDialogs dialogs;
    std::unique_ptr<TVantorel> facade;
    int nord = -1;
};

// Three days the club's server could not be reached: one run tries it once,
// keeps every note; once it answers, each day's entries arrive in that day's
// folder and the record is empty.
TEST_F(PendingUploadsRun, EachDayGoesIntoItsOwnFolderAndADeadServerIsTriedOncePerRun)
{
    nord = AddSite(QStringLiteral("Nord"));
    const int days[] = {11, 12, 13};
    for (int day : days) {
        AddFlight(QStringLiteral("Pilot %1").arg(day), nord, day);
        Note(day);
    }
    TFTPRec dead = DeadAccess();
    facade->SaveFtpDaten(dead);

    TExportResultRec result = Run();
    EXPECT_TRUE(result.resultStr.startsWith(QStringLiteral("127.0.0.1: ")))
        << result.resultStr.toStdString();
    EXPECT_EQ(result.Fehler.size(), 1);
    EXPECT_EQ(ExportedFiles(), 1) << "the days after the first are not tried against it";
    EXPECT_EQ(Noted(), 3);

    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    TFTPRec working = SftpAccess(server);
    facade->SaveFtpDaten(working);
    result = Run();
    EXPECT_EQ(result.resultStr, kUploaded);
    for (int day : days)
        EXPECT_EQ(PilotsIn(server.DataPath(FormatDayText(EncodeDate(2026, 6, day)))),
                  QStringList{QStringLiteral("Pilot %1").arg(day)})
            << day;
    EXPECT_EQ(Noted(), 0);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
}

// An upload site by site whose one site fails keeps its note for that site
// only: the site that arrived is not sent the day again, however many runs
// the dead server takes; once that server answers, its site arrives and the
// note goes.
TEST_F(PendingUploadsRun, ASiteBySiteNoteIsStruckSiteBySite)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    nord = AddSite(QStringLiteral("Nord"));
    const int sued = AddSite(QStringLiteral("Süd"));
    AddFlight(QStringLiteral("Huber, Anna"), nord, 13);
    AddFlight(QStringLiteral("Maier, Max"), sued, 13);
    TFTPRec nordAccess = SftpAccess(server, nord);
    facade->SaveFtpDaten(nordAccess);
    TFTPRec suedAccess = DeadAccess(sued);
    facade->SaveFtpDaten(suedAccess);
    Note(13, nord, nordAccess);
    const std::vector<TPendingRun> runs = facade->PlanPendingUploads();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs.front().plan.siteBySite);

    const QString nordDay = server.DataPath(QStringLiteral("13.06.2026"));
    TExportResultRec result = Run();
    EXPECT_TRUE(result.resultStr.startsWith(QStringLiteral("127.0.0.1: ")))
        << result.resultStr.toStdString();
    EXPECT_EQ(PilotsIn(nordDay), QStringList{QStringLiteral("Huber, Anna")});
    EXPECT_EQ(Noted(), 1) << "Süd did not arrive";
    EXPECT_EQ(TPendingUploads(work.Path()).Notes().front().deliveredSites, QList<int>{nord});

    // Nord's copy is taken away: a run that sent Nord the day again would
    // bring it back.
    for (const QString &name : QDir(nordDay).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(QDir(nordDay).filePath(name)));
    for (int run = 0; run < 2; ++run) {
        result = Run();
        EXPECT_FALSE(result.Fehler.isEmpty());
        EXPECT_TRUE(PilotsIn(nordDay).isEmpty()) << "run " << run << " sent Nord the day again";
    }
    EXPECT_EQ(Noted(), 1);

    // Süd's server answers now (a folder of its own on the same server).
    ASSERT_TRUE(QDir().mkpath(server.DataPath(QStringLiteral("sued"))));
    server.GiveToUser(server.DataPath(QStringLiteral("sued")));
    suedAccess = SftpAccess(server, sued);
    suedAccess.Dir = server.DataPath(QStringLiteral("sued"));
    facade->SaveFtpDaten(suedAccess);
    result = Run();
    EXPECT_EQ(result.resultStr, kUploaded);
    EXPECT_EQ(PilotsIn(server.DataPath(QStringLiteral("sued/13.06.2026"))),
              QStringList{QStringLiteral("Maier, Max")});
    EXPECT_TRUE(PilotsIn(nordDay).isEmpty());
    EXPECT_EQ(Noted(), 0);
}

// Whether an upload arrived is the upload's answer, not its sentence: in a
// custom language whose success text a club wrote with a blank at its end,
// the note of an upload that arrived goes all the same, and nothing reads as
// failed.
TEST_F(PendingUploadsRun, AnUploadThatArrivedCountsSoInEveryLanguage)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    nord = AddSite(QStringLiteral("Nord"));
    AddFlight(QStringLiteral("Huber, Anna"), nord, 13);
    TFTPRec working = SftpAccess(server);
    facade->SaveFtpDaten(working);
    Note(13);

    const TSprachArray german = TSprachValues().DeutscheVorlage();
    QStringList lines;
    for (const QString &text : german)
        lines << text + u'=' + (text == kUploaded ? QStringLiteral("Hochgeladen ") : text);
    ASSERT_TRUE(WriteTestFile(work.File(QStringLiteral("Language_Custom.txt")),
                              lines.join(QStringLiteral("\r\n")).toUtf8()));
    Sprachmanager().SetLanguage(TAppLanguage::custom);
    const TExportResultRec result = Run();
    FreeSprachmanager();
    EXPECT_TRUE(result.Fehler.isEmpty()) << result.Fehler.join(u'|').toStdString();
    EXPECT_EQ(result.resultStr, QStringLiteral("Hochgeladen "));
    EXPECT_EQ(Noted(), 0);
    EXPECT_EQ(PilotsIn(server.DataPath(QStringLiteral("13.06.2026"))),
              QStringList{QStringLiteral("Huber, Anna")});
}

// A note that no stored access can take (the access deleted, a guest code
// gone) waits 30 days after it was last asked for, for access entered again,
// and then goes; while access can take it, it never goes by age.
TEST_F(PendingUploadsRun, ANoteWithoutAccessGoesAfterThirtyDays)
{
    nord = AddSite(QStringLiteral("Nord"));
    AddFlight(QStringLiteral("Huber, Anna"), nord, 13);
    Note(13);
    Clock::Pin(EncodeDateTime(2026, 7, 13, 23, 0, 0)); // 30 days later
    EXPECT_TRUE(facade->PlanPendingUploads().empty());
    EXPECT_EQ(Noted(), 1) << "kept for access entered again";

    Clock::Pin(EncodeDateTime(2026, 7, 14, 9, 0, 0)); // 31 days
    TFTPRec dead = DeadAccess();
    facade->SaveFtpDaten(dead);
    EXPECT_EQ(facade->PlanPendingUploads().size(), 1u) << "with access it stays however old";
    EXPECT_EQ(Noted(), 1);

    // A guest's note once its guest access is no longer valid.
    Clock::Pin(kNow);
    TExportEinstRec ex;
    ex.Init();
    ex.vonDatum = ex.bisDatum = EncodeDate(2026, 6, 13);
    ex.ExXML = ex.ExFTP = true;
    ex.FtpRec = GuestAccess(QStringLiteral("gast.example"), EncodeDate(2026, 6, 13));
    TPendingUpload guest = TPendingUpload::FromRequest(ex, nord, QStringLiteral("13.06.2026"));
    ASSERT_FALSE(guest.gastServer.isEmpty());
    ASSERT_TRUE(TPendingUploads(work.Path()).Note(guest));
    Clock::Pin(EncodeDateTime(2026, 7, 14, 9, 0, 0));
    EXPECT_EQ(facade->PlanPendingUploads().size(), 1u) << "the club's note only";
    ASSERT_EQ(Noted(), 1);
    EXPECT_TRUE(TPendingUploads(work.Path()).Notes().front().gastServer.isEmpty());
}

// Which access takes up a note: looked up anew, the club's own for the
// club's uploads (a guest access valid today is not the club's server), the
// same guest access, still valid, for a guest's. A note without access is
// left for later, without a word.
TEST_F(PendingUploadsRun, TheAccessIsLookedUpAnewAndNeverCrossesBetweenClubAndGuest)
{
    const TDateTime today = EncodeDate(2026, 6, 13);
    struct Case {
        const char *name;
        bool clubAccess;      // the standard row stored
        QString guestStored;  // the host of the guest row stored for today, empty: none
        QString guestNoted;   // the host of the guest access the note was made with
        QString expectedHost; // the access taking it up, empty: none
    };
    const Case cases[] = {
        {"club note, club access", true, {}, {}, QStringLiteral("club.example")},
        {"club note while a guest access is valid",
         true,
         QStringLiteral("gast.example"),
         {},
         QStringLiteral("club.example")},
        {"club note, no access left", false, {}, {}, {}},
        {"guest note, the same guest access", true, QStringLiteral("gast.example"),
         QStringLiteral("gast.example"), QStringLiteral("gast.example")},
        {"guest note, another club's guest access",
         true,
         QStringLiteral("andere.example"),
         QStringLiteral("gast.example"),
         {}},
        {"guest note, its guest access gone", true, {}, QStringLiteral("gast.example"), {}},
    };
    facade.reset();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir folder;
        facade = std::make_unique<TVantorel>();
        if (c.clubAccess) {
            TFTPRec club = DeadAccess();
            club.HostName = QStringLiteral("club.example");
            facade->SaveFtpDaten(club);
        }
        if (!c.guestStored.isEmpty()) {
            TFTPRec guest = GuestAccess(c.guestStored, today);
            facade->SaveFtpDaten(guest);
        }
        const int site = AddSite(QStringLiteral("Nord"));
        TExportEinstRec ex;
        ex.Init();
        ex.vonDatum = today;
        ex.ExXML = ex.ExFTP = true;
        if (!c.guestNoted.isEmpty()) {
            // A guest's upload always names the site it was made at.
            ex.FtpRec = GuestAccess(c.guestNoted, today);
            ex.FilterOrt = QStringLiteral("Nord");
            ex.FilterOrtId = site;
        }
        TPendingUpload note = TPendingUpload::FromRequest(ex, site, QStringLiteral("13.06.2026"));
        ASSERT_TRUE(TPendingUploads(folder.Path()).Note(note));

        const std::vector<TPendingRun> runs = facade->PlanPendingUploads();
        ASSERT_EQ(runs.size(), c.expectedHost.isEmpty() ? 0u : 1u);
        if (!runs.empty()) {
            EXPECT_EQ(runs.front().plan.request.FtpRec.HostName, c.expectedHost);
            EXPECT_EQ(runs.front().plan.dayFolder, QStringLiteral("13.06.2026"));
        }
        EXPECT_EQ(TPendingUploads(folder.Path()).Notes().size(), 1) << "planning strikes nothing";
        facade.reset();
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
}

} // namespace
