/*
 * Checks the export and import library from outside: record Init methods, fixed date texts, free
 * file names, packing export files into a ZIP and extracting foreign archives. Results are read
 * back with independent tools (unzip, zipinfo and python3) run through RunTool, so archives are
 * judged by readers other than the one that wrote them. Each test or case builds its files in its
 * own TempWorkDir. The failure tests take file contents and the target folder's entries before the
 * call and compare them afterwards.
 */
#include "VantorelExImportLib.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// --- helpers ------------------------------------------------------------------

struct ToolResult {
    // Stays −1 when the tool could not run or did not end normally, so this differs from any exit
    // code the tool itself returns.
    int exitCode = -1;
    QString output;
};

// Runs an independent command-line tool and collects what it prints.
ToolResult RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    // Merged channels put the tool's error messages into output too, which failing assertions
    // print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ToolResult result;
    // waitForFinished(-1) waits without a time limit; a program that fails to start makes it
    // return false, leaving −1.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// Entry names as unzip lists them, in archive order.
QStringList ZipEntryNames(const QString &archive)
{
    // -Z1 prints one entry name per line in archive order; empty lines are dropped.
    return RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive})
        .output.split(u'\n', Qt::SkipEmptyParts);
}

QByteArray ZipEntryData(const QString &archive, const QString &name)
{
    QProcess process;
    // -p writes the entry's bytes to stdout; only stdout is read, so unzip's own messages cannot
    // mix into the data.
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, name});
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

