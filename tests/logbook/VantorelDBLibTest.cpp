/*
 * Exercises the logbook database manager and its field cursor against real files in a temporary
 * folder. The manager opens or creates a plain logbook file and a separate settings file encrypted
 * with a key. It upgrades old schemas in place, encrypts a plain settings file from an older
 * version, and keeps the logbook usable when the settings cannot be opened. The settings file and
 * its journal must end up readable by their owner only. The cursor builds a SELECT from a table,
 * its columns, a WHERE line and an ORDER line, runs it on first use, and walks records and fields.
 * Small helpers read file headers and dump query rows as pipe-joined text for comparison.
 */
#include "DbError.h"
#include "TestSupport.h"
#include "VantorelDB_Lib.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

// The 16-byte header that starts every plain SQLite file, trailing NUL included. An encrypted file
// does not start with these bytes.
const QByteArray kPlainHeader("SQLite format 3\0", 16);

// Returns the first 16 bytes, or an empty array if the file cannot be opened, so a missing file
// never equals the plain header.
QByteArray Header(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the statement and gives one string per row, with the cells joined by '|' and SQL NULL
// written as the word NULL. Tests can then compare whole result sets as string lists.
QStringList Rows(DbConnection &c, const QString &sql)
{
    DbQuery q(c);
    q.SetSQL(sql);
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList cells;
        for (int i = 0; i < q.FieldCount(); ++i)
            cells << (q.Fields(i).IsNull() ? QStringLiteral("NULL") : q.Fields(i).Value().ToText());
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList Schema(DbConnection &c)
{
    // Ordering by name keeps the dump stable, so schemas from two opens can be compared directly.
    return Rows(c, "select type, name, sql from sqlite_master order by name");
}

// Writes a plain settings file with the statement of an older version.
void MakeOldSettingsFile(const QString &file)
{
    // Opening a connection without a key creates a plain, unencrypted SQLite file. The column list
    // has no OrtID or UseFTPS, so the manager has to add them.
    DbConnection c(file);
    c.Open();
    c.ExecSQL("CREATE TABLE tbEinstellungen (\"ID\" INTEGER default 1, \"FTPServer\" Text,"
              "\"FTPBenutzer\" Text,\"FTPPasswort\" Text,\"FTPPort\" Text,\"FTPVerzeichnis\" Text,"
              " \"Gueltig\" Timestamp)");
    c.ExecSQL("insert into tbEinstellungen (ID, FTPServer, FTPBenutzer, FTPPasswort, FTPPort) "
              "values (1, 'ftp.verein.de', 'pilot', 'geheim', '21')");
}

// A first start in an empty folder creates both files. The logbook is plain, while the settings
// file is encrypted with the default key using aes-128-cbc.
TEST(VantorelDBManager, EmptyFolderGetsBothFilesWithAllTables)
{
    TempWorkDir dir;
    {
        TVantorelDBManager db;
        ASSERT_TRUE(db.HasConnection());
        EXPECT_FALSE(db.isDatabaseCorrupt());
        ASSERT_TRUE(db.EinstConnectOK());
        ASSERT_NE(db.tbEinstellungen(), nullptr);
        // SQLite's own internal tables are left out, so only the manager's tables and indexes are
        // compared.
        const QStringList names = Rows(db.Connection(), "select name from sqlite_master where name not like 'sqlite_%' order by name");
        EXPECT_EQ(names, (QStringList{"tbFlugmodelle", "tbOrte", "tbSteuerer", "tbVantorel",
                                      "tbVantorel_Datum_idx", "tbVantorel_Eintrag_idx"}));
        // Each index_info row is seqno|cid|name, so the entry index covers pilot, model and site,
        // then start time, in that order.
        EXPECT_EQ(Rows(db.Connection(), "PRAGMA index_info('tbVantorel_Eintrag_idx')"),
                  (QStringList{"0|1|SteuererID", "1|2|ModellID", "2|3|OrtID", "3|5|Start"}));
    }
    EXPECT_EQ(Header(dir.File("Vantorel.db")), kPlainHeader);
    EXPECT_NE(Header(dir.File("Vantorel_Einstellungen.db")), kPlainHeader);
    // EinstIsEncrypted reports "aes-128" when the given key opens the file. The other-key test
    // shows it reports "<encrypted>" when the key does not.
    EXPECT_EQ(TVantorelDBManager::EinstIsEncrypted(dir.File("Vantorel_Einstellungen.db"),
                                                   TVantorelDBManager::DefaultEinstellungenKey()),
              "aes-128");
    // A keyless open must fail with the "not a database" error, which shows the file is really
    // encrypted and not just renamed.
    DbConnection plain(dir.File("Vantorel_Einstellungen.db"));
    try {
        plain.Open();
        FAIL() << "the settings file opened without the key";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.IsNotADatabase());
    }
    // Opening with the default key and the same cipher shows the settings schema: its table and
    // the index on OrtId.
    DbConnection keyed(dir.File("Vantorel_Einstellungen.db"));
    keyed.SetKey(TVantorelDBManager::DefaultEinstellungenKey(), "aes-128-cbc");
    keyed.Open();
    EXPECT_EQ(Rows(keyed, "select name from sqlite_master order by name"),
              (QStringList{"tbEinstellungen", "tbEinstellungen_IDX_OrtId"}));
}

// A second start on existing files must not change the schema or lose rows, so every upgrade step
// must do nothing when it is already applied.
TEST(VantorelDBManager, ASecondStartChangesNothing)
{
    TempWorkDir dir;
    QStringList logbook, settings;
    {
        TVantorelDBManager db;
        db.Connection().ExecSQL("insert into tbOrte (Bezeichnung) values ('Wiese')");
        // The schema is taken after the manager has created and upgraded everything, so any change
        // on the second start would show as a difference.
        logbook = Schema(db.Connection());
    }
    TVantorelDBManager again;
    ASSERT_TRUE(again.HasConnection());
    ASSERT_TRUE(again.EinstConnectOK());
    EXPECT_EQ(Schema(again.Connection()), logbook);
    EXPECT_EQ(Rows(again.Connection(), "select Bezeichnung from tbOrte"), QStringList{"Wiese"});
}

// An old site table without coordinates gets Latitude and Longitude added as float columns. The
// existing row keeps its values and has NULL in both new columns.
TEST(VantorelDBManager, OldSitesTableGainsCoordinatesAndKeepsItsRows)
{
    TempWorkDir dir;
    {
        DbConnection old(dir.File("Vantorel.db"));
        old.Open();
        old.ExecSQL("CREATE TABLE tbOrte (\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                    "\"Bezeichnung\" Text,\"Strasse\" Text,\"Plz\" Text,\"Ort\" Text)");
        old.ExecSQL("insert into tbOrte (Bezeichnung, Ort) values ('Wiese', 'Hausen')");
    }
    TVantorelDBManager db;
    ASSERT_TRUE(db.HasConnection());
    // table_info rows read cid|name|type|..., so the new columns must come last, at cid 5 and 6.
    const QStringList columns = Rows(db.Connection(), "PRAGMA table_info(tbOrte)");
    ASSERT_EQ(columns.size(), 7);
    EXPECT_TRUE(columns[5].startsWith("5|Latitude|float|")) << qPrintable(columns[5]);
    EXPECT_TRUE(columns[6].startsWith("6|Longitude|float|")) << qPrintable(columns[6]);
    EXPECT_EQ(Rows(db.Connection(), "select Bezeichnung, Ort, Latitude, Longitude from tbOrte"),
              QStringList{"Wiese|Hausen|NULL|NULL"});
}

// SQLite column names ignore case. If the upgrade compared names case-sensitively it would try to
// add Latitude again and fail, and the manager would then have no connection.
TEST(VantorelDBManager, AColumnSpelledInOtherCaseIsNotAddedTwice)
{
    TempWorkDir dir;
    {
        DbConnection old(dir.File("Vantorel.db"));
        old.Open();
        old.ExecSQL("CREATE TABLE tbOrte (\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                    "\"Bezeichnung\" Text,\"Strasse\" Text,\"Plz\" Text,\"Ort\" Text,"
                    "\"latitude\" float, \"LONGITUDE\" float)");
    }
    TVantorelDBManager db;
    EXPECT_TRUE(db.HasConnection()) << "SQLite refuses a second column of the same name";
}

// A plain settings file from an older version is encrypted where it lies. Its row and password
// survive, and the new columns take their defaults: UseFTPS false and OrtID -1, which is the
// standard row. No journal and no leftover copy may remain, so the folder holds just the two
// database files.
TEST(VantorelDBManager, PlainOldSettingsFileIsEncryptedInPlaceAndUpgraded)
{
    TempWorkDir dir;
    MakeOldSettingsFile(dir.File("Vantorel_Einstellungen.db"));
    ASSERT_EQ(Header(dir.File("Vantorel_Einstellungen.db")), kPlainHeader);

    TVantorelDBManager db;
    ASSERT_TRUE(db.EinstConnectOK());
    EXPECT_NE(Header(dir.File("Vantorel_Einstellungen.db")), kPlainHeader);
    DbTable &t = *db.tbEinstellungen();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.FieldByName("FTPServer").AsString(), "ftp.verein.de");
    EXPECT_EQ(t.FieldByName("FTPPasswort").AsString(), "geheim");
    EXPECT_FALSE(t.FieldByName("UseFTPS").AsBoolean());
    EXPECT_EQ(t.FieldByName("OrtID").AsInteger(), -1);
    // With OrtID -1 the upgraded row counts as the standard server entry, and its data is
    // complete.
    EXPECT_TRUE(db.HatFTPDaten(-1));
    EXPECT_FALSE(QFile::exists(dir.File("Vantorel_Einstellungen.db-journal")));
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files).size(), 2) << "no copy left behind";
}

