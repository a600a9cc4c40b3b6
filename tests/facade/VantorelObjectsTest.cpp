/*
 * Tests of the TVantorel facade, checked through the files it reads and writes in a temporary
 * working folder: ini settings and their defaults, the installation id, the remark texts and their
 * encodings, working folders, the settings database key, QR code export and import detection. Each
 * test or case first prepares files in a TempWorkDir, either the fixture's dir or its own folder.
 * It then builds a TVantorel and compares what the object returns and what lands on disk. The
 * small helpers read and write whole files and split ini files into lines, and RecordingDialogs
 * collects the messages shown to the user.
 */
#include "AnsiCodec.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare alike; tests that must tell them apart use QFile::exists.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper ends only this helper on failure; the calling test goes on and
// fails later on the missing content.
void WriteAll(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Splits only on CRLF and drops empty pieces, so the trailing CRLF adds no empty entry and a
// section header counts as a line.
QStringList IniLines(const QString &file)
{
    return QString::fromUtf8(ReadAll(file)).split("\r\n", Qt::SkipEmptyParts);
}

// A fresh dir and a fresh dialog recorder are made for every test; test 220 reads the recorder's
// messages.
class Facade : public ::testing::Test {
protected:
    TempWorkDir dir;
    RecordingDialogs dialogs;
};

TEST_F(Facade, FirstStartWritesOnlyWhatItMust)
{
    struct Case {
        const char *name;
        bool siteRowPresent;
        bool iniSaysFirstRunDone;
        bool expectFlags;
    };
    // The flags are written only when both are true: no row in tbOrte and no FirstRun=0 in the
    // ini.
    const std::vector<Case> cases = {
        {"new installation", false, false, true},
        {"database with a site", true, false, false},
        {"second start", false, true, false},
    };
    for (const Case &c : cases) {
        TempWorkDir folder;
        if (c.siteRowPresent) {
            // The manager goes out of scope before TVantorel opens the same database.
            TVantorelDBManager db;
            db.Connection().ExecSQL("insert into tbOrte (Bezeichnung) values ('Wiese')");
        }
        if (c.iniSaysFirstRunDone)
            WriteAll(folder.File("Vantorel.ini"), "[Global]\r\nFirstRun=0\r\nAppGuid=X\r\n");
        TVantorel v;
        ASSERT_TRUE(v.HasDBConnection()) << c.name;
        EXPECT_EQ(v.ExOrderByFlugleiter(), c.expectFlags) << c.name;
        EXPECT_EQ(v.AutomatischerFtpUpload(), c.expectFlags) << c.name;
        const QStringList lines = IniLines(folder.File("Vantorel.ini"));
        EXPECT_TRUE(lines.contains("FirstRun=0")) << c.name;
        EXPECT_EQ(lines.contains("ExportOrderByFlugleiter=1"), c.expectFlags) << c.name;
        EXPECT_EQ(lines.contains("AutomatischerFtpUpload=1"), c.expectFlags) << c.name;
        // In the second-start case the test wrote the ini itself, so only the flags are checked
        // there.
        if (!c.iniSaysFirstRunDone) {
            // New installation: "[Global]" plus FirstRun, AppGuid and the two flags gives 5 lines;
            // database with a site gives 1 + 2 = 3.
            const int keys = c.expectFlags ? 4 : 2; // FirstRun, AppGuid (+ the two flags)
            EXPECT_EQ(lines.size(), 1 + keys) << c.name << ": " << lines.join(" | ").toStdString();
        }
    }
}

TEST_F(Facade, InstallationIdIsMadeOnceAndKept)
{
    QString first;
    {
        TVantorel v;
        first = v.AppGuid();
    }
    // 36 characters are 32 hex digits plus 4 hyphens, in upper case and without braces.
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toUpper());
    EXPECT_FALSE(first.contains('{') || first.contains('}'));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(first).hasMatch());
    // A second object reads the stored id back and does not make a new one.
    EXPECT_EQ(TVantorel().AppGuid(), first);

    // An empty AppGuid value counts as missing, so a new id is made and written back to the ini.
    WriteAll(dir.File("Vantorel.ini"), "[Global]\r\nAppGuid=\r\nFirstRun=0\r\n");
    const QString fresh = TVantorel().AppGuid();
    EXPECT_EQ(fresh.size(), 36);
    EXPECT_NE(fresh, first);
    EXPECT_TRUE(IniLines(dir.File("Vantorel.ini")).contains("AppGuid=" + fresh));
}

