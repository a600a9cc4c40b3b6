// The QLV exchange file, written from a real logbook database and checked by
// independent readers: xmllint for well-formedness, Python's ElementTree for
// the content and its expat parser for the CDATA sections.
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
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

// --- independent readers ------------------------------------------------------

// Prints the document as JSON: the root, and per entry its column elements
// with attributes in document order, text, child count and the number of
// CDATA sections the text came in.
const char *const kXmlReader = R"PY(
import json, sys, xml.etree.ElementTree as ET, xml.parsers.expat
path = sys.argv[1]
root = ET.parse(path).getroot()
sections = []
depth = [0]
def start(name, attrs):
    depth[0] += 1
    if depth[0] == 3:
        sections.append(0)
def end(name):
    depth[0] -= 1
def start_cdata():
    if depth[0] == 3:
        sections[-1] += 1
parser = xml.parsers.expat.ParserCreate()
parser.StartElementHandler = start
parser.EndElementHandler = end
parser.StartCdataSectionHandler = start_cdata
with open(path, 'rb') as f:
    parser.ParseFile(f)
counts = iter(sections)
entries = []
for entry in root:
    cols = [{'name': col.tag, 'attrs': [[k, v] for k, v in col.attrib.items()],
             'text': col.text or '', 'children': len(col), 'cdata': next(counts)}
            for col in entry]
    entries.append({'tag': entry.tag, 'attrs': len(entry.attrib), 'cols': cols})
print(json.dumps({'root': root.tag, 'attrs': len(root.attrib),
                  'text': (root.text or '').strip(), 'entries': entries}))
)PY";

// One column element as the Python reader reports it. Attributes stay as ordered key/value pairs
// so tests can check that Typ comes first. Text is empty when the element has none. The last two
// fields count child elements and the CDATA sections the text arrived in.
struct XmlColumn {
    QString name;
    QList<QPair<QString, QString>> attrs;
    QString text;
    int children = 0;
    int cdata = 0;

    // Returns the value of the first attribute with that key, or an empty string when there is
    // none. A missing attribute and an empty one therefore look alike, and the Codes count in
    // CodeElementsCarryTheirLegends relies on that.
    QString Attr(const QString &key) const
    {
        for (const auto &[k, v] : attrs)
            if (k == key)
                return v;
        return {};
    }
};

// One entry element: its tag, only the number of its attributes, and its column elements in
// document order.
struct XmlEntry {
    QString tag;
    int attrs = 0;
    QList<XmlColumn> cols;

    // A linear search that returns the first column of that name. When there is none it records a
    // non-fatal failure and returns a default column. The caller's later expectations then fail
    // against empty text and zero counts instead of the test stopping.
    XmlColumn Col(const QString &name) const
    {
        for (const XmlColumn &col : cols)
            if (col.name == name)
                return col;
        ADD_FAILURE() << "no element " << name.toStdString();
        return {};
    }
};

// The root's tag, its attribute count, its text (already stripped by the reader) and its entries
// in document order.
struct XmlContent {
    QString root;
    int attrs = 0;
    QString text;
    QList<XmlEntry> entries;
};

// Waits with no timeout. ok is true only for a normal exit with code 0; a program that cannot
// start also fails the wait. Any output on stderr is reported as a failure even when ok stays
// true. Stdout is returned in every case.
QByteArray RunTool(const QString &program, const QStringList &args, bool *ok)
{
    QProcess process;
    process.start(program, args);
    *ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    const QByteArray errors = process.readAllStandardError();
    if (!*ok || !errors.isEmpty())
        ADD_FAILURE() << program.toStdString() << ": " << errors.toStdString();
    return process.readAllStandardOutput();
}

// `xmllint --noout` prints nothing for a good document, so only the exit status decides and stdout
// is dropped.
bool WellFormed(const QString &path)
{
    bool ok = false;
    RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &ok);
    return ok;
}

