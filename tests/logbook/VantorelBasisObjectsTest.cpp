// Pilots, sites, models and logbook entries on a real SQLite file: reading
// and writing rows, failing saves, display texts, the lists, the clock rules
// of an entry and its JSON form.
#include "VantorelBasisObjects.h"

#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "DbTable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The logbook tables exactly as the database manager creates them.
const QString kPilotTable = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS tbSteuerer ("SteuererID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Name" Text,"VorName" Text,"hatSchulungsnachweis" boolean default false, "Unterschrift" Blob))");
// Latitude and Longitude have no default, so a site saved without usable coordinates leaves NULL
// in both columns, which the coordinate test reads back with "IS NULL".
const QString kSiteTable = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS tbOrte ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Bezeichnung" Text,"Strasse" Text,"Plz" Text,"Ort" Text,"Latitude" float,"Longitude" float))");
// GewichtsKlasse and Frequenz are integer ordinals of the enumerations, while ModellTypCodes and
// MotorTypCodes are text columns that hold the set members' ordinals joined by ", ", as in "0, 1".
const QString kModelTable = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS tbFlugmodelle ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Bezeichnung" Text,"ModellTypCodes" Text,"MotorTypCodes" Text,"GewichtsKlasse" Integer, "Frequenz" Integer, "Kanal" Text, "Registriernummer" Text ))");
// One string carries the CREATE TABLE and two CREATE INDEX statements, so SetUp relies on ExecSQL
// running every statement of its text. The boolean columns default to the words false and true,
// which SQLite keeps as text; the raw-SQL test reads "text:false:true" back from them.
const QString kEntryTable = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS tbVantorel ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "SteuererID" Integer default -1, "ModellID" Integer default -1, "OrtID" Integer default -1, "PilotenName" Text, "Start" Timestamp, "Ende" Timestamp, "Modellbezeichnung" Text, "ModellTypCodes" Text,"MotorTypCodes" Text,"Gewichtsklassen" Text,"Aufstiegsort" Text, "FrequenzCodes" Text, "Kanal" Text, "Notizen" Text, "istFlugleiter" boolean default false, "hatSchulungsnachweis" boolean default false, "wurdeImportiert" boolean default false, "istGueltig" boolean default true, "Unterschrift" Blob ); CREATE INDEX if not exists tbVantorel_Datum_idx ON "tbVantorel" ("Start"); CREATE INDEX if not exists tbVantorel_Eintrag_idx ON "tbVantorel" ("SteuererID","ModellID", "OrtID","Start");)");

// A signature of a few KB holding every byte value, NUL included.
QByteArray Signature(int size = 5000, char seed = 0)
{
    // Each byte is (i * 7 + seed) & 0xff. For seed 0, i = 0 gives the NUL byte and i = 37 gives
    // 259 & 0xff = 3. Because 7 is odd, any 256 consecutive positions run through all 256 byte
    // values, so every size of 256 or more holds each value, and the default 5000 holds them all
    // many times over.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xff);
    return bytes;
}

// A date-time down to the millisecond, for readable comparisons.
QString Stamp(TDateTime value)
{
    // The pattern writes month as "mm" and minutes as "nn", with milliseconds, so two times that
    // differ only below a second still compare unequal. The German settings are passed explicitly,
    // so the stamp does not follow the settings a test installs.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value,
                          FormatSettings::German());
}

// Every test of this fixture gets a new database file in its own temporary folder with the four
// empty logbook tables. Members are destroyed in reverse order of declaration, so the connection
// is closed before the folder it lives in is removed.
class BasisObjectsDb : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The file does not exist yet; Open creates it and the four CREATE statements fill it, so
        // the keys of every table start at 1 in each test.
        db.SetDatabase(dir.File(QStringLiteral("Vantorel.db")));
        db.Open();
        db.ExecSQL(kPilotTable);
        db.ExecSQL(kSiteTable);
        db.ExecSQL(kModelTable);
        db.ExecSQL(kEntryTable);
    }

    std::unique_ptr<DbTable> Table(const QString &name)
    {
        // The table is opened before it is returned, so a caller can Locate, Assign or Save at
        // once; the unique_ptr keeps it alive for as long as the test needs it.
        auto table = std::make_unique<DbTable>(db, name);
        table->Open();
        return table;
    }

    // The first column of the first row of a statement, as SQLite gives it.
    QString Text(const QString &sql)
    {
        // Only the first field of the first row is read. ToText gives SQLite's own text form, so a
        // boolean expression reads "0" or "1", and typeof() reads as a word such as "integer".
        DbQuery q(db);
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).Value().ToText();
    }
    qint64 Count(const QString &table)
    {
        // The table name is appended as it stands, so this is only called with the literal table
        // names of these tests.
        return Text(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }

    // Objects with a given id, read from a query of literal values.
    std::unique_ptr<TPilot> PilotWithId(int id, const QString &name, const QString &vorName)
    {
        // An object gets its id only through Assign, so a SELECT of bound literal values serves as
        // a one-row result with the wanted id. No table row exists for that id, which is why a
        // later Save of such an object appends a row with a fresh key.
        DbQuery q(db);
        q.SetSQL(QStringLiteral(
            "SELECT :id AS SteuererID, :name AS Name, :vor AS VorName, 0 AS hatSchulungsnachweis"));
        q.ParamByName(QStringLiteral("id")).SetAsInteger(id);
        q.ParamByName(QStringLiteral("name")).SetAsString(name);
        q.ParamByName(QStringLiteral("vor")).SetAsString(vorName);
        q.Open();
        auto pilot = std::make_unique<TPilot>();
        pilot->Assign(q);
        return pilot;
    }
    std::unique_ptr<TOrt> SiteWithId(int id, const QString &name)
    {
        // Both coordinates are NULL in this row, and Assign turns them into 0.0.
        DbQuery q(db);
        q.SetSQL(QStringLiteral(
            "SELECT :id AS ID, :name AS Bezeichnung, '' AS Strasse, '' AS Plz, '' AS Ort, "
            "NULL AS Latitude, NULL AS Longitude"));
        q.ParamByName(QStringLiteral("id")).SetAsInteger(id);
        q.ParamByName(QStringLiteral("name")).SetAsString(name);
        q.Open();
        auto site = std::make_unique<TOrt>();
        site->Assign(q);
        return site;
    }
    std::unique_ptr<TFlugmodell> ModelWithId(int id, const QString &name,
                                             const QString &types = QStringLiteral("0"),
                                             const QString &motors = QStringLiteral("0"))
    {
        // Types and motors default to "0", the first member of each set. The weight class ordinal
        // 2 is kg_bis_12kg, the same class a new model starts with, so models built here differ
        // from new ones only in the values passed in.
        DbQuery q(db);
        q.SetSQL(QStringLiteral(
            "SELECT :id AS ID, :name AS Bezeichnung, :types AS ModellTypCodes, :motors AS "
            "MotorTypCodes, 2 AS GewichtsKlasse, 0 AS Frequenz, '' AS Kanal, '' AS "
            "Registriernummer"));
        q.ParamByName(QStringLiteral("id")).SetAsInteger(id);
        q.ParamByName(QStringLiteral("name")).SetAsString(name);
        q.ParamByName(QStringLiteral("types")).SetAsString(types);
        q.ParamByName(QStringLiteral("motors")).SetAsString(motors);
        q.Open();
        auto model = std::make_unique<TFlugmodell>();
        model->Assign(q);
        return model;
    }

    // Declared first so it is destroyed last, after db has closed the file inside it.
    TempWorkDir dir;
    // Installs the German format settings for the lifetime of the fixture, which the expected
    // texts such as "05.03.2024 07:08:09" depend on.
    GermanFormats formats;
    // Collects the messages a failing save reports; the failure tests read them through Messages()
    // and empty them with Clear().
    RecordingDialogs dialogs;
    DbConnection db;
};

// ===========================================================================
// Defaults
// ===========================================================================

TEST(BasisObjectDefaults, NewObjectsStartUnsavedWithTheirDefaults)
{
    // Every new object carries the id -1. The autoincrement keys of the tables start at 1, so -1
    // never matches a stored row.
    const TPilot pilot;
    EXPECT_EQ(pilot.SteuererID(), -1);
    EXPECT_TRUE(pilot.Name.isEmpty());
    EXPECT_TRUE(pilot.VorName.isEmpty());
    EXPECT_FALSE(pilot.hatSchulungsnachweis);
    EXPECT_TRUE(pilot.Unterschrift.isEmpty());

    const TOrt site;
    EXPECT_EQ(site.ID(), -1);
    EXPECT_TRUE(site.OrtsName().isEmpty());
    EXPECT_EQ(site.Latitude, 0.0);
    EXPECT_EQ(site.Longitude, 0.0);

    // A plain new model starts with one type, one motor kind and the 12 kg class, unlike the
    // temporary model below, whose sets are empty.
    const TFlugmodell model;
    EXPECT_EQ(model.ID(), -1);
    EXPECT_FALSE(model.isTempModell());
    EXPECT_EQ(model.ModellTypCodes, TFlugModellTypes{fmt_Motorflugzeug});
    EXPECT_EQ(model.MotorTypCodes, TModellMotorTypes{mt_Ohne});
    EXPECT_EQ(model.GewichtsKlasse, kg_bis_12kg);
    EXPECT_EQ(model.Frequenz, f_2400MHz);
    EXPECT_TRUE(model.Kanal.isEmpty());
    EXPECT_TRUE(model.Registriernummer.isEmpty());

    // The temporary model has the id -2, apart from the -1 of an unsaved object, so the lists can
    // tell the two apart. Its weight class is the lowest member, and its description is empty.
    const auto temp = TFlugmodell::CreateTempModell();
    EXPECT_EQ(temp->ID(), -2);
    EXPECT_EQ(TFlugmodell::tempModellId(), -2);
    EXPECT_TRUE(temp->isTempModell());
    EXPECT_TRUE(temp->ModellTypCodes.IsEmpty());
    EXPECT_TRUE(temp->MotorTypCodes.IsEmpty());
    EXPECT_EQ(temp->GewichtsKlasse, gk_bis_250g);
    EXPECT_EQ(temp->Frequenz, f_2400MHz);
    EXPECT_TRUE(temp->ModellBezeichnung().isEmpty());
}

TEST(BasisObjectDefaults, NewEntryIsValidUnsavedAndImportedOnlyWhenCreatedSo)
{
    for (const bool imported : {false, true}) {
        // The constructor's argument only decides wurdeImportiert; every other member takes the
        // same default in both passes of the loop.
        const TVantorelEintrag entry(imported);
        EXPECT_EQ(entry.wurdeImportiert(), imported);
        EXPECT_EQ(entry.ID(), -1);
        EXPECT_TRUE(entry.istGueltig());
        EXPECT_EQ(entry.SteuererID, -1);
        EXPECT_EQ(entry.ModellID, -1);
        EXPECT_EQ(entry.OrtID, -1);
        EXPECT_EQ(entry.Start, 0.0);
        EXPECT_EQ(entry.Ende, 0.0);
        EXPECT_TRUE(entry.ModellTypCodes.IsEmpty());
        EXPECT_TRUE(entry.MotorTypCodes.IsEmpty());
        EXPECT_TRUE(entry.GewichtsCodes.IsEmpty());
        EXPECT_TRUE(entry.FrequenzCodes.IsEmpty());
        EXPECT_TRUE(entry.Modellbezeichnung().isEmpty());
        EXPECT_TRUE(entry.Unterschrift.isEmpty());
        EXPECT_FALSE(entry.istFlugleiter);
        EXPECT_FALSE(entry.hatSchulungsnachweis);
    }
}

// ===========================================================================
// Saving and reading rows
// ===========================================================================

