/*
 * Checks how TVantorel keeps FTP server access in the tbEinstellungen table: which row serves a
 * site, when past guest rows are deleted, which defaults reading fills in, which IDs saving
 * assigns, and how rows are compared, deleted and asked about. Insert and Stored write and read
 * the table directly with SQL, so a test can set any column, including the ID or a blank password,
 * and can see storage order and NULL days as the facade leaves them. A PinnedClock fixes the
 * current time, so whether a guest day is past, today or ahead never depends on when the tests
 * run. Each table-driven case builds its own work folder and facade, so no row carries over, and
 * the last test shows every operation falling back to "no row" when the table cannot be used.
 */
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The clock of every test: 15 June 2025, 10:00.
const TDateTime kNow = EncodeDateTime(2025, 6, 15, 10, 0, 0);
// Day values without a time of day; where the time of a guest day must be ignored, a test adds
// EncodeTime to kToday.
const TDateTime kToday = EncodeDate(2025, 6, 15);
const TDateTime kYesterday = EncodeDate(2025, 6, 14);
const TDateTime kTomorrow = EncodeDate(2025, 6, 16);

// One tbEinstellungen row as a test writes it. The defaults make a complete row, with host, user,
// password, port and folder all set, and tests blank single fields to make it incomplete. OrtID -1
// marks the standard row, -2 the guest row and a positive value the row of that site.
struct FtpRow {
    int id = 1;
    int ortId = -1;
    QString host = "ftp.verein.de";
    // Zero means no day, and Insert then stores NULL.
    TDateTime gueltig = 0;
    QString port = "21";
    QString dir = "/upload";
    bool ftps = true;
    QString user = "pilot";
    QString password = "Geheim";
};

FtpRow Site7()
{
    return {.id = 1, .ortId = 7, .host = "gelaende"};
}
FtpRow Standard()
{
    return {.id = 2, .ortId = -1, .host = "standard"};
}
// Guest rows carry -2 both as ID and as OrtID, the same values that saving a guest access
// produces.
FtpRow Guest(TDateTime day)
{
    return {.id = -2, .ortId = -2, .host = "gast", .gueltig = day};
}

// Dereferences tbEinstellungen() without a check, so each caller first asserts that the table is
// there.
DbConnection &Settings(TVantorel &v)
{
    return v.DBManager().tbEinstellungen()->Connection();
}

// Bypasses SaveFtpDaten, so the test chooses the ID and can store rows in any order, incomplete or
// with an expired day.
void Insert(TVantorel &v, const FtpRow &r)
{
    DbQuery q(Settings(v));
    q.SetSQL(
        "insert into tbEinstellungen (ID, FTPServer, FTPBenutzer, FTPPasswort, FTPPort, "
        "FTPVerzeichnis, UseFTPS, Gueltig, OrtID) values (:ID, :Host, :User, :Pw, :Port, :Dir, "
        ":Ftps, :Gueltig, :OrtID)");
    q.ParamByName("ID").SetAsInteger(r.id);
    q.ParamByName("Host").SetAsString(r.host);
    q.ParamByName("User").SetAsString(r.user);
    q.ParamByName("Pw").SetAsString(r.password);
    q.ParamByName("Port").SetAsString(r.port);
    q.ParamByName("Dir").SetAsString(r.dir);
    q.ParamByName("Ftps").SetAsBoolean(r.ftps);
    // A cleared parameter binds NULL, which Stored shows as the text NULL.
    if (r.gueltig != 0)
        q.ParamByName("Gueltig").SetAsDateTime(r.gueltig);
    else
        q.ParamByName("Gueltig").Clear();
    q.ParamByName("OrtID").SetAsInteger(r.ortId);
    q.ExecSQL();
}

// "ID/OrtID/host/port/Gueltig" of every row in storage order.
QStringList Stored(TVantorel &v)
{
    DbQuery q(Settings(v));
    // ifnull makes a NULL day readable as the text NULL, and rowid gives insertion order, which
    // the ID rule of saving depends on. A Standard() row reads "2/-1/standard/21/NULL".
    q.SetSQL("select ID, OrtID, FTPServer, FTPPort, ifnull(Gueltig, 'NULL') from tbEinstellungen "
             "order by rowid");
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList cells;
        for (int i = 0; i < q.FieldCount(); ++i)
            cells << q.Fields(i).Value().ToText();
        rows << cells.join(u'/');
    }
    return rows;
}