// Runs the script with `python3 -c`, which puts the path in `sys.argv[1]`. The expat pass counts
// CDATA starts per depth-3 element (root 1, entry 2, column 3). Those counts are consumed in the
// same order as ElementTree visits columns, so the nth column gets the nth count. On a tool
// failure the content stays empty, so entry-count checks fail next. Keys missing from the JSON
// become empty strings or zero.
XmlContent ReadXml(const QString &path)
{
    bool ok = false;
    const QByteArray output =
        RunTool(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kXmlReader), path}, &ok);
    XmlContent content;
    if (!ok)
        return content;
    const QJsonObject json = QJsonDocument::fromJson(output).object();
    content.root = json.value(QStringLiteral("root")).toString();
    content.attrs = json.value(QStringLiteral("attrs")).toInt();
    content.text = json.value(QStringLiteral("text")).toString();
    for (const QJsonValue &e : json.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject entryJson = e.toObject();
        XmlEntry entry;
        entry.tag = entryJson.value(QStringLiteral("tag")).toString();
        entry.attrs = entryJson.value(QStringLiteral("attrs")).toInt();
        for (const QJsonValue &c : entryJson.value(QStringLiteral("cols")).toArray()) {
            const QJsonObject colJson = c.toObject();
            XmlColumn col;
            col.name = colJson.value(QStringLiteral("name")).toString();
            // Each attribute arrives as a two-element array [key, value], in the order
            // ElementTree's attrib dict holds them, which is document order.
            for (const QJsonValue &a : colJson.value(QStringLiteral("attrs")).toArray())
                col.attrs.append({a.toArray().at(0).toString(), a.toArray().at(1).toString()});
            col.text = colJson.value(QStringLiteral("text")).toString();
            col.children = colJson.value(QStringLiteral("children")).toInt();
            col.cdata = colJson.value(QStringLiteral("cdata")).toInt();
            entry.cols.append(col);
        }
        content.entries.append(entry);
    }
    return content;
}

// Gives an empty array when the file cannot be opened, so the byte checks that follow fail rather
// than crash.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The raw text between the start tag and the end tag of the first element
// of that name (start tag given whole, attributes included).
QByteArray RawContent(const QByteArray &document, const QByteArray &startTag,
                      const QByteArray &endTag)
{
    // No match gives an empty result, which the line-count assertions then reject.
    const qsizetype from = document.indexOf(startTag);
    if (from < 0)
        return {};
    // Content starts right after the whole start tag: a 34-byte tag found at offset 100 gives
    // begin 134.
    const qsizetype begin = from + startTag.size();
    // If the end tag is not found, indexOf yields -1, the length goes negative, and mid returns
    // everything from begin to the end of the document.
    return document.mid(begin, document.indexOf(endTag, begin) - begin);
}

// The file must begin with exactly these bytes; startsWith allows no byte-order mark or whitespace
// before them.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// --- fixture --------------------------------------------------------------------

class ExporterXmlTest : public ::testing::Test {
  protected:
    // A fatal assertion in SetUp skips the test body when the database has no connection.
    void SetUp() override { ASSERT_TRUE(db.HasConnection()); }

    // An entry of 5 March 2024, 14:05:09 to 14:35:00, with every field set
    // but the signature.
    static TVantorelEintrag Entry(const QString &pilot, bool imported = false)
    {
        // The flag given to the constructor is what the wurdeImportiert element reports, and it
        // decides whether a normal export leaves the entry out.
        TVantorelEintrag entry(imported);
        entry.SteuererID = 3;
        entry.ModellID = 4;
        entry.OrtID = 5;
        entry.Pilot = pilot;
        entry.Start = EncodeDateTime(2024, 3, 5, 14, 5, 9);
        entry.Ende = EncodeDateTime(2024, 3, 5, 14, 35, 0);
        entry.SetModellbezeichnung(QStringLiteral("Easy Glider"));
        // The tests read these codes back as "0, 2", "1", "1" and "0, 1", which match the legends
        // checked in CodeElementsCarryTheirLegends.
        entry.ModellTypCodes = {fmt_Motorflugzeug, fmt_Hubschrauber};
        entry.MotorTypCodes = {mt_Elektrisch};
        entry.GewichtsCodes = {gk_bis_2kg};
        entry.FrequenzCodes = {f_2400MHz, f_35MHz};
        entry.Kanal = QStringLiteral("7");
        entry.Aufstiegsort = QStringLiteral("Wiese");
        entry.hatSchulungsnachweis = true;
        return entry;
    }

    // gtest's fatal assertions return only from the current function. A failed save therefore ends
    // this helper, not the calling test.
    void Save(TVantorelEintrag &entry) { ASSERT_TRUE(entry.Save(db.tbVantorel())); }

