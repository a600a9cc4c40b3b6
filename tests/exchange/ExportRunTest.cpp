// The export run on a real logbook database: the selection, the file names,
// the order of the writers, the ZIP step, the PDF display, the mail
// hand-over and the upload into a real server's day folder. Files are checked
// with tools of their own (Python's csv module, unzip, pdfinfo).
#include "VantorelExImportLib.h"

#include "MailDesktop.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "VantorelBasisObjects.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The installation id handed to DoExport and DoUploadFtp. Export names carry it only in the
// hyphen-free form below, while the stale-upload test also plants a partial file that carries it
// with its hyphens.
const QString AppGuid = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
// AppGuid with its four hyphens removed. Named and every literal file name below are built from
// it, so a change to the id must be made in both constants.
const QString GuidPlain = QStringLiteral("3F2504E04F8911D39A0C0305E82C3301");
// Tests expect this text at the end of an outcome when the connection was refused or broke off
// midway, and never after a refused login.
const QString NetworkHint = QStringLiteral("\r\nPrüfen Sie Ihre Internet/Wlan Verbindung!");
// The day folder an upload creates on the server. It is the day of the clock that UploadTest pins
// (5 March 2024), written dd.MM.yyyy.
const QString DayFolder = QStringLiteral("05.03.2024");

// The closing text of a run that wrote its files with no error.
const QString DoneText = QStringLiteral("Daten wurden exportiert.");
// The closing text of a run that selected neither entries nor master data. The tests always pair
// it with an empty CreatedFiles.
const QString NoDataText = QStringLiteral("Keine Daten zum exportieren vorhanden!");

// --- independent readers -----------------------------------------------------------

struct ToolOutput {
    // -1 stands for a program that could not start, did not finish or did not end normally. In
    // that case `out` holds its error output.
    int exitCode = -1;
    // Standard output decoded as UTF-8 after a normal exit.
    QString out;
};

// Starts the program with the arguments as a list, without a shell, so paths with spaces need no
// quoting, and waits for it. A program not found on PATH does not start, so waitForFinished
// returns false and the caller gets exitCode -1.
ToolOutput RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // A timeout of -1 waits without limit, so a hanging tool holds the test until gtest or the
    // runner stops it.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromUtf8(process.readAllStandardError())};
    // After a normal exit only standard output is kept. A non-zero code therefore comes with
    // stdout text and without the tool's error output.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// The rows of a ";" CSV as Python's csv module reads them (cp1252, or UTF-8
// after a byte-order mark).
QList<QStringList> CsvRows(const QString &path)
{
    // Reads the file with utf-8-sig when it starts with a byte-order mark, which also strips the
    // mark, and with cp1252 otherwise. errors='strict' makes any byte the encoding cannot decode
    // end the script with a non-zero code. newline='' leaves CRLF and line breaks inside quoted
    // cells to the csv module. Every row is printed as one JSON array of strings.
    static const char *const reader = R"PY(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
encoding = 'utf-8-sig' if raw.startswith(b'\xef\xbb\xbf') else 'cp1252'
with open(sys.argv[1], encoding=encoding, errors='strict', newline='') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';'))))
)PY";
    // The script goes in with -c, so the path that follows is sys.argv[1] inside it.
    const ToolOutput result = RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(reader), path});
    QList<QStringList> rows;
    // A failed read adds a non-fatal failure and returns no rows. Callers then compare against an
    // empty list and fail a second time with their own message.
    if (result.exitCode != 0) {
        ADD_FAILURE() << "python could not read " << path.toStdString() << ": " << result.out.toStdString();
        return rows;
    }
    // The output is a JSON array of arrays. Each cell is a string, so toString keeps it unchanged.
    for (const QJsonValue &row : QJsonDocument::fromJson(result.out.toUtf8()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// One column of the data rows of an entry CSV, in file order.
QStringList CsvColumn(const QString &path, const QString &heading)
{
    const QList<QStringList> rows = CsvRows(path);
    QStringList values;
    // An empty result, for a file without any line or one Python could not read, yields no values
    // and skips the heading lookup.
    if (rows.isEmpty())
        return values;
    // Row 0 is the heading line. indexOf gives -1 for a missing heading, which the expectation
    // reports with that heading's name.
    const qsizetype column = rows.first().indexOf(heading);
    EXPECT_GE(column, 0) << heading.toStdString();
    // Data rows start at index 1. value() yields an empty string for a short row, or for column
    // -1, instead of reading out of range.
    for (qsizetype i = 1; i < rows.size(); ++i)
        values << rows[i].value(column);
    return values;
}

// Takes a copy and sorts it case-sensitively, so capitals come first: {"milliseconds", "T form"}
// becomes {"T form", "milliseconds"}. Expected lists must be written in this order.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// The entry names of an archive in archive order (unzip -Z1).
QStringList ZipEntries(const QString &path)
{
    // -Z1 is unzip's zipinfo mode with bare names, one per line, in the order the entries stand in
    // the archive. That is the order the export added them.
    const ToolOutput result = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    EXPECT_EQ(result.exitCode, 0) << path.toStdString();
    return result.out.split(u'\n', Qt::SkipEmptyParts);
}

// -t tests every entry's checksum, and -q keeps the output short. Exit code 0 means every entry
// came out intact.
bool ZipTestsOk(const QString &path)
{
    return RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}).exitCode == 0;
}

QStringList FolderContent(const QString &folder)
{
    // Lists everything except "." and "..", dot names included, sorted by name. A missing folder,
    // or a regular file where the folder should be, gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Sha256Of(const QString &path)
{
    // A file that cannot be opened adds no data, so the result is the hash of empty input. The
    // comparison before and after an upload then still runs.
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result();
}

// --- stand-ins for the desktop -------------------------------------------------------

// A mail program (or, named so, the desktop's link opener) on PATH that
// writes its arguments, one per line, and exits with the code the test asks
// for.
class RecordingMailProgram {
public:
  // Writes a shell script with the program's name that appends each argument on a line of its own
  // to args.txt and then exits with the given code. Its folder is put in front of PATH, so an
  // instance made later is found before one made earlier, such as the fixture's `mail`.
  explicit RecordingMailProgram(int exitCode = 0, const char *program = "xdg-email")
      : fOldPath(qgetenv("PATH"))
  {
      const QString script = fDir.filePath(QString::fromLatin1(program));
      QFile f(script);
      f.open(QIODevice::WriteOnly);
      // printf '%s\n' writes each argument verbatim, so a trailing "\r" of an argument survives
      // into the file. The file's path is single-quoted in the script.
      f.write(QStringLiteral(
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit %2\n")
                  .arg(ArgsFile())
                  .arg(exitCode)
                  .toUtf8());
      f.close();
      // Only a file with the execute bit set is run by a PATH lookup.
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      // Prepends rather than replaces. The destructor puts back the PATH seen at construction, so
      // instances must end in reverse order of creation, which scope order gives.
      qputenv("PATH", fDir.path().toUtf8() + ":" + fOldPath);
    }
    ~RecordingMailProgram() { qputenv("PATH", fOldPath); }

    // args.txt comes into being only through the first printf. A call without any argument
    // therefore leaves no trace and counts as no call.
    bool WasCalled() const { return QFileInfo::exists(ArgsFile()); }
    QStringList Arguments() const
    {
        QFile f(ArgsFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Every line ends with "\n", so split leaves one empty element at the end, which
        // removeLast drops. For example "a\nb\n" gives {"a", "b", ""} and then {"a", "b"}. An
        // argument that itself holds "\n" comes back as two lines.
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        lines.removeLast();
        return lines;
    }
    // The paths after "--attach".
    QStringList Attachments() const
    {
        const QStringList args = Arguments();
        QStringList paths;
        // `i + 1 < size` skips a final "--attach" that has no path after it.
        for (qsizetype i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == QStringLiteral("--attach"))
                paths << args[i + 1];
        }
        return paths;
    }

private:
    QString ArgsFile() const { return fDir.filePath(QStringLiteral("args.txt")); }

    // Removed together with the object, taking the script and the log with it.
    QTemporaryDir fDir;
    QByteArray fOldPath;
};

// --- the logbook ---------------------------------------------------------------------

class ExportRunTest : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp in declaration order. The database manager
    // therefore comes into being with the temporary folder as the current directory and German
    // formats set.
    void SetUp() override
    {
        ASSERT_TRUE(db.HasConnection());
        // Both output folders exist before each test. Tests that need a folder missing, or a file
        // in its place, remove it themselves.
        ASSERT_TRUE(QDir().mkpath(exportDir));
        ASSERT_TRUE(QDir().mkpath(pdfDir));
    }

    // Every entry flies 20 minutes with the same model and codes, so only pilot, site name, site
    // id, start and the flight-director flag vary. The pilot name is the label the CSV checks look
    // for. The ASSERT returns only from this helper, and the calling test goes on.
    void AddEntry(const QString &pilot, const QString &site, int siteId, TDateTime start, bool flugleiter = false)
    {
        TVantorelEintrag entry;
        entry.Pilot = pilot;
        entry.Aufstiegsort = site;
        entry.OrtID = siteId;
        entry.Start = start;
        // Start plus 00:20:00. For example At(5, 14) gives an end of 5 March 14:20.
        entry.Ende = start + EncodeTime(0, 20, 0);
        entry.istFlugleiter = flugleiter;
        entry.SetModellbezeichnung(QStringLiteral("Easy Glider"));
        entry.ModellTypCodes = {fmt_Segler};
        entry.MotorTypCodes = {mt_Elektrisch};
        entry.GewichtsCodes = {gk_bis_2kg};
        entry.FrequenzCodes = {f_2400MHz};
        ASSERT_TRUE(entry.Save(db.tbVantorel())) << pilot.toStdString();
    }
    // One row each for the site, pilot and model files. The pilot's Name "Meier" is what the
    // Piloten file check reads from its first data row.
    void AddMasterData()
    {
        TOrt site;
        site.SetOrtsName(QStringLiteral("Wiese"));
        ASSERT_TRUE(site.Save(db.tbOrte()));
        TPilot pilot;
        pilot.Name = QStringLiteral("Meier");
        pilot.VorName = QStringLiteral("Hans");
        ASSERT_TRUE(pilot.Save(db.tbSteuerer()));
        TFlugmodell model;
        model.SetModellBezeichnung(QStringLiteral("Easy Glider"));
        ASSERT_TRUE(model.Save(db.tbFlugmodelle()));
    }

    // Settings after Init with the given days.
    static TExportEinstRec Settings(TDateTime von, TDateTime bis = 0)
    {
        // Init first, so every option not set below keeps its default. A bisDatum of 0 selects
        // only the day of vonDatum, as the range test shows.
        TExportEinstRec settings;
        settings.Init();
        settings.vonDatum = von;
        settings.bisDatum = bis;
        return settings;
    }

    // A new exporter for each run, so runs share only the files on disk and the database. The run
    // is synchronous on the calling thread.
    TExportResultRec Run(const TExportEinstRec &settings)
    {
        TVantorelExporter exporter(pdfDir, exportDir);
        return exporter.DoExport(settings, db.Connection(), AppGuid);
    }
    // The run on a worker, as from the export page, while this thread's
    // event loop serves its hand-overs.
    TExportResultRec RunOnWorker(const TExportEinstRec &settings)
    {
        // The atomic flag lets the main thread see the end of the run. `result` is read only after
        // join, when the worker's writes are finished.
        std::atomic<bool> done = false;
        TExportResultRec result;
        std::thread worker([&] {
            result = Run(settings);
            done = true;
        });
        // The main thread spins its event loop for up to 120 s, so that hand-overs the worker
        // posts to it are served. If the time runs out, the expectation fails and join still waits
        // for the worker.
        EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }, 120000));
        worker.join();
        return result;
    }

    QString ExportFile(const QString &name) const { return QDir(exportDir).filePath(name); }
    QString PdfFile(const QString &name) const { return QDir(pdfDir).filePath(name); }
    // "Vantorel_<days>_<id>.<ext>" in the export folder (PDF: PDF folder).
    QString Named(const QString &days, const QString &ext, const QString &numbered = QString()) const
    {
        // A single arg() call with four strings fills %1 to %4 in one pass, so a "%" inside a
        // value is not read again as a marker. For example ("050324", "CSV", "_1") gives
        // export/Vantorel_050324_<GuidPlain>_1.CSV.
        const QString name = QStringLiteral("Vantorel_%1_%2%3.%4").arg(days, GuidPlain, numbered, ext);
        // Only the upper-case extension "PDF" goes to the PDF folder. Every other extension goes
        // to the export folder.
        return ext == QStringLiteral("PDF") ? PdfFile(name) : ExportFile(name);
    }

    // Declared first, so it is built first and destroyed last. The working directory is restored
    // only after the database manager and the recorders have gone.
    TempWorkDir work;
    GermanFormats german;
    RecordingDialogs dialogs;
    // An xdg-email that exits 0, so no real mail program starts and the arguments can be read
    // back.
    RecordingMailProgram mail;
    // The code 0 still engages the optional, so an opener script exists and succeeds. Tests that
    // need a failing opener put their own in front of it on PATH.
    DesktopOpener desktop{0}; // links and files handed to the desktop
    TVantorelDBManager db;
    // Default member initializers run in declaration order after `work`, so work.File already
    // refers to the temporary folder.
    QString exportDir = work.File(QStringLiteral("export"));
    QString pdfDir = work.File(QStringLiteral("pdf"));
};