void WriteFile(const QString &path, const QByteArray &data)
{
    // Creates the parent folders first. In this void helper a failed ASSERT ends only the helper
    // and marks the test failed; the caller goes on.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty and is compared like any content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool IsFile(const QString &path) { return QFileInfo(path).isFile(); }

QStringList FolderEntries(const QString &folder)
{
    // Hidden and system entries are listed too, so a leftover temporary file with a leading dot in
    // the target folder is seen.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// --- records ------------------------------------------------------------------

TFTPRec FilledFtpRec()
{
    // Each field gets a value other than its default, so a later Init must visibly reset each one
    // ExpectFtpDefaults checks.
    TFTPRec rec;
    rec.ID = 4;
    rec.HostName = QStringLiteral("sftp.verein.example");
    rec.UserName = QStringLiteral("Logbuch");
    rec.Password = QStringLiteral("Geheim");
    rec.Port = QStringLiteral("22");
    rec.Dir = QStringLiteral("/upload");
    rec.Gueltigkeit = EncodeDate(2024, 3, 5);
    rec.UseFTPS = true;
    rec.OrtId = 9;
    return rec;
}

void ExpectFtpDefaults(const TFTPRec &rec)
{
    // After Init an FTP record has ID −1, empty host and password, a zero date, FTPS off and site
    // −1.
    EXPECT_EQ(rec.ID, -1);
    EXPECT_TRUE(rec.HostName.isEmpty());
    EXPECT_TRUE(rec.Password.isEmpty());
    EXPECT_EQ(rec.Gueltigkeit, 0.0);
    EXPECT_FALSE(rec.UseFTPS);
    EXPECT_EQ(rec.OrtId, -1);
}

TEST(TExportEinstRec, InitSetsEveryFieldAndKeepsTheTimeOfDay)
{
    const TDateTime moment = EncodeDateTime(2024, 3, 5, 14, 27, 31, 250);
    // PinnedClock fixes the current time at moment, so Init's start date can be compared exactly,
    // milliseconds included.
    PinnedClock clock(moment);
    // The signature lives outside the record; the record only stores its address.
    const QByteArray signature("Unterschrift");

    TExportEinstRec rec;
    rec.vonDatum = EncodeDate(2020, 1, 1);
    rec.bisDatum = EncodeDate(2020, 1, 2);
    // Each flag and text is set first, so each check after Init proves a reset.
    rec.ExPDF = rec.ExCSV = rec.ExXML = rec.ExEmail = rec.ExZip = rec.ExFTP = true;
    rec.ExStamm = TStammArten::All();
    rec.PDFAnzeigen = true;
    rec.PDFUnterschrift = &signature;
    rec.ExEmailAn = QStringLiteral("a@example.org");
    rec.ExEmailCC = QStringLiteral("b@example.org");
    rec.FilterOrt = QStringLiteral("Flugplatz");
    // FilterOrtId 0 must become −1 rather than stay 0.
    rec.FilterOrtId = 0;
    rec.FilterPilot = QStringLiteral("Meier");
    rec.OrderByFlugleiter = rec.isBackUp = true;
    rec.ExZipFilename = QStringLiteral("/tmp/x.zip");
    rec.FtpRec = FilledFtpRec();
    rec.PrintModellbezeichnung = true;

    rec.Init();

    EXPECT_EQ(rec.vonDatum, moment); // date and time, not just the day
    EXPECT_EQ(rec.bisDatum, 0.0);
    EXPECT_FALSE(rec.ExPDF);
    EXPECT_FALSE(rec.ExCSV);
    EXPECT_FALSE(rec.ExXML);
    EXPECT_FALSE(rec.ExEmail);
    EXPECT_FALSE(rec.ExZip);
    EXPECT_FALSE(rec.ExFTP);
    EXPECT_TRUE(rec.ExStamm.IsEmpty());
    EXPECT_FALSE(rec.PDFAnzeigen);
    EXPECT_EQ(rec.PDFUnterschrift, nullptr);
    EXPECT_TRUE(rec.ExEmailAn.isEmpty());
    EXPECT_TRUE(rec.ExEmailCC.isEmpty());
    EXPECT_TRUE(rec.FilterOrt.isEmpty());
    EXPECT_EQ(rec.FilterOrtId, -1);
    EXPECT_TRUE(rec.FilterPilot.isEmpty());
    EXPECT_FALSE(rec.OrderByFlugleiter);
    EXPECT_FALSE(rec.isBackUp);
    EXPECT_TRUE(rec.ExZipFilename.isEmpty());
    ExpectFtpDefaults(rec.FtpRec);
    EXPECT_FALSE(rec.PrintModellbezeichnung);
    EXPECT_EQ(signature, QByteArray("Unterschrift")); // referred to, never touched
}

TEST(TExportEinstRec, CopiesReferToTheSameSignatureWithoutOwningIt)
{
    TExportEinstRec copy;
    copy.Init();
    // The signature lives in its own unique_ptr; the records only refer to it by address.
    auto signature = std::make_unique<QByteArray>("PNG");
    {
        TExportEinstRec original;
        original.Init();
        original.PDFUnterschrift = signature.get();
        // Assignment copies the pointer; the original's end must leave both the pointer and the
        // bytes intact.
        copy = original;
    } // the original goes; the picture must stay
    EXPECT_EQ(copy.PDFUnterschrift, signature.get());
    EXPECT_EQ(*copy.PDFUnterschrift, QByteArray("PNG"));
}

TEST(TExportEinstRec, HasSelectExport)
{
    struct Case {
        const char *what;
        std::function<void(TExportEinstRec &)> change;
        bool expected;
    };
    // Delivery and display flags alone (mail, ZIP, show PDF, backup) do not count as a selected
    // export; an output format, the upload or a master-data kind does.
    const std::vector<Case> cases = {
        {"after Init", [](TExportEinstRec &) {}, false},
        {"mail and ZIP only", [](TExportEinstRec &r) { r.ExEmail = r.ExZip = true; }, false},
        {"show PDF only", [](TExportEinstRec &r) { r.PDFAnzeigen = true; }, false},
        {"backup only", [](TExportEinstRec &r) { r.isBackUp = true; }, false},
        {"modifiers together",
         [](TExportEinstRec &r) { r.ExEmail = r.ExZip = r.PDFAnzeigen = r.isBackUp = true; }, false},
        {"PDF", [](TExportEinstRec &r) { r.ExPDF = true; }, true},
        {"CSV", [](TExportEinstRec &r) { r.ExCSV = true; }, true},
        {"exchange file", [](TExportEinstRec &r) { r.ExXML = true; }, true},
        {"upload only", [](TExportEinstRec &r) { r.ExFTP = true; }, true},
        {"sites", [](TExportEinstRec &r) { r.ExStamm = {sa_Ort}; }, true},
        {"pilots", [](TExportEinstRec &r) { r.ExStamm = {sa_Pilot}; }, true},
        {"models", [](TExportEinstRec &r) { r.ExStamm = {sa_Modell}; }, true},
    };
    // Each case starts from a fresh Init so cases do not mix.
    for (const Case &c : cases) {
        TExportEinstRec rec;
        rec.Init();
        c.change(rec);
        EXPECT_EQ(rec.HasSelectExport(), c.expected) << c.what;
    }
}

TEST(TExportResultRec, InitEmptiesBoth)
{
    TExportResultRec rec;
    rec.resultStr = QStringLiteral("Export beendet");
    rec.CreatedFiles = {QStringLiteral("/a.pdf"), QStringLiteral("/b.csv")};
    rec.Init();
    EXPECT_TRUE(rec.resultStr.isEmpty());
    EXPECT_TRUE(rec.CreatedFiles.isEmpty());
}

TEST(TImportRec, InitSetsEveryField)
{
    TImportRec rec;
    rec.vonDatum = EncodeDate(2024, 3, 1);
    rec.bisDatum = EncodeDate(2024, 3, 5);
    // Each counter gets a distinct non-zero value so any missed reset shows.
    rec.maxDateien = 1;
    rec.maxEintraege = 2;
    rec.AnzahlDateien = 3;
    rec.AnzahlEintraege = 4;
    rec.EintraegeBearbeitet = 10;
    rec.AnzahlDuplikate = 5;
    rec.Ergaenzungen = 6;
    rec.AnzahlOrte = 7;
    rec.AnzahlPiloten = 8;
    rec.AnzahlModelle = 9;
    rec.Protokoll = QStringLiteral("Zeile\r\n");
    rec.Fertig = rec.ImportSFTP = true;
    rec.FTPMode = ftp_More;
    rec.importPath = QStringLiteral("/import");
    rec.backupPath = QStringLiteral("/backup");
    rec.AppGuid = QStringLiteral("{guid}");
    rec.FtpRec = FilledFtpRec();

    rec.Init();

    EXPECT_EQ(rec.vonDatum, 0.0);
    EXPECT_EQ(rec.bisDatum, 0.0);
    for (qint32 counter : {rec.maxDateien, rec.maxEintraege, rec.AnzahlDateien, rec.AnzahlEintraege,
                           rec.EintraegeBearbeitet, rec.AnzahlDuplikate, rec.Ergaenzungen, rec.AnzahlOrte,
                           rec.AnzahlPiloten, rec.AnzahlModelle})
        EXPECT_EQ(counter, 0);
    EXPECT_TRUE(rec.Protokoll.isEmpty());
    EXPECT_FALSE(rec.Fertig);
    EXPECT_FALSE(rec.ImportSFTP);
    EXPECT_EQ(rec.FTPMode, ftp_None);
    EXPECT_TRUE(rec.importPath.isEmpty());
    EXPECT_TRUE(rec.backupPath.isEmpty());
    EXPECT_TRUE(rec.AppGuid.isEmpty());
    ExpectFtpDefaults(rec.FtpRec);
}

TEST(TOnChangeImportRec, ReceiverKeepsItsOwnCopy)
{
    // A default-constructed TOnChangeImportRec holds no receiver and tests false.
    TOnChangeImportRec nobody;
    EXPECT_FALSE(nobody);

    TImportRec received;
    // The receiver assigns into its own TImportRec, so later changes to the sender do not reach
    // it.
    TOnChangeImportRec receiver = [&received](const TImportRec &rec) { received = rec; };
    TImportRec sender;
    sender.Init();
    sender.AnzahlDateien = 2;
    sender.Protokoll = QStringLiteral("Datei 1\r\n");
    ASSERT_TRUE(receiver);
    receiver(sender);

    // Changed after the call; the received copy must still show 2 and only the first log line.
    sender.AnzahlDateien = 3;
    sender.Protokoll += QStringLiteral("Datei 2\r\n");
    EXPECT_EQ(received.AnzahlDateien, 2);
    EXPECT_EQ(received.Protokoll, QStringLiteral("Datei 1\r\n"));
}

// --- date texts ---------------------------------------------------------------

TEST(DateTexts, FixedFormatsWhateverTheSettings)
{
    struct Case {
        TDateTime value;
        const char *dayText;
        const char *fileDate;
    };
    // The day text is always dd.mm.yyyy and the file date ddmmyy, e.g. 5 March 2024 gives
    // "05.03.2024" and "050324"; a time of day, even 23:59:59.999, never changes the day.
    const std::vector<Case> cases = {
        {EncodeDate(2024, 3, 5), "05.03.2024", "050324"},
        {EncodeDateTime(1999, 12, 31, 23, 59, 59, 999), "31.12.1999", "311299"},
        {EncodeDateTime(2000, 1, 1, 0, 0, 1), "01.01.2000", "010100"},
        {EncodeDate(2031, 11, 9), "09.11.2031", "091131"},
    };
    // A third format set with a dash separator and a year-first pattern; results must be the same
    // under the German, US and this one.
    FormatSettings odd = FormatSettings::US();
    odd.DateSeparator = u'-';
    odd.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    for (const FormatSettings &fs : {FormatSettings::German(), FormatSettings::US(), odd}) {
        // The checks run once with each format set in place.
        GermanFormats pinned(fs);
        for (const Case &c : cases) {
            EXPECT_EQ(FormatDayText(c.value), QString::fromLatin1(c.dayText));
            EXPECT_EQ(FormatFileDate(c.value), QString::fromLatin1(c.fileDate));
        }
    }
}

// --- MakeUniqueFileName -------------------------------------------------------

TEST(MakeUniqueFileName, Rules)
{
    struct Case {
        const char *what;
        QStringList files;   // existing files
        QStringList folders; // existing folders
        QString path;
        QString separator;
        QString expected;
    };
    const QString sep = QStringLiteral("_");
    // The cases show the rules: a free path stays; the counter goes before the last dot of the
    // file name, never a folder's dot; counting starts at 1 and takes the first free number, so a
    // gap is used; folders never count as taken; the separator is a parameter.
    const std::vector<Case> cases = {
        {"free path stays", {}, {}, "Export/Daten.csv", sep, "Export/Daten.csv"},
        {"no extension", {"Export/Daten"}, {}, "Export/Daten", sep, "Export/Daten_1"},
        {"dot in a folder name", {"a.b/Datei"}, {}, "a.b/Datei", sep, "a.b/Datei_1"},
        {"example of the export", {"Vantorel_050324_x.PDF"}, {}, "Vantorel_050324_x.PDF", sep,
         "Vantorel_050324_x_1.PDF"},
        {"first two taken", {"X.PDF", "X_1.PDF"}, {}, "X.PDF", sep, "X_2.PDF"},
        {"gap is used", {"X.PDF", "X_2.PDF"}, {}, "X.PDF", sep, "X_1.PDF"},
        {"only the last dot", {"Archiv.tar.gz"}, {}, "Archiv.tar.gz", sep, "Archiv.tar_1.gz"},
        {"folder of the same name", {}, {"Paket.zip"}, "Paket.zip", sep, "Paket.zip"},
        {"folder as candidate", {"Y.pdf"}, {"Y_1.pdf"}, "Y.pdf", sep, "Y_1.pdf"},
        {"other separator", {"Z.txt"}, {}, "Z.txt", "-", "Z-1.txt"},
        {"name is only an extension", {"sub/.cfg"}, {}, "sub/.cfg", sep, "sub/_1.cfg"},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh folder so no case's files take another case's names.
        TempWorkDir dir;
        for (const QString &f : c.files)
            WriteFile(dir.File(f), "x");
        for (const QString &f : c.folders)
            ASSERT_TRUE(QDir().mkpath(dir.File(f)));
        // Both sides are built under the same temp folder, so only the relative paths in the cases
        // decide.
        EXPECT_EQ(MakeUniqueFileName(dir.File(c.path), c.separator), dir.File(c.expected)) << c.what;
    }
}

// Many files of one name in a row: each gets the next free name, and a name
// handed out counts as taken whether or not its file exists yet.
TEST(MakeUniqueFileName, FreeNamesInARow)
{
    TempWorkDir dir;
    // X.QLV and X_2.QLV exist on disk; X_1 is free.
    WriteFile(dir.File("X.QLV"), "x");
    WriteFile(dir.File("X_2.QLV"), "x");
    TFreeFileNames names;
    // The first call gets X_1; the second passes over X_1 (handed out) and X_2 (on disk) to X_3.
    EXPECT_EQ(names.Next(dir.File("X.QLV")), dir.File("X_1.QLV"));
    EXPECT_EQ(names.Next(dir.File("X.QLV")), dir.File("X_3.QLV"));
    // Y is free and returned as is, after which Y itself counts as taken.
    EXPECT_EQ(names.Next(dir.File("Y.QLV")), dir.File("Y.QLV"));
    EXPECT_EQ(names.Next(dir.File("Y.QLV")), dir.File("Y_1.QLV"));
    // The second argument starts counting at 1, passing over the still free plain name.
    EXPECT_EQ(names.Next(dir.File("Z.qlw"), 1), dir.File("Z_1.qlw"))
        << "the plain name passed over";
}

// --- ZipExportFiles -----------------------------------------------------------

// Four export files in different folders, one of them with a non-ASCII name.
struct ExportFiles {
    QStringList paths;
    QStringList names;
    std::vector<QByteArray> contents;

    // 200 CSV lines that deflate well, 4096 bytes of computed binary data, a small text and an XML
    // file with a non-ASCII name, spread over three folders so only bare names can match the
    // entries.
    explicit ExportFiles(const TempWorkDir &dir)
    {
        QByteArray csv;
        for (int i = 0; i < 200; ++i)
            csv += "Meier;Flugplatz Nord;05.03.2024;" + QByteArray::number(i) + "\r\n";
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(static_cast<char>((i * 131) & 0xFF));
        Add(dir.File("Export/Vantorel_050324.csv"), csv);
        Add(dir.File("Export/pdf/Vantorel_050324.PDF"), binary);
        Add(dir.File("Stamm/Vantorel_Modelle.qlw"), "Modell;Typ\r\nSegler;S\r\n");
        Add(dir.File("Export/Übersicht.qlv"), "<?xml version=\"1.0\"?><Vantorel/>");
    }
    // Records path, bare name and bytes in one order, the order expected in the archive.
    void Add(const QString &path, const QByteArray &data)
    {
        WriteFile(path, data);
        paths << path;
        names << QFileInfo(path).fileName();
        contents.push_back(data);
    }
};

TEST(ZipExportFiles, PacksUnderBareNamesWithDeflateAndDeletes)
{
    TempWorkDir dir;
    const ExportFiles exported(dir);
    ASSERT_TRUE(QDir().mkpath(dir.File("Ziel")));
    const QString archive = dir.File("Ziel/Vantorel_050324.zip");
    QString archivePath = archive;
    QStringList files = exported.paths;

    // archivePath and files are passed by reference and changed on success.
    ASSERT_TRUE(ZipExportFiles(archivePath, files, true));

    // The free archive path stays; the list is replaced by the archive alone, and with the delete
    // flag the packed files are gone.
    EXPECT_EQ(archivePath, archive);
    EXPECT_EQ(files, QStringList{archive});
    for (const QString &path : exported.paths)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();

    // unzip -t checks every entry's data against its stored checksum.
    const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    EXPECT_TRUE(test.output.contains(QStringLiteral("No errors detected"))) << test.output.toStdString();

    // Entries carry bare names in list order, and each one's bytes match the file written.
    EXPECT_EQ(ZipEntryNames(archive), exported.names);
    for (size_t i = 0; i < exported.contents.size(); ++i)
        EXPECT_EQ(ZipEntryData(archive, exported.names[int(i)]), exported.contents[i])
            << exported.names[int(i)].toStdString();

    // zipinfo -v prints one "compression method:" line per entry; all four must say deflated.
    const ToolResult details = RunTool(QStringLiteral("zipinfo"), {QStringLiteral("-v"), archive});
    EXPECT_EQ(details.output.count(QStringLiteral("compression method:")), 4) << details.output.toStdString();
    EXPECT_EQ(details.output.count(QRegularExpression(QStringLiteral("compression method:\\s+deflated"))), 4)
        << details.output.toStdString();
}

TEST(ZipExportFiles, KeepsTheFilesWithoutTheDeleteFlag)
{
    TempWorkDir dir;
    const ExportFiles exported(dir);
    QString archivePath = dir.File("Export.zip");
    QStringList files = exported.paths;

    ASSERT_TRUE(ZipExportFiles(archivePath, files, false));

    // Without the delete flag the list still becomes the archive alone, but every source file
    // keeps its bytes.
    EXPECT_EQ(files, QStringList{dir.File("Export.zip")});
    for (size_t i = 0; i < exported.contents.size(); ++i)
        EXPECT_EQ(ReadFile(exported.paths[int(i)]), exported.contents[i]);
    EXPECT_EQ(ZipEntryNames(archivePath), exported.names);
}

TEST(ZipExportFiles, EmptyListWritesAnEmptyArchive)
{
    TempWorkDir dir;
    QString archivePath = dir.File("Leer.zip");
    QStringList files;

    // An empty list still writes a valid archive and replaces the list with its path.
    ASSERT_TRUE(ZipExportFiles(archivePath, files, true));

    EXPECT_EQ(archivePath, dir.File("Leer.zip"));
    EXPECT_EQ(files, QStringList{archivePath});
    ASSERT_TRUE(IsFile(archivePath));
    // zipinfo and unzip -t both see zero entries.
    const ToolResult info = RunTool(QStringLiteral("zipinfo"), {archivePath});
    EXPECT_TRUE(info.output.contains(QStringLiteral("number of entries: 0"))) << info.output.toStdString();
    const ToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archivePath});
    EXPECT_TRUE(test.output.contains(QStringLiteral("zipfile is empty"))) << test.output.toStdString();
}

