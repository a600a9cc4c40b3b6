/*
 * Tests TIniFile, which reads and writes a settings file of sections and keys. Every write goes to
 * disk at once, section and key names match regardless of case, and a missing or unreadable value
 * gives the caller's default. Rewriting the file keeps comments, order and repeated keys, and
 * writes UTF-8 with CRLF line ends. ReadAll and WriteAll work on raw bytes, so a test can lay out
 * a file by hand and compare exactly what was written.
 */
#include "IniFile.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Returns the bytes unchanged, so line ends, the byte-order mark and the encoding can be compared
// exactly.
QByteArray ReadAll(const QString &name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Writes the bytes as given, so a test picks LF or CRLF, a byte-order mark or cp1252 itself.
void WriteAll(const QString &name, const QByteArray &data)
{
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

TEST(IniFile, EveryWriteReachesTheFileAtOnce)
{
    TempWorkDir dir;
    const QString name = dir.File("Vantorel.ini");
    TIniFile ini(name);
    EXPECT_TRUE(ini.WriteString("Global", "Pilot", "Jürgen Müller"));
    EXPECT_TRUE(ini.WriteInteger("Global", "Sprache", 3));
    EXPECT_TRUE(ini.WriteBool("Global", "Timermodus", true));

    // A fresh instance has only the file to go on, so what it reads proves that the writes reached
    // the disk.
    TIniFile other(name); // a second reader sees every value without any flush
    EXPECT_EQ(other.ReadString("Global", "Pilot", ""), "Jürgen Müller");
    EXPECT_EQ(other.ReadInteger("Global", "Sprache", 0), 3);
    EXPECT_TRUE(other.ReadBool("Global", "Timermodus", false));
    // Keys come in the order they were written, true is stored as 1, every line ends in CRLF, and
    // a blank line closes the section.
    EXPECT_EQ(ReadAll(name), QByteArray("[Global]\r\nPilot=J\xC3\xBCrgen M\xC3\xBCller\r\nSprache=3\r\n"
                                        "Timermodus=1\r\n\r\n"));
}

TEST(IniFile, MissingOrGarbageValuesReadTheDefault)
{
    TempWorkDir dir;
    const QString name = dir.File("a.ini");
    WriteAll(name, "[Global]\nZahl=abc\nLeer=\nHex=$1F\nHex2=0x10\nNeg=-4\nBool=ja\nB0=0\n");
    const TIniFile ini(name);
    struct Case {
        const char *key;
        int expected;
    };
    // "abc", an empty value and a missing key all give 7. "$1F" reads as hex, giving 31, and
    // "0x10" gives 16.
    for (const Case &c : std::vector<Case>{{"Zahl", 7}, {"Leer", 7}, {"Fehlt", 7}, {"Hex", 31},
                                           {"Hex2", 16}, {"Neg", -4}})
        EXPECT_EQ(ini.ReadInteger("Global", c.key, 7), c.expected) << c.key;
    // "ja" is not a number, so ReadBool returns whichever default it is given, as the next line
    // shows.
    EXPECT_TRUE(ini.ReadBool("Global", "Bool", true)) << "non-numeric keeps the default";
    EXPECT_FALSE(ini.ReadBool("Global", "Bool", false));
    // "0" reads false even when the default is true.
    EXPECT_FALSE(ini.ReadBool("Global", "B0", true));
    EXPECT_EQ(ini.ReadString("Nirgends", "Zahl", "def"), "def");
}

TEST(IniFile, NamesIgnoreCaseAndFileOrderIsKept)
{
    TempWorkDir dir;
    const QString name = dir.File("b.ini");
    // The file starts with a UTF-8 byte-order mark, which the rewrite at the end drops.
    WriteAll(name, "\xEF\xBB\xBF[ExportSettings]\r\nZeta=1\r\nAlpha=2\r\n[Global]\r\nKey=v\r\n");
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("global", "KEY", ""), "v");
    // The value changes but the key keeps its spelling from the file, so the file then says
    // "Key=w".
    EXPECT_TRUE(ini.WriteString("GLOBAL", "key", "w"));
    EXPECT_TRUE(ini.WriteString("ExportSettings", "Beta", "3"));
    // Names come in file order, and a new key is added at the end of its own section.
    EXPECT_EQ(ini.ReadSection("exportsettings"), (QStringList{"Zeta", "Alpha", "Beta"}));
    EXPECT_EQ(ReadAll(name), QByteArray("[ExportSettings]\r\nZeta=1\r\nAlpha=2\r\nBeta=3\r\n\r\n"
                                        "[Global]\r\nKey=w\r\n\r\n"));
}

TEST(IniFile, LineBreaksInAValueCannotSplitTheEntry)
{
    TempWorkDir dir;
    TIniFile ini(dir.File("c.ini"));
    ini.WriteString("Global", "Text", "eins\r\n[Boese]\nzwei=3");
    TIniFile again(dir.File("c.ini"));
    EXPECT_FALSE(again.SectionExists("Boese"));
    // Each CR and LF becomes a space, so "\r\n" gives two spaces, and no part of the value can
    // start a new line, section or key.
    EXPECT_EQ(again.ReadString("Global", "Text", ""), "eins  [Boese] zwei=3");
}

TEST(IniFile, AWriteThatCannotBeSavedReportsFalse)
{
    TempWorkDir dir;
    // A file stands where the folder should be, so the settings cannot be saved.
    WriteAll(dir.File("kein_ordner"), "a file where a folder should be");
    TIniFile ini(dir.File("kein_ordner/e.ini"));
    EXPECT_FALSE(ini.WriteString("Global", "A", "2"));
    EXPECT_EQ(ini.ReadString("Global", "A", ""), "2") << "the run goes on with the new value";
}

TEST(IniFile, ReadsUtf8ElseCp1252AndWritesUtf8)
{
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8", "[Global]\r\nPilot=J\xC3\xBCrgen M\xC3\xBCller\r\n"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[Global]\r\nPilot=J\xC3\xBCrgen M\xC3\xBCller\r\n"},
        {"cp1252 edited by hand", "[Global]\r\nPilot=J\xFCrgen M\xFCller\r\n"},
        {"cp1252 after a UTF-8 line", "[Global]\r\nPilot=J\xFCrgen M\xFCller\r\nOrt=K\xC3\xB6ln\r\n"},
    };
    for (const Case &c : cases) {
        TempWorkDir dir;
        const QString name = dir.File("Vantorel.ini");
        WriteAll(name, c.bytes);
        TIniFile ini(name);
        EXPECT_EQ(ini.ReadString("Global", "Pilot", ""), "Jürgen Müller") << c.what;
        // The write forces a rewrite, which must store Pilot as UTF-8 with no byte-order mark.
        ASSERT_TRUE(ini.WriteInteger("Global", "Sprache", 1));
        const QByteArray written = ReadAll(name);
        EXPECT_TRUE(written.startsWith("[Global]\r\nPilot=J\xC3\xBCrgen M\xC3\xBCller\r\n")) << c.what;
        EXPECT_EQ(TIniFile(name).ReadString("Global", "Pilot", ""), "Jürgen Müller") << c.what;
    }
}