// v is declared last, so the pinned clock, the work folder and the dialog recorder exist before
// the facade is built and are destroyed only after it.
class ServerRows : public ::testing::Test {
  protected:
    // Stops the test when the settings table is unavailable, before any helper dereferences it.
    void SetUp() override { ASSERT_NE(v.DBManager().tbEinstellungen(), nullptr); }

    PinnedClock clock{kNow};
    TempWorkDir dir;
    RecordingDialogs dialogs;
    TVantorel v;
};

// --- which row serves a site ------------------------------------------------------

TEST(ServerRowLookup, PrecedenceAndExpiry)
{
    // ask is the OrtID handed to the lookup, onlyFromOrt restricts it to that id's own row,
    // ortIdRead is the OrtID the record ends with, and guestRowLeft tells whether the one guest
    // row is still stored after the call.
    struct Case {
        const char *name;
        std::vector<FtpRow> rows;
        int ask;
        bool onlyFromOrt;
        QString host; // empty: no row found
        int ortIdRead;
        bool guestRowLeft;
    };
    // The cases pin down these rules. A guest row of today comes before the site's row, which
    // comes before the standard row. A full lookup deletes a guest row of a past day or of no day,
    // while a lookup restricted to the site keeps it. A guest row of a later day is neither used
    // nor deleted. Asking for -2 with onlyFromOrt finds the guest row of any day. Asking for -1
    // gives today's guest row unless restricted, and the standard row when restricted.
    const std::vector<Case> cases = {
        {"standard row serves a site without its own",
         {Standard()},
         7,
         false,
         "standard",
         -1,
         false},
        {"only the site's own row asked", {Standard()}, 7, true, "", -1, false},
        {"site row before the standard row", {Standard(), Site7()}, 7, false, "gelaende", 7, false},
        {"today's guest row before the site row",
         {Site7(), Standard(), Guest(kToday)},
         7,
         false,
         "gast",
         -2,
         true},
        {"guest row of today with a time of day",
         {Site7(), Guest(kToday + EncodeTime(18, 0, 0))},
         7,
         false,
         "gast",
         -2,
         true},
        {"only the site row asked, guest of today present",
         {Site7(), Guest(kToday)},
         7,
         true,
         "gelaende",
         7,
         true},
        {"yesterday's guest row deleted, site row used",
         {Guest(kYesterday), Site7()},
         7,
         false,
         "gelaende",
         7,
         false},
        {"yesterday's guest row deleted, standard row used",
         {Guest(kYesterday), Standard()},
         7,
         false,
         "standard",
         -1,
         false},
        {"yesterday's guest row kept when only the site asked",
         {Guest(kYesterday), Site7()},
         7,
         true,
         "gelaende",
         7,
         true},
        {"tomorrow's guest row neither used nor deleted",
         {Guest(kTomorrow), Site7()},
         7,
         false,
         "gelaende",
         7,
         true},
        {"guest row without a day deleted",
         {Guest(0), Standard()},
         7,
         false,
         "standard",
         -1,
         false},
        {"-2 with only the site finds the guest row of any day",
         {Guest(kTomorrow)},
         -2,
         true,
         "gast",
         -2,
         true},
        {"-1 gives today's guest row", {Standard(), Guest(kToday)}, -1, false, "gast", -2, true},
        {"-1 with only the site gives the standard row",
         {Standard(), Guest(kToday)},
         -1,
         true,
         "standard",
         -1,
         true},
        {"nothing stored", {}, 7, false, "", -1, false},
        {"neither the site nor the standard row", {Site7()}, 8, false, "", -1, false},
    };
    PinnedClock clock(kNow);
    RecordingDialogs dialogs;
    for (const Case &c : cases) {
        // A new folder and facade for each case, so rows inserted for one case never reach the
        // next; the folder is declared first so it outlives the facade.
        TempWorkDir folder;
        TVantorel v;
        ASSERT_NE(v.DBManager().tbEinstellungen(), nullptr) << c.name;
        for (const FtpRow &row : c.rows)
            Insert(v, row);
        TFTPRec rec;
        // A host set beforehand shows that a failed lookup clears the record, because an empty
        // expected host is checked as well.
        rec.HostName = "vorher";
        const bool found = v.GetFtpDaten(rec, c.ask, c.onlyFromOrt);
        EXPECT_EQ(found, !c.host.isEmpty()) << c.name;
        EXPECT_EQ(rec.HostName, c.host) << c.name;
        EXPECT_EQ(rec.OrtId, c.ortIdRead) << c.name;
        // Counts stored lines beginning with the guest ID -2; exactly one means the guest row
        // survived the lookup.
        const bool guestLeft = Stored(v).filter(QRegularExpression("^-2/")).size() == 1;
        EXPECT_EQ(guestLeft, c.guestRowLeft) << c.name;
        // Asked after GetFtpDaten, so any guest row it deleted is already gone; whether a row is
        // found must agree with the lookup.
        EXPECT_EQ(v.LocateFtpEinstellung(c.ask, c.onlyFromOrt), !c.host.isEmpty())
            << c.name << ": locate agrees";
    }
}