// A settings file under an unknown key must not stop the logbook. The settings stay closed, and
// every FTP question answers false instead of raising.
TEST(VantorelDBManager, SettingsUnderAnotherKeyLeaveTheLogbookWorking)
{
    TempWorkDir dir;
    {
        DbConnection other(dir.File("Vantorel_Einstellungen.db"));
        other.SetKey("ein ganz anderer Schluessel", "aes-128-cbc");
        other.Open();
        other.ExecSQL("create table tbEinstellungen (ID integer)");
    }
    const QByteArray before = ReadAll(dir.File("Vantorel_Einstellungen.db"));
    TVantorelDBManager db;
    EXPECT_TRUE(db.HasConnection());
    EXPECT_FALSE(db.EinstConnectOK());
    EXPECT_EQ(db.tbEinstellungen(), nullptr);
    EXPECT_FALSE(db.HatFTPDaten(-1));
    EXPECT_FALSE(db.HatGelaendeAbhaengigeFTPDaten());
    // The manager must not rewrite or re-encrypt a file it cannot open, or settings under another
    // key would be lost.
    EXPECT_EQ(ReadAll(dir.File("Vantorel_Einstellungen.db")), before) << "the file is left untouched";
    EXPECT_EQ(TVantorelDBManager::EinstIsEncrypted(dir.File("Vantorel_Einstellungen.db"),
                                                   TVantorelDBManager::DefaultEinstellungenKey()),
              "<encrypted>");
}