TEST_F(BasisObjectsDb, PilotSaveTakesTheTableKeyAndUpdatesItsRowOnTheNextSave)
{
    // Two rows made and deleted: the autoincrement key is 3, not the row count.
    db.ExecSQL(QStringLiteral(
        "INSERT INTO tbSteuerer (Name) VALUES ('a'); INSERT INTO tbSteuerer (Name) VALUES ('b'); "
        "DELETE FROM tbSteuerer"));
    // SQLite's AUTOINCREMENT remembers the largest key it has handed out, so the deleted rows 1
    // and 2 are not reused.
    auto table = Table(QStringLiteral("tbSteuerer"));
    TPilot pilot;
    pilot.Name = QStringLiteral("Meier");
    pilot.VorName = QStringLiteral("Hans");
    pilot.hatSchulungsnachweis = true;
    pilot.Unterschrift = Signature();

    // The first save inserts a row and writes the new key back into the object; the second save
    // below finds that key and updates the row instead of inserting.
    ASSERT_TRUE(pilot.Save(*table));
    EXPECT_EQ(pilot.SteuererID(), 3);
    EXPECT_EQ(Count(QStringLiteral("tbSteuerer")), 1);

    // The umlaut checks that the text reaches the row unchanged; the count staying at 1 shows an
    // update, not a second insert.
    pilot.Name = QStringLiteral("Meier-Lüdenscheid");
    ASSERT_TRUE(pilot.Save(*table));
    EXPECT_EQ(pilot.SteuererID(), 3);
    EXPECT_EQ(Count(QStringLiteral("tbSteuerer")), 1);
    EXPECT_EQ(Text(QStringLiteral("SELECT Name FROM tbSteuerer WHERE SteuererID = 3")),
              QStringLiteral("Meier-Lüdenscheid"));
    // A successful save reports nothing, so the list of recorded messages stays empty.
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // Locate moves the table onto the row and Assign reads the table's current row. Comparing
    // against a fresh Signature() shows the blob comes back whole, NUL bytes included.
    ASSERT_TRUE(table->Locate(QStringLiteral("SteuererID"), DbValue::Integer(3)));
    TPilot read;
    read.Assign(*table);
    EXPECT_EQ(read.SteuererID(), 3);
    EXPECT_EQ(read.Name, pilot.Name);
    EXPECT_EQ(read.VorName, QStringLiteral("Hans"));
    EXPECT_TRUE(read.hatSchulungsnachweis);
    EXPECT_EQ(read.Unterschrift, Signature());
}

TEST_F(BasisObjectsDb, PilotWithoutSignatureSavedOverOneWithSetsNull)
{
    auto table = Table(QStringLiteral("tbSteuerer"));
    TPilot pilot;
    pilot.Name = QStringLiteral("Meier");
    pilot.Unterschrift = Signature(3000, 5);
    ASSERT_TRUE(pilot.Save(*table));
    const QString isNull =
        QStringLiteral("SELECT Unterschrift IS NULL FROM tbSteuerer WHERE SteuererID = %1")
            .arg(pilot.SteuererID());
    // "0" here means the blob is stored; after clearing the signature the same query must read
    // "1".
    EXPECT_EQ(Text(isNull), QStringLiteral("0"));

    TPilot reader;
    ASSERT_TRUE(table->Locate(QStringLiteral("SteuererID"), DbValue::Integer(pilot.SteuererID())));
    reader.Assign(*table);
    EXPECT_EQ(reader.Unterschrift.size(), 3000);

    // An empty signature is written as NULL, not as an empty blob, so "IS NULL" turns true.
    pilot.Unterschrift.clear();
    ASSERT_TRUE(pilot.Save(*table));
    EXPECT_EQ(Text(isNull), QStringLiteral("1"));

    // Reading the row again drops the signature the reader held.
    ASSERT_TRUE(table->Locate(QStringLiteral("SteuererID"), DbValue::Integer(pilot.SteuererID())));
    // The reader still holds the 3000 bytes from the first read; Assign of the NULL blob empties
    // them instead of keeping them.
    reader.Assign(*table);
    EXPECT_TRUE(reader.Unterschrift.isEmpty());
}

TEST_F(BasisObjectsDb, PilotIsSavedIntoATableWithoutSignatureColumn)
{
    db.ExecSQL(QStringLiteral(
        R"(CREATE TABLE tbSteuererAlt ("SteuererID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Name" Text,"VorName" Text,"hatSchulungsnachweis" boolean default false))"));
    // The table has no Unterschrift column. Save still succeeds and only skips the signature, and
    // the key starts at 1 because this is a new table.
    auto table = Table(QStringLiteral("tbSteuererAlt"));
    TPilot pilot;
    pilot.Name = QStringLiteral("Meier");
    pilot.Unterschrift = Signature();
    ASSERT_TRUE(pilot.Save(*table));
    EXPECT_EQ(pilot.SteuererID(), 1);

    TPilot read;
    // The ten bytes preset here show that Assign on a table without a signature column empties the
    // signature rather than leaving the old bytes.
    read.Unterschrift = Signature(10);
    // Without Locate the table stands on its only row, the one just saved.
    read.Assign(*table);
    EXPECT_EQ(read.Name, QStringLiteral("Meier"));
    EXPECT_TRUE(read.Unterschrift.isEmpty());
}

TEST_F(BasisObjectsDb, ObjectWhoseIdIsNotInTheTableIsAppendedWithANewKey)
{
    auto table = Table(QStringLiteral("tbSteuerer"));
    // The id 99 comes from the literal query, not from a stored row.
    auto pilot = PilotWithId(99, QStringLiteral("Meier"), QStringLiteral("Hans"));
    ASSERT_EQ(pilot->SteuererID(), 99);
    // Save finds no row with key 99, so it appends one and takes the table's key 1 instead of
    // inserting with 99.
    ASSERT_TRUE(pilot->Save(*table));
    EXPECT_EQ(pilot->SteuererID(), 1);
    EXPECT_EQ(Count(QStringLiteral("tbSteuerer")), 1);
}

TEST_F(BasisObjectsDb, SiteSaveAndAssignRoundTrip)
{
    auto table = Table(QStringLiteral("tbOrte"));
    TOrt site;
    site.SetOrtsName(QStringLiteral("Flugplatz Nord"));
    site.Strasse = QStringLiteral("Feldweg 2");
    site.Plz = QStringLiteral("12345");
    site.Ort = QStringLiteral("Musterstadt");
    site.Latitude = 50.123456789;
    site.Longitude = -8.25;
    // The first row of a new table gets key 1; the second save below updates it, so the count
    // stays 1 and the changed Ort reaches the row.
    ASSERT_TRUE(site.Save(*table));
    EXPECT_EQ(site.ID(), 1);

    site.Ort = QStringLiteral("Neustadt");
    ASSERT_TRUE(site.Save(*table));
    EXPECT_EQ(site.ID(), 1);
    EXPECT_EQ(Count(QStringLiteral("tbOrte")), 1);

    ASSERT_TRUE(table->Locate(QStringLiteral("ID"), DbValue::Integer(1)));
    TOrt read;
    read.Assign(*table);
    EXPECT_EQ(read.ID(), 1);
    EXPECT_EQ(read.OrtsName(), QStringLiteral("Flugplatz Nord"));
    EXPECT_EQ(read.Strasse, QStringLiteral("Feldweg 2"));
    EXPECT_EQ(read.Plz, QStringLiteral("12345"));
    EXPECT_EQ(read.Ort, QStringLiteral("Neustadt"));
    // EXPECT_DOUBLE_EQ allows a few units of rounding, so the nine decimals of the latitude must
    // come back from the float column almost exactly.
    EXPECT_DOUBLE_EQ(read.Latitude, 50.123456789);
    EXPECT_DOUBLE_EQ(read.Longitude, -8.25);
}

TEST_F(BasisObjectsDb, SiteWithoutValidCoordinatesStoresNullAndReadsZero)
{
    struct Case {
        double lat, lon;
        bool stored;
    };
    // The cases show the rule: both values must be nonzero and lie within ±90 and ±180, bounds
    // included, or else both columns are NULL together. For example, {50.1, 0} stores neither
    // value, and 1e-13 counts as zero.
    const std::vector<Case> cases = {
        {0, 0, false},      {91, 8.2, false},    {50.1, 0, false}, {0, 8.2, false},
        {50.1, 181, false}, {1e-13, 8.2, false}, {-90, 180, true}, {50.1, 8.2, true},
    };
    auto table = Table(QStringLiteral("tbOrte"));
    for (const Case &c : cases) {
        TOrt site;
        site.SetOrtsName(QStringLiteral("Platz"));
        site.Latitude = c.lat;
        site.Longitude = c.lon;
        ASSERT_TRUE(site.Save(*table)) << c.lat << "/" << c.lon;
        const QString where = QStringLiteral(" FROM tbOrte WHERE ID = %1").arg(site.ID());
        const QString nulls = c.stored ? QStringLiteral("0") : QStringLiteral("1");
        EXPECT_EQ(Text(QStringLiteral("SELECT Latitude IS NULL") + where), nulls)
            << c.lat << "/" << c.lon;
        EXPECT_EQ(Text(QStringLiteral("SELECT Longitude IS NULL") + where), nulls)
            << c.lat << "/" << c.lon;

        ASSERT_TRUE(table->Locate(QStringLiteral("ID"), DbValue::Integer(site.ID())));
        TOrt read;
        // 77 is preset so that reading a NULL coordinate must set 0.0 instead of keeping the old
        // value.
        read.Latitude = read.Longitude = 77;
        read.Assign(*table);
        EXPECT_EQ(read.Latitude, c.stored ? c.lat : 0.0) << c.lat << "/" << c.lon;
        EXPECT_EQ(read.Longitude, c.stored ? c.lon : 0.0) << c.lat << "/" << c.lon;
    }
}

TEST_F(BasisObjectsDb, ModelSaveAndAssignRoundTrip)
{
    auto table = Table(QStringLiteral("tbFlugmodelle"));
    TFlugmodell model;
    model.SetModellBezeichnung(QStringLiteral("Extra 300"));
    model.ModellTypCodes = {fmt_Motorflugzeug, fmt_Segler};
    model.MotorTypCodes = {mt_Elektrisch, mt_Turbine};
    model.GewichtsKlasse = kg_bis_25kg;
    model.Frequenz = f_Sonstige;
    model.Kanal = QStringLiteral("7");
    // The blanks and the tab around the registration are trimmed in the row only; the object
    // itself keeps the text with them.
    model.Registriernummer = QStringLiteral("  D-MXYZ\t ");
    ASSERT_TRUE(model.Save(*table));
    EXPECT_EQ(model.ID(), 1);
    EXPECT_EQ(model.Registriernummer, QStringLiteral("  D-MXYZ\t ")); // the object keeps its text

    const QString row = QStringLiteral(" FROM tbFlugmodelle WHERE ID = 1");
    EXPECT_EQ(Text(QStringLiteral("SELECT Registriernummer") + row), QStringLiteral("D-MXYZ"));
    // {fmt_Motorflugzeug, fmt_Segler} is stored as the ordinals 0 and 1 joined by ", ";
    // {mt_Elektrisch, mt_Turbine} is stored as "1, 3".
    EXPECT_EQ(Text(QStringLiteral("SELECT ModellTypCodes") + row), QStringLiteral("0, 1"));
    EXPECT_EQ(Text(QStringLiteral("SELECT MotorTypCodes") + row), QStringLiteral("1, 3"));
    // typeof shows the class is stored as an integer, not as the text "3"; kg_bis_25kg has the
    // ordinal 3.
    EXPECT_EQ(Text(QStringLiteral("SELECT GewichtsKlasse || '/' || typeof(GewichtsKlasse)") + row),
              QStringLiteral("3/integer"));
    EXPECT_EQ(Text(QStringLiteral("SELECT Frequenz") + row), QStringLiteral("7"));

    model.Kanal = QStringLiteral("12");
    ASSERT_TRUE(model.Save(*table));
    EXPECT_EQ(model.ID(), 1);
    EXPECT_EQ(Count(QStringLiteral("tbFlugmodelle")), 1);

    // Without Locate the table still stands on the single row, now holding the channel "12".
    TFlugmodell read;
    read.Assign(*table);
    EXPECT_EQ(read.ID(), 1);
    EXPECT_EQ(read.ModellBezeichnung(), QStringLiteral("Extra 300"));
    EXPECT_EQ(read.ModellTypCodes, model.ModellTypCodes);
    EXPECT_EQ(read.MotorTypCodes, model.MotorTypCodes);
    EXPECT_EQ(read.GewichtsKlasse, kg_bis_25kg);
    EXPECT_EQ(read.Frequenz, f_Sonstige);
    EXPECT_EQ(read.Kanal, QStringLiteral("12"));
    EXPECT_EQ(read.Registriernummer, QStringLiteral("D-MXYZ"));
}

