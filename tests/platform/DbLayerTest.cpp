// The database access layer on real SQLite files: connection, table object,
// query, storage forms, encryption, damaged files, transactions, threads.
#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "DbSql.h"
#include "DbTable.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// The logbook's entry table with its indexes: one batch of three statements.
const QString kEntryTable = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS tbVantorel ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "SteuererID" Integer default -1, "ModellID" Integer default -1, "OrtID" Integer default -1, "PilotenName" Text, "Start" Timestamp, "Ende" Timestamp, "Modellbezeichnung" Text, "ModellTypCodes" Text,"MotorTypCodes" Text,"Gewichtsklassen" Text,"Aufstiegsort" Text, "FrequenzCodes" Text, "Kanal" Text, "Notizen" Text, "istFlugleiter" boolean default false, "hatSchulungsnachweis" boolean default false, "wurdeImportiert" boolean default false, "istGueltig" boolean default true, "Unterschrift" Blob ); CREATE INDEX if not exists tbVantorel_Datum_idx ON "tbVantorel" ("Start"); CREATE INDEX if not exists tbVantorel_Eintrag_idx ON "tbVantorel" ("SteuererID","ModellID", "OrtID","Start");)");

const QString kSiteTable = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS tbOrte ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Bezeichnung" Text,"Strasse" Text,"Plz" Text,"Ort" Text,"Latitude" float,"Longitude" float))");

// A key and cipher name shared by the encryption tests. The tests check that the key text never
// appears in an error message.
const QString kKey = QStringLiteral("Kx7#pQ2!secret-phrase");
const QString kCipher = QStringLiteral("aes-128-cbc");

QByteArray FileHeader(const QString &fileName)
{
    QFile file(fileName);
    // Reads the first 16 bytes, the length of SQLite's plain header. A file that cannot be opened
    // gives an empty array, so a missing file never compares equal to kPlainHeader.
    return file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
}

// The explicit length of 16 keeps the trailing NUL of the header. Without it the QByteArray would
// stop at the NUL and hold 15 bytes, and no real header would ever compare equal.
const QByteArray kPlainHeader("SQLite format 3\0", 16);

// Runs fn and returns the result code of the EDatabaseError it raises, or -1
// when it raises nothing (any other exception fails the test).
template <class Fn> int ErrorCodeOf(Fn fn)
{
    // -1 can serve as the "nothing raised" result because SQLite result codes are never negative.
    // Exceptions of other types are not caught here, so gtest reports them as a failure of the
    // calling test.
    try {
        fn();
    } catch (const EDatabaseError &e) {
        return e.ErrorCode();
    }
    return -1;
}

qint64 Scalar(DbConnection &db, const QString &sql)
{
    DbQuery q(db);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

QString Text(DbConnection &db, const QString &sql)
{
    DbQuery q(db);
    q.SetSQL(sql);
    q.Open();
    // Goes through Value().ToText(), which gives the stored text, for example "2024-03-05
    // 07:08:09", and not AsString's German display form "05.03.2024 07:08:09". The storage-form
    // tests compare exactly these stored texts.
    return q.Fields(0).Value().ToText();
}

// A fixture for each test: a fresh database file in a temporary folder, created with the entry and
// site tables.
class DbLayerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Each test runs against its own file inside dir. Open creates the file, and the two
        // batches then create tbVantorel with its two indexes and tbOrte.
        db.SetDatabase(dir.File(QStringLiteral("Vantorel.db")));
        db.Open();
        db.ExecSQL(kEntryTable);
        db.ExecSQL(kSiteTable);
    }

    // Appends a site and returns its autoincrement ID.
    qint64 AddSite(DbTable &t, const QString &name)
    {
        // Append starts a new row and Post inserts it. The database assigns the autoincrement ID
        // during the insert, and the table keeps the new row current, so the key can be read right
        // after Post.
        t.Append();
        t.FieldByName(QStringLiteral("Bezeichnung")).SetAsString(name);
        t.Post();
        return t.FieldByName(QStringLiteral("ID")).AsInteger();
    }

    // Members are destroyed in reverse order. The connection therefore closes before the format
    // guard ends and before the temporary folder is removed.
    TempWorkDir dir;
    // Keeps the German format settings in force for the whole test. AsString therefore gives
    // "48,5" and "05.03.2024"; a nested GermanFormats guard with US settings switches this for a
    // narrower scope.
    GermanFormats formats;
    DbConnection db;
};

// --- connection ------------------------------------------------------------

TEST_F(DbLayerTest, OpenCreatesThePlainFileAndRunsABatch)
{
    EXPECT_TRUE(db.Connected());
    // A file without a key carries SQLite's plain header, which the encryption tests use as the
    // opposite case.
    EXPECT_EQ(FileHeader(db.Database()), kPlainHeader);
    // Both CREATE INDEX statements of the batch ran, not only the first statement of the three.
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                        "AND name LIKE 'tbVantorel_%'")),
              2);
    // The test passes only if running the batch again raises nothing.
    db.ExecSQL(kEntryTable); // IF NOT EXISTS: a second run changes nothing
}

TEST_F(DbLayerTest, AfterConnectRunsOnEveryOpeningAndItsErrorClosesAgain)
{
    // The hook is set while the connection is closed, so it takes effect on the next Open.
    db.Close();
    int runs = 0;
    db.SetAfterConnect([&](DbConnection &c) {
        ++runs;
        // The hook runs with the connection already usable: SQL executed inside it reaches the
        // database being opened.
        c.ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS hook (a)"));
    });
    db.Open();
    db.Close();
    db.Open();
    // Two openings mean two runs. The table the hook creates exists once, because of IF NOT
    // EXISTS.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='hook'")),
              1);

    db.Close();
    // A malformed statement in the hook makes Open raise SQLITE_ERROR.
    db.SetAfterConnect([](DbConnection &c) { c.ExecSQL(QStringLiteral("CREATE TABLE (")); });
    EXPECT_EQ(ErrorCodeOf([&] { db.Open(); }), SQLITE_ERROR);
    // A failing hook leaves the connection closed, not half-open.
    EXPECT_FALSE(db.Connected());
}

TEST_F(DbLayerTest, TransactionRollbackLeavesNoRows)
{
    // The table is opened before the transaction, so the rollback later has to show in a table
    // that is already open.
    DbTable sites(db, QStringLiteral("tbOrte"));
    sites.Open();
    db.StartTransaction();
    EXPECT_TRUE(db.InTransaction());
    AddSite(sites, QStringLiteral("A"));
    AddSite(sites, QStringLiteral("B"));
    // Transactions do not nest: a second start while one is open raises SQLITE_ERROR.
    EXPECT_EQ(ErrorCodeOf([&] { db.StartTransaction(); }), SQLITE_ERROR);
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    // Refresh makes the table re-read, so the rolled-back rows are seen to be gone rather than
    // shown from the position it held.
    sites.Refresh();
    EXPECT_EQ(sites.RecordCount(), 0);
    EXPECT_TRUE(sites.Eof());

    // The guard rolls back when an error leaves the scope ...
    EXPECT_THROW(
        {
            DbTransaction tx(db);
            AddSite(sites, QStringLiteral("C"));
            throw std::runtime_error("import failed");
        },
        std::runtime_error);
    // The DbTransaction guard left its scope by an exception without Commit, so its destructor
    // rolled row C back.
    EXPECT_EQ(sites.RecordCount(), 0);
    // ... and keeps the rows once committed.
    {
        // Commit inside the scope keeps the row D when the guard is destroyed: one row in all.
        DbTransaction tx(db);
        AddSite(sites, QStringLiteral("D"));
        tx.Commit();
    }
    EXPECT_EQ(sites.RecordCount(), 1);
}