// A moment in March 2024. For example At(5, 14) is 5 March 14:00:00.
TDateTime At(int day, int hour, int minute = 0, int second = 0)
{
    return EncodeDateTime(2024, 3, day, hour, minute, second);
}

// --- range and names -------------------------------------------------------------------

TEST_F(ExportRunTest, DaysOfTheRangeGiveTheSelectionAndTheFileName)
{
    // One entry around each boundary; the pilot name tells which.
    const struct {
        const char *pilot;
        TDateTime start;
    } entries[] = {
        {"04 23:59", At(4, 23, 59, 59)}, {"05 00:00", At(5, 0, 0, 0)},    {"05 23:59", At(5, 23, 59, 59)},
        {"06 00:00", At(6, 0, 0, 0)},    {"07 23:59", At(7, 23, 59, 59)}, {"08 00:00", At(8, 0, 0, 0)},
    };
    // The pilot names label the moments, so "04 23:59" is 4 March 23:59:59. Each pair sits one
    // second before and at midnight of a range edge.
    for (const auto &e : entries)
        AddEntry(QString::fromUtf8(e.pilot), QStringLiteral("Wiese"), 7, e.start);

    const struct {
        const char *name;
        TDateTime von, bis;
        QString days;
        QStringList pilots;
    } cases[] = {
        {"bisDatum 0: the day of vonDatum", At(5, 10), 0, "050324", {"05 00:00", "05 23:59"}},
        {"bisDatum at midnight of the same day", At(5, 10), At(5, 0), "050324", {"05 00:00", "05 23:59"}},
        {"bisDatum later on the same day", At(5, 10), At(5, 8), "050324", {"05 00:00", "05 23:59"}},
        {"three days", At(5, 10), At(7, 0), "050324_070324",
         {"05 00:00", "05 23:59", "06 00:00", "07 23:59"}},
        {"last day before the first", At(7, 10), At(5, 0), "070324_050324", {}},
    };
    for (const auto &c : cases) {
        // Names the failing case in gtest's output.
        SCOPED_TRACE(c.name);
        // The folder is emptied for each case, so no earlier file makes the run number its names,
        // and CreatedFiles can be compared exactly.
        QDir(exportDir).removeRecursively();
        QDir().mkpath(exportDir);
        // The time of day of vonDatum and bisDatum does not matter. In the cases, 10:00 on the 5th
        // up to midnight or 08:00 of the same day both give the one day "050324", written ddMMyy.
        TExportEinstRec settings = Settings(c.von, c.bis);
        settings.ExCSV = true;
        settings.ExStamm = {sa_Pilot}; // so that an empty selection still writes the CSV
        const TExportResultRec result = Run(settings);

        const QString csv = Named(c.days, QStringLiteral("CSV"));
        // The master-data file is written and listed before the entry CSV.
        EXPECT_EQ(result.CreatedFiles, QStringList({ExportFile(QStringLiteral("Vantorel_Piloten.qlw")), csv}));
        EXPECT_EQ(result.resultStr, DoneText);
        // In the last case the range runs backwards, so no entry is selected. The file keeps the
        // reversed name "070324_050324" and holds only its heading, so the column is empty.
        EXPECT_EQ(Sorted(CsvColumn(csv, QStringLiteral("PilotenName"))), c.pilots);
    }
    // The runs tell nothing through the dialog service; the closing text comes back in the result.
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
}

TEST_F(ExportRunTest, WritersRunInOrderIntoTheirFolders)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    // With no bisDatum only 5 March is selected, and the entry at 14:00 is in it.
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExPDF = settings.ExCSV = settings.ExXML = true;
    const TExportResultRec result = Run(settings);

    const QString pdf = Named(QStringLiteral("050324"), QStringLiteral("PDF"));
    const QString csv = Named(QStringLiteral("050324"), QStringLiteral("CSV"));
    const QString qlv = Named(QStringLiteral("050324"), QStringLiteral("QLV"));
    // The writers run in the order PDF, CSV, exchange file. ExXML produces the .QLV file.
    EXPECT_EQ(result.CreatedFiles, QStringList({pdf, csv, qlv}));
    EXPECT_EQ(result.resultStr, DoneText);
    // Written out literally, so the name is checked independently of Named.
    EXPECT_EQ(QFileInfo(pdf).fileName(), QStringLiteral("Vantorel_050324_3F2504E04F8911D39A0C0305E82C3301.PDF"));

    // pdfinfo exits 0 only for a file it can parse as a PDF.
    EXPECT_EQ(RunTool(QStringLiteral("pdfinfo"), {pdf}).exitCode, 0);
    EXPECT_EQ(CsvColumn(csv, QStringLiteral("PilotenName")), QStringList{"Meier, Hans"});
    // ElementTree.parse raises on malformed XML, which ends python3 with a non-zero code.
    const ToolOutput xml = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])"), qlv});
    EXPECT_EQ(xml.exitCode, 0) << xml.out.toStdString();
    EXPECT_TRUE(ReadTestFile(qlv).contains("Meier, Hans"));
    // ExEmail is not set, so the mail program is never started.
    EXPECT_FALSE(mail.WasCalled());
    EXPECT_TRUE(desktop.Opened().isEmpty()) << "nothing shown without PDFAnzeigen";
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
}

TEST_F(ExportRunTest, AnotherExportOfTheSameDaysNumbersTheNewFiles)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExPDF = settings.ExCSV = settings.ExXML = true;
    const TExportResultRec first = Run(settings);
    ASSERT_EQ(first.CreatedFiles.size(), 3);
    // CreatedFiles[1] is the CSV, going by the writer order PDF, CSV, QLV.
    const QByteArray firstCsv = ReadTestFile(first.CreatedFiles[1]);

    // Every name of the first run exists now, so each new file gets "_1" before its extension, and
    // a third run gets "_2".
    const TExportResultRec second = Run(settings);
    const QString days = QStringLiteral("050324");
    EXPECT_EQ(second.CreatedFiles,
              QStringList({Named(days, QStringLiteral("PDF"), QStringLiteral("_1")),
                           Named(days, QStringLiteral("CSV"), QStringLiteral("_1")),
                           Named(days, QStringLiteral("QLV"), QStringLiteral("_1"))}));
    EXPECT_EQ(ReadTestFile(first.CreatedFiles[1]), firstCsv) << "the first export stays as it was";
    // The logbook has not changed, so the numbered CSV holds the same bytes as the first.
    EXPECT_EQ(ReadTestFile(second.CreatedFiles[1]), firstCsv);

    const TExportResultRec third = Run(settings);
    // Numbering carries on past "_1" for each existing name, shown here for the PDF.
    EXPECT_EQ(third.CreatedFiles.first(), Named(days, QStringLiteral("PDF"), QStringLiteral("_2")));
}

// --- nothing to export -----------------------------------------------------------------

TEST_F(ExportRunTest, NoEntriesAndNoMasterDataEndWithoutAnything)
{
    // The one entry lies on 6 March, outside the day asked for.
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(6, 14)); // another day
    TExportEinstRec settings = Settings(At(5, 9));
    // Every output, the mail and the display are switched on, to show that none of them runs when
    // nothing is selected.
    settings.ExPDF = settings.ExCSV = settings.ExXML = settings.ExEmail = settings.PDFAnzeigen = true;
    settings.ExEmailAn = QStringLiteral("fl@verein.de");
    const TExportResultRec result = Run(settings);

    EXPECT_EQ(result.resultStr, NoDataText);
    EXPECT_TRUE(result.CreatedFiles.isEmpty());
    // Neither folder keeps a file, not even an empty or partly written one.
    EXPECT_TRUE(FolderContent(exportDir).isEmpty());
    EXPECT_TRUE(FolderContent(pdfDir).isEmpty());
    EXPECT_FALSE(mail.WasCalled());
    EXPECT_TRUE(desktop.Opened().isEmpty());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
}