// The settings file holds the server passwords: it is for its owner only
// however it came to be, and so is its journal while a write goes on.
TEST(VantorelDBManager, SettingsFileIsForItsOwnerOnly)
{
    // Gives the permission bits, or -1 if stat fails, so a missing file or journal can never pass
    // as 0600.
    const auto mode = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                       : -1;
    };
    // Sets the file readable by everyone, as an earlier run or a copy could have left it.
    const auto forEveryone = [](const QString &path) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    };
    struct Case {
        const char *name;
        std::function<void(const QString &)> prepare;
        bool opens;
    };
    // In every case the manager must leave the settings file at 0600, including when the file came
    // from elsewhere and when it cannot be opened at all.
    const std::vector<Case> cases = {
        {"first start", [](const QString &) {}, true},
        {"file of an earlier start, readable by everyone",
         [&](const QString &file) {
             {
                 TVantorelDBManager first;
             }
             forEveryone(file);
         },
         true},
        {"plain file of an older version, readable by everyone",
         [&](const QString &file) {
             MakeOldSettingsFile(file);
             forEveryone(file);
         },
         true},
        {"file under another key, readable by everyone",
         [&](const QString &file) {
             DbConnection other(file);
             other.SetKey("ein ganz anderer Schluessel", "aes-128-cbc");
             other.Open();
             other.ExecSQL("create table tbEinstellungen (ID integer)");
             forEveryone(file);
         },
         false},
    };
    // Under umask 022 a newly created file would get 0644. The 0600 checks therefore show the
    // manager sets the mode itself, and the old mask is restored after the loop.
    const ::mode_t oldMask = ::umask(022); // as a usual login shell has it
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        const QString file = dir.File("Vantorel_Einstellungen.db");
        c.prepare(file);
        TVantorelDBManager db;
        ASSERT_TRUE(db.HasConnection());
        EXPECT_EQ(db.EinstConnectOK(), c.opens);
        EXPECT_EQ(mode(file), 0600);
        if (!c.opens)
            continue;
        DbConnection writer(file);
        writer.SetKey(TVantorelDBManager::DefaultEinstellungenKey(),
                      TVantorelDBManager::EinstellungenCipher());
        writer.Open();
        // While this transaction is open a journal file exists next to the settings, so its mode
        // can be checked before Commit removes it.
        DbTransaction transaction(writer);
        writer.ExecSQL("insert into tbEinstellungen (ID, FTPPasswort) values (7, 'geheim')");
        EXPECT_EQ(mode(file + "-journal"), 0600);
        transaction.Commit();
    }
    ::umask(oldMask);
}

