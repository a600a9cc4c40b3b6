// The QLV exchange-file reader: the root test and its protocol line, one
// entry per child of the root, the element texts (Booleans, dates in the
// user's and the US form, Base64 signatures), and the files of the real
// writer read back.
#include "VantorelExImportLib.h"

#include "TestSupport.h"
#include "ExchangeFileScanner.h"
#include "VantorelBasisObjects.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Fixture folder, taken from the build definition VANTOREL_FIXTURES.
const QString kFixtures = QStringLiteral(VANTOREL_FIXTURES "/import");
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// ASSERT only ends this helper; a failed write lets the caller read whatever is on disk.
void WriteBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// A file with one Eintrag element holding the given column elements.
QByteArray OneEntry(const QByteArray &columns)
{
    return kDeclaration + "<Vantorel>\n  <Eintrag>\n" + columns + "\n  </Eintrag>\n</Vantorel>\n";
}

class ImporterXmlTest : public ::testing::Test {
  protected:
    QString Write(const QByteArray &bytes, const QString &name = QStringLiteral("Export_1.qlv"))
    {
        const QString path = work.File(name);
        WriteBytes(path, bytes);
        return path;
    }

    std::unique_ptr<TListOfEintraege> Import(const QByteArray &bytes)
    {
        return importer.DoXMLImport(Write(bytes));
    }

    // The one entry of a file with the given column elements.
    std::unique_ptr<TVantorelEintrag> ImportOne(const QByteArray &columns)
    {
        // Expects exactly one entry and no protocol line, and returns a copy, because the list
        // that owns the entry is destroyed on return. If the count is wrong, a new entry is
        // returned so the caller can still dereference it.
        auto entries = Import(OneEntry(columns));
        EXPECT_EQ(entries->Count(), 1);
        EXPECT_FALSE(importer.HasProtokoll());
        if (entries->Count() != 1)
            return std::make_unique<TVantorelEintrag>(true);
        auto copy = std::make_unique<TVantorelEintrag>(*entries->Items(0));
        return copy;
    }

    // The state of an entry read from an element that supplies no known column: marked as imported
    // and valid, with every ID at -1 and every text, code set, flag and signature empty.
    static void ExpectNothingRead(const TVantorelEintrag &entry)
    {
        EXPECT_TRUE(entry.wurdeImportiert());
        EXPECT_TRUE(entry.istGueltig());
        EXPECT_EQ(entry.ID(), -1);
        EXPECT_EQ(entry.SteuererID, -1);
        EXPECT_EQ(entry.ModellID, -1);
        EXPECT_EQ(entry.OrtID, -1);
        EXPECT_EQ(entry.Pilot, QString());
        EXPECT_EQ(entry.Start, 0.0);
        EXPECT_EQ(entry.Ende, 0.0);
        EXPECT_EQ(entry.Modellbezeichnung(), QString());
        EXPECT_EQ(entry.ModellTypCodes, TFlugModellTypes{});
        EXPECT_EQ(entry.MotorTypCodes, TModellMotorTypes{});
        EXPECT_EQ(entry.GewichtsCodes, TGewichtsCodes{});
        EXPECT_EQ(entry.FrequenzCodes, TFrequenzCodes{});
        EXPECT_EQ(entry.Kanal, QString());
        EXPECT_EQ(entry.Aufstiegsort, QString());
        EXPECT_EQ(entry.Notizen, QString());
        EXPECT_FALSE(entry.istFlugleiter);
        EXPECT_FALSE(entry.hatSchulungsnachweis);
        EXPECT_TRUE(entry.Unterschrift.isEmpty());
    }

    TempWorkDir work;
    GermanFormats german;
    RecordingDialogs dialogs;
    TVantorelImporter importer;
};

// --- the importer object ----------------------------------------------------------

TEST(ImporterObjectTest, CreationAndProperties)
{
    // PinnedClock fixes the current time, so the default period bounds can be compared with it.
    const TDateTime moment = EncodeDateTime(2024, 3, 5, 14, 30, 0);
    PinnedClock clock(moment);
    TVantorelImporter importer;
    EXPECT_EQ(importer.ZeitraumVon(), moment);
    EXPECT_EQ(importer.ZeitraumBis(), moment);
    EXPECT_FALSE(importer.OnChange());
    EXPECT_EQ(importer.importPath(), QString());
    EXPECT_EQ(importer.backupPath(), QString());
    EXPECT_EQ(importer.AppGuid(), QString());
    EXPECT_FALSE(importer.HasProtokoll());
    EXPECT_EQ(importer.Protokoll(), QString());

    importer.SetimportPath(QStringLiteral("/in"));
    importer.SetbackupPath(QStringLiteral("/backup"));
    importer.SetAppGuid(QStringLiteral("{guid}"));
    // Two earlier values, distinct from each other and from the default.
    importer.SetZeitraumVon(moment - 3);
    importer.SetZeitraumBis(moment - 1);
    int calls = 0;
    importer.SetOnChange([&calls](const TImportRec &) { ++calls; });
    EXPECT_EQ(importer.importPath(), QStringLiteral("/in"));
    EXPECT_EQ(importer.backupPath(), QStringLiteral("/backup"));
    EXPECT_EQ(importer.AppGuid(), QStringLiteral("{guid}"));
    EXPECT_EQ(importer.ZeitraumVon(), moment - 3);
    EXPECT_EQ(importer.ZeitraumBis(), moment - 1);
    ASSERT_TRUE(importer.OnChange());
    // The stored callback can be called directly; the counter shows it is the one that was set.
    importer.OnChange()(TImportRec());
    EXPECT_EQ(calls, 1);
}

TEST_F(ImporterXmlTest, ProtocolLinesEachEndWithCrLf)
{
    const QByteArray foreign = kDeclaration + "<Eintrag/>";
    importer.DoXMLImport(Write(foreign, QStringLiteral("a.qlv")));
    importer.DoXMLImport(Write(foreign, QStringLiteral("b.qlv")));
    EXPECT_TRUE(importer.HasProtokoll());
    EXPECT_EQ(importer.Protokoll(),
              QStringLiteral("a.qlv ist keine Vantoreldatei\r\nb.qlv ist keine Vantoreldatei\r\n"));
    importer.ClearProtokoll();
    EXPECT_FALSE(importer.HasProtokoll());
    EXPECT_EQ(importer.Protokoll(), QString());
}

// --- the document ---------------------------------------------------------------------