TEST_F(DbLayerTest, BatchWithAnErrorRaisesWithSQLitesMessage)
{
    try {
        // The first statement of the batch succeeds and the second fails. The whole call still
        // raises, and the error carries SQLite's own message text.
        db.ExecSQL(QStringLiteral("SELECT 1; SELECT * FROM tbMissing"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_ERROR);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no such table")));
    }
}

// --- table object ----------------------------------------------------------

TEST_F(DbLayerTest, TableCrudWithBlobsAndNulls)
{
    // The entry table, with its defaults, booleans and blob column, is used for insert, edit and
    // delete.
    DbTable t(db, QStringLiteral("tbVantorel"));
    t.Open();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecordCount(), 0);
    // With no current row, every field reads as NULL instead of raising.
    EXPECT_TRUE(t.FieldByName(QStringLiteral("PilotenName")).IsNull()); // no row: NULLs

    // 70008 bytes in all, mostly zeros and larger than a page. A copy cut short at the first zero
    // byte, or one that loses the overflow pages, would fail the comparison.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(70000, '\0')); // zero bytes and more than a page
    // One non-zero byte deep inside the blob, so a result of the right length but all zeros would
    // also differ.
    png[5000] = 'x';
    t.Append();
    // Field names are matched without regard to case: "pilotenname" finds PilotenName.
    t.FieldByName(QStringLiteral("pilotenname")).SetAsString(QStringLiteral("Müller, Jörg"));
    t.FieldByName(QStringLiteral("Unterschrift")).SetAsBlob(png);
    // Clear stores NULL, not the empty text.
    t.FieldByName(QStringLiteral("Notizen")).Clear();
    t.Post();
    const qint64 id = t.FieldByName(QStringLiteral("ID")).AsInteger();
    // The first autoincrement key of a fresh table is 1.
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName(QStringLiteral("PILOTENNAME")).AsString(),
              QStringLiteral("Müller, Jörg"));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Unterschrift")).AsBlob(), png);
    EXPECT_TRUE(t.FieldByName(QStringLiteral("Notizen")).IsNull());
    // Columns not set take their declared defaults.
    EXPECT_EQ(t.FieldByName(QStringLiteral("SteuererID")).AsInteger(), -1);
    // Columns that are not set take their declared defaults: the boolean default true reads as
    // true and false reads as false.
    EXPECT_TRUE(t.FieldByName(QStringLiteral("istGueltig")).AsBoolean());
    EXPECT_FALSE(t.FieldByName(QStringLiteral("istFlugleiter")).AsBoolean());

    // A second row gets the next key; the first one is edited.
    t.Append();
    // The second row gets key 2. Locate then returns to row 1 to edit it.
    t.FieldByName(QStringLiteral("PilotenName")).SetAsString(QStringLiteral("Second"));
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    ASSERT_TRUE(t.Locate(QStringLiteral("id"), id));
    t.Edit();
    t.FieldByName(QStringLiteral("Unterschrift")).Clear();
    // A null QString is written as the empty text, not as NULL, as the IsNull check below shows.
    t.FieldByName(QStringLiteral("Notizen")).SetAsString(QString());
    t.Post();
    EXPECT_TRUE(t.FieldByName(QStringLiteral("Unterschrift")).IsNull());
    // A NULL blob reads as an empty byte array.
    EXPECT_TRUE(t.FieldByName(QStringLiteral("Unterschrift")).AsBlob().isEmpty());
    // The empty text stays a text, not NULL; untouched columns stay as they were.
    EXPECT_FALSE(t.FieldByName(QStringLiteral("Notizen")).IsNull());
    // An edit writes only the fields it changes: the name set at insert is still there.
    EXPECT_EQ(t.FieldByName(QStringLiteral("PilotenName")).AsString(),
              QStringLiteral("Müller, Jörg"));

    // An empty blob is a blob of no bytes, not NULL.
    t.Edit();
    // An empty QByteArray is written as a zero-length blob. Only typeof in SQL can tell it apart
    // from NULL or from empty text.
    t.FieldByName(QStringLiteral("Unterschrift")).SetAsBlob(QByteArray());
    t.Post();
    EXPECT_EQ(Text(db, QStringLiteral("SELECT typeof(Unterschrift) FROM tbVantorel WHERE ID=1")),
              QStringLiteral("blob"));

    t.Delete();
    // Deleting row 1 leaves one row, and the row after the deleted one becomes current.
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 2); // the next row is current
    // Deleting the last remaining row leaves the table at Eof with no current row.
    t.Delete();
    EXPECT_TRUE(t.Eof());
    // With no current row, both Delete and Edit raise SQLITE_ERROR.
    EXPECT_EQ(ErrorCodeOf([&] { t.Delete(); }), SQLITE_ERROR);
    EXPECT_EQ(ErrorCodeOf([&] { t.Edit(); }), SQLITE_ERROR);
}

// A text reads back as it was stored, a U+FEFF at its start included (its
// UTF-8 bytes are those of a byte-order mark), through the table, the query
// and a text column that holds the bytes as a blob.
TEST_F(DbLayerTest, TextsReadBackWithEveryCharacter)
{
    // The character U+FEFF, placed at the start, in the middle, doubled and at the end of the
    // texts below.
    const QString feff(QChar(0xFEFF));
    const QString texts[] = {
        feff + QStringLiteral("Meier"), feff, feff + feff + QStringLiteral("Wiese"),
        QStringLiteral("Wiese") + feff, QStringLiteral("Müller ") + feff + QStringLiteral(" Hans"),
    };
    DbTable t(db, QStringLiteral("tbVantorel"));
    t.Open();
    for (const QString &text : texts) {
        // The trace shows the UTF-8 bytes in hex, so a failure tells which variant lost a
        // character.
        SCOPED_TRACE(text.toUtf8().toHex().toStdString());
        t.Append();
        t.FieldByName(QStringLiteral("PilotenName")).SetAsString(text);
        t.Post();
        const qint64 id = t.FieldByName(QStringLiteral("ID")).AsInteger();
        EXPECT_EQ(t.FieldByName(QStringLiteral("PilotenName")).AsString(), text);
        const QString row = QStringLiteral(" FROM tbVantorel WHERE ID = %1").arg(id);
        // SQLite's length() counts characters in text. This matches QString::size here because
        // every character used is one UTF-16 unit; a stripped U+FEFF would make the count one
        // smaller.
        EXPECT_EQ(Scalar(db, QStringLiteral("SELECT length(PilotenName)") + row), text.size());
        EXPECT_EQ(Text(db, QStringLiteral("SELECT PilotenName") + row), text);
        // The same bytes read as a blob and turned into text must still give the original string,
        // U+FEFF included.
        EXPECT_EQ(Text(db, QStringLiteral("SELECT cast(PilotenName as blob)") + row), text);
        // A second table object searches by the stored value, so the match comes from the database
        // and not from the first object's current row.
        DbTable again(db, QStringLiteral("tbVantorel"));
        again.Open();
        ASSERT_TRUE(again.Locate(QStringLiteral("PilotenName"), QVariant(text)));
        EXPECT_EQ(again.FieldByName(QStringLiteral("ID")).AsInteger(), id);
    }
}

TEST_F(DbLayerTest, FieldsAreFoundWithoutRegardToCaseAndUnknownOnesRaise)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    // HasField also ignores case.
    EXPECT_TRUE(t.HasField(QStringLiteral("latitude")));
    EXPECT_TRUE(t.HasField(QStringLiteral("BEZEICHNUNG")));
    EXPECT_FALSE(t.HasField(QStringLiteral("Unterschrift")));
    // FindField returns nullptr for an unknown column, while FieldByName and Locate raise
    // SQLITE_ERROR for it.
    EXPECT_EQ(t.FindField(QStringLiteral("Unterschrift")), nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { t.FieldByName(QStringLiteral("Unterschrift")); }), SQLITE_ERROR);
    EXPECT_EQ(ErrorCodeOf([&] { t.Locate(QStringLiteral("Nope"), 1); }), SQLITE_ERROR);
    // The name is returned in its declared spelling, whatever spelling was used to look it up.
    EXPECT_EQ(t.FieldByName(QStringLiteral("ort")).FieldName(), QStringLiteral("Ort"));
    // A table that does not exist raises when it is opened, not when the object is constructed.
    EXPECT_EQ(ErrorCodeOf([] {
                  DbConnection c(QStringLiteral("x.db"));
                  c.Open();
                  DbTable missing(c, QStringLiteral("tbMissing"));
                  missing.Open();
              }),
              SQLITE_ERROR);
}

TEST_F(DbLayerTest, WritingOutsideAnEditRaisesAndMovingDiscardsAnUnpostedChange)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    const qint64 a = AddSite(t, QStringLiteral("A"));
    AddSite(t, QStringLiteral("B"));
    // Writing a field while the table is only browsing raises; only Append or Edit allow writes.
    EXPECT_EQ(ErrorCodeOf([&] { t.FieldByName(QStringLiteral("Ort")).SetAsString("x"); }),
              SQLITE_ERROR);

    // A half-written change (a save that failed midway) must not reach the
    // file with the next move.
    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), a));
    // Edit with a change and then Next, without Post: the move must discard the change and return
    // to browsing.
    t.Edit();
    t.FieldByName(QStringLiteral("Bezeichnung")).SetAsString(QStringLiteral("half"));
    t.Next();
    EXPECT_EQ(t.State(), DbTableState::Browse);
    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), a));
    // The file still holds "A", so the unposted text never reached it.
    EXPECT_EQ(t.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("A"));

    t.Append();
    t.FieldByName(QStringLiteral("Bezeichnung")).SetAsString(QStringLiteral("never"));
    // Moving with First also drops an appended row that was never posted: still two rows.
    t.First();
    EXPECT_EQ(t.RecordCount(), 2);

    t.Edit();
    t.FieldByName(QStringLiteral("Bezeichnung")).SetAsString(QStringLiteral("cancelled"));
    // Cancel drops the edit and shows the stored value again.
    t.Cancel();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("A"));
}