// The key is a constructor argument. A file created under one key does not open with the default
// key, and opens again with the same key.
TEST(VantorelDBManager, TheKeyIsASetting)
{
    TempWorkDir dir;
    {
        TVantorelDBManager db("Vereinsschluessel");
        ASSERT_TRUE(db.EinstConnectOK());
    }
    // The temporary manager is destroyed at the end of the statement, so it releases the file
    // before the next check opens it.
    EXPECT_FALSE(TVantorelDBManager().EinstConnectOK()) << "the default key does not open it";
    EXPECT_TRUE(TVantorelDBManager("Vereinsschluessel").EinstConnectOK());
}

// Two broken logbooks. Plain text is not a database, so it is not reported as corrupt. A file
// whose SQLite header survives but whose pages are overwritten is reported as corrupt. In both
// cases the manager stops before it creates the settings file.
TEST(VantorelDBManager, LogbookThatIsNoDatabase)
{
    struct Case {
        const char *name;
        std::function<void(const QString &)> make;
        bool corrupt;
    };
    const std::vector<Case> cases = {
        {"text file", [](const QString &f) {
             QFile file(f);
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(8192, 'x'));
         }, false},
        {"damaged schema page", [](const QString &f) {
             {
                 DbConnection c(f);
                 c.Open();
                 // A 4096-byte page size puts the schema on page 1. Overwriting everything after
                 // the 100-byte header damages the schema while the header still looks valid.
                 c.ExecSQL("PRAGMA page_size = 4096; CREATE TABLE t (a); insert into t values (1)");
             }
             QFile file(f);
             file.open(QIODevice::ReadWrite);
             const qint64 size = file.size();
             file.seek(100);
             file.write(QByteArray(int(size - 100), char(0x5a)));
         }, true},
    };
    for (const Case &c : cases) {
        TempWorkDir dir;
        c.make(dir.File("Vantorel.db"));
        TVantorelDBManager db;
        EXPECT_FALSE(db.HasConnection()) << c.name;
        EXPECT_EQ(db.isDatabaseCorrupt(), c.corrupt) << c.name;
        EXPECT_FALSE(QFile::exists(dir.File("Vantorel_Einstellungen.db"))) << "settings not opened: " << c.name;
    }
}

