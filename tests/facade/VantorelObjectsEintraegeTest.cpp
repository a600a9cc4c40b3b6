/*
 * Tests how TVantorel handles logbook entries. They cover the duplicate check and the completion
 * of open rows when an entry is saved with the check on, the entry cache behind GetEintrag,
 * AddEintrag and DeleteEintrag, CleanData's deletion of old entries and emptying of the working
 * folders, and an import of times in the last second of the year 9999. Flight builds the base
 * entry that each test changes, and Rows reads the table straight through SQL, so the stored rows
 * can be compared with the cached objects. Each test runs on the fixture's fresh working folder,
 * and no test expects a dialog message.
 */
#include "DbError.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Flight starts here and ends two hours later at 12:00 on the same day, so the base entry is a
// closed flight.
const TDateTime kStart = EncodeDateTime(2025, 5, 5, 10, 0, 0);

// An entry as the sign-in writes it; the import's copy is the same flight.
TVantorelEintrag Flight(bool imported)
{
    // The flag only marks the entry as imported: GetEintrag reads a Flight(false) back with
    // wurdeImportiert false. The "same data" case shows that the duplicate check ignores the flag.
    TVantorelEintrag e(imported);
    e.SteuererID = 3;
    e.ModellID = 4;
    e.OrtID = 5;
    e.Pilot = "Huber, Anna";
    e.Start = kStart;
    e.Ende = EncodeDateTime(2025, 5, 5, 12, 0, 0);
    e.SetModellbezeichnung("Easy Glider");
    e.ModellTypCodes = {fmt_Segler};
    e.MotorTypCodes = {mt_Elektrisch};
    // Two weight codes and two frequency codes, so the cases can change each set to a single
    // member and show that the whole set is compared.
    e.GewichtsCodes = {gk_bis_250g, kg_bis_12kg};
    e.FrequenzCodes = {f_2400MHz, f_868MHz};
    e.Kanal = "7";
    e.Aufstiegsort = "Wiese, Feldweg 1, 12345 Hausen";
    e.Notizen = "gespeichert";
    return e;
}

// The ID plus the two columns that a completion overwrites.
struct Row {
    int id;
    TDateTime ende;
    QString notizen;
};

// Reads the table itself rather than the cache, ordered by ID, so front() is the first row saved.
std::vector<Row> Rows(TVantorel &v)
{
    DbQuery q(v.DBManager().Connection());
    q.SetSQL("select ID, Ende, Notizen from tbVantorel order by ID");
    q.Open();
    std::vector<Row> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.push_back({int(q.FieldByName("ID").AsInteger()), q.FieldByName("Ende").AsDateTime(),
                        q.FieldByName("Notizen").AsString()});
    return rows;
}

// Counts by reading every row through Rows.
int RowCount(TVantorel &v)
{
    return int(Rows(v).size());
}

// Changes the table behind the program's back: entries already in the cache keep their old values,
// as GetEintragReadsOnceAndCaches shows.
void Exec(TVantorel &v, const QString &sql)
{
    v.DBManager().Connection().ExecSQL(sql);
}

// Each TVantorel works in dir's folders (Export, Import, Pdf). dialogs collects any message the
// program would show.
class Entries : public ::testing::Test {
  protected:
    TempWorkDir dir;
    RecordingDialogs dialogs;
};

// --- the duplicate check and the completion of open rows ---------------------