// An empty port reads as 21 when FTPS is set and as 22 otherwise, an empty folder reads as "/",
// and given texts come back unchanged. The fixture's facade is reused, so each case first deletes
// the site's row.
TEST_F(ServerRows, ReadingFillsPortAndFolderDefaults)
{
    struct Case {
        const char *name;
        QString port;
        QString dir;
        bool ftps;
        QString portRead;
        QString dirRead;
    };
    const std::vector<Case> cases = {
        {"FTPS without port", "", "", true, "21", "/"},
        {"SFTP without port", "", "", false, "22", "/"},
        {"given port and folder", "2222", "/flugbuch", false, "2222", "/flugbuch"},
    };
    for (const Case &c : cases) {
        // Removes the previous case's row, so the lookup sees only this case's row; with nothing
        // stored yet it deletes nothing.
        v.DeleteFTPdatenByOrtId(7);
        Insert(v, {.id = 4, .ortId = 7, .port = c.port, .dir = c.dir, .ftps = c.ftps});
        TFTPRec rec;
        EXPECT_TRUE(v.GetFtpDaten(rec, 7, true)) << c.name;
        EXPECT_EQ(rec.Port, c.portRead) << c.name;
        EXPECT_EQ(rec.Dir, c.dirRead) << c.name;
        EXPECT_EQ(rec.UseFTPS, c.ftps) << c.name;
        EXPECT_EQ(rec.ID, 4) << c.name;
        EXPECT_EQ(rec.UserName, "pilot") << c.name;
        EXPECT_EQ(rec.Password, "Geheim") << c.name;
        // A row with a NULL day reads back with Gueltigkeit 0.
        EXPECT_EQ(rec.Gueltigkeit, 0) << c.name;
    }
}

// The guest day is stored with a time of day yet read as the bare day, and asking for -2 finds the
// row.
TEST_F(ServerRows, GuestDayIsReadWithoutItsTime)
{
    Insert(v, Guest(kToday + EncodeTime(14, 30, 0)));
    TFTPRec rec;
    ASSERT_TRUE(v.GetFtpDaten(rec, -2, true));
    EXPECT_EQ(rec.Gueltigkeit, kToday);
    EXPECT_EQ(rec.ID, -2);
}

// Without port and password the lookup returns false but still copies the row into the record.
// Setting only the password makes the row valid, since reading fills in the port default of 21.
TEST_F(ServerRows, IncompleteRowIsReadButNotValid)
{
    Insert(v, {.ortId = 7, .port = "", .password = ""});
    TFTPRec rec;
    EXPECT_FALSE(v.GetFtpDaten(rec, 7, true));
    EXPECT_EQ(rec.HostName, "ftp.verein.de") << "the record is filled all the same";
    EXPECT_FALSE(v.HatGelaendeFTPDaten(7));

    // Without port but with password: complete, the port default makes it valid.
    v.DeleteFTPdatenByOrtId(7);
    Insert(v, {.ortId = 7, .port = ""});
    EXPECT_TRUE(v.HatGelaendeFTPDaten(7));
    EXPECT_TRUE(v.GetFtpDaten(rec, 7, true));
    EXPECT_EQ(rec.Port, "21");
}

// --- storing -------------------------------------------------------------------