TEST_F(BasisObjectsDb, ModelAssignTakesTheDescriptionAsStoredAndNullNumbersAsZero)
{
    // The description has blanks and slashes, and the type codes mix a valid ordinal, a word and
    // an ordinal beyond the enumeration; every other column is NULL.
    db.ExecSQL(QStringLiteral("INSERT INTO tbFlugmodelle (Bezeichnung, ModellTypCodes) VALUES (' "
                              "Extra / F / E ', '1, x, 9')"));
    auto table = Table(QStringLiteral("tbFlugmodelle"));
    TFlugmodell read;
    read.Assign(*table);
    // Assign takes the description exactly as stored: no trimming and no cut at "/", unlike
    // SetModellBezeichnung.
    EXPECT_EQ(read.ModellBezeichnung(), QStringLiteral(" Extra / F / E "));
    // Of "1, x, 9" only 1 (fmt_Segler) is taken; "x" and 9 are skipped without an error.
    EXPECT_EQ(read.ModellTypCodes, TFlugModellTypes{fmt_Segler});
    EXPECT_TRUE(read.MotorTypCodes.IsEmpty());
    // NULL numbers read as ordinal 0, the lowest weight class and the first frequency. This
    // differs from an ordinal out of range, which reads as the model's default class (see the next
    // test).
    EXPECT_EQ(read.GewichtsKlasse, gk_bis_250g);
    EXPECT_EQ(read.Frequenz, f_2400MHz);
    EXPECT_TRUE(read.Kanal.isEmpty());
}

TEST_F(BasisObjectsDb, ModelOrdinalsOutsideTheEnumerationsReadAsTheDefaults)
{
    struct Case {
        const char *gewicht;
        const char *frequenz;
        TGewichtsKlasse expectedGewicht;
        TFrequenz expectedFrequenz;
    };
    // An ordinal outside the enumeration falls back to the defaults kg_bis_12kg and f_2400MHz, and
    // each column is checked on its own: "99" with "3" keeps f_868MHz. 4294967297 is 2^32 + 1, so
    // a cut to 32 bits would have read 1.
    const std::vector<Case> cases = {
        {"4", "7", kg_bis_150kg, f_Sonstige}, // the highest members stay
        {"5", "8", kg_bis_12kg, f_2400MHz},
        {"-1", "-1", kg_bis_12kg, f_2400MHz},
        {"99", "3", kg_bis_12kg, f_868MHz},
        {"1", "4294967297", gk_bis_2kg, f_2400MHz}, // does not wrap to 1
    };
    for (const Case &c : cases) {
        // Each case starts from an empty table so Assign, which reads the first row, sees only
        // that case's row.
        db.ExecSQL(QStringLiteral("DELETE FROM tbFlugmodelle"));
        db.ExecSQL(QStringLiteral("INSERT INTO tbFlugmodelle (Bezeichnung, GewichtsKlasse, Frequenz) "
                                  "VALUES ('Fremd', %1, %2)")
                       .arg(QLatin1StringView(c.gewicht), QLatin1StringView(c.frequenz)));
        auto table = Table(QStringLiteral("tbFlugmodelle"));
        TFlugmodell read;
        read.Assign(*table);
        EXPECT_EQ(read.GewichtsKlasse, c.expectedGewicht) << c.gewicht;
        EXPECT_EQ(read.Frequenz, c.expectedFrequenz) << c.frequenz;
        EXPECT_FALSE(read.GewichtsBezeichnung().isEmpty());
        EXPECT_FALSE(read.FrequenzBezeichnung().isEmpty());
        // Saved again, the row holds the member that was read.
        ASSERT_TRUE(read.Save(*table));
        EXPECT_EQ(Text(QStringLiteral("SELECT GewichtsKlasse || '/' || Frequenz FROM tbFlugmodelle")),
                  QStringLiteral("%1/%2").arg(int(c.expectedGewicht)).arg(int(c.expectedFrequenz)));
    }
}

// The ModellID -2 is the temporary model's id. Each set holds more than one member, so the stored
// texts show the ", " joining.
TVantorelEintrag SampleEntry()
{
    TVantorelEintrag entry;
    entry.SteuererID = 3;
    entry.ModellID = -2;
    entry.OrtID = 12;
    entry.Pilot = QStringLiteral("Meier, Hans");
    entry.Start = EncodeDateTime(2024, 3, 5, 7, 8, 9);
    entry.Ende = EncodeDateTime(2024, 3, 5, 9, 30, 0);
    entry.SetModellbezeichnung(QStringLiteral("Extra 300"));
    entry.ModellTypCodes = {fmt_Motorflugzeug, fmt_Segler};
    entry.MotorTypCodes = {mt_Elektrisch};
    entry.GewichtsCodes = {gk_bis_2kg, kg_bis_25kg};
    entry.FrequenzCodes = {f_2400MHz, f_Sonstige};
    entry.Kanal = QStringLiteral("7");
    entry.Aufstiegsort = QStringLiteral("Flugplatz Nord, Feldweg 2");
    entry.Notizen = QStringLiteral("Böig");
    entry.hatSchulungsnachweis = true;
    return entry;
}

TEST_F(BasisObjectsDb, EntrySaveAndAssignRoundTrip)
{
    auto table = Table(QStringLiteral("tbVantorel"));
    TVantorelEintrag entry = SampleEntry();
    entry.Unterschrift = Signature(4096, 3);
    ASSERT_TRUE(entry.Save(*table));
    EXPECT_EQ(entry.ID(), 1);

    // Stored so that SQLite's date functions read it.
    const QString row = QStringLiteral(" FROM tbVantorel WHERE ID = 1");
    // date() and time() of SQLite read the stored values, so Start and Ende are written as
    // date-time text SQLite can parse, not as the raw day number.
    EXPECT_EQ(Text(QStringLiteral("SELECT date(Start)") + row), QStringLiteral("2024-03-05"));
    EXPECT_EQ(Text(QStringLiteral("SELECT time(Ende)") + row), QStringLiteral("09:30:00"));
    EXPECT_EQ(
        Text(QStringLiteral("SELECT count(*) FROM tbVantorel WHERE date(Start) = '2024-03-05'")),
        QStringLiteral("1"));
    // {gk_bis_2kg, kg_bis_25kg} has the ordinals 1 and 3; {f_2400MHz, f_Sonstige} has the ordinals
    // 0 and 7.
    EXPECT_EQ(Text(QStringLiteral("SELECT Gewichtsklassen") + row), QStringLiteral("1, 3"));
    EXPECT_EQ(Text(QStringLiteral("SELECT FrequenzCodes") + row), QStringLiteral("0, 7"));

    entry.Notizen = QStringLiteral("Landung ok");
    entry.SetIstGueltig(false);
    ASSERT_TRUE(entry.Save(*table));
    EXPECT_EQ(entry.ID(), 1);
    EXPECT_EQ(Count(QStringLiteral("tbVantorel")), 1);

    // The reader starts as imported; Assign must replace that with the false of the row.
    TVantorelEintrag read(true);
    ASSERT_TRUE(table->Locate(QStringLiteral("ID"), DbValue::Integer(1)));
    read.Assign(*table);
    EXPECT_EQ(read.ID(), 1);
    EXPECT_EQ(read.SteuererID, 3);
    EXPECT_EQ(read.ModellID, -2);
    EXPECT_EQ(read.OrtID, 12);
    EXPECT_EQ(read.Pilot, entry.Pilot);
    EXPECT_EQ(Stamp(read.Start), QStringLiteral("2024-03-05 07:08:09.000"));
    EXPECT_EQ(Stamp(read.Ende), QStringLiteral("2024-03-05 09:30:00.000"));
    EXPECT_EQ(read.Modellbezeichnung(), QStringLiteral("Extra 300"));
    EXPECT_EQ(read.ModellTypCodes, entry.ModellTypCodes);
    EXPECT_EQ(read.MotorTypCodes, entry.MotorTypCodes);
    EXPECT_EQ(read.GewichtsCodes, entry.GewichtsCodes);
    EXPECT_EQ(read.FrequenzCodes, entry.FrequenzCodes);
    EXPECT_EQ(read.Kanal, QStringLiteral("7"));
    EXPECT_EQ(read.Aufstiegsort, entry.Aufstiegsort);
    EXPECT_EQ(read.Notizen, QStringLiteral("Landung ok"));
    EXPECT_TRUE(read.hatSchulungsnachweis);
    EXPECT_FALSE(read.istFlugleiter);
    EXPECT_FALSE(read.wurdeImportiert());
    EXPECT_FALSE(read.istGueltig());
    EXPECT_EQ(read.Unterschrift, Signature(4096, 3));

    // As with the pilot, an empty signature is saved as NULL.
    entry.Unterschrift.clear();
    ASSERT_TRUE(entry.Save(*table));
    EXPECT_EQ(Text(QStringLiteral("SELECT Unterschrift IS NULL") + row), QStringLiteral("1"));
}

TEST_F(BasisObjectsDb, FlightDirectorEntryStoresFlugleiter)
{
    auto table = Table(QStringLiteral("tbVantorel"));
    TVantorelEintrag entry(true);
    // The description is set with "/" parts, but once istFlugleiter is set, Modellbezeichnung
    // returns "Flugleiter", while GetModellBezOnly still gives the stored text before the first
    // "/", trimmed.
    entry.SetModellbezeichnung(QStringLiteral("Extra 300 / F / E"));
    entry.istFlugleiter = true;
    entry.Start = EncodeDateTime(2024, 3, 5, 10, 0, 0);
    EXPECT_EQ(entry.Modellbezeichnung(), QStringLiteral("Flugleiter"));
    EXPECT_EQ(entry.GetModellBezOnly(), QStringLiteral("Extra 300"));
    // The row receives the display text "Flugleiter", not the written description, so a reader of
    // the row sees no model name at all.
    ASSERT_TRUE(entry.Save(*table));
    EXPECT_EQ(Text(QStringLiteral("SELECT Modellbezeichnung FROM tbVantorel")),
              QStringLiteral("Flugleiter"));

    TVantorelEintrag read;
    read.Assign(*table);
    EXPECT_TRUE(read.istFlugleiter);
    // wurdeImportiert comes from the row, because the entry was created with true.
    EXPECT_TRUE(read.wurdeImportiert());
    EXPECT_EQ(read.Modellbezeichnung(), QStringLiteral("Flugleiter"));
}

TEST_F(BasisObjectsDb, EntryWithoutTimesStoresZeroAndReadsItBack)
{
    auto table = Table(QStringLiteral("tbVantorel"));
    TVantorelEintrag entry;
    // An entry with both times zero saves; Start is stored as a value, not NULL, and reads back as
    // 0.0.
    ASSERT_TRUE(entry.Save(*table));
    EXPECT_EQ(Text(QStringLiteral("SELECT Start IS NULL FROM tbVantorel")), QStringLiteral("0"));
    TVantorelEintrag read;
    read.Assign(*table);
    EXPECT_EQ(read.Start, 0.0);
    EXPECT_EQ(read.Ende, 0.0);
    // A zero Start gives an empty text instead of a date.
    EXPECT_TRUE(read.StartAsString(true).isEmpty());
    EXPECT_TRUE(read.istGueltig());
}

