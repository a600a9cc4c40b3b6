// The master-data (QLW) reader: its quote rules across ";" and lines, the
// choice between UTF-8 and Windows-1252, the rows as sites, pilots and
// models, and the files of the real writer read back.
#include "VantorelExImportLib.h"

#include "TestSupport.h"
#include "VantorelBasisObjects.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Fixture folder, taken from the build definition VANTOREL_FIXTURES.
const QString kFixtures = QStringLiteral(VANTOREL_FIXTURES "/import");

// ASSERT only ends this helper; a failed write still lets the caller go on and read whatever is on
// disk.
void WriteBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// Copies the values of each row in read order, so whole readings can be compared as lists.
QList<QStringList> RowsOf(const TCSVImporter &reader)
{
    QList<QStringList> rows;
    for (const auto &row : reader.Rows())
        rows << row->Werte;
    return rows;
}

// Members are built in declaration order, so the work folder, the format settings and the dialog
// recorder exist before the importer. Tests check that dialogs stays empty, so every error has to
// come back as an exception or a result.
class ImporterCsvTest : public ::testing::Test {
  protected:
    // Each call with the default name replaces the file of the previous call.
    QString Write(const QByteArray &bytes, const QString &name = QStringLiteral("test.qlw"))
    {
        const QString path = work.File(name);
        WriteBytes(path, bytes);
        return path;
    }

    // A fresh reader per call, since one reader keeps the rows of every file it has read.
    QList<QStringList> Read(const QByteArray &bytes)
    {
        TCSVImporter reader;
        EXPECT_TRUE(reader.DoImport(Write(bytes)));
        return RowsOf(reader);
    }

    // Uses the fixture's one importer, so any state it keeps is shared by all calls in a test.
    std::unique_ptr<TStammdatenImport> Import(TStammArt art, const QByteArray &bytes)
    {
        return importer.DoImportStammdaten(art, Write(bytes));
    }

    TempWorkDir work;
    GermanFormats german;
    RecordingDialogs dialogs;
    TVantorelImporter importer;
};

// --- the reader -------------------------------------------------------------------

TEST_F(ImporterCsvTest, QuoteRulesAcrossSemicolonsAndLines)
{
    // Each case gives the file bytes and the rows expected. A quoted value may hold ";", line
    // breaks and doubled quotes. In the "ends" case, the first value is the quoted text "Adler";
    // with its doubled quotes, then ";", then the second quoted value ";", then a lone quote as
    // """", then an empty value after the final ";". An unclosed quote takes the rest of the file,
    // and the open value is dropped along with it: "c;"offen..." ends as one row {"c"}.
    const struct {
        const char *name;
        QByteArray file;
        QList<QStringList> rows;
    } cases[] = {
        {"empty file", "", {}},
        {"blank lines only", " \r\n\t\r\n\r\n", {}},
        {"heading only",
         "Name;VorName;hatSchulungsnachweis;\r\n",
         {{"Name", "VorName", "hatSchulungsnachweis", ""}}},
        {"a trailing semicolon gives a last empty value", "a;b;\r\n", {{"a", "b", ""}}},
        {"no trailing semicolon", "a;b", {{"a", "b"}}},
        {"empty values are kept", ";;x;\r\n", {{"", "", "x", ""}}},
        {"blanks and control characters at the line ends go",
         "  a; b \t\r\n\x01x;\x1f",
         {{"a", " b"}, {"x", ""}}},
        {"blank lines between rows are skipped", "a;\r\n\r\n   \r\nb;\r\n", {{"a", ""}, {"b", ""}}},
        {"LF and CR end lines as CR LF does", "a;\nb;\rc;\r\n", {{"a", ""}, {"b", ""}, {"c", ""}}},
        {"quoted values lose their quotes",
         "\"Meier\";\"Hans\";True;\r\n",
         {{"Meier", "Hans", "True", ""}}},
        {"an empty quoted value", "\"\";x;\r\n", {{"", "x", ""}}},
        {"a semicolon inside quotes stays",
         "\"Muster; Flugplatz\";Weg 1;12345;Stadt;\r\n",
         {{"Muster; Flugplatz", "Weg 1", "12345", "Stadt", ""}}},
        {"a doubled quote inside quotes is one quote",
         "\"Hans \"\"Hansi\"\" Meier\";x;\r\n",
         {{"Hans \"Hansi\" Meier", "x", ""}}},
        {"quotes and semicolons at the ends of a quoted value",
         "\"\"\"Adler\"\";\";\";\";\"\"\"\";\r\n",
         {{"\"Adler\";", ";", "\"", ""}}},
        {"a value across two lines keeps its line break and blanks",
         "\"Start ok \r\n    Landung hart\";x;\r\nnext;\r\n",
         {{"Start ok \r\n    Landung hart", "x", ""}, {"next", ""}}},
        {"LF and CR inside quotes stay as they are", "\"a\nb\rc\";\n", {{"a\nb\rc", ""}}},
        {"blank lines inside a quoted value stay",
         "\"a\r\n\r\n  \r\nb\";\r\n",
         {{"a\r\n\r\n  \r\nb", ""}}},
        {"a quoted value that ends the line without a semicolon",
         "\"a;b\"  \r\n\"c\"",
         {{"a;b"}, {"c"}}},
        {"quoted values across lines in one row",
         "\"a\";\"b\r\nc\";x;\"d\r\n\";\r\n",
         {{"a", "b\r\nc", "x", "d\r\n", ""}}},
        // Input the writer never gives is read leniently.
        {"text after a closing quote", "\"ab\"c\";d;\r\n", {{"abc", "d", ""}}},
        {"a quote inside a value after a blank", " x; \"y;z\"\r\n", {{"x", " y", "z"}}},
        {"a quote inside an unquoted value is dropped", "ab\"c;d;\r\n", {{"abc", "d", ""}}},
        {"a part ending with a quote outside quotes stays one value",
         "x\";y;\r\n",
         {{"x", "y", ""}}},
        {"a lone quote opens and closes at once", "\";a;\r\n", {{"", "a", ""}}},
        {"an unclosed quote takes the rest of the file",
         "a;b;\r\nc;\"offen;d\r\ne;f;\r\n",
         {{"a", "b", ""}, {"c"}}},
    };
    // SCOPED_TRACE names the failing case, since all cases run in one test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.file), c.rows);
    }
}