TEST(ServerRowSave, NewRowIds)
{
    // A new row's ID follows the last row in storage order rather than the largest ID. A last ID
    // of 5 gives 6 and a last ID of 2 gives 3, while an empty table, a last row with ID 0 and a
    // last guest row with ID -2 all give 1.
    struct Case {
        const char *name;
        std::vector<FtpRow> rows;
        int expectedId;
    };
    const std::vector<Case> cases = {
        {"empty table", {}, 1},
        {"after the standard row", {{.id = 5, .ortId = -1}}, 6},
        {"the guest row is last", {{.id = 1, .ortId = -1}, Guest(kTomorrow)}, 1},
        {"the last row has ID 0", {{.id = 3, .ortId = 4}, {.id = 0, .ortId = 5}}, 1},
        {"storage order, not the largest id", {{.id = 8, .ortId = 4}, {.id = 2, .ortId = 5}}, 3},
    };
    PinnedClock clock(kNow);
    RecordingDialogs dialogs;
    for (const Case &c : cases) {
        TempWorkDir folder;
        TVantorel v;
        ASSERT_NE(v.DBManager().tbEinstellungen(), nullptr) << c.name;
        for (const FtpRow &row : c.rows)
            Insert(v, row);
        TFTPRec rec;
        // Only host and site are set, so the stored row ends with site 9, the host, an empty port
        // and a NULL day, as the last check spells out.
        rec.HostName = "neu";
        rec.OrtId = 9;
        v.SaveFtpDaten(rec);
        EXPECT_EQ(rec.ID, c.expectedId) << c.name;
        EXPECT_EQ(rec.OrtId, 9) << c.name;
        const QStringList rows = Stored(v);
        // Saving a new site adds exactly one row after those inserted.
        ASSERT_EQ(rows.size(), qsizetype(c.rows.size() + 1)) << c.name;
        EXPECT_EQ(rows.last(), QString("%1/9/neu//NULL").arg(c.expectedId)) << c.name;
    }
}

// The second save hands over ID -1 for the same site 7, so the existing row is found by its OrtID
// and replaced under ID 3 instead of a new row being added. The port stays empty in storage; only
// reading fills in 21, because UseFTPS is now set.
TEST_F(ServerRows, SavingASiteReplacesItsRowAndWritesTextsAsTheyAre)
{
    Insert(v, Standard());
    TFTPRec rec;
    rec.HostName = "erster";
    rec.UserName = "u";
    rec.Password = "p";
    rec.OrtId = 7;
    v.SaveFtpDaten(rec);
    // The standard row has ID 2 and is the last row, so the first save gets 3.
    ASSERT_EQ(rec.ID, 3);

    TFTPRec changed = rec;
    changed.ID = -1;
    changed.HostName = "zweiter";
    changed.UseFTPS = true;
    v.SaveFtpDaten(changed);
    EXPECT_EQ(changed.ID, 3);
    EXPECT_EQ(Stored(v), (QStringList{"2/-1/standard/21/NULL", "3/7/zweiter//NULL"}))
        << "no port filled in";
    TFTPRec read;
    ASSERT_TRUE(v.GetFtpDaten(read, 7, true));
    EXPECT_TRUE(read.UseFTPS);
    EXPECT_EQ(read.Port, "21");
}

// A record with a guest day is stored as the guest row, with ID and OrtID -2 whatever site it
// names. It is appended after the existing rows, with the day at midnight. A second guest save
// replaces that one row, and the site's own row stays as it was.
TEST_F(ServerRows, SavingAGuestAccessKeepsTheOtherRows)
{
    Insert(v, Site7());
    Insert(v, Standard());
    const QStringList before = Stored(v);

    TFTPRec guest;
    guest.HostName = "gast.example";
    guest.UserName = "gast";
    guest.Password = "einmal";
    guest.Port = "22";
    guest.OrtId = 7;
    guest.Gueltigkeit = kToday;
    v.SaveFtpDaten(guest);
    EXPECT_EQ(guest.ID, -2);
    EXPECT_EQ(guest.OrtId, -2);
    EXPECT_EQ(Stored(v), before + QStringList{"-2/-2/gast.example/22/2025-06-15 00:00:00"});

    guest.HostName = "gast2.example";
    guest.Gueltigkeit = kTomorrow;
    v.SaveFtpDaten(guest);
    EXPECT_EQ(Stored(v), before + QStringList{"-2/-2/gast2.example/22/2025-06-16 00:00:00"})
        << "one guest row, replaced";

    TFTPRec site;
    ASSERT_TRUE(v.GetFtpDaten(site, 7, true));
    EXPECT_EQ(site.HostName, "gelaende");
}