TEST_F(Facade, GarbageAndMissingKeysReadTheDefaults)
{
    // LastPilot=abc reads as the default -1 and LastOrt=7 is used as is. LastModell is missing and
    // reads -1, Sprache=x2 reads 0 and LtEintragGKlasse=zwei falls back to 2.
    WriteAll(dir.File("Vantorel.ini"), "[Global]\r\nFirstRun=0\r\nLastPilot=abc\r\nLastOrt=7\r\nSprache=x2\r\n"
                                       "LtEintragGKlasse=zwei\r\n[ExportSettings]\r\nCSV=1\r\n");
    TVantorel v;
    EXPECT_EQ(v.AuswahlPilot(), -1);
    EXPECT_EQ(v.AuswahlOrt(), 7);
    EXPECT_EQ(v.AuswahlModell(), -1);
    EXPECT_TRUE(v.ShowAuswahl());
    EXPECT_EQ(v.Sprache(), 0);
    EXPECT_EQ(v.IniValues().LtE_GewichtsKlasse, 2);
    EXPECT_EQ(v.IniValues().LtE_ModellTypCodes, "0");
    EXPECT_EQ(v.IniValues().LtE_MotorTypCodes, "1");
    EXPECT_EQ(v.IniValues().LtE_ModellBezeichnung, "Motorflugzeug");
    // Only CSV is set in ExportSettings, so XML keeps its default true, PDF false and FilterOrtId
    // -1.
    const TExportEinstRec ex = v.LoadIniDatenExport();
    EXPECT_TRUE(ex.ExXML);
    EXPECT_FALSE(ex.ExPDF);
    EXPECT_TRUE(ex.ExCSV);
    EXPECT_EQ(ex.FilterOrtId, -1);
}

TEST_F(Facade, SettersWriteThroughEvenWithTheSameValue)
{
    TVantorel v;
    v.SetAuswahlOrt(5);
    // The whole file is replaced behind the object's back. A setter that skipped unchanged values
    // would leave LastOrt=99 here.
    WriteAll(dir.File("Vantorel.ini"), "[Global]\r\nLastOrt=99\r\n");
    v.SetAuswahlOrt(5);
    EXPECT_TRUE(IniLines(dir.File("Vantorel.ini")).contains("LastOrt=5"));
    v.SetShowModeTimer(true);
    v.SetSprache(3);
    // A separate TIniFile reads the values, so they are checked on disk and not from the object's
    // cache.
    TIniFile ini(dir.File("Vantorel.ini"));
    EXPECT_TRUE(ini.ReadBool("Global", "ShowTimerMode", false));
    EXPECT_EQ(ini.ReadInteger("Global", "Sprache", 0), 3);

    TExportEinstRec ex;
    // Init fills the defaults before single fields are changed.
    ex.Init();
    ex.ExPDF = true;
    ex.ExXML = false;
    ex.ExEmailAn = "flugleiter@verein.de";
    ASSERT_TRUE(v.SaveIniDatenExport(ex));
    const TExportEinstRec back = v.LoadIniDatenExport();
    EXPECT_TRUE(back.ExPDF);
    EXPECT_FALSE(back.ExXML);
    EXPECT_EQ(back.ExEmailAn, "flugleiter@verein.de");
}