TEST_F(ImporterXmlTest, RootNameWithoutRegardToCase)
{
    // The root's local name is compared without regard to case. A namespace prefix and attributes
    // do not matter, but a longer name or another name is refused with one protocol line and no
    // entries.
    const struct {
        const char *name;
        QByteArray document;
        int entries;
        bool accepted;
    } cases[] = {
        {"Vantorel", "<Vantorel><Eintrag/></Vantorel>", 1, true},
        {"vantorel", "<vantorel><Eintrag/></vantorel>", 1, true},
        {"VANTOREL", "<VANTOREL><Eintrag/><Eintrag/></VANTOREL>", 2, true},
        {"with a namespace prefix", "<q:Vantorel xmlns:q=\"urn:q\"><Eintrag/></q:Vantorel>", 1,
         true},
        {"with attributes", "<Vantorel version=\"2\"><Eintrag/></Vantorel>", 1, true},
        {"Eintrag", "<Eintrag><PilotenName>Meier</PilotenName></Eintrag>", 0, false},
        {"a longer name", "<VantorelExport><Eintrag/></VantorelExport>", 0, false},
        {"another program's file", "<Logbook><Eintrag/></Logbook>", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the protocol, so each refused case expects exactly its own line.
        importer.ClearProtokoll();
        const auto entries = Import(kDeclaration + c.document);
        EXPECT_EQ(entries->Count(), c.entries);
        if (c.accepted) {
            EXPECT_FALSE(importer.HasProtokoll());
        } else {
            EXPECT_EQ(importer.ProtokollLines(),
                      QStringList{QStringLiteral("Export_1.qlv ist keine Vantoreldatei")});
        }
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// Each child node of the root becomes an entry, including comments, processing instructions and
// text; only whitespace-only text is left out. Children that are not elements give entries with
// nothing read.
TEST_F(ImporterXmlTest, EveryChildOfTheRootYieldsAnEntry)
{
    const struct {
        const char *name;
        QByteArray body;
        int entries;
    } cases[] = {
        {"empty root", "<Vantorel/>", 0},
        {"root with whitespace only", "<Vantorel>\n   \n\t</Vantorel>", 0},
        {"a comment", "<Vantorel>\n  <!-- Kommentar -->\n</Vantorel>", 1},
        {"a processing instruction", "<Vantorel><?pi daten?></Vantorel>", 1},
        {"text beside the entries", "<Vantorel>Text<Eintrag/></Vantorel>", 2},
        {"an element of another name", "<Vantorel><Anders/><Eintrag/></Vantorel>", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = Import(kDeclaration + c.body);
        EXPECT_EQ(entries->Count(), c.entries);
        for (const auto &entry : *entries)
            ExpectNothingRead(*entry);
    }
    EXPECT_FALSE(importer.HasProtokoll());
}

// Any element under the root is read as an entry whatever its name, so Anders supplies its pilot.
TEST_F(ImporterXmlTest, AnElementOfAnotherNameIsReadAsAnEntry)
{
    const auto entries =
        Import(kDeclaration + "<Vantorel><!-- vorab --><Anders><PilotenName>Meier</PilotenName>"
                              "</Anders></Vantorel>");
    ASSERT_EQ(entries->Count(), 2);
    ExpectNothingRead(*entries->Items(0));
    EXPECT_EQ(entries->Items(1)->Pilot, QStringLiteral("Meier"));
}

// A CDATA section counts as a child even when empty or blank. Text made only of no-break spaces
// counts as blank, whether written as a reference or as bytes. Text and an adjacent CDATA section
// are two children, and entities expand into real entries.
TEST_F(ImporterXmlTest, BlankTextIsNoChildButACdataSectionIs)
{
    const struct {
        const char *name;
        QByteArray body;
        int entries;
    } cases[] = {
        {"blank CDATA", "<Vantorel><![CDATA[  ]]><Eintrag/></Vantorel>", 2},
        {"empty CDATA", "<Vantorel><![CDATA[]]><Eintrag/></Vantorel>", 2},
        {"no-break space only", "<Vantorel>&#xA0;\n<Eintrag/>\xC2\xA0</Vantorel>", 1},
        {"text next to CDATA", "<Vantorel>abc<![CDATA[def]]><Eintrag/></Vantorel>", 3},
        {"entries from an entity",
         "<!DOCTYPE Vantorel [<!ENTITY e \"<Eintrag/>\">]><Vantorel>&e;&e;</Vantorel>", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Import(kDeclaration + c.body)->Count(), c.entries);
    }
    EXPECT_FALSE(importer.HasProtokoll());
}

// An element's value joins all text and CDATA inside it, nested elements included, but leaves out
// comments and processing instructions. A value of blanks only, no-break space included, is
// dropped unless it comes from CDATA; blanks around other text are kept.
TEST_F(ImporterXmlTest, ElementTextIsAllTextAndCdataInside)
{
    const struct {
        const char *name;
        QByteArray element;
        QString kanal;
    } cases[] = {
        {"blank CDATA is kept", "<Kanal><![CDATA[ ]]></Kanal>", QStringLiteral(" ")},
        {"blank text is dropped", "<Kanal>  \n </Kanal>", QString()},
        {"a no-break space alone is blank", "<Kanal>&#xA0;</Kanal>", QString()},
        {"blanks around a value stay", "<Kanal> 7 </Kanal>", QStringLiteral(" 7 ")},
        {"text and CDATA joined", "<Kanal>a<![CDATA[ ]]>b</Kanal>", QStringLiteral("a b")},
        {"nested elements, comments left out", "<Kanal>a<b>x<c>y</c></b> z<!--k--><?p q?></Kanal>",
         QStringLiteral("axy z")},
        {"an entity", "<Kanal>&lt;&#65;&amp;</Kanal>", QStringLiteral("<A&")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportOne(c.element)->Kanal, c.kanal);
    }
}

// Texts far longer than the reader's buffer, with characters of several
// bytes, arrive whole in every entry.
TEST_F(ImporterXmlTest, LongTextsArriveWhole)
{
    // 40000 bytes, well beyond a read buffer, then cut into MIME lines of 76 characters joined by
    // CR LF.
    QByteArray picture(40000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 13 + i / 251);
    QByteArray mime;
    const QByteArray base64 = picture.toBase64();
    for (qsizetype i = 0; i < base64.size(); i += 76)
        mime += (i ? "\r\n" : "") + base64.mid(i, 76);
    QString notes;
    // Each line holds umlauts and a character outside the Basic Multilingual Plane, so multibyte
    // sequences may fall across any buffer boundary.
    for (int i = 0; i < 3000; ++i)
        notes += QStringLiteral("Zeile %1: Böe über dem Hang \U0001F681\n").arg(i);

    QByteArray body = "<Vantorel>";
    const int count = 4;
    for (int i = 0; i < count; ++i)
        body += "<Eintrag><PilotenName>Pilot " + QByteArray::number(i) +
                "</PilotenName><Notizen><![CDATA[" + notes.toUtf8() +
                "]]></Notizen><Unterschrift><![CDATA[" + mime + "]]></Unterschrift></Eintrag>\n";
    // Four entries, so a text cut at a buffer edge would show in at least one of them.
    const auto entries = Import(kDeclaration + body + "</Vantorel>");
    ASSERT_EQ(entries->Count(), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries->Items(i)->Pilot, QStringLiteral("Pilot %1").arg(i));
        EXPECT_EQ(entries->Items(i)->Notizen, notes);
        EXPECT_EQ(entries->Items(i)->Unterschrift, picture);
    }
}

TEST_F(ImporterXmlTest, EntriesInDocumentOrder)
{
    const auto entries = Import(kDeclaration + "<Vantorel>"
                                               "<Eintrag><PilotenName>Carl</PilotenName></Eintrag>"
                                               "<Eintrag><PilotenName>Anna</PilotenName></Eintrag>"
                                               "<Eintrag><PilotenName>Bernd</PilotenName></Eintrag>"
                                               "</Vantorel>");
    QStringList pilots;
    for (const auto &entry : *entries)
        pilots << entry->Pilot;
    EXPECT_EQ(pilots, QStringList({"Carl", "Anna", "Bernd"}));
}

// A file that could not be opened or read raises an EFileReadError: its
// content is not judged. One that is read and found no exchange file raises
// another error.
TEST_F(ImporterXmlTest, FilesThatCannotBeReadRaise)
{
    // Every read of it fails with an I/O error.
    const QString failing = work.File(QStringLiteral("lesefehler.qlv"));
    // QFile::link creates a symbolic link; reading it goes to the target.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), failing));
    const struct {
        const char *name;
        QString path;
        const char *inMessage;
        bool notRead;
    } cases[] = {
        {"missing file", work.File(QStringLiteral("fehlt.qlv")), "fehlt.qlv", true},
        {"reads fail", failing, "lesefehler.qlv", true},
        {"empty file", Write("", QStringLiteral("leer.qlv")), "leer.qlv", false},
        {"not XML", Write("PilotenName;Start;\r\n", QStringLiteral("csv.qlv")), "csv.qlv", false},
        {"mismatched tags",
         Write(kDeclaration + "<Vantorel>\n<Eintrag>\n</Vantorel>", QStringLiteral("kaputt.qlv")),
         "Zeile 4", false},
        {"truncated", QDir(kFixtures).filePath(QStringLiteral("Export_truncated.qlv")),
         "Export_truncated.qlv", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each file is read both whole and as a stream. In the stream, the error may come from
        // StartXMLImport, Next or Finish, so all three sit in the try block.
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(streamed ? "read while taken" : "read whole");
            try {
                if (streamed) {
                    const auto entries = importer.StartXMLImport(c.path);
                    while (entries->Next()) {
                    }
                    entries->Finish();
                } else {
                    importer.DoXMLImport(c.path);
                }
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.inMessage)))
                    << e.what();
                EXPECT_EQ(dynamic_cast<const EFileReadError *>(&e) != nullptr, c.notRead)
                    << e.what();
            }
        }
    }
    // Errors go to the exception only, never to the protocol or a dialog.
    EXPECT_FALSE(importer.HasProtokoll());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// --- read on a thread of its own while the entries are taken -----------------------------

QByteArray ManyEntries(int count)
{
    // Entry i holds pilot "P<i>" and a start in the German form, so order and dates can be
    // checked.
    QByteArray xml = kDeclaration + "<Vantorel>\n";
    for (int i = 0; i < count; ++i)
        xml += "  <Eintrag>\n    <PilotenName>P" + QByteArray::number(i) +
               "</PilotenName>\n    <Start>05.03.2024 10:00:00</Start>\n  </Eintrag>\n";
    return xml + "</Vantorel>\n";
}

QStringList PilotsOf(const TListOfEintraege &entries)
{
    QStringList pilots;
    for (const auto &entry : entries)
        pilots << entry->Pilot;
    return pilots;
}

// Every field of an entry as text, to compare two readings.
QString Described(const TVantorelEintrag &e)
{
    // Each code set is turned into its list of ordinals, and all four lists are joined with "/".
    QStringList codes;
    for (const auto &list : {OrdinalList(e.ModellTypCodes), OrdinalList(e.MotorTypCodes),
                             OrdinalList(e.GewichtsCodes), OrdinalList(e.FrequenzCodes)})
        codes << list;
    // Start and end keep nine decimals, so small time differences still show. A null Kanal is
    // written "<null>" so it differs from an empty one, and the signature is shown as hex.
    return QStringList{e.Pilot, QString::number(e.Start, 'f', 9), QString::number(e.Ende, 'f', 9),
                       e.Modellbezeichnung(), codes.join(u'/'), e.Aufstiegsort,
                       e.Kanal.isNull() ? QStringLiteral("<null>") : e.Kanal, e.Notizen,
                       QString::number(e.istFlugleiter), QString::number(e.hatSchulungsnachweis),
                       QString::fromLatin1(e.Unterschrift.toHex())}
        .join(QStringLiteral(" | "));
}

// A file in the writer's plain form reads as the same file in a form only the
// token reader takes (a comment before the root); where such a part comes
// after some entries, the reading goes on from there without losing or
// doubling one.
TEST_F(ImporterXmlTest, PlainAndOtherFormsOfAFileReadAlike)
{
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n-Unterschrift-", 22);
    QByteArray mime = picture.toBase64();
    // A CR LF inside the Base64 text, so line breaks within a signature are part of what is
    // compared.
    mime.insert(12, "\r\n");
    // The entries cover attributes with quotes and entities, an empty element, a CDATA section
    // split around "]]>", references to CR, LF, no-break space and a character outside the Basic
    // Multilingual Plane, and nested markup. They also include a repeated PilotenName, text beside
    // the columns, a signature that is not valid Base64 and a Boolean word that is not true.
    const QByteArray entries[] = {
        "<Eintrag><PilotenName Typ=\"Text\">M\xC3\xBCller &amp; S\xC3\xB6hne \xF0\x9F\x9A\x81</PilotenName>"
        "<Start Typ=\"DateTime\">05.03.2024 10:00:00</Start><Ende>05.03.2024 10:20:30</Ende>"
        "<ModellTypCodes Typ=\"Text\" Codes=\"0-&gt;Motorflugzeug, 1-&gt;Segler\">0, 1</ModellTypCodes>"
        "<GewichtsCodes>2</GewichtsCodes><Gewichtsklassen>1</Gewichtsklassen>"
        "<FrequenzCodes a='&quot;' b=\"'\">0</FrequenzCodes><Kanal Typ=\"Text\"/>"
        "<Notizen><![CDATA[Zeile 1\r\nZeile 2\rZeile 3 <&> ]]]]><![CDATA[>]]></Notizen>"
        "<istFlugleiter>False</istFlugleiter><hatSchulungsnachweis>True</hatSchulungsnachweis>"
        "<Unterschrift Typ=\"Blob\"><![CDATA[" + mime + "]]></Unterschrift></Eintrag>\r\n",
        "<Eintrag ></Eintrag >",
        "<Eintrag/>",
        "<Anders><Kanal>  \n </Kanal><Aufstiegsort>a&#13;b&#10;c&#xA0;&#x1F681;</Aufstiegsort>"
        "<Notizen> &#xA0; </Notizen><PilotenName>Erst</PilotenName><PilotenName>Zweit</PilotenName>"
        "<Modellbezeichnung>a<b x=\"1\">x<c>y</c></b> z<![CDATA[ ]]>e</Modellbezeichnung>"
        "Text neben den Spalten<Unterschrift>UE5H\tLWI</Unterschrift></Anders>",
        "<Eintrag><Unterschrift>YW=j</Unterschrift><Kanal>]] ] &gt; &#65;&#x42;</Kanal>"
        "<istFlugleiter>wahr</istFlugleiter></Eintrag>",
    };
    QByteArray all;
    for (const QByteArray &entry : entries)
        all += "\n  " + entry;
    const struct {
        const char *name;
        QByteArray root;
    } cases[] = {
        {"every kind", "<Vantorel>" + all + "\n</Vantorel>\n"},
        {"another part after some entries",
         "<Vantorel>" + all + "<!-- danach -->" + all + "</Vantorel>"},
        {"a part after the root", "<Vantorel>" + all + "</Vantorel>\n<!-- zuletzt -->\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // readings[0] holds the plain form and readings[1] the form with a comment before the
        // root; both must describe the same entries.
        QStringList readings[2];
        for (int form = 0; form < 2; ++form) {
            const QByteArray beforeRoot = form == 0 ? "" : "<!-- vorab -->\n";
            importer.ClearProtokoll();
            const auto whole = Import(kDeclaration + beforeRoot + c.root);
            EXPECT_FALSE(importer.HasProtokoll());
            for (const auto &entry : *whole)
                readings[form] << Described(*entry);
            // The stream must give the same entries in the same order as the whole reading, and
            // Finish must return how many it gave.
            const auto stream = importer.StartXMLImport(Write(kDeclaration + beforeRoot + c.root));
            QStringList streamed;
            while (const auto entry = stream->Next())
                streamed << Described(*entry);
            EXPECT_EQ(stream->Finish(), streamed.size());
            EXPECT_EQ(streamed, readings[form]);
        }
        EXPECT_EQ(readings[0], readings[1]);
        // The case that repeats the entries yields twice as many, so at least the number of
        // entries is required.
        EXPECT_GE(readings[0].size(), int(std::size(entries)));
    }
    EXPECT_EQ(importer.ProtokollLines(), QStringList());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// A U+FEFF (the zero-width no-break space, whose bytes are those of a
// byte-order mark) at the start of a text belongs to the text: the quick scan
// and the token reader give it alike, and a text of that character alone is
// no blank. Only the file's own mark before the root is no part of a field.
TEST_F(ImporterXmlTest, AU_FEFFAtTheStartOfATextReadsAlikeInEveryForm)
{
    const QByteArray mark = "\xEF\xBB\xBF";
    const QString feff(QChar(0xFEFF));
    const struct {
        const char *name;
        QByteArray columns;
        QString pilot, model, site, kanal, notes;
    } cases[] = {
        {"pilot, model and site",
         "<PilotenName>" + mark + "Meier, Hans</PilotenName><Modellbezeichnung>" + mark +
             "Easy Glider</Modellbezeichnung><Aufstiegsort>" + mark + "Wiese</Aufstiegsort>",
         feff + QStringLiteral("Meier, Hans"), feff + QStringLiteral("Easy Glider"),
         feff + QStringLiteral("Wiese"), QString(), QString()},
        {"notes", "<Notizen><![CDATA[" + mark + "Akku leer]]></Notizen>", QString(), QString(),
         QString(), QString(), feff + QStringLiteral("Akku leer")},
        {"notes of that character alone", "<Notizen><![CDATA[" + mark + "]]></Notizen>",
         QString(), QString(), QString(), QString(), feff},
        {"a text of that character alone", "<Kanal>" + mark + "</Kanal>", QString(), QString(),
         QString(), feff, QString()},
        {"between blanks", "<Kanal> " + mark + "\n</Kanal>", QString(), QString(), QString(),
         u' ' + feff + u'\n', QString()},
        {"two of them, one as a reference", "<PilotenName>&#xFEFF;" + mark + "Meier</PilotenName>",
         feff + feff + QStringLiteral("Meier"), QString(), QString(), QString(), QString()},
    };
    // Plain is the file as written. The other forms put a comment before the root, a byte-order
    // mark before the declaration, or recode the file as UTF-16.
    enum Form { Plain, CommentBeforeRoot, ByteOrderMark, Utf16 };
    const auto fileOf = [&](const QByteArray &columns, Form form) -> QByteArray {
        const QByteArray plain = OneEntry(columns);
        switch (form) {
        case Plain:
            return plain;
        case CommentBeforeRoot:
            // The comment goes after the declaration, since nothing may come before an XML
            // declaration.
            return kDeclaration + "<!-- vorab -->\n" + plain.mid(kDeclaration.size());
        case ByteOrderMark:
            return mark + plain;
        case Utf16: {
            // The document begins with "<", so the decoding keeps every U+FEFF.
            QString text = QString::fromUtf8(plain);
            text.replace(QStringLiteral("encoding=\"utf-8\""), QStringLiteral("encoding=\"UTF-16\""));
            // FF FE is the UTF-16 little-endian mark; each character is then written low byte
            // first. The declaration is changed to match.
            QByteArray bytes("\xFF\xFE");
            for (const QChar c : text) {
                bytes += char(c.unicode() & 0xFF);
                bytes += char(c.unicode() >> 8);
            }
            return bytes;
        }
        }
        return {};
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList readings;
        for (const Form form : {Plain, CommentBeforeRoot, ByteOrderMark, Utf16}) {
            SCOPED_TRACE(int(form));
            const QByteArray file = fileOf(c.columns, form);
            QBuffer buffer;
            buffer.setData(file);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            // The scanner runs over the same bytes and must read only the plain form; each other
            // form is left to the token reader.
            const auto scanned = ExchangeFileScanner(buffer).Scan([](const ScannedTexts &) { return true; });
            EXPECT_EQ(scanned == ExchangeFileScanner::Outcome::Read, form == Plain);

            // Each form must still give one entry with U+FEFF kept at the start of every text.
            const auto entries = Import(file);
            ASSERT_EQ(entries->Count(), 1);
            const TVantorelEintrag &entry = *entries->Items(0);
            EXPECT_EQ(entry.Pilot, c.pilot);
            EXPECT_EQ(entry.Modellbezeichnung(), c.model);
            EXPECT_EQ(entry.Aufstiegsort, c.site);
            EXPECT_EQ(entry.Kanal, c.kanal);
            EXPECT_EQ(entry.Notizen, c.notes);
            readings << Described(entry);
        }
        // All four forms must describe the entry identically.
        EXPECT_EQ(readings.count(readings.first()), readings.size()) << readings.join(u'\n').toStdString();
    }
    EXPECT_FALSE(importer.HasProtokoll());
}

// Files the plain form does not cover because they are not well-formed are
// refused, however far they look plain.
TEST_F(ImporterXmlTest, DamageInsideAPlainLookingFileIsFound)
{
    // Each broken entry follows two plain ones, so the reader has already accepted part of the
    // file before the damage. The cases include a duplicate attribute, a literal "]]>", a control
    // character, invalid UTF-8, a hex reference with an uppercase X, a reference to a control
    // character, an unknown entity, "<" in an attribute, a close tag of another case, a misplaced
    // slash, attributes without a blank between them and a cut-off file.
    const QByteArray cases[] = {
        "<Eintrag><Kanal a=\"1\" a=\"2\"/></Eintrag>",
        "<Eintrag><Kanal>a]]>b</Kanal></Eintrag>",
        "<Eintrag><Kanal>\x01</Kanal></Eintrag>",
        "<Eintrag><Kanal>\xC0\xAF</Kanal></Eintrag>",
        "<Eintrag><Kanal>\xED\xA0\x80</Kanal></Eintrag>",
        "<Eintrag><Kanal>&#X41;</Kanal></Eintrag>",
        "<Eintrag><Kanal>&#1;</Kanal></Eintrag>",
        "<Eintrag><Kanal>&unbekannt;</Kanal></Eintrag>",
        "<Eintrag><Kanal x=\"<\"/></Eintrag>",
        "<Eintrag><Kanal></kanal></Eintrag>",
        "<Eintrag><Kanal/ ></Eintrag>",
        "<Eintrag><Kanal a=\"1\"b=\"2\"/></Eintrag>",
        "<Eintrag><Kanal>",
    };
    const QByteArray plainEntries = "<Eintrag><PilotenName>P1</PilotenName></Eintrag>\n"
                                    "<Eintrag><PilotenName>P2</PilotenName></Eintrag>\n";
    for (const QByteArray &entry : cases) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_THROW(Import(kDeclaration + "<Vantorel>" + plainEntries + entry + "</Vantorel>"),
                     std::runtime_error);
    }
}

// The scan holds the whole entry it is in; an entry of tens of megabytes is
// left to the token reader, after the entries before it, and still reads
// whole. An entry of a megabyte is the scan's.
TEST_F(ImporterXmlTest, AnOutsizedEntryIsLeftToTheTokenReader)
{
    // At 1 MiB of notes, the scan reads both entries. At 24 MiB it gives up after handing over the
    // first, and the token reader still gives both.
    const struct {
        qsizetype notesSize;
        ExchangeFileScanner::Outcome outcome;
        int scanned;
    } cases[] = {
        {1 << 20, ExchangeFileScanner::Outcome::Read, 2},
        {24 << 20, ExchangeFileScanner::Outcome::GaveUp, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notesSize);
        const QByteArray notes(c.notesSize, 'n');
        const QByteArray file = kDeclaration +
                                "<Vantorel><Eintrag><PilotenName>P1</PilotenName></Eintrag>\n"
                                "<Eintrag><PilotenName>P2</PilotenName><Notizen>" +
                                notes + "</Notizen></Eintrag></Vantorel>\n";
        QBuffer buffer;
        buffer.setData(file);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        QList<QByteArray> pilots;
        const auto outcome =
            ExchangeFileScanner(buffer).Scan([&pilots](const ScannedTexts &texts) {
                // A missing pilot is recorded as "-", so every callback adds one item to the list.
                pilots << texts[cPilotenName].value_or("-");
                return true;
            });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(pilots.size(), c.scanned);
        EXPECT_EQ(pilots.value(0), "P1");

        const auto entries = Import(file);
        ASSERT_EQ(entries->Count(), 2);
        EXPECT_EQ(PilotsOf(*entries), QStringList({"P1", "P2"}));
        // The notes are all 'n', so their Latin-1 bytes can be compared with the written bytes.
        EXPECT_EQ(entries->Items(1)->Notizen.toLatin1(), notes);
        EXPECT_FALSE(importer.HasProtokoll());
    }
}



// A file of `count` entries, each with its own pilot.

TEST_F(ImporterXmlTest, StreamGivesWhatTheWholeFileGives)
{
    const struct {
        const char *name;
        QByteArray document;
    } cases[] = {
        {"entries in order", kDeclaration + "<Vantorel><Eintrag><PilotenName>Carl</PilotenName></Eintrag>"
                                            "<Eintrag><PilotenName>Anna</PilotenName></Eintrag></Vantorel>"},
        {"children of every kind", kDeclaration + "<Vantorel>Text<!-- k --><?pi d?><Anders>"
                                                  "<PilotenName>Meier</PilotenName></Anders></Vantorel>"},
        {"empty root", kDeclaration + "<Vantorel/>"},
        {"another program's file", kDeclaration + "<Logbook><Eintrag/></Logbook>"},
        {"many entries", ManyEntries(5000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.document);
        // Clears the protocol before each reading, so the whole reading and the stream are
        // compared on their own lines.
        importer.ClearProtokoll();
        const auto whole = importer.DoXMLImport(path);
        const QStringList wholeProtocol = importer.ProtokollLines();

        importer.ClearProtokoll();
        const auto stream = importer.StartXMLImport(path);
        TListOfEintraege taken;
        // Each streamed entry is already marked as imported when it is handed out.
        while (auto entry = stream->Next()) {
            EXPECT_TRUE(entry->wurdeImportiert());
            taken.Add(std::move(entry));
        }
        // After Next returns null, the stream reports the file as read. Finish returns the number
        // of entries given, and a further Next stays null.
        EXPECT_TRUE(stream->IsRead());
        EXPECT_EQ(stream->Finish(), whole->Count());
        EXPECT_EQ(PilotsOf(taken), PilotsOf(*whole));
        EXPECT_EQ(importer.ProtokollLines(), wholeProtocol);
        EXPECT_EQ(stream->Next(), nullptr);
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// Entries may come out before the damage is reached; the end of the file
// then refuses it with the whole file's message.
TEST_F(ImporterXmlTest, StreamOfADamagedFileRaisesAtItsEnd)
{
    // 3000 entries, so some come out of the stream before the damage near the end is reached.
    const QByteArray many = ManyEntries(3000);
    const struct {
        const char *name;
        QByteArray document;
    } cases[] = {
        {"empty file", QByteArray()},
        {"not XML", "PilotenName;Start;\r\n"},
        {"mismatched tags", kDeclaration + "<Vantorel>\n<Eintrag>\n</Vantorel>"},
        {"cut off near the end", many.left(many.size() - 40)},
        {"text after the root", many + "Rest"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(c.document);
        QString wholeMessage;
        try {
            importer.DoXMLImport(path);
            ADD_FAILURE() << "the whole file was read without an error";
        } catch (const std::runtime_error &e) {
            wholeMessage = QString::fromUtf8(e.what());
        }
        const auto stream = importer.StartXMLImport(path);
        while (stream->Next()) {
        }
        try {
            // All entries were taken, so the error must appear here, with the same text as the
            // whole reading.
            stream->Finish();
            ADD_FAILURE() << "no error at the end of the stream";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), wholeMessage);
        }
    }
    EXPECT_FALSE(importer.HasProtokoll());
    // A missing file is refused at once, before any entry is asked for.
    EXPECT_THROW(importer.StartXMLImport(work.File(QStringLiteral("fehlt.qlv"))), std::runtime_error);
}

TEST_F(ImporterXmlTest, StreamLeftBeforeItsEndStopsReading)
{
    // 20000 entries, so the reading thread is still running when the stream is dropped.
    const QString path = Write(ManyEntries(20000));
    for (int taken : {0, 1, 100}) {
        SCOPED_TRACE(taken);
        auto stream = importer.StartXMLImport(path);
        for (int i = 0; i < taken; ++i)
            ASSERT_NE(stream->Next(), nullptr);
        stream.reset(); // returns: the reading thread ends at its next entry
    }
    EXPECT_FALSE(importer.HasProtokoll());
}

// --- the elements ---------------------------------------------------------------------

TEST_F(ImporterXmlTest, EveryFieldThatTravels)
{
    // The IDs and the wurdeImportiert and istGueltig values in the file are ignored. The
    // description is kept whole, unlike the master-data reader's cut at "/". Gewichtsklassen fills
    // GewichtsCodes, and an unknown element is skipped.
    const auto entry =
        ImportOne("<ID Typ=\"Integer\">17</ID>"
                  "<SteuererID Typ=\"Integer\">3</SteuererID>"
                  "<ModellID Typ=\"Integer\">4</ModellID>"
                  "<OrtID Typ=\"Integer\">5</OrtID>"
                  "<PilotenName Typ=\"Text\">M&#xFC;ller, Hans &amp; Co</PilotenName>"
                  "<Start Typ=\"DateTime\">05.03.2024 14:05:09</Start>"
                  "<Ende Typ=\"DateTime\">05.03.2024 14:35:00</Ende>"
                  "<Modellbezeichnung Typ=\"Text\">Easy Glider / F / E</Modellbezeichnung>"
                  "<ModellTypCodes Typ=\"Text\" Codes=\"0->Motorflugzeug\">0, 2</ModellTypCodes>"
                  "<MotorTypCodes Typ=\"Text\">1</MotorTypCodes>"
                  "<Gewichtsklassen Typ=\"Text\">1, 3</Gewichtsklassen>"
                  "<Aufstiegsort Typ=\"Text\">  Wiese  </Aufstiegsort>"
                  "<FrequenzCodes Typ=\"Text\">0, 1</FrequenzCodes>"
                  "<Kanal Typ=\"Text\">7</Kanal>"
                  "<Notizen Typ=\"Text\"><![CDATA[Start ok\r\nLandung <hart> & schnell]]></Notizen>"
                  "<istFlugleiter Typ=\"Boolean\">False</istFlugleiter>"
                  "<hatSchulungsnachweis Typ=\"Boolean\">True</hatSchulungsnachweis>"
                  "<wurdeImportiert Typ=\"Boolean\">False</wurdeImportiert>"
                  "<istGueltig Typ=\"Boolean\">False</istGueltig>"
                  "<Unterschrift Typ=\"Blob\"><![CDATA[UE5HLWJ5dGVz]]></Unterschrift>"
                  "<Unbekannt>egal</Unbekannt>");

    EXPECT_EQ(entry->ID(), -1);
    EXPECT_EQ(entry->SteuererID, -1);
    EXPECT_EQ(entry->ModellID, -1);
    EXPECT_EQ(entry->OrtID, -1);
    EXPECT_TRUE(entry->wurdeImportiert());
    EXPECT_TRUE(entry->istGueltig());
    EXPECT_EQ(entry->Pilot, QStringLiteral("Müller, Hans & Co"));
    EXPECT_DOUBLE_EQ(entry->Start, EncodeDateTime(2024, 3, 5, 14, 5, 9));
    EXPECT_DOUBLE_EQ(entry->Ende, EncodeDateTime(2024, 3, 5, 14, 35, 0));
    EXPECT_EQ(entry->Modellbezeichnung(), QStringLiteral("Easy Glider / F / E"));
    EXPECT_EQ(entry->ModellTypCodes, TFlugModellTypes({fmt_Motorflugzeug, fmt_Hubschrauber}));
    EXPECT_EQ(entry->MotorTypCodes, TModellMotorTypes({mt_Elektrisch}));
    EXPECT_EQ(entry->GewichtsCodes, TGewichtsCodes({gk_bis_2kg, kg_bis_25kg}));
    EXPECT_EQ(entry->Aufstiegsort, QStringLiteral("  Wiese  "));
    EXPECT_EQ(entry->FrequenzCodes, TFrequenzCodes({f_2400MHz, f_35MHz}));
    EXPECT_EQ(entry->Kanal, QStringLiteral("7"));
    // Every XML parser hands CR LF over as LF.
    EXPECT_EQ(entry->Notizen, QStringLiteral("Start ok\nLandung <hart> & schnell"));
    EXPECT_FALSE(entry->istFlugleiter);
    EXPECT_TRUE(entry->hatSchulungsnachweis);
    // "UE5HLWJ5dGVz" is the Base64 of the expected bytes "PNG-bytes".
    EXPECT_EQ(entry->Unterschrift, QByteArray("PNG-bytes"));
}

TEST_F(ImporterXmlTest, CodeListsSkipWhatTheyCannotUse)
{
    // Pieces that are not numbers or are out of range are dropped: "0, x, 9, 7" keeps codes 0 and
    // 7, "1 ,3" keeps only 3, and "-1,,7" keeps only 7. An empty element gives an empty set.
    const auto entry = ImportOne("<ModellTypCodes>0, x, 9, 7</ModellTypCodes>"
                                 "<MotorTypCodes>1 ,3</MotorTypCodes>"
                                 "<Gewichtsklassen></Gewichtsklassen>"
                                 "<FrequenzCodes>-1,,7</FrequenzCodes>");
    EXPECT_EQ(entry->ModellTypCodes, TFlugModellTypes({fmt_Motorflugzeug, fmt_Rakete}));
    EXPECT_EQ(entry->MotorTypCodes, TModellMotorTypes({mt_Turbine}));
    EXPECT_EQ(entry->GewichtsCodes, TGewichtsCodes{});
    EXPECT_EQ(entry->FrequenzCodes, TFrequenzCodes({f_Sonstige}));
}

TEST_F(ImporterXmlTest, OnlyTheFirstElementOfANameCountsAndOnlyDirectChildren)
{
    // Only the first Kanal counts; PilotenName inside Huelle is not a direct child of the entry
    // and is ignored.
    const auto entry = ImportOne("<Kanal>1</Kanal><Kanal>2</Kanal>"
                                 "<Huelle><PilotenName>Meier</PilotenName></Huelle>");
    EXPECT_EQ(entry->Kanal, QStringLiteral("1"));
    EXPECT_EQ(entry->Pilot, QString());
}

TEST_F(ImporterXmlTest, NameComparisonIsExact)
{
    // Column names are compared with case, unlike the root's name, so every field stays empty.
    const auto entry = ImportOne("<pilotenname>Meier</pilotenname><KANAL>3</KANAL>"
                                 "<istflugleiter>True</istflugleiter>");
    ExpectNothingRead(*entry);
}

TEST_F(ImporterXmlTest, BooleanTexts)
{
    // Only "true" or "wahr" in any case, with no blanks around it, gives true. "1" is false here,
    // unlike in the master-data files.
    const struct {
        const char *name;
        QByteArray element; // empty: the element is missing
        bool value;
    } cases[] = {
        {"missing", "", false},
        {"True", "<istFlugleiter>True</istFlugleiter>", true},
        {"TRUE", "<istFlugleiter>TRUE</istFlugleiter>", true},
        {"true", "<istFlugleiter>true</istFlugleiter>", true},
        {"Wahr", "<istFlugleiter>Wahr</istFlugleiter>", true},
        {"WAHR", "<istFlugleiter>WAHR</istFlugleiter>", true},
        {"in CDATA", "<istFlugleiter><![CDATA[True]]></istFlugleiter>", true},
        {"False", "<istFlugleiter>False</istFlugleiter>", false},
        {"1", "<istFlugleiter>1</istFlugleiter>", false},
        {"blank before true", "<istFlugleiter> true</istFlugleiter>", false},
        {"blank after true", "<istFlugleiter>true </istFlugleiter>", false},
        {"empty", "<istFlugleiter/>", false},
        {"ja", "<istFlugleiter>ja</istFlugleiter>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = ImportOne(c.element);
        EXPECT_EQ(entry->istFlugleiter, c.value);
        QByteArray proof = c.element;
        // The same cases run for hatSchulungsnachweis; the missing case has no name to replace and
        // stays missing.
        proof.replace("istFlugleiter", "hatSchulungsnachweis");
        EXPECT_EQ(ImportOne(proof)->hatSchulungsnachweis, c.value);
    }
}

TEST_F(ImporterXmlTest, DatesInTheUsersSettingsThenInTheUsForm)
{
    const TDateTime march5 = EncodeDateTime(2024, 3, 5, 14, 30, 0);
    const QString nnbsp = QString(QChar(0x202F));
    const QString nbsp = QString(QChar(0x00A0));
    // The text is tried in the user's settings first, then in the US form "M/d/yyyy h:mm:ss
    // AM/PM". "3/5/2024 2:30:00 PM" is month 3, day 5, 14:30, and "12:00:00 AM" is midnight. A
    // plain, narrow or tab blank is accepted, and the text is trimmed. A two-digit year and the
    // 24-hour clock are accepted, but "14:30:00 PM" is refused. A text that fits neither form
    // gives 0, and with US settings the German form is not tried.
    const struct {
        const char *name;
        FormatSettings settings;
        QString text;
        TDateTime value;
    } cases[] = {
        {"German", FormatSettings::German(), QStringLiteral("05.03.2024 14:30:00"), march5},
        {"German without seconds", FormatSettings::German(), QStringLiteral("05.03.2024 14:30"),
         march5},
        {"German date only", FormatSettings::German(), QStringLiteral("05.03.2024"),
         EncodeDate(2024, 3, 5)},
        {"US form", FormatSettings::German(), QStringLiteral("3/5/2024 2:30:00 PM"), march5},
        {"US form, narrow no-break space", FormatSettings::German(),
         QStringLiteral("3/5/2024 2:30:00") + nnbsp + QStringLiteral("PM"), march5},
        {"US form, no-break space", FormatSettings::German(),
         QStringLiteral("3/5/2024 2:30:00") + nbsp + QStringLiteral("PM"), march5},
        {"US form, two-digit year", FormatSettings::German(), QStringLiteral("3/5/24 2:30:00 PM"),
         march5},
        {"US form, AM", FormatSettings::German(), QStringLiteral("3/5/2024 2:30:00 AM"),
         EncodeDateTime(2024, 3, 5, 2, 30, 0)},
        {"US form, midnight", FormatSettings::German(), QStringLiteral("3/5/2024 12:00:00 AM"),
         EncodeDate(2024, 3, 5)},
        {"US form, 24-hour clock", FormatSettings::German(), QStringLiteral("3/5/2024 14:30:00"),
         march5},
        {"US form between no-break spaces and a tab", FormatSettings::German(),
         nbsp + QStringLiteral("\t3/5/2024 2:30:00 PM") + nnbsp, march5},
        {"ISO", FormatSettings::German(), QStringLiteral("2024-03-05T14:30:00"), 0},
        {"empty", FormatSettings::German(), QString(), 0},
        {"no date", FormatSettings::German(), QStringLiteral("gestern"), 0},
        {"31 February", FormatSettings::German(), QStringLiteral("31.02.2024 10:00:00"), 0},
        {"month 13 in the US form", FormatSettings::German(),
         QStringLiteral("13/5/2024 2:30:00 PM"), 0},
        {"PM after 12", FormatSettings::German(), QStringLiteral("3/5/2024 14:30:00 PM"), 0},
        {"US settings, US form", FormatSettings::US(), QStringLiteral("3/5/2024 2:30:00 PM"),
         march5},
        {"US settings, German form", FormatSettings::US(), QStringLiteral("05.03.2024 14:30:00"),
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Switches the format settings for this case only.
        GermanFormats settings(c.settings);
        // Escaped so the text sits in the element unchanged, whatever characters it holds.
        const QByteArray text = c.text.toHtmlEscaped().toUtf8();
        const auto entry =
            ImportOne("<Start Typ=\"DateTime\">" + text + "</Start><Ende>" + text + "</Ende>");
        EXPECT_DOUBLE_EQ(entry->Start, c.value);
        EXPECT_DOUBLE_EQ(entry->Ende, c.value);
    }
}

TEST_F(ImporterXmlTest, NotesOnlyWhenTheElementHasContent)
{
    // An empty element or empty CDATA leaves the notes empty. CDATA split around "]]>" joins back
    // into one text, and a lone CR becomes LF, as XML line ends are normalized.
    const struct {
        const char *name;
        QByteArray element;
        QString notes;
    } cases[] = {
        {"empty element", "<Notizen Typ=\"Text\"/>", QString()},
        {"empty CDATA", "<Notizen><![CDATA[]]></Notizen>", QString()},
        {"CDATA", "<Notizen><![CDATA[Akku leer]]></Notizen>", QStringLiteral("Akku leer")},
        {"plain text", "<Notizen>Akku &lt;leer&gt;</Notizen>", QStringLiteral("Akku <leer>")},
        {"CDATA split at its end marker", "<Notizen><![CDATA[a ]]]]><![CDATA[> b]]></Notizen>",
         QStringLiteral("a ]]> b")},
        {"LF kept", "<Notizen><![CDATA[Zeile 1\nZeile 2]]></Notizen>",
         QStringLiteral("Zeile 1\nZeile 2")},
        {"CR alone becomes LF", "<Notizen><![CDATA[Zeile 1\rZeile 2]]></Notizen>",
         QStringLiteral("Zeile 1\nZeile 2")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportOne(c.element)->Notizen, c.notes);
    }
}

TEST_F(ImporterXmlTest, SignatureOnlyWhenItIsBase64ThroughAndThrough)
{
    QByteArray picture(300, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    // A picture of 300 bytes, well beyond one 76-character line once encoded.
    const QByteArray base64 = picture.toBase64();
    QByteArray mime; // lines of 76 characters separated by CR LF
    for (qsizetype i = 0; i < base64.size(); i += 76)
        mime += (i ? "\r\n" : "") + base64.mid(i, 76);

    // Blanks, tabs and line breaks inside the Base64 are skipped, and missing padding is accepted.
    // Any other character, padding before the end, data after the padding, the URL alphabet or a
    // lone character leaves the signature empty.
    const struct {
        const char *name;
        QByteArray element;
        QByteArray signature;
    } cases[] = {
        {"missing", "", {}},
        {"empty element", "<Unterschrift Typ=\"Blob\"/>", {}},
        {"CDATA with MIME lines", "<Unterschrift><![CDATA[" + mime + "]]></Unterschrift>", picture},
        {"plain text with blanks and tabs",
         "<Unterschrift>\n  UE5H\tLWJ5\n dGVz  \n</Unterschrift>", "PNG-bytes"},
        {"without padding", "<Unterschrift>UE5HLWI</Unterschrift>", "PNG-b"},
        {"not Base64", "<Unterschrift>kein Base64!</Unterschrift>", {}},
        {"padding inside", "<Unterschrift>YW=j</Unterschrift>", {}},
        {"data after the padding", "<Unterschrift>YWJjZA==YWJj</Unterschrift>", {}},
        {"URL alphabet", "<Unterschrift>-_-_</Unterschrift>", {}},
        {"a letter beyond ASCII", "<Unterschrift>UE5H&#xE4;LWJ5</Unterschrift>", {}},
        {"a lone character", "<Unterschrift>U</Unterschrift>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = ImportOne("<PilotenName>Meier</PilotenName>" + c.element);
        EXPECT_EQ(entry->Unterschrift, c.signature);
        // A bad signature does not spoil the entry's other fields.
        EXPECT_EQ(entry->Pilot, QStringLiteral("Meier"));
    }
    EXPECT_FALSE(importer.HasProtokoll());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// A fixture written with English settings: its dates are in the US form, and its text holds an
// escaped "&" and a line break.
TEST_F(ImporterXmlTest, AFileOfAPeerWithEnglishSettings)
{
    const auto entries =
        importer.DoXMLImport(QDir(kFixtures).filePath(QStringLiteral("Export_us_peer.qlv")));
    ASSERT_EQ(entries->Count(), 1);
    const TVantorelEintrag &entry = *entries->Items(0);
    EXPECT_EQ(entry.Pilot, QStringLiteral("Smith, John"));
    EXPECT_DOUBLE_EQ(entry.Start, EncodeDateTime(2024, 3, 5, 14, 30, 0));
    EXPECT_DOUBLE_EQ(entry.Ende, EncodeDateTime(2024, 3, 5, 15, 5, 10));
    EXPECT_EQ(entry.Aufstiegsort, QStringLiteral("Field & Hill"));
    EXPECT_EQ(entry.Notizen, QStringLiteral("Windy\nlanding ok"));
    EXPECT_EQ(entry.FrequenzCodes, TFrequenzCodes({f_2400MHz}));
    EXPECT_TRUE(entry.hatSchulungsnachweis);
    EXPECT_EQ(entry.Unterschrift, QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(importer.HasProtokoll());
}

// --- the real writer's files ----------------------------------------------------------

class ImporterXmlRoundTripTest : public ImporterXmlTest {
  protected:
    void SetUp() override { ASSERT_TRUE(db.HasConnection()); }

    // The IDs are set to values other than -1, so the read entries show they do not travel. The
    // end lies 30 minutes 51 seconds after the start, so seconds are compared too.
    static TVantorelEintrag Entry(const QString &pilot, TDateTime start)
    {
        TVantorelEintrag entry;
        entry.SteuererID = 3;
        entry.ModellID = 4;
        entry.OrtID = 5;
        entry.Pilot = pilot;
        entry.Start = start;
        entry.Ende = start + EncodeTime(0, 30, 51);
        entry.SetModellbezeichnung(QStringLiteral("Easy Glider / F / E"));
        entry.ModellTypCodes = {fmt_Motorflugzeug, fmt_Hubschrauber};
        entry.MotorTypCodes = {mt_Elektrisch};
        entry.GewichtsCodes = {gk_bis_2kg};
        entry.FrequenzCodes = {f_2400MHz, f_35MHz};
        entry.Kanal = QStringLiteral("7");
        entry.Aufstiegsort = QStringLiteral("Wiese & Hang <Nord>");
        return entry;
    }

    TVantorelDBManager db;
    TVantorelExporter exporter{work.Path(), work.Path()};
};

TEST_F(ImporterXmlRoundTripTest, TheWritersFileReadsBack)
{
    QByteArray signature(3000, '\0');
    // A fixed seed gives the same signature bytes in every run.
    QRandomGenerator random(42);
    for (char &b : signature)
        b = char(random.bounded(256));

    std::vector<TVantorelEintrag> written;
    written.push_back(Entry(QStringLiteral("Meier, Hans"), EncodeDateTime(2024, 3, 5, 9, 5, 9)));
    // The notes hold "]]>", which the writer has to split across CDATA sections, and a CR LF,
    // which comes back as LF.
    written.back().Notizen = QStringLiteral("Start ok\r\nLandung ]]> hart");
    written.back().Unterschrift = signature;
    written.back().hatSchulungsnachweis = true;
    written.push_back(Entry(QStringLiteral("Łukasz"), EncodeDateTime(2024, 3, 5, 14, 0, 0)));
    written.back().istFlugleiter = true;
    written.back().ModellTypCodes = {};
    written.back().FrequenzCodes = {f_Sonstige};
    written.push_back(Entry(QStringLiteral("Nachts"), EncodeDateTime(2024, 12, 31, 23, 59, 59)));
    // An entry with no end, to check that 0 travels as 0.
    written.back().Ende = 0;

    const struct {
        const char *name;
        FormatSettings settings;
    } settings[] = {
        {"German", FormatSettings::German()},
        {"US", FormatSettings::US()},
    };
    for (TVantorelEintrag &entry : written)
        ASSERT_TRUE(entry.Save(db.tbVantorel()));

    for (const auto &s : settings) {
        SCOPED_TRACE(s.name);
        GermanFormats formats(s.settings);
        // Both settings write to the same path, so the second export replaces the first.
        const QString path = work.File(QStringLiteral("Vantorel_050324_abc.QLV"));
        TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
        // Ordered by start, so the file order matches the order of written, which was saved in
        // ascending start times.
        cursor.SetOrder(QStringLiteral("order by Start"));
        ASSERT_TRUE(exporter.ExportAsXML(cursor, path, false));

        const auto entries = importer.DoXMLImport(path);
        EXPECT_FALSE(importer.HasProtokoll());
        ASSERT_EQ(entries->Count(), int(written.size()));
        for (int i = 0; i < entries->Count(); ++i) {
            SCOPED_TRACE(i);
            const TVantorelEintrag &read = *entries->Items(i);
            const TVantorelEintrag &w = written[i];
            EXPECT_TRUE(read.wurdeImportiert());
            EXPECT_TRUE(read.istGueltig());
            EXPECT_EQ(read.SteuererID, -1);
            EXPECT_EQ(read.ModellID, -1);
            EXPECT_EQ(read.OrtID, -1);
            EXPECT_EQ(read.Pilot, w.Pilot);
            EXPECT_DOUBLE_EQ(read.Start, w.Start);
            EXPECT_DOUBLE_EQ(read.Ende, w.Ende);
            EXPECT_EQ(read.Modellbezeichnung(), w.Modellbezeichnung());
            EXPECT_EQ(read.ModellTypCodes, w.ModellTypCodes);
            EXPECT_EQ(read.MotorTypCodes, w.MotorTypCodes);
            EXPECT_EQ(read.GewichtsCodes, w.GewichtsCodes);
            EXPECT_EQ(read.FrequenzCodes, w.FrequenzCodes);
            EXPECT_EQ(read.Aufstiegsort, w.Aufstiegsort);
            EXPECT_EQ(read.Kanal, w.Kanal);
            // CR LF comes back as LF from any XML parser.
            EXPECT_EQ(read.Notizen, QString(w.Notizen).replace(QStringLiteral("\r\n"), "\n"));
            EXPECT_EQ(read.istFlugleiter, w.istFlugleiter);
            EXPECT_EQ(read.hatSchulungsnachweis, w.hatSchulungsnachweis);
            EXPECT_EQ(read.Unterschrift, w.Unterschrift);
        }
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

} // namespace