    // The exchange file of the whole table by start, as the export run
    // writes it from its selection.
    bool Export(bool isBackUp = false)
    {
        // The cursor covers the whole table ordered by Start, so entries appear in start order.
        // The expected pilot lists in ImportedEntriesTravelOnlyInABackup depend on that order.
        TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
        cursor.SetOrder(QStringLiteral("order by Start"));
        return exporter.ExportAsXML(cursor, path, isBackUp);
    }

    // Exports and reads back the one entry the table holds.
    XmlEntry ExportOne()
    {
        // Uses EXPECT so that a failed export or parse still reaches the entry count. A wrong
        // count returns a default entry, whose Col lookups then record their own failures.
        EXPECT_TRUE(Export());
        EXPECT_TRUE(WellFormed(path));
        const XmlContent xml = ReadXml(path);
        if (xml.entries.size() != 1) {
            ADD_FAILURE() << "entries: " << xml.entries.size();
            return {};
        }
        return xml.entries.first();
    }

    // Members are initialised in declaration order, and path and exporter both use work, so work
    // must stay declared before them. dialogs collects the messages shown during a test.
    TempWorkDir work;
    GermanFormats german;
    RecordingDialogs dialogs;
    TVantorelDBManager db;
    QString path = work.File(QStringLiteral("Vantorel_050324_abc.QLV"));
    TVantorelExporter exporter{work.Path(), work.Path()};
};

// --- tests ----------------------------------------------------------------------