// A second DoImport appends to the rows of the first rather than replacing them.
TEST_F(ImporterCsvTest, RowsAreAppendedAcrossFiles)
{
    TCSVImporter reader;
    EXPECT_TRUE(reader.DoImport(Write("a;\r\n", QStringLiteral("1.qlw"))));
    EXPECT_TRUE(reader.DoImport(Write("b;\r\n", QStringLiteral("2.qlw"))));
    EXPECT_EQ(RowsOf(reader), (QList<QStringList>{{"a", ""}, {"b", ""}}));
}

// The whole file is checked as strict UTF-8 first. A byte-order mark is dropped only when the file
// is then decoded as UTF-8; otherwise it is read as three cp1252 characters.
TEST_F(ImporterCsvTest, StrictUtf8ElseWindows1252)
{
    // Every file holds a single row: the text up to ";" and an empty value after it. Only the
    // first value is compared.
    const struct {
        const char *name;
        QByteArray file;
        QString value;
    } cases[] = {
        {"UTF-8",
         "T\xC3\xBC"
         "bingen;",
         QStringLiteral("Tübingen")},
        {"Windows-1252",
         "T\xFC"
         "bingen;",
         QStringLiteral("Tübingen")},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF\xC5\x81\xC3\xB3"
         "d\xC5\xBA;",
         QStringLiteral("Łódź")},
        {"Windows-1252 euro and quotes", "\x80 \x84x\x93;", QStringLiteral("€ „x“")},
        // One invalid sequence sends the whole file to the code page, the
        // UTF-8 letters before it included.
        {"UTF-8 spoilt by a cp1252 byte", "\xC3\xBC\xFC;", QStringLiteral("Ã¼ü")},
        {"overlong UTF-8 is no UTF-8", "\xC0\xAF;", QStringLiteral("À¯")},
        {"a byte-order mark before cp1252 text is cp1252 text too", "\xEF\xBB\xBFT\xFC;",
         QStringLiteral("ï»¿Tü")},
    };
    // In the spoilt case, \xC3\xBC alone would be UTF-8, but the following \xFC is not, so all
    // three bytes are read as cp1252, giving "Ã¼ü".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QStringList> rows = Read(c.file);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().value(0), c.value);
    }
}