TEST_F(DbLayerTest, LocateIsExactAndCaseSensitiveAndKeepsThePositionWhenNotFound)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    // Rows get keys 1 to 5: "Wiese", "wiese", "Wiese " with a trailing space, a second "Wiese",
    // and a row whose Bezeichnung is NULL.
    AddSite(t, QStringLiteral("Wiese"));
    const qint64 lower = AddSite(t, QStringLiteral("wiese"));
    const qint64 firstWiese = AddSite(t, QStringLiteral("Wiese "));
    AddSite(t, QStringLiteral("Wiese")); // a second equal one: the first wins
    t.Append();
    t.Post(); // a row of defaults only: Bezeichnung NULL
    const qint64 nullRow = t.FieldByName(QStringLiteral("ID")).AsInteger();

    struct Case {
        QVariant value;
        std::optional<qint64> found;
    };
    // Expected results: exact and case-sensitive matching, so "WIESE" and the prefix "Wies" find
    // nothing. The first of the equal "Wiese" rows is key 1, and a null QVariant finds the NULL
    // row. An empty optional means "not found".
    const std::vector<Case> cases = {
        {QStringLiteral("Wiese"), 1},  {QStringLiteral("wiese"), lower},
        {QStringLiteral("WIESE"), {}}, {QStringLiteral("Wiese "), firstWiese},
        {QStringLiteral("Wies"), {}},  {QVariant(), nullRow},
    };
    for (const Case &c : cases) {
        // Each case starts at key 2, so a failed search must leave the table at key 2, which is
        // why the check falls back to value_or(2).
        ASSERT_TRUE(t.Locate(QStringLiteral("ID"), 2)); // a known position first
        const bool found = t.Locate(QStringLiteral("bezeichnung"), c.value);
        EXPECT_EQ(found, c.found.has_value()) << c.value.toString().toStdString();
        EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), c.found.value_or(2))
            << c.value.toString().toStdString();
        // A failed Locate does not move to Eof; the known row stays current.
        EXPECT_FALSE(t.Eof());
    }
    // Numbers find the integer key whatever the variant type.
    EXPECT_TRUE(t.Locate(QStringLiteral("ID"), qint64(lower)));
    // The text "3" finds key 3, and the -1 below finds nothing: a number, given in any variant
    // type, is compared as an integer key.
    EXPECT_TRUE(t.Locate(QStringLiteral("ID"), QStringLiteral("3")));
    EXPECT_FALSE(t.Locate(QStringLiteral("ID"), -1));
    EXPECT_TRUE(t.Locate(QStringLiteral("ID"), DbValue::Integer(firstWiese)));
    EXPECT_EQ(t.RowId(), firstWiese);
    // An empty DbValue stands for NULL and locates the row with the NULL name.
    EXPECT_TRUE(t.Locate(QStringLiteral("Bezeichnung"), DbValue()));
    EXPECT_EQ(t.RowId(), nullRow);
}

TEST_F(DbLayerTest, SteppingFollowsRowidOrderOverGaps)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    // Keys 1 to 10, named S1 to S10.
    for (int i = 1; i <= 10; ++i)
        AddSite(t, QStringLiteral("S%1").arg(i));
    // ID % 3 <> 1 removes every key except 1, 4, 7 and 10, leaving gaps in the rowids.
    db.ExecSQL(QStringLiteral("DELETE FROM tbOrte WHERE ID % 3 <> 1")); // keeps 1, 4, 7, 10

    std::vector<qint64> seen;
    // Stepping follows rowid order over the gaps, and Eof becomes true only after the last row.
    for (t.First(); !t.Eof(); t.Next())
        seen.push_back(t.FieldByName(QStringLiteral("ID")).AsInteger());
    EXPECT_EQ(seen, (std::vector<qint64>{1, 4, 7, 10}));
    // Past the end the last row stays current.
    EXPECT_EQ(t.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("S10"));
    // After Next from the last row, Eof is set while that row stays current. One more Next keeps
    // Eof set.
    t.Next();
    EXPECT_TRUE(t.Eof());

    t.Last();
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.RowId(), 10);
    // Prior walks back over the gaps: 10, then 7, then 4, then 1.
    t.Prior();
    EXPECT_EQ(t.RowId(), 7);
    t.Prior();
    t.Prior();
    EXPECT_EQ(t.RowId(), 1);
    // Bof stays false on the first row itself and is set only by a Prior past it, with row 1 still
    // current.
    EXPECT_FALSE(t.Bof());
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RowId(), 1);

    // Deleting the last row makes the one before it current.
    t.Last();
    // Deleting key 10, the last row, makes key 7 current instead of moving to Eof.
    t.Delete();
    EXPECT_EQ(t.RowId(), 7);
    EXPECT_FALSE(t.Eof());
}

TEST_F(DbLayerTest, TheTableReadsRowsOnlyWhenAsked)
{
    // 20000 rows with a 1 KB signature each; the table object holds none of them.
    {
        // One transaction around 20000 inserts, so they are committed together.
        DbTransaction tx(db);
        DbQuery insert(db);
        // The lines added through SQL() form a single statement with two named parameters.
        insert.SQL() << QStringLiteral("INSERT INTO tbVantorel (PilotenName, Unterschrift)")
                     << QStringLiteral("VALUES (:Name, :Sig)");
        // Sig is set once before the loop. Its value stays bound across each ExecSQL, and only
        // Name changes per row.
        insert.ParamByName(QStringLiteral("Sig")).SetAsBlob(QByteArray(1024, 's'));
        for (int i = 0; i < 20000; ++i) {
            insert.ParamByName(QStringLiteral("Name")).SetAsString(QStringLiteral("P%1").arg(i));
            insert.ExecSQL();
        }
        tx.Commit();
    }
    DbTable t(db, QStringLiteral("tbVantorel"));
    t.Open();
    EXPECT_EQ(t.RecordCount(), 20000);
    ASSERT_TRUE(t.Locate(QStringLiteral("PilotenName"), QStringLiteral("P19998")));
    // P0 got key 1, so P19998 has key 19999.
    EXPECT_EQ(t.FieldByName(QStringLiteral("ID")).AsInteger(), 19999);

    // What was changed behind the table's back after opening and locating is
    // what it reads: nothing was loaded ahead.
    db.ExecSQL(
        QStringLiteral("UPDATE tbVantorel SET Notizen = 'later' WHERE ID IN (19999, 20000)"));
    // These changes are made through the connection and not through t. The inserted row gets key
    // 20001.
    db.ExecSQL(QStringLiteral("INSERT INTO tbVantorel (PilotenName) VALUES ('P20000')"));
    // Refresh re-reads the current row, key 19999, and shows the update. The next rows show the
    // update and then the new row.
    t.Refresh();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Notizen")).AsString(), QStringLiteral("later"));
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Notizen")).AsString(), QStringLiteral("later"));
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("PilotenName")).AsString(), QStringLiteral("P20000"));
    // The count is taken from the database again and includes the row added behind the table's
    // back.
    EXPECT_EQ(t.RecordCount(), 20001);
}

TEST_F(DbLayerTest, ACurrentRowDeletedElsewhereRaisesOnReadAndRefreshMovesOn)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    AddSite(t, QStringLiteral("A"));
    AddSite(t, QStringLiteral("B"));
    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), 1));
    // Key 1 is deleted while t still has it as its current row.
    db.ExecSQL(QStringLiteral("DELETE FROM tbOrte WHERE ID = 1"));
    // Reading a field of the vanished row raises; no stale values are kept. Refresh then moves to
    // the next existing row, B.
    EXPECT_EQ(ErrorCodeOf([&] { t.FieldByName(QStringLiteral("Bezeichnung")); }), SQLITE_ERROR);
    t.Refresh();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("B"));
}

TEST_F(DbLayerTest, ATableGainsColumnsAddedAfterItOpened)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    AddSite(t, QStringLiteral("A"));
    // The column is added while t is open. Refresh picks up the new column list, and the new
    // column reads NULL in the existing row.
    db.ExecSQL(QStringLiteral("ALTER Table tbOrte ADD Hoehe float"));
    t.Refresh();
    EXPECT_TRUE(t.HasField(QStringLiteral("Hoehe")));
    EXPECT_TRUE(t.FieldByName(QStringLiteral("Hoehe")).IsNull());
}

// --- storage forms ---------------------------------------------------------

