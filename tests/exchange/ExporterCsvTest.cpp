// The entry CSV and the master-data QLW files, written from a real logbook
// database and read back by Python's csv module as Windows-1252.
#include "VantorelExImportLib.h"

#include "TestSupport.h"
#include "VantorelBasisObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

// Readable byte arrays in test failures; control bytes escaped.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"';
    for (const char c : bytes) {
        // The cast to unsigned char is needed because plain char may be signed: a high byte such
        // as 0xFC would otherwise print as a negative number after "\x". CR and LF get their usual
        // escapes, so line endings show up in failure output.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\r')
            *os << "\\r";
        else if (b == '\n')
            *os << "\\n";
        else if (b < 0x20 || b >= 0x7F)
            *os << "\\x" << std::hex << int(b) << std::dec;
        else
            *os << c;
    }
    *os << '"';
}

namespace {

// --- independent reader -------------------------------------------------------

// Python's csv module with ";" as delimiter. Strict decoding: cp1252 unless
// the file starts with the UTF-8 byte-order mark. Prints the encoding used
// and the rows as JSON.
const char *const kCsvReader = R"PY(
import csv, json, sys
path = sys.argv[1]
with open(path, 'rb') as f:
    raw = f.read()
encoding = 'utf-8-sig' if raw.startswith(b'\xef\xbb\xbf') else 'cp1252'
with open(path, encoding=encoding, errors='strict', newline='') as f:
    rows = list(csv.reader(f, delimiter=';'))
print(json.dumps({'encoding': encoding, 'rows': rows}))
)PY";

// Holds the rows exactly as Python's csv module split them, with the heading line as row 0.
// encoding is the codec name the script chose, "cp1252" or "utf-8-sig".
struct CsvContent {
    QString encoding;
    QList<QStringList> rows;

    // Index of a heading in the first row, -1 when absent.
    qsizetype Column(const QString &heading) const
    {
        // Gives -1 for both an empty file and an unknown heading. Callers either assert the index
        // is at least 0 or pass it to value(), which returns an empty QString for -1.
        return rows.isEmpty() ? -1 : rows.first().indexOf(heading);
    }
};

// Runs the reader script in a separate python3 process. It blocks until the process ends and
// decodes the JSON it prints. Any failure is recorded as a non-fatal test failure and yields empty
// content, so the caller's row-count assertion fails next. This includes a strict-decoding error
// on bytes that are not valid cp1252.
CsvContent ReadCsv(const QString &path)
{
    QProcess python;
    // The script goes in with -c and the file path becomes sys.argv[1], so the path never has to
    // be quoted inside the Python text.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kCsvReader), path});
    CsvContent content;
    // waitForFinished(-1) waits with no timeout. It also returns false when python3 could not be
    // started at all, which takes the same failure branch.
    if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        ADD_FAILURE() << "python could not read " << path.toStdString() << ": "
                      << python.readAllStandardError().toStdString();
        return content;
    }
    // If stdout is not valid JSON, fromJson yields a null document whose object() is empty. The
    // result is then an empty encoding and no rows, not a crash.
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    content.encoding = json.value(QStringLiteral("encoding")).toString();
    // Each row is a JSON array of strings. The empty text after a line's final ";" comes through
    // as "", so a heading line of 16 headings gives 17 cells.
    for (const QJsonValue &row : json.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        content.rows << cells;
    }
    return content;
}