TEST_F(ExportRunTest, MasterDataAloneStillWritesTheRequestedCsv)
{
    AddMasterData();
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExCSV = true;
    // The master-data files come out as sites, pilots, models, whatever order the set is written
    // in.
    settings.ExStamm = {sa_Modell, sa_Pilot, sa_Ort};
    const TExportResultRec result = Run(settings);

    const QString csv = Named(QStringLiteral("050324"), QStringLiteral("CSV"));
    EXPECT_EQ(result.CreatedFiles,
              QStringList({ExportFile(QStringLiteral("Vantorel_Orte.qlw")),
                           ExportFile(QStringLiteral("Vantorel_Piloten.qlw")),
                           ExportFile(QStringLiteral("Vantorel_Modelle.qlw")), csv}));
    EXPECT_EQ(result.resultStr, DoneText);
    const QList<QStringList> rows = CsvRows(csv);
    // With no entry on that day the CSV still exists, holding only its heading line.
    ASSERT_EQ(rows.size(), 1) << "the heading line alone";
    EXPECT_EQ(rows.first().first(), QStringLiteral("PilotenName"));
    // Row 1 is the first data row. QList::value returns an empty string when a file or row is
    // missing, so the comparison fails instead of reading out of range.
    EXPECT_EQ(CsvRows(ExportFile(QStringLiteral("Vantorel_Piloten.qlw"))).value(1).value(0), QStringLiteral("Meier"));
}

// --- filters --------------------------------------------------------------------------

struct FilterCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char *name;
    // With an upload the site is filtered by its id, otherwise by the beginning of its name.
    bool exFtp;
    QString filterOrt;
    // -1 means no site id. An upload then filters by name as well.
    qint32 filterOrtId;
    QString filterPilot;
    // An empty list means the run must report NoDataText and write no file.
    QStringList pilots; // selected, sorted
};

class ExportFilterTest : public ExportRunTest {
protected:
    // Each case empties the export folder and runs a CSV-only export of 5 March with the case's
    // filters. With no master data asked for, a run that selects entries writes exactly one file.
    // The ASSERT on that count ends RunCases, together with the remaining cases.
    void RunCases(const std::vector<FilterCase> &cases)
    {
        for (const FilterCase &c : cases) {
            SCOPED_TRACE(c.name);
            QDir(exportDir).removeRecursively();
            QDir().mkpath(exportDir);
            TExportEinstRec settings = Settings(At(5, 9));
            settings.ExCSV = true;
            settings.ExFTP = c.exFtp;
            settings.FilterOrt = c.filterOrt;
            settings.FilterOrtId = c.filterOrtId;
            settings.FilterPilot = c.filterPilot;
            const TExportResultRec result = Run(settings);
            if (c.pilots.isEmpty()) {
                EXPECT_EQ(result.resultStr, NoDataText);
                EXPECT_TRUE(result.CreatedFiles.isEmpty());
                continue;
            }
            ASSERT_EQ(result.CreatedFiles.size(), 1);
            EXPECT_EQ(Sorted(CsvColumn(result.CreatedFiles.first(), QStringLiteral("PilotenName"))), c.pilots);
        }
        // Checked once after all cases: no filter makes the run show a dialog.
        EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
    }
};

TEST_F(ExportFilterTest, SiteByIdForUploadsElseByTheBeginningOfItsName)
{
    // The five entries separate the rules. A and E share id 7 with different names, while A and C
    // share a name with different ids. B's name begins with "Wiese", and E's name only contains
    // it.
    AddEntry(QStringLiteral("A Wiese 7"), QStringLiteral("Wiese"), 7, At(5, 10));
    AddEntry(QStringLiteral("B Wiesental 8"), QStringLiteral("Wiesental"), 8, At(5, 11));
    AddEntry(QStringLiteral("C Wiese 12"), QStringLiteral("Wiese"), 12, At(5, 12)); // imported, other id
    AddEntry(QStringLiteral("D Feld 9"), QStringLiteral("Feld"), 9, At(5, 13));
    AddEntry(QStringLiteral("E Alte Wiese 7"), QStringLiteral("Alte Wiese"), 7, At(5, 14));
    // The expected list for cases without any site text, sorted case-sensitively.
    const QStringList all = {"A Wiese 7", "B Wiesental 8", "C Wiese 12", "D Feld 9", "E Alte Wiese 7"};
    // For example, "upload: site id alone" selects A and E by id 7 and leaves out C, whose name is
    // Wiese but whose id is 12. Without an upload the prefix "Wiese" selects A, B and C and leaves
    // out E, whose name holds "Wiese" only inside.
    RunCases({
        {"upload: site id alone", true, "Wiese", 7, {}, {"A Wiese 7", "E Alte Wiese 7"}},
        {"no upload: name prefix, id ignored", false, "Wiese", 7, {}, {"A Wiese 7", "B Wiesental 8", "C Wiese 12"}},
        {"upload without an id: name prefix", true, "Wiese", -1, {}, {"A Wiese 7", "B Wiesental 8", "C Wiese 12"}},
        {"no site text: no site filter, upload", true, "", 7, {}, all},
        {"no site text: no site filter", false, "", 8, {}, all},
        {"prefix regardless of letter case", false, "wiesental", -1, {}, {"B Wiesental 8"}},
        {"prefix only, not inside the name", false, "Wiese", -1, {}, {"A Wiese 7", "B Wiesental 8", "C Wiese 12"}},
        {"no such site", false, "Acker", -1, {}, {}},
    });
}

TEST_F(ExportFilterTest, PilotNameEqualRegardlessOfLetterCase)
{
    // The entries separate the rules. One differs only in letter case, one extends the name after
    // it, and one ends with it.
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 10));
    AddEntry(QStringLiteral("meier, hans"), QStringLiteral("Wiesental"), 8, At(5, 11));
    AddEntry(QStringLiteral("Meier, Hans-Peter"), QStringLiteral("Wiese"), 7, At(5, 12));
    AddEntry(QStringLiteral("Obermeier, Hans"), QStringLiteral("Wiese"), 7, At(5, 13));
    // "Meier, Hans" matches the whole name regardless of case, but not "Obermeier, Hans" nor
    // "Meier, Hans-Peter". A trailing "%" in the text works as a wildcard and adds Hans-Peter.
    // With an upload and site id 7, "meier, hans" at site 8 drops out. "Meier" alone matches no
    // whole name.
    RunCases({
        {"pilot alone", false, "", -1, "Meier, Hans", {"Meier, Hans", "meier, hans"}},
        {"pilot and site name", false, "Wiese", -1, "Meier, Hans", {"Meier, Hans", "meier, hans"}},
        {"pilot and site id", true, "Wiese", 7, "Meier, Hans", {"Meier, Hans"}},
        {"the wildcard of the text itself", false, "", -1, "Meier, Hans%", {"Meier, Hans", "Meier, Hans-Peter", "meier, hans"}},
        {"no such pilot", false, "", -1, "Meier", {}},
    });
}

TEST_F(ExportFilterTest, AQuoteInAFilterTextIsTakenLiterally)
{
    // The site "Pilot's Wiese" and the site "Pilot" differ only from the quote on. If the quote
    // were dropped from the text, "Pilot's" would also match Meier's site.
    AddEntry(QStringLiteral("O'Brien, Pat"), QStringLiteral("Pilot's Wiese"), 3, At(5, 10));
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Pilot"), 4, At(5, 11));
    AddEntry(QStringLiteral("Huber, Anna"), QStringLiteral("Wiese"), 7, At(5, 12));
    // Texts shaped like SQL must select nothing. The last case puts a date escape and a
    // named-parameter form into the pilot text, and these match nothing either.
    RunCases({
        {"site name with a quote", false, "Pilot's", -1, {}, {"O'Brien, Pat"}},
        {"whole site name with a quote", false, "Pilot's Wiese", -1, {}, {"O'Brien, Pat"}},
        {"pilot name with a quote", false, "", -1, "O'Brien, Pat", {"O'Brien, Pat"}},
        {"both with quotes", false, "Pilot's", -1, "O'Brien, Pat", {"O'Brien, Pat"}},
        {"site text that tries to widen the statement", false, "x') or ('1'='1", -1, {}, {}},
        {"pilot text that tries to widen the statement", false, "", -1, "x') or ('1'='1", {}},
        {"pilot text that tries to end the statement", false, "", -1, "x'); delete from tbVantorel; --", {}},
        {"date escape and parameter inside the text", false, "", -1, "{d 2024-03-05} :Start", {}},
    });
    // Counts the rows of tbVantorel after all cases. All three entries added above are still
    // there, so no text changed the logbook.
    TFieldManager all(db.Connection(), QStringLiteral("tbVantorel"));
    EXPECT_EQ(all.RecordCount(), 3) << "the logbook is untouched";
}

TEST_F(ExportRunTest, OrderBySiteThenFlightDirectorOnRequest)
{
    // Entries are added out of time order and at two sites, so the sorting shows up in the CSV.
    AddEntry(QStringLiteral("1 Wiese 10:00"), QStringLiteral("Wiese"), 7, At(5, 10));
    AddEntry(QStringLiteral("2 Wiese 11:00 FL"), QStringLiteral("Wiese"), 7, At(5, 11), true);
    AddEntry(QStringLiteral("3 Feld 12:00"), QStringLiteral("Feld"), 9, At(5, 12));
    AddEntry(QStringLiteral("4 Wiese 09:00"), QStringLiteral("Wiese"), 7, At(5, 9));
    // Without the flag the order is site name, then start: Feld, then Wiese at 09:00, 10:00 and
    // 11:00. With it, the flight director's entry leads its site.
    const struct {
        bool byFlugleiter;
        QStringList pilots;
    } cases[] = {
        {false, {"3 Feld 12:00", "4 Wiese 09:00", "1 Wiese 10:00", "2 Wiese 11:00 FL"}},
        {true, {"3 Feld 12:00", "2 Wiese 11:00 FL", "4 Wiese 09:00", "1 Wiese 10:00"}},
    };
    for (const auto &c : cases) {
        TExportEinstRec settings = Settings(At(5, 9));
        settings.ExCSV = true;
        settings.OrderByFlugleiter = c.byFlugleiter;
        const TExportResultRec result = Run(settings);
        // No master data is asked for, so the CSV is the only file.
        ASSERT_EQ(result.CreatedFiles.size(), 1);
        EXPECT_EQ(CsvColumn(result.CreatedFiles.first(), QStringLiteral("PilotenName")), c.pilots)
            << c.byFlugleiter;
    }
}