TEST_F(DbLayerTest, BooleansRead1And0AndTheTextsTrueAndFalse)
{
    // k holds each case's index as text, and Locate uses it to find that case's row.
    db.ExecSQL(QStringLiteral("CREATE TABLE b (v boolean default false, k Text)"));
    struct Case {
        const char *insert; // SQL value, or nullptr for the declared default
        bool expected;
        bool isNull;
    };
    // Each case gives the SQL literal, the expected boolean and whether the value is NULL.
    // Integers other than 0 read true, the texts match true and false in any case, and the text
    // '0' reads false.
    const std::vector<Case> cases = {
        {nullptr, false, false}, {"1", true, false},        {"0", false, false},
        {"'true'", true, false}, {"'FALSE'", false, false}, {"'True'", true, false},
        {"NULL", false, true},   {"2", true, false},        {"'0'", false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        // A null insert pointer leaves v out of the statement, so the declared default is stored.
        if (c.insert)
            db.ExecSQL(QStringLiteral("INSERT INTO b VALUES (%1, '%2')").arg(c.insert).arg(i));
        else
            db.ExecSQL(QStringLiteral("INSERT INTO b (k) VALUES ('%1')").arg(i));
    }
    DbTable t(db, QStringLiteral("b"));
    t.Open();
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(t.Locate(QStringLiteral("k"), QString::number(i)));
        // The declared type "boolean" makes the field a boolean field, whatever each row actually
        // stores.
        const DbField &v = t.FieldByName(QStringLiteral("v"));
        EXPECT_TRUE(v.IsBoolean());
        EXPECT_EQ(v.AsBoolean(), cases[i].expected) << i;
        EXPECT_EQ(v.IsNull(), cases[i].isNull) << i;
        // AsString gives "True" or "False" for a readable value and an empty string for NULL.
        EXPECT_EQ(v.AsString(), cases[i].isNull     ? QString()
                                : cases[i].expected ? QStringLiteral("True")
                                                    : QStringLiteral("False"))
            << i;
    }
    // The default of the schema really is the text 'false' on this engine.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT typeof(v) FROM b WHERE k='0'")),
              QStringLiteral("text"));

    // Writing stores 1/0.
    t.Append();
    // Written through the table, a boolean is stored as the integer 1 rather than as text.
    t.FieldByName(QStringLiteral("v")).SetAsBoolean(true);
    t.FieldByName(QStringLiteral("k")).SetAsString(QStringLiteral("w"));
    t.Post();
    EXPECT_EQ(Text(db, QStringLiteral("SELECT quote(v) FROM b WHERE k='w'")), QStringLiteral("1"));

    // 'maybe' is neither a number nor true or false. AsBoolean raises SQLITE_MISMATCH for it,
    // while AsString still returns the raw text.
    db.ExecSQL(QStringLiteral("INSERT INTO b VALUES ('maybe', 'bad')"));
    ASSERT_TRUE(t.Locate(QStringLiteral("k"), QStringLiteral("bad")));
    EXPECT_EQ(ErrorCodeOf([&] { t.FieldByName(QStringLiteral("v")).AsBoolean(); }),
              SQLITE_MISMATCH);
    EXPECT_EQ(t.FieldByName(QStringLiteral("v")).AsString(), QStringLiteral("maybe"));
}

TEST_F(DbLayerTest, DateTimesAreStoredAsTextWithWholeSecondsThatDateReads)
{
    DbTable t(db, QStringLiteral("tbVantorel"));
    t.Open();
    // A moment with whole seconds: it reads back exactly and shows in its German display form with
    // the time.
    const TDateTime start = EncodeDateTime(2024, 3, 5, 7, 8, 9);
    t.Append();
    t.FieldByName(QStringLiteral("Start")).SetAsDateTime(start);
    // 23:59:59.700 rounds to the whole second and crosses midnight into 6 March.
    t.FieldByName(QStringLiteral("Ende"))
        .SetAsDateTime(EncodeDateTime(2024, 3, 5, 23, 59, 59, 700));
    t.Post();
    t.Append();
    t.FieldByName(QStringLiteral("Start")).SetAsDateTime(EncodeDateTime(2024, 3, 6, 0, 0, 0));
    // The zero value is written like any other moment, as the epoch day 1899-12-30 at midnight.
    t.FieldByName(QStringLiteral("Ende")).SetAsDateTime(0); // "no date" is written too
    t.Post();

    EXPECT_EQ(Text(db, QStringLiteral("SELECT Start FROM tbVantorel WHERE ID=1")),
              QStringLiteral("2024-03-05 07:08:09"));
    // Rounded to the second, across midnight.
    EXPECT_EQ(Text(db, QStringLiteral("SELECT Ende FROM tbVantorel WHERE ID=1")),
              QStringLiteral("2024-03-06 00:00:00"));
    EXPECT_EQ(Text(db, QStringLiteral("SELECT Ende FROM tbVantorel WHERE ID=2")),
              QStringLiteral("1899-12-30 00:00:00"));

    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), 1));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Start")).AsDateTime(), start);
    // A moment with a time part displays as the date followed by the time.
    EXPECT_EQ(t.FieldByName(QStringLiteral("Start")).AsString(),
              QStringLiteral("05.03.2024 07:08:09"));
    ASSERT_TRUE(t.Locate(QStringLiteral("ID"), 2));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Ende")).AsDateTime(), 0.0);
    // A moment at midnight displays as the date only.
    EXPECT_EQ(t.FieldByName(QStringLiteral("Start")).AsString(), QStringLiteral("06.03.2024"));

    // SQLite's date functions read the stored text.
    struct Case {
        // In each case, where is the SQL condition and count the number of rows expected to match.
        const char *where;
        qint64 count;
    };
    // {d ...} escapes are expanded to quoted dates, which date(Start) compares as text. The last
    // case binds the TDateTime value to :Start, which matches row 1's stored text exactly.
    const std::vector<Case> cases = {
        {"date(Start) = {d 2024-03-05}", 1},
        {"date(Start) <= {d 2024-03-05}", 1},
        {"date(Start) <= {d 2024-03-06}", 2},
        {"(date(Start) >= {d 2024-03-05}) and (date(Start) < {d 2024-03-06})", 1},
        {"date(start) < {d 2024-03-05}", 0},
        {"Start = :Start", 1},
    };
    for (const Case &c : cases) {
        DbQuery q(db);
        q.SQL() << QStringLiteral("select count(*) from tbVantorel")
                << QStringLiteral("where ") + QLatin1StringView(c.where);
        // FindParam and ParamByName ignore case. Only the case that uses :Start needs a value; the
        // others have no parameter.
        if (q.FindParam(QStringLiteral("start")))
            q.ParamByName(QStringLiteral("START")).SetAsDateTime(start);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), c.count) << c.where;
    }
}

// Only a moment of the years 1 to 9999 has a stored text: the year has
// four digits there, which the reader and SQLite's date functions take. Such
// a moment is written and reads back, also in the last half second of the
// year 9999, which is not rounded up out of it; any other is refused before
// it is written, and the row keeps what it had.
TEST_F(DbLayerTest, OnlyTimesOfTheYears1To9999AreStoredAndEachReadsBack)
{
    // The last and first days whose years have four digits: 9999-12-31 and 0001-01-01.
    const TDateTime lastDay = EncodeDate(9999, 12, 31);
    const TDateTime firstDay = EncodeDate(1, 1, 1);
    // Builds the moment at h:m:s.ms on the given day. It is used both for days in the year 9999
    // and for the day before the year 1.
    const auto before = [](TDateTime day, int h, int m, int s, int ms = 0) {
        return CombineDateTime(day, EncodeTime(h, m, s, ms));
    };
    struct Case {
        const char *what;
        TDateTime value;
        const char *stored; // nullptr: refused
    };
    // The cases near both ends. 23:59:59.700 on the last day stays 23:59:59 and is not rounded out
    // of the year 9999. 23:59:59.700 on the day before the year 1 rounds up to 0001-01-01 00:00:00
    // and is kept. Whole seconds outside the range, and NaN, are refused.
    const std::vector<Case> cases = {
        {"the last second", before(lastDay, 23, 59, 59), "9999-12-31 23:59:59"},
        {"the last second and 700 ms", before(lastDay, 23, 59, 59, 700), "9999-12-31 23:59:59"},
        {"the last day's midnight", lastDay, "9999-12-31 00:00:00"},
        {"the first second after the year 9999", lastDay + 1, nullptr},
        {"a second into the year 10000", before(lastDay + 1, 0, 0, 1), nullptr},
        {"the first second", firstDay, "0001-01-01 00:00:00"},
        {"the year 1's first second but for 300 ms", before(firstDay - 1, 23, 59, 59, 700),
         "0001-01-01 00:00:00"},
        {"the last second before the year 1", before(firstDay - 1, 23, 59, 59), nullptr},
        {"no number", std::numeric_limits<double>::quiet_NaN(), nullptr},
    };
    // Prints milliseconds too, so a value that is read back shows whether its fraction was
    // dropped.
    const auto Stamp = [](TDateTime value) {
        return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value,
                              FormatSettings::German());
    };
    // The bounds reported by the library are exactly the first and last whole seconds of the
    // range.
    EXPECT_EQ(Stamp(FirstStorableDateTime()), QStringLiteral("0001-01-01 00:00:00.000"));
    EXPECT_EQ(Stamp(LastStorableDateTime()), QStringLiteral("9999-12-31 23:59:59.000"));
    DbTable t(db, QStringLiteral("tbVantorel"));
    t.Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // IsStorableDateTime agrees with what SetAsDateTime accepts.
        EXPECT_EQ(IsStorableDateTime(c.value), c.stored != nullptr);
        t.Append();
        // Start is set in every row, so the row is posted even when Ende is refused.
        t.FieldByName(QStringLiteral("Start")).SetAsDateTime(EncodeDate(2024, 3, 5));
        if (c.stored) {
            t.FieldByName(QStringLiteral("Ende")).SetAsDateTime(c.value);
        } else {
            // A refused value raises SQLITE_MISMATCH before anything is written. The QDateTime
            // path through SetValue is checked as well, except for NaN, which is not converted.
            EXPECT_EQ(
                ErrorCodeOf([&] { t.FieldByName(QStringLiteral("Ende")).SetAsDateTime(c.value); }),
                SQLITE_MISMATCH);
            if (!std::isnan(c.value)) {
                EXPECT_EQ(ErrorCodeOf([&] {
                              t.FieldByName(QStringLiteral("Ende"))
                                  .SetValue(DateTimeToQDateTime(c.value));
                          }),
                          SQLITE_MISMATCH);
            }
        }
        // The row is posted after a refusal too. Ende keeps its earlier value, NULL in a new row.
        t.Post();
        const qint64 id = t.FieldByName(QStringLiteral("ID")).AsInteger();
        const QString ende =
            Text(db, QStringLiteral("SELECT Ende FROM tbVantorel WHERE ID=%1").arg(id));
        ASSERT_TRUE(t.Locate(QStringLiteral("ID"), id));
        if (!c.stored) {
            EXPECT_TRUE(t.FieldByName(QStringLiteral("Ende")).IsNull()) << ende.toStdString();
            continue;
        }
        EXPECT_EQ(ende, QString::fromLatin1(c.stored));
        // Whatever was stored reads back as whole seconds, so the ".000" suffix must match.
        EXPECT_EQ(Stamp(t.FieldByName(QStringLiteral("Ende")).AsDateTime()),
                  QString::fromLatin1(c.stored) + QStringLiteral(".000"));
        // SQLite's date() reads the stored text and yields its first ten characters, the date
        // part.
        EXPECT_EQ(Text(db, QStringLiteral("SELECT date(Ende) FROM tbVantorel WHERE ID=%1").arg(id)),
                  QString::fromLatin1(c.stored).left(10));
    }
}