bool FolderIsEmpty(const QString &path)
{
    // Hidden entries count as content so that a leftover dot-file would still fail the check. The
    // . and .. entries are excluded.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array. It then compares unequal to any
    // expected content instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Inside a void helper, ASSERT_TRUE returns only from this helper. The calling test keeps
    // running and its own later checks report the effect.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// --- expected texts -------------------------------------------------------------

const QString kModellTypLegend = QStringLiteral(
    "0->Motorflugzeug, 1->Segler, 2->Hubschrauber, 3->Multikopter, 4->Luftschiff, 5->Ballon, "
    "6->Gleitschirm, 7->Rakete");
// The legend separators differ: this one uses "-", while the others use "->". The heading must
// match the exporter byte for byte, so the texts are kept exactly as written.
const QString kMotorTypLegend =
    QStringLiteral("0-Ohne, 1-Elektrisch, 2-Verbrenner, 3-Turbine, 4-Raketenantrieb");
const QString kGewichtLegend =
    QStringLiteral("0->bis 250g, 1->bis 2kg, 2->bis 12kg, 3->bis 25kg, 4->bis 150kg");
const QString kFrequenzLegend = QStringLiteral(
    "0->2.4Ghz, 1->35MHz, 2->40MHz, 3->868MHz, 4->1900MHz, 5->5000MHz, 6->5.8Ghz, 7->Sonstige");

// Every one of the 16 headings is followed by ";", so the line ends with a separator. Only the
// four code headings are quoted, each with its legend inside. The Start value is split over the
// two headings Datum and Beginn. The text is pure ASCII, so callers can append "\r\n" and use
// toLatin1() as the exact cp1252 bytes.
QString EntryHeading()
{
    return QStringLiteral("PilotenName;Datum;Beginn;Ende;Modellbezeichnung;") +
           QStringLiteral("\"ModellTypCodes (Codes: %1)\";").arg(kModellTypLegend) +
           QStringLiteral("\"MotorTypCodes (Codes: %1)\";").arg(kMotorTypLegend) +
           QStringLiteral("\"Gewichtsklassen (Codes: %1)\";").arg(kGewichtLegend) +
           QStringLiteral("Aufstiegsort;") +
           QStringLiteral("\"FrequenzCodes (Codes: %1)\";").arg(kFrequenzLegend) +
           QStringLiteral("Kanal;Notizen;istFlugleiter;hatSchulungsnachweis;wurdeImportiert;"
                          "istGueltig;");
}

// --- fixture --------------------------------------------------------------------

class ExporterCsvTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // An ASSERT failing in SetUp skips the test body, so no test runs without a database
        // connection or an export folder.
        ASSERT_TRUE(db.HasConnection());
        ASSERT_TRUE(QDir().mkpath(exportDir));
    }

    // An entry of 5 March 2024, 14:05:09 to 14:35:00, with every field set.
    static TVantorelEintrag Entry(const QString &pilot)
    {
        // Notizen, istFlugleiter and the other flags keep their defaults here. The expected rows
        // therefore show an empty notes cell and False;True;False;True for istFlugleiter,
        // hatSchulungsnachweis, wurdeImportiert and istGueltig.
        TVantorelEintrag entry;
        entry.Pilot = pilot;
        // The start has a non-zero seconds part so that the expected "14:05:09" proves seconds are
        // written.
        entry.Start = EncodeDateTime(2024, 3, 5, 14, 5, 9);
        entry.Ende = EncodeDateTime(2024, 3, 5, 14, 35, 0);
        entry.SetModellbezeichnung(QStringLiteral("Easy Glider"));
        // Two codes give the multi-value cell "0, 2": their legend numbers joined by ", " in set
        // order. The frequencies below likewise give "0, 1".
        entry.ModellTypCodes = {fmt_Motorflugzeug, fmt_Hubschrauber};
        entry.MotorTypCodes = {mt_Elektrisch};
        entry.GewichtsCodes = {gk_bis_2kg};
        entry.FrequenzCodes = {f_2400MHz, f_35MHz};
        entry.Kanal = QStringLiteral("7");
        entry.Aufstiegsort = QStringLiteral("Wiese");
        entry.hatSchulungsnachweis = true;
        // Signature bytes are set only so that a test can check they never reach the CSV.
        entry.Unterschrift = QByteArray("PNG-signature-bytes");
        return entry;
    }

    // As with WriteBytes, a failed save ends just this helper. The caller's later row checks then
    // report the missing row.
    void Save(TVantorelEintrag &entry) { ASSERT_TRUE(entry.Save(db.tbVantorel())); }

    // The entry CSV of the whole table by start, as the export run writes it.
    bool ExportEntries(const QString &path)
    {
        // The cursor covers every row of tbVantorel ordered by Start. Rows therefore appear in
        // start order, which the long-file test relies on when it checks the first and last pilot.
        TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
        cursor.SetOrder(QStringLiteral("order by Start"));
        // Returns the exporter's result: true on success, false after it has shown one message, as
        // the failure tests expect.
        return exporter.ExportAsCSV(cursor, path, true);
    }

    QString ExportPath(const QString &name) const { return QDir(exportDir).filePath(name); }

    // Members are built in declaration order. work must exist before exportDir calls work.File,
    // and both must exist before exporter is built from them. Reordering these lines would use
    // unconstructed members.
    TempWorkDir work;
    GermanFormats german;
    RecordingDialogs dialogs;
    TVantorelDBManager db;
    // The folder itself is only created in SetUp; this line just computes its path.
    QString exportDir = work.File(QStringLiteral("export"));
    TVantorelExporter exporter{work.Path(), exportDir};
};

// --- entry CSV ------------------------------------------------------------------