TEST_F(Entries, DuplicateCheckAndCompletion)
{
    using Change = std::function<void(TVantorelEintrag &)>;
    using Sql = std::function<void(TVantorel &)>;
    // The no-op change and tweak, for cases that keep the base entry or row.
    const Change none = [](TVantorelEintrag &) {};
    const Sql noSql = [](TVantorel &) {};
    // Thirty minutes after the base end and still on the start day, so it is a valid later end for
    // an open row.
    const TDateTime day5_1230 = EncodeDateTime(2025, 5, 5, 12, 30, 0);

    struct Case {
        const char *name;
        Change stored;   // the row as saved by sign-in
        Sql tweak;       // changes to the stored row behind the program's back
        Change imported; // the imported entry
        // The return value of SaveEintrag with the check on: true when a row is written or
        // completed, false when the entry counts as a duplicate and nothing changes.
        bool result;
        int rows;
        bool completes; // the stored row took the imported end and notes
    };
    // Rules shown by the table: a stored row is open when its end is 0 or equals its start. An
    // imported entry that matches in every other field completes an open row only with an end
    // after its start on the start day, or at 00:00:01 after a start in the day's last second. Any
    // other differing field makes a new flight. Two flight-director entries match even with
    // different model descriptions.
    const std::vector<Case> cases = {
        {"same data and same end", none, noSql, none, false, 1, false},
        {"stored ends at 10:00, imported at 11:00",
         [](auto &e) {
             // Stored 9:00 to 10:00, imported 9:00 to 11:00. A closed row with another end is not
             // completed, so a second row is written.
             e.Start = kStart - EncodeTime(1, 0, 0);
             e.Ende = kStart;
         },
         noSql,
         [](auto &e) {
             e.Start = kStart - EncodeTime(1, 0, 0);
             e.Ende = kStart + EncodeTime(1, 0, 0);
         },
         true, 2, false},
        {"open row with end 0", [](auto &e) { e.Ende = 0; }, noSql,
         [&](auto &e) {
             // 12:30 is later than the 10:00 start on the same day, so the open row takes this end
             // and the notes.
             e.Ende = day5_1230;
             e.Notizen = "nachgetragen";
         },
         true, 1, true},
        {"open row with end equal to start", [](auto &e) { e.Ende = e.Start; }, noSql,
         [&](auto &e) {
             // A stored end equal to the start also counts as open.
             e.Ende = day5_1230;
             e.Notizen = "nachgetragen";
         },
         true, 1, true},
        {"completion replaces notes with an empty text", [](auto &e) { e.Ende = 0; }, noSql,
         [&](auto &e) {
             e.Ende = day5_1230;
             // An empty note still replaces "gespeichert" in the completed row.
             e.Notizen.clear();
         },
         true, 1, true},
        {"open row, imported entry ends the next day", [](auto &e) { e.Ende = 0; }, noSql,
         [](auto &e) { e.Ende = EncodeDateTime(2025, 5, 6, 0, 30, 0); }, false, 1, false},
        // A start in the day's last second can only be closed on the next
        // day: its sign-off ends it at 00:00:01.
        {"open row started in the day's last second, imported end the next second",
         [](auto &e) {
             // The open row starts one second before midnight.
             e.Start = EncodeDateTime(2025, 5, 5, 23, 59, 59);
             e.Ende = 0;
         },
         noSql, [](auto &e) { e.Ende = EncodeDateTime(2025, 5, 6, 0, 0, 1); }, true, 1, true},
        {"open row started in the day's last second, imported end later the next day",
         [](auto &e) {
             e.Start = EncodeDateTime(2025, 5, 5, 23, 59, 59);
             e.Ende = 0;
         },
         noSql, [](auto &e) { e.Ende = EncodeDateTime(2025, 5, 6, 0, 0, 2); }, false, 1, false},
        // An imported end equal to the start is open, one before it no end:
        // neither completes a row or makes a flight of its own.
        {"open row, imported end equal to its start", [](auto &e) { e.Ende = 0; }, noSql,
         [](auto &e) { e.Ende = e.Start; }, false, 1, false},
        {"open row, imported end before its start", [](auto &e) { e.Ende = 0; }, noSql,
         [](auto &e) { e.Ende = e.Start - EncodeTime(1, 0, 0); }, false, 1, false},
        {"closed row, imported end equal to its start", none, noSql,
         [](auto &e) { e.Ende = e.Start; }, false, 1, false},
        {"row open with end equal to start, imported entry ends the next day",
         [](auto &e) { e.Ende = e.Start; }, noSql,
         [](auto &e) { e.Ende = EncodeDateTime(2025, 5, 6, 0, 30, 0); }, false, 1, false},
        {"imported without end, stored closed", none, noSql, [](auto &e) { e.Ende = 0; }, false, 1,
         false},
        {"imported without end, stored open", [](auto &e) { e.Ende = 0; }, noSql,
         [](auto &e) { e.Ende = 0; }, false, 1, false},
        {"imported end is a day without time, stored open", [](auto &e) { e.Ende = 0; }, noSql,
         [](auto &e) { e.Ende = EncodeDate(2025, 5, 5); }, false, 1, false},
        {"other pilot", none, noSql, [](auto &e) { e.Pilot = "Maier, Bernd"; }, true, 2, false},
        {"other model description", none, noSql,
         [](auto &e) { e.SetModellbezeichnung("Extra 300"); }, true, 2, false},
        {"other weight classes", none, noSql, [](auto &e) { e.GewichtsCodes = {kg_bis_12kg}; },
         true, 2, false},
        {"other frequencies", none, noSql, [](auto &e) { e.FrequenzCodes = {f_2400MHz}; }, true, 2,
         false},
        {"other channel", none, noSql, [](auto &e) { e.Kanal = "8"; }, true, 2, false},
        {"other site text", none, noSql, [](auto &e) { e.Aufstiegsort = "Halde"; }, true, 2, false},
        {"other training proof", none, noSql, [](auto &e) { e.hatSchulungsnachweis = true; }, true,
         2, false},
        {"start one second later", none, noSql, [](auto &e) { e.Start += EncodeTime(0, 0, 1); },
         true, 2, false},
        {"flight directors with different descriptions", [](auto &e) { e.istFlugleiter = true; },
         [](TVantorel &v) { Exec(v, "update tbVantorel set Modellbezeichnung = 'Segelflug'"); },
         [](auto &e) { e.istFlugleiter = true; }, false, 1, false},
        {"flight director against a flight", none, noSql, [](auto &e) { e.istFlugleiter = true; },
         true, 2, false},
        {"stored Booleans as the text 'false'", none,
         [](TVantorel &v) {
             // Flags stored as the text 'false' must compare equal to the entry's false. The next
             // cases show the same for 'True', and that NULL reads as false.
             Exec(v,
                  "update tbVantorel set istFlugleiter = 'false', hatSchulungsnachweis = 'false'");
         },
         none, false, 1, false},
        {"stored Boolean as the text 'True'", [](auto &e) { e.hatSchulungsnachweis = true; },
         [](TVantorel &v) { Exec(v, "update tbVantorel set hatSchulungsnachweis = 'True'"); },
         [](auto &e) { e.hatSchulungsnachweis = true; }, false, 1, false},
        {"stored text 'false' does not match true", none,
         [](TVantorel &v) { Exec(v, "update tbVantorel set hatSchulungsnachweis = 'false'"); },
         [](auto &e) { e.hatSchulungsnachweis = true; }, true, 2, false},
        {"stored NULL flag reads as false", none,
         [](TVantorel &v) { Exec(v, "update tbVantorel set istFlugleiter = NULL"); }, none, false,
         1, false},
    };

    // Each case gets its own working folder and logbook, so it starts on an empty table.
    for (const Case &c : cases) {
        TempWorkDir folder;
        TVantorel v;
        ASSERT_TRUE(v.HasDBConnection());
        TVantorelEintrag stored = Flight(false);
        c.stored(stored);
        ASSERT_TRUE(v.SaveEintrag(stored, false)) << c.name;
        c.tweak(v);
        // Taken after the tweak, so an unchanged row is compared with the tweaked values.
        const Row before = Rows(v).front();

        // The imported copy first gets the stored change and then its own, so it differs from the
        // stored row only in the imported change and the imported flag.
        TVantorelEintrag imported = Flight(true);
        c.stored(imported);
        c.imported(imported);
        EXPECT_EQ(v.SaveEintrag(imported, true), c.result) << c.name;
        EXPECT_EQ(RowCount(v), c.rows) << c.name;
        // ImportEditId names the row that was completed and is -1 when none was.
        EXPECT_EQ(v.ImportEditId(), c.completes ? stored.ID() : -1) << c.name;
        const Row after = Rows(v).front();
        if (c.completes) {
            // Both ends are compared as the text the table stores, not as raw TDateTime values.
            EXPECT_EQ(DateTimeToDbText(after.ende), DateTimeToDbText(imported.Ende)) << c.name;
            EXPECT_EQ(after.notizen, imported.Notizen) << c.name;
            // A completing entry gets no ID of its own.
            EXPECT_EQ(imported.ID(), -1) << c.name << ": not written as a row of its own";
        } else {
            EXPECT_EQ(DateTimeToDbText(after.ende), DateTimeToDbText(before.ende)) << c.name;
            EXPECT_EQ(after.notizen, before.notizen) << c.name;
        }
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << c.name;
        // The query that the check uses must be closed again after each save.
        EXPECT_FALSE(v.DBManager().tmpQuery().Active()) << c.name << ": the query is closed";
    }
}