// HatFTPDaten(ortId) needs a row for that site with server, user and a password that is neither
// empty nor NULL. Port and folder are not required. HatGelaendeAbhaengigeFTPDaten is true only
// once a row for a real site, not -1, has such data.
TEST(VantorelDBManager, ServerAccessQuestions)
{
    TempWorkDir dir;
    TVantorelDBManager db;
    ASSERT_TRUE(db.EinstConnectOK());
    DbConnection &c = db.tbEinstellungen()->Connection();
    EXPECT_FALSE(db.HatFTPDaten(-1)) << "no rows";
    EXPECT_FALSE(db.HatGelaendeAbhaengigeFTPDaten());

    c.ExecSQL("insert into tbEinstellungen (ID, FTPServer, FTPBenutzer, FTPPasswort, OrtID) values (1, 'h', 'u', '', -1)");
    // Refresh reloads the table after rows are inserted behind its back. The later updates are
    // expected to show without one.
    db.tbEinstellungen()->Refresh();
    EXPECT_FALSE(db.HatFTPDaten(-1)) << "empty password";
    c.ExecSQL("update tbEinstellungen set FTPPasswort = NULL");
    EXPECT_FALSE(db.HatFTPDaten(-1)) << "NULL password";
    c.ExecSQL("update tbEinstellungen set FTPPasswort = 'p'");
    EXPECT_TRUE(db.HatFTPDaten(-1)) << "port and folder are not looked at";
    EXPECT_FALSE(db.HatFTPDaten(7));
    EXPECT_FALSE(db.HatGelaendeAbhaengigeFTPDaten()) << "only the standard row";

    c.ExecSQL("insert into tbEinstellungen (ID, FTPServer, FTPBenutzer, FTPPasswort, OrtID) values (2, 'h2', 'u2', 'p2', 7)");
    db.tbEinstellungen()->Refresh();
    EXPECT_TRUE(db.HatFTPDaten(7));
    EXPECT_TRUE(db.HatGelaendeAbhaengigeFTPDaten());
}

// --- field cursor ------------------------------------------------------------

class FieldCursor : public ::testing::Test {
protected:
    // The manager is created in SetUp, after the members, so its files go into this test's folder.
    // Members are destroyed in reverse order, so it closes before the folder is removed. The
    // German formats explain the dd.mm.yyyy text that AsString gives for Start.
    void SetUp() override
    {
        db = std::make_unique<TVantorelDBManager>();
        ASSERT_TRUE(db->HasConnection());
    }
    TempWorkDir dir;
    GermanFormats formats;
    std::unique_ptr<TVantorelDBManager> db;
};

TEST_F(FieldCursor, EmptyTableAndTheSqlLines)
{
    // With no columns, WHERE or ORDER set, the statement is a bare select of every column.
    TFieldManager cursor(db->Connection(), "tbOrte");
    EXPECT_EQ(cursor.SqlText(), "select * from tbOrte");
    EXPECT_EQ(cursor.RecordCount(), 0);
    cursor.DatasetFirst();
    EXPECT_TRUE(cursor.isDatasetEOF());

    // SqlText joins the parts with newlines and passes the WHERE and ORDER text through unchanged;
    // setting an empty string drops that part again.
    cursor.SetWhere("where (date(Start) >= {d 2024-03-05})");
    cursor.SetOrder("order by Aufstiegsort, Start, PilotenName");
    EXPECT_EQ(cursor.SqlText(), "select * from tbOrte\nwhere (date(Start) >= {d 2024-03-05})\n"
                                "order by Aufstiegsort, Start, PilotenName");
    cursor.SetOrder("");
    cursor.SetWhere("");
    EXPECT_EQ(cursor.SqlText(), "select * from tbOrte");
}