TEST_F(BasisObjectsDb, EntryReadsARowWrittenByRawSqlWithTextBooleansAndNulls)
{
    // A row that takes the declared defaults: 'false' / 'true' as text.
    db.ExecSQL(QStringLiteral("INSERT INTO tbVantorel (PilotenName, Start, istFlugleiter) "
                              "VALUES ('Meier', '2024-03-05 07:08:09', 'true')"));
    // The ASSERT makes sure the row really holds the text defaults before the reader is checked
    // against them.
    ASSERT_EQ(Text(QStringLiteral(
                  "SELECT typeof(hatSchulungsnachweis) || ':' || hatSchulungsnachweis || ':' || "
                  "istGueltig FROM tbVantorel")),
              QStringLiteral("text:false:true"));
    auto table = Table(QStringLiteral("tbVantorel"));
    TVantorelEintrag read;
    // The preset flag and signature show that Assign overwrites both from the row: the text
    // "false" reads as false and the missing blob empties the signature.
    read.hatSchulungsnachweis = true;
    read.Unterschrift = Signature(10);
    read.Assign(*table);
    EXPECT_EQ(read.Pilot, QStringLiteral("Meier"));
    EXPECT_TRUE(read.istFlugleiter);
    EXPECT_FALSE(read.hatSchulungsnachweis);
    EXPECT_FALSE(read.wurdeImportiert());
    EXPECT_TRUE(read.istGueltig());
    // Columns not named in the INSERT take their declared default -1.
    EXPECT_EQ(read.SteuererID, -1);
    EXPECT_EQ(read.ModellID, -1);
    EXPECT_EQ(Stamp(read.Start), QStringLiteral("2024-03-05 07:08:09.000"));
    EXPECT_EQ(read.Ende, 0.0);
    EXPECT_TRUE(read.GetModellBezOnly().isEmpty()); // "Flugleiter" is only the display text
    EXPECT_EQ(read.Modellbezeichnung(), QStringLiteral("Flugleiter"));
    EXPECT_TRUE(read.ModellTypCodes.IsEmpty());
    EXPECT_TRUE(read.FrequenzCodes.IsEmpty());
    EXPECT_TRUE(read.Unterschrift.isEmpty());

    // istGueltig NULL reads as false.
    db.ExecSQL(QStringLiteral("UPDATE tbVantorel SET istGueltig = NULL, wurdeImportiert = 'TRUE'"));
    // Refresh rereads the table so Assign sees the values the UPDATE wrote.
    table->Refresh();
    read.Assign(*table);
    EXPECT_FALSE(read.istGueltig());
    // The upper-case text 'TRUE' is read as true too, so the text booleans are compared without
    // regard to case.
    EXPECT_TRUE(read.wurdeImportiert());
}

TEST_F(BasisObjectsDb, AssignReadsAQueryWithColumnsInAnyCase)
{
    auto entries = Table(QStringLiteral("tbVantorel"));
    TVantorelEintrag entry = SampleEntry();
    ASSERT_TRUE(entry.Save(*entries));

    DbQuery q(db);
    // Column names are written in mixed and changed case; Assign finds each field regardless of
    // letter case. The query has no Unterschrift column.
    q.SetSQL(QStringLiteral(
        "SELECT id, steuererid, MODELLID, OrtId, pilotenname, START, ende, "
        "Modellbezeichnung AS MODELLBEZEICHNUNG, modelltypcodes, MOTORTYPCODES, gewichtsklassen, "
        "frequenzcodes, kanal, aufstiegsort, notizen, istflugleiter, HATSCHULUNGSNACHWEIS, "
        "wurdeimportiert, istgueltig FROM tbVantorel WHERE ID = :id"));
    q.ParamByName(QStringLiteral("id")).SetAsInteger(entry.ID());
    q.Open();
    TVantorelEintrag read;
    // The preset ten bytes must be gone after Assign, although the query has no signature column.
    read.Unterschrift = Signature(10);
    read.Assign(q);
    EXPECT_EQ(read.ID(), entry.ID());
    EXPECT_EQ(read.Modellbezeichnung(), QStringLiteral("Extra 300"));
    EXPECT_EQ(read.GewichtsCodes, entry.GewichtsCodes);
    EXPECT_EQ(read.Notizen, entry.Notizen);
    EXPECT_TRUE(read.hatSchulungsnachweis);
    EXPECT_TRUE(read.Unterschrift.isEmpty()); // no signature column in the query

    // The pilot's reader on a query with the signature, in other letter case.
    db.ExecSQL(
        QStringLiteral("INSERT INTO tbSteuerer (Name, VorName, hatSchulungsnachweis, Unterschrift) "
                       "VALUES ('Meier', 'Hans', 'true', x'00FF00')"));
    DbQuery p(db);
    p.SetSQL(QStringLiteral(
        "SELECT steuererid, NAME, vorname, HatSchulungsNachweis, unterschrift FROM tbSteuerer"));
    p.Open();
    TPilot pilot;
    pilot.Assign(p);
    EXPECT_EQ(pilot.SteuererID(), 1);
    EXPECT_EQ(pilot.GetBezeichnung(), QStringLiteral("Meier, Hans"));
    EXPECT_TRUE(pilot.hatSchulungsnachweis);
    // The blob x'00FF00' holds a NUL at both ends; QByteArray with an explicit length keeps all
    // three bytes for the comparison.
    EXPECT_EQ(pilot.Unterschrift, QByteArray("\x00\xff\x00", 3));
}

TEST_F(BasisObjectsDb, AssignRaisesForAMissingColumn)
{
    DbQuery q(db);
    // The query lacks Name, so Assign raises instead of leaving the name empty. A missing
    // signature column is the only gap Assign tolerates.
    q.SetSQL(
        QStringLiteral("SELECT 1 AS SteuererID, 'Hans' AS VorName, 0 AS hatSchulungsnachweis"));
    q.Open();
    TPilot pilot;
    EXPECT_THROW(pilot.Assign(q), EDatabaseError);

    DbQuery s(db);
    // Strasse, Plz, Ort and both coordinates are missing here.
    s.SetSQL(QStringLiteral("SELECT 1 AS ID, 'Platz' AS Bezeichnung"));
    s.Open();
    TOrt site;
    EXPECT_THROW(site.Assign(s), EDatabaseError);
}

// ===========================================================================
// Failing saves
// ===========================================================================

// One object of each kind behind a common face, for the failure table.
struct SaveSubject {
    // Printed with every failing expectation so the output names the kind of object.
    const char *what;
    QString table;
    QString missingColumnTable; // the same table without one written column
    // The start of every failure message; the database layer's own text follows it.
    QString message;
    // Both lambdas act on the caller's objects, so the subjects must not outlive them.
    std::function<bool(DbTable &)> save;
    std::function<int()> id;
};

std::vector<SaveSubject> SaveSubjects(TPilot &pilot, TOrt &site, TFlugmodell &model,
                                      TVantorelEintrag &entry)
{
    // Each missing-column table drops a column its object writes: the pilot's lacks VorName and
    // Unterschrift, the site's lacks Plz, the model's lacks Registriernummer, and the entry's
    // keeps only its first seven columns.
    return {
        {"pilot", QStringLiteral("tbSteuerer"),
         QStringLiteral(
             R"(CREATE TABLE tbAlt ("SteuererID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Name" Text, "hatSchulungsnachweis" boolean))"),
         QStringLiteral("Fehler beim Pilot speichern: "), [&](DbTable &t) { return pilot.Save(t); },
         [&] { return pilot.SteuererID(); }},
        {"site", QStringLiteral("tbOrte"),
         QStringLiteral(
             R"(CREATE TABLE tbAlt ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Bezeichnung" Text,"Strasse" Text,"Ort" Text,"Latitude" float,"Longitude" float))"),
         QStringLiteral("Fehler beim Ort speichern: "), [&](DbTable &t) { return site.Save(t); },
         [&] { return site.ID(); }},
        {"model", QStringLiteral("tbFlugmodelle"),
         QStringLiteral(
             R"(CREATE TABLE tbAlt ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Bezeichnung" Text,"ModellTypCodes" Text,"MotorTypCodes" Text,"GewichtsKlasse" Integer, "Frequenz" Integer, "Kanal" Text))"),
         QStringLiteral("Fehler beim Modell speichern: "),
         [&](DbTable &t) { return model.Save(t); }, [&] { return model.ID(); }},
        {"entry", QStringLiteral("tbVantorel"),
         QStringLiteral(
             R"(CREATE TABLE tbAlt ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "SteuererID" Integer, "ModellID" Integer, "OrtID" Integer, "PilotenName" Text, "Start" Timestamp, "Ende" Timestamp))"),
         QStringLiteral("Fehler beim Speichern: "), [&](DbTable &t) { return entry.Save(t); },
         [&] { return entry.ID(); }},
    };
}

TEST_F(BasisObjectsDb, SaveIntoATableLackingAColumnReportsAndAddsNoRow)
{
    TPilot pilot;
    TOrt site;
    TFlugmodell model;
    TVantorelEintrag entry;
    for (const SaveSubject &s : SaveSubjects(pilot, site, model, entry)) {
        // Each subject needs its own tbAlt, so the one of the previous subject is dropped first.
        db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS tbAlt"));
        db.ExecSQL(s.missingColumnTable);
        // Cleared per subject, so exactly one message must come from this subject's save.
        dialogs.Clear();
        auto table = Table(QStringLiteral("tbAlt"));
        EXPECT_FALSE(s.save(*table)) << s.what;
        // The id stays -1: a failed insert writes no key back into the object.
        EXPECT_EQ(s.id(), -1) << s.what;
        EXPECT_EQ(Count(QStringLiteral("tbAlt")), 0) << s.what;
        ASSERT_EQ(dialogs.Messages().size(), 1) << s.what;
        const QString message = dialogs.Messages().first();
        EXPECT_TRUE(message.startsWith(s.message)) << s.what << ": " << message.toStdString();
        EXPECT_GT(message.size(), s.message.size())
            << s.what << ": the layer's own message is missing";
        // After the failure the table is back in browse state, not left in the middle of an
        // insert, so it can be used again.
        EXPECT_EQ(table->State(), DbTableState::Browse) << s.what;
    }
}

TEST_F(BasisObjectsDb, SaveOnAClosedConnectionReportsAndKeepsTheId)
{
    TPilot pilot;
    TOrt site;
    TFlugmodell model;
    TVantorelEintrag entry;
    const auto subjects = SaveSubjects(pilot, site, model, entry);
    // The tables are kept in a vector so that each stays open across the Close below and the
    // second save runs on the same table.
    std::vector<std::unique_ptr<DbTable>> tables;
    for (const SaveSubject &s : subjects) {
        tables.push_back(Table(s.table));
        ASSERT_TRUE(s.save(*tables.back())) << s.what;
        // Each subject has its own table, so every first save gets key 1.
        ASSERT_EQ(s.id(), 1) << s.what;
    }
    db.Close();
    for (size_t i = 0; i < subjects.size(); ++i) {
        const SaveSubject &s = subjects[i];
        dialogs.Clear();
        EXPECT_FALSE(s.save(*tables[i])) << s.what;
        // A failed update keeps the id the earlier save gave, unlike a failed insert, which leaves
        // -1.
        EXPECT_EQ(s.id(), 1) << s.what;
        ASSERT_EQ(dialogs.Messages().size(), 1) << s.what;
        EXPECT_TRUE(dialogs.Messages().first().startsWith(s.message)) << s.what;
    }
}

TEST_F(BasisObjectsDb, SaveRefusedByTheDatabaseLeavesNoRowAndTheTableUsable)
{
    // The trigger aborts every insert with its own text, which the message must carry after the
    // prefix.
    db.ExecSQL(QStringLiteral("CREATE TRIGGER sperre BEFORE INSERT ON tbOrte BEGIN SELECT "
                              "RAISE(ABORT, 'Orte gesperrt'); END"));
    auto table = Table(QStringLiteral("tbOrte"));
    TOrt site;
    site.SetOrtsName(QStringLiteral("Platz"));
    EXPECT_FALSE(site.Save(*table));
    EXPECT_EQ(site.ID(), -1);
    EXPECT_EQ(Count(QStringLiteral("tbOrte")), 0);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Ort speichern: ")));
    EXPECT_TRUE(dialogs.Messages().first().contains(QStringLiteral("Orte gesperrt")));

    db.ExecSQL(QStringLiteral("DROP TRIGGER sperre"));
    // The same table object works again once the trigger is gone, and the new row still gets key
    // 1.
    ASSERT_TRUE(site.Save(*table));
    EXPECT_EQ(site.ID(), 1);

    // A refused update keeps the id and the row as it was.
    db.ExecSQL(QStringLiteral("CREATE TRIGGER sperre BEFORE UPDATE ON tbOrte BEGIN SELECT "
                              "RAISE(ABORT, 'gesperrt'); END"));
    site.SetOrtsName(QStringLiteral("Anderer Platz"));
    dialogs.Clear();
    EXPECT_FALSE(site.Save(*table));
    EXPECT_EQ(site.ID(), 1);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    // The row keeps the old description and the count stays 1, so the refused update changed
    // nothing.
    EXPECT_EQ(Text(QStringLiteral("SELECT Bezeichnung FROM tbOrte")), QStringLiteral("Platz"));
    EXPECT_EQ(Count(QStringLiteral("tbOrte")), 1);
}