TEST_F(ExporterCsvTest, EmptySelectionWritesTheHeadingLineAlone)
{
    const QString path = ExportPath(QStringLiteral("leer.CSV"));
    ASSERT_TRUE(ExportEntries(path));

    // With an empty table the file is the heading line plus CRLF and nothing else, not even a
    // trailing blank line.
    EXPECT_EQ(ReadBytes(path), (EntryHeading() + QStringLiteral("\r\n")).toLatin1());
    const CsvContent csv = ReadCsv(path);
    EXPECT_EQ(csv.encoding, QStringLiteral("cp1252"));
    ASSERT_EQ(csv.rows.size(), 1);
    EXPECT_EQ(csv.rows[0].size(), 17); // 16 headings and the empty text after the last ";"
    EXPECT_EQ(csv.rows[0].last(), QString());
    // A successful export shows no message at all.
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(ExporterCsvTest, EntryRowHoldsEveryCellInHeadingOrder)
{
    // The comma in the name does not split the cell, because ";" is the delimiter. The quoting
    // seen below comes from the cell being text.
    TVantorelEintrag entry = Entry(QStringLiteral("Meier, Hans"));
    Save(entry);
    const QString path = ExportPath(QStringLiteral("eintrag.CSV"));
    ASSERT_TRUE(ExportEntries(path));

    // Text cells are quoted, while date, time and boolean cells are not. The empty notes cell is
    // nothing between two separators, and the line ends with ";" and CRLF like the heading.
    const QByteArray expectedRow =
        "\"Meier, Hans\";05.03.2024;14:05:09;14:35:00;\"Easy Glider\";\"0, 2\";\"1\";\"1\";"
        "\"Wiese\";\"0, 1\";\"7\";;False;True;False;True;\r\n";
    EXPECT_EQ(ReadBytes(path), (EntryHeading() + QStringLiteral("\r\n")).toLatin1() + expectedRow);

    const CsvContent csv = ReadCsv(path);
    ASSERT_EQ(csv.rows.size(), 2);
    // The parsed row has the heading's 17 cells, including the empty one after the last ";".
    EXPECT_EQ(csv.rows[1], QStringList({"Meier, Hans", "05.03.2024", "14:05:09", "14:35:00",
                                        "Easy Glider", "0, 2", "1", "1", "Wiese", "0, 1", "7", "",
                                        "False", "True", "False", "True", ""}));
    // The signature never goes into the CSV.
    EXPECT_FALSE(ReadBytes(path).contains("UE5HLXNpZ25hdHVyZS1ieXRlcw"));
}

// A table row for one special value. change may be empty and is only called when set. sqlAfterSave
// writes values the entry object cannot express, such as NULL columns. heading picks the column
// whose parsed value is compared with cell, and rawLine is compared byte for byte with the line
// after the heading.
struct CellCase {
    const char *name;
    std::function<void(TVantorelEintrag &)> change;
    QString sqlAfterSave; // run on the saved row, may be empty
    QString heading;
    QString cell;       // as the csv module reads it
    QByteArray rawLine; // the whole row line as the file holds it
};

TEST_F(ExporterCsvTest, CellsOfSpecialValues)
{
    // Every case starts from Entry("Meier") with the table emptied, so rawLine always describes
    // the single data row.
    const std::vector<CellCase> cases = {
        {"double quote in the pilot name",
         [](TVantorelEintrag &e) { e.Pilot = QStringLiteral("Meier \"Hansi\" Hans"); },
         {},
         QStringLiteral("PilotenName"),
         QStringLiteral("Meier \"Hansi\" Hans"),
         "\"Meier \"\"Hansi\"\" Hans\";05.03.2024;14:05:09;14:35:00;\"Easy Glider\";\"0, 2\";"
         "\"1\";\"1\";\"Wiese\";\"0, 1\";\"7\";;False;True;False;True;\r\n"},
        {"notes with a line break span two lines in one cell",
         [](TVantorelEintrag &e) { e.Notizen = QStringLiteral("Start ok\r\nLandung; hart"); },
         {},
         QStringLiteral("Notizen"),
         QStringLiteral("Start ok\r\nLandung; hart"),
         "\"Meier\";05.03.2024;14:05:09;14:35:00;\"Easy Glider\";\"0, 2\";\"1\";\"1\";"
         "\"Wiese\";\"0, 1\";\"7\";\"Start ok\r\nLandung; hart\";False;True;False;True;\r\n"},
        {"null end writes the separator alone",
         {},
         QStringLiteral("update tbVantorel set Ende = NULL"),
         QStringLiteral("Ende"),
         QString(),
         "\"Meier\";05.03.2024;14:05:09;;\"Easy Glider\";\"0, 2\";\"1\";\"1\";\"Wiese\";"
         "\"0, 1\";\"7\";;False;True;False;True;\r\n"},
        {"flight director writes True unquoted",
         [](TVantorelEintrag &e) { e.istFlugleiter = true; },
         {},
         QStringLiteral("istFlugleiter"),
         QStringLiteral("True"),
         "\"Meier\";05.03.2024;14:05:09;14:35:00;\"Flugleiter\";\"0, 2\";\"1\";\"1\";"
         "\"Wiese\";\"0, 1\";\"7\";;True;True;False;True;\r\n"},
        {"empty code sets write empty cells",
         [](TVantorelEintrag &e) {
             // With both code sets empty, the expected line shows nothing between the separators,
             // not an empty quoted pair. The check on Aufstiegsort shows the later cells are still
             // in their columns.
             e.ModellTypCodes = {};
             e.FrequenzCodes = {};
         },
         {},
         QStringLiteral("Aufstiegsort"),
         QStringLiteral("Wiese"),
         "\"Meier\";05.03.2024;14:05:09;14:35:00;\"Easy Glider\";;\"1\";\"1\";\"Wiese\";;"
         "\"7\";;False;True;False;True;\r\n"},
        {"a null start still fills both of its cells",
         {},
         QStringLiteral("update tbVantorel set Start = NULL"),
         QStringLiteral("Beginn"),
         QString(),
         "\"Meier\";;;14:35:00;\"Easy Glider\";\"0, 2\";\"1\";\"1\";\"Wiese\";\"0, 1\";\"7\";;"
         "False;True;False;True;\r\n"},
        {"Windows-1252 characters stay single bytes",
         [](TVantorelEintrag &e) {
             // These characters fit Windows-1252, so the file stays cp1252 with one byte per
             // character and no byte-order mark, as the rawLine bytes show.
             e.Pilot = QStringLiteral("Müller");
             e.Notizen = QStringLiteral("Akku 5 € – neu");
         },
         {},
         QStringLiteral("Notizen"),
         QStringLiteral("Akku 5 € – neu"),
         "\"M\xFCller\";05.03.2024;14:05:09;14:35:00;\"Easy Glider\";\"0, 2\";\"1\";\"1\";"
         "\"Wiese\";\"0, 1\";\"7\";\"Akku 5 \x80 \x96 neu\";False;True;False;True;\r\n"},
    };
    // The cases run in one test, so each iteration must reset all the state it depends on.
    for (const CellCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing every row means the export holds exactly this case's entry.
        db.Connection().ExecSQL(QStringLiteral("delete from tbVantorel"));
        TVantorelEintrag entry = Entry(QStringLiteral("Meier"));
        // The empty std::function for the NULL cases must not be called, hence the check.
        if (c.change)
            c.change(entry);
        Save(entry);
        // The SQL runs after Save, so it overrides what the entry object stored. That gives NULL
        // Start or Ende values, which the cases expect as empty cells.
        if (!c.sqlAfterSave.isEmpty())
            db.Connection().ExecSQL(c.sqlAfterSave);
        // The same path is reused on every iteration; each export replaces the file from the
        // previous case.
        const QString path = ExportPath(QStringLiteral("fall.CSV"));
        ASSERT_TRUE(ExportEntries(path));

        const QByteArray bytes = ReadBytes(path);
        const QByteArray heading = (EntryHeading() + QStringLiteral("\r\n")).toLatin1();
        ASSERT_TRUE(bytes.startsWith(heading));
        // mid() drops the heading bytes, so rawLine is compared with everything after the heading,
        // including the final CRLF.
        EXPECT_EQ(bytes.mid(heading.size()), c.rawLine);

        const CsvContent csv = ReadCsv(path);
        EXPECT_EQ(csv.encoding, QStringLiteral("cp1252"));
        ASSERT_EQ(csv.rows.size(), 2);
        // A data row with the heading's cell count shows that the quoted ";" and line breaks in
        // the notes did not split the cell or the row.
        EXPECT_EQ(csv.rows[1].size(), csv.rows[0].size());
        const qsizetype column = csv.Column(c.heading);
        ASSERT_GE(column, 0);
        // value() gives a null QString when out of range, and the null cases expect QString().
        // QString compares null and empty as equal, so an empty parsed cell matches.
        EXPECT_EQ(csv.rows[1].value(column), c.cell);
    }
}

TEST_F(ExporterCsvTest, TextCp1252CannotHoldMakesTheWholeFileUtf8WithMark)
{
    // This name holds characters that cp1252 cannot encode. That one row makes the whole file
    // UTF-8, including the heading and the "Müller" row that would fit cp1252.
    TVantorelEintrag first = Entry(QStringLiteral("Łukasz Wiśniewski"));
    Save(first);
    TVantorelEintrag second = Entry(QStringLiteral("Müller"));
    // The start is moved later so that ordering by Start puts this entry second, matching rows[2]
    // below.
    second.Start += 1;
    second.Notizen = QStringLiteral("5 € ✈");
    Save(second);
    const QString path = ExportPath(QStringLiteral("utf8.CSV"));
    ASSERT_TRUE(ExportEntries(path));

    const QByteArray bytes = ReadBytes(path);
    // The file must begin with the UTF-8 byte-order mark, which is what makes the reader choose
    // utf-8-sig.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // No '?' anywhere shows that no character was replaced for lack of an encoding.
    EXPECT_FALSE(bytes.contains('?'));
    const CsvContent csv = ReadCsv(path);
    EXPECT_EQ(csv.encoding, QStringLiteral("utf-8-sig"));
    ASSERT_EQ(csv.rows.size(), 3);
    EXPECT_EQ(csv.rows[0].value(0), QStringLiteral("PilotenName"));
    EXPECT_EQ(csv.rows[1].value(0), QStringLiteral("Łukasz Wiśniewski"));
    EXPECT_EQ(csv.rows[2].value(0), QStringLiteral("Müller"));
    EXPECT_EQ(csv.rows[2].value(csv.Column(QStringLiteral("Notizen"))), QStringLiteral("5 € ✈"));
}

// A file far longer than one piece of the writer: the encoding is decided by
// all rows, also when the one character cp1252 cannot hold comes last.
TEST_F(ExporterCsvTest, LongFileIsEncodedByAllItsRows)
{
    // 2000 rows make the file far larger than one write piece, so the encoding choice must cover
    // rows written long after the first.
    constexpr int kRows = 2000; // about 300 KB
    // The saves are grouped in one transaction and committed before the export reads the table.
    DbTransaction transaction(db.Connection());
    for (int i = 0; i < kRows; ++i) {
        TVantorelEintrag entry = Entry(QStringLiteral("Müller %1").arg(i));
        // Each row gets a distinct, increasing start, so the export order equals the save order.
        // That order is checked through "Müller 0" first and "Müller 1999" last.
        entry.Start += i / 1440.0;
        Save(entry);
    }
    transaction.Commit();
    const struct {
        const char *name;
        QString lastNotes;
        QString encoding;
    } cases[] = {{"cp1252 throughout", QStringLiteral("Böe"), QStringLiteral("cp1252")},
                 {"last row needs UTF-8", QStringLiteral("Böe ✈"), QStringLiteral("utf-8-sig")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The row with the highest ID is the last one saved and has the latest start, so the notes
        // that decide the encoding sit in the file's final line.
        db.Connection().ExecSQL(
            QStringLiteral("update tbVantorel set Notizen = '%1' where ID = (select max(ID) from tbVantorel)")
                .arg(c.lastNotes));
        const QString path = ExportPath(QStringLiteral("lang.CSV"));
        ASSERT_TRUE(ExportEntries(path));
        const CsvContent csv = ReadCsv(path);
        EXPECT_EQ(csv.encoding, c.encoding);
        // One heading row plus 2000 data rows gives 2001 parsed rows.
        ASSERT_EQ(csv.rows.size(), kRows + 1);
        EXPECT_EQ(csv.rows[1].value(0), QStringLiteral("Müller 0"));
        EXPECT_EQ(csv.rows[kRows].value(0), QStringLiteral("Müller %1").arg(kRows - 1));
        EXPECT_EQ(csv.rows[kRows].value(csv.Column(QStringLiteral("Notizen"))), c.lastNotes);
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// A real full file system (a small tmpfs, mounted when the tests run as
// root): the message names the system's reason, and no file is left.
TEST_F(ExporterCsvTest, FullDiskShowsTheSystemsReasonAndLeavesNoFile)
{
    const QString mountPoint = work.File(QStringLiteral("klein"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // Mounting needs root. When the mount fails, the test is skipped rather than failed.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                    QStringLiteral("-o"), QStringLiteral("size=64k"),
                                                    QStringLiteral("tmpfs"), mountPoint}) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (not root?)";
    // The destructor unmounts on every way out of the test, including a failing ASSERT. It is
    // created only after a successful mount, so a skipped test never runs umount.
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{mountPoint};

    DbTransaction transaction(db.Connection());
    // Each row carries 100 notes characters, so 1000 rows need at least 100,000 bytes. That is
    // more than the 65,536-byte filesystem can hold, so the write must fail partway.
    for (int i = 0; i < 1000; ++i) {
        TVantorelEintrag entry = Entry(QStringLiteral("Pilot %1").arg(i));
        entry.Start += i / 1440.0;
        entry.Notizen = QString(100, u'n');
        Save(entry);
    }
    transaction.Commit();
    const QString path = QDir(mountPoint).filePath(QStringLiteral("voll.CSV"));
    // Running out of space must make the export return false, not report success with a cut-off
    // file.
    EXPECT_FALSE(ExportEntries(path));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    // The single message ends with the operating system's own error text for a full device.
    EXPECT_TRUE(dialogs.Messages().first().endsWith(QStringLiteral("No space left on device")))
        << dialogs.Messages().first().toStdString();
    // The partly written file must be gone from the small filesystem afterwards.
    EXPECT_TRUE(FolderIsEmpty(mountPoint));
}

TEST_F(ExporterCsvTest, ExistingFileIsReplaced)
{
    const QString path = ExportPath(QStringLiteral("alt.CSV"));
    // 5000 bytes of old content are longer than the new file. Any leftover byte would make the
    // file differ from the bare heading line.
    WriteBytes(path, QByteArray(5000, 'x'));
    ASSERT_TRUE(ExportEntries(path));
    EXPECT_EQ(ReadBytes(path), (EntryHeading() + QStringLiteral("\r\n")).toLatin1());
}

TEST_F(ExporterCsvTest, UnwritableFileShowsTheErrorAndLeavesNoFile)
{
    // The folder "fehlt" does not exist, so the file cannot be opened for writing.
    const QString path = work.File(QStringLiteral("fehlt/eintrag.CSV"));
    EXPECT_FALSE(ExportEntries(path));
    // A failed open must not leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    // The message starts with this fixed German prefix and is followed by the error detail.
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Schreiben einer CSV: ")))
        << dialogs.Messages().first().toStdString();
}

TEST_F(ExporterCsvTest, ErrorOnAWorkerIsShownBeforeTheWriterReturns)
{
    // done is written on the worker and read on the main thread, so it is atomic. written and
    // shownOnReturn are read only after join(), which orders those accesses.
    std::atomic<bool> done = false;
    bool written = true;
    qsizetype shownOnReturn = -1;
    std::thread worker([&] {
        written = ExportEntries(work.File(QStringLiteral("fehlt/eintrag.CSV")));
        // The message count is taken right after the exporter returns, still on the worker. A
        // value of 1 proves the message was already shown when the call ended, not queued for
        // later.
        shownOnReturn = dialogs.Messages().size();
        done = true;
    });
    // The main thread keeps processing events while it waits. Showing a message that needs the
    // main thread's event loop can then finish instead of blocking the worker forever.
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(shownOnReturn, 1);
}

TEST_F(ExporterCsvTest, IsEmptyValue)
{
    // Only a null variant, a null string and an empty string count as empty. A space, a numeric
    // zero, 0.0 and the text "False" are values and are written.
    const struct {
        QVariant value;
        bool empty;
    } cases[] = {
        {QVariant(), true},
        {QVariant(QString()), true},
        {QVariant(QStringLiteral("")), true},
        {QVariant(QStringLiteral(" ")), false},
        {QVariant(qlonglong(0)), false},
        {QVariant(0.0), false},
        {QVariant(QStringLiteral("False")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVantorelExporter::IsEmptyValue(c.value), c.empty) << c.value.typeName();
}

// --- master-data files ----------------------------------------------------------

TEST_F(ExporterCsvTest, PilotsFileWithoutIdAndSignature)
{
    TPilot pilot;
    pilot.Name = QStringLiteral("Meier");
    pilot.VorName = QStringLiteral("Hans");
    pilot.hatSchulungsnachweis = true;
    pilot.Unterschrift = QByteArray("PNG-pilot-signature");
    // The pilot gets a signature so the test can show that the file leaves it out, along with the
    // ID.
    ASSERT_TRUE(pilot.Save(db.tbSteuerer()));

    TExportResultRec result;
    // ExportStammdaten takes the set of kinds to write and appends the path of each file it
    // creates to result.CreatedFiles.
    ASSERT_TRUE(exporter.ExportStammdaten({sa_Pilot}, db.Connection(), result));
    const QString path = ExportPath(QStringLiteral("Vantorel_Piloten.qlw"));
    EXPECT_EQ(result.CreatedFiles, QStringList{path});
    // Pilot files use the same rules as the entry CSV: text cells quoted, the boolean bare, and a
    // trailing ";" and CRLF on each line.
    EXPECT_EQ(ReadBytes(path), QByteArray("Name;VorName;hatSchulungsnachweis;\r\n"
                                          "\"Meier\";\"Hans\";True;\r\n"));
    const CsvContent csv = ReadCsv(path);
    ASSERT_EQ(csv.rows.size(), 2);
    EXPECT_EQ(csv.rows[1], QStringList({"Meier", "Hans", "True", ""}));
}

TEST_F(ExporterCsvTest, ModelsFileQuotesCodeHeadingsWithoutLegends)
{
    TFlugmodell model;
    model.SetModellBezeichnung(QStringLiteral("Easy Glider"));
    model.ModellTypCodes = {fmt_Motorflugzeug, fmt_Segler};
    model.MotorTypCodes = {mt_Elektrisch};
    model.GewichtsKlasse = gk_bis_2kg;
    model.Frequenz = f_2400MHz;
    model.Kanal = QStringLiteral("7");
    model.Registriernummer = QStringLiteral("DEU-RCX-123");
    ASSERT_TRUE(model.Save(db.tbFlugmodelle()));

    TExportResultRec result;
    ASSERT_TRUE(exporter.ExportStammdaten({sa_Modell}, db.Connection(), result));
    const QString path = ExportPath(QStringLiteral("Vantorel_Modelle.qlw"));
    EXPECT_EQ(result.CreatedFiles, QStringList{path});
    // Here the two multi-code headings are quoted but carry no legend. GewichtsKlasse and Frequenz
    // are single codes written as quoted numbers: bis 2kg gives "1" and 2.4 GHz gives "0".
    EXPECT_EQ(ReadBytes(path),
              QByteArray("Bezeichnung;\"ModellTypCodes\";\"MotorTypCodes\";GewichtsKlasse;"
                         "Frequenz;Kanal;Registriernummer;\r\n"
                         "\"Easy Glider\";\"0, 1\";\"1\";\"1\";\"0\";\"7\";\"DEU-RCX-123\";\r\n"));
    const CsvContent csv = ReadCsv(path);
    ASSERT_EQ(csv.rows.size(), 2);
    EXPECT_EQ(csv.rows[0].value(1), QStringLiteral("ModellTypCodes"));
    EXPECT_EQ(csv.rows[1],
              QStringList({"Easy Glider", "0, 1", "1", "1", "0", "7", "DEU-RCX-123", ""}));
}

// Latitude and longitude are written with the decimal separator of the current format settings. Up
// to 15 significant digits are kept: 48.12345678901234567 becomes "48,1234567890123", which is 2
// integer plus 13 fraction digits.
TEST_F(ExporterCsvTest, SitesFileWritesCoordinatesWithTheUsersDecimalSeparator)
{
    const struct {
        const char *name;
        FormatSettings settings;
        double latitude;
        double longitude;
        QByteArray row;
    } cases[] = {
        {"German", FormatSettings::German(), 48.123456, 9.5,
         "\"Wiese\";\"Hauptstr. 1\";\"72070\";\"T\xFC"
         "bingen\";\"48,123456\";\"9,5\";\r\n"},
        {"US", FormatSettings::US(), 48.123456, 9.5,
         "\"Wiese\";\"Hauptstr. 1\";\"72070\";\"T\xFC"
         "bingen\";\"48.123456\";\"9.5\";\r\n"},
        {"15 significant digits", FormatSettings::German(), 48.12345678901234567, -9.25,
         "\"Wiese\";\"Hauptstr. 1\";\"72070\";\"T\xFC"
         "bingen\";\"48,1234567890123\";"
         "\"-9,25\";\r\n"},
        {"no coordinates", FormatSettings::German(), 0, 0,
         "\"Wiese\";\"Hauptstr. 1\";\"72070\";\"T\xFC"
         "bingen\";;;\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A second GermanFormats with this case's settings lives for the loop iteration. The
        // export below therefore sees the German or US separator of the case.
        GermanFormats formats(c.settings);
        // Each case empties the sites table, so the file holds only this case's site.
        db.Connection().ExecSQL(QStringLiteral("delete from tbOrte"));
        TOrt site;
        site.SetOrtsName(QStringLiteral("Wiese"));
        site.Strasse = QStringLiteral("Hauptstr. 1");
        site.Plz = QStringLiteral("72070");
        site.Ort = QStringLiteral("Tübingen");
        site.Latitude = c.latitude;
        site.Longitude = c.longitude;
        ASSERT_TRUE(site.Save(db.tbOrte()));

        TExportResultRec result;
        ASSERT_TRUE(exporter.ExportStammdaten({sa_Ort}, db.Connection(), result));
        const QString path = ExportPath(QStringLiteral("Vantorel_Orte.qlw"));
        EXPECT_EQ(ReadBytes(path),
                  QByteArray("Bezeichnung;Strasse;Plz;Ort;Latitude;Longitude;\r\n") + c.row);
        const CsvContent csv = ReadCsv(path);
        ASSERT_EQ(csv.rows.size(), 2);
        // The site's town name reads back intact, which shows cp1252 was used for the non-ASCII
        // character.
        EXPECT_EQ(csv.rows[1].value(3), QStringLiteral("Tübingen"));
    }
}

// The kinds are passed in the order Modell, None, Pilot, Ort, but the files are written and listed
// as Orte, Piloten, Modelle. sa_None writes nothing.
TEST_F(ExporterCsvTest, AllKindsAreWrittenAndListedInFixedOrder)
{
    TPilot pilot;
    pilot.Name = QStringLiteral("Meier");
    ASSERT_TRUE(pilot.Save(db.tbSteuerer()));

    TExportResultRec result;
    // A path already in the result must stay first; new files are appended after it.
    result.CreatedFiles << QStringLiteral("/schon/da.PDF");
    ASSERT_TRUE(
        exporter.ExportStammdaten({sa_Modell, sa_None, sa_Pilot, sa_Ort}, db.Connection(), result));
    EXPECT_EQ(
        result.CreatedFiles,
        QStringList({QStringLiteral("/schon/da.PDF"), ExportPath("Vantorel_Orte.qlw"),
                     ExportPath("Vantorel_Piloten.qlw"), ExportPath("Vantorel_Modelle.qlw")}));
    // Empty tables give their heading line alone.
    EXPECT_EQ(ReadBytes(ExportPath("Vantorel_Orte.qlw")),
              QByteArray("Bezeichnung;Strasse;Plz;Ort;Latitude;Longitude;\r\n"));
    // The pilots table holds one row, so the parsed file has the heading plus one data row.
    EXPECT_EQ(ReadCsv(ExportPath("Vantorel_Piloten.qlw")).rows.size(), 2);

    TExportResultRec none;
    // A request with only sa_None still succeeds and creates no file.
    ASSERT_TRUE(exporter.ExportStammdaten({sa_None}, db.Connection(), none));
    EXPECT_TRUE(none.CreatedFiles.isEmpty());
}

TEST_F(ExporterCsvTest, FixedNamesReplaceTheFilesOfAnEarlierExport)
{
    // An old file under the fixed name must be replaced by the export, not kept beside it.
    WriteBytes(ExportPath("Vantorel_Piloten.qlw"), "alter Inhalt\r\n");
    TPilot pilot;
    pilot.Name = QStringLiteral("Meier");
    ASSERT_TRUE(pilot.Save(db.tbSteuerer()));

    TExportResultRec result;
    ASSERT_TRUE(exporter.ExportStammdaten({sa_Pilot}, db.Connection(), result));
    // Exporting twice lists the same path twice, because each run appends. The folder still holds
    // just one file under the fixed name.
    ASSERT_TRUE(exporter.ExportStammdaten({sa_Pilot}, db.Connection(), result));
    EXPECT_EQ(result.CreatedFiles, QStringList({ExportPath("Vantorel_Piloten.qlw"),
                                                ExportPath("Vantorel_Piloten.qlw")}));
    EXPECT_EQ(QDir(exportDir).entryList(QDir::Files), QStringList{"Vantorel_Piloten.qlw"});
    // With no first name set, the VorName cell is empty and unquoted, and the unset flag is
    // written False.
    EXPECT_EQ(ReadBytes(ExportPath("Vantorel_Piloten.qlw")),
              QByteArray("Name;VorName;hatSchulungsnachweis;\r\n\"Meier\";;False;\r\n"));
}

TEST_F(ExporterCsvTest, OldFileThatCannotBeDeletedRaisesAndStopsTheKindsAfterIt)
{
    // A folder of that name cannot be removed as a file.
    ASSERT_TRUE(QDir(exportDir).mkpath(QStringLiteral("Vantorel_Piloten.qlw/inhalt")));
    TExportResultRec result;
    // The Orte file is written first. The pilots file cannot replace the folder of its name, and
    // the resulting exception leaves the call.
    EXPECT_THROW(exporter.ExportStammdaten({sa_Ort, sa_Pilot, sa_Modell}, db.Connection(), result),
                 std::exception);
    // Orte, written before the failure, stays listed. Modelle, which comes after Piloten in the
    // fixed order, is never written.
    EXPECT_EQ(result.CreatedFiles, QStringList{ExportPath("Vantorel_Orte.qlw")});
    EXPECT_FALSE(QFileInfo::exists(ExportPath("Vantorel_Modelle.qlw")));
}

TEST_F(ExporterCsvTest, MissingExportFolderShowsOneMessagePerKindAndListsNothing)
{
    // This exporter points at an export folder that does not exist.
    TVantorelExporter lost(work.Path(), work.File(QStringLiteral("gibt/es/nicht")));
    TExportResultRec result;
    // Unlike a blocked old file, a missing folder does not throw and the call still returns true.
    // Each of the two kinds shows its own message and adds no path.
    EXPECT_TRUE(lost.ExportStammdaten({sa_Ort, sa_Pilot}, db.Connection(), result));
    EXPECT_TRUE(result.CreatedFiles.isEmpty());
    ASSERT_EQ(dialogs.Messages().size(), 2);
    for (const QString &message : dialogs.Messages())
        EXPECT_TRUE(message.startsWith(QStringLiteral("Fehler beim Schreiben einer CSV: ")));
}

} // namespace