TEST_F(Facade, RemarkTextsDefaultsAndEncodings)
{
    {
        TVantorel v;
        // With no texts file, four default texts are used and written out as ASCII lines ending in
        // CRLF, with no byte-order mark.
        EXPECT_EQ(v.BemerkungsTexte(), (QStringList{"Flug in der offenen Kategorie", "Flugleiter im Wechsel",
                                                    "Gastpilot", "+ Luftraumbeobachter"}));
    }
    EXPECT_EQ(ReadAll(dir.File("VantorelTexte.txt")),
              QByteArray("Flug in der offenen Kategorie\r\nFlugleiter im Wechsel\r\nGastpilot\r\n+ Luftraumbeobachter\r\n"));

    struct Case {
        const char *name;
        QByteArray file;
        QByteArray bom;
    };
    const QString texts = QString::fromUtf8("Grüße\r\nHalle ß\r\n");
    // UTF-16 is built by hand, one low and one high byte per QChar; ü and ß lie in the basic
    // plane, so each takes one unit.
    QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
    for (const QChar ch : texts) {
        utf16le += char(ch.unicode() & 0xFF);
        utf16le += char(ch.unicode() >> 8);
        utf16be += char(ch.unicode() >> 8);
        utf16be += char(ch.unicode() & 0xFF);
    }
    // Every case must be written back byte for byte, so saving keeps the encoding and the mark
    // found when reading; cp1252 has no mark.
    const std::vector<Case> cases = {
        {"UTF-8", "\xEF\xBB\xBF" + texts.toUtf8(), "\xEF\xBB\xBF"},
        {"UTF-16LE", utf16le, "\xFF\xFE"},
        {"UTF-16BE", utf16be, "\xFE\xFF"},
        {"cp1252", AnsiCodec::Encode(texts), ""},
    };
    for (const Case &c : cases) {
        TempWorkDir folder;
        WriteAll(folder.File("VantorelTexte.txt"), c.file);
        TVantorel v;
        EXPECT_EQ(v.BemerkungsTexte(), (QStringList{QString::fromUtf8("Grüße"), QString::fromUtf8("Halle ß")})) << c.name;
        ASSERT_TRUE(v.SaveBemerkungsTexte());
        EXPECT_EQ(ReadAll(folder.File("VantorelTexte.txt")), c.file) << c.name << ": written back as read";
    }
}

TEST_F(Facade, RemarkTextsTheCodePageCannotHoldAreNotLost)
{
    WriteAll(dir.File("VantorelTexte.txt"), "Wiese\r\n");
    TVantorel v;
    // The returned list is changed in place and then saved, which shows BemerkungsTexte returns a
    // reference. Ł, ó, ź and the helicopter sign are outside the code page, yet a new object must
    // read them intact.
    v.BemerkungsTexte() << QString::fromUtf8("Łódź 🚁");
    ASSERT_TRUE(v.SaveBemerkungsTexte());
    TVantorel again;
    EXPECT_EQ(again.BemerkungsTexte(), (QStringList{"Wiese", QString::fromUtf8("Łódź 🚁")}));
}

// Only the file's own byte-order mark goes: a first text that begins with a
// U+FEFF keeps it, in every encoding with a mark, and is written back so.
TEST_F(Facade, AFirstRemarkTextBeginningWithU_FEFFKeepsIt)
{
    // The first text begins with U+FEFF, and WriteBom adds the file's own mark before it, so each
    // encoded file starts with the mark twice.
    const QString texts = QChar(0xFEFF) + QStringLiteral("Gastpilot\r\nHalle\r\n");
    const struct {
        const char *name;
        QStringEncoder::Encoding encoding;
        QByteArray mark;
    } encodings[] = {
        {"UTF-8", QStringEncoder::Utf8, "\xEF\xBB\xBF"},
        {"UTF-16LE", QStringEncoder::Utf16LE, "\xFF\xFE"},
        {"UTF-16BE", QStringEncoder::Utf16BE, "\xFE\xFF"},
    };
    for (const auto &c : encodings) {
        QStringEncoder encoder(c.encoding, QStringEncoder::Flag::WriteBom);
        const QByteArray file = encoder.encode(texts);
        ASSERT_TRUE(file.startsWith(c.mark + c.mark)) << c.name;
        TempWorkDir folder;
        WriteAll(folder.File("VantorelTexte.txt"), file);
        {
            TVantorel v;
            EXPECT_EQ(v.BemerkungsTexte(), (QStringList{QChar(0xFEFF) + QStringLiteral("Gastpilot"), "Halle"}))
                << c.name;
            ASSERT_TRUE(v.SaveBemerkungsTexte());
        }
        // The file is compared only after v is gone, and it must be unchanged, second mark
        // included.
        EXPECT_EQ(ReadAll(folder.File("VantorelTexte.txt")), file) << c.name << ": written back as read";
    }
}