TEST_F(BasisObjectsDb, FailingSaveOnAWorkerQueuesItsMessageToTheMainThread)
{
    auto table = Table(QStringLiteral("tbSteuerer"));
    // The connection is closed so that the save on the worker fails.
    db.Close();
    TPilot pilot;
    bool saved = true;
    std::thread worker([&] { saved = pilot.Save(*table); });
    // join makes the worker's save finish before the checks; the message is queued to the main
    // thread, not shown by the worker.
    worker.join();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(dialogs.Messages().isEmpty()); // nothing shown from the worker itself
    // ProcessEventsUntil runs the main thread's event loop until the queued message has arrived,
    // and fails if it never does.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialogs.Messages().isEmpty(); }));
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Pilot speichern: ")));
}

// ===========================================================================
// Display texts
// ===========================================================================

TEST(BasisObjectTexts, PilotGetBezeichnung)
{
    struct Case {
        QString name, vorName, expected;
    };
    // Parts made only of blanks or tabs are dropped. The others are kept untrimmed and joined with
    // ", ", so " Meier " with "Hans " keeps every blank.
    const std::vector<Case> cases = {
        {"Meier", "Hans", "Meier, Hans"},
        {"Meier", "", "Meier"},
        {"", "Hans", "Hans"},
        {"Meier", "   ", "Meier"},
        {" \t", "Hans", "Hans"},
        {" Meier ", "Hans ", " Meier , Hans "}, // parts are taken as they are
        {"", "", ""},
        {"\t", " ", ""},
    };
    for (const Case &c : cases) {
        TPilot pilot;
        pilot.Name = c.name;
        pilot.VorName = c.vorName;
        EXPECT_EQ(pilot.GetBezeichnung(), c.expected)
            << c.name.toStdString() << "|" << c.vorName.toStdString();
    }
}

TEST(BasisObjectTexts, SiteAdresse)
{
    struct Case {
        QString name, strasse, plz, ort, expected;
    };
    // The name always comes first, even when empty; each of street, postcode and town follows with
    // ", " only when it is not empty. A street of one blank is kept, giving "Flugplatz" + ", " + "
    // ".
    const std::vector<Case> cases = {
        {"Flugplatz", "", "", "Musterstadt", "Flugplatz, Musterstadt"},
        {"Flugplatz", "Feldweg 2", "12345", "Musterstadt",
         "Flugplatz, Feldweg 2, 12345, Musterstadt"},
        {"", "", "12345", "", ", 12345"},
        {"Flugplatz", " ", "", "", "Flugplatz,  "},
        {"Flugplatz", "", "", "", "Flugplatz"},
    };
    for (const Case &c : cases) {
        TOrt site;
        site.SetOrtsName(c.name);
        site.Strasse = c.strasse;
        site.Plz = c.plz;
        site.Ort = c.ort;
        EXPECT_EQ(site.Adresse(), c.expected);
    }
}

TEST(BasisObjectTexts, ModellBezeichnungWriteRule)
{
    struct Case {
        QString written, stored;
    };
    // The written text is cut at its first "/" and trimmed: "A/B/C" gives "A" and " / F" gives an
    // empty text.
    const std::vector<Case> cases = {
        {"Extra 300 / F / E", "Extra 300"}, {" / F", ""},   {"", ""},
        {"\tExtra 300 \r\n", "Extra 300"},  {"A/B/C", "A"}, {"Ka 8b", "Ka 8b"},
    };
    for (const Case &c : cases) {
        TFlugmodell model;
        // The earlier "alt" shows that an empty result replaces the old description instead of
        // being ignored.
        model.SetModellBezeichnung(QStringLiteral("alt"));
        model.SetModellBezeichnung(c.written);
        EXPECT_EQ(model.ModellBezeichnung(), c.stored) << c.written.toStdString();

        TFlugmodell viaDetail;
        // SetDetailBezeichnung follows the same rule, so both setters store the same text for each
        // case.
        viaDetail.SetDetailBezeichnung(c.written);
        EXPECT_EQ(viaDetail.ModellBezeichnung(), c.stored) << c.written.toStdString();
    }

    // A detail text written back yields the bare description.
    TFlugmodell model;
    model.SetModellBezeichnung(QStringLiteral("Extra"));
    model.MotorTypCodes = {mt_Elektrisch};
    // DetailBezeichnung gives "Extra / F / E" here, and writing it back stores only "Extra".
    model.SetDetailBezeichnung(model.DetailBezeichnung());
    EXPECT_EQ(model.ModellBezeichnung(), QStringLiteral("Extra"));
}

TEST(BasisObjectTexts, ModelDisplayTexts)
{
    TFlugmodell model;
    model.SetModellBezeichnung(QStringLiteral("Extra"));
    model.MotorTypCodes = {mt_Elektrisch};
    // A new model's type set is fmt_Motorflugzeug, giving "F"; the motor set {mt_Elektrisch} gives
    // "E".
    EXPECT_EQ(model.DetailBezeichnung(), QStringLiteral("Extra / F / E"));

    // The "%1" and "%2" come out unchanged, so the description is not used as a format pattern.
    model.SetModellBezeichnung(QStringLiteral("100%1 Ka%2"));
    // Members are listed in enumeration order, not in the order written: {Segler, Motorflugzeug}
    // reads "F, S".
    model.ModellTypCodes = {fmt_Segler, fmt_Motorflugzeug};
    model.MotorTypCodes = {mt_Verbrenner, mt_Elektrisch};
    EXPECT_EQ(model.DetailBezeichnung(), QStringLiteral("100%1 Ka%2 / F, S / E, V"));
    EXPECT_EQ(model.ShortTypBezeichnung(), QStringLiteral("F, S"));
    EXPECT_EQ(model.TypBezeichnung(), QStringLiteral("Motorflugzeug, Segler"));
    EXPECT_EQ(model.ShortMotorBezeichnung(), QStringLiteral("E, V"));
    EXPECT_EQ(model.MotorBezeichnung(), QStringLiteral("Elektrisch, Verbrenner"));
    model.GewichtsKlasse = kg_bis_12kg;
    EXPECT_EQ(model.GewichtsBezeichnung(), QStringLiteral("bis 12kg"));

    struct Case {
        TFrequenz frequenz;
        QString kanal, expected;
    };
    // The channel follows the frequency name with " / " only when it is not empty.
    const std::vector<Case> cases = {
        {f_2400MHz, "7", "2.4GHz / 7"}, {f_2400MHz, "", "2.4GHz"},    {f_35MHz, "61", "35MHz / 61"},
        {f_5800MHz, "", "5.8GHz"},      {f_Sonstige, "", "Sonstige"},
    };
    for (const Case &c : cases) {
        model.Frequenz = c.frequenz;
        model.Kanal = c.kanal;
        EXPECT_EQ(model.FrequenzBezeichnung(), c.expected);
    }
}

TEST(BasisObjectTexts, EntryDisplayTexts)
{
    TVantorelEintrag entry = SampleEntry();
    entry.Kanal.clear();
    // The entry's frequency set lists its names joined by ", " and then the channel, if any.
    EXPECT_EQ(entry.FrequenzBezeichnung(), QStringLiteral("2.4GHz, Sonstige"));
    entry.Kanal = QStringLiteral("7");
    EXPECT_EQ(entry.FrequenzBezeichnung(), QStringLiteral("2.4GHz, Sonstige / 7"));
    EXPECT_EQ(entry.TypBezeichnung(), QStringLiteral("Motorflugzeug, Segler"));
    EXPECT_EQ(entry.ShortTypBezeichnung(), QStringLiteral("F, S"));
    EXPECT_EQ(entry.MotorBezeichnung(), QStringLiteral("Elektrisch"));
    EXPECT_EQ(entry.ShortMotorBezeichnung(), QStringLiteral("E"));
    EXPECT_EQ(entry.GewichtsBezeichnung(), QStringLiteral("bis 2kg, bis 25kg"));

    // The entry's description is stored as written, "/" and blanks included.
    entry.SetModellbezeichnung(QStringLiteral(" Extra / F "));
    EXPECT_EQ(entry.Modellbezeichnung(), QStringLiteral(" Extra / F "));
}

TEST(BasisObjectTexts, GetModellBezOnly)
{
    struct Case {
        QString stored, expected;
    };
    // The stored text is cut at its first "/" and trimmed, also for a flight-director entry, whose
    // display text would be "Flugleiter".
    const std::vector<Case> cases = {
        {"  Extra 300 / F / E ", "Extra 300"},
        {"Extra 300", "Extra 300"},
        {" / F", ""},
        {"", ""},
        {"Ka 8b/", "Ka 8b"},
    };
    for (const Case &c : cases) {
        for (const bool director : {false, true}) {
            TVantorelEintrag entry;
            entry.istFlugleiter = director;
            entry.SetModellbezeichnung(c.stored);
            EXPECT_EQ(entry.GetModellBezOnly(), c.expected) << c.stored.toStdString();
        }
    }
}

TEST(BasisObjectTexts, TModellRec)
{
    TModellRec rec;
    rec.ModellBezeichnung = QStringLiteral("x");
    rec.ModellTypCodes = {fmt_Segler};
    rec.MotorTypCodes = {mt_Turbine};
    rec.GewichtsKlasse = gk_bis_250g;
    rec.Frequenz = f_35MHz;
    rec.Kanal = QStringLiteral("61");
    rec.SteuererID = 4;
    rec.isAbmeldung = rec.isTimer = true;
    rec.isOk = false;
    rec.PilotenName = QStringLiteral("Meier");
    rec.HatSchulungsnachweis = true;
    // Init returns every member to its start value, whatever was set before: isOk goes back to
    // true and the weight class to kg_bis_12kg.
    rec.Init();
    EXPECT_TRUE(rec.ModellBezeichnung.isEmpty());
    EXPECT_TRUE(rec.ModellTypCodes.IsEmpty());
    EXPECT_TRUE(rec.MotorTypCodes.IsEmpty());
    EXPECT_EQ(rec.GewichtsKlasse, kg_bis_12kg);
    EXPECT_EQ(rec.Frequenz, f_2400MHz);
    EXPECT_TRUE(rec.Kanal.isEmpty());
    EXPECT_EQ(rec.SteuererID, -1);
    EXPECT_FALSE(rec.isAbmeldung);
    EXPECT_FALSE(rec.isTimer);
    EXPECT_TRUE(rec.isOk);
    EXPECT_TRUE(rec.PilotenName.isEmpty());
    EXPECT_FALSE(rec.HatSchulungsnachweis);

    rec.ModellTypCodes = {fmt_Segler, fmt_Motorflugzeug};
    // SetModellbezeichnung builds the description from the long type names in enumeration order;
    // an empty type set gives an empty description.
    rec.SetModellbezeichnung();
    EXPECT_EQ(rec.ModellBezeichnung, QStringLiteral("Motorflugzeug, Segler"));
    rec.ModellTypCodes = {};
    rec.SetModellbezeichnung();
    EXPECT_TRUE(rec.ModellBezeichnung.isEmpty());
}

// ===========================================================================
// Lists
// ===========================================================================

template <class List, class Key> QStringList Order(const List &list, Key key)
{
    // The lists hold pointers, so each item is dereferenced before its key is taken; the keys keep
    // the list's order.
    QStringList keys;
    for (const auto &item : list)
        keys << key(*item);
    return keys;
}