// Two rows share a start. The closed row ends at 11:00, which is not the imported end, so it is no
// duplicate and does not stop the search. The open row, saved second, is completed.
TEST_F(Entries, FirstMatchingRowThatStaysADuplicateDecides)
{
    TVantorel v;
    // A flight that ended at 11:00 and, with the same start, an open row.
    TVantorelEintrag closed = Flight(false);
    closed.Ende = EncodeDateTime(2025, 5, 5, 11, 0, 0);
    ASSERT_TRUE(v.SaveEintrag(closed, false));
    TVantorelEintrag open = Flight(false);
    open.Ende = 0;
    ASSERT_TRUE(v.SaveEintrag(open, false));

    TVantorelEintrag imported = Flight(true);
    imported.Ende = EncodeDateTime(2025, 5, 5, 12, 15, 0);
    imported.Notizen = "vom Tablet";
    EXPECT_TRUE(v.SaveEintrag(imported, true));
    // The completion is reported with the ID of the open row.
    EXPECT_EQ(v.ImportEditId(), open.ID());
    const std::vector<Row> rows = Rows(v);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(DateTimeToDbText(rows[0].ende), "2025-05-05 11:00:00")
        << "the closed row is left alone";
    EXPECT_EQ(DateTimeToDbText(rows[1].ende), "2025-05-05 12:15:00");
    EXPECT_EQ(rows[1].notizen, "vom Tablet");
}