TEST(ZipExportFiles, ExistingArchiveIsNotOverwritten)
{
    TempWorkDir dir;
    const QString existing = dir.File("Paket.zip");
    WriteFile(existing, "altes Archiv");
    WriteFile(dir.File("a.csv"), "a;b\r\n");
    QString archivePath = existing;
    QStringList files = {dir.File("a.csv")};

    // An existing file at the archive path is kept; the archive goes to the next free name,
    // Paket_1.zip, and both archivePath and the list report that name.
    ASSERT_TRUE(ZipExportFiles(archivePath, files, true));

    EXPECT_EQ(archivePath, dir.File("Paket_1.zip"));
    EXPECT_EQ(files, QStringList{dir.File("Paket_1.zip")});
    EXPECT_EQ(ReadFile(existing), QByteArray("altes Archiv"));
    EXPECT_EQ(ZipEntryNames(archivePath), QStringList{QStringLiteral("a.csv")});
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archivePath}).exitCode, 0);
}

// Every failure before the archive is complete: false, list and archive path
// as they were, nothing deleted and nothing left in the target folder.
TEST(ZipExportFiles, FailuresLeaveEverythingAsItWas)
{
    struct Setup {
        QString archivePath;
        QStringList files;
    };
    struct Case {
        const char *what;
        std::function<Setup(const TempWorkDir &)> prepare;
    };
    // Two small files in Export, used by most cases.
    auto someFiles = [](const TempWorkDir &dir) {
        WriteFile(dir.File("Export/a.csv"), "a");
        WriteFile(dir.File("Export/b.pdf"), "b");
        return QStringList{dir.File("Export/a.csv"), dir.File("Export/b.pdf")};
    };
    // Cases cover a missing file or a folder in the list, two entries of one bare name, a missing
    // or non-folder target folder, and a folder at the archive path, with and without files.
    const std::vector<Case> cases = {
        {"listed file missing",
         [&](const TempWorkDir &dir) {
             QStringList files = someFiles(dir);
             files.insert(1, dir.File("Export/fehlt.qlv"));
             return Setup{dir.File("Ziel/Export.zip"), files};
         }},
        {"listed path is a folder",
         [&](const TempWorkDir &dir) {
             QDir().mkpath(dir.File("Export/Ordner"));
             return Setup{dir.File("Ziel/Export.zip"), someFiles(dir) << dir.File("Export/Ordner")};
         }},
        {"two files of the same bare name",
         [&](const TempWorkDir &dir) {
             WriteFile(dir.File("Export/sub/a.csv"), "anderes a");
             return Setup{dir.File("Ziel/Export.zip"), someFiles(dir) << dir.File("Export/sub/a.csv")};
         }},
        {"target folder missing",
         [&](const TempWorkDir &dir) { return Setup{dir.File("fehlt/Export.zip"), someFiles(dir)}; }},
        {"target folder is a file",
         [&](const TempWorkDir &dir) {
             WriteFile(dir.File("Ziel/datei"), "kein Ordner");
             return Setup{dir.File("Ziel/datei/Export.zip"), someFiles(dir)};
         }},
        {"empty list, target folder missing",
         [&](const TempWorkDir &dir) { return Setup{dir.File("fehlt/Export.zip"), {}}; }},
        {"archive path is a folder",
         [&](const TempWorkDir &dir) {
             QDir().mkpath(dir.File("Ziel/Export.zip"));
             return Setup{dir.File("Ziel/Export.zip"), someFiles(dir)};
         }},
        {"empty list, archive path is a folder",
         [&](const TempWorkDir &dir) {
             QDir().mkpath(dir.File("Ziel/Export.zip"));
             return Setup{dir.File("Ziel/Export.zip"), {}};
         }},
    };
    // Each case gets a fresh folder with an existing Ziel; file contents and Ziel's entries are
    // taken before the call.
    for (const Case &c : cases) {
        TempWorkDir dir;
        QDir().mkpath(dir.File("Ziel"));
        const Setup setup = c.prepare(dir);
        std::vector<QByteArray> before;
        for (const QString &path : setup.files)
            before.push_back(ReadFile(path));
        const QStringList targetBefore = FolderEntries(dir.File("Ziel"));

        QString archivePath = setup.archivePath;
        QStringList files = setup.files;
        // Every case must return false and leave list, archive path, target folder and every
        // file's bytes as before.
        EXPECT_FALSE(ZipExportFiles(archivePath, files, true)) << c.what;

        EXPECT_EQ(files, setup.files) << c.what;
        EXPECT_EQ(archivePath, setup.archivePath) << c.what;
        // No archive file may remain at the path; a folder there is not a file.
        EXPECT_FALSE(IsFile(setup.archivePath)) << c.what;
        EXPECT_EQ(FolderEntries(dir.File("Ziel")), targetBefore) << c.what;
        for (int i = 0; i < setup.files.size(); ++i)
            EXPECT_EQ(ReadFile(setup.files[i]), before[size_t(i)]) << c.what << " " << i;
    }
}