// With no guest row there is no active guest access. After a guest access for today is saved, a
// full lookup for site 7, which has no row of its own, returns it with every value as saved. Port
// and folder are set explicitly so that the read defaults cannot make the records differ.
TEST_F(ServerRows, SavedGuestAccessIsTheActiveOne)
{
    Insert(v, Standard());
    EXPECT_FALSE(v.HatAktivenGastzugang());
    TFTPRec guest;
    guest.HostName = "gast.example";
    guest.UserName = "gast";
    guest.Password = "einmal";
    guest.Port = "21";
    guest.Dir = "/";
    guest.Gueltigkeit = kToday;
    v.SaveFtpDaten(guest);
    EXPECT_TRUE(v.HatAktivenGastzugang());
    TFTPRec read;
    ASSERT_TRUE(v.GetFtpDaten(read, 7, false));
    EXPECT_TRUE(read.isSameValue(guest));
}

// --- comparing and deleting -------------------------------------------------------------

TEST(ServerRowExists, ComparesWithTheSiteRow)
{
    // Stored without port and folder, so the read defaults take part.
    const FtpRow stored{
        .id = 3, .ortId = 7, .host = "ftp.verein.de", .port = "", .dir = "", .ftps = true};
    // The expected record matches the stored row as it reads back: port 21 and folder "/" are the
    // defaults filled in for the blank columns.
    auto base = [] {
        TFTPRec r;
        r.HostName = "ftp.verein.de";
        r.UserName = "pilot";
        r.Password = "Geheim";
        r.Port = "21";
        r.Dir = "/";
        r.UseFTPS = true;
        r.OrtId = 7;
        return r;
    };
    struct Case {
        const char *name;
        std::function<void(TFTPRec &)> change;
        bool exists;
        int idAfter;
    };
    // FTPValueExists ignores letter case in host and user. Password, port, folder, FTPS and guest
    // day must match exactly. Only the row of the record's site is looked at, and a match writes
    // that row's ID into the record. With an ID already set, only that ID is looked up: a stored
    // one is found whatever the values, and an unknown one gives false and stays in the record.
    const std::vector<Case> cases = {
        {"the same access", [](TFTPRec &) {}, true, 3},
        {"host in other letter case", [](TFTPRec &r) { r.HostName = "FTP.Verein.DE"; }, true, 3},
        {"user in other letter case", [](TFTPRec &r) { r.UserName = "Pilot"; }, true, 3},
        {"password in other letter case", [](TFTPRec &r) { r.Password = "geheim"; }, false, -1},
        {"record without the port the reading fills in", [](TFTPRec &r) { r.Port.clear(); }, false,
         -1},
        {"other port", [](TFTPRec &r) { r.Port = "990"; }, false, -1},
        {"other folder", [](TFTPRec &r) { r.Dir = "/upload"; }, false, -1},
        {"SFTP instead of FTPS", [](TFTPRec &r) { r.UseFTPS = false; }, false, -1},
        {"a guest day", [](TFTPRec &r) { r.Gueltigkeit = kToday; }, false, -1},
        {"a site without a row", [](TFTPRec &r) { r.OrtId = 8; }, false, -1},
        {"a stored id, nothing compared",
         [](TFTPRec &r) {
             r.ID = 3;
             r.HostName = "anders";
         },
         true, 3},
        {"an id not stored", [](TFTPRec &r) { r.ID = 42; }, false, 42},
    };
    PinnedClock clock(kNow);
    RecordingDialogs dialogs;
    TempWorkDir folder;
    TVantorel v;
    ASSERT_NE(v.DBManager().tbEinstellungen(), nullptr);
    Insert(v, stored);
    for (const Case &c : cases) {
        // A fresh record for each case, so no change carries over.
        TFTPRec rec = base();
        c.change(rec);
        EXPECT_EQ(v.FTPValueExists(rec), c.exists) << c.name;
        EXPECT_EQ(rec.ID, c.idAfter) << c.name;
    }
}