// Three fixture files with the same sites, one per encoding. Only the second site's name differs
// in the UTF-8 file with a mark, while the first site and both towns are alike in all three.
TEST_F(ImporterCsvTest, TheSameSitesFileInEveryEncoding)
{
    const struct {
        const char *file;
        QString second;
    } cases[] = {
        {"Vantorel_Orte_cp1252.qlw", QStringLiteral("Hang")},
        {"Vantorel_Orte_utf8.qlw", QStringLiteral("Hang")},
        {"Vantorel_Orte_utf8bom.qlw", QStringLiteral("Łódź Lotnisko")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // OrtsName is the site's name from the first column; Ort is the town from the fourth.
        const auto result = importer.DoImportStammdaten(sa_Ort, QDir(kFixtures).filePath(c.file));
        ASSERT_EQ(result->Orte.Count(), 2);
        EXPECT_EQ(result->Orte.Items(0)->OrtsName(), QStringLiteral("Wiese"));
        EXPECT_EQ(result->Orte.Items(0)->Ort, QStringLiteral("Tübingen"));
        EXPECT_EQ(result->Orte.Items(1)->OrtsName(), c.second);
        EXPECT_EQ(result->Orte.Items(1)->Ort, QStringLiteral("Überlingen"));
    }
}

// The plain reader raises a std::runtime_error whose text names the file. The master-data import
// raises EFileReadError for a missing file and for one whose reads fail.
TEST_F(ImporterCsvTest, AFileThatCannotBeReadRaisesWithItsName)
{
    const QString missing = work.File(QStringLiteral("fehlt.qlw"));
    TCSVImporter reader;
    try {
        reader.DoImport(missing);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("fehlt.qlw"))) << e.what();
    }
    EXPECT_THROW(importer.DoImportStammdaten(sa_Pilot, missing), EFileReadError);
    // Every read of it fails with an I/O error.
    const QString failing = work.File(QStringLiteral("Vantorel_Piloten.qlw"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), failing));
    EXPECT_THROW(importer.DoImportStammdaten(sa_Pilot, failing), EFileReadError);
    // A folder with a .qlw name cannot be read as a file; any std::runtime_error is accepted here.
    ASSERT_TRUE(QDir(work.Path()).mkdir(QStringLiteral("ordner.qlw")));
    EXPECT_THROW(importer.DoImportStammdaten(sa_Pilot, work.File(QStringLiteral("ordner.qlw"))),
                 std::runtime_error);
    // Read errors reach the caller only as exceptions, never as a dialog.
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// --- master data --------------------------------------------------------------------

TEST_F(ImporterCsvTest, NoKindReadsNothing)
{
    // With no kind, the result has kind sa_None and no objects, and the missing file raises
    // nothing.
    const auto result =
        importer.DoImportStammdaten(sa_None, work.File(QStringLiteral("gibt_es_nicht.qlw")));
    EXPECT_EQ(result->Art, sa_None);
    EXPECT_EQ(result->Orte.Count() + result->Piloten.Count() + result->Modelle.Count(), 0);
}

// For every kind, the first row is taken as the heading and yields no object.
TEST_F(ImporterCsvTest, AHeadingAloneGivesNoObjects)
{
    for (const TStammArt art : {sa_Ort, sa_Pilot, sa_Modell}) {
        const auto result = Import(art, "Name;VorName;hatSchulungsnachweis;\r\n");
        EXPECT_EQ(result->Art, art);
        EXPECT_EQ(result->Orte.Count() + result->Piloten.Count() + result->Modelle.Count(), 0);
    }
}