TEST_F(ExporterXmlTest, EmptySelectionGivesTheDeclarationAndAnEmptyRoot)
{
    // An empty table is not an error: the export still succeeds.
    ASSERT_TRUE(Export());
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith(kDeclaration)) << bytes.left(60).toStdString();
    EXPECT_TRUE(WellFormed(path));
    const XmlContent xml = ReadXml(path);
    EXPECT_EQ(xml.root, QStringLiteral("Vantorel"));
    EXPECT_EQ(xml.attrs, 0);
    // The reader strips the root's text, so line breaks between the tags count as empty.
    EXPECT_EQ(xml.text, QString());
    EXPECT_TRUE(xml.entries.isEmpty());
    // A successful export shows no message.
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// The ids that Entry sets (3, 4 and 5) must not appear as elements. istGueltig reads True and
// Unterschrift is empty although Entry sets neither.
TEST_F(ExporterXmlTest, ColumnElementsInTableOrderWithoutIds)
{
    TVantorelEintrag entry = Entry(QStringLiteral("Meier, Hans"));
    Save(entry);
    const XmlEntry e = ExportOne();

    EXPECT_EQ(e.tag, QStringLiteral("Eintrag"));
    EXPECT_EQ(e.attrs, 0);
    const struct {
        const char *name;
        const char *typ;
        const char *text;
    } expected[] = {
        {"PilotenName", "Text", "Meier, Hans"},
        {"Start", "DateTime", "05.03.2024 14:05:09"},
        {"Ende", "DateTime", "05.03.2024 14:35:00"},
        {"Modellbezeichnung", "Text", "Easy Glider"},
        {"ModellTypCodes", "Text", "0, 2"},
        {"MotorTypCodes", "Text", "1"},
        {"Gewichtsklassen", "Text", "1"},
        {"Aufstiegsort", "Text", "Wiese"},
        {"FrequenzCodes", "Text", "0, 1"},
        {"Kanal", "Text", "7"},
        {"Notizen", "Text", ""},
        {"istFlugleiter", "Boolean", "False"},
        {"hatSchulungsnachweis", "Boolean", "True"},
        {"wurdeImportiert", "Boolean", "False"},
        {"istGueltig", "Boolean", "True"},
        {"Unterschrift", "Blob", ""},
    };
    // Checking the size first keeps `expected[i]` in range inside the loop.
    ASSERT_EQ(e.cols.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < e.cols.size(); ++i) {
        const XmlColumn &col = e.cols[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(col.name, QString::fromLatin1(expected[i].name));
        // Stops at the first column without attributes, before first() is called on an empty list.
        ASSERT_FALSE(col.attrs.isEmpty());
        EXPECT_EQ(col.attrs.first(),
                  qMakePair(QStringLiteral("Typ"), QString::fromLatin1(expected[i].typ)));
        EXPECT_EQ(col.text, QString::fromLatin1(expected[i].text));
        EXPECT_EQ(col.children, 0);
        EXPECT_EQ(col.cdata, 0);
    }
}

// Only the four code columns carry a second attribute, Codes, holding the legend for their values.
TEST_F(ExporterXmlTest, CodeElementsCarryTheirLegends)
{
    TVantorelEintrag entry = Entry(QStringLiteral("Meier"));
    Save(entry);
    const XmlEntry e = ExportOne();

    const struct {
        const char *name;
        const char *legend;
    } expected[] = {
        {"ModellTypCodes", "0->Motorflugzeug, 1->Segler, 2->Hubschrauber, 3->Multikopter, "
                           "4->Luftschiff, 5->Ballon, 6->Gleitschirm, 7->Rakete"},
        {"MotorTypCodes", "0-Ohne, 1-Elektrisch, 2-Verbrenner, 3-Turbine, 4-Raketenantrieb"},
        {"Gewichtsklassen", "0->bis 250g, 1->bis 2kg, 2->bis 12kg, 3->bis 25kg, 4->bis 150kg"},
        {"FrequenzCodes", "0->2.4Ghz, 1->35MHz, 2->40MHz, 3->868MHz, 4->1900MHz, 5->5000MHz, "
                          "6->5.8Ghz, 7->Sonstige"},
    };
    for (const auto &c : expected) {
        SCOPED_TRACE(c.name);
        const XmlColumn col = e.Col(QString::fromLatin1(c.name));
        // Exactly two attributes, Typ first and Codes second.
        ASSERT_EQ(col.attrs.size(), 2);
        EXPECT_EQ(col.attrs[0].first, QStringLiteral("Typ"));
        EXPECT_EQ(col.attrs[1], qMakePair(QStringLiteral("Codes"), QString::fromLatin1(c.legend)));
    }
    EXPECT_EQ(e.Col(QStringLiteral("FrequenzCodes")).text, QStringLiteral("0, 1"));
    int withCodes = 0;
    for (const XmlColumn &col : e.cols)
        withCodes += col.Attr(QStringLiteral("Codes")).isEmpty() ? 0 : 1;
    // Every other column must lack a non-empty Codes attribute.
    EXPECT_EQ(withCodes, 4);
}

// The start offsets put the imported entry between the two own ones. A normal export must
// therefore drop the middle pilot, while a backup keeps all three in order.
TEST_F(ExporterXmlTest, ImportedEntriesTravelOnlyInABackup)
{
    TVantorelEintrag own1 = Entry(QStringLiteral("Anna"));
    TVantorelEintrag imported = Entry(QStringLiteral("Bernd"), true);
    imported.Start += 1.0 / 24;
    TVantorelEintrag own2 = Entry(QStringLiteral("Carl"));
    own2.Start += 2.0 / 24;
    Save(own1);
    Save(imported);
    Save(own2);

    const struct {
        bool isBackUp;
        QStringList pilots;
    } cases[] = {
        {false, {QStringLiteral("Anna"), QStringLiteral("Carl")}},
        {true, {QStringLiteral("Anna"), QStringLiteral("Bernd"), QStringLiteral("Carl")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isBackUp ? "backup" : "normal export");
        ASSERT_TRUE(Export(c.isBackUp));
        ASSERT_TRUE(WellFormed(path));
        QStringList pilots;
        for (const XmlEntry &e : ReadXml(path).entries)
            pilots << e.Col(QStringLiteral("PilotenName")).text;
        EXPECT_EQ(pilots, c.pilots);
    }

    // With only the imported entry left, a normal export still succeeds and writes no entries.
    db.Connection().ExecSQL(QStringLiteral("delete from tbVantorel where wurdeImportiert = 0"));
    ASSERT_TRUE(Export(false));
    EXPECT_TRUE(ReadXml(path).entries.isEmpty());
}

// Notes go into CDATA, and the reader reassembles the sections into one text.
TEST_F(ExporterXmlTest, NotesAsCdataWhenNotEmpty)
{
    const struct {
        const char *name;
        QString notes;
        QString text; // as an XML reader returns it
        int sections; // CDATA sections the text came in
    } cases[] = {
        {"empty", QString(), QString(), 0},
        {"line break", QStringLiteral("Start ok\nLandung hart"),
         QStringLiteral("Start ok\nLandung hart"), 1},
        // Every XML reader turns CR LF into LF, inside CDATA as well.
        {"CR LF", QStringLiteral("Start ok\r\nLandung"), QStringLiteral("Start ok\nLandung"), 1},
        {"blanks at both ends", QStringLiteral(" \t Akku leer \r\n"), QStringLiteral("Akku leer"),
         1},
        {"markup characters", QStringLiteral("<b>fett</b> & \"mehr\""),
         QStringLiteral("<b>fett</b> & \"mehr\""), 1},
        {"end of a CDATA section", QStringLiteral("a ]]> b ]]>]]> c"),
         QStringLiteral("a ]]> b ]]>]]> c"), 4},
        {"beyond Latin-1", QStringLiteral("Grüße ✈ 🛩 Łódź"),
         QStringLiteral("Grüße ✈ 🛩 Łódź"), 1},
        {"control characters XML cannot carry", QStringLiteral("vor\x01mitte\x1Fnach"),
         QStringLiteral("vormittenach"), 1},
    };
    // Each case clears the table first, so ExportOne finds exactly one entry.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db.Connection().ExecSQL(QStringLiteral("delete from tbVantorel"));
        TVantorelEintrag entry = Entry(QStringLiteral("Meier"));
        entry.Notizen = c.notes;
        Save(entry);
        const XmlColumn notes = ExportOne().Col(QStringLiteral("Notizen"));
        EXPECT_EQ(notes.text, c.text);
        EXPECT_EQ(notes.cdata, c.sections);
        EXPECT_EQ(notes.children, 0);
        if (c.notes.isEmpty()) {
            // Empty notes are written as a self-closing element with only its Typ, not as an empty
            // CDATA section.
            EXPECT_TRUE(ReadBytes(path).contains("<Notizen Typ=\"Text\"/>"));
        }
    }
}

// Texts other than the notes are entity-escaped. The reader returns text unchanged, so the trimmed
// ends of the site come from the file itself.
TEST_F(ExporterXmlTest, OtherTextsAreEscapedNotCdata)
{
    TVantorelEintrag entry = Entry(QStringLiteral("Łukasz Wiśniewski"));
    entry.Aufstiegsort = QStringLiteral("  Wiese & Hang <Nord> ");
    Save(entry);
    const XmlEntry e = ExportOne();
    EXPECT_EQ(e.Col(QStringLiteral("PilotenName")).text, QStringLiteral("Łukasz Wiśniewski"));
    const XmlColumn site = e.Col(QStringLiteral("Aufstiegsort"));
    EXPECT_EQ(site.text, QStringLiteral("Wiese & Hang <Nord>"));
    EXPECT_EQ(site.cdata, 0);
    // The raw bytes must hold entities, not CDATA, for the ampersand and the angle brackets.
    EXPECT_TRUE(ReadBytes(path).contains("Wiese &amp; Hang &lt;Nord&gt;"));
}

TEST_F(ExporterXmlTest, NullEndAndFlightDirector)
{
    TVantorelEintrag entry = Entry(QStringLiteral("Meier"));
    entry.istFlugleiter = true;
    Save(entry);
    // Set through SQL after saving, so the Start and Ende pair never passes through the entry
    // object.
    db.Connection().ExecSQL(QStringLiteral("update tbVantorel set Ende = NULL"));
    const XmlEntry e = ExportOne();
    const XmlColumn ende = e.Col(QStringLiteral("Ende"));
    // A NULL value gives empty text but keeps the Typ attribute.
    EXPECT_EQ(ende.text, QString());
    EXPECT_EQ(ende.Attr(QStringLiteral("Typ")), QStringLiteral("DateTime"));
    EXPECT_EQ(e.Col(QStringLiteral("istFlugleiter")).text, QStringLiteral("True"));
    // Entry sets "Easy Glider", yet once istFlugleiter is true the file holds "Flugleiter".
    EXPECT_EQ(e.Col(QStringLiteral("Modellbezeichnung")).text, QStringLiteral("Flugleiter"));
}

TEST_F(ExporterXmlTest, SignatureAsBase64InLinesOf76)
{
    // A fixed seed makes the 3000 bytes the same on every run. 3000 is a multiple of 3, so the
    // Base64 has no padding and is 3000 / 3 × 4 = 4000 characters long.
    QByteArray signature(3000, Qt::Uninitialized);
    QRandomGenerator random(42);
    for (char &b : signature)
        b = static_cast<char>(random.bounded(256));
    TVantorelEintrag entry = Entry(QStringLiteral("Meier"));
    entry.Unterschrift = signature;
    Save(entry);
    const XmlColumn col = ExportOne().Col(QStringLiteral("Unterschrift"));
    EXPECT_EQ(col.Attr(QStringLiteral("Typ")), QStringLiteral("Blob"));
    // The whole blob sits in a single CDATA section.
    EXPECT_EQ(col.cdata, 1);

    // The file holds 53 lines joined by CR LF: 52 of 76 characters and 48.
    const QByteArray raw =
        RawContent(ReadBytes(path), "<Unterschrift Typ=\"Blob\"><![CDATA[", "]]></Unterschrift>");
    // Splitting at LF leaves each CR at the end of its line.
    const QList<QByteArray> lines = raw.split('\n');
    ASSERT_EQ(lines.size(), 53);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        if (i + 1 < lines.size()) {
            // 76 Base64 characters plus the trailing CR. 52 × 76 = 3952, and 3952 + 48 = 4000.
            EXPECT_EQ(lines[i].size(), 77);
            EXPECT_TRUE(lines[i].endsWith('\r'));
        } else {
            EXPECT_EQ(lines[i].size(), 48);
        }
    }
    // The reader sees the same 53 lines (line ends normalised to LF) and
    // the 4,000 characters decode to the picture's bytes.
    EXPECT_EQ(col.text.split(u'\n').size(), 53);
    QString base64 = col.text;
    base64.remove(u'\n');
    EXPECT_EQ(base64.size(), 4000);
    EXPECT_EQ(QByteArray::fromBase64(base64.toLatin1()), signature);
}