// Saving with the check off writes every entry and sets ImportEditId back to -1. An entry that
// already has an ID is written even with the check on.
TEST_F(Entries, WithoutTheCheckEveryEntryIsWritten)
{
    TVantorel v;
    TVantorelEintrag open = Flight(false);
    open.Ende = 0;
    ASSERT_TRUE(v.SaveEintrag(open, false));

    // A completion first, so that the reset of the remembered id shows.
    TVantorelEintrag completing = Flight(true);
    // Same start, same data and the 12:00 end, so the open row is completed and ImportEditId is
    // set.
    ASSERT_TRUE(v.SaveEintrag(completing, true));
    ASSERT_EQ(v.ImportEditId(), open.ID());

    TVantorelEintrag again = Flight(true);
    // The same flight again, but unchecked, so a second row is written. That row is completed,
    // plus this new one.
    EXPECT_TRUE(v.SaveEintrag(again, false)) << "the same flight once more, unchecked";
    EXPECT_EQ(v.ImportEditId(), -1);
    EXPECT_EQ(RowCount(v), 2);

    // A second completion, an hour later, sets ImportEditId again, so that the reset by the save
    // of a stored entry can be seen below.
    TVantorelEintrag laterOpen = Flight(false);
    laterOpen.Start += EncodeTime(1, 0, 0);
    laterOpen.Ende = 0;
    ASSERT_TRUE(v.SaveEintrag(laterOpen, false));
    TVantorelEintrag laterCompleting = Flight(true);
    laterCompleting.Start = laterOpen.Start;
    ASSERT_TRUE(v.SaveEintrag(laterCompleting, true));
    ASSERT_EQ(v.ImportEditId(), laterOpen.ID());

    // The cached object of "again" carries its ID, so the next save updates that row.
    TVantorelEintrag *cached = v.GetEintrag(again.ID());
    ASSERT_NE(cached, nullptr);
    cached->Notizen = "geändert";
    EXPECT_TRUE(v.SaveEintrag(*cached, true)) << "a stored entry is written, never checked";
    EXPECT_EQ(v.ImportEditId(), -1);
    // Three rows (the completed open row, "again" and laterOpen): the update added none.
    EXPECT_EQ(RowCount(v), 3);
    EXPECT_EQ(Rows(v)[1].notizen, "geändert");
}