TEST(IniFile, CommentsAndLeadingLinesSurviveAWrite)
{
    TempWorkDir dir;
    const QString name = dir.File("Vantorel.ini");
    WriteAll(name, "; Vantorel settings, edited by hand\n"
                   "# a note\n"
                   "\n"
                   "[Global]\n"
                   "; the pilot shown first\n"
                   "Pilot = Hans\n"
                   "Sprache=1\n"
                   "Sprache=4\n"
                   "\n"
                   "[ExportSettings]\n"
                   "; keep this\n"
                   "ExPDF=1\n");
    // Comments and the lines before the first section stay, and so do the spaces in "Pilot =
    // Hans", which was never written. Only the first Sprache changes. New keys go before the blank
    // line that closes their section, and LF becomes CRLF.
    const QByteArray expected = "; Vantorel settings, edited by hand\r\n"
                                "# a note\r\n"
                                "\r\n"
                                "[Global]\r\n"
                                "; the pilot shown first\r\n"
                                "Pilot = Hans\r\n"
                                "Sprache=2\r\n"
                                "Sprache=4\r\n"
                                "Neu=x\r\n"
                                "\r\n"
                                "[ExportSettings]\r\n"
                                "; keep this\r\n"
                                "ExPDF=1\r\n"
                                "ExCSV=0\r\n"
                                "\r\n";
    {
        TIniFile ini(name);
        EXPECT_EQ(ini.ReadString("Global", "Pilot", ""), "Hans");
        EXPECT_EQ(ini.ReadInteger("Global", "Sprache", 0), 1) << "the first of a repeated key counts";
        EXPECT_TRUE(ini.WriteInteger("Global", "Sprache", 2));
        EXPECT_TRUE(ini.WriteString("Global", "Neu", "x"));
        EXPECT_TRUE(ini.WriteBool("ExportSettings", "ExCSV", false));
        // Sprache is listed once, although the file has two lines of it.
        EXPECT_EQ(ini.ReadSection("Global"), (QStringList{"Pilot", "Sprache", "Neu"}));
    }
    EXPECT_EQ(ReadAll(name), expected);
    // Read and written again, the file stays as it is.
    TIniFile again(name);
    EXPECT_EQ(again.ReadInteger("Global", "Sprache", 0), 2);
    // Writing a value the file already holds leaves its bytes as they were.
    EXPECT_TRUE(again.WriteString("Global", "Neu", "x"));
    EXPECT_EQ(ReadAll(name), expected);
    // Deleting a key takes all of its lines and nothing else.
    EXPECT_TRUE(again.DeleteKey("Global", "Sprache"));
    EXPECT_FALSE(TIniFile(name).ValueExists("Global", "Sprache"));
    EXPECT_TRUE(ReadAll(name).contains("; the pilot shown first\r\nPilot = Hans\r\nNeu=x\r\n"));
}

} // namespace