TEST_F(BasisObjectsDb, PilotListSortsByDisplayNameWithoutCase)
{
    TListOfPilot list;
    list.Add(PilotWithId(1, QStringLiteral("Meier"), QStringLiteral("Hans")));
    list.Add(PilotWithId(2, QStringLiteral("zander"), QStringLiteral("")));
    list.Add(PilotWithId(3, QStringLiteral("meier"), QStringLiteral("Anna")));
    // A name of one blank is dropped, so this pilot sorts as "Zoe".
    list.Add(PilotWithId(4, QStringLiteral(" "), QStringLiteral("Zoe")));
    list.Add(PilotWithId(5, QStringLiteral("Adler"), QStringLiteral("")));
    list.Add(PilotWithId(6, QStringLiteral("Meier"), QStringLiteral("")));
    list.Add(PilotWithId(7, QStringLiteral("Öztürk"), QStringLiteral("")));
    // Sorting compares GetBezeichnung without case: "Meier" sorts before "meier, Anna" as its
    // prefix, and "meier, Anna" before "Meier, Hans" by the first name.
    list.DoSort();
    // Non-ASCII letters compare by their code, after z.
    EXPECT_EQ(
        Order(list, [](const TPilot &p) { return p.GetBezeichnung(); }),
        QStringList({"Adler", "Meier", "meier, Anna", "Meier, Hans", "zander", "Zoe", "Öztürk"}));
}

TEST_F(BasisObjectsDb, SiteListSortsByNameWithoutCase)
{
    TListOfOrt list;
    list.Add(SiteWithId(1, QStringLiteral("Nordfeld")));
    list.Add(SiteWithId(2, QStringLiteral("alm")));
    list.Add(SiteWithId(3, QStringLiteral("Bergwiese")));
    list.Add(SiteWithId(4, QStringLiteral("Alm 2")));
    list.DoSort();
    // "alm" and "Alm 2" compare without case, so the shorter one comes first.
    EXPECT_EQ(Order(list, [](const TOrt &o) { return o.OrtsName(); }),
              QStringList({"alm", "Alm 2", "Bergwiese", "Nordfeld"}));
}

TEST_F(BasisObjectsDb, ModelListKeepsTheTemporaryModelFirst)
{
    TListOfModell list;
    list.Add(ModelWithId(1, QStringLiteral("charlie")));
    list.Add(ModelWithId(2, QStringLiteral("Bravo")));
    auto temp = TFlugmodell::CreateTempModell();
    temp->SetModellBezeichnung(QStringLiteral("zzz"));
    list.Add(std::move(temp));
    list.Add(ModelWithId(3, QStringLiteral("alpha"), QStringLiteral("1")));
    list.Add(ModelWithId(4, QStringLiteral("Alpha"), QStringLiteral("0")));
    list.DoSort();
    // The other models sort by DetailBezeichnung without case, so the type letter decides between
    // "Alpha" (F) and "alpha" (S). The temporary model's empty sets give "zzz /  / ".
    EXPECT_EQ(Order(list, [](const TFlugmodell &m) { return m.DetailBezeichnung(); }),
              QStringList({"zzz /  / ", "Alpha / F / O", "alpha / S / O", "Bravo / F / O",
                           "charlie / F / O"}));

    // First place whatever the description, also when it sorts first anyway.
    list.Items(0)->SetModellBezeichnung(QStringLiteral(""));
    list.DoSort();
    EXPECT_TRUE(list.Items(0)->isTempModell());
}

TEST_F(BasisObjectsDb, ListsFindAndRemoveById)
{
    TListOfPilot pilots;
    pilots.Add(PilotWithId(7, QStringLiteral("Meier"), QStringLiteral("Hans")));
    pilots.Add(PilotWithId(9, QStringLiteral("Müller"), QStringLiteral("")));
    pilots.Add(std::make_unique<TPilot>());
    // GetById returns nullptr when no item has the id.
    ASSERT_NE(pilots.GetById(9), nullptr);
    EXPECT_EQ(pilots.GetById(9)->Name, QStringLiteral("Müller"));
    EXPECT_EQ(pilots.GetById(8), nullptr);
    // Removing an id that no item has leaves the list as it was.
    pilots.RemoveById(8);
    EXPECT_EQ(pilots.Count(), 3);
    pilots.RemoveById(7);
    EXPECT_EQ(pilots.Count(), 2);
    EXPECT_EQ(pilots.GetById(7), nullptr);
    EXPECT_EQ(pilots.Items(0)->SteuererID(), 9);

    TListOfOrt sites;
    sites.Add(SiteWithId(3, QStringLiteral("A")));
    sites.Add(SiteWithId(3, QStringLiteral("B")));
    // With two items of id 3, GetById and RemoveById both act on the first in list order only.
    EXPECT_EQ(sites.GetById(3)->OrtsName(), QStringLiteral("A")); // the first in list order
    sites.RemoveById(3);
    ASSERT_EQ(sites.Count(), 1);
    EXPECT_EQ(sites.Items(0)->OrtsName(), QStringLiteral("B"));
    sites.RemoveById(4);
    EXPECT_EQ(sites.Count(), 1);

    TListOfModell models;
    models.Add(TFlugmodell::CreateTempModell());
    models.Add(std::make_unique<TFlugmodell>()); // unsaved: id -1
    models.Add(ModelWithId(5, QStringLiteral("Extra")));
    // An unsaved model of id -1 is not removed, although GetById still finds it; removing -2 does
    // remove the temporary model.
    models.RemoveById(-1);
    EXPECT_EQ(models.Count(), 3);
    models.RemoveById(6);
    EXPECT_EQ(models.Count(), 3);
    EXPECT_EQ(models.GetById(-1), models.Items(1));
    models.RemoveById(5);
    EXPECT_EQ(models.Count(), 2);
    models.RemoveById(-2);
    ASSERT_EQ(models.Count(), 1);
    EXPECT_EQ(models.Items(0)->ID(), -1);
}