TEST_F(DbLayerTest, DateTimeReadingAcceptsTheCommonTextFormsAndNumbers)
{
    struct Case {
        DbValue stored;
        std::optional<TDateTime> expected;
    };
    const TDateTime d = EncodeDate(2024, 3, 5);
    // Each case is a stored value and the moment read from it, or an empty optional when the value
    // is refused. Empty text and NULL both read as 0.0, the epoch.
    const std::vector<Case> cases = {
        {DbValue::Text("2024-03-05 07:08:09"), d + EncodeTime(7, 8, 9)},
        {DbValue::Text("2024-03-05T07:08:09"), d + EncodeTime(7, 8, 9)},
        {DbValue::Text("2024-03-05 07:08:09.250"), d + EncodeTime(7, 8, 9, 250)},
        {DbValue::Text("2024-03-05 07:08"), d + EncodeTime(7, 8, 0)},
        {DbValue::Text("2024-03-05"), d},
        {DbValue::Text(""), 0.0},
        {DbValue(), 0.0},
        // Numbers are Julian day numbers, as SQLite's date functions read
        // them: day 2460374.5 began on 5 March 2024.
        {DbValue::Float(2460374.75), d + EncodeTime(6, 0, 0)},
        {DbValue::Integer(2460375), d + EncodeTime(12, 0, 0)},
        {DbValue::Text("2460374.5"), d},
        {DbValue::Float(-1.0), {}},
        {DbValue::Text("1899-12-29 06:00:00"), -1.25},
        {DbValue::Text("05.03.2024"), {}},
        {DbValue::Text("2024-02-30"), {}},
        {DbValue::Text("morgen"), {}},
        {DbValue::Blob("2024-03-05"), {}},
    };
    for (const Case &c : cases) {
        const auto got = c.stored.ToDateTime();
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.stored.ToText().toStdString();
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.stored.ToText().toStdString();
        }
    }
    // Each moment written as stored text and read back comes out the same, including the negative
    // -1.25 and the last second of the year 9999.
    for (const TDateTime v :
         {d + EncodeTime(7, 8, 9), 0.0, -1.25, EncodeDateTime(9999, 12, 31, 23, 59, 59)})
        EXPECT_NEAR(*DbTextToDateTime(DateTimeToDbText(v)), v, 1e-9) << v;
}

TEST_F(DbLayerTest, StoredDateTimeTextAcrossTheEpoch)
{
    struct Case {
        TDateTime value;
        const char *text;
    };
    // A negative value counts whole days back from 1899-12-30, while its fraction is the time of
    // day. So -1.25 is 1899-12-29 06:00. For -0.9999999, the day part is 0, which is 1899-12-30,
    // and 0.9999999 of a day is about 23:59:59.991, which rounds to 1899-12-31 00:00.
    const std::vector<Case> cases = {
        {EncodeDateTime(1850, 5, 5, 10, 0, 0), "1850-05-05 10:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {EncodeDateTime(1899, 12, 28, 23, 59, 59), "1899-12-28 23:59:59"},
        {EncodeDate(1899, 12, 30), "1899-12-30 00:00:00"},
        {EncodeDateTime(1899, 12, 31, 18, 0, 0), "1899-12-31 18:00:00"},
        // Rounded to the second, midnight belongs to the next calendar day.
        {EncodeDateTime(1899, 12, 28, 23, 59, 59, 600), "1899-12-29 00:00:00"},
        {EncodeDateTime(1899, 12, 29, 23, 59, 59, 700), "1899-12-30 00:00:00"},
        {-0.9999999, "1899-12-31 00:00:00"},
        {EncodeDateTime(1899, 12, 30, 23, 59, 59, 700), "1899-12-31 00:00:00"},
    };
    for (const Case &c : cases) {
        // Besides the text written, the text read back and written again, and the same text
        // formatted, must equal the expected text, so the rounding never drifts.
        EXPECT_EQ(DateTimeToDbText(c.value), QString::fromLatin1(c.text)) << c.value;
        // Read back and written again, the text stays the same.
        const auto back = DbTextToDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(DateTimeToDbText(*back), QString::fromLatin1(c.text));
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", *back, FormatSettings::German()),
                  QString::fromLatin1(c.text));
    }
}

TEST_F(DbLayerTest, DefaultTextsAndTypesFollowTheDeclaredType)
{
    // One site row and one entry row, so the join below yields exactly one row.
    db.ExecSQL(QStringLiteral("INSERT INTO tbOrte (Bezeichnung, Latitude, Longitude) "
                              "VALUES ('Platz', 48.5, NULL)"));
    db.ExecSQL(QStringLiteral("INSERT INTO tbVantorel (PilotenName, Start, istFlugleiter, "
                              "Unterschrift) VALUES ('P', '2024-03-05 00:00:00', 1, x'0102')"));
    DbQuery q(db);
    // The columns mix declared table columns with the expression "7 * 6", which has no declared
    // type.
    q.SetSQL(QStringLiteral("select o.*, v.Start, v.istFlugleiter, v.Unterschrift, 7 * 6 as n "
                            "from tbOrte o, tbVantorel v"));
    q.Open();
    struct Case {
        const char *name;
        DbFieldType type;
        const char *text;
    };
    // The type comes from the declared column type, and AsString uses it: the German decimal
    // comma, an empty string for NULL, the date alone at midnight, True for 1, and a column with
    // no type shown as plain text.
    const std::vector<Case> cases = {
        {"ID", DbFieldType::Integer, "1"},
        {"Bezeichnung", DbFieldType::Text, "Platz"},
        {"Latitude", DbFieldType::Float, "48,5"},
        {"Longitude", DbFieldType::Float, ""},
        {"Start", DbFieldType::DateTime, "05.03.2024"},
        {"istFlugleiter", DbFieldType::Boolean, "True"},
        {"n", DbFieldType::Unknown, "42"},
    };
    for (const Case &c : cases) {
        const DbField &f = q.FieldByName(QLatin1StringView(c.name));
        EXPECT_EQ(f.DataType(), c.type) << c.name;
        EXPECT_EQ(f.AsString(), QLatin1StringView(c.text)) << c.name;
    }
    const DbField &sig = q.FieldByName(QStringLiteral("unterschrift"));
    EXPECT_TRUE(sig.IsBlob());
    EXPECT_EQ(sig.DeclaredType(), QStringLiteral("Blob"));
    // AsVariant gives a byte array for a blob, a bool for a boolean field, a QDateTime for a date
    // field, and a null variant for NULL.
    EXPECT_EQ(sig.AsVariant().toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(q.FieldByName(QStringLiteral("istFlugleiter")).AsVariant(), QVariant(true));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Start")).AsVariant().toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("Longitude")).AsVariant().isNull());
    EXPECT_EQ(q.Fields(0).FieldName(), QStringLiteral("ID"));
    EXPECT_FALSE(q.FieldByName(QStringLiteral("Bezeichnung")).IsBlob());

    {
        // A nested format guard with US settings switches the decimal separator to a point for
        // this scope only.
        GermanFormats us(FormatSettings::US());
        EXPECT_EQ(q.FieldByName(QStringLiteral("Latitude")).AsString(), QStringLiteral("48.5"));
    }
    // Query results are read-only.
    EXPECT_EQ(ErrorCodeOf([&] { q.Fields(0).SetAsInteger(1); }), SQLITE_ERROR);
}

TEST(DbFieldTypeTest, DeclaredTypesAreClassified)
{
    // The whole declaration text is classified, constraints included. Float, double and REAL all
    // mean Float, and an empty declaration means Unknown.
    const std::vector<std::pair<const char *, DbFieldType>> cases = {
        {"INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT", DbFieldType::Integer},
        {"Integer", DbFieldType::Integer},
        {"Text", DbFieldType::Text},
        {"varchar(20)", DbFieldType::Text},
        {"Blob", DbFieldType::Blob},
        {"boolean", DbFieldType::Boolean},
        {"Boolean", DbFieldType::Boolean},
        {"Timestamp", DbFieldType::DateTime},
        {"datetime", DbFieldType::DateTime},
        {"float", DbFieldType::Float},
        {"double", DbFieldType::Float},
        {"REAL", DbFieldType::Float},
        {"", DbFieldType::Unknown},
    };
    for (const auto &[decl, type] : cases)
        EXPECT_EQ(DbFieldTypeOf(QLatin1StringView(decl)), type) << decl;
}

// --- query -----------------------------------------------------------------

TEST_F(DbLayerTest, QueryStepsCountsAndRefreshes)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    // Keys 1 to 3: Berg, Tal, Wiese.
    for (const char *name : {"Berg", "Tal", "Wiese"})
        AddSite(t, QLatin1StringView(name));

    DbQuery q(db);
    // The lines are joined into one statement. ":Min" is bound below through the lower-case name
    // "min".
    q.SQL() << QStringLiteral("select * from tbOrte") << QStringLiteral("where ID >= :Min")
            << QStringLiteral("order by Bezeichnung desc");
    q.ParamByName(QStringLiteral("min")).SetAsInteger(2);
    q.Open();
    // ID >= 2 matches Tal and Wiese, in descending name order: Wiese first, then Tal.
    EXPECT_EQ(q.RecordCount(), 2);
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << q.FieldByName(QStringLiteral("bezeichnung")).AsString();
    EXPECT_EQ(names, (QStringList{"Wiese", "Tal"}));
    // After the loop reaches Eof, the last row, Tal, stays current.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Tal"));
    q.Next();
    EXPECT_TRUE(q.Eof());

    q.Last();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Tal"));
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Wiese"));

    // Zeche gets key 4. With Min set to 3, Refresh runs the statement again with the new value:
    // Wiese and Zeche, Zeche first.
    AddSite(t, QStringLiteral("Zeche"));
    q.ParamByName(QStringLiteral("Min")).SetAsInteger(3);
    q.Refresh();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Zeche"));

    q.Close();
    // A parameter changed while the query is closed applies at the next Open. 99 matches nothing.
    q.ParamByName(QStringLiteral("Min")).SetAsInteger(99);
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 0);
    // On an empty result, Last keeps Eof set and fields read NULL.
    q.Last();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("ID")).IsNull());
}