// The archive's own bytes cannot be written (the disk takes no more): the
// write fails while libzip closes the archive, which no one, root included,
// can pass. Nothing is left in the target folder, no archive and no
// temporary file, and the list is as it was.
TEST(ZipExportFiles, ArchiveWhoseBytesCannotBeWrittenLeavesNothing)
{
    TempWorkDir dir;
    // 256 KiB of xorshift output (shifts 13, 17, 5), which deflate cannot shrink, so the archive
    // must pass the 16 KiB limit set below.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    quint32 state = 2463534242u; // xorshift: bytes deflate cannot shrink
    for (char &byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    WriteFile(dir.File("a.csv"), noise);
    ASSERT_TRUE(QDir().mkpath(dir.File("Ziel")));
    QString archivePath = dir.File("Ziel/Export.zip");
    QStringList files = {dir.File("a.csv")};

    // Files may grow to 16 KiB while the archive is written; a larger write
    // fails with EFBIG instead of ending the process.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ would end the process when a file passes RLIMIT_FSIZE; ignoring it makes the write
    // fail with EFBIG instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool zipped = ZipExportFiles(archivePath, files, true);
    // Limit and signal handler are restored at once, before any assertion can return early, so
    // later tests write normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    // The failed write leaves no archive and no temporary file, the source file unchanged, and
    // list and path as given.
    EXPECT_FALSE(zipped);
    EXPECT_EQ(archivePath, dir.File("Ziel/Export.zip"));
    EXPECT_EQ(files, QStringList{dir.File("a.csv")});
    EXPECT_EQ(ReadFile(dir.File("a.csv")), noise);
    EXPECT_TRUE(FolderEntries(dir.File("Ziel")).isEmpty())
        << FolderEntries(dir.File("Ziel")).join(u' ').toStdString();
}

// A file that cannot be deleted after the archive is written: false and the
// list as it was, but the complete archive stays and is named, because it
// holds the files deleted before.
TEST(ZipExportFiles, UndeletableFileKeepsTheArchive)
{
    const QString undeletable = QStringLiteral("/proc/version"); // readable, never removable
    if (ReadFile(undeletable).isEmpty())
        GTEST_SKIP() << "no /proc/version here";
    TempWorkDir dir;
    WriteFile(dir.File("a.csv"), "a");
    WriteFile(dir.File("b.pdf"), "b");
    // The old Export.zip makes the archive go to Export_1.zip.
    WriteFile(dir.File("Export.zip"), "altes Archiv"); // the archive gets "_1"
    const QStringList listed = {dir.File("a.csv"), undeletable, dir.File("b.pdf")};
    QString archivePath = dir.File("Export.zip");
    QStringList files = listed;

    // Deletion runs in list order: a.csv goes, /proc/version fails, and b.pdf after it is kept.
    EXPECT_FALSE(ZipExportFiles(archivePath, files, true));

    EXPECT_EQ(files, listed);
    EXPECT_FALSE(QFileInfo::exists(dir.File("a.csv"))); // deleted before the failure
    EXPECT_TRUE(IsFile(dir.File("b.pdf")));
    // The complete archive stays under its new name because it holds the deleted a.csv;
    // /proc/version was packed under its bare name "version".
    EXPECT_EQ(archivePath, dir.File("Export_1.zip"));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archivePath}).exitCode, 0);
    EXPECT_EQ(ZipEntryNames(archivePath),
              (QStringList{QStringLiteral("a.csv"), QStringLiteral("version"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(ZipEntryData(archivePath, QStringLiteral("a.csv")), QByteArray("a"));
}

// --- extraction of an import archive ----------------------------------------

// An archive written by an independent tool (Python's zipfile), with entry
// names a careless or hostile packer could choose.
QString MakeForeignArchive(const QString &path)
{
    // Entries: two x.qlv in different folders, a name climbing out with "..", an absolute path, a
    // folder entry, a bare "..", and a name with a leading colon.
    const QString script =
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                       "    z.writestr('a/x.qlv', 'erste')\n"
                       "    z.writestr('b/x.qlv', 'zweite')\n"
                       "    z.writestr('../../ausbruch.qlv', 'boese')\n"
                       "    z.writestr('/tmp/absolut.qlv', 'absolut')\n"
                       "    z.writestr('ordner/', '')\n"
                       "    z.writestr('..', 'nichts')\n"
                       "    z.writestr(':x.QLV', 'doppelpunkt')\n");
    // The script prints nothing on success, so an empty output means the archive was written; any
    // Python error text makes the caller's ASSERT fail.
    return RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}).output;
}