// Sites are read by column position: name, street, postcode, town. The latitude and longitude
// columns are ignored. The "Nur Name" row leaves the other fields empty, and every site has ID -1
// since none is saved.
TEST_F(ImporterCsvTest, SitesByPositionWithoutCoordinates)
{
    const auto result = Import(sa_Ort, "Bezeichnung;Strasse;Plz;Ort;Latitude;Longitude;\r\n"
                                       "\"Muster; Flugplatz\";Weg 1;12345;Stadt;\r\n"
                                       "\"Wiese\";\"Hauptstr. 1\";\"72070\";\"T\xFC"
                                       "bingen\";\"48,5\";\"9,05\";\r\n"
                                       "\"Nur Name\";\r\n");
    EXPECT_EQ(result->Art, sa_Ort);
    EXPECT_EQ(result->Piloten.Count() + result->Modelle.Count(), 0);
    ASSERT_EQ(result->Orte.Count(), 3);

    const struct {
        QString name, strasse, plz, ort;
    } expected[] = {
        {QStringLiteral("Muster; Flugplatz"), QStringLiteral("Weg 1"), QStringLiteral("12345"),
         QStringLiteral("Stadt")},
        {QStringLiteral("Wiese"), QStringLiteral("Hauptstr. 1"), QStringLiteral("72070"),
         QStringLiteral("Tübingen")},
        {QStringLiteral("Nur Name"), QString(), QString(), QString()},
    };
    for (int i = 0; i < result->Orte.Count(); ++i) {
        SCOPED_TRACE(i);
        const TOrt &site = *result->Orte.Items(i);
        EXPECT_EQ(site.ID(), -1);
        EXPECT_EQ(site.OrtsName(), expected[i].name);
        EXPECT_EQ(site.Strasse, expected[i].strasse);
        EXPECT_EQ(site.Plz, expected[i].plz);
        EXPECT_EQ(site.Ort, expected[i].ort);
        EXPECT_EQ(site.Latitude, 0.0);
        EXPECT_EQ(site.Longitude, 0.0);
    }
}

// The third column goes through a text-to-boolean rule. Any case of "true" and any nonzero number
// count as true, with "1,5" read through the German decimal comma. "0" and "0,0" are false, as is
// any other word, German "Wahr" included. The quoted cell loses its quotes first.
TEST_F(ImporterCsvTest, PilotTrainingProofByTheTextToBooleanRule)
{
    const struct {
        const char *cell;
        bool proof;
    } cases[] = {
        {"True", true},   {"TRUE", true},   {"true", true},  {"1", true},
        {"-1", true},     {"2", true},      {"1,5", true},   {"\"True\"", true},
        {"False", false}, {"FALSE", false}, {"0", false},    {"0,0", false},
        {"", false},      {"ja", false},    {"Wahr", false}, {"yes", false},
    };
    // One row per case in case order, so row i belongs to cases[i].
    QByteArray file = "Name;VorName;hatSchulungsnachweis;\r\n";
    for (const auto &c : cases)
        file += QByteArray("\"Meier\";\"Hans\";") + c.cell + ";\r\n";
    const auto result = Import(sa_Pilot, file);
    ASSERT_EQ(result->Piloten.Count(), int(std::size(cases)));
    for (int i = 0; i < result->Piloten.Count(); ++i) {
        SCOPED_TRACE(cases[i].cell);
        const TPilot &pilot = *result->Piloten.Items(i);
        EXPECT_EQ(pilot.hatSchulungsnachweis, cases[i].proof);
        EXPECT_EQ(pilot.Name, QStringLiteral("Meier"));
        EXPECT_EQ(pilot.VorName, QStringLiteral("Hans"));
        // Read pilots are not saved: SteuererID stays -1 and no signature comes from the file.
        EXPECT_EQ(pilot.SteuererID(), -1);
        EXPECT_TRUE(pilot.Unterschrift.isEmpty());
    }
}

// A row shorter than the heading leaves the missing fields at their defaults; "Meier" even has no
// ";".
TEST_F(ImporterCsvTest, ShortPilotRowsKeepTheDefaults)
{
    const auto result = Import(sa_Pilot, "Name;VorName;hatSchulungsnachweis;\r\n"
                                         "Meier\r\n"
                                         ";Hans;\r\n");
    ASSERT_EQ(result->Piloten.Count(), 2);
    EXPECT_EQ(result->Piloten.Items(0)->Name, QStringLiteral("Meier"));
    EXPECT_EQ(result->Piloten.Items(0)->VorName, QString());
    EXPECT_FALSE(result->Piloten.Items(0)->hatSchulungsnachweis);
    EXPECT_EQ(result->Piloten.Items(1)->Name, QString());
    EXPECT_EQ(result->Piloten.Items(1)->VorName, QStringLiteral("Hans"));
}