TEST_F(Entries, AFailingStepClosesTheQueryAndReachesTheCaller)
{
    TVantorel v;
    TVantorelEintrag stored = Flight(false);
    ASSERT_TRUE(v.SaveEintrag(stored, false));
    // Ende no longer holds a date, so reading the row during the check throws.
    Exec(v, "update tbVantorel set Ende = 'kaputt'"); // no date: reading the row fails
    TVantorelEintrag imported = Flight(true);
    // The database error reaches the caller.
    EXPECT_THROW(v.SaveEintrag(imported, true), EDatabaseError);
    EXPECT_FALSE(v.DBManager().tmpQuery().Active());
    EXPECT_EQ(v.ImportEditId(), -1);
    // Nothing was written and no row was completed.
    EXPECT_EQ(v.tbVantorel().RecordCount(), 1);
}

// --- cache, reading and deleting ---------------------------------------------------

TEST_F(Entries, GetEintragReadsOnceAndCaches)
{
    TVantorel v;
    TVantorelEintrag stored = Flight(false);
    ASSERT_TRUE(v.SaveEintrag(stored, false));

    // The first read fills the cache with one object built from the row.
    TVantorelEintrag *read = v.GetEintrag(stored.ID());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(v.Eintraege().Count(), 1);
    EXPECT_EQ(read->Pilot, "Huber, Anna");
    EXPECT_EQ(read->Kanal, "7");
    EXPECT_EQ(read->GewichtsCodes, (TGewichtsCodes{gk_bis_250g, kg_bis_12kg}));
    EXPECT_FALSE(read->wurdeImportiert());

    Exec(v, "update tbVantorel set Kanal = '9'");
    // After the SQL change, the second call returns the same pointer with the old channel.
    EXPECT_EQ(v.GetEintrag(stored.ID()), read) << "the cached object, not the table";
    EXPECT_EQ(read->Kanal, "7");
    EXPECT_EQ(v.Eintraege().Count(), 1);

    // An unknown ID gives nullptr and adds nothing to the cache.
    EXPECT_EQ(v.GetEintrag(stored.ID() + 100), nullptr);
    EXPECT_EQ(v.Eintraege().Count(), 1);
}

TEST_F(Entries, AddEintragHandsTheEntryToTheCache)
{
    TVantorel v;
    // AddEintrag takes ownership and returns the cached object.
    TVantorelEintrag *added = v.AddEintrag(std::make_unique<TVantorelEintrag>(Flight(false)));
    TVantorelEintrag *second = v.AddEintrag(std::make_unique<TVantorelEintrag>(Flight(false)));
    // Two copies of the same entry are both kept.
    EXPECT_EQ(v.Eintraege().Count(), 2) << "no check for the same id";
    EXPECT_EQ(v.Eintraege().Items(0), added);
    EXPECT_EQ(v.Eintraege().Items(1), second);
    EXPECT_EQ(RowCount(v), 0) << "adding writes nothing";
}