TEST(ExtractZipArchive, BareNamesOnlyAndNoneOverwritten)
{
    TempWorkDir dir;
    QDir().mkpath(dir.File(QStringLiteral("Import/tmpZip")));
    const QString archive = dir.File(QStringLiteral("Import/fremd.zip"));
    // Extraction keeps only each entry's bare name inside the target folder: the folder entry and
    // ".." give no file, the second x.qlv becomes x_1.qlv, and no problems or refusal are
    // reported.
    ASSERT_EQ(MakeForeignArchive(archive), QString());
    const TZipExtractResult result =
        ExtractZipArchive(archive, dir.File(QStringLiteral("Import/tmpZip")));

    EXPECT_TRUE(result.Problems.isEmpty()) << result.Problems.join(" | ").toStdString();
    EXPECT_FALSE(result.Refused);
    QDir tmp(dir.File(QStringLiteral("Import/tmpZip")));
    // Hidden is included so a dot-named file would show up too; the list is sorted by name.
    EXPECT_EQ(tmp.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral(":x.QLV"), QStringLiteral("absolut.qlv"),
                           QStringLiteral("ausbruch.qlv"), QStringLiteral("x.qlv"),
                           QStringLiteral("x_1.qlv")}));
    // A leading ":" is a file name like any other, not a resource path.
    EXPECT_EQ(ReadTestFile(dir.File(QStringLiteral("Import/tmpZip/:x.QLV"))),
              QByteArray("doppelpunkt"));
    // The file with a leading colon is written inside tmpZip, not in the working folder.
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral(":x.QLV"))));
    EXPECT_TRUE(tmp.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QFile first(tmp.filePath(QStringLiteral("x.qlv"))), second(tmp.filePath(QStringLiteral("x_1.qlv")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    // Archive order decides: the first x.qlv keeps the name, the second gets "_1".
    EXPECT_EQ(first.readAll() + "|" + second.readAll(), QByteArray("erste|zweite"));
    // Neither the ".." entry nor the absolute one got out: no ausbruch.qlv beside Import, and no
    // /tmp/absolut.qlv written within the last minute.
    EXPECT_FALSE(QFile::exists(dir.File(QStringLiteral("ausbruch.qlv"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/absolut.qlv")) &&
                 QFileInfo(QStringLiteral("/tmp/absolut.qlv")).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
}

// An entry name that begins with U+FEFF (its UTF-8 bytes are those of a
// byte-order mark) is extracted under that very name, beside the entry of the
// name without it.
TEST(ExtractZipArchive, ANameBeginningWithU_FEFFKeepsIt)
{
    TempWorkDir dir;
    QDir().mkpath(dir.File(QStringLiteral("tmpZip")));
    const QString archive = dir.File(QStringLiteral("fremd.zip"));
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('\\ufeffx.qlv', 'mit')\n"
                                          "    z.writestr('x.qlv', 'ohne')\n");
    ASSERT_EQ(RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive}).output,
              QString());
    const TZipExtractResult result = ExtractZipArchive(archive, dir.File(QStringLiteral("tmpZip")));
    EXPECT_TRUE(result.Problems.isEmpty()) << result.Problems.join(" | ").toStdString();
    const QString named = QChar(0xFEFF) + QStringLiteral("x.qlv");
    // Sorted by name, U+FEFF comes after "x", so the plain name is listed first; each file holds
    // its own content.
    EXPECT_EQ(QDir(dir.File(QStringLiteral("tmpZip"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("x.qlv"), named}));
    EXPECT_EQ(ReadTestFile(dir.File(QStringLiteral("tmpZip/") + named)), QByteArray("mit"));
    EXPECT_EQ(ReadTestFile(dir.File(QStringLiteral("tmpZip/x.qlv"))), QByteArray("ohne"));
}

TEST(PathInFolder, JoinsWithASlashOnly)
{
    struct Case {
        const char *folder;
        const char *name;
        const char *path;
    };
    // Joining adds a slash only when the folder does not end in one; an empty folder gives the
    // bare name, and a colon name stays literal.
    const std::vector<Case> cases = {
        {"/home/a/Import/tmpZip", ":x.QLV", "/home/a/Import/tmpZip/:x.QLV"},
        {"/home/a/Import/", "a.qlv", "/home/a/Import/a.qlv"},
        {"Import", ":colon.QLV", "Import/:colon.QLV"},
        {"/", "b.qlv", "/b.qlv"},
        {"", "c.qlv", "c.qlv"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PathInFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.path))
            << c.folder << " + " << c.name;
}

// An archive that cannot be opened as one is refused as a whole with a line
// naming it; a folder that cannot take the files raises, and so does an
// archive that is not there to be read: nothing is known of its content.
TEST(ExtractZipArchive, DamagedArchivesAreRefusedAsAWhole)
{
    TempWorkDir dir;
    QDir().mkpath(dir.File(QStringLiteral("out")));
    const QString made = dir.File(QStringLiteral("made.zip"));
    ASSERT_EQ(MakeForeignArchive(made), QString());
    // The complete archive's bytes are the material for the damaged copies.
    const QByteArray whole = ReadFile(made);
    struct Case {
        const char *name;
        std::function<void(const QString &)> make; // writes the archive at the path
    };
    // Half the archive, the archive without its last 10 bytes (cutting into its end record), an
    // empty file and plain text.
    const std::vector<Case> cases = {
        {"cut in half",
         [&](const QString &path) { WriteFile(path, whole.left(whole.size() / 2)); }},
        {"end record cut",
         [&](const QString &path) { WriteFile(path, whole.left(whole.size() - 10)); }},
        {"empty file", [](const QString &path) { WriteFile(path, QByteArray()); }},
        {"no ZIP at all", [](const QString &path) { WriteFile(path, "Notizen, keine Daten\n"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.File(QStringLiteral("a.zip"));
        // Removes the previous case's file so each case writes fresh.
        QFile::remove(archive);
        c.make(archive);

        TZipExtractResult result;
        // A damaged archive never raises: it is refused with exactly one problem line, "a.zip: "
        // plus a reason, naming the archive by bare name without the temp folder path, and out
        // stays empty.
        ASSERT_NO_THROW(result = ExtractZipArchive(archive, dir.File(QStringLiteral("out"))));

        EXPECT_TRUE(result.Refused);
        ASSERT_EQ(result.Problems.size(), 1);
        EXPECT_TRUE(result.Problems[0].startsWith(QStringLiteral("a.zip: ")))
            << result.Problems[0].toStdString();
        EXPECT_GT(result.Problems[0].size(), QStringLiteral("a.zip: ").size());
        EXPECT_FALSE(result.Problems[0].contains(dir.Path())) << result.Problems[0].toStdString();
        EXPECT_TRUE(QDir(dir.File(QStringLiteral("out"))).isEmpty());
    }
    // A target folder that does not exist raises std::runtime_error, even for a sound archive.
    EXPECT_THROW(ExtractZipArchive(made, dir.File(QStringLiteral("fehlt"))), std::runtime_error);
    // A missing archive raises EFileReadError naming it, instead of being refused as damaged.
    try {
        ExtractZipArchive(dir.File(QStringLiteral("fehlt.zip")), dir.File(QStringLiteral("out")));
        ADD_FAILURE() << "a missing archive was taken for one";
    } catch (const EFileReadError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("fehlt.zip"))) << e.what();
    }
}

} // namespace