TEST_F(DbLayerTest, NamedParametersBindByNameWithoutRegardToCase)
{
    DbQuery insert(db);
    // :Pilot and :pilot name one parameter, so both columns get the same value. The ':Pilot'
    // inside the quoted literal is text and not a parameter.
    insert.SetSQL(QStringLiteral("insert into tbVantorel (PilotenName, Kanal, Notizen, "
                                 "istFlugleiter, Unterschrift) values (:Pilot, :pilot, "
                                 "':Pilot stays text', :Flag, :Sig)"));
    EXPECT_EQ(insert.ParamCount(), 3); // Pilot, Flag, Sig: once each, literals skipped
    // The quote and semicolon are bound as a value and stored as they are, as the query below
    // reads back.
    insert.ParamByName(QStringLiteral("PILOT")).SetAsString(QStringLiteral("O'Neil; DROP"));
    insert.ParamByName(QStringLiteral("flag")).SetAsBoolean(true);
    insert.ParamByName(QStringLiteral("Sig")).Clear();
    // ExecSQL returns the number of changed rows.
    EXPECT_EQ(insert.ExecSQL(), 1);

    DbQuery q(db);
    q.SQL() << QStringLiteral(
                   "Select id, Kanal, Notizen from tbVantorel where (PilotenName = :PilotenName)")
            << QStringLiteral("and (istFlugleiter = :istFlugleiter)");
    q.ParamByName(QStringLiteral("pilotenname")).SetAsString(QStringLiteral("O'Neil; DROP"));
    q.ParamByName(QStringLiteral("istFlugleiter")).SetAsBoolean(true);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Kanal")).AsString(), QStringLiteral("O'Neil; DROP"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Notizen")).AsString(),
              QStringLiteral(":Pilot stays text"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 1);

    // An unknown name raises; a parameter left without value raises at Open;
    // changing the SQL forgets the values.
    EXPECT_EQ(ErrorCodeOf([&] { q.ParamByName(QStringLiteral("Start")); }), SQLITE_ERROR);
    // Adding a line changes the SQL. This closes the query and forgets all parameter values, so
    // the two values are set again.
    q.SQL().Add(QStringLiteral("and (Kanal = :Kanal)"));
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(q.ParamByName(QStringLiteral("PilotenName")).IsSet());
    q.ParamByName(QStringLiteral("pilotenname")).SetAsString(QStringLiteral("O'Neil; DROP"));
    q.ParamByName(QStringLiteral("istFlugleiter")).SetAsBoolean(true);
    // :Kanal has no value yet, so Open raises before running.
    EXPECT_EQ(ErrorCodeOf([&] { q.Open(); }), SQLITE_ERROR);
    q.ParamByName(QStringLiteral("KANAL")).SetAsString(QStringLiteral("other"));
    q.Open();
    EXPECT_TRUE(q.Eof());
}

// The statements the connection holds prepared.
int PreparedStatements(DbConnection &db)
{
    // The lock holds the connection while SQLite's list of statements is walked, so no other
    // thread changes the list meanwhile.
    const auto lock = db.Lock();
    int count = 0;
    for (sqlite3_stmt *stmt = sqlite3_next_stmt(db.Handle(), nullptr); stmt;
         stmt = sqlite3_next_stmt(db.Handle(), stmt))
        ++count;
    return count;
}

// The virtual machine steps the statement prepared for sql has run so far
// (0 for a fresh one), -1 when the connection holds none for it.
int StepsRunBy(DbConnection &db, const QString &sql)
{
    // Statements are matched by the SQL text they were prepared from. sqlite3_stmt_status with a
    // reset flag of 0 returns the total steps without clearing it.
    const auto lock = db.Lock();
    for (sqlite3_stmt *stmt = sqlite3_next_stmt(db.Handle(), nullptr); stmt;
         stmt = sqlite3_next_stmt(db.Handle(), stmt))
        if (QString::fromUtf8(sqlite3_sql(stmt)) == sql)
            return sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
    return -1;
}

TEST_F(DbLayerTest, SqlSetAgainKeepsItsStatementButNeverItsValues)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    for (const char *name : {"Berg", "Tal", "Wiese"})
        AddSite(t, QLatin1StringView(name));
    // The table is closed before the baseline count of prepared statements is taken.
    t.Close();
    const QStringList byName = {QStringLiteral("select Bezeichnung from tbOrte"),
                                QStringLiteral("where Bezeichnung = :Name")};
    const QStringList byId = {QStringLiteral("select Bezeichnung from tbOrte"),
                              QStringLiteral("where ID = :Name")};
    // Rebuilds the SQL one line at a time, with Clear followed by Add, as code that sets the lines
    // again would.
    const auto setLines = [](DbQuery &q, const QStringList &lines) {
        q.SQL().Clear();
        for (const QString &line : lines)
            q.SQL().Add(line);
    };
    const auto readOne = [](DbQuery &q) {
        q.Open();
        const QString value = q.Eof() ? QStringLiteral("<none>") : q.Fields(0).AsString();
        q.Close();
        return value;
    };

    DbQuery q(db);
    const int before = PreparedStatements(db);
    // kept is true only when a step's lines equal those of the step directly before it. Going back
    // to earlier lines, or to the same text in a single line, prepares a fresh statement with no
    // steps run.
    const struct {
        const char *name;
        QStringList lines;
        QVariant value;
        QString result;
        bool kept; // the statement of the step before runs again
    } steps[] = {
        {"by name", byName, QStringLiteral("Tal"), QStringLiteral("Tal"), false},
        {"the same lines again", byName, QStringLiteral("Wiese"), QStringLiteral("Wiese"), true},
        {"other lines", byId, 1, QStringLiteral("Berg"), false},
        {"back to the first lines", byName, QStringLiteral("Berg"), QStringLiteral("Berg"), false},
        {"the same text in one line", {byName.join(u'\n')}, 3, QStringLiteral("<none>"), false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        setLines(q, step.lines);
        // Every change forgets the values, also when the lines come back as
        // they were: no value of the last entry may slip into the next one.
        EXPECT_FALSE(q.ParamByName(QStringLiteral("Name")).IsSet());
        // Open fails for the unset parameter after preparing but before stepping. So the step
        // count below shows only what earlier runs did.
        EXPECT_EQ(ErrorCodeOf([&] { q.Open(); }), SQLITE_ERROR); // prepared, never stepped
        // A statement kept from the step before has run already and counts more than 0 steps; a
        // new one counts 0.
        EXPECT_EQ(StepsRunBy(db, step.lines.join(u'\n')) > 0, step.kept);
        q.ParamByName(QStringLiteral("Name")).SetValue(step.value);
        EXPECT_EQ(readOne(q), step.result);
        // After every step the connection holds exactly one statement more than the baseline: any
        // earlier statement of the query is gone.
        EXPECT_EQ(PreparedStatements(db) - before, 1); // the one of the query
    }

    // A statement kept for lines set again runs them, not an earlier one.
    q.SetSQL(QStringLiteral("update tbOrte set Ort = :Ort where ID = :Id"));
    // The same update text is set twice. The second run must bind Unten and key 2, not repeat the
    // first run's values.
    q.ParamByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Oben"));
    q.ParamByName(QStringLiteral("Id")).SetAsInteger(1);
    EXPECT_EQ(q.ExecSQL(), 1);
    q.SetSQL(QStringLiteral("update tbOrte set Ort = :Ort where ID = :Id"));
    q.ParamByName(QStringLiteral("ort")).SetAsString(QStringLiteral("Unten"));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(2);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(Text(db, QStringLiteral("select group_concat(Ort, ',') from (select Ort from tbOrte "
                                      "order by ID)")),
              QStringLiteral("Oben,Unten"));
}