// Without a signature the element is self-closing and keeps its Typ, with no CDATA.
TEST_F(ExporterXmlTest, NoSignatureGivesAnEmptyElementWithItsType)
{
    TVantorelEintrag entry = Entry(QStringLiteral("Meier"));
    Save(entry);
    const XmlColumn col = ExportOne().Col(QStringLiteral("Unterschrift"));
    EXPECT_EQ(col.text, QString());
    EXPECT_EQ(col.cdata, 0);
    EXPECT_TRUE(ReadBytes(path).contains("<Unterschrift Typ=\"Blob\"/>"));
}

// Start is written in the user's short date and long time format, and that format comes from the
// settings in force during the export.
TEST_F(ExporterXmlTest, DateTimesInTheUsersShortDateAndLongTime)
{
    const struct {
        const char *name;
        FormatSettings settings;
        TDateTime start;
        const char *text;
    } cases[] = {
        {"German", FormatSettings::German(), EncodeDateTime(2024, 3, 5, 14, 5, 9),
         "05.03.2024 14:05:09"},
        {"US", FormatSettings::US(), EncodeDateTime(2024, 3, 5, 14, 5, 9), "3/5/2024 2:05:09 PM"},
        {"midnight keeps its time", FormatSettings::German(), EncodeDateTime(2024, 3, 5, 0, 0, 0),
         "05.03.2024 00:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // These formats apply only for this iteration, replacing the fixture's German ones until
        // the object goes out of scope.
        GermanFormats formats(c.settings);
        db.Connection().ExecSQL(QStringLiteral("delete from tbVantorel"));
        TVantorelEintrag entry = Entry(QStringLiteral("Meier"));
        entry.Start = c.start;
        Save(entry);
        EXPECT_EQ(ExportOne().Col(QStringLiteral("Start")).text, QString::fromLatin1(c.text));
    }
}

// The inner scope closes the old file before the export runs. A well-formed, empty result shows
// that the 10,000 old bytes were not left behind.
TEST_F(ExporterXmlTest, ExistingFileIsReplaced)
{
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    ASSERT_TRUE(Export());
    EXPECT_TRUE(WellFormed(path));
    EXPECT_TRUE(ReadXml(path).entries.isEmpty());
}

TEST_F(ExporterXmlTest, UnwritableFileShowsTheErrorAndLeavesNoFile)
{
    TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
    // The subdirectory fehlt is never created, so the file cannot be opened for writing.
    const QString lost = work.File(QStringLiteral("fehlt/Vantorel.QLV"));
    EXPECT_FALSE(exporter.ExportAsXML(cursor, lost, false));
    EXPECT_FALSE(QFileInfo::exists(lost));
    // Exactly one message, starting with the exporter's error prefix.
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Schreiben einer XML: ")))
        << dialogs.Messages().first().toStdString();
}

} // namespace