TEST_F(FieldCursor, WalksRecordsAndFieldsOfTheEntries)
{
    DbConnection &c = db->Connection();
    c.ExecSQL("insert into tbVantorel (PilotenName, Start, istFlugleiter, Unterschrift) values "
              "('Meier, Hans', '2024-03-05 14:05:59', 1, randomblob(58))");
    c.ExecSQL("insert into tbVantorel (PilotenName, Start) values ('Huber', '2024-03-06 08:00:00')");
    c.ExecSQL("insert into tbVantorel (PilotenName, Start) values ('Alt', '2024-03-04 08:00:00')");

    // The WHERE line keeps only the two rows from the cut-off date on, and the ORDER line puts the
    // row with the earlier start first.
    TFieldManager cursor(c, "tbVantorel");
    cursor.SetWhere("where (date(Start) >= {d 2024-03-05})");
    cursor.SetOrder("order by Start");
    ASSERT_EQ(cursor.RecordCount(), 2);
    cursor.DatasetFirst();
    QStringList names;
    QMap<QString, QVariant> values;
    // FieldFirst, FieldNext and isEndOfFields walk the columns of the current row in table order,
    // from ID to the signature blob, 20 columns in all.
    for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext()) {
        names << cursor.FieldName();
        values[cursor.FieldName()] = cursor.FieldValueAsVariant();
    }
    EXPECT_EQ(names.first(), "ID");
    EXPECT_EQ(names.last(), "Unterschrift");
    EXPECT_EQ(names.size(), 20);
    // Booleans and the TEXT defaults 'true'/'false' come out as "True" and "False".
    EXPECT_EQ(values["istFlugleiter"], QVariant("True"));
    EXPECT_EQ(values["wurdeImportiert"], QVariant("False")) << "the TEXT default 'false'";
    EXPECT_EQ(values["istGueltig"], QVariant("True")) << "the TEXT default 'true'";
    EXPECT_TRUE(values["Ende"].isNull());
    // Blobs come out as Base64 in MIME lines. 58 bytes take 20 groups of 4, so 80 characters: a
    // 76-character line, CRLF, the last 4, ending in "==" because 58 leaves one byte over a
    // multiple of 3.
    const QString base64 = values["Unterschrift"].toString();
    ASSERT_EQ(base64.size(), 76 + 2 + 4);
    EXPECT_EQ(base64.mid(76, 2), "\r\n");
    EXPECT_TRUE(base64.endsWith("=="));
    EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1()), *cursor.AsStream("Unterschrift"));
    EXPECT_EQ(cursor.AsString("Start"), "05.03.2024 14:05:59");
    EXPECT_EQ(cursor.AsDateTime("Start"), EncodeDateTime(2024, 3, 5, 14, 5, 59));
    EXPECT_TRUE(cursor.AsBoolean("istFlugleiter"));

    // Past the last column nothing is there, and nothing raises.
    cursor.FieldLast();
    EXPECT_FALSE(cursor.isEndOfFields());
    EXPECT_TRUE(cursor.isBlob());
    cursor.FieldNext();
    EXPECT_TRUE(cursor.isEndOfFields());
    EXPECT_EQ(cursor.Field(), nullptr);
    EXPECT_EQ(cursor.FieldName(), "");
    EXPECT_EQ(cursor.FieldValueAsString(), "");
    EXPECT_FALSE(cursor.isBlob());

    cursor.DatasetNext();
    ASSERT_FALSE(cursor.isDatasetEOF());
    EXPECT_EQ(cursor.AsString("PilotenName"), "Huber");
    // A NULL blob gives an empty optional, not an empty array, so callers can tell no signature
    // from an empty one.
    EXPECT_FALSE(cursor.AsStream("Unterschrift").has_value()) << "NULL signature";
    cursor.FieldLast();
    EXPECT_EQ(cursor.FieldValueAsString(), "");
    EXPECT_EQ(cursor.FieldValueAsVariant(), QVariant(QString()));
    cursor.DatasetNext();
    EXPECT_TRUE(cursor.isDatasetEOF());

    // A new WHERE line closes the query and starts the fields again.
    cursor.SetWhere("where PilotenName = 'Alt'");
    // SetWhere closes the query, so the field position is reset rather than left past the end.
    EXPECT_TRUE(cursor.isEndOfFields() == false);
    cursor.DatasetFirst();
    EXPECT_EQ(cursor.AsString("PilotenName"), "Alt");
    // An unknown column name raises instead of giving an empty value.
    EXPECT_THROW(cursor.AsString("gibtsnicht"), EDatabaseError);
}