// One site spelled two ways forms one section of the report; its rows run
// forward in time there, while the CSV keeps the site order with case.
TEST_F(ExportRunTest, ReportOrdersSitesWithoutRegardToCaseTheCsvWithCase)
{
    // "WIESE" and "Wiese" differ only in case, and Bernd's start lies between Anna's and Carl's.
    AddEntry(QStringLiteral("Anna"), QStringLiteral("Wiese"), 7, At(5, 9));
    AddEntry(QStringLiteral("Bernd"), QStringLiteral("WIESE"), 7, At(5, 11));
    AddEntry(QStringLiteral("Carl"), QStringLiteral("Wiese"), 7, At(5, 12));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExCSV = true;
    settings.ExPDF = true;
    const TExportResultRec result = Run(settings);
    ASSERT_EQ(result.CreatedFiles.size(), 2);

    // -layout keeps the page's columns, and "-" writes the text to standard output.
    const QString text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), result.CreatedFiles[0],
                                                               QStringLiteral("-")})
                             .out;
    // One site heading means both spellings form one section.
    EXPECT_EQ(text.count(QStringLiteral("Aufstiegs-Ort:")), 1);
    const qsizetype anna = text.indexOf(QStringLiteral("Anna"));
    const qsizetype bernd = text.indexOf(QStringLiteral("Bernd"));
    const qsizetype carl = text.indexOf(QStringLiteral("Carl"));
    // indexOf gives -1 for a name that is missing, which fails the first part of the check.
    EXPECT_TRUE(anna >= 0 && anna < bernd && bernd < carl) << text.toStdString();

    // The CSV sorts sites with case. "WIESE" comes before "Wiese" because "I" sorts before "i", so
    // Bernd leads and Anna and Carl follow in time.
    EXPECT_EQ(CsvColumn(result.CreatedFiles[1], QStringLiteral("PilotenName")),
              QStringList({"Bernd", "Anna", "Carl"}));
}

// Starts stored by older or foreign files in another text form are selected
// by their day as before.
TEST_F(ExportRunTest, StartsInOtherStoredFormsAreSelectedByTheirDay)
{
    const struct {
        const char *pilot;
        const char *stored;
    } rows[] = {{"T form", "2024-03-05T10:00:00"},
                {"milliseconds", "2024-03-05 11:00:00.500"},
                {"no seconds", "2024-03-05 12:00"},
                {"day before", "2024-03-04T23:59:59"},
                {"day after", "2024-03-06 00:00"}};
    for (const auto &row : rows) {
        // Each entry is saved in the normal way on 1 March and then gets its start rewritten in
        // the stored form. The pilot names hold no quote, so building the SQL with arg() stays
        // well-formed.
        AddEntry(QString::fromUtf8(row.pilot), QStringLiteral("Wiese"), 7, At(1, 8));
        db.Connection().ExecSQL(QStringLiteral("update tbVantorel set Start = '%1' where PilotenName = '%2'")
                                    .arg(QString::fromUtf8(row.stored), QString::fromUtf8(row.pilot)));
    }
    // Only 5 March is asked for, so the entries dated the 4th and the 6th fall outside.
    TExportEinstRec settings = Settings(At(5, 0));
    settings.ExCSV = true;
    const TExportResultRec result = Run(settings);
    ASSERT_EQ(result.CreatedFiles.size(), 1);
    EXPECT_EQ(Sorted(CsvColumn(result.CreatedFiles.first(), QStringLiteral("PilotenName"))),
              QStringList({"T form", "milliseconds", "no seconds"}));
    // Each start comes out as hh:mm:ss. The form without seconds gains ":00" and the milliseconds
    // are dropped.
    EXPECT_EQ(Sorted(CsvColumn(result.CreatedFiles.first(), QStringLiteral("Beginn"))),
              QStringList({"10:00:00", "11:00:00", "12:00:00"}));
}

// --- ZIP ------------------------------------------------------------------------------

TEST_F(ExportRunTest, ZipPacksEveryFileAndLeavesOnlyTheArchive)
{
    AddMasterData();
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    // A three-day range, so the archive's name holds both days.
    TExportEinstRec settings = Settings(At(5, 9), At(7, 0));
    // PDF, CSV, ZIP and mail together show which files are packed and what the mail gets.
    settings.ExPDF = settings.ExCSV = settings.ExZip = settings.ExEmail = true;
    settings.ExStamm = {sa_Pilot, sa_Ort};
    settings.ExEmailAn = QStringLiteral("fl@verein.de");
    const TExportResultRec result = Run(settings);

    // The archive lies in the export folder under the range's name with the upper-case extension
    // ZIP.
    const QString zip = Named(QStringLiteral("050324_070324"), QStringLiteral("ZIP"));
    EXPECT_EQ(result.CreatedFiles, QStringList{zip});
    EXPECT_EQ(result.resultStr, DoneText);
    EXPECT_TRUE(ZipTestsOk(zip));
    // Master-data files first, then PDF and CSV, in the order they were written. The names stand
    // bare, without their folders.
    EXPECT_EQ(ZipEntries(zip),
              QStringList({"Vantorel_Orte.qlw", "Vantorel_Piloten.qlw",
                           "Vantorel_050324_070324_" + GuidPlain + ".PDF",
                           "Vantorel_050324_070324_" + GuidPlain + ".CSV"}));
    // Every packed single file, the PDF from its own folder included, is removed, and only the
    // archive is left.
    EXPECT_EQ(FolderContent(exportDir), QStringList{QFileInfo(zip).fileName()});
    EXPECT_TRUE(FolderContent(pdfDir).isEmpty()) << "the packed PDF is gone";
    EXPECT_EQ(mail.Attachments(), QStringList{zip}) << "the mail gets the archive alone";
}

TEST_F(ExportRunTest, NamedArchiveThatExistsIsNumbered)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    // A chosen archive name in the working folder, outside the export folder.
    const QString named = work.File(QStringLiteral("Sicherung.zip"));
    ASSERT_TRUE(WriteTestFile(named, "an older archive"));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExCSV = settings.ExXML = settings.ExZip = true;
    // The run numbers an existing archive name before ".zip" and leaves the older file untouched.
    settings.ExZipFilename = named;
    const TExportResultRec result = Run(settings);

    const QString written = work.File(QStringLiteral("Sicherung_1.zip"));
    EXPECT_EQ(result.CreatedFiles, QStringList{written});
    EXPECT_EQ(ReadTestFile(named), "an older archive");
    EXPECT_TRUE(ZipTestsOk(written));
    EXPECT_EQ(ZipEntries(written), QStringList({"Vantorel_050324_" + GuidPlain + ".CSV",
                                                "Vantorel_050324_" + GuidPlain + ".QLV"}));
    // The packed single files are removed from the export folder too.
    EXPECT_TRUE(FolderContent(exportDir).isEmpty());
}

TEST_F(ExportRunTest, FailedZipKeepsAndMailsTheSingleFiles)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExCSV = settings.ExXML = settings.ExZip = settings.ExEmail = true;
    settings.ExEmailAn = QStringLiteral("fl@verein.de");
    // The parent folder "fehlt" does not exist, so the archive cannot be written.
    settings.ExZipFilename = work.File(QStringLiteral("fehlt/Sicherung.zip"));
    const TExportResultRec result = Run(settings);

    const QStringList files = {Named(QStringLiteral("050324"), QStringLiteral("CSV")),
                               Named(QStringLiteral("050324"), QStringLiteral("QLV"))};
    // Because packing failed, the single files stay in CreatedFiles and on disk.
    EXPECT_EQ(result.CreatedFiles, files);
    // The closing message names the archive that failed, not success.
    const QString failed =
        QStringLiteral("Fehler beim Export: ") + work.File(QStringLiteral("fehlt/Sicherung.zip"));
    EXPECT_EQ(result.Fehler, QStringList{failed});
    EXPECT_EQ(result.resultStr, failed);
    for (const QString &file : files)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // The missing folder is not created for the archive.
    EXPECT_FALSE(QFileInfo::exists(work.File(QStringLiteral("fehlt"))));
    // The mail carries the single files, in the order they were written.
    EXPECT_EQ(mail.Attachments(), files);
}

// --- failures -------------------------------------------------------------------------

TEST_F(ExportRunTest, AllWritersFailingAsksToCheckAndSendsNoMail)
{
    AddMasterData();
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    // Regular files where the folders should be.
    QDir(exportDir).removeRecursively();
    // Each folder is replaced by a regular file, so every writer fails to create its file there.
    QDir(pdfDir).removeRecursively();
    ASSERT_TRUE(WriteTestFile(exportDir, "no folder"));
    ASSERT_TRUE(WriteTestFile(pdfDir, "no folder"));

    const struct {
        bool exFtp;
        QString text;
    } cases[] = {
        {false, QStringLiteral("Kein Export durchgeführt, prüfen Sie die Berechtigungen!")},
        {true, QStringLiteral("Kein Export durchgeführt, prüfen Sie die FTP-Zugangsdaten!")},
    };
    for (const auto &c : cases) {
        // The two cases differ only in ExFTP, which picks the closing text.
        SCOPED_TRACE(c.exFtp ? "upload" : "no upload");
        // Each case counts only its own messages.
        dialogs.Clear();
        TExportEinstRec settings = Settings(At(5, 9));
        settings.ExPDF = settings.ExCSV = settings.ExXML = settings.ExEmail = true;
        settings.ExFTP = c.exFtp;
        settings.ExStamm = {sa_Pilot};
        settings.ExEmailAn = QStringLiteral("fl@verein.de");
        const TExportResultRec result = Run(settings);

        EXPECT_EQ(result.resultStr, c.text);
        EXPECT_TRUE(result.CreatedFiles.isEmpty());
        // Four writers fail: the pilot file, PDF, CSV and exchange file. Each failure is listed.
        EXPECT_EQ(result.Fehler.size(), 4) << result.Fehler.join(u'|').toStdString();
        EXPECT_FALSE(mail.WasCalled());
        EXPECT_TRUE(desktop.Opened().isEmpty());
        // Each writer told its own error; none of them is the run's.
        EXPECT_EQ(dialogs.Messages().size(), 4) << dialogs.Messages().join(u'|').toStdString();
        for (const QString &message : dialogs.Messages())
            EXPECT_TRUE(message.startsWith(QStringLiteral("Fehler beim Schreiben"))) << message.toStdString();
    }
    // The file standing in for the export folder is not overwritten.
    EXPECT_EQ(ReadTestFile(exportDir), "no folder");
}