TEST_F(Entries, DeleteEintragRemovesRowAndCachedEntry)
{
    TVantorel v;
    TVantorelEintrag first = Flight(false);
    TVantorelEintrag second = Flight(false);
    ASSERT_TRUE(v.SaveEintrag(first, false));
    ASSERT_TRUE(v.SaveEintrag(second, false));
    ASSERT_NE(v.GetEintrag(first.ID()), nullptr);
    ASSERT_NE(v.GetEintrag(second.ID()), nullptr);

    // Deleting removes the table row and the cached object of that ID, and keeps the other entry.
    EXPECT_TRUE(v.DeleteEintrag(first.ID()));
    ASSERT_EQ(Rows(v).size(), 1u);
    EXPECT_EQ(Rows(v)[0].id, second.ID());
    ASSERT_EQ(v.Eintraege().Count(), 1);
    EXPECT_EQ(v.Eintraege().Items(0)->ID(), second.ID());

    // False for an ID that is gone or was never there, and nothing else changes.
    EXPECT_FALSE(v.DeleteEintrag(first.ID())) << "already gone";
    EXPECT_FALSE(v.DeleteEintrag(999));
    EXPECT_EQ(RowCount(v), 1);
    EXPECT_EQ(v.Eintraege().Count(), 1);
}

// --- cleaning -----------------------------------------------------------------------