// An ordered selection with the signatures is sorted by the row ids and each
// row read by its id: the rows, their blobs and the order are those of the
// ORDER line, rows that sort equal come in the order of their ids, and a row
// deleted while the cursor walks is passed over.
TEST_F(FieldCursor, OrderedSelectionWithSignaturesReadsRowsInOrder)
{
    // Each signature is built inside its own insert from the row count, so it carries the id the
    // row will get. That only holds while ids run from 1 with no gaps.
    DbConnection &c = db->Connection();
    struct Row {
        const char *site, *start, *pilot;
        bool signature;
    };
    const Row rows[] = {
        {"Süd", "2024-03-05 08:00:00", "Huber", true},   // 1
        {"Nord", "2024-03-05 10:00:00", "Alt", true},    // 2
        {"Nord", "2024-03-05 08:00:00", "Meier", true},  // 3
        {"Nord", "2024-03-05 08:00:00", "Meier", false}, // 4, equal to 3
        {"Nord", "2024-03-05 08:00:00", "Meier", true},  // 5, equal to 3
        {"Nord", "2024-03-04 08:00:00", "Früher", true}, // 6, outside the range
        {"Nord", "2024-03-05 09:00:00", "Bauer", true},  // 7
    };
    // Each signature names its row: "sig" and the id the row gets.
    const QString signature = "cast('sig' || (select count(*) + 1 from tbVantorel) as blob)";
    const QString insert =
        "insert into tbVantorel (Aufstiegsort, Start, PilotenName, Unterschrift) "
        "values ('%1', '%2', '%3', %4)";
    for (const Row &r : rows)
        c.ExecSQL(insert.arg(QString::fromUtf8(r.site), QString::fromLatin1(r.start),
                             QString::fromUtf8(r.pilot),
                             r.signature ? signature : QStringLiteral("NULL")));

    TFieldManager cursor(c, "tbVantorel");
    cursor.SetColumns({"PilotenName", "Unterschrift"});
    cursor.SetWhere("where (Start >= '2024-03-05') and (Start < '2024-03-06')");
    cursor.SetOrder("order by Aufstiegsort, Start, PilotenName");
    EXPECT_EQ(cursor.SqlText(), "select \"PilotenName\", \"Unterschrift\" from tbVantorel\n"
                                "where (Start >= '2024-03-05') and (Start < '2024-03-06')\n"
                                "order by Aufstiegsort, Start, PilotenName");
    // Row 6 starts on the day before, so six of the seven rows remain. Ordered by site, start and
    // pilot they are 3, 4, 5 (equal keys, in id order), 7, 2, 1.
    ASSERT_EQ(cursor.RecordCount(), 6);

    // Shows the current row as pilot/signature, with "-" for a NULL blob.
    const auto current = [&cursor] {
        const auto blob = cursor.AsStream("Unterschrift");
        return cursor.AsString("PilotenName") + u'/' + (blob ? QString::fromLatin1(*blob) : "-");
    };
    // Walks every row and checks that each one shows only the two chosen columns, in the order
    // SetColumns gave them.
    const auto walk = [&cursor, &current] {
        QStringList seen;
        for (cursor.DatasetFirst(); !cursor.isDatasetEOF(); cursor.DatasetNext()) {
            QStringList names;
            for (cursor.FieldFirst(); !cursor.isEndOfFields(); cursor.FieldNext())
                names << cursor.FieldName();
            EXPECT_EQ(names, QStringList({"PilotenName", "Unterschrift"}));
            seen << current();
        }
        return seen;
    };
    const QStringList expected = {"Meier/sig3", "Meier/-",  "Meier/sig5",
                                  "Bauer/sig7", "Alt/sig2", "Huber/sig1"};
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(walk(), expected) << "walked again from the first row";

    // DatasetLast goes to the last row of the sorted order, not the highest id.
    cursor.DatasetLast();
    ASSERT_FALSE(cursor.isDatasetEOF());
    EXPECT_EQ(current(), "Huber/sig1");

    // Rows deleted after the sort are passed over, also the first and the last.
    cursor.DatasetFirst();
    c.ExecSQL("delete from tbVantorel where ID in (4, 7, 1)");
    cursor.DatasetNext();
    EXPECT_EQ(current(), "Meier/sig5");
    cursor.DatasetNext();
    EXPECT_EQ(current(), "Alt/sig2");
    cursor.DatasetNext();
    EXPECT_TRUE(cursor.isDatasetEOF());
    // With 3 deleted too, DatasetFirst skips over it and stops on 5, the first row that is still
    // there.
    c.ExecSQL("delete from tbVantorel where ID = 3");
    cursor.DatasetFirst();
    EXPECT_EQ(current(), "Meier/sig5");

    // A new WHERE line sorts again; an empty selection still names its columns.
    cursor.SetWhere("where Start >= '2025-01-01'");
    EXPECT_EQ(cursor.RecordCount(), 0);
    cursor.DatasetFirst();
    EXPECT_TRUE(cursor.isDatasetEOF());
    cursor.FieldLast();
    EXPECT_EQ(cursor.FieldName(), "Unterschrift");
    EXPECT_TRUE(cursor.isBlob());
}