TEST_F(ExportRunTest, AnErrorStopsTheRunWithItsMessageAndKeepsTheFilesSoFar)
{
    AddMasterData();
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    // Master data goes in the order sites, then pilots, before the CSV. Each case breaks one step,
    // and `kept` lists the files written before it.
    const struct {
        const char *name;
        std::function<void()> breakIt;
        QStringList kept;
    } cases[] = {
        {"a master-data file that cannot be replaced",
         [&] { QDir(exportDir).mkpath(QStringLiteral("Vantorel_Piloten.qlw/inhalt")); },
         {ExportFile(QStringLiteral("Vantorel_Orte.qlw"))}},
        {"the selection fails", [&] { db.Connection().ExecSQL(QStringLiteral("drop table tbVantorel")); },
         {ExportFile(QStringLiteral("Vantorel_Orte.qlw")), ExportFile(QStringLiteral("Vantorel_Piloten.qlw"))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the folder also removes the blocking folder of the first case.
        QDir(exportDir).removeRecursively();
        QDir().mkpath(exportDir);
        dialogs.Clear();
        c.breakIt();
        TExportEinstRec settings = Settings(At(5, 9));
        settings.ExCSV = settings.ExEmail = true;
        settings.ExStamm = {sa_Ort, sa_Pilot};
        const TExportResultRec result = Run(settings);

        // A stopped run returns no closing text. Its one message goes through the dialog service
        // instead.
        EXPECT_TRUE(result.resultStr.isEmpty()) << result.resultStr.toStdString();
        EXPECT_EQ(result.CreatedFiles, c.kept);
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Export: ")))
            << dialogs.Messages().first().toStdString();
        // The message carries a cause after the prefix.
        EXPECT_GT(dialogs.Messages().first().size(), QStringLiteral("Fehler beim Export: ").size());
        EXPECT_FALSE(mail.WasCalled());
        EXPECT_FALSE(QFileInfo::exists(Named(QStringLiteral("050324"), QStringLiteral("CSV"))));
    }
}

// A folder where the CSV file should go: the CSV writer tells why, the
// closing message names the file instead of success, and the other files of
// the run are written and kept.
TEST_F(ExportRunTest, AFolderInTheWayOfTheCsvFileIsNamedAndTheOtherFilesKept)
{
    AddMasterData();
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    const QString csv = Named(QStringLiteral("050324"), QStringLiteral("CSV"));
    // A folder holding a file now stands at the CSV's path, so the CSV cannot be written there or
    // replace it.
    ASSERT_TRUE(QDir().mkpath(csv + QStringLiteral("/inhalt")));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExPDF = settings.ExCSV = settings.ExXML = true;
    settings.ExStamm = {sa_Ort};
    const TExportResultRec result = Run(settings);

    // The site file, PDF and QLV are still written, in their usual order.
    const QStringList written = {ExportFile(QStringLiteral("Vantorel_Orte.qlw")),
                                 Named(QStringLiteral("050324"), QStringLiteral("PDF")),
                                 Named(QStringLiteral("050324"), QStringLiteral("QLV"))};
    EXPECT_EQ(result.CreatedFiles, written);
    for (const QString &file : written)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    const QString failed = QStringLiteral("Fehler beim Export: ") + csv;
    EXPECT_EQ(result.Fehler, QStringList{failed});
    EXPECT_EQ(result.resultStr, failed);
    ASSERT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join(u'|').toStdString();
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Schreiben einer CSV: ")));
    // The folder in the way is left as it was.
    EXPECT_TRUE(QFileInfo(csv).isDir());
}

// A logbook edited by other tools may hold a start in any form SQLite's date
// functions read; each is exported as this machine's wall-clock time. An
// entry whose start or end still reads as no date and time is left out of
// every file and named with its pilot; the other entries are exported.
TEST_F(ExportRunTest, StartsInEveryFormSQLiteReadsAreExportedAndUnreadableEntriesNamed)
{
    // Berlin is UTC+01:00 on 5 March, so an offset of +02:00 is moved back by one hour and "Z"
    // forward by one. For example 13:00+02:00 is 11:00 UTC, which gives 12:00.
    const LocalTimeZone berlin("Europe/Berlin"); // +01:00 in March
    const struct {
        const char *pilot;
        const char *start; // SQL literal
        const char *beginn;
    } readable[] = {
        {"Eigen", "'2024-03-05 10:00:00'", "10:00:00"},
        {"Versatz", "'2024-03-05T11:00:00+01:00'", "11:00:00"},
        {"Versatz Sommer", "'2024-03-05T13:00:00+02:00'", "12:00:00"},
        {"Zulu", "'2024-03-05T12:00:00Z'", "13:00:00"},
        {"Minus", "'2024-03-05 08:00:00.750-05:00'", "14:00:00"},
        {"Tageszahl", "2460374.9166666665", "10:00:00"},
        {"Tageszahl Text", "'2460375.375'",
         "21:00:00"}, // kept as a number by the column's affinity
        {"Ohne Sekunden", "'2024-03-05T15:30'", "15:30:00"},
    };
    // %1 is put in without quotes, so a number stays a number and a quoted literal is stored as
    // text.
    for (const auto &row : readable) {
        AddEntry(QString::fromUtf8(row.pilot), QStringLiteral("Wiese"), 7, At(1, 8));
        // For example "Minus": 08:00:00.750-05:00 is 13:00:00.750 UTC, which gives 14:00:00 in
        // Berlin once the fraction is dropped.
        db.Connection().ExecSQL(
            QStringLiteral("update tbVantorel set Start = %1 where PilotenName = '%2'")
                .arg(QString::fromUtf8(row.start), QString::fromUtf8(row.pilot)));
    }
    // SQLite's date() puts this start on 5 March and selects it; its hour is
    // no time of day here. The other entry's end is no date at all.
    AddEntry(QStringLiteral("Mitternacht"), QStringLiteral("Wiese"), 7, At(1, 8));
    // A start written with hour 24.
    db.Connection().ExecSQL(QStringLiteral(
        "update tbVantorel set Start = '2024-03-05 24:00:00' where PilotenName = 'Mitternacht'"));
    AddEntry(QStringLiteral("Ende kaputt"), QStringLiteral("Wiese"), 7, At(5, 16));
    // "morgen" cannot be read as a date, so this entry's end holds no usable moment.
    db.Connection().ExecSQL(
        QStringLiteral("update tbVantorel set Ende = 'morgen' where PilotenName = 'Ende kaputt'"));

    TExportEinstRec settings = Settings(At(5, 0));
    settings.ExPDF = settings.ExCSV = settings.ExXML = true;
    const TExportResultRec result = Run(settings);

    const QString pdf = Named(QStringLiteral("050324"), QStringLiteral("PDF"));
    const QString csv = Named(QStringLiteral("050324"), QStringLiteral("CSV"));
    const QString qlv = Named(QStringLiteral("050324"), QStringLiteral("QLV"));
    // The two unreadable entries do not stop any writer. All three files are still created.
    ASSERT_EQ(result.CreatedFiles, QStringList({pdf, csv, qlv}));
    // Pilot and start of each entry, in any order (the stored forms sort
    // differently).
    QStringList expected;
    // Each expected line has the form "pilot|dd.MM.yyyy hh:mm:ss", which the CSV lines and the XML
    // lines are both brought into.
    for (const auto &row : readable)
        expected << QString::fromUtf8(row.pilot) + QStringLiteral("|05.03.2024 ") +
                        QString::fromUtf8(row.beginn);
    const QStringList csvPilots = CsvColumn(csv, QStringLiteral("PilotenName"));
    const QStringList csvDays = CsvColumn(csv, QStringLiteral("Datum"));
    const QStringList csvTimes = CsvColumn(csv, QStringLiteral("Beginn"));
    ASSERT_EQ(csvPilots.size(), csvTimes.size());
    QStringList csvEntries;
    // value() gives an empty day if the Datum column came out shorter, and the comparison then
    // fails.
    for (qsizetype i = 0; i < csvPilots.size(); ++i)
        csvEntries << csvPilots.at(i) + u'|' + csvDays.value(i) + u' ' + csvTimes.at(i);
    EXPECT_EQ(Sorted(csvEntries), Sorted(expected));

    // The exchange file: the same entries, in the machine's own format.
    const ToolOutput xml = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                        "for e in E.parse(sys.argv[1]).getroot().findall('Eintrag'):\n"
                        "    print(e.find('PilotenName').text + '|' + e.find('Start').text)\n"),
         qlv});
    ASSERT_EQ(xml.exitCode, 0) << xml.out.toStdString();
    // The exchange file writes Start in the same day and time form as the CSV's Datum and Beginn
    // together.
    EXPECT_EQ(Sorted(xml.out.split(u'\n', Qt::SkipEmptyParts)), Sorted(expected));

    // Without -layout, since here only the presence of a name matters.
    const QString report = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out;
    for (const auto &row : readable)
        EXPECT_TRUE(report.contains(QString::fromUtf8(row.pilot))) << row.pilot;
    EXPECT_FALSE(report.contains(QStringLiteral("Mitternacht")));
    EXPECT_FALSE(report.contains(QStringLiteral("Ende kaputt")));

    // Each file names the two entries it left out, with the stored value.
    ASSERT_EQ(result.Fehler.size(), 6) << result.Fehler.join(u'\n').toStdString();
    for (const QString &file : {pdf, csv, qlv}) {
        const QString name = QFileInfo(file).fileName();
        EXPECT_TRUE(result.Fehler.contains(
            QStringLiteral("Fehler beim Export: %1: Mitternacht: Field \"Start\": the "
                           "value \"2024-03-05 24:00:00\" is not a valid date and time")
                .arg(name)))
            << result.Fehler.join(u'\n').toStdString();
        EXPECT_TRUE(result.Fehler.contains(
            QStringLiteral("Fehler beim Export: %1: Ende kaputt: Field \"Ende\": the "
                           "value \"morgen\" is not a valid date and time")
                .arg(name)))
            << result.Fehler.join(u'\n').toStdString();
    }
    // The closing text is every error joined with CRLF.
    EXPECT_EQ(result.resultStr, result.Fehler.join(QStringLiteral("\r\n")));
    // Entries left out are told in the result only, never through a box.
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
}

