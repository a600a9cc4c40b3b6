/*
 * Checks the built-in text tables of TSprachValues and how it reads the custom language file.
 * TableProbe opens the protected TableOf, so each table can be compared row by row with the German
 * template from DeutscheVorlage. Every table must have TextCount() rows, chosen rows must read
 * exactly, and no two rows may collide in a way that would break mapping texts back to German. The
 * custom file, Language_Custom.txt beside the app path, holds lines of the form
 * German=translation. ExterneSprache turns it into a table with the same row count, while
 * TempWorkDir and RecordingDialogs supply the working folder and catch any message.
 */
#include "SprachenBasisLib.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Opens the protected table readers for the checks of the tables.
struct TableProbe : TSprachValues {
    using TSprachValues::TableOf;
};

// The rows of every table; a custom file written before rows were added
// holds the first 289.
const int kRows = TSprachValues::TextCount();
// A file with only this many lines must fill rows 0 to 288 and leave every later row up to kRows -
// 1 empty.
const int kOldRows = 289;

// The custom language is not listed, since it has no built-in table.
const std::vector<TAppLanguage> kBuiltIn = {TAppLanguage::de, TAppLanguage::en, TAppLanguage::es,
                                            TAppLanguage::it, TAppLanguage::ca};

// An ASSERT in a void helper leaves only the helper; the calling test goes on.
void WriteFile(const QString &name, const QByteArray &data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(SprachTabellen, FiveCompleteTablesAlignedRowByRow)
{
    const TableProbe probe;
    const TSprachArray de = probe.DeutscheVorlage();
    for (TAppLanguage lang : kBuiltIn) {
        const TSprachArray table = probe.TableOf(lang);
        // The row count is asserted first because the loop below reads every row up to kRows with
        // at().
        ASSERT_EQ(table.size(), kRows) << int(lang);
        for (int i = 0; i < kRows; ++i) {
            EXPECT_FALSE(table.at(i).isEmpty()) << int(lang) << " row " << i;
            // A trailing colon stays a trailing colon in every language.
            EXPECT_EQ(de.at(i).endsWith(u':'), table.at(i).endsWith(u':')) << int(lang) << " row " << i;
        }
    }
}

TEST(SprachTabellen, RowsThatMustReadExactly)
{
    const TableProbe probe;
    struct Row {
        TAppLanguage lang;
        int row;
        const char *text;
    };
    // Exact texts for rows the other checks rely on; for example, row 236 is two spaces and row
    // 188 starts with " - ".
    const std::vector<Row> rows = {
        {TAppLanguage::de, 0, "(von)"},
        {TAppLanguage::de, 20, "Speichern"},
        {TAppLanguage::de, 99, "Vantorel"},
        {TAppLanguage::de, 120, "Das Programm ist bereits gestartet."},
        {TAppLanguage::de, 188, " - den Verbandsregeln, die für sein Flugvorhaben relevant sind,"},
        {TAppLanguage::de, 236, "  "},
        {TAppLanguage::de, 288, "temporäre Daten löschen"},
        {TAppLanguage::en, 19, "Kestavion entry"},
        {TAppLanguage::en, 144, "Kestavion entry"},
        {TAppLanguage::en, 192, "Kestavion entry"},
        {TAppLanguage::en, 46, "Kestavion Export"},
        {TAppLanguage::en, 48, "Kestavion entries"},
        {TAppLanguage::en, 68, "Kestavion Import"},
        {TAppLanguage::en, 69, "Kestavion license information"},
        {TAppLanguage::en, 99, "Kestavion"},
        {TAppLanguage::en, 166, "Import flight log file?"},
        {TAppLanguage::en, 175, "Flight log export"},
        {TAppLanguage::en, 247, "Export flight log"},
        {TAppLanguage::en, 212, "Flight log entries from"},
        {TAppLanguage::en, 218, "Is not a flight log file"},
        {TAppLanguage::en, 274, "Flight log setup assistant"},
        {TAppLanguage::en, 53, "QLV file required for data exchange"},
        {TAppLanguage::en, 54, "QLV Export"},
        {TAppLanguage::en, 243, "Import QLV files"},
        {TAppLanguage::en, 245, "Import QLV files from ZIP archive"},
        {TAppLanguage::es, 54, "Exportar QLK"},
        {TAppLanguage::ca, 54, "Exportar QLK"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(probe.TableOf(r.lang).at(r.row), QString::fromUtf8(r.text)) << int(r.lang) << " row " << r.row;
}

TEST(SprachTabellen, ProductWordAndFileNamesWhereTheyBelong)
{
    const TableProbe probe;
    // The Italian table keeps the file-type word in these four rows.
    for (int row : {53, 54, 243, 245})
        EXPECT_TRUE(probe.TableOf(TAppLanguage::it).at(row).contains("QLV")) << row;
    // The Spanish, Italian and Catalan tables must not contain either of the two product words
    // anywhere.
    for (TAppLanguage lang : {TAppLanguage::es, TAppLanguage::it, TAppLanguage::ca})
        for (const QString &text : probe.TableOf(lang))
            EXPECT_FALSE(text.contains("Vantorel") || text.contains("Kestavion")) << qPrintable(text);
}

TEST(SprachTabellen, LinePrefixesOfTheMultiLineTextsAreKept)
{
    const TableProbe probe;
    for (TAppLanguage lang : kBuiltIn) {
        const TSprachArray t = probe.TableOf(lang);
        // In every language, rows 188 to 191 start with " - " and rows 236 to 240 are exactly two
        // spaces.
        for (int row = 188; row <= 191; ++row)
            EXPECT_TRUE(t.at(row).startsWith(" - ")) << int(lang) << " row " << row;
        for (int row = 236; row <= 240; ++row)
            EXPECT_EQ(t.at(row), "  ") << int(lang) << " row " << row;
    }
}

// Calls check(language, German table, language's table, i, j) for every
// pair of different rows of every built-in language.
template <class Check> void ForEachRowPair(Check check)
{
    const TableProbe probe;
    const TSprachArray de = probe.DeutscheVorlage();
    for (TAppLanguage lang : kBuiltIn) {
        const TSprachArray t = probe.TableOf(lang);
        // kRows * (kRows - 1) calls for each of the five languages; the check itself decides which
        // pairs matter.
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kRows; ++j)
                if (i != j)
                    check(lang, de, t, i, j);
    }
}

bool SameIgnoringCase(const QString &a, const QString &b)
{
    // Ignores case, as the text lookups do, so two texts that differ only in case count as equal.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Switching back to German maps each language's texts onto German; a German
// text of the code must then come back as itself.
TEST(SprachTabellen, NoGermanTextEqualsAnotherRowOfAnotherLanguage)
{
    ForEachRowPair([](TAppLanguage lang, const TSprachArray &de, const TSprachArray &t, int i, int j) {
        // If row j of a language reads like German row i, switching back turns row j's text into
        // German row i, so the two German texts must agree.
        if (SameIgnoringCase(de.at(i), t.at(j))) {
            EXPECT_EQ(de.at(j), de.at(i)) << int(lang) << ": German row " << i << " equals row " << j;
        }
    });
}

// The switch back looks each text up among the rows of the language left:
// two rows of one language with the same text but different German texts
// would send the second one to the first one's German text.
TEST(SprachTabellen, RowsWithDifferentGermanTextsDifferInEveryLanguage)
{
    ForEachRowPair([](TAppLanguage lang, const TSprachArray &de, const TSprachArray &t, int i, int j) {
        // i < j tests each unordered pair once; rows whose German texts are equal may share a
        // translation.
        if (i < j && !SameIgnoringCase(de.at(i), de.at(j))) {
            EXPECT_FALSE(SameIgnoringCase(t.at(i), t.at(j)))
                << int(lang) << ": rows " << i << " and " << j << " read " << qPrintable(t.at(i));
        }
    });
}

TEST(SprachValues, CustomFileNameFollowsAppPath)
{
    TempWorkDir dir;
    TSprachValues values;
    // Without SetAppPath the file is looked for in the working folder.
    EXPECT_EQ(values.GetCustomFileName(), dir.File("Language_Custom.txt"));
    values.SetAppPath("/opt/club");
    EXPECT_EQ(values.GetCustomFileName(), "/opt/club/Language_Custom.txt");
}

// Builds a custom file of `count` lines "German=Tn" (n counting from 0).
QByteArray CustomLines(int count, int blankAt = -1)
{
    // blankAt puts a whitespace-only line at that index instead; for example, CustomLines(3, 1)
    // gives Text0=T0, a blank line, then Text2=T2.
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        if (i == blankAt)
            data += "  \t\r\n";
        else
            data += "Text" + QByteArray::number(i) + "=T" + QByteArray::number(i) + "\r\n";
    }
    return data;
}

TEST(CustomLanguageFile, ReadingRules)
{
    struct Case {
        const char *name;
        QByteArray content;
        std::vector<std::pair<int, QString>> expected; // row -> translation
        bool refused;
    };
    QByteArray threeHundred;
    for (int i = 0, n = 0; i < 300; ++i)
        threeHundred += (i % 27 == 5 && n++ < 11) ? QByteArray("\r\n") : "x=" + QByteArray::number(i) + "\r\n";
    // Blank lines are dropped before counting, so a line's row is its place among the non-blank
    // lines. The translation is everything after the first '=', and a line without '=' gives an
    // empty row. Files with and without a BOM must give the same text.
    const std::vector<Case> cases = {
        {"a file of the rows there were before keeps them, the newer rows are empty",
         CustomLines(kOldRows), {{0, "T0"}, {288, "T288"}, {289, ""}, {kRows - 1, ""}}, false},
        {"blank line shifts the rest up", CustomLines(kOldRows, 100),
         {{99, "T99"}, {100, "T101"}, {287, "T288"}, {288, ""}}, false},
        {"300 lines with 11 blank", threeHundred, {{0, "0"}, {288, "299"}}, false},
        {"every row", CustomLines(kRows), {{0, "T0"}, {kRows - 1, "T" + QString::number(kRows - 1)}}, false},
        {"a line more than there are rows is too many", CustomLines(kRows + 1), {}, true},
        {"no equals sign", "ohne Gleichheitszeichen\r\nA=b\r\n", {{0, ""}, {1, "b"}}, false},
        {"two equals signs", "A=b=c\n=nur rechts\n", {{0, "b=c"}, {1, "nur rechts"}}, false},
        {"empty file", "", {{0, ""}, {288, ""}}, false},
        {"blank lines only", "\r\n \r\n\t\r\n", {{0, ""}, {288, ""}}, false},
        {"UTF-8 with BOM", "\xEF\xBB\xBFSpeichern=Sp\xC3\xA4ter\r\n", {{0, "Später"}}, false},
        {"UTF-8 without BOM", "Speichern=Sp\xC3\xA4ter\r\n", {{0, "Später"}}, false},
        {"ANSI with umlauts",
         "L\xF6schen=L\xF6schen \x80\r\nB=\xDF",
         {{0, "Löschen €"}, {1, "ß"}},
         false},
        {"lone CR and LF end lines", "A=1\rB=2\nC=3", {{0, "1"}, {1, "2"}, {2, "3"}}, false},
    };
    for (const Case &c : cases) {
        TempWorkDir dir;
        RecordingDialogs dialogs;
        WriteFile(dir.File("Language_Custom.txt"), c.content);
        // A new TSprachValues reads the file in this case's own working folder.
        const TSprachArray result = TSprachValues().ExterneSprache();
        // More lines than rows rejects the whole file: the result is empty and one message names
        // the limit.
        if (c.refused) {
            EXPECT_TRUE(result.isEmpty()) << c.name;
            EXPECT_EQ(dialogs.Messages(),
                      QStringList{QStringLiteral("File not OK, contains more than %1 lines").arg(kRows)})
                << c.name;
            continue;
        }
        ASSERT_EQ(result.size(), kRows) << c.name;
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << c.name;
        for (const auto &[row, text] : c.expected)
            EXPECT_EQ(result.at(row), text) << c.name << " row " << row;
    }
}

TEST(CustomLanguageFile, MissingFileGivesAnEmptyLanguage)
{
    TempWorkDir dir;
    RecordingDialogs dialogs;
    // A missing file is not an error: the table is empty and no message is shown.
    EXPECT_TRUE(TSprachValues().ExterneSprache().isEmpty());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST(CustomLanguageFile, CheckFileOkDropsBlankLinesOnly)
{
    TSprachValues values;
    QStringList lines{"a", "", "  b  ", "\t", "c"};
    // CheckFileOk changes the list in place: whitespace-only lines are removed and the other lines
    // are not trimmed.
    EXPECT_TRUE(values.CheckFileOk(lines));
    EXPECT_EQ(lines, (QStringList{"a", "  b  ", "c"})) << "remaining lines are not trimmed";
}

} // namespace