// Errors surface when the statement runs, not when it is set. A broken WHERE line raises at
// RecordCount, and an unknown table raises at DatasetFirst, not at construction.
TEST_F(FieldCursor, AFaultyWhereLineRaisesAtTheFirstUse)
{
    TFieldManager cursor(db->Connection(), "tbVantorel");
    cursor.SetWhere("where (date(Start) >= ");
    EXPECT_THROW(cursor.RecordCount(), EDatabaseError);
    TFieldManager missing(db->Connection(), "tbGibtsNicht");
    EXPECT_THROW(missing.DatasetFirst(), EDatabaseError);
}

TEST(FieldCursorBase64, MimeLines)
{
    // An empty blob gives empty text; three bytes give one Base64 group with no line break.
    EXPECT_EQ(TFieldManager::BlobToBase64({}), "");
    EXPECT_EQ(TFieldManager::BlobToBase64("abc"), "YWJj");
    // 3000 bytes take 4000 Base64 characters: 52 full lines of 76 (3952) and a last line of 48, so
    // 53 lines with CRLF between them and none after the last.
    const QString text = TFieldManager::BlobToBase64(QByteArray(3000, 'x'));
    const QStringList lines = text.split("\r\n");
    EXPECT_EQ(lines.size(), 53);
    for (int i = 0; i < lines.size() - 1; ++i)
        EXPECT_EQ(lines[i].size(), 76) << i;
    EXPECT_EQ(lines.last().size(), 4000 - 52 * 76);
}

} // namespace