TEST_F(Facade, EmptyRemarkFileStaysEmptyAndUnreadableOneIsReported)
{
    WriteAll(dir.File("VantorelTexte.txt"), "");
    {
        TVantorel v;
        // An empty file gives an empty list and is not filled with the default texts.
        EXPECT_TRUE(v.BemerkungsTexte().isEmpty());
    }
    EXPECT_TRUE(ReadAll(dir.File("VantorelTexte.txt")).isEmpty());

    TempWorkDir folder;
    QDir().mkdir(folder.File("VantorelTexte.txt")); // exists, cannot be read as a file
    // Messages from the first construction are cleared, so exactly one message must come from the
    // unreadable file.
    dialogs.Clear();
    TVantorel v;
    EXPECT_TRUE(v.HasDBConnection());
    EXPECT_TRUE(v.BemerkungsTexte().isEmpty());
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages().first().contains("VantorelTexte.txt"));
    // The read error does not stop the folder setup or the database connection.
    EXPECT_TRUE(QFileInfo(folder.File("Import/Backup")).isDir()) << "the creation went on";
}

TEST_F(Facade, WorkingFoldersAreCreatedWhenRead)
{
    TVantorel v;
    for (const char *name : {"Export", "Pdf", "Import", "Import/Backup", "Import/tmpZip"})
        EXPECT_TRUE(QFileInfo(dir.File(name)).isDir()) << name;
    EXPECT_EQ(v.BackupPath(), dir.File("Import/Backup"));
    // The subfolders are removed so the next check shows that ImportPath makes them again.
    QDir(dir.File("Import/Backup")).removeRecursively();
    QDir(dir.File("Import/tmpZip")).removeRecursively();
    EXPECT_EQ(v.ImportPath(), dir.File("Import"));
    EXPECT_TRUE(QFileInfo(dir.File("Import/Backup")).isDir());
    EXPECT_TRUE(QFileInfo(dir.File("Import/tmpZip")).isDir());
    EXPECT_EQ(v.JsonFileName(), dir.File("LastStart.txt"));
    EXPECT_FALSE(v.ExportPath().endsWith('/'));
}

TEST_F(Facade, WithoutTheLogbookNothingIsLoadedOrCreated)
{
    // 4096 bytes of 'x' are not a database, so the connection fails.
    WriteAll(dir.File("Vantorel.db"), QByteArray(4096, 'x'));
    TVantorel v;
    EXPECT_FALSE(v.HasDBConnection());
    // Without a connection the selections read 0, not the -1 defaults. No id, texts, folders or
    // texts file are made, but setters still write the ini.
    EXPECT_EQ(v.AuswahlPilot(), 0);
    EXPECT_EQ(v.AuswahlOrt(), 0);
    EXPECT_EQ(v.AppGuid(), "");
    EXPECT_TRUE(v.BemerkungsTexte().isEmpty());
    EXPECT_EQ(v.ListOrte().Count(), 0);
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_FALSE(QFile::exists(dir.File("VantorelTexte.txt")));
    v.SetShowAuswahl(false);
    EXPECT_TRUE(IniLines(dir.File("Vantorel.ini")).contains("LastAuswahlExpanded=0"));
}