// Columns by position: description, model type codes, motor codes, weight class, frequency,
// channel and registration. Code lists are split at commas; a piece with a leading blank such as "
// 1" is used, but "1 " with a trailing one is dropped, so "1 ,3" gives only code 3. Weight class
// and frequency take the lowest usable code of a list: "3, 1" gives gk_bis_2kg and "6, 2" gives
// f_40MHz. Empty or unusable cells keep kg_bis_12kg and f_2400MHz. The description is cut at the
// first "/" and trimmed, and columns after the registration are ignored.
TEST_F(ImporterCsvTest, ModelsByPosition)
{
    const QByteArray heading = "Bezeichnung;\"ModellTypCodes\";\"MotorTypCodes\";GewichtsKlasse;"
                               "Frequenz;Kanal;Registriernummer;\r\n";
    const struct {
        const char *name;
        QByteArray row;
        QString bezeichnung;
        TFlugModellTypes typen;
        TModellMotorTypes motoren;
        TGewichtsKlasse gewicht;
        TFrequenz frequenz;
        QString kanal, registriernummer;
    } cases[] = {
        {"full row",
         "\"Easy Glider\";\"0, 1\";\"1\";\"1\";\"0\";\"7\";\"DEU-RCX-123\";",
         QStringLiteral("Easy Glider"),
         {fmt_Motorflugzeug, fmt_Segler},
         {mt_Elektrisch},
         gk_bis_2kg,
         f_2400MHz,
         QStringLiteral("7"),
         QStringLiteral("DEU-RCX-123")},
        {"two values keep the defaults",
         "\"Heli\";\"2\"",
         QStringLiteral("Heli"),
         {fmt_Hubschrauber},
         {mt_Ohne},
         kg_bis_12kg,
         f_2400MHz,
         QString(),
         QString()},
        {"the lowest weight class and frequency of a list",
         "X;;;\"3, 1\";\"6, 2\";;;",
         QStringLiteral("X"),
         {},
         {},
         gk_bis_2kg,
         f_40MHz,
         QString(),
         QString()},
        {"empty code cells give empty sets and the defaults",
         "X;;;;;;;",
         QStringLiteral("X"),
         {},
         {},
         kg_bis_12kg,
         f_2400MHz,
         QString(),
         QString()},
        {"unusable code pieces are dropped",
         "X;\"0, x, 9\";\"1 ,3\";\"7\";\"-1, 7\";",
         QStringLiteral("X"),
         {fmt_Motorflugzeug},
         {mt_Turbine},
         kg_bis_12kg,
         f_Sonstige,
         QString(),
         QString()},
        {"the description keeps the text before the first slash",
         "\"  Easy Glider / F / E\";\"1\";\"1\";\"1\";\"1\";\"3\";\"R-1\";\"mehr\";\"noch mehr\";",
         QStringLiteral("Easy Glider"),
         {fmt_Segler},
         {mt_Elektrisch},
         gk_bis_2kg,
         f_35MHz,
         QStringLiteral("3"),
         QStringLiteral("R-1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a file of the heading and one row.
        const auto result = Import(sa_Modell, heading + c.row + "\r\n");
        EXPECT_EQ(result->Orte.Count() + result->Piloten.Count(), 0);
        ASSERT_EQ(result->Modelle.Count(), 1);
        const TFlugmodell &model = *result->Modelle.Items(0);
        EXPECT_EQ(model.ID(), -1);
        EXPECT_EQ(model.ModellBezeichnung(), c.bezeichnung);
        EXPECT_EQ(model.ModellTypCodes, c.typen);
        EXPECT_EQ(model.MotorTypCodes, c.motoren);
        EXPECT_EQ(model.GewichtsKlasse, c.gewicht);
        EXPECT_EQ(model.Frequenz, c.frequenz);
        EXPECT_EQ(model.Kanal, c.kanal);
        EXPECT_EQ(model.Registriernummer, c.registriernummer);
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// Pilots come in file order. Bernd's quote is never closed, so his row keeps only the name, and
// Carl's row is swallowed by the open value.
TEST_F(ImporterCsvTest, RowsInFileOrderAndAnUnclosedQuoteEndsTheFile)
{
    const auto result = Import(sa_Pilot, "Name;VorName;hatSchulungsnachweis;\r\n"
                                         "Anna;;True;\r\n"
                                         "Bernd;\"offen;False;\r\n"
                                         "Carl;;True;\r\n");
    ASSERT_EQ(result->Piloten.Count(), 2);
    EXPECT_EQ(result->Piloten.Items(0)->Name, QStringLiteral("Anna"));
    EXPECT_TRUE(result->Piloten.Items(0)->hatSchulungsnachweis);
    EXPECT_EQ(result->Piloten.Items(1)->Name, QStringLiteral("Bernd"));
    EXPECT_EQ(result->Piloten.Items(1)->VorName, QString());
    EXPECT_FALSE(result->Piloten.Items(1)->hatSchulungsnachweis);
}

// --- the real writer's files --------------------------------------------------------

class ImporterCsvRoundTripTest : public ImporterCsvTest {
  protected:
    // Every round-trip test needs the logbook database; without it the test stops here.
    void SetUp() override { ASSERT_TRUE(db.HasConnection()); }

    // Writes the kind's QLW file from the logbook and reads it back.
    std::unique_ptr<TStammdatenImport> ExportAndImport(TStammArt art)
    {
        // The export must yield exactly one file, whose name maps back to the same kind. If it
        // does not, an empty result is returned, so the caller's count assertions fail instead of
        // dereferencing a missing file.
        TExportResultRec result;
        EXPECT_TRUE(exporter.ExportStammdaten({art}, db.Connection(), result));
        EXPECT_EQ(result.CreatedFiles.size(), 1);
        if (result.CreatedFiles.size() != 1)
            return std::make_unique<TStammdatenImport>();
        EXPECT_EQ(GetStammArtByFileName(result.CreatedFiles.first()), art);
        return importer.DoImportStammdaten(art, result.CreatedFiles.first());
    }

    TVantorelDBManager db;
    // Both of the exporter's folders are the work folder, so written files land where the tests
    // look for them.
    TVantorelExporter exporter{work.Path(), work.Path()};
};

TEST_F(ImporterCsvRoundTripTest, Pilots)
{
    const struct {
        QString name, vorname;
        bool proof;
    } pilots[] = {
        {QStringLiteral("Meier"), QStringLiteral("Hans"), true},
        {QStringLiteral("Müller-Lüdenscheidt"), QString(), false},
        {QStringLiteral("O'Neill"), QStringLiteral("Seán"), true},
    };
    for (const auto &p : pilots) {
        TPilot pilot;
        pilot.Name = p.name;
        pilot.VorName = p.vorname;
        pilot.hatSchulungsnachweis = p.proof;
        // The signature is saved but not exported, so none comes back on reading.
        pilot.Unterschrift = QByteArray("PNG");
        ASSERT_TRUE(pilot.Save(db.tbSteuerer()));
    }
    const auto result = ExportAndImport(sa_Pilot);
    ASSERT_EQ(result->Piloten.Count(), int(std::size(pilots)));
    for (int i = 0; i < result->Piloten.Count(); ++i) {
        SCOPED_TRACE(i);
        const TPilot &pilot = *result->Piloten.Items(i);
        EXPECT_EQ(pilot.Name, pilots[i].name);
        EXPECT_EQ(pilot.VorName, pilots[i].vorname);
        EXPECT_EQ(pilot.hatSchulungsnachweis, pilots[i].proof);
        EXPECT_EQ(pilot.SteuererID(), -1);
        EXPECT_TRUE(pilot.Unterschrift.isEmpty()); // the file carries no signature
    }
}

TEST_F(ImporterCsvRoundTripTest, SitesInCp1252AndInUtf8WithByteOrderMark)
{
    const struct {
        const char *name;
        QString ort;
        QByteArray fileStart;
    } cases[] = {
        {"cp1252", QStringLiteral("Tübingen"), "Bezeichnung;"},
        // cp1252 has no Ł: the writer switches the whole file to UTF-8.
        {"UTF-8", QStringLiteral("Łódź"),
         "\xEF\xBB\xBF"
         "Bezeichnung;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the table so each case exports just the one site it saves.
        db.Connection().ExecSQL(QStringLiteral("delete from tbOrte"));
        TOrt site;
        site.SetOrtsName(QStringLiteral("Wiese am Hang"));
        site.Strasse = QStringLiteral("Hauptstr. 1");
        site.Plz = QStringLiteral("72070");
        site.Ort = c.ort;
        // The coordinates are saved but come back as 0.0, since the reader ignores those columns.
        site.Latitude = 48.5;
        site.Longitude = 9.05;
        ASSERT_TRUE(site.Save(db.tbOrte()));

        const auto result = ExportAndImport(sa_Ort);
        QFile file(work.File(QStringLiteral("Vantorel_Orte.qlw")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file with only cp1252 letters starts straight with the heading; a letter outside
        // cp1252 gives a UTF-8 file that starts with a byte-order mark.
        EXPECT_TRUE(file.readAll().startsWith(c.fileStart));

        ASSERT_EQ(result->Orte.Count(), 1);
        const TOrt &read = *result->Orte.Items(0);
        EXPECT_EQ(read.OrtsName(), site.OrtsName());
        EXPECT_EQ(read.Strasse, site.Strasse);
        EXPECT_EQ(read.Plz, site.Plz);
        EXPECT_EQ(read.Ort, c.ort);
        EXPECT_EQ(read.Latitude, 0.0);
        EXPECT_EQ(read.Longitude, 0.0);
    }
}

// One model uses every field with two motors and 5800 MHz; the other has no motor and the
// f_Sonstige frequency. Both must come back in saving order.
TEST_F(ImporterCsvRoundTripTest, Models)
{
    TFlugmodell glider;
    glider.SetModellBezeichnung(QStringLiteral("Easy Glider"));
    glider.ModellTypCodes = {fmt_Motorflugzeug, fmt_Segler};
    glider.MotorTypCodes = {mt_Elektrisch, mt_Verbrenner};
    glider.GewichtsKlasse = gk_bis_2kg;
    glider.Frequenz = f_5800MHz;
    glider.Kanal = QStringLiteral("7");
    glider.Registriernummer = QStringLiteral("DEU-RCX-123");
    TFlugmodell bare;
    bare.SetModellBezeichnung(QStringLiteral("Rakete Ä"));
    bare.ModellTypCodes = {fmt_Rakete};
    bare.MotorTypCodes = {};
    bare.GewichtsKlasse = kg_bis_150kg;
    bare.Frequenz = f_Sonstige;
    ASSERT_TRUE(glider.Save(db.tbFlugmodelle()));
    ASSERT_TRUE(bare.Save(db.tbFlugmodelle()));

    const auto result = ExportAndImport(sa_Modell);
    ASSERT_EQ(result->Modelle.Count(), 2);
    const TFlugmodell *written[] = {&glider, &bare};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TFlugmodell &read = *result->Modelle.Items(i);
        EXPECT_EQ(read.ID(), -1);
        EXPECT_EQ(read.ModellBezeichnung(), written[i]->ModellBezeichnung());
        EXPECT_EQ(read.ModellTypCodes, written[i]->ModellTypCodes);
        EXPECT_EQ(read.MotorTypCodes, written[i]->MotorTypCodes);
        EXPECT_EQ(read.GewichtsKlasse, written[i]->GewichtsKlasse);
        EXPECT_EQ(read.Frequenz, written[i]->Frequenz);
        EXPECT_EQ(read.Kanal, written[i]->Kanal);
        EXPECT_EQ(read.Registriernummer, written[i]->Registriernummer);
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// Texts the writer has to quote come back exactly as they were saved, in a
// file of the code page and in one of UTF-8 (a letter the code page lacks).
TEST_F(ImporterCsvRoundTripTest, QuotedTextsOfEveryKindReadBackAsSaved)
{
    const QString texts[] = {
        QStringLiteral("Müller;\"O'Neil"),
        QStringLiteral("Extra 300; \"Blau\""),
        QStringLiteral("\"Adler\";"),
        QStringLiteral("\""),
        QStringLiteral(";"),
        QStringLiteral("Hang <Süd> & \"Nord\"; 'oben'"),
        QStringLiteral("Zeile 1\r\nZeile 2"),
        QStringLiteral("Zeile 1\nZeile 2\rZeile 3"),
        QStringLiteral("Start ok \r\n\r\n   Landung; \"hart\""),
        QStringLiteral("\"\r\n;\r\n\""),
    };
    const struct {
        const char *name;
        QString letter;
        bool utf8;
    } encodings[] = {
        {"cp1252", QStringLiteral("€"), false},
        {"UTF-8", QStringLiteral("Ł"), true},
    };
    for (const auto &e : encodings) {
        SCOPED_TRACE(e.name);
        // Clears all three tables so each encoding's run exports only the objects saved in it.
        for (const char *table : {"tbOrte", "tbSteuerer", "tbFlugmodelle"})
            db.Connection().ExecSQL(QStringLiteral("delete from ") + QLatin1StringView(table));
        // The saved objects are kept to compare them with what is read back. The letter is placed
        // at the start or the end of the text, so that quoting is tried at both ends of a value.
        // The euro sign keeps a file in cp1252, while Ł turns it into UTF-8.
        std::vector<std::unique_ptr<TOrt>> sites;
        std::vector<std::unique_ptr<TPilot>> pilots;
        std::vector<std::unique_ptr<TFlugmodell>> models;
        for (const QString &text : texts) {
            auto site = std::make_unique<TOrt>();
            site->SetOrtsName(text + e.letter);
            site->Strasse = text;
            site->Plz = e.letter + text;
            site->Ort = text;
            ASSERT_TRUE(site->Save(db.tbOrte()));
            sites.push_back(std::move(site));
            auto pilot = std::make_unique<TPilot>();
            pilot->Name = text + e.letter;
            pilot->VorName = e.letter + text;
            ASSERT_TRUE(pilot->Save(db.tbSteuerer()));
            pilots.push_back(std::move(pilot));
            auto model = std::make_unique<TFlugmodell>();
            model->SetModellBezeichnung(e.letter + text);
            model->ModellTypCodes = {fmt_Segler};
            model->Kanal = text;
            model->Registriernummer = text + e.letter;
            ASSERT_TRUE(model->Save(db.tbFlugmodelle()));
            models.push_back(std::move(model));
        }

        const auto readSites = ExportAndImport(sa_Ort);
        const auto readPilots = ExportAndImport(sa_Pilot);
        const auto readModels = ExportAndImport(sa_Modell);
        for (const char *file : {"Vantorel_Orte.qlw", "Vantorel_Piloten.qlw", "Vantorel_Modelle.qlw"}) {
            QFile written(work.File(QString::fromLatin1(file)));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            // A UTF-8 file starts with a byte-order mark, while a cp1252 file does not.
            EXPECT_EQ(written.readAll().startsWith("\xEF\xBB\xBF"), e.utf8) << file;
        }
        ASSERT_EQ(readSites->Orte.Count(), int(std::size(texts)));
        ASSERT_EQ(readPilots->Piloten.Count(), int(std::size(texts)));
        ASSERT_EQ(readModels->Modelle.Count(), int(std::size(texts)));
        for (size_t i = 0; i < std::size(texts); ++i) {
            SCOPED_TRACE(texts[i].toStdString());
            const TOrt &site = *readSites->Orte.Items(int(i));
            EXPECT_EQ(site.OrtsName(), sites[i]->OrtsName());
            EXPECT_EQ(site.Strasse, sites[i]->Strasse);
            EXPECT_EQ(site.Plz, sites[i]->Plz);
            EXPECT_EQ(site.Ort, sites[i]->Ort);
            const TPilot &pilot = *readPilots->Piloten.Items(int(i));
            EXPECT_EQ(pilot.Name, pilots[i]->Name);
            EXPECT_EQ(pilot.VorName, pilots[i]->VorName);
            // GetBezeichnung is derived from the other fields, so a match here shows the read
            // values combine alike.
            EXPECT_EQ(pilot.GetBezeichnung(), pilots[i]->GetBezeichnung());
            const TFlugmodell &model = *readModels->Modelle.Items(int(i));
            EXPECT_EQ(model.ModellBezeichnung(), models[i]->ModellBezeichnung());
            EXPECT_EQ(model.ModellTypCodes, models[i]->ModellTypCodes);
            EXPECT_EQ(model.Kanal, models[i]->Kanal);
            EXPECT_EQ(model.Registriernummer, models[i]->Registriernummer);
        }
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

} // namespace