// A ZIP export killed while libzip wrote its temporary file leaves that file
// in the export folder; the next export removes it, and only such files of
// the program's own archive names.
TEST_F(ExportRunTest, StaleZipTemporariesGoAtTheNextExport)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    // Each stale name is one of the program's archive names, possibly numbered or with two days,
    // followed by a dot and six lower-case letters or digits.
    const QStringList stale = {
        QStringLiteral("Vantorel_050324_%1.ZIP.b8fd0t").arg(GuidPlain),
        QStringLiteral("Vantorel_050324_070324_%1_2.ZIP.ms6jwv").arg(GuidPlain),
        QStringLiteral("Stammdaten_050324.zip.esp582"),
        QStringLiteral("Stammdaten_050324_1.zip.0a9zz1"),
    };
    // Each of these misses the pattern in one point: no suffix, five characters, capitals, a CSV
    // name, a foreign name, or text after the suffix.
    const QStringList kept = {
        QStringLiteral("Vantorel_050324_%1.ZIP").arg(GuidPlain),        // an archive
        QStringLiteral("Vantorel_050324_%1.ZIP.b8fd0").arg(GuidPlain),  // five letters
        QStringLiteral("Vantorel_050324_%1.ZIP.B8FD0T").arg(GuidPlain), // capitals
        QStringLiteral("Vantorel_050324_%1.CSV.b8fd0t").arg(GuidPlain), // no archive's name
        QStringLiteral("Sicherung.zip.b8fd0t"),                         // not our name
        QStringLiteral("Stammdaten_050324.zip.esp582.txt"),
        QStringLiteral("notizen.txt"),
    };
    for (const QString &name : stale + kept)
        ASSERT_TRUE(WriteTestFile(ExportFile(name), "x"));
    // A folder with a stale-looking name must stay, so only files are removed.
    ASSERT_TRUE(
        QDir().mkpath(ExportFile(QStringLiteral("Stammdaten_010124.zip.abcdef")))); // a folder

    TExportEinstRec settings = Settings(At(5, 9));
    // Only the exchange file is asked for. The removal happens even though no archive is made.
    settings.ExXML = true;
    const TExportResultRec result = Run(settings);
    ASSERT_EQ(result.CreatedFiles.size(), 1);

    QStringList expected = kept;
    expected << QStringLiteral("Stammdaten_010124.zip.abcdef")
             << QFileInfo(result.CreatedFiles.first()).fileName();
    // What stays: the kept files, the folder and the file this run wrote. Both sides are sorted by
    // name.
    EXPECT_EQ(FolderContent(exportDir), Sorted(expected));
}

// --- mail and display -----------------------------------------------------------------

TEST_F(ExportRunTest, MailGetsRecipientsSubjectBodyAndTheCreatedFiles)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExPDF = settings.ExCSV = settings.ExEmail = true;
    // Recipients are split at ";" and the spaces trimmed. Each one becomes a mailto: argument at
    // the end.
    settings.ExEmailAn = QStringLiteral("fl@verein.de; kasse@verein.de");
    settings.ExEmailCC = QStringLiteral("vorstand@verein.de");
    const TExportResultRec result = Run(settings);

    ASSERT_EQ(result.CreatedFiles.size(), 2);
    EXPECT_EQ(result.resultStr, DoneText);
    // The body is written with CRLF. Arguments() splits at "\n", so the body comes back as
    // "...Anhang.\r" followed by an empty line. Each created file follows its own "--attach", in
    // the order written.
    EXPECT_EQ(mail.Arguments(),
              (QStringList{"--utf8", "--cc", "vorstand@verein.de", "--subject", "Export Vantorel", "--body",
                           "Exportierte Daten befinden sich im Anhang.\r", "", "--attach", result.CreatedFiles[0],
                           "--attach", result.CreatedFiles[1], "mailto:fl@verein.de", "mailto:kasse@verein.de"}));
    EXPECT_TRUE(desktop.Opened().isEmpty()) << "no mailto link when the mail program took it";
    EXPECT_TRUE(result.Fehler.isEmpty());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
}

// The link is opened, but mail programs do not attach files from a link:
// the run says so and where the files are, so that the user can attach them.
TEST_F(ExportRunTest, RefusedMailProgramFallsBackToTheLinkAndNamesTheFilesItCannotCarry)
{
    // Made after the fixture's `mail`, so it comes first on PATH. Its exit code 1 makes the run
    // fall back to a mailto link through the fixture's opener.
    RecordingMailProgram refusing(1); // first on PATH
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExCSV = settings.ExEmail = true;
    settings.ExEmailAn = QStringLiteral("fl@verein.de");
    const TExportResultRec result = Run(settings);

    EXPECT_TRUE(refusing.WasCalled());
    ASSERT_EQ(desktop.Opened().size(), 1);
    // The opener got the link percent-encoded. After decoding it holds Subject, Body with CRLF,
    // and the file as an attachment parameter.
    EXPECT_EQ(
        QUrl::fromPercentEncoding(desktop.Opened().first().toUtf8()),
        QStringLiteral(
            "mailto:fl@verein.de?Subject=Export Vantorel&Body=Exportierte Daten befinden sich im "
            "Anhang.\r\n&attachment=") +
            result.CreatedFiles.first());
    ASSERT_EQ(result.CreatedFiles.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(result.CreatedFiles.first()));
    // The closing text names every created file after the line saying the mail hand-over failed.
    // The same text is the single error.
    const QString expected =
        QStringLiteral("Mailweitergabe nicht möglich.\r\n") + result.CreatedFiles.first();
    EXPECT_EQ(result.resultStr, expected);
    EXPECT_EQ(result.Fehler, QStringList{expected});
}

// On a desktop without a mail program neither xdg-email nor the link opener
// can hand anything over: the run says so, names the files and keeps them.
TEST_F(ExportRunTest, MailProgramAndLinkOpenerBothFailingNameTheFiles)
{
    RecordingMailProgram refusing(3);
    // An xdg-open in front of the fixture's succeeding opener, so the link cannot be handed over
    // either.
    RecordingMailProgram noOpener(4, "xdg-open"); // as xdg-open without a handler
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExCSV = settings.ExXML = settings.ExEmail = true;
    settings.ExEmailAn = QStringLiteral("fl@verein.de");
    const TExportResultRec result = Run(settings);

    EXPECT_TRUE(refusing.WasCalled());
    EXPECT_TRUE(noOpener.WasCalled());
    const QStringList files = {Named(QStringLiteral("050324"), QStringLiteral("CSV")),
                               Named(QStringLiteral("050324"), QStringLiteral("QLV"))};
    EXPECT_EQ(result.CreatedFiles, files);
    for (const QString &file : files)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // With several files, each gets its own CRLF-separated line.
    const QString expected =
        QStringLiteral("Mailweitergabe nicht möglich.\r\n") + files.join(QStringLiteral("\r\n"));
    EXPECT_EQ(result.resultStr, expected);
    EXPECT_EQ(result.Fehler, QStringList{expected});
}

// On a loaded or slow machine the helpers of a desktop without a mail
// program answer late: their answer counts all the same, and meanwhile the
// main thread goes on. A mail program of the desktop that stays open with
// its compose window is a hand-over. The run works on a worker, as from the
// export page.
TEST_F(ExportRunTest, MailHandOverIsJudgedByWhatReachedAMailProgramHoweverLongItTakes)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    const QStringList files = {Named(QStringLiteral("050324"), QStringLiteral("CSV")),
                               Named(QStringLiteral("050324"), QStringLiteral("QLV"))};
    const struct {
        const char *name;
        MailDesktop::Setup desktop;
        QString resultStr;
    } cases[] = {
        {"no mail program", MailDesktop::kNoMailProgram,
         QStringLiteral("Mailweitergabe nicht möglich.\r\n") + files.join(QStringLiteral("\r\n"))},
        {"the desktop's mail program stays open", MailDesktop::kMailProgramStaysOpen, DoneText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the files keeps the second case from numbering its names.
        for (const QString &file : files)
            QFile::remove(file); // so that the run writes the same names again
        MailDesktop mailDesktop(c.desktop);
        TExportEinstRec settings = Settings(At(5, 9));
        settings.ExCSV = settings.ExXML = settings.ExEmail = true;
        settings.ExEmailAn = QStringLiteral("fl@verein.de");
        // On a worker, so the hand-overs to the mail program go through the main thread's event
        // loop, which RunOnWorker keeps running.
        const TExportResultRec result = RunOnWorker(settings);

        EXPECT_EQ(result.CreatedFiles, files);
        EXPECT_EQ(result.resultStr, c.resultStr);
        // mid(0, 1) gives the first argument, or an empty list when xdg-email got nothing, so the
        // check also shows that it was called.
        EXPECT_EQ(mailDesktop.Arguments("xdg-email").mid(0, 1), QStringList{"--utf8"});
        // The main thread went on serving events while a helper was still running.
        EXPECT_GT(mailDesktop.TicksWhileAHelperRan(), 0) << "the main thread went on meanwhile";
        for (const QString &file : files)
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        // Then the test waits up to 60 s for xdg-email to end, so the next case starts without it.
        mailDesktop.Release();
        EXPECT_TRUE(ProcessEventsUntil([&] { return mailDesktop.Ended("xdg-email"); }, 60000));
    }
}

// The run works on a worker, as from the export page; the created PDF goes
// to the desktop's opener, and when that finds no viewer the user learns
// where the file lies.
TEST_F(ExportRunTest, PdfIsShownWhenAskedOrItsPlaceIsTold)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    const QString pdf = Named(QStringLiteral("050324"), QStringLiteral("PDF"));
    struct Case {
        int opener;
        QStringList messages;
    };
    // Opener code 0 shows the PDF with no message. Code 3 makes the run tell the PDF's path after
    // a fixed error line.
    const Case cases[] = {
        {0, {}},
        {3, {QStringLiteral("Fehler: PDF anzeigen\n") + pdf}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opener);
        dialogs.Clear();
        // Removing the PDF makes the run write the same name again instead of "_1".
        QFile::remove(pdf); // so that the run writes the same name again
        // Made after the fixture's opener, so it comes first on PATH while it lives.
        const DesktopOpener opener(c.opener);
        TExportEinstRec settings = Settings(At(5, 9));
        settings.ExPDF = settings.PDFAnzeigen = true;
        const TExportResultRec result = RunOnWorker(settings);
        EXPECT_EQ(result.CreatedFiles, QStringList{pdf});
        EXPECT_EQ(result.resultStr, DoneText);
        // The opener may run after the run returned, so the test waits for its log.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !opener.Opened().isEmpty(); }));
        EXPECT_EQ(opener.Opened(), QStringList{pdf});
        // The opener found the file at the moment it was asked to open it.
        EXPECT_TRUE(opener.Missing().isEmpty()) << "the file exists when it is shown";
        if (c.messages.isEmpty())
            QTest::qWait(100); // a failure would be told by now
        else
            EXPECT_TRUE(ProcessEventsUntil([&] { return !dialogs.Messages().isEmpty(); }));
        EXPECT_EQ(dialogs.Messages(), c.messages);
    }
}