TEST_F(Facade, TheSettingsDatabaseKeyIsASetting)
{
    WriteAll(dir.File("Vantorel.ini"), "[Global]\r\nEinstellungenKey=Vereinsgeheimnis\r\n");
    {
        TVantorel v;
        EXPECT_TRUE(v.DBManager().EinstConnectOK());
    }
    // The key from the ini opens the settings database, which reports aes-128 for it; the default
    // key must never be written to the ini.
    EXPECT_EQ(TVantorelDBManager::EinstIsEncrypted(dir.File("Vantorel_Einstellungen.db"), "Vereinsgeheimnis"),
              "aes-128");
    EXPECT_FALSE(IniLines(dir.File("Vantorel.ini")).join('\n').contains(TVantorelDBManager::DefaultEinstellungenKey()));
}

TEST_F(Facade, QrPictureWithItsText)
{
    TVantorel v;
    QImage picture(21, 21, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Passing true puts "Gast" into the file names. The text's LF lines are written as UTF-8 with
    // a mark and CRLF endings.
    v.ExportFtpQrCode(picture, "QXV_FtpQR#abc\nzweite Zeile", true, "");
    const QString png = dir.File("Export/QLV_Gast_FTP_Qr_Code.png");
    EXPECT_EQ(QImage(png).size(), QSize(21, 21));
    EXPECT_EQ(ReadAll(dir.File("Export/QLV_Gast_FTP_Qr_Code.txt")), QByteArray("\xEF\xBB\xBFQXV_FtpQR#abc\r\nzweite Zeile\r\n"));
    // The text carries server access: only the owner may read either file.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    EXPECT_EQ(QFile::permissions(png), ownerOnly);
    EXPECT_EQ(QFile::permissions(dir.File("Export/QLV_Gast_FTP_Qr_Code.txt")), ownerOnly);

    // A text of only blanks writes the picture but no text file.
    v.ExportFtpQrCode(picture, "   ", false, "");
    EXPECT_TRUE(QFile::exists(dir.File("Export/QLV_FTP_Qr_Code.png")));
    EXPECT_FALSE(QFile::exists(dir.File("Export/QLV_FTP_Qr_Code.txt")));
    // A given picture name sets the text file name, so Gelaende_QRCode.png goes with
    // Gelaende_QRCode.txt.
    v.ExportFtpQrCode(picture, "Gelaende#Wiese", false, "Gelaende_QRCode.png");
    EXPECT_TRUE(QFile::exists(dir.File("Export/Gelaende_QRCode.txt")));
}

TEST_F(Facade, NewImportFiles)
{
    TVantorel v;
    EXPECT_FALSE(v.HasNewImportFiles());
    WriteAll(dir.File("Import/Backup/alt.qlv"), "x");
    EXPECT_FALSE(v.HasNewImportFiles()) << "subfolders do not count";
    // Each name gets its own folder, and the object is built before the file exists. The check
    // therefore looks at the Import folder when called, whatever the extension's case or the file
    // name.
    for (const char *name : {"neu.QLV", "Vantorel_Orte.qlw", "x.zip", "Unbekannt.qlw"}) {
        TempWorkDir folder;
        TVantorel w;
        WriteAll(folder.File(QString("Import/") + name), "x");
        EXPECT_TRUE(w.HasNewImportFiles()) << name;
    }
}

TEST_F(Facade, VersionAndPermissions)
{
    TVantorel v;
    EXPECT_TRUE(v.GetAppVersion().startsWith("Version: " VANTOREL_VERSION " "));
    int granted = 0, refused = 0;
    // Both callbacks count into shared integers; here each request must call granted once and
    // refused never.
    v.HasPermission([&] { ++granted; }, [&] { ++refused; });
    v.HasCameraPermission([&] { ++granted; }, [&] { ++refused; });
    EXPECT_EQ(granted, 2);
    EXPECT_EQ(refused, 0);
}

} // namespace