void Touch(const QString &file)
{
    // Creates any missing parent folders and writes one byte.
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Includes hidden and system entries, so hidden files and links are counted. Leaves out . and ..
QStringList Contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

TEST_F(Entries, CleanDataDeletesEntriesBeforeTheRetentionStartOnly)
{
    // The clock is pinned to 15.6.2025, where the retention start is 1.1.2023.
    PinnedClock clock(EncodeDateTime(2025, 6, 15, 9, 0, 0));
    ASSERT_EQ(GetAufbewahrungsBeginn(), EncodeDate(2023, 1, 1));
    // Two starts before the retention start, two on its first day and one recent start. Saved in
    // this order, they get IDs 1 to 5.
    const std::vector<TDateTime> starts = {
        EncodeDateTime(2021, 3, 1, 8, 0, 0), EncodeDateTime(2022, 12, 31, 23, 30, 0),
        EncodeDateTime(2023, 1, 1, 0, 0, 0), EncodeDateTime(2023, 1, 1, 8, 0, 0),
        EncodeDateTime(2025, 6, 1, 14, 0, 0)};
    struct Case {
        const char *name;
        TDateTime bis;
        int remaining; // the newest ones stay
    };
    // Only a date before the retention start deletes anything. The whole day counts, so 31.12.2022
    // at 18:00 still deletes the 23:30 start. A date on or after the retention start, or 0,
    // deletes nothing.
    const std::vector<Case> cases = {
        {"31.12.2022 deletes 2022 and earlier", EncodeDate(2022, 12, 31), 3},
        {"31.12.2022 with a time of day", EncodeDateTime(2022, 12, 31, 18, 0, 0), 3},
        {"31.12.2021 deletes 2021", EncodeDate(2021, 12, 31), 4},
        {"1.1.2023 is the retention start", EncodeDate(2023, 1, 1), 5},
        {"a later day", EncodeDate(2024, 7, 1), 5},
        {"no date", 0, 5},
    };
    for (const Case &c : cases) {
        TempWorkDir folder;
        TVantorel v;
        for (TDateTime start : starts) {
            TVantorelEintrag e = Flight(true);
            e.Start = start;
            e.Ende = start + EncodeTime(0, 20, 0);
            ASSERT_TRUE(v.SaveEintrag(e, false));
        }
        // Caches the first, oldest entry, to show that CleanData leaves the cache alone even when
        // it deletes that row.
        ASSERT_NE(v.GetEintrag(Rows(v).front().id), nullptr);
        v.CleanData(false, c.bis);
        const std::vector<Row> rows = Rows(v);
        ASSERT_EQ(int(rows.size()), c.remaining) << c.name;
        // The newest entry, ID 5, remains in every case.
        EXPECT_EQ(rows.back().id, 5) << c.name;
        EXPECT_EQ(v.Eintraege().Count(), 1) << c.name << ": the cache is the caller's";
    }
}

TEST_F(Entries, CleanDataEmptiesTheWorkingFolders)
{
    TVantorel v;
    TVantorelEintrag e = Flight(false);
    ASSERT_TRUE(v.SaveEintrag(e, false));
    // The backup and zip folders lie inside the import folder, as the later checks of
    // Import/Backup and Import/tmpZip show.
    Touch(v.ExportPath() + "/Flugbuch.pdf");
    Touch(v.ExportPath() + "/alt/Flugbuch.csv");
    Touch(v.PdfPath() + "/Bericht.pdf");
    Touch(v.ImportPath() + "/neu.qlv");
    Touch(v.BackupPath() + "/alt.qlv");
    Touch(v.ZipPath() + "/x/y/z.qlv");
    Touch(v.ImportPath() + "/.versteckt");
    Touch(dir.File("Vantorel.txt"));

    // Emptying switched on, no date. Files in subfolders and hidden files go too, but the three
    // folders remain.
    v.CleanData(true, 0);

    for (const char *name : {"Export", "Import", "Pdf"}) {
        const QString folder = dir.File(QString::fromLatin1(name));
        EXPECT_TRUE(QDir(folder).exists()) << name;
        EXPECT_EQ(Contents(folder), QStringList()) << name;
    }
    EXPECT_TRUE(QFile::exists(dir.File("Vantorel.txt"))) << "only the working folders";
    EXPECT_EQ(RowCount(v), 1) << "no date, no entry deleted";

    // Calling ImportPath brings back the Backup and tmpZip subfolders that the cleaning removed.
    v.ImportPath();
    EXPECT_EQ(Contents(dir.File("Import")), (QStringList{"Backup", "tmpZip"}));
}

TEST_F(Entries, CleanDataDeletesLinksNotWhatTheyPointTo)
{
    TVantorel v;
    QTemporaryDir outside;
    Touch(outside.filePath("fremd/behalten.txt"));
    Touch(outside.filePath("datei.txt"));
    // A link to a folder outside the working folders; the next line adds one to a file.
    ASSERT_TRUE(QFile::link(outside.filePath("fremd"), dir.File("Import/verweis")));
    ASSERT_TRUE(QFile::link(outside.filePath("datei.txt"), dir.File("Export/datei.lnk")));

    // The links are removed, but the folder and file they point to keep their contents.
    v.CleanData(true, 0);

    EXPECT_EQ(Contents(dir.File("Import")), QStringList());
    EXPECT_EQ(Contents(dir.File("Export")), QStringList());
    EXPECT_TRUE(QFile::exists(outside.filePath("fremd/behalten.txt")));
    EXPECT_TRUE(QFile::exists(outside.filePath("datei.txt")));
}

TEST_F(Entries, CleanDataWithNothingSwitchedOnDoesNothing)
{
    // Even an entry from 2020, well before the retention start, stays without a date.
    PinnedClock clock(EncodeDateTime(2025, 6, 15, 9, 0, 0));
    TVantorel v;
    TVantorelEintrag old = Flight(false);
    old.Start = EncodeDateTime(2020, 1, 1, 10, 0, 0);
    ASSERT_TRUE(v.SaveEintrag(old, false));
    Touch(v.ExportPath() + "/a.csv");
    Touch(v.BackupPath() + "/b.qlv");

    v.CleanData(false, 0);

    EXPECT_EQ(RowCount(v), 1);
    EXPECT_TRUE(QFile::exists(dir.File("Export/a.csv")));
    EXPECT_TRUE(QFile::exists(dir.File("Import/Backup/b.qlv")));
    // The zip folder is not removed when emptying is off.
    EXPECT_TRUE(QDir(dir.File("Import/tmpZip")).exists());
}

} // namespace