// The stored row and the record agree in every field, both without password. An incomplete row
// still never counts as the same, and the ID ends as -1.
TEST_F(ServerRows, IncompleteRowIsNeverTheSame)
{
    Insert(v, {.id = 3, .ortId = 7, .password = ""});
    TFTPRec rec;
    rec.HostName = "ftp.verein.de";
    rec.UserName = "pilot";
    rec.Port = "21";
    rec.Dir = "/upload";
    rec.UseFTPS = true;
    rec.OrtId = 7;
    EXPECT_FALSE(v.FTPValueExists(rec));
    EXPECT_EQ(rec.ID, -1);
}

// Each call removes only the rows with that OrtID. The rows were inserted as site, standard,
// guest, so mid(1) and mid(2) are what remains after the first and second deletion. A site without
// a row leaves the table as it was.
TEST_F(ServerRows, DeleteByOrtId)
{
    Insert(v, Site7());
    Insert(v, Standard());
    Insert(v, Guest(kTomorrow));
    const QStringList all = Stored(v);

    v.DeleteFTPdatenByOrtId(8);
    EXPECT_EQ(Stored(v), all) << "a site without a row";
    v.DeleteFTPdatenByOrtId(7);
    EXPECT_EQ(Stored(v), all.mid(1));
    v.DeleteFTPdatenByOrtId(-1);
    EXPECT_EQ(Stored(v), all.mid(2));
    v.DeleteFTPdatenByOrtId(-2);
    EXPECT_TRUE(Stored(v).isEmpty());
}

// --- the questions before an upload or download ------------------------------------

TEST_F(ServerRows, Questions)
{
    // HatFTPDaten is true for a site with its own complete row or with a complete standard row.
    // HatGelaendeFTPDaten is true only for the site's own row, and HatStandardFTPDaten only for a
    // complete standard row. A guest row of today counts for neither of these, only for the two
    // guest questions.
    EXPECT_FALSE(v.HatFTPDaten(7));
    EXPECT_FALSE(v.HatStandardFTPDaten());
    EXPECT_FALSE(v.HatGelaendeAbhaengigeFTPDaten());
    EXPECT_FALSE(v.HatAktivenGastzugang());

    Insert(v, Guest(kToday));
    EXPECT_FALSE(v.HatFTPDaten(7)) << "guest rows do not count";
    EXPECT_TRUE(v.HatGelaendeAbhaengigeFTPDaten());
    EXPECT_TRUE(v.HatAktivenGastzugang());

    Insert(v, {.id = 1, .ortId = 7, .host = "gelaende"});
    // Without password this standard row is incomplete, so site 8, which has no row, gets no
    // server.
    Insert(v, {.id = 2, .ortId = -1, .host = "standard", .password = ""});
    EXPECT_TRUE(v.HatFTPDaten(7));
    EXPECT_TRUE(v.HatGelaendeFTPDaten(7));
    EXPECT_FALSE(v.HatFTPDaten(8)) << "the standard row has no password";
    EXPECT_FALSE(v.HatGelaendeFTPDaten(8));
    EXPECT_FALSE(v.HatStandardFTPDaten());

    // Replaces the incomplete standard row with a complete one.
    v.DeleteFTPdatenByOrtId(-1);
    Insert(v, Standard());
    EXPECT_TRUE(v.HatFTPDaten(8));
    EXPECT_FALSE(v.HatGelaendeFTPDaten(8));
    EXPECT_TRUE(v.HatStandardFTPDaten());
}