TEST_F(ExportRunTest, WorkerRunHandsDisplayMailAndMessagesToTheMainThreadAndWaits)
{
    AddEntry(QStringLiteral("Meier, Hans"), QStringLiteral("Wiese"), 7, At(5, 14));
    QDir(exportDir).removeRecursively();
    // The export folder is replaced by a file, so the CSV fails while the PDF, in its own folder,
    // is written.
    ASSERT_TRUE(WriteTestFile(exportDir, "no folder")); // the CSV fails and tells so
    TExportEinstRec settings = Settings(At(5, 9));
    settings.ExPDF = settings.PDFAnzeigen = settings.ExCSV = settings.ExEmail = true;
    settings.ExEmailAn = QStringLiteral("fl@verein.de");

    std::atomic<bool> done = false;
    TExportResultRec result;
    // -1 until the worker records the count right after Run returns.
    qsizetype messagesAtReturn = -1;
    bool mailedAtReturn = false;
    std::thread worker([&] {
        result = Run(settings);
        messagesAtReturn = dialogs.Messages().size();
        mailedAtReturn = mail.WasCalled();
        done = true;
    });
    // The main thread serves the hand-overs of the running worker for up to 60 s.
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }, 60000));
    worker.join();

    // The CSV file failed: the closing message names it.
    EXPECT_EQ(result.resultStr, QStringLiteral("Fehler beim Export: ") +
                                    Named(QStringLiteral("050324"), QStringLiteral("CSV")));
    // Only the PDF was created.
    ASSERT_EQ(result.CreatedFiles.size(), 1);
    // The opener may still be running after the worker ended, so the test waits for its log.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !desktop.Opened().isEmpty(); }));
    EXPECT_EQ(desktop.Opened(), result.CreatedFiles) << "the PDF is shown";
    // The mail program had been called before Run returned.
    EXPECT_TRUE(mailedAtReturn);
    EXPECT_EQ(mail.Attachments(), result.CreatedFiles);
    // Read on the worker right after Run: the CSV writer's message was already recorded by then.
    EXPECT_EQ(messagesAtReturn, 1) << "the writer's message came before the run went on";
}

// --- upload into the server's day folder -----------------------------------------------

enum class Protocol { Ftps, Sftp };

// Gives each instantiated test the suffix FTPS or SFTP.
std::string ProtocolName(const ::testing::TestParamInfo<Protocol> &info)
{
    return info.param == Protocol::Ftps ? "FTPS" : "SFTP";
}

// How gtest prints a Protocol value in its messages.
void PrintTo(Protocol protocol, std::ostream *os)
{
    *os << (protocol == Protocol::Ftps ? "FTPS" : "SFTP");
}

TFTPRec Access(bool ftps, const QString &user, const QString &password, int port, const QString &dir)
{
    TFTPRec rec;
    rec.Init();
    rec.UseFTPS = ftps;
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = user;
    rec.Password = password;
    rec.Port = QString::number(port);
    rec.Dir = dir;
    return rec;
}

class UploadTest : public ::testing::TestWithParam<Protocol> {
protected:
    void SetUp() override
    {
        // One server per test, of the parameter's kind. A start that fails ends the test with the
        // fixture's error text.
        ASSERT_TRUE(IsFtps() ? fServer.StartFtps() : fServer.StartSftp()) << fServer.Error().toStdString();
    }

    bool IsFtps() const { return GetParam() == Protocol::Ftps; }
    int Port() const { return IsFtps() ? fServer.FtpsPort() : fServer.SftpPort(); }
    void StopServer() { IsFtps() ? fServer.StopFtps() : fServer.StopSftp(); }
    // FTPS gets "/" as its folder and SFTP gets the fixture's DataDir as a path.
    TFTPRec Access(const QString &password) const
    {
        return ::Access(IsFtps(), fServer.UserName(), password, Port(),
                        IsFtps() ? QStringLiteral("/") : fServer.DataDir());
    }
    TFTPRec Access() const { return Access(fServer.Password()); }

    // A new exporter whose folders lie inside fWork. Text() of the upload result is the outcome
    // the tests compare.
    QString Upload(const QStringList &files, const TFTPRec &access, const QString &appGuid = QString())
    {
        TVantorelExporter exporter(fWork.File(QStringLiteral("pdf")), fWork.File(QStringLiteral("export")));
        return exporter.DoUploadFtp(access, files, appGuid).Text();
    }
    QString Upload(const QStringList &files) { return Upload(files, Access()); }