// --- the last second of the year 9999 -------------------------------------------

// A peer's exchange file may carry a time with milliseconds. In the last
// second of the year 9999 it is stored in that second, not rounded up into
// a year no stored text can name: the entries read back and go into the
// day's CSV and exchange files.
TEST_F(Entries, ImportedTimesInTheLastSecondOfTheYear9999StayInIt)
{
    // Held for the whole test while the file's day.month.year times are read and the day's files
    // are written.
    const GermanFormats formats;
    TVantorel v;
    // The first entry ends 700 ms into the year's last second. The second starts 600 ms into it
    // and has no end.
    const QByteArray qlv =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Vantorel>\n"
        "  <Eintrag><PilotenName>Ende, Emil</PilotenName>"
        "<Start>31.12.9999 23:59:30</Start><Ende>31.12.9999 23:59:59.700</Ende></Eintrag>\n"
        "  <Eintrag><PilotenName>Offen, Olga</PilotenName>"
        "<Start>31.12.9999 23:59:59.600</Start></Eintrag>\n"
        "</Vantorel>\n";
    // Written straight into the import folder, where DoImport looks for exchange files.
    QFile file(QDir(v.ImportPath()).filePath("Vantorel_311299_peer.qlv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(qlv), qlv.size());
    file.close();

    TImportRec last;
    // The callback keeps only the last record that DoImport reports.
    v.DoImport([&last](const TImportRec &rec) { last = rec; }, QString());
    ASSERT_TRUE(last.Fertig) << last.Protokoll.toStdString();
    EXPECT_FALSE(last.Protokoll.contains("Fehler")) << last.Protokoll.toStdString();

    DbQuery q(v.DBManager().Connection());
    q.SetSQL("select PilotenName, Start, Ende from tbVantorel order by PilotenName");
    q.Open();
    QStringList stored;
    for (q.First(); !q.Eof(); q.Next()) {
        stored << QStringList{q.FieldByName("PilotenName").AsString(),
                              q.FieldByName("Start").Value().ToText(),
                              q.FieldByName("Ende").Value().ToText()}
                      .join(" | ");
        // Both times must read back as dates without throwing.
        q.FieldByName("Start").AsDateTime(); // each reads back
        q.FieldByName("Ende").AsDateTime();
    }
    // The milliseconds are dropped rather than rounded into the year 10000. The missing end is
    // stored as 1899-12-30 00:00:00, the zero TDateTime.
    EXPECT_EQ(stored, (QStringList{"Ende, Emil | 9999-12-31 23:59:30 | 9999-12-31 23:59:59",
                                   "Offen, Olga | 9999-12-31 23:59:59 | 1899-12-30 00:00:00"}));

    TExportEinstRec ex;
    ex.Init();
    // The export starts on the day of both entries.
    ex.vonDatum = EncodeDate(9999, 12, 31);
    ex.ExCSV = true;
    ex.ExXML = true;
    ex.isBackUp = true; // the exchange file takes imported entries only in a backup
    TExportResultRec result;
    v.DoExport(ex, result);
    EXPECT_TRUE(result.Fehler.isEmpty()) << result.Fehler.join('|').toStdString();
    // One CSV file and one exchange file, each of which must name both pilots.
    ASSERT_EQ(result.CreatedFiles.size(), 2) << result.resultStr.toStdString();
    for (const QString &path : result.CreatedFiles) {
        SCOPED_TRACE(path.toStdString());
        QFile exported(path);
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(exported.readAll());
        EXPECT_TRUE(text.contains("Ende, Emil"));
        EXPECT_TRUE(text.contains("Offen, Olga"));
    }
}