// A guest access is active only on its own day and with all values set. A guest row of a later
// day, or one without password, still makes the data depend on the site. Asking deletes
// yesterday's row, so it counts for neither question.
TEST(ServerRowQuestions, GuestAccessOnlyOnItsDayAndComplete)
{
    struct Case {
        const char *name;
        FtpRow guest;
        bool active;
        bool siteDependent;
    };
    const std::vector<Case> cases = {
        {"today", Guest(kToday), true, true},
        {"tomorrow", Guest(kTomorrow), false, true},
        {"yesterday (deleted by the question)", Guest(kYesterday), false, false},
        {"today without password",
         [] {
             FtpRow g = Guest(kToday);
             g.password.clear();
             return g;
         }(),
         false, true},
    };
    PinnedClock clock(kNow);
    RecordingDialogs dialogs;
    for (const Case &c : cases) {
        TempWorkDir folder;
        TVantorel v;
        ASSERT_NE(v.DBManager().tbEinstellungen(), nullptr) << c.name;
        Insert(v, Standard());
        Insert(v, c.guest);
        EXPECT_EQ(v.HatAktivenGastzugang(), c.active) << c.name;
        EXPECT_EQ(v.HatGelaendeAbhaengigeFTPDaten(), c.siteDependent) << c.name;
    }
}

// --- without the settings database ------------------------------------------------------

QByteArray ReadAll(const QString &file)
{
    // A file that cannot be opened gives an empty array, so before and after can still be
    // compared.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The settings file is created beforehand under a key of its own, with a reduced table. The facade
// has a database connection but no usable settings table. Every FTP operation then reports no row,
// no dialog is shown, and the file's bytes stay the same.
TEST(ServerRowsUnavailable, EveryOperationActsAsIfNoRowWereStored)
{
    PinnedClock clock(kNow);
    RecordingDialogs dialogs;
    TempWorkDir folder;
    {
        // The helper connection lives only inside this block, which ends before the file's bytes
        // are read and before the facade opens the file.
        DbConnection other(folder.File("Vantorel_Einstellungen.db"));
        other.SetKey("ein ganz anderer Schluessel", "aes-128-cbc");
        other.Open();
        other.ExecSQL("create table tbEinstellungen (ID integer, OrtID integer)");
        other.ExecSQL("insert into tbEinstellungen values (1, -1)");
    }
    const QByteArray before = ReadAll(folder.File("Vantorel_Einstellungen.db"));
    TVantorel v;
    ASSERT_TRUE(v.HasDBConnection());
    ASSERT_EQ(v.DBManager().tbEinstellungen(), nullptr);

    EXPECT_FALSE(v.LocateFtpEinstellung(-1, false));
    EXPECT_FALSE(v.LocateFtpEinstellung(7, true));

    TFTPRec rec;
    rec.ID = 5;
    rec.HostName = "alt";
    // The lookup resets the record to ID -1 and an empty host even though nothing can be read.
    EXPECT_FALSE(v.GetFtpDaten(rec, -1, false));
    EXPECT_EQ(rec.ID, -1) << "reset";
    EXPECT_TRUE(rec.HostName.isEmpty());

    TFTPRec site;
    site.ID = 5;
    site.HostName = "ftp.verein.de";
    site.UserName = "pilot";
    site.Password = "Geheim";
    site.Port = "21";
    site.OrtId = 7;
    // Saving neither throws nor changes the record. The site keeps ID 5, and the guest keeps ID -1
    // and OrtID 7 instead of the guest values -2.
    EXPECT_NO_THROW(v.SaveFtpDaten(site));
    EXPECT_EQ(site.ID, 5) << "left as it is";
    TFTPRec guest = site;
    guest.ID = -1;
    guest.Gueltigkeit = kToday;
    EXPECT_NO_THROW(v.SaveFtpDaten(guest));
    EXPECT_EQ(guest.ID, -1);
    EXPECT_EQ(guest.OrtId, 7);

    // No row is found, neither by ID nor by value, and the search by value leaves the ID at -1.
    EXPECT_FALSE(v.FTPValueExists(site)) << "with an id";
    TFTPRec byValue = site;
    byValue.ID = -1;
    EXPECT_FALSE(v.FTPValueExists(byValue));
    EXPECT_EQ(byValue.ID, -1);

    EXPECT_NO_THROW(v.DeleteFTPdatenByOrtId(-1));
    EXPECT_FALSE(v.HatFTPDaten(7));
    EXPECT_FALSE(v.HatGelaendeFTPDaten(7));
    EXPECT_FALSE(v.HatStandardFTPDaten());
    EXPECT_FALSE(v.HatGelaendeAbhaengigeFTPDaten());
    EXPECT_FALSE(v.HatAktivenGastzugang());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(ReadAll(folder.File("Vantorel_Einstellungen.db")), before)
        << "the file is left untouched";
}

} // namespace