TEST_F(BasisObjectsDb, GetSteuererIDByName)
{
    TListOfPilot pilots;
    pilots.Add(PilotWithId(7, QStringLiteral("Meier"), QStringLiteral("Hans")));
    pilots.Add(PilotWithId(8, QStringLiteral("Müller"), QStringLiteral("  ")));
    pilots.Add(PilotWithId(9, QStringLiteral("meier"), QStringLiteral("hans")));
    struct Case {
        QString name;
        int expected;
    };
    // The name is compared with each pilot's display text without case for ASCII letters only:
    // "MüLLER" finds the pilot, "MÜLLER" does not. The first match wins, so pilot 9 is never
    // returned, and "Meier,Hans" without the blank finds nothing.
    const std::vector<Case> cases = {
        {"Meier, Hans", 7}, {"MEIER, HANS", 7}, {"meier, hans", 7}, {"Müller", 8},
        {"MüLLER", 8},      {"MÜLLER", -1},     {"Meier", -1},      {"Schulz", -1},
        {"", -1},           {"Meier,Hans", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pilots.GetSteuererIDByName(c.name), c.expected) << c.name.toStdString();
    EXPECT_EQ(TListOfPilot().GetSteuererIDByName(QStringLiteral("Meier")), -1);
}

// ===========================================================================
// Start and end from the clock
// ===========================================================================

TEST(EntryClock, SetStartTakesNowInWholeSeconds)
{
    // PinnedClock fixes the time the entry reads as now; the 987 milliseconds are dropped.
    const PinnedClock clock(EncodeDateTime(2024, 3, 5, 7, 8, 9, 987));
    TVantorelEintrag entry;
    entry.SetStart();
    EXPECT_EQ(Stamp(entry.Start), QStringLiteral("2024-03-05 07:08:09.000"));
}

TEST(EntryClock, SetEndeStaysOnTheStartDay)
{
    struct Case {
        const char *what;
        TDateTime start, now;
        QString expected;
    };
    // SetEnde puts now's time of day, in whole seconds, on the start's day. If that is not after
    // the start, it takes 23:59:00, or 23:59:59 when the start is at or after 23:59:00. For
    // example, a start at 10:00 with now at 09:00 two days later gives 23:59:00.
    const std::vector<Case> cases = {
        {"past midnight", EncodeDateTime(2024, 3, 5, 23, 50, 0),
         EncodeDateTime(2024, 3, 6, 0, 10, 0), "2024-03-05 23:59:00.000"},
        {"same day", EncodeDateTime(2024, 3, 5, 23, 50, 0),
         EncodeDateTime(2024, 3, 5, 23, 55, 0, 400), "2024-03-05 23:55:00.000"},
        {"two days later, later clock", EncodeDateTime(2024, 3, 5, 10, 0, 0),
         EncodeDateTime(2024, 3, 7, 11, 30, 0, 250), "2024-03-05 11:30:00.000"},
        {"two days later, earlier clock", EncodeDateTime(2024, 3, 5, 10, 0, 0),
         EncodeDateTime(2024, 3, 7, 9, 0, 0), "2024-03-05 23:59:00.000"},
        // An end in the start's own second would read as open: one later.
        {"exactly the start's time of day", EncodeDateTime(2024, 3, 5, 10, 0, 0),
         EncodeDateTime(2024, 3, 5, 10, 0, 0), "2024-03-05 10:00:01.000"},
        {"start's time of day on a later day", EncodeDateTime(2024, 3, 5, 14, 17, 23),
         EncodeDateTime(2024, 3, 9, 14, 17, 23, 999), "2024-03-05 14:17:24.000"},
        {"signed in and off at midnight", EncodeDateTime(2024, 3, 5, 0, 0, 0),
         EncodeDateTime(2024, 3, 5, 0, 0, 0, 300), "2024-03-05 00:00:01.000"},
        {"a second before the start's time", EncodeDateTime(2024, 3, 5, 14, 17, 23),
         EncodeDateTime(2024, 3, 6, 14, 17, 22, 999), "2024-03-05 23:59:00.000"},
        {"at 23:59:30 past the closing time", EncodeDateTime(2024, 3, 5, 8, 0, 0),
         EncodeDateTime(2024, 3, 5, 23, 59, 30), "2024-03-05 23:59:30.000"},
        // A start in the day's last minute: the closing time would precede it.
        {"started 23:59:30, past midnight", EncodeDateTime(2024, 3, 5, 23, 59, 30),
         EncodeDateTime(2024, 3, 6, 0, 0, 10), "2024-03-05 23:59:59.000"},
        {"started at the closing time, past midnight", EncodeDateTime(2024, 3, 5, 23, 59, 0),
         EncodeDateTime(2024, 3, 6, 0, 0, 10), "2024-03-05 23:59:59.000"},
        {"started a second before the closing time", EncodeDateTime(2024, 3, 5, 23, 58, 59),
         EncodeDateTime(2024, 3, 6, 0, 0, 10), "2024-03-05 23:59:00.000"},
        {"started 23:59:30 before day 0, past midnight", EncodeDateTime(1899, 6, 1, 23, 59, 30),
         EncodeDateTime(1899, 6, 2, 0, 0, 10), "1899-06-01 23:59:59.000"},
        // A start in the day's last second: no later second of its day is
        // left, and the one after it is midnight, which reads as open.
        {"started in the last second, past midnight", EncodeDateTime(2024, 3, 5, 23, 59, 59),
         EncodeDateTime(2024, 3, 6, 0, 0, 10), "2024-03-06 00:00:01.000"},
        {"started in the last second, ended in it", EncodeDateTime(2024, 3, 5, 23, 59, 59),
         EncodeDateTime(2024, 3, 5, 23, 59, 59, 800), "2024-03-06 00:00:01.000"},
        {"started in the last second, two days later", EncodeDateTime(2024, 3, 5, 23, 59, 59),
         EncodeDateTime(2024, 3, 7, 12, 0, 0), "2024-03-06 00:00:01.000"},
        {"started in the last second before day 0", EncodeDateTime(1899, 6, 1, 23, 59, 59),
         EncodeDateTime(1899, 6, 2, 0, 0, 10), "1899-06-02 00:00:01.000"},
        {"started in the last second of the day before day 0",
         EncodeDateTime(1899, 12, 29, 23, 59, 59), EncodeDateTime(1899, 12, 30, 0, 5, 0),
         "1899-12-30 00:00:01.000"},
    };
    for (const Case &c : cases) {
        // The clock is pinned per case and released at the end of each pass.
        const PinnedClock clock(c.now);
        TVantorelEintrag entry;
        entry.Start = c.start;
        entry.SetEnde();
        EXPECT_EQ(Stamp(entry.Ende), c.expected) << c.what;
        // Compared as QDateTime because before 30 Dec 1899 the day numbers do not run in the
        // calendar's order within a day.
        EXPECT_GT(DateTimeToQDateTime(entry.Ende), DateTimeToQDateTime(entry.Start)) << c.what;
        EXPECT_FALSE(IstOffenesEnde(entry.Start, entry.Ende)) << c.what;
    }
}

TEST(EntryClock, SetEndeAfterSetStartAtTheSameMomentIsASecondLater)
{
    const TDateTime moment = EncodeDateTime(2024, 3, 5, 13, 14, 15, 600);
    const PinnedClock clock(moment);
    TVantorelEintrag entry;
    entry.SetStart();
    entry.SetEnde();
    // SetStart drops the 600 milliseconds, and the end in the same second moves one second on.
    EXPECT_EQ(Stamp(entry.Start), QStringLiteral("2024-03-05 13:14:15.000"));
    EXPECT_EQ(Stamp(entry.Ende), QStringLiteral("2024-03-05 13:14:16.000"));
}

// The last second of the year 9999 is the last one the flight log can hold.
// An entry started before it is signed off within it, also when the clock
// has passed it; one started in it is stored, but no end can close it: the
// end the sign-off makes lies in the year 10000, and its save is refused
// with the reason, leaving the row open. Every row reads back, and SQLite's
// date() names the days of its times.
TEST_F(BasisObjectsDb, EntriesAtTheEndOfTheYear9999ReadBackOrTheirEndIsRefused)
{
    // The cases run from the year's last seconds to the first day the log can hold, each saved
    // once with its start before SetEnde is called.
    const TDateTime lastDay = EncodeDate(9999, 12, 31);
    const TDateTime firstDay = EncodeDate(1, 1, 1);
    const auto at = [](TDateTime day, int h, int m, int s) {
        return CombineDateTime(day, EncodeTime(h, m, s));
    };
    const QString refused =
        QStringLiteral("Fehler beim Speichern: Die Zeit 01.01.10000 00:00:01 kann nicht "
                       "gespeichert werden: das Flugbuch speichert Zeiten vom 01.01.0001 00:00:00 "
                       "bis zum 31.12.9999 23:59:59.");
    struct Case {
        const char *what;
        TDateTime start, now;
        const char *ende; // nullptr: refused
    };
    const std::vector<Case> cases = {
        {"off in the last second", at(lastDay, 23, 59, 58), at(lastDay, 23, 59, 59),
         "9999-12-31 23:59:59.000"},
        {"off in the second of the sign-in", at(lastDay, 23, 59, 58), at(lastDay, 23, 59, 58),
         "9999-12-31 23:59:59.000"},
        {"started in the last minute, off after the last day", at(lastDay, 23, 59, 30),
         at(lastDay + 1, 0, 0, 10), "9999-12-31 23:59:59.000"},
        {"started earlier, off after the last day", at(lastDay, 10, 0, 0),
         at(lastDay + 1, 0, 0, 10), "9999-12-31 23:59:00.000"},
        {"started in the last second, off in it", at(lastDay, 23, 59, 59), at(lastDay, 23, 59, 59),
         nullptr},
        {"started in the last second, off after it", at(lastDay, 23, 59, 59),
         at(lastDay + 1, 0, 0, 10), nullptr},
        {"the first day", firstDay, at(firstDay, 10, 0, 0), "0001-01-01 10:00:00.000"},
    };
    auto table = Table(QStringLiteral("tbVantorel"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TVantorelEintrag entry;
        entry.Pilot = QString::fromLatin1(c.what);
        entry.Start = c.start;
        // The first save stores the entry with its start and no end; only the second save, after
        // SetEnde, may be refused.
        ASSERT_TRUE(entry.Save(*table));
        dialogs.Clear();
        {
            // The clock is scoped to SetEnde so it is released before the save and the read.
            const PinnedClock clock(c.now);
            entry.SetEnde();
        }
        EXPECT_EQ(entry.Save(*table), c.ende != nullptr);
        // A refused save reports exactly the reason text, and a stored one reports nothing.
        EXPECT_EQ(dialogs.Messages(), c.ende ? QStringList() : QStringList{refused});

        TVantorelEintrag back;
        ASSERT_TRUE(table->Locate(QStringLiteral("ID"), DbValue::Integer(entry.ID())));
        back.Assign(*table);
        EXPECT_EQ(Stamp(back.Start), Stamp(c.start));
        if (c.ende) {
            EXPECT_EQ(Stamp(back.Ende), QString::fromLatin1(c.ende));
        } else {
            // The refused end never reaches the row, which keeps the zero end of the first save
            // and so stays open.
            EXPECT_EQ(back.Ende, 0.0);
        }
    }
    // The count includes the refused rows, whose Ende still holds the first save's zero, so every
    // stored time, the years 1 and 9999 included, is one SQLite can read.
    EXPECT_EQ(Text(QStringLiteral("SELECT count(*) FROM tbVantorel WHERE length(date(Start)) = 10 "
                                  "AND length(date(Ende)) = 10")),
              QString::number(cases.size()));
}

// An entry may start only where an end the flight log can store closes it:
// not in the last second of the year 9999, nor outside the years 1 to 9999.
TEST(EntryClock, NoEntryStartsWhereNoEndCouldBeStored)
{
    // The message texts hold German dates, so the settings are installed for this test.
    const GermanFormats formats;
    const TDateTime lastDay = EncodeDate(9999, 12, 31);
    const TDateTime firstDay = EncodeDate(1, 1, 1);
    struct Case {
        const char *what;
        TDateTime start;
        QString reason; // a beginning of it; empty: none
    };
    const std::vector<Case> cases = {
        {"a second before the last", CombineDateTime(lastDay, EncodeTime(23, 59, 58)), {}},
        {"the last second", CombineDateTime(lastDay, EncodeTime(23, 59, 59)),
         QStringLiteral("Jetzt kann kein Eintrag beginnen: er könnte nie beendet werden, denn das "
                        "Flugbuch speichert Zeiten nur bis zum 31.12.9999 23:59:59.")},
        {"after the year 9999", lastDay + 1,
         QStringLiteral("Die Zeit 01.01.10000 00:00:00 kann nicht gespeichert werden: das "
                        "Flugbuch speichert Zeiten vom 01.01.0001 00:00:00 bis zum 31.12.9999 "
                        "23:59:59.")},
        {"the first second", firstDay, {}},
        {"before the year 1", CombineDateTime(firstDay - 1, EncodeTime(23, 59, 59)),
         QStringLiteral("Die Zeit ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty text means the start is possible; otherwise it gives the reason.
        const QString reason = StartNichtMoeglich(c.start);
        if (c.reason.isEmpty())
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        else
            EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
    }
}

// Open, closed, and closed as a sign-off closes: in whole seconds, as stored,
// and in the calendar's order also before 30 Dec 1899, where a later time of
// a day is a smaller number.
TEST(EntryClock, OpenAndClosingEnds)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    const TDateTime early = EncodeDate(1899, 6, 1);
    const auto at = [](TDateTime d, int h, int m, int s, int ms = 0) {
        return CombineDateTime(d, EncodeTime(h, m, s, ms));
    };
    struct Case {
        const char *what;
        TDateTime start, ende;
        bool offen, schliesst, amStarttag;
    };
    // An end is open when it is zero, midnight, or in the start's own second. It closes only in a
    // later whole second, and it closes on the start day only on that day, except that a
    // last-second start may close at 00:00:01 of the next day.
    const std::vector<Case> cases = {
        {"no end", at(day, 10, 0, 0), 0, true, false, false},
        {"end at midnight of the day", at(day, 10, 0, 0), day, true, false, false},
        {"end equal to the start", at(day, 10, 0, 0), at(day, 10, 0, 0), true, false, false},
        {"end equal to the start but for milliseconds", at(day, 10, 0, 0), at(day, 10, 0, 0, 300),
         true, false, false},
        {"end a second later", at(day, 10, 0, 0), at(day, 10, 0, 1), false, true, true},
        {"end before the start", at(day, 10, 0, 0), at(day, 9, 0, 0), false, false, false},
        {"end at the day's last second", at(day, 10, 0, 0), at(day, 23, 59, 59), false, true, true},
        {"end on the next day", at(day, 10, 0, 0), at(day + 1, 0, 0, 1), false, true, false},
        {"last-second start, end on the next day", at(day, 23, 59, 59), at(day + 1, 0, 0, 1), false,
         true, true},
        {"last-second start, end later on the next day", at(day, 23, 59, 59), at(day + 1, 0, 0, 2),
         false, true, false},
        {"last-second start, end at the next midnight", at(day, 23, 59, 59), day + 1, true, false,
         false},
        {"before day 0: later end", at(early, 6, 0, 0), at(early, 12, 0, 0), false, true, true},
        {"before day 0: earlier end", at(early, 12, 0, 0), at(early, 6, 0, 0), false, false, false},
        {"before day 0: last-second start", at(early, 23, 59, 59), at(early + 1, 0, 0, 1), false,
         true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IstOffenesEnde(c.start, c.ende), c.offen);
        EXPECT_EQ(EndeSchliesst(c.start, c.ende), c.schliesst);
        EXPECT_EQ(EndeSchliesstAmStarttag(c.start, c.ende), c.amStarttag);
    }
}

TEST(EntryClock, StartAndEndeAsString)
{
    const GermanFormats german;
    TVantorelEintrag entry;
    // A zero time gives an empty text whether or not seconds are asked for.
    EXPECT_TRUE(entry.StartAsString(true).isEmpty());
    EXPECT_TRUE(entry.StartAsString(false).isEmpty());
    EXPECT_TRUE(entry.EndeAsString(true).isEmpty());
    entry.Start = EncodeDateTime(2024, 3, 5, 7, 8, 9);
    entry.Ende = EncodeDateTime(2024, 3, 5, 19, 0, 1);
    // The argument decides whether seconds are written.
    EXPECT_EQ(entry.StartAsString(true), QStringLiteral("05.03.2024 07:08:09"));
    EXPECT_EQ(entry.StartAsString(false), QStringLiteral("05.03.2024 07:08"));
    EXPECT_EQ(entry.EndeAsString(true), QStringLiteral("05.03.2024 19:00:01"));
    EXPECT_EQ(entry.EndeAsString(false), QStringLiteral("05.03.2024 19:00"));
    entry.Ende = -1; // not greater than 0: unset
    EXPECT_TRUE(entry.EndeAsString(true).isEmpty());

    FormatSettings dots = FormatSettings::German();
    dots.TimeSeparator = u'.';
    // The second settings object holds the dot separator while it lives; StartAsString follows the
    // settings in force at the call.
    const GermanFormats withDots(dots);
    EXPECT_EQ(entry.StartAsString(true), QStringLiteral("05.03.2024 07.08.09"));
}

// ===========================================================================
// JSON form
// ===========================================================================

class EntryJson : public ::testing::Test {
  protected:
    // The JSON times are written and read in the German date format these settings install.
    GermanFormats german;
};

TEST_F(EntryJson, AsJsonWritesTheSixteenMembersCompactInOrder)
{
    TVantorelEintrag entry = SampleEntry();
    entry.Pilot = QStringLiteral("Meier, \"Hans\"");
    entry.Notizen = QStringLiteral("a/b\\c");
    entry.Unterschrift = Signature(100);
    // The key "SteurerId" is written as the code spells it. The signature, Ende, istGueltig and
    // wurdeImportiert are not written. The sets come out as ordinal texts; "/" stays unescaped and
    // the backslash is doubled.
    EXPECT_EQ(
        entry.AsJson(),
        QStringLiteral(
            R"({"EintragsId":-1,"SteurerId":3,"ModellId":-2,"OrtId":12,"Pilot":"Meier, \"Hans\"",)"
            R"("istFlugleiter":false,"hatSchulungsnachweis":true,"Start":"05.03.2024 07:08:09",)"
            R"("Modellbezeichnung":"Extra 300","ModellTypCodes":"0, 1","MotorTypCodes":"1",)"
            R"("Gewichtsklassen":"1, 3","FrequenzCodes":"0, 7","Kanal":"7",)"
            R"("Aufstiegsort":"Flugplatz Nord, Feldweg 2","Notizen":"a/b\\c"})"));

    // A flight-director entry at midnight: "Flugleiter", no time in "Start".
    TVantorelEintrag director;
    director.istFlugleiter = true;
    director.SetModellbezeichnung(QStringLiteral("Extra"));
    // A start at exact midnight is written as the date alone.
    director.Start = EncodeDate(2024, 3, 5);
    EXPECT_EQ(
        director.AsJson(),
        QStringLiteral(
            R"({"EintragsId":-1,"SteurerId":-1,"ModellId":-1,"OrtId":-1,"Pilot":"","istFlugleiter":true,)"
            R"("hatSchulungsnachweis":false,"Start":"05.03.2024","Modellbezeichnung":"Flugleiter",)"
            R"("ModellTypCodes":"","MotorTypCodes":"","Gewichtsklassen":"","FrequenzCodes":"","Kanal":"",)"
            R"("Aufstiegsort":"","Notizen":""})"));
}

TEST_F(EntryJson, AsJsonEscapesStrings)
{
    struct Case {
        QString text;
        QString escaped;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Grüße\r\n"), QStringLiteral(R"(Gr\u00FC\u00DFe\r\n)")},
        {QStringLiteral("\"\\"), QStringLiteral(R"(\"\\)")},
        {QStringLiteral("\b\t\n\f\r"), QStringLiteral(R"(\b\t\n\f\r)")},
        {QString(QChar(0)) + QChar(1) + QChar(0x1b) + QChar(0x1f),
         QStringLiteral(R"(\u0000\u0001\u001B\u001F)")},
        {QStringLiteral("/ ~") + QChar(0x7f), QStringLiteral("/ ~") + QChar(0x7f)},
        {QStringLiteral("€ ÿ ꯍ"), QStringLiteral(R"(\u20AC \u00FF \uABCD)")},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral(R"(\uD83D\uDE00)")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        TVantorelEintrag entry;
        entry.Notizen = c.text;
        const QString json = entry.AsJson();
        EXPECT_TRUE(
            json.endsWith(QStringLiteral("\"Notizen\":\"") + c.escaped + QStringLiteral("\"}")))
            << json.toStdString();

        // The escaped text is valid JSON that reads back the original.
        entry.Start = EncodeDateTime(2024, 3, 5, 7, 8, 9);
        TVantorelEintrag back;
        ASSERT_TRUE(back.FromJson(entry.AsJson())) << json.toStdString();
        EXPECT_EQ(back.Notizen, c.text) << json.toStdString();
    }
}

// Compares only the members AsJson writes; withId is false where the ids differ on purpose.
void ExpectSameWrittenFields(const TVantorelEintrag &a, const TVantorelEintrag &b,
                             bool withId = true)
{
    if (withId) {
        EXPECT_EQ(a.ID(), b.ID());
    }
    EXPECT_EQ(a.SteuererID, b.SteuererID);
    EXPECT_EQ(a.ModellID, b.ModellID);
    EXPECT_EQ(a.OrtID, b.OrtID);
    EXPECT_EQ(a.Pilot, b.Pilot);
    EXPECT_EQ(a.istFlugleiter, b.istFlugleiter);
    EXPECT_EQ(a.hatSchulungsnachweis, b.hatSchulungsnachweis);
    EXPECT_EQ(Stamp(a.Start), Stamp(b.Start));
    EXPECT_EQ(a.Modellbezeichnung(), b.Modellbezeichnung());
    EXPECT_EQ(a.ModellTypCodes, b.ModellTypCodes);
    EXPECT_EQ(a.MotorTypCodes, b.MotorTypCodes);
    EXPECT_EQ(a.GewichtsCodes, b.GewichtsCodes);
    EXPECT_EQ(a.FrequenzCodes, b.FrequenzCodes);
    EXPECT_EQ(a.Kanal, b.Kanal);
    EXPECT_EQ(a.Aufstiegsort, b.Aufstiegsort);
    EXPECT_EQ(a.Notizen, b.Notizen);
}

TEST_F(EntryJson, FromJsonReadsBackWhatAsJsonWrote)
{
    TVantorelEintrag source;
    // The id is changed in the text, so the 42 read back shows that FromJson takes EintragsId.
    ASSERT_TRUE(source.FromJson(SampleEntry().AsJson().replace(
        QStringLiteral("\"EintragsId\":-1"), QStringLiteral("\"EintragsId\":42"))));
    EXPECT_EQ(source.ID(), 42);
    ExpectSameWrittenFields(source, SampleEntry(), false);
    EXPECT_EQ(source.Pilot, QStringLiteral("Meier, Hans"));
    EXPECT_EQ(Stamp(source.Start), QStringLiteral("2024-03-05 07:08:09.000"));
    EXPECT_EQ(source.Notizen, QStringLiteral("Böig"));
    EXPECT_EQ(source.FrequenzCodes, (TFrequenzCodes{f_2400MHz, f_Sonstige}));

    source.Pilot = QStringLiteral("Ünal, \"Ali\"\t");
    // The date-only start text must also read back as midnight.
    source.Start = EncodeDate(2024, 12, 31); // midnight: the date alone
    TVantorelEintrag back;
    ASSERT_TRUE(back.FromJson(source.AsJson()));
    ExpectSameWrittenFields(source, back);

    // A flight-director entry comes back with the description "Flugleiter".
    source.istFlugleiter = true;
    TVantorelEintrag director;
    ASSERT_TRUE(director.FromJson(source.AsJson()));
    EXPECT_TRUE(director.istFlugleiter);
    // The JSON of a flight-director entry carries "Flugleiter" as its description, so that is what
    // the read entry stores; the source still holds its own "Extra 300".
    EXPECT_EQ(director.GetModellBezOnly(), QStringLiteral("Flugleiter"));
    EXPECT_EQ(source.GetModellBezOnly(), QStringLiteral("Extra 300"));
}

TEST_F(EntryJson, WriterAndReaderAgreeUnderOtherFormatSettings)
{
    // Under US settings writer and reader share the same format, so each start, including the
    // date-only midnight, comes back to the second.
    const GermanFormats us(FormatSettings::US());
    for (const TDateTime start :
         {EncodeDateTime(2024, 3, 5, 7, 8, 9), EncodeDateTime(2024, 11, 30, 23, 59, 59),
          EncodeDateTime(2024, 3, 5, 12, 0, 1), EncodeDate(2024, 3, 5)}) {
        TVantorelEintrag entry = SampleEntry();
        entry.Start = start;
        TVantorelEintrag back;
        ASSERT_TRUE(back.FromJson(entry.AsJson())) << entry.AsJson().toStdString();
        EXPECT_EQ(Stamp(back.Start), Stamp(start)) << entry.AsJson().toStdString();
    }
}

TEST_F(EntryJson, FromJsonWithoutIdKeepsItAndReadsTheRest)
{
    TVantorelEintrag entry;
    entry.SteuererID = 9;
    entry.Kanal = QStringLiteral("alt");
    entry.ModellTypCodes = {fmt_Rakete};
    // Neither EintragsId nor SteurerId is in the text, so id and SteuererID keep their values; the
    // missing Kanal and ModellTypCodes are emptied.
    ASSERT_TRUE(entry.FromJson(
        QStringLiteral(R"({"OrtId":4,"Pilot":"Meier","Start":"05.03.2024 07:08:09",)"
                       R"("Modellbezeichnung":"Extra / F / E","istFlugleiter":true})")));
    EXPECT_EQ(entry.ID(), -1);
    EXPECT_EQ(entry.SteuererID, 9);
    EXPECT_EQ(entry.OrtID, 4);
    EXPECT_EQ(entry.Pilot, QStringLiteral("Meier"));
    EXPECT_TRUE(entry.istFlugleiter);
    EXPECT_EQ(entry.GetModellBezOnly(), QStringLiteral("Extra")); // stored as given
    EXPECT_TRUE(entry.Kanal.isEmpty());                           // missing texts are empty
    EXPECT_TRUE(entry.ModellTypCodes.IsEmpty());                  // missing sets are empty
    EXPECT_EQ(Stamp(entry.Start), QStringLiteral("2024-03-05 07:08:09.000"));
}

TEST_F(EntryJson, FromJsonOfNoObjectLeavesTheEntryUnchanged)
{
    // Each text is no JSON object or no valid JSON; the trailing comma in the last one makes it
    // invalid.
    const std::vector<QString> texts = {
        QStringLiteral("[]"),
        QString(),
        QStringLiteral("   "),
        QStringLiteral("{"),
        QStringLiteral("null"),
        QStringLiteral("42"),
        QStringLiteral("\"text\""),
        QStringLiteral("Start=05.03.2024"),
        QStringLiteral(R"({"Pilot":"x",})"),
    };
    for (const QString &text : texts) {
        TVantorelEintrag entry = SampleEntry();
        const QString before = entry.AsJson();
        EXPECT_FALSE(entry.FromJson(text)) << text.toStdString();
        // AsJson before and after must match, so a failed read changes no written member.
        EXPECT_EQ(entry.AsJson(), before) << text.toStdString();
    }
}

TEST_F(EntryJson, FromJsonNeedsAReadableStart)
{
    // A missing, empty, numeric or impossible start such as 32 March fails the read.
    const std::vector<QString> texts = {
        QStringLiteral(R"({"Pilot":"Meier","Start":"morgen"})"),
        QStringLiteral(R"({"Pilot":"Meier"})"),
        QStringLiteral(R"({"Pilot":"Meier","Start":""})"),
        QStringLiteral(R"({"Pilot":"Meier","Start":45356})"),
        QStringLiteral(R"({"Pilot":"Meier","Start":"32.03.2024 07:08:09"})"),
    };
    for (const QString &text : texts) {
        TVantorelEintrag entry;
        EXPECT_FALSE(entry.FromJson(text)) << text.toStdString();
    }
}

TEST_F(EntryJson, FromJsonTakesNumbersAndBooleansOnlyOfTheirKind)
{
    TVantorelEintrag entry;
    entry.SteuererID = 9;
    entry.ModellID = 8;
    entry.istFlugleiter = true;
    entry.hatSchulungsnachweis = true;
    // A value of the wrong kind is skipped, not converted: the texts "5", "7" and "false", the
    // null and the number 0 leave the old values, and the read still succeeds.
    ASSERT_TRUE(entry.FromJson(QStringLiteral(
        R"({"EintragsId":"5","SteurerId":"7","ModellId":null,"OrtId":3,"istFlugleiter":"false",)"
        R"("hatSchulungsnachweis":0,"Start":"05.03.2024 07:08:09"})")));
    EXPECT_EQ(entry.ID(), -1);
    EXPECT_EQ(entry.SteuererID, 9);
    EXPECT_EQ(entry.ModellID, 8);
    EXPECT_EQ(entry.OrtID, 3);
    EXPECT_TRUE(entry.istFlugleiter);
    EXPECT_TRUE(entry.hatSchulungsnachweis);

    // Values of the right kind are taken, a negative id and false booleans included, and a
    // date-only start is accepted.
    ASSERT_TRUE(entry.FromJson(QStringLiteral(
        R"({"SteurerId":-4,"istFlugleiter":false,"hatSchulungsnachweis":false,"Start":"05.03.2024"})")));
    EXPECT_EQ(entry.SteuererID, -4);
    EXPECT_FALSE(entry.istFlugleiter);
    EXPECT_FALSE(entry.hatSchulungsnachweis);
}

TEST_F(EntryJson, FromJsonWithAnUnreadableTextMemberFailsButReadsTheRest)
{
    TVantorelEintrag entry;
    // The object given for Kanal makes the result false, but the members after it are still read.
    EXPECT_FALSE(entry.FromJson(QStringLiteral(
        R"({"Start":"05.03.2024 07:08:09","Kanal":{"a":1},"Notizen":"danach","FrequenzCodes":"0, 7"})")));
    EXPECT_EQ(entry.Notizen, QStringLiteral("danach"));
    EXPECT_EQ(entry.FrequenzCodes, (TFrequenzCodes{f_2400MHz, f_Sonstige}));
}

} // namespace