TEST_F(DbLayerTest, QueryErrorsRaise)
{
    DbQuery q(db);
    // Opening with no SQL set raises.
    EXPECT_EQ(ErrorCodeOf([&] { q.Open(); }), SQLITE_ERROR); // no SQL at all
    q.SetSQL(QStringLiteral("select * from tbMissing"));
    EXPECT_EQ(ErrorCodeOf([&] { q.Open(); }), SQLITE_ERROR);
    q.SetSQL(QStringLiteral("delete from tbOrte; delete from tbVantorel"));
    // A query runs a single statement. Two statements raise SQLITE_MISUSE, while
    // DbConnection::ExecSQL runs batches.
    EXPECT_EQ(ErrorCodeOf([&] { q.ExecSQL(); }), SQLITE_MISUSE);    // one statement per query
    // RecordCount on a query that is not open raises.
    EXPECT_EQ(ErrorCodeOf([&] { q.RecordCount(); }), SQLITE_ERROR); // not open
    q.SetSQL(QStringLiteral("PRAGMA table_info(\"tbOrte\")"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("ID"));
}

TEST(DbSqlTest, DateEscapesBecomeLiteralsOutsideQuotedText)
{
    // The rules: d or D, optional quotes and extra spaces are accepted, and the date text is kept
    // unpadded. Escapes inside quoted text or a line comment are left alone, and non-dates are not
    // expanded.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"Delete from tbVantorel where (date(Start) <= {d 2022-12-31})",
         "Delete from tbVantorel where (date(Start) <= '2022-12-31')"},
        {"where date(start) = {d 2024-03-05}", "where date(start) = '2024-03-05'"},
        {"{D '2024-03-05'} and {d  2024-3-5 }", "'2024-03-05' and '2024-3-5'"},
        {"select '{d 2024-03-05}', \"{d 2024-03-05}\"",
         "select '{d 2024-03-05}', \"{d 2024-03-05}\""},
        {"-- {d 2024-03-05}\n{d 2024-03-05}", "-- {d 2024-03-05}\n'2024-03-05'"},
        {"{d tomorrow}", "{d tomorrow}"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(DbSql::ExpandDateEscapes(QLatin1StringView(in)), QLatin1StringView(out)) << in;

    // Names are listed once, matched without regard to case with the first spelling kept. Names
    // inside string literals are skipped, and underscores and digits belong to a name.
    EXPECT_EQ(DbSql::ParamNames(QStringLiteral("a = :Start and b = :start and c = ':x' and :b_2")),
              (QStringList{"Start", "b_2"}));
    // Embedded double quotes are doubled inside the surrounding quotes.
    EXPECT_EQ(DbSql::QuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

TEST_F(DbLayerTest, DateEscapeDeletesTheRowsUpToTheDay)
{
    // Two rows fall on or before 2022-12-31, one of them at its last second. One row falls on the
    // next day.
    for (const char *start : {"2022-12-31 23:59:59", "2023-01-01 00:00:00", "2021-05-01 10:00:00"})
        db.ExecSQL(QStringLiteral("INSERT INTO tbVantorel (Start) VALUES ('%1')").arg(start));
    // date(Start) drops the time, so the 23:59:59 row still counts as the day itself. Two rows are
    // deleted.
    EXPECT_EQ(
        db.ExecSQL(QStringLiteral("Delete from tbVantorel where (date(Start) <= {d 2022-12-31})")),
        2);
    EXPECT_EQ(Text(db, QStringLiteral("SELECT Start FROM tbVantorel")),
              QStringLiteral("2023-01-01 00:00:00"));
}

// --- encryption and damaged files ------------------------------------------

TEST_F(DbLayerTest, AnEncryptedFileIsUnreadableWithoutItsKey)
{
    const QString file = dir.File(QStringLiteral("Vantorel_Einstellungen.db"));
    {
        // The inner scope closes the connection, so the file is complete on disk before its bytes
        // are inspected.
        DbConnection enc(file);
        enc.SetKey(kKey, kCipher);
        enc.Open();
        enc.ExecSQL(QStringLiteral("CREATE TABLE tbEinstellungen (FTPPasswort Text); "
                                   "INSERT INTO tbEinstellungen VALUES ('pw')"));
    }
    EXPECT_NE(FileHeader(file), kPlainHeader);
    {
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // Even the schema text is hidden, so the whole file is encrypted, not only the row data.
        EXPECT_FALSE(raw.readAll().contains("tbEinstellungen")); // not even the schema shows
    }

    struct Case {
        QString key;
        QString cipher;
        int code;
    };
    // No key, a wrong key, or the right key without the cipher all give SQLITE_NOTADB. Only the
    // matching pair opens the file, shown by -1.
    const std::vector<Case> cases = {
        {QString(), QString(), SQLITE_NOTADB},
        {QStringLiteral("wrong key"), kCipher, SQLITE_NOTADB},
        {kKey, QString(), SQLITE_NOTADB}, // the right key under another cipher
        {kKey, kCipher, -1},
    };
    for (const Case &c : cases) {
        DbConnection probe(file);
        probe.SetKey(c.key, c.cipher);
        try {
            probe.Open();
            EXPECT_EQ(c.code, -1);
            EXPECT_EQ(Text(probe, QStringLiteral("SELECT FTPPasswort FROM tbEinstellungen")),
                      QStringLiteral("pw"));
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            // An error message never contains the key, and a failed probe stays closed.
            EXPECT_FALSE(e.Message().contains(kKey)); // the key never shows
            EXPECT_FALSE(probe.Connected());
        }
    }
    // CipherState reports ThisKey for the matching key, OtherKey for another key, Plain for an
    // unencrypted file, and Absent for a file that does not exist.
    EXPECT_EQ(DbConnection::CipherState(file, kKey, kCipher), DbCipherState::ThisKey);
    EXPECT_EQ(DbConnection::CipherState(file, QStringLiteral("other"), kCipher),
              DbCipherState::OtherKey);
    EXPECT_EQ(DbConnection::CipherState(db.Database(), kKey, kCipher), DbCipherState::Plain);
    EXPECT_EQ(DbConnection::CipherState(dir.File(QStringLiteral("none.db")), kKey, kCipher),
              DbCipherState::Absent);
}

TEST_F(DbLayerTest, APlainFileIsEncryptedInPlaceAndKeepsItsRows)
{
    const QString file = dir.File(QStringLiteral("Vantorel_Einstellungen.db"));
    {
        DbConnection plain(file);
        plain.Open();
        // The batch sets up a default, an index and a user_version, so the encrypted copy can be
        // checked for each of them.
        plain.ExecSQL(
            QStringLiteral("CREATE TABLE tbEinstellungen (ID INTEGER default 1, "
                           "FTPServer Text, UseFTPS Boolean default false); "
                           "INSERT INTO tbEinstellungen (FTPServer) VALUES ('ftp.example'); "
                           "CREATE INDEX i ON tbEinstellungen (ID); "
                           "PRAGMA user_version = 3"));
    }
    DbConnection::EncryptPlainFile(file, kKey, kCipher);
    EXPECT_NE(FileHeader(file), kPlainHeader);
    // No temporary ".encrypting" file is left beside the result.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".encrypting")));
    EXPECT_EQ(DbConnection::CipherState(file, kKey, kCipher), DbCipherState::ThisKey);

    DbConnection enc(file);
    enc.SetKey(kKey, kCipher);
    enc.Open();
    DbTable t(enc, QStringLiteral("tbEinstellungen"));
    t.Open();
    EXPECT_EQ(t.FieldByName(QStringLiteral("FTPServer")).AsString(), QStringLiteral("ftp.example"));
    EXPECT_FALSE(t.FieldByName(QStringLiteral("UseFTPS")).AsBoolean());
    // The encrypted file keeps user_version 3 and index i, not only the rows.
    EXPECT_EQ(Scalar(enc, QStringLiteral("PRAGMA user_version")), 3);
    EXPECT_EQ(Scalar(enc, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='i'")), 1);

    // A file that is not plain cannot be "encrypted" again; it stays as it was.
    const QByteArray before = FileHeader(file);
    // Encrypting a file that is not plain raises SQLITE_NOTADB and leaves its header unchanged.
    EXPECT_EQ(
        ErrorCodeOf([&] { DbConnection::EncryptPlainFile(file, QStringLiteral("x"), kCipher); }),
        SQLITE_NOTADB);
    EXPECT_EQ(FileHeader(file), before);
}

TEST_F(DbLayerTest, AttachWithAKeyBindsItAndAnEmptyKeyAttachesAPlainFile)
{
    const QString file = dir.File(QStringLiteral("other.db"));
    // Attach with a key creates the new file encrypted with that key and cipher.
    db.Attach(file, QStringLiteral("enc"), kKey, kCipher);
    db.ExecSQL(QStringLiteral("CREATE TABLE enc.t (a); INSERT INTO enc.t VALUES (5)"));
    db.Detach(QStringLiteral("enc"));
    EXPECT_NE(FileHeader(file), kPlainHeader);
    EXPECT_EQ(DbConnection::CipherState(file, kKey, kCipher), DbCipherState::ThisKey);

    const QString plainFile = dir.File(QStringLiteral("plain.db"));
    // An empty key attaches the file without encryption, so it gets the plain header.
    db.Attach(plainFile, QStringLiteral("p"), QString());
    db.ExecSQL(QStringLiteral("CREATE TABLE p.t (a)"));
    db.Detach(QStringLiteral("p"));
    EXPECT_EQ(FileHeader(plainFile), kPlainHeader);
}

TEST_F(DbLayerTest, AFileThatIsNotADatabaseRaisesCode26)
{
    const QString file = dir.File(QStringLiteral("garbage.db"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray junk;
        // 8192 bytes of generated content with no SQLite header.
        for (int i = 0; i < 8192; ++i)
            junk.append(char((i * 7919) % 251));
        f.write(junk);
    }
    DbConnection c(file);
    try {
        c.Open();
        FAIL() << "opened a garbage file";
    } catch (const EDatabaseError &e) {
        // Code 26 is SQLITE_NOTADB, and IsNotADatabase reports it.
        EXPECT_TRUE(e.IsNotADatabase());
        EXPECT_EQ(e.ErrorCode(), 26);
    }
    EXPECT_FALSE(c.Connected());
    // With an empty key, a file that is not a database counts as OtherKey, not as Plain.
    EXPECT_EQ(DbConnection::CipherState(file, QString()), DbCipherState::OtherKey);
}

TEST_F(DbLayerTest, ADamagedDatabaseRaisesCode11AndNeverCrashes)
{
    // A file with a valid header whose pages are overwritten: at the schema
    // page (opening fails) or further in (reading the table fails).
    struct Case {
        qint64 from; // first damaged byte
        bool failsOnOpen;
    };
    // At byte 100, right after the header, page 1 with the schema is damaged, so Open fails. From
    // page 4 on, Open succeeds and reading the table fails.
    const std::vector<Case> cases = {{100, true}, {3 * 4096, false}};
    for (const Case &c : cases) {
        const QString file = dir.File(QStringLiteral("damaged%1.db").arg(c.from));
        {
            DbConnection make(file);
            make.Open();
            // With 4096-byte pages, 400 rows of 300-byte blobs fill many pages, so the file
            // reaches well past page 4.
            make.ExecSQL(
                QStringLiteral("PRAGMA page_size = 4096; CREATE TABLE t (a, b); "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                               "WHERE i < 400) INSERT INTO t SELECT i, randomblob(300) FROM n"));
        }
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            // At least one full page must lie beyond the start of the damage.
            ASSERT_GT(size, c.from + 4096);
            f.seek(c.from);
            // Every byte from the start of the damage to the end of the file is overwritten with
            // one fixed value.
            f.write(QByteArray(int(size - c.from), char(0x5a)));
        }
        // The header is intact, so the error is corruption, SQLITE_CORRUPT (11), and not
        // SQLITE_NOTADB.
        EXPECT_EQ(FileHeader(file), kPlainHeader);
        DbConnection damaged(file);
        const int openCode = ErrorCodeOf([&] { damaged.Open(); });
        if (c.failsOnOpen) {
            EXPECT_EQ(openCode, SQLITE_CORRUPT) << c.from;
            continue;
        }
        ASSERT_EQ(openCode, -1);
        // Reads every blob and the count. One of these must hit the damaged pages and raise
        // SQLITE_CORRUPT.
        const int readCode = ErrorCodeOf([&] {
            DbTable t(damaged, QStringLiteral("t"));
            t.Open();
            for (; !t.Eof(); t.Next())
                t.FieldByName(QStringLiteral("b")).AsBlob();
            t.RecordCount();
        });
        EXPECT_EQ(readCode, SQLITE_CORRUPT) << c.from;
        EXPECT_EQ(ErrorCodeOf([&] { Scalar(damaged, QStringLiteral("SELECT count(*) FROM t")); }),
                  SQLITE_CORRUPT);
    }
}

// --- lifetime and threads --------------------------------------------------

TEST_F(DbLayerTest, ClosingTheConnectionClosesItsDataSets)
{
    DbTable t(db, QStringLiteral("tbOrte"));
    t.Open();
    DbQuery q(db);
    q.SetSQL(QStringLiteral("select * from tbOrte"));
    q.Open();
    // Closing the connection closes the table and query that use it. They raise on use until they
    // are opened again after the connection reopens.
    db.Close();
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(ErrorCodeOf([&] { t.First(); }), SQLITE_ERROR);
    db.Open();
    t.Open();
    q.Open();
    EXPECT_TRUE(t.Eof());

    auto other = std::make_unique<DbConnection>(dir.File(QStringLiteral("second.db")));
    other->Open();
    other->ExecSQL(kSiteTable);
    DbTable orphan(*other, QStringLiteral("tbOrte"));
    orphan.Open();
    // The connection is destroyed while the table still refers to it. Opening the table then
    // raises SQLITE_ERROR.
    other.reset(); // the connection goes first: the table raises instead of crashing
    EXPECT_EQ(ErrorCodeOf([&] { orphan.Open(); }), SQLITE_ERROR);
}

TEST_F(DbLayerTest, AWorkerAndTheMainThreadWriteThroughOneConnection)
{
    constexpr int kRows = 400;
    std::atomic<int> failures{0};
    // Each thread uses its own table object on the shared connection. Errors are counted instead
    // of asserted, and the counter is atomic because both threads write it.
    auto writer = [&](const QString &who) {
        try {
            DbTable t(db, QStringLiteral("tbVantorel"));
            t.Open();
            for (int i = 0; i < kRows; ++i) {
                t.Append();
                t.FieldByName(QStringLiteral("PilotenName")).SetAsString(who);
                t.FieldByName(QStringLiteral("Kanal")).SetAsString(QString::number(i));
                t.Post();
                // The key read back is the row this thread wrote.
                if (t.FieldByName(QStringLiteral("PilotenName")).AsString() != who ||
                    t.FieldByName(QStringLiteral("Kanal")).AsString() != QString::number(i))
                    ++failures;
            }
        } catch (const std::exception &) {
            ++failures;
        }
    };
    std::thread worker(writer, QStringLiteral("worker"));
    writer(QStringLiteral("main"));
    worker.join();
    EXPECT_EQ(failures, 0);
    // Each thread's 400 rows are all present.
    EXPECT_EQ(
        Scalar(db, QStringLiteral("SELECT count(*) FROM tbVantorel WHERE PilotenName='worker'")),
        kRows);
    EXPECT_EQ(
        Scalar(db, QStringLiteral("SELECT count(*) FROM tbVantorel WHERE PilotenName='main'")),
        kRows);
}

TEST_F(DbLayerTest, AnotherThreadsWriteWaitsForTheTransactionAndOutlivesItsRollback)
{
    std::atomic<bool> started{false};
    std::atomic<bool> written{false};
    std::thread other;
    {
        DbTransaction tx(db);
        db.ExecSQL(QStringLiteral("INSERT INTO tbOrte (Bezeichnung) VALUES ('im Import')"));
        // The other thread writes while this thread's transaction is open. Its ExecSQL must wait
        // until the transaction ends.
        other = std::thread([&] {
            started = true;
            db.ExecSQL(QStringLiteral("INSERT INTO tbOrte (Bezeichnung) VALUES ('Anmeldung')"));
            written = true;
        });
        // Spins until the thread runs, so the sleep below measures its wait and not its start-up.
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(written) << "the other thread wrote inside this thread's transaction";
        // The rollback removes 'im Import'. The waiting write then runs after the transaction and
        // stays.
        tx.Rollback();
    }
    other.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(Text(db, QStringLiteral("SELECT group_concat(Bezeichnung) FROM tbOrte")),
              QStringLiteral("Anmeldung"));
    // The other thread's write did not leave a transaction open.
    EXPECT_FALSE(db.InTransaction());
}

} // namespace