    // Writes the file under export/, creating that folder. A failed write is reported but the path
    // is still returned.
    QString Local(const QString &name, const QByteArray &data)
    {
        const QString path = fWork.File(QStringLiteral("export/") + name);
        EXPECT_TRUE(WriteTestFile(path, data));
        return path;
    }
    // 64 MiB of random bytes: an upload long enough to be stopped midway.
    QString LocalBigFile(const QString &name)
    {
        // 64 MiB is 67,108,864 bytes, filled as 16,777,216 32-bit words, so every byte is set.
        QByteArray big(64 * 1024 * 1024, Qt::Uninitialized);
        // A fixed seed, so each run uploads the same bytes.
        QRandomGenerator(4711).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
        return Local(name, big);
    }
    // Uploads the files and stops the server as soon as bytes arrive in the
    // named partial file; false when the upload ended before.
    bool UploadStoppingTheServer(const QStringList &files, const QString &partialName, QString &outcome,
                                 const QString &appGuid = QString())
    {
        // A watcher thread polls every 200 µs for bytes in the partial file on the server's disk
        // and stops the server from there. Meanwhile Upload blocks this thread. If the upload ends
        // first, `finished` ends the loop and the result is false.
        std::atomic<bool> finished = false;
        std::atomic<bool> stopped = false;
        const QString partial = OnServer(partialName);
        std::thread watcher([&] {
            while (!finished) {
                if (QFileInfo(partial).size() > 0) {
                    StopServer();
                    stopped = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        outcome = Upload(files, Access(), appGuid);
        finished = true;
        watcher.join();
        return stopped;
    }
    // The file's path under the day folder in the server's data directory.
    QString OnServer(const QString &name) const { return fServer.DataPath(DayFolder + u'/' + name); }
    // Makes the folder on disk and passes it to fServer.GiveToUser, as is done for every file the
    // test puts on the server directly.
    void MakeServerDir(const QString &relative)
    {
        QDir().mkpath(fServer.DataPath(relative));
        fServer.GiveToUser(fServer.DataPath(relative));
    }

    // Declared first, so it is built first and its folder outlives the server and the recorder.
    TempWorkDir fWork; // the trust files land here
    RecordingDialogs fDialogs;
    // 5 March 2024 18:30, so uploads go into DayFolder.
    PinnedClock fClock{EncodeDateTime(2024, 3, 5, 18, 30, 0)};
    ServerFixture fServer;
};

// Runs each TEST_P twice, once against FTPS and once against SFTP.
INSTANTIATE_TEST_SUITE_P(Servers, UploadTest, ::testing::Values(Protocol::Ftps, Protocol::Sftp), ProtocolName);

TEST_P(UploadTest, ExportedFilesGoIntoTheDayFolderMadeOnce)
{
    // A real export feeds the upload, as the facade does it.
    {
        // German formats and the database live only in this block and are gone before the second
        // upload.
        GermanFormats german;
        TVantorelDBManager db;
        ASSERT_TRUE(db.HasConnection());
        TVantorelEintrag entry;
        entry.Pilot = QStringLiteral("Meier, Hans");
        entry.Aufstiegsort = QStringLiteral("Wiese");
        entry.OrtID = 7;
        entry.Start = At(5, 14);
        ASSERT_TRUE(entry.Save(db.tbVantorel()));
        QDir().mkpath(fWork.File(QStringLiteral("export")));
        TExportEinstRec settings;
        settings.Init();
        settings.vonDatum = At(5, 9);
        settings.ExXML = settings.ExCSV = settings.ExFTP = true;
        settings.FilterOrt = QStringLiteral("Wiese");
        // With an upload the site is filtered by id 7, which this entry has.
        settings.FilterOrtId = 7;
        TVantorelExporter exporter(fWork.File(QStringLiteral("pdf")), fWork.File(QStringLiteral("export")));
        const TExportResultRec result = exporter.DoExport(settings, db.Connection(), AppGuid);
        // The CSV and the exchange file.
        ASSERT_EQ(result.CreatedFiles.size(), 2);
        EXPECT_EQ(Upload(result.CreatedFiles), QStringLiteral("Upload erfolgreich"));
        for (const QString &file : result.CreatedFiles)
            EXPECT_EQ(ReadTestFile(OnServer(QFileInfo(file).fileName())), ReadTestFile(file));
    }
    // The first upload made only the day folder at the server's root and left nothing beside it.
    EXPECT_EQ(FolderContent(fServer.DataDir()), QStringList{DayFolder});

    // The day folder exists now: the next upload goes into it, replacing a
    // file of the same name.
    const QString changed = Local(QStringLiteral("Vantorel_050324_") + GuidPlain + QStringLiteral(".CSV"),
                                  "a newer, longer export of the same day");
    const QString other = Local(QStringLiteral("Vantorel_Piloten.qlw"), "Name;VorName;\r\n");
    // The day folder exists now. The changed CSV replaces the file of the same name and the pilot
    // file is added.
    EXPECT_EQ(Upload({changed, other}), QStringLiteral("Upload erfolgreich"));
    EXPECT_EQ(ReadTestFile(OnServer(QFileInfo(changed).fileName())), "a newer, longer export of the same day");
    EXPECT_EQ(ReadTestFile(OnServer(QStringLiteral("Vantorel_Piloten.qlw"))), "Name;VorName;\r\n");
    // Three files in the folder: the earlier exchange file stays beside the replaced CSV and the
    // new pilot file.
    EXPECT_EQ(FolderContent(fServer.DataPath(DayFolder)),
              QStringList({"Vantorel_050324_" + GuidPlain + ".CSV", "Vantorel_050324_" + GuidPlain + ".QLV",
                           "Vantorel_Piloten.qlw"}));
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(u'|').toStdString();
}

TEST_P(UploadTest, AFailingFileLetsTheOthersUploadAndIsReported)
{
    MakeServerDir(DayFolder);
    // A folder on the server under the name of a file: that file cannot go
    // into place.
    MakeServerDir(DayFolder + QStringLiteral("/Blocked.CSV/inside"));
    const struct {
        const char *name;
        QStringList files; // "" stands for a local file that does not exist
        bool namesMissingFile;
    } cases[] = {
        {"missing local file in the middle", {"A.CSV", "", "B.QLV"}, true},
        {"missing local file first", {"", "A.CSV", "B.QLV"}, true},
        {"missing local file last", {"A.CSV", "B.QLV", ""}, true},
        {"server refuses the first file", {"Blocked.CSV", "A.CSV", "B.QLV"}, false},
    };
    // Every outcome starts with the host and the upload error.
    const QString errorStart = QStringLiteral("127.0.0.1: Fehler beim Upload: ");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without A and B on the server, so the checks below see this case's
        // upload.
        for (const QString &name : {QStringLiteral("A.CSV"), QStringLiteral("B.QLV")})
            QFile::remove(OnServer(name));
        QStringList files;
        for (const QString &name : c.files)
            files << (name.isEmpty() ? fWork.File(QStringLiteral("export/missing.PDF"))
                                     : Local(name, name.toUtf8() + " content"));
        const QString outcome = Upload(files);

        EXPECT_TRUE(outcome.startsWith(errorStart)) << outcome.toStdString();
        EXPECT_GT(outcome.size(), errorStart.size());
        // Only a missing local file is named in the outcome.
        EXPECT_EQ(outcome.contains(QStringLiteral("missing.PDF")), c.namesMissingFile) << outcome.toStdString();
        // The files that could go up arrive with their content, whatever fails before or after
        // them.
        EXPECT_EQ(ReadTestFile(OnServer(QStringLiteral("A.CSV"))), "A.CSV content");
        EXPECT_EQ(ReadTestFile(OnServer(QStringLiteral("B.QLV"))), "B.QLV content");
    }
    // Upload failures come back in the outcome only, never through a box.
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << "silent: the outcome tells";
}

TEST_P(UploadTest, WrongPasswordGivesHostAndError)
{
    const QString wrong = QStringLiteral("wrong-") + fServer.Password();
    // A password that the server does not accept.
    const QString outcome = Upload({Local(QStringLiteral("A.CSV"), "a")}, Access(wrong));
    EXPECT_TRUE(outcome.startsWith(QStringLiteral(
        "127.0.0.1: Der Server hat die Anmeldung abgelehnt. Prüfen Sie Benutzer und Passwort. (")))
        << outcome.toStdString();
    EXPECT_GT(outcome.size(), QStringLiteral("127.0.0.1: ").size());
    // The outcome never repeats the password.
    EXPECT_FALSE(outcome.contains(fServer.Password()));
    EXPECT_FALSE(outcome.contains(NetworkHint));
    // Login fails before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(fServer.DataPath(DayFolder)));
    EXPECT_TRUE(fDialogs.Messages().isEmpty());
}

TEST_P(UploadTest, ServerStoppedDuringTheUploadGivesAClearErrorAndKeepsTheLocalFiles)
{
    const QString bigFile = LocalBigFile(QStringLiteral("Vantorel_big.ZIP"));
    const QString small = Local(QStringLiteral("Vantorel_small.CSV"), "small");
    const QByteArray bigHash = Sha256Of(bigFile);

    // Stops the server as soon as the big file's bytes arrive.
    QString outcome;
    // The upload writes the big file into a dot-named .part file first, and the watcher stops the
    // server as soon as that file holds bytes.
    ASSERT_TRUE(UploadStoppingTheServer({bigFile, small}, QStringLiteral(".Vantorel_big.ZIP.part"), outcome))
        << "the upload ended before the server could be stopped: " << outcome.toStdString();
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("127.0.0.1: Fehler beim Upload: "))) << outcome.toStdString();
    // A broken connection ends the outcome with the network hint.
    EXPECT_TRUE(outcome.endsWith(NetworkHint)) << outcome.toStdString();
    // The local files are left as they were.
    EXPECT_EQ(Sha256Of(bigFile), bigHash);
    EXPECT_EQ(ReadTestFile(small), "small");
    // Neither final name appears on the server: the big file never completed and the small one was
    // not reached.
    EXPECT_FALSE(QFileInfo::exists(OnServer(QStringLiteral("Vantorel_big.ZIP"))));
    EXPECT_FALSE(QFileInfo::exists(OnServer(QStringLiteral("Vantorel_small.CSV"))));
}

// What killed uploads left in the day folder, and what goes with the next
// upload: this installation's partial files and those unchanged for an hour;
// never another installation's upload that is running, nor another name.
TEST_P(UploadTest, StalePartialUploadsGoWithTheNextUpload)
{
    // The id of another installation.
    const QString otherPlain = QStringLiteral("0F1E2D3C4B5A49788796A5B4C3D2E1F0");
    // Our id, plain or with hyphens, goes at any age. Another id goes only after more than an
    // hour: 2 h goes, 60 s stays. The pilot file goes at 3 h, and the site file stays at 120 s. A
    // lower-case copy of our id counts as another id that is still young.
    const struct {
        QString name;
        qint64 ageSecs; // before the upload
        bool stays;
    } files[] = {
        {".Vantorel_050324_" + GuidPlain + ".QLV.part", 0, false},
        {".Vantorel_040324_" + AppGuid + ".CSV.part", 0, false}, // the id with hyphens
        {".Vantorel_040324_" + otherPlain + ".CSV.part", 2 * 3600, false},
        {".Vantorel_Piloten.qlw.part", 3 * 3600, false},
        {".Vantorel_050324_" + otherPlain + ".QLV.part", 60, true}, // uploading right now
        {".Vantorel_Orte.qlw.part", 120, true},
        {".Vantorel_050324_" + GuidPlain.toLower() + ".CSV.part", 0, true}, // the id has its case
        {".part", 5 * 3600, true},
        {".profile", 5 * 3600, true},
        {"Vantorel_050324_" + otherPlain + ".QLV.part", 5 * 3600, true},
        {"Vantorel_040324_" + otherPlain + ".QLV", 5 * 3600, true},
    };
    // Servers that hide names with a leading dot from their listings show
    // them when asked.
    for (const bool hidesDotNames : IsFtps() ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
        SCOPED_TRACE(hidesDotNames ? "dot names hidden" : "dot names listed");
        if (hidesDotNames) {
            StopServer();
            fServer.SetFtpsHidesDotNames(true);
            // Restarted on the same port, so Access() still reaches it.
            ASSERT_TRUE(fServer.StartFtps(Port())) << fServer.Error().toStdString();
        }
        // The day folder is made anew for each pass, so a pass does not see the files of the one
        // before.
        QDir(fServer.DataPath(DayFolder)).removeRecursively();
        MakeServerDir(DayFolder);
        // Ages count back from now in UTC, to the second.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The file this upload writes is among the files that stay.
        QStringList staying{"Vantorel_050324_" + GuidPlain + ".CSV"};
        for (const auto &file : files) {
            ASSERT_TRUE(WriteTestFile(OnServer(file.name), "partial"));
            fServer.GiveToUser(OnServer(file.name));
            ASSERT_TRUE(SetTestFileTime(OnServer(file.name), now.addSecs(-file.ageSecs)));
            if (file.stays)
                staying << file.name;
        }

        // The upload passes AppGuid, which tells our partial files from another installation's.
        EXPECT_EQ(Upload({Local("Vantorel_050324_" + GuidPlain + ".CSV", "the day's entries")}, Access(), AppGuid),
                  QStringLiteral("Upload erfolgreich"));

        // Only the files marked to stay are left, besides the new CSV.
        EXPECT_EQ(FolderContent(fServer.DataPath(DayFolder)), Sorted(staying));
    }
    EXPECT_TRUE(fDialogs.Messages().isEmpty()) << fDialogs.Messages().join(u'|').toStdString();
}

TEST_P(UploadTest, TheNextUploadRemovesWhatAKilledOneLeft)
{
    // A big file, so the server can be stopped partway through.
    const QString killed = LocalBigFile("Vantorel_050324_" + GuidPlain + ".ZIP");
    const QString partial = ".Vantorel_050324_" + GuidPlain + ".ZIP.part";
    QString outcome;
    ASSERT_TRUE(UploadStoppingTheServer({killed}, partial, outcome, AppGuid))
        << "the upload ended before the server could be stopped: " << outcome.toStdString();
    // The stopped upload left its partial file in the day folder.
    ASSERT_TRUE(QFileInfo::exists(OnServer(partial)));

    // Back up again; the day's next upload is of another file.
    ASSERT_TRUE(IsFtps() ? fServer.StartFtps(Port()) : fServer.StartSftp(true, Port())) << fServer.Error().toStdString();
    const QString next = Local("Vantorel_050324_" + GuidPlain + ".QLV", "the next export");
    EXPECT_EQ(Upload({next}, Access(), AppGuid), QStringLiteral("Upload erfolgreich"));

    // The partial file of the killed upload is gone, and only the new exchange file is left.
    EXPECT_EQ(FolderContent(fServer.DataPath(DayFolder)), QStringList{QFileInfo(next).fileName()});
}

TEST(UploadWithoutServerTest, RefusedConnectionGivesTheNetworkHint)
{
    TempWorkDir work;
    RecordingDialogs dialogs;
    const QString file = work.File(QStringLiteral("A.CSV"));
    ASSERT_TRUE(WriteTestFile(file, "a"));
    for (const bool ftps : {true, false}) {
        SCOPED_TRACE(ftps ? "FTPS" : "SFTP");
        // Both folders point to the working folder, because this test exports nothing.
        TVantorelExporter exporter(work.Path(), work.Path());
        const QString outcome =
            exporter
                .DoUploadFtp(Access(ftps, QStringLiteral("u"), QStringLiteral("p"),
                                    ServerFixture::FreePort(), QStringLiteral("/")),
                             {file})
                .Text();
        EXPECT_TRUE(
            outcome.startsWith(QStringLiteral("127.0.0.1: Der Server ist nicht erreichbar. (")))
            << outcome.toStdString();
        EXPECT_TRUE(outcome.endsWith(NetworkHint)) << outcome.toStdString();
        // A cause stands between the host part and the network hint.
        EXPECT_GT(outcome.size(), QStringLiteral("127.0.0.1: ").size() + NetworkHint.size());
    }
    // An unreachable server is reported in the outcome only, never through a box.
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

} // namespace

