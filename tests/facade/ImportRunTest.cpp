// The facade's import run: stages, protocol, counters, backup naming, and
// what stays where when a file, an archive or the database fails.
#include "DbConnection.h"
#include "DbQuery.h"
#include "SprachenLib.h"
#include "SlowSaves.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// Runs the logbook facade's import end to end and checks what it leaves behind. Each test builds a
// fresh installation through Logbook and fills its import folder with exchange files written by
// the real exporter, master-data text files and ZIP archives; the archives come from the program's
// ZIP code or from an outside script. It then calls TVantorel::DoImport and checks four things:
// the protocol lines, the counters of the last TImportRec, the rows of tbVantorel, and which files
// ended up in the import, backup and temporary ZIP folders. Fault tests break the run on purpose
// with damaged bytes, blocked moves, SQLite triggers, a page limit, a small mounted file system, a
// second thread or a killed child process. They then expect a sound database, with the unfinished
// file left for the next run.
const QString kCrLf = QStringLiteral("\r\n");
// The first and last lines of every protocol. A run over an empty import folder produces exactly
// these two, joined by kCrLf, with no line break after the last.
const QString kStart = QStringLiteral("Datei Import startet...");
const QString kEnd = QStringLiteral("Import beendet.");
// Stage headings. The tests expect each one only when its stage has something to do, in this
// order: loose exchange files, then archives, then master data. kStammFile heads a run that was
// given one master-data file by name.
const QString kQlvStage = QStringLiteral("Importiere QLV Dateien...");
const QString kZipStage = QStringLiteral("Importiere QLV Dateien aus ZIP-Archiv...");
const QString kStammStage = QStringLiteral("Importiere Stammdaten ...");
const QString kStammFile = QStringLiteral("Importiere Stammdaten Dateien...");
// Prefixes of the lines about problem files. Each is followed by the file's name as the user knows
// it, a colon and a reason. Per the tests, none of them ends the run on its own.
const QString kError = QStringLiteral("Fehler beim Import: ");
const QString kMoveError = QStringLiteral("Fehler beim Datei verschieben: ");
const QString kUnpackError = QStringLiteral("Fehler beim Entpacken: ");
// Prefix for a master-data file that could not be read at all. Unlike the other problem files,
// such a file stays in the import folder.
const QString kUnread = QStringLiteral(
    "Datei konnte nicht gelesen werden, sie bleibt für den nächsten Import liegen: ");
// Appended directly after a file name, hence the leading space. It is used for master-data files
// whose name starts with none of the three known prefixes.
const QString kNoStammArt =
    QStringLiteral(" wurde nicht importiert. Der Name einer Stammdatendatei muss mit "
                   "einem dieser Namen beginnen: Vantorel_Orte, Vantorel_Piloten, "
                   "Vantorel_Modelle");

// Heading row of a site file. OrteFile writes it, and the encoding test converts it together with
// a row.
const QString kOrteHeading = QStringLiteral("Bezeichnung;Strasse;Plz;Ort;Latitude;Longitude;");

// Every flight of the tests falls in one fixed month: only day, hour and minute vary, and the
// seconds are always zero.
TDateTime At(int day, int hour, int minute)
{
    return EncodeDateTime(2025, 5, day, hour, minute, 0);
}

// A flight as the sign-in writes it, on a day of May 2025.
TVantorelEintrag FlightFromTo(const QString &pilot, TDateTime start, TDateTime ende)
{
    // The ids, codes and site are the same for every flight built here. Two flights from this
    // helper therefore differ only in pilot, start, end and what the caller changes afterwards.
    TVantorelEintrag e;
    e.SteuererID = 7;
    e.ModellID = 8;
    e.OrtID = 9;
    e.Pilot = pilot;
    e.Start = start;
    // An ende of 0 stores an open entry. A later file with the same pilot and start and a real end
    // completes it, which the tests count under Ergaenzungen.
    e.Ende = ende;
    // The model every flight carries by default. The duplicate tests replace it to make an entry
    // differ.
    e.SetModellbezeichnung(QStringLiteral("Easy Glider"));
    e.ModellTypCodes = {fmt_Segler};
    e.MotorTypCodes = {mt_Elektrisch};
    e.GewichtsCodes = {gk_bis_2kg};
    e.FrequenzCodes = {f_2400MHz};
    e.Aufstiegsort = QStringLiteral("Wiese");
    e.hatSchulungsnachweis = true;
    return e;
}

TVantorelEintrag Flight(const QString &pilot, int day = 5, int hour = 10, int minute = 0)
{
    // Ends 20 minutes after it starts. The defaults give 10:00 to 10:20 on day 5.
    return FlightFromTo(pilot, At(day, hour, minute), At(day, hour, minute + 20));
}

// Makes a folder the current one while it lives: the database manager and the
// facade work in the current folder.
class InFolder {
public:
    // Remembers the old current folder before switching, and the destructor switches back. Nested
    // InFolder objects therefore unwind in reverse order.
    explicit InFolder(const QString &path) : fOld(QDir::currentPath()) { QDir::setCurrent(path); }
    ~InFolder() { QDir::setCurrent(fOld); }
    // Copies are forbidden because two objects would both restore the folder when destroyed.
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    QString fOld;
};

// Another installation's exchange file, written by the real exporter from
// its own logbook.
void WriteQlv(const QString &path, std::vector<TVantorelEintrag> entries)
{
    // A throwaway folder becomes current, so the manager below opens a database of its own there
    // rather than the logbook under test.
    QTemporaryDir peer;
    InFolder in(peer.path());
    TVantorelDBManager db;
    // An ASSERT in a void helper only returns from the helper. gtest records the failure, and the
    // calling test goes on without the file.
    ASSERT_TRUE(db.HasConnection());
    // All entries go in as one transaction, committed before the cursor reads them back for the
    // export.
    DbTransaction transaction(db.Connection());
    // The loop binds each entry non-const, which is why the vector is taken by value.
    for (TVantorelEintrag &e : entries)
        ASSERT_TRUE(e.Save(db.tbVantorel()));
    transaction.Commit();
    TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
    // Same order as Logbook::Pilots. The file's entries therefore follow start time whatever order
    // the caller gave; the big-file test uses this to make its completing entry the twelfth.
    cursor.SetOrder(QStringLiteral("order by Start, PilotenName"));
    TVantorelExporter exporter(peer.path(), peer.path());
    ASSERT_TRUE(exporter.ExportAsXML(cursor, path, false)) << path.toStdString();
}

// A site file in the writer's layout, one row per name.
QByteArray OrteFile(const QStringList &names)
{
    // CRLF line ends and a trailing semicolon on each row, as in the heading. For example,
    // {"Wiese"} gives the heading plus "Wiese";"Weg 1";"12345";"Hausen";"0";"0";.
    QByteArray text = kOrteHeading.toUtf8() + "\r\n";
    for (const QString &name : names)
        text += "\"" + name.toUtf8() + "\";\"Weg 1\";\"12345\";\"Hausen\";\"0\";\"0\";\r\n";
    return text;
}

// Sorts a copy, so callers can pass a temporary or a constant list.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList FilesIn(const QString &folder)
{
    // Lists only the files directly in the folder, hidden and system files included, not those of
    // subfolders. The names are sorted so comparisons with literal lists don't depend on the
    // folder's own order.
    return Sorted(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System));
}

QStringList Lines(const TImportRec &rec)
{
    // The protocol has no trailing line break, so the last element is the last line. An empty
    // protocol gives one empty element.
    return rec.Protokoll.split(kCrLf);
}

// Concatenates every row SQLite returns. A sound database yields the single row "ok"; a damaged
// one lists its problems instead.
QString IntegrityCheck(DbConnection &connection)
{
    DbQuery q(connection);
    q.SetSQL(QStringLiteral("PRAGMA integrity_check"));
    q.Open();
    QString result;
    for (q.First(); !q.Eof(); q.Next())
        result += q.Fields(0).AsString();
    return result;
}

// One entry of an archive made by hand: the bytes of a file, or zerosMiB
// mebibytes of zeros; declared >= 0 replaces the size the headers give.
struct ZipPart {
    // Entry name as stored in the archive, folder parts and unusual characters included.
    QString name;
    // Source file whose bytes become the entry; left empty when the entry is zeros.
    QString file;
    // Zeros compress very well: 1024 here still gives an archive under the 2 MiB that
    // ArchivesThatExpandTooFarAreRefused checks.
    int zerosMiB = 0;
    // -1 keeps the true size. Any other value makes the headers claim that size, so the entry
    // holds more data than it says.
    qint64 declared = -1;
    // Makes the stored checksum disagree with the entry's data.
    bool badCrc = false;
};

// Writes the archive with tests/fixtures/make_zip.py, independently of the
// program's ZIP code; a 1 MB archive may expand to a gibibyte.
void WriteZip(const QString &path, const std::vector<ZipPart> &parts)
{
    // All parts go to the script as one compact JSON array in a single argument. declared is
    // converted to double because JSON numbers are doubles.
    QJsonArray list;
    for (const ZipPart &p : parts)
        list.append(QJsonObject{{"name", p.name},
                                {"file", p.file},
                                {"zeros", p.zerosMiB},
                                {"declared", double(p.declared)},
                                {"badcrc", p.badCrc}});
    QProcess python;
    // MAKE_ZIP_SCRIPT is a macro defined at build time that names the script; python3 has to be
    // found on the PATH.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(MAKE_ZIP_SCRIPT), path,
                  QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))});
    // Two minutes leaves room for entries of a gibibyte of zeros. A timeout or a nonzero exit
    // fails the test and shows the script's error output.
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Copies a folder with everything in it.
void CopyFolder(const QString &from, const QString &to)
{
    // The iterator yields files only, so empty folders of the source are not recreated; the loop
    // at the end makes the four working folders the tests look into.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString file = it.next();
        // Each file keeps its path relative to the source under the target folder.
        const QString target = QDir(to).filePath(source.relativeFilePath(file));
        // Makes any missing parent folders first, since QFile::copy neither creates them nor
        // overwrites an existing target.
        QDir().mkpath(QFileInfo(target).path());
        ASSERT_TRUE(QFile::copy(file, target)) << file.toStdString();
    }
    // Empty folders are missed by the file iterator above, so these are made explicitly even when
    // the source had them.
    for (const char *folder : {"Import/Backup", "Import/tmpZip", "Export", "Pdf"})
        QDir(to).mkpath(QString::fromLatin1(folder));
}

// One installation in a fresh working folder; every progress record the run
// hands over is kept.
struct Logbook {
    // dir is declared before v, so it is constructed first and destroyed last; the facade
    // therefore lives entirely inside the fresh folder.
    TempWorkDir dir;
    TVantorel v;
    // Every report of the latest run, in order. Run clears it first, so reports of earlier runs
    // never mix in.
    std::vector<TImportRec> seen;

    TOnChangeImportRec Receiver()
    {
        // The lambda captures this, so it must not be called after the Logbook is gone.
        return [this](const TImportRec &rec) { seen.push_back(rec); };
    }
    TImportRec Run(const QString &file = {})
    {
        seen.clear();
        v.DoImport(Receiver(), file);
        // A run that reported nothing gives a default-constructed record instead of reading from
        // an empty vector.
        return seen.empty() ? TImportRec() : seen.back();
    }
    // These build paths inside the facade's own folders whether or not the file exists.
    QString Import(const QString &name) const { return QDir(v.ImportPath()).filePath(name); }
    QString Backup(const QString &name) const { return QDir(v.BackupPath()).filePath(name); }
    QStringList ImportFiles() const { return FilesIn(v.ImportPath()); }
    QStringList BackupFiles() const { return FilesIn(v.BackupPath()); }
    QStringList ZipFiles() const { return FilesIn(v.ZipPath()); }

    DbConnection &Connection() { return v.DBManager().Connection(); }
    void Exec(const QString &sql) { Connection().ExecSQL(sql); }
    // Pilot names of the logbook, by start.
    QStringList Pilots()
    {
        DbQuery q(Connection());
        // Same ordering as the exporter in WriteQlv, so the expected lists read in start order,
        // with ties broken by name.
        q.SetSQL(QStringLiteral("select PilotenName from tbVantorel order by Start, PilotenName"));
        q.Open();
        QStringList names;
        for (q.First(); !q.Eof(); q.Next())
            names << q.Fields(0).AsString();
        return names;
    }
    QStringList SiteNames()
    {
        QStringList names;
        // ListOrte yields owned site objects; only their names are kept.
        for (const auto &ort : v.ListOrte())
            names << ort->OrtsName();
        return Sorted(names);
    }
    // The one file of that name is in the import folder or in the backup folder.
    bool Kept(const QString &name) const
    {
        return QFileInfo(Import(name)).isFile() || QFileInfo(Backup(name)).isFile();
    }
};

class ImportRun : public ::testing::Test {
protected:
    // Members are built in declaration order, so german and dialogs exist before lb builds the
    // facade and are destroyed after it. dialogs records the messages shown, and several tests
    // expect it to stay empty.
    GermanFormats german;
    RecordingDialogs dialogs;
    Logbook lb;
};

// --- the run and its protocol ------------------------------------------------

TEST_F(ImportRun, EmptyImportFolderGivesTwoLinesAndFinishes)
{
    // A fresh Logbook's import folder holds no files, so the run has no stage to open.
    const TImportRec rec = lb.Run();

    EXPECT_EQ(rec.Protokoll, kStart + kCrLf + kEnd);
    EXPECT_TRUE(rec.Fertig);
    // Every counter of the final record is zero, and no date range is set.
    for (qint32 counter : {rec.maxDateien, rec.maxEintraege, rec.AnzahlDateien, rec.AnzahlEintraege,
                           rec.AnzahlDuplikate, rec.Ergaenzungen, rec.AnzahlOrte, rec.AnzahlPiloten,
                           rec.AnzahlModelle})
        EXPECT_EQ(counter, 0);
    EXPECT_EQ(rec.vonDatum, 0);
    EXPECT_EQ(rec.bisDatum, 0);
    // The first report announces the run, the last one ends it.
    ASSERT_EQ(lb.seen.size(), 2u);
    EXPECT_EQ(lb.seen.front().Protokoll, kStart);
    EXPECT_FALSE(lb.seen.front().Fertig);
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(" | ").toStdString();
}

TEST_F(ImportRun, RunWithoutReceiverImportsAndRecreatesTheFolders)
{
    WriteQlv(lb.Import("a.qlv"), {Flight("A")});
    // Both folders are removed before the run. The test expects DoImport, called with an empty
    // receiver, to import anyway and to make the folders again.
    QDir(lb.v.BackupPath()).removeRecursively();
    QDir(lb.v.ZipPath()).removeRecursively();

    lb.v.DoImport(TOnChangeImportRec(), QString());

    EXPECT_EQ(lb.Pilots(), QStringList{"A"});
    EXPECT_EQ(lb.BackupFiles(), QStringList{"a.qlv"});
    EXPECT_TRUE(QFileInfo(lb.v.ZipPath()).isDir());
}

TEST_F(ImportRun, ExchangeFilesOfTheSameNameKeepEveryBackup)
{
    const QStringList pilots = {"Erster", "Zweiter", "Dritter"};
    // Each round drops a new a.qlv with another pilot on another day. The three backups have to
    // keep all three versions.
    for (int day = 0; day < pilots.size(); ++day) {
        WriteQlv(lb.Import("a.qlv"), {Flight(pilots[day], 5 + day)});
        const TImportRec rec = lb.Run();
        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    }

    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    // The counter goes before the extension: a.qlv, then a_1.qlv, then a_2.qlv.
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"a.qlv", "a_1.qlv", "a_2.qlv"}));
    EXPECT_TRUE(ReadTestFile(lb.Backup("a.qlv")).contains("Erster"));
    EXPECT_TRUE(ReadTestFile(lb.Backup("a_1.qlv")).contains("Zweiter"));
    EXPECT_TRUE(ReadTestFile(lb.Backup("a_2.qlv")).contains("Dritter"));
    EXPECT_EQ(lb.Pilots(), pilots);
}

TEST_F(ImportRun, MasterDataBackupIsReplacedByTheNewerFile)
{
    // Unlike exchange files, a master-data file replaces its earlier backup of the same name, as
    // the checks after the second run show.
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));
    EXPECT_EQ(lb.Run().AnzahlOrte, 1);
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Hang"})));
    const TImportRec rec = lb.Run();

    EXPECT_EQ(rec.AnzahlOrte, 1);
    EXPECT_EQ(Lines(rec).last(), QStringLiteral("1 Ort wurde importiert!"));
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    EXPECT_EQ(lb.BackupFiles(), QStringList{"Vantorel_Orte.qlw"});
    EXPECT_EQ(ReadTestFile(lb.Backup("Vantorel_Orte.qlw")), OrteFile({"Hang"}));
    // Both sites are in the logbook: Hang comes from the second file, Wiese from the first.
    EXPECT_EQ(lb.SiteNames(), (QStringList{"Hang", "Wiese"}));

    // The same file once more: nothing new, no summary line.
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Hang"})));
    const TImportRec again = lb.Run();
    EXPECT_EQ(again.AnzahlOrte, 0);
    // The stage heading is still written because there was a file to read.
    EXPECT_EQ(again.Protokoll, kStart + kCrLf + kStammStage + kCrLf + kEnd);
    EXPECT_EQ(lb.BackupFiles(), QStringList{"Vantorel_Orte.qlw"});
}

TEST_F(ImportRun, SingleFileRunsAndWholeFolderRuns)
{
    // One file named for the run, or none, over the same prepared import folder, with everything
    // the run is expected to leave.
    struct Case {
        const char *argument; // a name in the import folder, or empty
        // Expected protocol lines in order; the summary comes after kEnd.
        QStringList lines;
        QStringList pilots;
        QStringList importLeft;
        QStringList backup;
        QStringList sites;
        // Files the run began; also the expected maxDateien.
        qint32 files;
    };
    const QString oneSite = QStringLiteral("1 Ort wurde importiert!");
    // Left in the import folder, or taken by a single-file run: said once.
    const QString orte = QStringLiteral("Orte.qlw") + kNoStammArt;
    // The archive z.zip holds w.qlv. Naming x.QLV imports only that file plus the master-data
    // stage. Naming the archive, nothing, or notizen.txt (of no import kind) runs the whole
    // folder. Naming a master-data file runs the master-data part only, without exchange files.
    const std::vector<Case> cases = {
        {"x.QLV",
         {kStart, kQlvStage, kStammStage, orte, kEnd, oneSite},
         {"X"},
         {"Orte.qlw", "y.qlv", "z.zip"},
         {"Vantorel_Orte.qlw", "x.QLV"},
         {"Wiese"},
         2},
        {"z.zip",
         {kStart, kQlvStage, kZipStage, kStammStage, orte, kEnd, oneSite},
         {"W", "X", "Y"},
         {"Orte.qlw"},
         {"Vantorel_Orte.qlw", "w.qlv", "x.QLV", "y.qlv", "z.zip"},
         {"Wiese"},
         4},
        {"",
         {kStart, kQlvStage, kZipStage, kStammStage, orte, kEnd, oneSite},
         {"W", "X", "Y"},
         {"Orte.qlw"},
         {"Vantorel_Orte.qlw", "w.qlv", "x.QLV", "y.qlv", "z.zip"},
         {"Wiese"},
         4},
        {"notizen.txt",
         {kStart, kQlvStage, kZipStage, kStammStage, orte, kEnd, oneSite},
         {"W", "X", "Y"},
         {"Orte.qlw"},
         {"Vantorel_Orte.qlw", "w.qlv", "x.QLV", "y.qlv", "z.zip"},
         {"Wiese"},
         4},
        // A master-data file without a known kind is moved and imports nothing.
        {"Orte.qlw",
         {kStart, kStammFile, orte, kStammStage, kEnd, oneSite},
         {},
         {"x.QLV", "y.qlv", "z.zip"},
         {"Orte.qlw", "Vantorel_Orte.qlw"},
         {"Wiese"},
         2},
        {"Vantorel_Orte.qlw",
         {kStart, kStammFile, orte, kEnd, oneSite},
         {},
         {"Orte.qlw", "x.QLV", "y.qlv", "z.zip"},
         {"Vantorel_Orte.qlw"},
         {"Wiese"},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        Logbook one;
        // Each flight is on its own day, with W on day 4 inside the archive, so the pilot list
        // ordered by start reads W, X, Y.
        WriteQlv(one.Import("x.QLV"), {Flight("X", 5)});
        WriteQlv(one.Import("y.qlv"), {Flight("Y", 6)});
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));
        ASSERT_TRUE(WriteTestFile(one.Import("Orte.qlw"), OrteFile({"Hang"})));
        ASSERT_TRUE(WriteTestFile(one.Import("notizen.txt"), "keine Importdatei"));
        QTemporaryDir scratch;
        WriteQlv(QDir(scratch.path()).filePath("w.qlv"), {Flight("W", 4)});
        QString archive = one.Import("z.zip");
        QStringList packed = {QDir(scratch.path()).filePath("w.qlv")};
        ASSERT_TRUE(ZipExportFiles(archive, packed, true));
        // The prepared folder must count as having work before the run starts.
        ASSERT_TRUE(one.v.HasNewImportFiles());

        // An empty argument means the whole folder; otherwise the full path inside the import
        // folder is passed.
        const QString argument = *c.argument ? one.Import(QString::fromLatin1(c.argument)) : QString();
        const TImportRec rec = one.Run(argument);

        EXPECT_TRUE(rec.Fertig);
        EXPECT_EQ(Lines(rec), c.lines);
        EXPECT_EQ(one.Pilots(), c.pilots);
        // notizen.txt is never moved in any case, since it belongs to no import kind.
        EXPECT_EQ(one.ImportFiles(), Sorted(c.importLeft + QStringList{"notizen.txt"}));
        EXPECT_EQ(one.BackupFiles(), Sorted(c.backup));
        EXPECT_EQ(one.SiteNames(), c.sites);
        EXPECT_EQ(rec.AnzahlDateien, c.files);
        // The temporary ZIP folder ends empty in every case, including those that extracted the
        // archive.
        EXPECT_TRUE(one.ZipFiles().isEmpty());
        // Both bars end full: every file was counted, every entry handled.
        EXPECT_EQ(rec.maxDateien, c.files);
        EXPECT_EQ(rec.EintraegeBearbeitet, rec.maxEintraege);
    }
}

TEST_F(ImportRun, UnknownMasterDataNameStaysInTheImportFolder)
{
    // Orte.qlw and Piloten-neu.QLW have no known prefix; only Vantorel_Piloten.qlw is master data.
    ASSERT_TRUE(WriteTestFile(lb.Import("Orte.qlw"), OrteFile({"Hang"})));
    ASSERT_TRUE(WriteTestFile(lb.Import("Piloten-neu.QLW"), "Name;Vorname;Schulung;\r\n"));
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Piloten.qlw"),
                              "Name;Vorname;Schulung;\r\nMeier;Max;1;\r\n"));
    EXPECT_TRUE(lb.v.HasNewImportFiles());

    // Each run says once why each of them is left; none is an error.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const TImportRec rec = lb.Run();

        // Only the first run has a master-data file to import, hence the stage heading and the
        // summary. The second run only names the two files left behind.
        const QStringList stage = run == 1 ? QStringList{kStammStage} : QStringList{};
        const QStringList summary =
            run == 1 ? QStringList{"1 Pilot wurde importiert!"} : QStringList{};
        const QStringList left = {"Orte.qlw" + kNoStammArt, "Piloten-neu.QLW" + kNoStammArt, kEnd};
        EXPECT_EQ(Lines(rec), QStringList{kStart} + stage + left + summary);
        EXPECT_TRUE(rec.Fertig);
        // The two unknown files remain, so HasNewImportFiles stays true after each run.
        EXPECT_EQ(lb.ImportFiles(), (QStringList{"Orte.qlw", "Piloten-neu.QLW"}));
        EXPECT_TRUE(lb.v.HasNewImportFiles());
        EXPECT_TRUE(lb.SiteNames().isEmpty());
    }
}

TEST_F(ImportRun, ArchiveImportsItsExchangeFilesOnly)
{
    QTemporaryDir scratch;
    // The archive mixes an exchange file, a model file and a CSV file. Only the exchange file may
    // reach the logbook.
    const QString qlv = QDir(scratch.path()).filePath("e.qlv");
    const QString modelle = QDir(scratch.path()).filePath("Vantorel_Modelle.qlw");
    const QString csv = QDir(scratch.path()).filePath("e.CSV");
    WriteQlv(qlv, {Flight("A", 5, 9), Flight("B", 5, 11)});
    ASSERT_TRUE(WriteTestFile(modelle, "Bezeichnung;ModellTypCodes;MotorTypCodes;GewichtsKlasse;Frequenz;Kanal;"
                                       "Registriernummer;\r\n\"Ka 8\";\"1\";\"0\";\"3\";\"0\";\"\";\"\";\r\n"));
    ASSERT_TRUE(WriteTestFile(csv, "a;b\r\n"));
    QString archive = lb.Import("paket.zip");
    QStringList packed = {qlv, modelle, csv};
    ASSERT_TRUE(ZipExportFiles(archive, packed, true));
    // Left over from a run cut short after the extraction: imported first;
    // a subfolder stays.
    WriteQlv(QDir(lb.v.ZipPath()).filePath("alt.qlv"), {Flight("Alt")});
    QDir(lb.v.ZipPath()).mkdir("unter");
    // Counted before the run so the check after it shows the model file inside the archive added
    // nothing.
    const int modelsBefore = lb.v.ListFlugmodelle().Count();

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(Lines(rec), (QStringList{kStart, kZipStage, kEnd}));
    // alt.qlv from the leftover comes in together with the archive's two flights, 3 entries in
    // all.
    EXPECT_EQ(lb.Pilots(), (QStringList{"A", "Alt", "B"}));
    EXPECT_EQ(rec.AnzahlEintraege, 3);
    EXPECT_EQ(rec.AnzahlModelle, 0);
    EXPECT_EQ(lb.v.ListFlugmodelle().Count(), modelsBefore);
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    // Only exchange files reach the backup. The model and CSV entries are gone from the ZIP folder
    // without being kept anywhere.
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"alt.qlv", "e.qlv", "paket.zip"}));
    EXPECT_TRUE(lb.ZipFiles().isEmpty());
    EXPECT_TRUE(QFileInfo(QDir(lb.v.ZipPath()).filePath("unter")).isDir());
}

TEST_F(ImportRun, TemporaryFolderIsEmptiedOfHiddenFilesToo)
{
    QTemporaryDir scratch;
    const QString visible = QDir(scratch.path()).filePath("e.qlv");
    // A name starting with a dot is hidden on Unix-like systems. The archive carries such an
    // entry, and FilesIn lists hidden files, so the check after the run would see one left behind.
    const QString hidden = QDir(scratch.path()).filePath(".versteckt.qlv");
    WriteQlv(visible, {Flight("A")});
    WriteQlv(hidden, {Flight("H")});
    QString archive = lb.Import("paket.zip");
    QStringList packed = {visible, hidden};
    ASSERT_TRUE(ZipExportFiles(archive, packed, true));
    // A hidden leftover of no import kind sits in the ZIP folder before the run and must be gone
    // after it.
    ASSERT_TRUE(WriteTestFile(QDir(lb.v.ZipPath()).filePath(".alt"), "von einem abgebrochenen Lauf"));

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    EXPECT_TRUE(lb.Pilots().contains("A"));
    EXPECT_TRUE(lb.ZipFiles().isEmpty()) << lb.ZipFiles().join(" ").toStdString();
}

TEST_F(ImportRun, ArchiveEntryNamesCannotLeaveTheTemporaryFolder)
{
    // Entry names with folder parts, made by patching the names of an archive
    // the ZIP step wrote (the names are not covered by the checksums).
    const QString outside = QStringLiteral("/tmp/vt%1.qlv").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QStringList evil = {QStringLiteral("../../rel.qlv"), outside, QStringLiteral("unter/tief.qlv")};
    QTemporaryDir scratch;
    QStringList packed;
    for (int i = 0; i < evil.size(); ++i) {
        // Each packed name has the length of the name that will replace it, so the byte patch
        // keeps every size and offset. For example, "../../rel.qlv" has 13 characters, so the
        // first packed name is 9 a's plus ".qlv".
        const QString name = QString(evil[i].size() - 4, QChar(u'a' + i)) + QStringLiteral(".qlv");
        packed << QDir(scratch.path()).filePath(name);
        // Flight i starts at 9 + i o'clock, so the pilots come out as P0, P1, P2.
        WriteQlv(packed.last(), {Flight(QStringLiteral("P%1").arg(i), 5, 9 + i)});
    }
    QString archive = QDir(scratch.path()).filePath("boese.zip");
    const QStringList names = [&] {
        QStringList n;
        for (const QString &p : packed)
            n << QFileInfo(p).fileName();
        return n;
    }();
    ASSERT_TRUE(ZipExportFiles(archive, packed, true));
    QByteArray bytes = ReadTestFile(archive);
    for (int i = 0; i < evil.size(); ++i) {
        // Each name must occur exactly twice, in the local and the central header, so the
        // replacement touches nothing else in the archive.
        ASSERT_EQ(bytes.count(names[i].toLatin1()), 2) << "local and central header";
        bytes.replace(names[i].toLatin1(), evil[i].toLatin1());
    }
    ASSERT_TRUE(WriteTestFile(lb.Import("boese.zip"), bytes));

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    EXPECT_EQ(lb.Pilots(), (QStringList{"P0", "P1", "P2"}));
    EXPECT_FALSE(QFile::exists(outside));
    // Nothing was written two levels above, nor into the import folder itself.
    EXPECT_FALSE(QFile::exists(QDir(lb.dir.Path()).filePath("rel.qlv")));
    EXPECT_FALSE(QFile::exists(lb.Import("rel.qlv")));
    // Each entry is reduced to its last name part and moved to the backup like any extracted file.
    EXPECT_EQ(lb.BackupFiles(), Sorted({"boese.zip", "rel.qlv", QFileInfo(outside).fileName(), "tief.qlv"}));
    EXPECT_TRUE(lb.ZipFiles().isEmpty());
    // The folder part unter/ of the third name was not created inside the ZIP folder.
    EXPECT_FALSE(QFileInfo(QDir(lb.v.ZipPath()).filePath("unter")).exists());
}

TEST_F(ImportRun, FilesCountOnOverAllStages)
{
    QTemporaryDir scratch;
    WriteQlv(lb.Import("a.qlv"), {Flight("A", 5)});
    WriteQlv(lb.Import("b.qlv"), {Flight("B", 5)});
    QStringList packed;
    for (const char *name : {"c", "d", "e"}) {
        packed << QDir(scratch.path()).filePath(QString::fromLatin1(name) + ".qlv");
        WriteQlv(packed.last(), {Flight(QString::fromLatin1(name).toUpper(), 6)});
    }
    QString archive = lb.Import("paket.zip");
    ASSERT_TRUE(ZipExportFiles(archive, packed, true));
    // One pilot file, so the master-data stage adds one file to the count.
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Piloten.qlw"), "Name;VorName;hatSchulungsnachweis;\r\n\"Huber\";\"Anna\";\"True\";\r\n"));

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(rec.AnzahlDateien, 6);
    EXPECT_EQ(rec.AnzahlEintraege, 5);
    EXPECT_EQ(rec.AnzahlPiloten, 1);
    EXPECT_EQ(Lines(rec).last(), QStringLiteral("1 Pilot wurde importiert!"));
    // (files begun, files of the run) as the reports showed them: all files
    // counted up front, the archive as one until its three were known.
    std::vector<std::pair<qint32, qint32>> progress;
    qint32 lastEntries = 0;
    for (const TImportRec &r : lb.seen) {
        const std::pair<qint32, qint32> p{r.AnzahlDateien, r.maxDateien};
        // Equal pairs in a row are merged, so the list shows each change of the two counters once.
        if (progress.empty() || progress.back() != p)
            progress.push_back(p);
        EXPECT_GE(r.AnzahlEintraege, lastEntries);
        lastEntries = r.AnzahlEintraege;
        // Within one file, the entries handled never exceed the entries of that file.
        EXPECT_LE(r.EintraegeBearbeitet, r.maxEintraege);
    }
    // Four files are counted up front: a, b, the archive and the pilot file, giving (1,4) and
    // (2,4). Opening the archive replaces its count of one by its three entries, so the total
    // becomes 4 - 1 + 3 = 6 and the first inner file is number 3. The pilot file is the sixth.
    const std::vector<std::pair<qint32, qint32>> expected = {{0, 0}, {1, 4}, {2, 4}, {3, 6},
                                                             {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(progress, expected);
    // The entry counters of the bar belong to one file; the pilot file leaves them as the last
    // exchange file set them.
    EXPECT_EQ(rec.maxEintraege, 1) << "the last exchange file's";
    EXPECT_EQ(rec.EintraegeBearbeitet, 1);
    EXPECT_EQ(lb.Pilots(), (QStringList{"A", "B", "C", "D", "E"}));
}

TEST_F(ImportRun, CompletionCountsUnderErgaenzungenAndWidensTheRange)
{
    // Start on day 3 with no end: an open row the file below completes.
    TVantorelEintrag open = FlightFromTo("Offen", At(3, 10, 0), 0);
    TVantorelEintrag closed = Flight("Fertig", 5, 9);
    ASSERT_TRUE(lb.v.SaveEintrag(open, false));
    ASSERT_TRUE(lb.v.SaveEintrag(closed, false));

    TVantorelEintrag completing = FlightFromTo("Offen", At(3, 10, 0), At(3, 12, 30));
    completing.Notizen = QStringLiteral("nachgetragen");
    // Four entries: the completion of Offen, an exact copy of Fertig, a new flight on day 4, and
    // one that ends after midnight.
    WriteQlv(lb.Import("a.qlv"), {completing, Flight("Fertig", 5, 9), Flight("Neu", 4, 8),
                                  FlightFromTo("Spaet", At(6, 23, 30), At(7, 0, 10))});

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    // All four entries of the file count, the duplicate and the completion included.
    EXPECT_EQ(rec.AnzahlEintraege, 4);
    EXPECT_EQ(rec.Ergaenzungen, 1);
    EXPECT_EQ(rec.AnzahlDuplikate, 1);
    EXPECT_EQ(rec.vonDatum, EncodeDate(2025, 5, 3)) << "the completion's start day";
    EXPECT_EQ(rec.bisDatum, EncodeDate(2025, 5, 7)) << "the end day, not the start day";
    EXPECT_EQ(Lines(rec), (QStringList{kStart, kQlvStage, kEnd,
                                       "1 Duplikat war vorhanden und wurde nicht importiert!",
                                       "1 Eintrag war vorhanden und wurde um die Endzeit ergänzt!"}));
    // Ordered by start: days 3, 4, 5 and 6.
    EXPECT_EQ(lb.Pilots(), (QStringList{"Offen", "Neu", "Fertig", "Spaet"}));
    TVantorelEintrag *row = lb.v.GetEintrag(open.ID());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Ende, At(3, 12, 30));
    EXPECT_EQ(row->Notizen, QStringLiteral("nachgetragen"));
    // Taking over the end time doesn't mark the row as imported.
    EXPECT_FALSE(row->wurdeImportiert());
    // Imported entries never enter the cache: only the one read just now.
    EXPECT_EQ(lb.v.Eintraege().Count(), 1);
}

// The duplicate check compares a flight director's entry without its model
// and every other entry with it, in every file of a run and in later runs.
TEST_F(ImportRun, DuplicatesInLaterFilesAndRunsInBothForms)
{
    // Pilot, start and end are the same each time; only the model varies.
    const auto director = [](const QString &model) {
        TVantorelEintrag e = Flight("Leiter", 5, 8);
        e.istFlugleiter = true;
        e.SetModellbezeichnung(model);
        return e;
    };
    const auto otherModel = [](TVantorelEintrag e) {
        e.SetModellbezeichnung(QStringLiteral("Ka 8"));
        return e;
    };
    // a.qlv brings A, the director and B. In b.qlv, B, the director with another model and A are
    // found again, 3 duplicates. A with Ka 8 differs by its model and is new, and so is C: 8
    // entries, 5 rows.
    WriteQlv(lb.Import("a.qlv"), {Flight("A", 5, 9), director("Easy Glider"), Flight("B", 5, 11)});
    WriteQlv(lb.Import("b.qlv"), {Flight("B", 5, 11), director("Ka 8"), Flight("A", 5, 9),
                                  otherModel(Flight("A", 5, 9)), Flight("C", 5, 12)});

    TImportRec rec = lb.Run();
    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(rec.AnzahlEintraege, 8);
    EXPECT_EQ(rec.AnzahlDuplikate, 3);
    EXPECT_EQ(lb.Pilots(), (QStringList{"Leiter", "A", "A", "B", "C"}));

    // c.qlv: the director with a third model, A with Ka 8 and C all exist already; only D is new.
    WriteQlv(lb.Import("c.qlv"), {director("Extra 330"), otherModel(Flight("A", 5, 9)),
                                  Flight("C", 5, 12), Flight("D", 5, 13)});
    rec = lb.Run();
    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(rec.AnzahlEintraege, 4);
    EXPECT_EQ(rec.AnzahlDuplikate, 3);
    EXPECT_EQ(lb.Pilots(), (QStringList{"Leiter", "A", "A", "B", "C", "D"}));
}

TEST_F(ImportRun, SummaryLinesForMoreThanOne)
{
    std::vector<TVantorelEintrag> file;
    // Three closed flights are stored and repeated in the file, which gives three duplicates.
    for (int i = 0; i < 3; ++i) {
        TVantorelEintrag stored = Flight(QStringLiteral("D%1").arg(i), 5, 8 + i);
        ASSERT_TRUE(lb.v.SaveEintrag(stored, false));
        file.push_back(Flight(QStringLiteral("D%1").arg(i), 5, 8 + i));
    }
    // Two open rows that the file completes with an end 40 minutes after their start.
    for (int i = 0; i < 2; ++i) {
        TVantorelEintrag stored = FlightFromTo(QStringLiteral("O%1").arg(i), At(5, 14 + i, 0), 0);
        ASSERT_TRUE(lb.v.SaveEintrag(stored, false));
        file.push_back(FlightFromTo(QStringLiteral("O%1").arg(i), At(5, 14 + i, 0), At(5, 14 + i, 40)));
    }
    WriteQlv(lb.Import("a.qlv"), file);
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese", "Hang"})));
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Piloten.qlw"), "Name;VorName;hatSchulungsnachweis;\r\n\"Huber\";\"Anna\";\"1\";\r\n"));
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Modelle.qlw"),
                              "Bezeichnung;ModellTypCodes;MotorTypCodes;GewichtsKlasse;Frequenz;Kanal;Registriernummer;\r\n"
                              "\"Ka 8\";\"1\";\"0\";\"3\";\"0\";\"\";\"\";\r\n"
                              "\"Extra 330\";\"0\";\"1\";\"2\";\"0\";\"\";\"\";\r\n"));
    const int sitesBefore = lb.v.ListOrte().Count();
    const int pilotsBefore = lb.v.ListPiloten().Count();
    const int modelsBefore = lb.v.ListFlugmodelle().Count();

    const TImportRec rec = lb.Run();

    // Plural forms for counts above one, singular for the single pilot. Summaries follow kEnd in
    // the order duplicates, completions, sites, pilots, models.
    EXPECT_EQ(Lines(rec), (QStringList{kStart, kQlvStage, kStammStage, kEnd,
                                       "3 Duplikate waren vorhanden und wurden nicht importiert!",
                                       "2 Einträge waren vorhanden und wurden um die Endzeit ergänzt!",
                                       "2 Orte wurden importiert!", "1 Pilot wurde importiert!",
                                       "2 Modelle wurden importiert!"}));
    EXPECT_EQ(lb.v.ListOrte().Count(), sitesBefore + 2);
    EXPECT_EQ(lb.v.ListPiloten().Count(), pilotsBefore + 1);
    EXPECT_EQ(lb.v.ListFlugmodelle().Count(), modelsBefore + 2);
}

// The completion line and the master-data stage have no rows of their own:
// they translate through the rows that stand for them, and stay German.
TEST_F(ImportRun, CompletionAndMasterDataLinesFollowTheLanguage)
{
    struct Case {
        TAppLanguage language;
        const char *stammStage;
        const char *completions; // after the count 2
        const char *completion;  // after the count 1
    };
    const std::vector<Case> cases = {
        {TAppLanguage::de, "Importiere Stammdaten ...", "Einträge waren vorhanden und wurden um die Endzeit ergänzt!",
         "Eintrag war vorhanden und wurde um die Endzeit ergänzt!"},
        {TAppLanguage::en, "Import master data files ...", "Entries existed and were completed with their end time!",
         "Entry existed and was completed with its end time!"},
        {TAppLanguage::ca, "Importa fitxers de dades mestres ...",
         "Les entrades existien i s'han completat amb l'hora final!",
         "L'entrada existia i s'ha completat amb l'hora final!"},
    };
    for (const Case &c : cases) {
        // A count of 1 selects the singular line and 2 the plural.
        for (int count : {1, 2}) {
            Logbook book;
            std::vector<TVantorelEintrag> file;
            for (int i = 0; i < count; ++i) {
                TVantorelEintrag stored = FlightFromTo(QStringLiteral("O%1").arg(i), At(5, 14 + i, 0), 0);
                ASSERT_TRUE(book.v.SaveEintrag(stored, false));
                file.push_back(FlightFromTo(QStringLiteral("O%1").arg(i), At(5, 14 + i, 0), At(5, 14 + i, 40)));
            }
            WriteQlv(book.Import("a.qlv"), file);
            ASSERT_TRUE(WriteTestFile(book.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));
            // Set just before the run, since the protocol is written in the language active while
            // it runs.
            Sprachmanager().SetLanguage(c.language);
            const TImportRec rec = book.Run();
            FreeSprachmanager();
            const QStringList lines = Lines(rec);
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.stammStage))) << rec.Protokoll.toStdString();
            // The count and the text are joined by one space, for example "2 Entries existed and
            // were completed with their end time!" in English.
            const QString completion =
                QString::number(count) + u' ' + QString::fromUtf8(count == 1 ? c.completion : c.completions);
            EXPECT_TRUE(lines.contains(completion)) << rec.Protokoll.toStdString();
        }
    }
}

// The lines about refused and left files follow the interface language, the
// place in a damaged file included.
TEST_F(ImportRun, RefusedAndLeftFilesAreNamedInTheLanguage)
{
    struct Case {
        TAppLanguage language;
        const char *refused;
        const char *unpack;
        const char *move;
        const char *line;
        const char *noKind;
    };
    const std::vector<Case> cases = {
        {TAppLanguage::de, "Fehler beim Import: ", "Fehler beim Entpacken: ",
         "Fehler beim Datei verschieben: ", "(Zeile ",
         "wurde nicht importiert. Der Name einer Stammdatendatei muss mit einem dieser Namen "
         "beginnen:"},
        {TAppLanguage::en,
         "Error during import: ", "Error unpacking: ", "Error moving file: ", "(line ",
         "was not imported. The name of a master data file must begin with one of these names:"},
        {TAppLanguage::es, "Error en la importación: ", "Error al descomprimir: ",
         "Error al mover el archivo: ", "(línea ",
         "no se ha importado. El nombre de un archivo de datos maestros debe empezar por uno de "
         "estos nombres:"},
        {TAppLanguage::it, "Errore durante l'importazione: ", "Errore durante la decompressione: ",
         "Errore durante lo spostamento del file: ", "(riga ",
         "non è stato importato. Il nome di un file dei dati anagrafici deve iniziare con uno di "
         "questi nomi:"},
        {TAppLanguage::ca, "Error en la importació: ", "Error en descomprimir: ",
         "Error en moure el fitxer: ", "(línia ",
         "no s'ha importat. El nom d'un fitxer de dades mestres ha de començar per un d'aquests "
         "noms:"},
    };
    for (const Case &c : cases) {
        Logbook book;
        WriteQlv(book.Import("b.qlv"), {Flight("B")});
        // Four problems at once: a_cut.qlv cut in half, a.zip that isn't an archive, Orte.qlw of
        // no known kind, and b.qlv whose move is blocked by a folder.
        const QByteArray xml = ReadTestFile(book.Import("b.qlv"));
        ASSERT_TRUE(WriteTestFile(book.Import("a_cut.qlv"), xml.left(xml.size() / 2)));
        ASSERT_TRUE(WriteTestFile(book.Import("a.zip"), "kein Archiv"));
        ASSERT_TRUE(WriteTestFile(book.Import("Orte.qlw"), OrteFile({"Hang"})));
        ASSERT_TRUE(QDir(book.v.BackupPath()).mkdir("b.qlv")); // the move of b.qlv fails

        Sprachmanager().SetLanguage(c.language);
        const TImportRec rec = book.Run();
        FreeSprachmanager();

        SCOPED_TRACE(rec.Protokoll.toStdString());
        const QStringList lines = Lines(rec);
        // Matches the refusal prefix in the chosen language followed by the file's name.
        const QStringList refused = lines.filter(QString::fromUtf8(c.refused) + "a_cut.qlv: ");
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused.first().contains(QString::fromUtf8(c.line)))
            << "where the file breaks off";
        EXPECT_EQ(lines.filter(QString::fromUtf8(c.unpack) + "a.zip: ").size(), 1);
        EXPECT_EQ(lines.filter(QString::fromUtf8(c.move)).size(), 1);
        EXPECT_EQ(
            lines.filter("Orte.qlw " + QString::fromUtf8(c.noKind) + " Vantorel_Orte, ").size(), 1);
        EXPECT_EQ(book.Pilots(), QStringList{"B"});
    }
}

TEST_F(ImportRun, EqualSiteRowsAddTheLastAndFindTheFirst)
{
    TOrt stored;
    stored.SetOrtsName(QStringLiteral("Hang"));
    stored.Strasse = QStringLiteral("Weg 1");
    stored.Plz = QStringLiteral("12345");
    stored.Ort = QStringLiteral("Hausen");
    ASSERT_TRUE(lb.v.SaveOrt(std::make_unique<TOrt>(stored)));
    // Wiese and "wiese " differ only in case and a trailing blank, and Hang matches the stored
    // site; the test expects one new site only.
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese", "Hang", "wiese "})));

    const TImportRec rec = lb.Run();

    // Only one of the three rows counts as new.
    EXPECT_EQ(rec.AnzahlOrte, 1);
    EXPECT_EQ(Lines(rec).last(), QStringLiteral("1 Ort wurde importiert!"));
    // The last row of the two equal ones is the one saved.
    EXPECT_EQ(lb.SiteNames(), (QStringList{"Hang", "wiese "}));
    DbQuery q(lb.Connection());
    q.SetSQL(QStringLiteral("select count(*) from tbOrte"));
    q.Open();
    // Two rows in the table: the stored Hang and the one new site.
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
}

TEST_F(ImportRun, ForeignXmlFileIsNamedInTheProtocol)
{
    // Well-formed XML, but not the structure the exporter writes.
    ASSERT_TRUE(WriteTestFile(lb.Import("fremd.qlv"), "<?xml version=\"1.0\"?><Eintrag><PilotenName>X</PilotenName></Eintrag>"));
    WriteQlv(lb.Import("gut.qlv"), {Flight("Gut")});

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    // The foreign file gets a line of its own rather than an error prefix, and still goes to the
    // backup.
    EXPECT_EQ(Lines(rec), (QStringList{kStart, kQlvStage, "fremd.qlv ist keine Vantoreldatei", kEnd}));
    EXPECT_EQ(lb.Pilots(), QStringList{"Gut"});
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"fremd.qlv", "gut.qlv"}));
    // The line appears as soon as the file is done, not only at the end.
    bool seenEarly = false;
    // Any report before the final one that already carries the line shows it was reported as the
    // file was done.
    for (const TImportRec &r : lb.seen)
        if (!r.Fertig && r.Protokoll.contains("ist keine Vantoreldatei"))
            seenEarly = true;
    EXPECT_TRUE(seenEarly);
}

// --- bad input and faults ------------------------------------------------------

TEST_F(ImportRun, FileThatCannotBeMovedIsImportedAndStays)
{
    WriteQlv(lb.Import("a.qlv"), {Flight("A")});
    WriteQlv(lb.Import("b.qlv"), {Flight("B")});
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));
    // Folders where the moved files would go.
    ASSERT_TRUE(QDir(lb.v.BackupPath()).mkdir("a.qlv"));
    ASSERT_TRUE(QDir(lb.v.BackupPath()).mkdir("Vantorel_Orte.qlw"));

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    const QStringList lines = Lines(rec);
    // Seven lines: start, stage, move error, master-data stage, move error, end, summary.
    ASSERT_EQ(lines.size(), 7) << rec.Protokoll.toStdString();
    EXPECT_EQ(lines[1], kQlvStage);
    EXPECT_TRUE(lines[2].startsWith(kMoveError)) << lines[2].toStdString();
    EXPECT_EQ(lines[3], kStammStage);
    EXPECT_TRUE(lines[4].startsWith(kMoveError)) << lines[4].toStdString();
    EXPECT_EQ(lines[5], kEnd);
    EXPECT_EQ(lines[6], QStringLiteral("1 Ort wurde importiert!"));
    EXPECT_EQ(lb.Pilots(), (QStringList{"A", "B"}));
    // The blocked files stay in the import folder although their content was imported; b.qlv moved
    // as usual.
    EXPECT_EQ(lb.ImportFiles(), (QStringList{"Vantorel_Orte.qlw", "a.qlv"}));
    EXPECT_EQ(lb.BackupFiles(), QStringList{"b.qlv"});
    EXPECT_EQ(lb.SiteNames(), QStringList{"Wiese"});
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(" | ").toStdString();

    // Once the way is free the next run moves them; nothing is doubled.
    ASSERT_TRUE(QDir(lb.v.BackupPath()).rmdir("a.qlv"));
    ASSERT_TRUE(QDir(lb.v.BackupPath()).rmdir("Vantorel_Orte.qlw"));
    const TImportRec next = lb.Run();
    EXPECT_TRUE(next.Fertig);
    // On the next run a.qlv comes in again: its flight is found as a duplicate, and the site file
    // adds no site.
    EXPECT_EQ(next.AnzahlDuplikate, 1);
    EXPECT_EQ(next.AnzahlOrte, 0);
    EXPECT_EQ(lb.Pilots(), (QStringList{"A", "B"}));
    EXPECT_EQ(lb.SiteNames(), QStringList{"Wiese"});
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
}

TEST_F(ImportRun, MalformedExchangeFileIsSetAsideAndTheRunGoesOn)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &)> damage;
    };
    // Four kinds of damage: a cut file, an empty file, bytes that are not XML at all, and a file
    // whose "]]>" sequences are broken.
    const std::vector<Case> cases = {
        {"cut in the middle", [](const QByteArray &xml) { return xml.left(xml.size() / 2); }},
        {"empty file", [](const QByteArray &) { return QByteArray(); }},
        {"not XML", [](const QByteArray &) { return QByteArray("PK\x03\x04 kein XML"); }},
        {"unclosed CDATA", [](const QByteArray &xml) {
             QByteArray bad = xml;
             return bad.replace("]]>", "]>");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        WriteQlv(one.Import("a_gut.qlv"), {Flight("A1", 5, 8), Flight("A2", 5, 9)});
        // b_kaputt.qlv is first written whole, with a note, then rewritten in place with the
        // case's damage.
        TVantorelEintrag noted = Flight("B", 5, 10);
        noted.Notizen = QStringLiteral("mit Notiz");
        WriteQlv(one.Import("b_kaputt.qlv"), {noted, Flight("B2", 5, 11)});
        ASSERT_TRUE(WriteTestFile(one.Import("b_kaputt.qlv"), c.damage(ReadTestFile(one.Import("b_kaputt.qlv")))));
        WriteQlv(one.Import("c_gut.qlv"), {Flight("C")});
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));

        // Read back to compare with the copy in the backup after the run.
        const QByteArray damaged = ReadTestFile(one.Import("b_kaputt.qlv"));

        const TImportRec rec = one.Run();

        EXPECT_TRUE(rec.Fertig);
        const QStringList lines = Lines(rec);
        ASSERT_EQ(lines.size(), 6) << rec.Protokoll.toStdString();
        EXPECT_TRUE(lines[2].startsWith(kError + "b_kaputt.qlv: ") && lines[2].size() > 30)
            << lines[2].toStdString();
        EXPECT_FALSE(lines[2].contains(one.v.ImportPath())) << "named as the user knows it";
        EXPECT_EQ(lines, (QStringList{kStart, kQlvStage, lines[2], kStammStage, kEnd,
                                      "1 Ort wurde importiert!"}));
        EXPECT_EQ(one.seen.back().Protokoll, rec.Protokoll);
        // Every file counted was also begun, the damaged one included.
        EXPECT_EQ(rec.AnzahlDateien, rec.maxDateien);
        EXPECT_EQ(one.Pilots(), (QStringList{"A1", "A2", "C"}));
        EXPECT_EQ(one.SiteNames(), QStringList{"Wiese"});
        EXPECT_EQ(one.BackupFiles(),
                  (QStringList{"Vantorel_Orte.qlw", "a_gut.qlv", "b_kaputt.qlv", "c_gut.qlv"}));
        // The damaged file is kept byte for byte in the backup.
        EXPECT_EQ(ReadTestFile(one.Backup("b_kaputt.qlv")), damaged);
        EXPECT_TRUE(one.ImportFiles().isEmpty());
        EXPECT_EQ(IntegrityCheck(one.Connection()), QStringLiteral("ok"));
        // The refused file leaves no transaction open.
        EXPECT_FALSE(one.Connection().InTransaction());

        // Done with: the next run has nothing to say about it.
        const TImportRec next = one.Run();
        EXPECT_TRUE(next.Fertig) << next.Protokoll.toStdString();
        EXPECT_EQ(Lines(next), (QStringList{kStart, kEnd}));
    }
}

// Damaged exchange files of every kind at once, sorted before, between and
// after the good ones: each is named with its reason and kept in the backup
// folder, and everything good arrives in the same run.
TEST_F(ImportRun, DamagedExchangeFilesDoNotKeepTheOthersOut)
{
    QByteArray cut;
    {
        QTemporaryDir scratch;
        const QString whole = QDir(scratch.path()).filePath("whole.qlv");
        TVantorelEintrag noted = Flight("Abgeschnitten", 3);
        noted.Notizen = QStringLiteral("lang genug, um mitten im Eintrag zu enden");
        WriteQlv(whole, {noted, Flight("Abgeschnitten 2", 3, 11)});
        const QByteArray xml = ReadTestFile(whole);
        // The whole file is written in a scratch folder that goes at the closing brace; only two
        // thirds of its bytes are kept.
        cut = xml.left(xml.size() * 2 / 3);
    }
    const std::vector<std::pair<QString, QByteArray>> damaged = {
        {"cut.QLV", cut},
        {"empty.QLV", QByteArray()},
        {"junk.QLV", "Treffen am Samstag um 10 Uhr am Platz.\r\nBitte Kuchen mitbringen.\r\n"},
    };
    // Upper-case extensions throughout; by name the damaged files sort between a_gut.QLV and
    // k_gut.QLV.
    for (const auto &[name, bytes] : damaged)
        ASSERT_TRUE(WriteTestFile(lb.Import(name), bytes));
    WriteQlv(lb.Import("a_gut.QLV"), {Flight("Anna", 5, 8), Flight("Bernd", 5, 9)});
    WriteQlv(lb.Import("k_gut.QLV"), {Flight("Karl", 6, 8)});
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Piloten.qlw"),
                              "Name;Vorname;Schulung;\r\nMeier;Max;1;\r\n"));
    // A model file whose heading uses other column names; the test still expects one model from
    // it.
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Modelle.qlw"),
                              "Bezeichnung;Typ;Motor;Gewicht;Frequenz;Kanal;Registriernummer;\r\n"
                              "Easy Star;0;1;0;0;5;;\r\n"));

    const TImportRec rec = lb.Run();

    // All good data arrived.
    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(lb.Pilots(), (QStringList{"Anna", "Bernd", "Karl"}));
    EXPECT_EQ(rec.AnzahlEintraege, 3);
    EXPECT_EQ(rec.AnzahlOrte, 1);
    EXPECT_EQ(rec.AnzahlPiloten, 1);
    EXPECT_EQ(rec.AnzahlModelle, 1);
    // The files bar ends full: every file was counted and begun.
    EXPECT_EQ(rec.maxDateien, 8);
    EXPECT_EQ(rec.AnzahlDateien, 8);
    // One line for each damaged file, with its name and the reason.
    QStringList errors;
    for (const QString &line : Lines(rec))
        if (line.startsWith(kError))
            errors << line;
    ASSERT_EQ(errors.size(), 3) << rec.Protokoll.toStdString();
    // The error lines come in file-name order: cut, empty, junk.
    for (int i = 0; i < 3; ++i) {
        const QString named = kError + damaged[size_t(i)].first + ": ";
        EXPECT_TRUE(errors[i].startsWith(named) && errors[i].size() > named.size())
            << errors[i].toStdString();
    }
    EXPECT_TRUE(errors[0].contains("(Zeile "))
        << "where the file breaks off: " << errors[0].toStdString();
    // From kEnd on: the three singular summaries, in the order sites, pilots, models.
    EXPECT_EQ(Lines(rec).mid(Lines(rec).indexOf(kEnd)),
              (QStringList{kEnd, "1 Ort wurde importiert!", "1 Pilot wurde importiert!",
                           "1 Modell wurde importiert!"}));
    // The damaged files are kept whole in the backup folder, as given.
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    EXPECT_EQ(lb.BackupFiles(),
              (QStringList{"Vantorel_Modelle.qlw", "Vantorel_Orte.qlw", "Vantorel_Piloten.qlw",
                           "a_gut.QLV", "cut.QLV", "empty.QLV", "junk.QLV", "k_gut.QLV"}));
    for (const auto &[name, bytes] : damaged)
        EXPECT_EQ(ReadTestFile(lb.Backup(name)), bytes) << name.toStdString();
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(" | ").toStdString();
}

// A single-file run whose file is refused still imports the master data of
// the import folder; the refused file is kept in the backup folder.
TEST_F(ImportRun, RefusedSingleFileLeavesTheMasterDataStage)
{
    // Starts like an exchange file but breaks off inside a tag.
    ASSERT_TRUE(WriteTestFile(lb.Import("kaputt.QLV"), "<Vantorel><Eintrag><PilotenName>X</Pilot"));
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));

    const TImportRec rec = lb.Run(lb.Import("kaputt.QLV"));

    EXPECT_TRUE(rec.Fertig);
    const QStringList lines = Lines(rec);
    ASSERT_EQ(lines.size(), 6) << rec.Protokoll.toStdString();
    EXPECT_TRUE(lines[2].startsWith(kError + "kaputt.QLV: ")) << lines[2].toStdString();
    EXPECT_EQ(lines, (QStringList{kStart, kQlvStage, lines[2], kStammStage, kEnd,
                                  "1 Ort wurde importiert!"}));
    EXPECT_EQ(lb.SiteNames(), QStringList{"Wiese"});
    EXPECT_TRUE(lb.Pilots().isEmpty());
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"Vantorel_Orte.qlw", "kaputt.QLV"}));
    EXPECT_EQ(rec.AnzahlDateien, rec.maxDateien);
}

// --- a big file: its entries are saved while the rest is still being read ----

// Flight i of a big file: its own pilot, a minute of its own from 6:00 of the
// first of May on, 600 a day.
TDateTime BigFileMinute(int i)
{
    // Worked examples: i = 599 gives day 1, hour 6 + 599 / 60 = 15, minute 59, the day's last; i =
    // 610 gives day 2, hour 6 + 10 / 60 = 6, minute 10.
    return EncodeDateTime(2025, 5, 1 + i / 600, 6 + i % 600 / 60, i % 60, 0);
}

std::vector<TVantorelEintrag> BigFile(int count)
{
    std::vector<TVantorelEintrag> flights;
    for (int i = 0; i < count; ++i)
        flights.push_back(FlightFromTo(QStringLiteral("F%1").arg(i, 4, 10, QChar(u'0')), BigFileMinute(i),
                                       BigFileMinute(i) + EncodeTime(0, 20, 0)));
    return flights;
}

qsizetype CountStartingWith(const QStringList &names, const QString &prefix)
{
    return std::count_if(names.begin(), names.end(), [&](const QString &n) { return n.startsWith(prefix); });
}

TEST_F(ImportRun, BigFileReportsAsIfReadWholeBeforeItsEntriesWereSaved)
{
    // 3000 flights, 600 a day, fill days 1 to 5.
    const int count = 3000;
    const std::vector<TVantorelEintrag> flights = BigFile(count);
    // Flight 7 is in the logbook already, so the file has one duplicate.
    TVantorelEintrag existing = flights[7];
    ASSERT_TRUE(lb.v.SaveEintrag(existing, false));
    WriteQlv(lb.Import("a.qlv"), flights);

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(rec.AnzahlEintraege, count);
    EXPECT_EQ(rec.AnzahlDuplikate, 1);
    EXPECT_EQ(lb.Pilots().size(), count);
    // No report shows a save before the one that counts the file's entries;
    // the saves after it are reported a few at a time, each report with the
    // figures of its moment.
    std::vector<TImportRec> ofTheFile;
    for (const TImportRec &r : lb.seen) {
        // Reports before the file's entries are counted carry no date range yet.
        if (r.AnzahlEintraege == 0)
            EXPECT_EQ(r.vonDatum, 0);
        else
            ofTheFile.push_back(r);
    }
    ASSERT_FALSE(ofTheFile.empty());
    // Fewer than one report per ten entries, so the saves are reported in batches rather than one
    // by one.
    EXPECT_LT(ofTheFile.size(), size_t(count) / 10);
    // The first report of the file counts all 3000 entries, but shows nothing handled and no range
    // yet.
    EXPECT_EQ(ofTheFile.front().AnzahlEintraege, count);
    EXPECT_EQ(ofTheFile.front().maxEintraege, count);
    EXPECT_EQ(ofTheFile.front().EintraegeBearbeitet, 0);
    EXPECT_EQ(ofTheFile.front().vonDatum, 0);
    EXPECT_EQ(ofTheFile.front().bisDatum, 0);
    for (size_t i = 1; i < ofTheFile.size(); ++i) {
        const TImportRec &r = ofTheFile[i];
        EXPECT_EQ(r.AnzahlEintraege, count);
        EXPECT_EQ(r.maxEintraege, count);
        EXPECT_GE(r.EintraegeBearbeitet, ofTheFile[i - 1].EintraegeBearbeitet);
        EXPECT_EQ(r.vonDatum, EncodeDate(2025, 5, 1));
        // The flights are in order, 600 a day: the last day reached so far.
        EXPECT_EQ(r.bisDatum, DateOf(BigFileMinute(r.EintraegeBearbeitet - 1)));
    }
    EXPECT_TRUE(ofTheFile.back().Fertig);
    EXPECT_EQ(ofTheFile.back().EintraegeBearbeitet, count);
    // 3000 flights at 600 a day end on the fifth day.
    EXPECT_EQ(ofTheFile.back().bisDatum, EncodeDate(2025, 5, 5));
}

// The file is judged as if read before any of its entries was saved: a
// damaged file leaves none of them, even when the database failed meanwhile,
// and the run goes on after it; a database error ends the run.
TEST_F(ImportRun, BigFileIsJudgedWholeBeforeItsSavesCount)
{
    struct Case {
        const char *name;
        bool damaged;
        bool completionFails;
        QString lastLine;         // "" : the file's name in an error line, the run went on
        qsizetype kept;           // flights of the file in the logbook
        QStringList importLeft;
    };
    // Damaged: the last 50 bytes are cut, and the file is refused whether or not a save failed on
    // the way. Whole with the failing update: F0000 to F0010 start before the open row and are
    // saved, the completion fails, and the run ends there.
    const std::vector<Case> cases = {
        {"damaged at its end", true, false, {}, 0, {}},
        {"damaged, and a save failed before", true, true, {}, 0, {}},
        {"whole, and a save failed",
         false,
         true,
         kError + "Platte kaputt",
         11,
         {"b.qlv", "c_nachher.qlv"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        // An open row that the file's twelfth entry completes.
        const TDateTime openStart = BigFileMinute(10) + EncodeTime(0, 0, 30);
        TVantorelEintrag open = FlightFromTo("P", openStart, 0);
        ASSERT_TRUE(one.v.SaveEintrag(open, false));
        std::vector<TVantorelEintrag> flights = BigFile(3000);
        // Appended last, but the export orders by start, which moves it to the twelfth place.
        flights.push_back(FlightFromTo("P", openStart, openStart + EncodeTime(1, 0, 0)));
        WriteQlv(one.Import("a_vorher.qlv"), {Flight("Vorher", 20)});
        WriteQlv(one.Import("b.qlv"), flights);
        WriteQlv(one.Import("c_nachher.qlv"), {Flight("Nachher", 21)});
        if (c.damaged) {
            const QByteArray xml = ReadTestFile(one.Import("b.qlv"));
            ASSERT_TRUE(WriteTestFile(one.Import("b.qlv"), xml.left(xml.size() - 50)));
        }
        if (c.completionFails)
            one.Exec(QStringLiteral("CREATE TRIGGER kaputt BEFORE UPDATE ON tbVantorel BEGIN "
                                    "SELECT RAISE(ABORT, 'Platte kaputt'); END"));

        const TImportRec rec = one.Run();

        // Fertig holds only when the run went on to its end.
        EXPECT_EQ(rec.Fertig, c.lastLine.isEmpty());
        if (c.lastLine.isEmpty()) {
            const QStringList lines = Lines(rec);
            ASSERT_GE(lines.size(), 3);
            EXPECT_TRUE(lines[2].startsWith(kError + "b.qlv: ")) << lines[2].toStdString();
            // After the file's error line only kEnd follows.
            EXPECT_EQ(lines.mid(3), (QStringList{kEnd}));
        } else {
            EXPECT_EQ(Lines(rec).last(), c.lastLine);
        }
        const QStringList pilots = one.Pilots();
        EXPECT_EQ(CountStartingWith(pilots, "F"), c.kept);
        EXPECT_EQ(CountStartingWith(pilots, "Vorher"), 1);
        // c_nachher.qlv is reached only when the run went on.
        EXPECT_EQ(CountStartingWith(pilots, "Nachher"), c.lastLine.isEmpty() ? 1 : 0);
        // The open row is never completed, in any case.
        EXPECT_EQ(one.v.GetEintrag(open.ID())->Ende, 0);
        if (c.damaged) {
            // No report counts the damaged file's entries: the first file's
            // entry, then the last file's.
            for (const TImportRec &r : one.seen)
                EXPECT_LE(r.AnzahlEintraege, r.AnzahlDateien < 3 ? 1 : 2);
        }
        EXPECT_EQ(one.ImportFiles(), c.importLeft);
        EXPECT_FALSE(one.Connection().InTransaction());
        EXPECT_EQ(IntegrityCheck(one.Connection()), QStringLiteral("ok"));
    }
}

TEST_F(ImportRun, DamagedArchiveGoesIntoTheBackupAndTheRunGoesOn)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &)> damage;
    };
    const std::vector<Case> cases = {
        {"tail cut off", [](const QByteArray &zip) { return zip.left(zip.size() * 2 / 3); }},
        {"central directory cut", [](const QByteArray &zip) { return zip.left(zip.size() - 10); }},
        {"empty file", [](const QByteArray &) { return QByteArray(); }},
        {"no archive at all", [](const QByteArray &) { return QByteArray("Notizen vom Flugtag\r\n"); }},
    };
    QTemporaryDir scratch;
    QStringList packed = {QDir(scratch.path()).filePath("z1.qlv"), QDir(scratch.path()).filePath("z2.qlv")};
    std::vector<TVantorelEintrag> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(Flight(QStringLiteral("Z%1").arg(i), 6, 8, i));
    WriteQlv(packed[0], {Flight("Z")});
    WriteQlv(packed[1], many);
    QString whole = QDir(scratch.path()).filePath("paket.zip");
    ASSERT_TRUE(ZipExportFiles(whole, packed, true));
    const QString later = QDir(scratch.path()).filePath("b.qlv");
    WriteQlv(later, {Flight("B", 7)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        WriteQlv(one.Import("a.qlv"), {Flight("A")});
        // Each case damages a copy of the same whole archive.
        const QByteArray damaged = c.damage(ReadTestFile(whole));
        ASSERT_TRUE(WriteTestFile(one.Import("a_paket.zip"), damaged));
        // Listed after the damaged one: still imported.
        WriteZip(one.Import("b_paket.zip"), {{QStringLiteral("b.qlv"), later}});
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));

        const TImportRec rec = one.Run();

        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
        const QStringList lines = Lines(rec);
        // Seven lines: start, loose-file stage, archive stage, the unpack error, master-data
        // stage, end, summary.
        ASSERT_EQ(lines.size(), 7) << rec.Protokoll.toStdString();
        EXPECT_EQ(lines.mid(0, 3), (QStringList{kStart, kQlvStage, kZipStage}));
        const QString unpack = kUnpackError + QStringLiteral("a_paket.zip: ");
        EXPECT_TRUE(lines[3].startsWith(unpack) && lines[3].size() > unpack.size()) << lines[3].toStdString();
        EXPECT_EQ(lines.mid(4), (QStringList{kStammStage, kEnd, QStringLiteral("1 Ort wurde importiert!")}));
        EXPECT_EQ(one.Pilots(), (QStringList{"A", "B"}));
        EXPECT_EQ(one.SiteNames(), QStringList{"Wiese"});
        EXPECT_TRUE(one.ImportFiles().isEmpty());
        // Both archives and b.qlv, extracted from the second one, are in the backup; the damaged
        // archive yields nothing.
        EXPECT_EQ(one.BackupFiles(), (QStringList{"Vantorel_Orte.qlw", "a.qlv", "a_paket.zip", "b.qlv", "b_paket.zip"}));
        EXPECT_EQ(ReadTestFile(one.Backup("a_paket.zip")), damaged);
        EXPECT_TRUE(one.ZipFiles().isEmpty());
        EXPECT_EQ(IntegrityCheck(one.Connection()), QStringLiteral("ok"));

        // Done with: the next run has nothing to say about it.
        const TImportRec next = one.Run();
        EXPECT_TRUE(next.Fertig);
        EXPECT_EQ(Lines(next), (QStringList{kStart, kEnd}));
    }
}

// A master-data file that cannot be read (here every read fails with an I/O
// error) is named with the system's reason and stays in the import folder for
// the next run: nothing is known of its content. The other master-data files
// are still imported.
TEST_F(ImportRun, MasterDataFileThatCannotBeReadStaysForTheNextRun)
{
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), lb.Import("Vantorel_Orte.qlw")));
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Piloten.qlw"),
                              "Name;Vorname;Schulung;\r\nMeier;Max;1;\r\n"));
    WriteQlv(lb.Import("a.qlv"), {Flight("A")});

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    const QStringList lines = Lines(rec);
    ASSERT_EQ(lines.size(), 6) << rec.Protokoll.toStdString();
    const QString kept = kUnread + QStringLiteral("Vantorel_Orte.qlw: ");
    EXPECT_TRUE(lines[3].startsWith(kept) && lines[3].size() > kept.size())
        << lines[3].toStdString();
    // The line about the unread file comes inside the master-data stage, before kEnd, and the
    // pilot file still gets its summary.
    EXPECT_EQ(lines, (QStringList{kStart, kQlvStage, kStammStage, lines[3], kEnd,
                                  "1 Pilot wurde importiert!"}));
    EXPECT_EQ(rec.AnzahlPiloten, 1);
    EXPECT_EQ(rec.AnzahlDateien, rec.maxDateien);
    EXPECT_EQ(lb.Pilots(), QStringList{"A"});
    // The unreadable file stays; the readable ones go to the backup.
    EXPECT_EQ(lb.ImportFiles(), QStringList{"Vantorel_Orte.qlw"});
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"Vantorel_Piloten.qlw", "a.qlv"}));
}

TEST_F(ImportRun, MasterDataFileInAnUnknownEncoding)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const QString text = kOrteHeading + "\r\n\"Wiese\";\"Weg 1\";\"12345\";\"Hausen\";\"0\";\"0\";\r\n";
    // The string's UTF-16 code units as raw bytes in the machine's byte order, two bytes per
    // character.
    QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray binary;
    // 4096 bytes from a fixed arithmetic sequence, the same on every run.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) % 256);
    const std::vector<Case> cases = {
        {"UTF-16 with BOM", QByteArray("\xFF\xFE", 2) + utf16},
        {"UTF-16 without BOM", utf16},
        {"binary", binary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        WriteQlv(one.Import("a.qlv"), {Flight("A")});
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), c.bytes));
        WriteQlv(one.Import("b.qlv"), {Flight("B", 6)});

        const TImportRec rec = one.Run();

        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
        // No problem line appears before kEnd; what follows kEnd is left open.
        EXPECT_EQ(Lines(rec).mid(0, 4), (QStringList{kStart, kQlvStage, kStammStage, kEnd}));
        EXPECT_EQ(one.Pilots(), (QStringList{"A", "B"}));
        EXPECT_TRUE(one.ImportFiles().isEmpty());
        EXPECT_EQ(one.BackupFiles(), (QStringList{"Vantorel_Orte.qlw", "a.qlv", "b.qlv"}));
        // The file is moved to the backup unchanged, whatever it held.
        EXPECT_EQ(ReadTestFile(one.Backup("Vantorel_Orte.qlw")), c.bytes);
        EXPECT_EQ(IntegrityCheck(one.Connection()), QStringLiteral("ok"));
    }
}

TEST_F(ImportRun, DatabaseErrorsInTheMiddleOfAFile)
{
    struct Case {
        const char *name;
        const char *trigger; // makes a write of a.qlv fail
        bool fertig;
        QStringList pilots;  // by start; P is still open unless completed
        bool completed;
        QStringList importLeft;
        int toasts;          // messages of failed saves
    };
    // a.qlv: N1 (new), P (completes the open row P), N2 (new); the file
    // before was imported, the file after is not reached on an error, and
    // a.qlv itself stays for the next run.
    const std::vector<Case> cases = {
        {"completion fails",
         "BEFORE UPDATE ON tbVantorel BEGIN SELECT RAISE(ABORT, 'Platte kaputt'); END",
         false,
         {"Vorher", "N1", "P"},
         false,
         {"a.qlv", "b.qlv"},
         0},
        {"completion rolls the transaction back",
         "BEFORE UPDATE ON tbVantorel BEGIN SELECT RAISE(ROLLBACK, 'Platte kaputt'); END",
         false,
         {"Vorher", "P"},
         false,
         {"a.qlv", "b.qlv"},
         0},
        {"new entry rolls the transaction back",
         "BEFORE INSERT ON tbVantorel WHEN NEW.PilotenName = 'N2' BEGIN SELECT RAISE(ROLLBACK, "
         "'Platte kaputt'); END",
         false,
         {"Vorher", "P"},
         false,
         {"a.qlv", "b.qlv"},
         1},
        // A save that fails on its own counts like a duplicate; the run goes on.
        {"new entry fails",
         "BEFORE INSERT ON tbVantorel WHEN NEW.PilotenName = 'N2' BEGIN SELECT RAISE(ABORT, "
         "'Platte kaputt'); END",
         true,
         {"Vorher", "N1", "P", "B"},
         true,
         {},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the messages of failed saves in this case: the table expects one for a failing
        // insert and none for a failing update.
        RecordingDialogs toasts;
        Logbook one;
        TVantorelEintrag open = FlightFromTo("P", At(5, 10, 0), 0);
        ASSERT_TRUE(one.v.SaveEintrag(open, false));
        WriteQlv(one.Import("0_vorher.qlv"), {Flight("Vorher", 4)});
        WriteQlv(one.Import("a.qlv"), {Flight("N1", 5, 9), FlightFromTo("P", At(5, 10, 0), At(5, 12, 30)),
                                       Flight("N2", 5, 11)});
        WriteQlv(one.Import("b.qlv"), {Flight("B", 6)});
        // Per SQLite, RAISE(ABORT) undoes only the failing statement, so N1, saved earlier in the
        // same transaction, survives. RAISE(ROLLBACK) undoes the whole transaction, so N1 goes as
        // well.
        one.Exec(QStringLiteral("CREATE TRIGGER kaputt ") + QString::fromLatin1(c.trigger));

        const TImportRec rec = one.Run();

        EXPECT_EQ(rec.Fertig, c.fertig);
        const QString last = Lines(rec).last();
        if (c.fertig) {
            EXPECT_EQ(Lines(rec).mid(3), (QStringList{"1 Duplikat war vorhanden und wurde nicht importiert!",
                                                      "1 Eintrag war vorhanden und wurde um die Endzeit ergänzt!"}));
        } else {
            EXPECT_EQ(last, kError + "Platte kaputt");
            EXPECT_EQ(one.seen.back().Protokoll, rec.Protokoll);
        }
        EXPECT_EQ(one.Pilots(), c.pilots);
        EXPECT_EQ(one.v.GetEintrag(open.ID())->Ende, c.completed ? At(5, 12, 30) : 0);
        EXPECT_EQ(toasts.Messages().size(), c.toasts) << toasts.Messages().join(" | ").toStdString();
        EXPECT_FALSE(one.Connection().InTransaction());
        EXPECT_EQ(IntegrityCheck(one.Connection()), QStringLiteral("ok"));
        EXPECT_EQ(one.ImportFiles(), c.importLeft);
        // The files that left the import folder are the first ones by name. Two left gives only
        // 0_vorher.qlv; none left gives all three.
        EXPECT_EQ(one.BackupFiles(), Sorted(QStringList{"0_vorher.qlv", "a.qlv", "b.qlv"}.mid(0, 3 - c.importLeft.size())));

        // Once the fault is gone the next run takes the rest, each entry once.
        one.Exec(QStringLiteral("DROP TRIGGER kaputt"));
        // With the trigger dropped, the next run must finish. It reads a.qlv again without
        // doubling N1 or P.
        EXPECT_TRUE(one.Run().Fertig);
        if (!c.fertig) {
            EXPECT_EQ(one.Pilots(), (QStringList{"Vorher", "N1", "P", "N2", "B"}));
        }
        DbQuery completed(one.Connection());
        // In every case P ends up completed exactly once.
        completed.SetSQL(QStringLiteral(
            "select count(*) from tbVantorel where PilotenName = 'P' and Ende > Start"));
        completed.Open();
        EXPECT_EQ(completed.Fields(0).AsInteger(), 1);
        completed.Close();
        EXPECT_TRUE(one.ImportFiles().isEmpty());
    }
}

TEST_F(ImportRun, FullDiskStopsTheRunWithTheDatabasesError)
{
    // Room for a few rows only: a later save fails as on a full disk, and the
    // database then rolls the file's transaction back on its own.
    std::vector<TVantorelEintrag> entries;
    for (int i = 0; i < 30; ++i) {
        TVantorelEintrag e = Flight(QStringLiteral("F%1").arg(i, 2, 10, QChar(u'0')), 5, 8, i);
        // 3000 characters of x, w or v in turn make each row large, so a few rows use up the spare
        // pages.
        e.Notizen = QString(3000, QChar(u'x' - (i % 3)));
        entries.push_back(e);
    }
    WriteQlv(lb.Import("0_vorher.qlv"), {Flight("Vorher", 4)});
    WriteQlv(lb.Import("a.qlv"), entries);
    WriteQlv(lb.Import("b.qlv"), {Flight("Danach", 6)});
    // Only 0_vorher.qlv is imported first, so the page count below already includes its row.
    lb.v.DoImport(TOnChangeImportRec(), lb.Import("0_vorher.qlv"));
    DbQuery pages(lb.Connection());
    pages.SetSQL(QStringLiteral("PRAGMA page_count"));
    pages.Open();
    const qint64 pageCount = pages.Fields(0).AsInteger();
    pages.Close();
    // The database may grow by at most eight pages beyond its present size.
    lb.Exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pageCount + 8));

    const TImportRec rec = lb.Run();

    EXPECT_FALSE(rec.Fertig);
    // The run stops with SQLite's own message.
    EXPECT_EQ(Lines(rec).last(), kError + "database or disk is full");
    // Not saved behind the lost transaction's back, not counted as duplicates.
    EXPECT_EQ(lb.Pilots(), QStringList{"Vorher"});
    EXPECT_EQ(rec.AnzahlDuplikate, 0);
    // One message for the one failed save.
    EXPECT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join(" | ").toStdString();
    EXPECT_FALSE(lb.Connection().InTransaction());
    EXPECT_EQ(IntegrityCheck(lb.Connection()), QStringLiteral("ok"));
    EXPECT_EQ(lb.ImportFiles(), (QStringList{"a.qlv", "b.qlv"}));
    EXPECT_EQ(lb.BackupFiles(), QStringList{"0_vorher.qlv"});

    // Room again: the file that did not get in comes in whole.
    lb.Exec(QStringLiteral("PRAGMA max_page_count = 1000000000"));
    EXPECT_TRUE(lb.Run().Fertig);
    const QStringList pilots = lb.Pilots();
    // 32 rows: Vorher, the 30 flights of a.qlv and Danach.
    EXPECT_EQ(pilots.size(), 32);
    EXPECT_EQ(pilots.first(), QStringLiteral("Vorher"));
    EXPECT_EQ(pilots.last(), QStringLiteral("Danach"));
    EXPECT_EQ(pilots.count("F29"), 1);
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
}

// --- archives that are damaged or made to do harm ----------------------------

TEST_F(ImportRun, ArchiveEntriesThatCannotBeExtractedAreSkipped)
{
    struct Case {
        const char *name;
        ZipPart bad;    // its file holds the flight "Weg"
        QString reason; // end of the protocol line
    };
    QTemporaryDir scratch;
    const QString good = QDir(scratch.path()).filePath("gut.qlv");
    const QString lost = QDir(scratch.path()).filePath("weg.qlv");
    WriteQlv(good, {Flight("Gut", 5, 9)});
    WriteQlv(lost, {Flight("Weg", 5, 11)});
    // 300 characters plus the extension, longer than a file name may be on common Linux file
    // systems; the reason in the line is the system's message.
    const QString longName = QString(300, QChar(u'n')) + QStringLiteral(".qlv");
    const std::vector<Case> cases = {
        {"name too long", {longName, lost}, longName + QStringLiteral(": File name too long")},
        {"checksum wrong",
         {QStringLiteral("crc.qlv"), lost, 0, -1, true},
         QStringLiteral("crc.qlv: CRC error")},
        {"more data than the archive says",
         {QStringLiteral("mehr.qlv"), lost, 0, 100},
         QStringLiteral("mehr.qlv: mehr Daten als angegeben")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        // The bad entry comes first and the good one after it, so a failed entry must not stop the
        // rest of the archive.
        WriteZip(one.Import("paket.zip"), {c.bad, {QStringLiteral("gut.qlv"), good}});
        WriteQlv(one.Import("danach.qlv"), {Flight("Danach", 6)});
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));

        const TImportRec rec = one.Run();

        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
        EXPECT_TRUE(Lines(rec).contains(kUnpackError + QStringLiteral("paket.zip: ") + c.reason))
            << rec.Protokoll.toStdString();
        EXPECT_EQ(one.Pilots(), (QStringList{"Gut", "Danach"}));
        EXPECT_EQ(one.SiteNames(), QStringList{"Wiese"});
        EXPECT_TRUE(one.ImportFiles().isEmpty());
        EXPECT_EQ(one.BackupFiles(),
                  (QStringList{"Vantorel_Orte.qlw", "danach.qlv", "gut.qlv", "paket.zip"}));
        EXPECT_TRUE(one.ZipFiles().isEmpty()) << one.ZipFiles().join(" ").toStdString();
    }
}

// Every file below the folder, as paths relative to it.
QStringList FilesBelow(const QString &folder)
{
    // Files of subfolders are included as well, such as those in the backup and ZIP folders inside
    // the import folder.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return Sorted(files);
}

TEST_F(ImportRun, RefusedArchiveEntriesAreDeletedAndNamedByArchiveAndEntry)
{
    struct Case {
        const char *name;
        ZipPart entry;
        QString line; // the whole line, or its start up to the reader's reason
        bool whole;
    };
    QTemporaryDir scratch;
    const QString text = QDir(scratch.path()).filePath("notizen.txt");
    ASSERT_TRUE(WriteTestFile(text, "Notizen vom Flugtag\r\n"));
    const QString foreign = QDir(scratch.path()).filePath("fremd.xml");
    ASSERT_TRUE(WriteTestFile(foreign, "<?xml version=\"1.0\"?><Eintrag><PilotenName>X</PilotenName></Eintrag>"));
    const QString cut = QDir(scratch.path()).filePath("halb.qlv");
    WriteQlv(cut, {Flight("Halb", 5, 9), Flight("Halb2", 5, 11)});
    ASSERT_TRUE(WriteTestFile(cut, ReadTestFile(cut).left(ReadTestFile(cut).size() / 2)));
    // 64 MiB of zeros stay under every size limit, so the entry is extracted and then refused as
    // no exchange file.
    const std::vector<Case> cases = {
        {"no XML", {QStringLiteral("notes.qlv"), text}, kError + QStringLiteral("paket.zip: notes.qlv: "), false},
        {"another XML file", {QStringLiteral("fremd.qlv"), foreign},
         QStringLiteral("paket.zip: fremd.qlv ist keine Vantoreldatei"), true},
        {"cut off", {QStringLiteral("halb.qlv"), cut}, kError + QStringLiteral("paket.zip: halb.qlv: "), false},
        {"many mebibytes of zeros", {QStringLiteral("nullen.qlv"), {}, 64},
         kError + QStringLiteral("paket.zip: nullen.qlv: "), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        // A PDF entry of no import kind rides along in each archive; nothing of it may remain.
        WriteZip(one.Import("paket.zip"), {c.entry, {QStringLiteral("bild.pdf"), text}});

        const TImportRec rec = one.Run();

        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
        const QStringList lines = Lines(rec);
        ASSERT_EQ(lines.size(), 4) << rec.Protokoll.toStdString();
        EXPECT_EQ(lines[1], kZipStage);
        if (c.whole)
            EXPECT_EQ(lines[2], c.line);
        else
            EXPECT_TRUE(lines[2].startsWith(c.line) && lines[2].size() > c.line.size()) << lines[2].toStdString();
        // Entries are named by archive and entry, never by their path in the ZIP folder.
        EXPECT_FALSE(rec.Protokoll.contains(one.v.ZipPath())) << rec.Protokoll.toStdString();
        EXPECT_TRUE(one.Pilots().isEmpty());
        // Only the archive itself survives, in the backup; the refused entry and the PDF are
        // deleted.
        EXPECT_EQ(FilesBelow(one.v.ImportPath()), QStringList{"Backup/paket.zip"});
    }
}

TEST_F(ImportRun, RefusedLeftoverOfACutShortRunIsDeleted)
{
    // A run cut short after the extraction left these: the good one is
    // imported, the other one goes.
    WriteQlv(QDir(lb.v.ZipPath()).filePath("alt.qlv"), {Flight("Alt")});
    ASSERT_TRUE(WriteTestFile(QDir(lb.v.ZipPath()).filePath("notes.qlv"), "Notizen vom Flugtag\r\n"));

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    const QStringList lines = Lines(rec);
    ASSERT_EQ(lines.size(), 4) << rec.Protokoll.toStdString();
    EXPECT_TRUE(lines[2].startsWith(kError + QStringLiteral("notes.qlv: "))) << lines[2].toStdString();
    EXPECT_FALSE(rec.Protokoll.contains(lb.v.ZipPath())) << rec.Protokoll.toStdString();
    EXPECT_EQ(lb.Pilots(), QStringList{"Alt"});
    // notes.qlv is deleted, not moved to the backup.
    EXPECT_EQ(FilesBelow(lb.v.ImportPath()), QStringList{"Backup/alt.qlv"});
}

TEST_F(ImportRun, EntryNameWithALeadingColonStaysInTheTemporaryFolder)
{
    QTemporaryDir scratch;
    const QString qlv = QDir(scratch.path()).filePath("x.qlv");
    WriteQlv(qlv, {Flight("Doppelpunkt")});
    // Qt reads a path that begins with a colon as a resource path. The entry still has to be
    // written into the ZIP folder and moved on under its own name.
    WriteZip(lb.Import("paket.zip"), {{QStringLiteral(":x.QLV"), qlv}});

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    EXPECT_EQ(lb.Pilots(), QStringList{"Doppelpunkt"});
    EXPECT_EQ(lb.BackupFiles(), (QStringList{":x.QLV", "paket.zip"}));
    EXPECT_FALSE(QFileInfo::exists(QDir(lb.dir.Path()).filePath(":x.QLV")));
    // Neither in the working folder nor in the current folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().absoluteFilePath(":x.QLV")));
}

TEST_F(ImportRun, ArchivesThatExpandTooFarAreRefused)
{
    struct Case {
        const char *name;
        std::vector<ZipPart> bombs;
        QString line;
        QStringList pilots; // the good entry's flight, unless the archive as a whole is refused
    };
    // The limits as the expected lines state them: 256 MiB for one entry and 1024 MiB for a whole
    // archive. Five entries of 250 MiB each pass the first limit but total 1250 MiB, so the whole
    // archive is refused and Gut stays out too. The lying entry is caught by the amount of data it
    // really holds.
    const std::vector<Case> cases = {
        {"one entry of a gibibyte",
         {{QStringLiteral("bombe.pdf"), {}, 1024}},
         QStringLiteral("paket.zip: bombe.pdf: entpackt größer als 256 MiB"),
         {"Gut"}},
        {"five entries of 250 MiB",
         {{QStringLiteral("b1.qlv"), {}, 250},
          {QStringLiteral("b2.qlv"), {}, 250},
          {QStringLiteral("b3.qlv"), {}, 250},
          {QStringLiteral("b4.qlv"), {}, 250},
          {QStringLiteral("b5.qlv"), {}, 250}},
         QStringLiteral("paket.zip: entpackt größer als 1024 MiB"),
         {}},
        {"a gibibyte that says one kibibyte",
         {{QStringLiteral("luege.qlv"), {}, 1024, 1024}},
         QStringLiteral("paket.zip: luege.qlv: mehr Daten als angegeben"),
         {"Gut"}},
    };
    QTemporaryDir scratch;
    const QString good = QDir(scratch.path()).filePath("gut.qlv");
    WriteQlv(good, {Flight("Gut")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        // The good entry comes first in every archive.
        std::vector<ZipPart> parts = {{QStringLiteral("gut.qlv"), good}};
        parts.insert(parts.end(), c.bombs.begin(), c.bombs.end());
        WriteZip(one.Import("paket.zip"), parts);
        // 2 << 20 is 2 MiB: the archive is small, only its content is large.
        EXPECT_LT(QFileInfo(one.Import("paket.zip")).size(), 2 << 20);
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));

        const TImportRec rec = one.Run();

        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
        EXPECT_TRUE(Lines(rec).contains(kUnpackError + c.line)) << rec.Protokoll.toStdString();
        EXPECT_EQ(one.Pilots(), c.pilots);
        EXPECT_EQ(one.SiteNames(), QStringList{"Wiese"});
        // Refused for what it holds: not tried again, and nothing of it stays.
        EXPECT_TRUE(one.ImportFiles().isEmpty());
        EXPECT_TRUE(one.BackupFiles().contains("paket.zip"));
        EXPECT_TRUE(one.ZipFiles().isEmpty()) << one.ZipFiles().join(" ").toStdString();
    }
}

// A small file system mounted over a folder for the lifetime of the object
// (needs root, as the server tests do).
class SmallDisk {
  public:
    SmallDisk(const QString &folder, int mebibytes) : fFolder(folder)
    {
        // mount returns 0 only when the tmpfs was mounted. Without root it fails, and the test
        // skips.
        fMounted =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=%1m").arg(mebibytes), QStringLiteral("tmpfs"),
                               folder}) == 0;
    }
    ~SmallDisk() { Unmount(); }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return fMounted; }
    void Unmount()
    {
        // umount -l detaches the file system even if files on it are still open.
        if (fMounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), fFolder});
        fMounted = false;
    }

  private:
    QString fFolder;
    bool fMounted = false;
};

TEST_F(ImportRun, FullDiskWhileExtractingKeepsTheArchiveWithTheSystemsReason)
{
    QTemporaryDir scratch;
    const QString qlv = QDir(scratch.path()).filePath("a.qlv");
    WriteQlv(qlv, {Flight("A")});
    // a.qlv first, then 24 MiB of zeros.
    WriteZip(lb.Import("paket.zip"),
             {{QStringLiteral("a.qlv"), qlv}, {QStringLiteral("gross.pdf"), {}, 24}});
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));
    // The small file system covers only the ZIP folder, so extracting runs out of room while the
    // database and the other folders are untouched.
    SmallDisk disk(lb.v.ZipPath(), 32);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";

    const TImportRec rec = lb.Run();

    EXPECT_FALSE(rec.Fertig);
    // The run stops with the system's reason, named by archive and entry.
    EXPECT_EQ(Lines(rec).last(), kError + "paket.zip: gross.pdf: No space left on device");
    // The archive stays for the next run, and so does the site file, which the stopped run never
    // reached.
    EXPECT_EQ(lb.ImportFiles(), (QStringList{"Vantorel_Orte.qlw", "paket.zip"}));
    // Extracted but not imported: it stays for the next run.
    EXPECT_EQ(lb.ZipFiles(), QStringList{"a.qlv"});

    // Room again: everything comes in.
    disk.Unmount();
    // Unmounting uncovers the original, empty ZIP folder. The a.qlv extracted onto the tmpfs went
    // with it, so this run extracts the archive again.
    const TImportRec next = lb.Run();
    EXPECT_TRUE(next.Fertig) << next.Protokoll.toStdString();
    EXPECT_EQ(lb.Pilots(), QStringList{"A"});
    EXPECT_EQ(lb.SiteNames(), QStringList{"Wiese"});
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    EXPECT_TRUE(lb.ZipFiles().isEmpty());
}

// --- another thread's save during an import ------------------------------------

TEST_F(ImportRun, SaveFromAnotherThreadWaitsForTheFilesTransaction)
{
    // The file's second entry makes the database give the file up.
    WriteQlv(lb.Import("a.qlv"), {Flight("N1", 5, 9), Flight("N2", 5, 11)});
    lb.Exec(QStringLiteral(
        "CREATE TRIGGER kaputt BEFORE INSERT ON tbVantorel WHEN NEW.PilotenName = 'N2' "
        "BEGIN SELECT RAISE(ROLLBACK, 'Platte kaputt'); END"));
    TVantorelEintrag signIn = Flight("Anmeldung", 7);
    // started is atomic because the main thread spins on it; saved is read only after join.
    std::atomic<bool> started = false;
    bool saved = false;
    std::thread window;

    lb.v.DoImport(
        [&](const TImportRec &rec) {
            // N1 is saved: the file's transaction is open.
            if (rec.vonDatum > 0 && !window.joinable()) {
                window = std::thread([&] {
                    started = true;
                    saved = lb.v.SaveEintrag(signIn, false);
                });
                // Waits until the thread has begun its save, then gives the save time to finish if
                // it did not wait.
                while (!started)
                    QThread::yieldCurrentThread();
                QThread::msleep(200); // time enough for a save that does not wait
            }
        },
        QString());
    ASSERT_TRUE(window.joinable());
    // The thread ends once its save went through, which the test expects only after the import has
    // given up the file's transaction.
    window.join();

    EXPECT_TRUE(saved);
    // Only the sign-in remains: N1 went with the rolled-back transaction, and the sign-in was not
    // rolled back along with it.
    EXPECT_EQ(lb.Pilots(), QStringList{"Anmeldung"});
    EXPECT_EQ(lb.ImportFiles(), QStringList{"a.qlv"});
    EXPECT_FALSE(lb.Connection().InTransaction());
    EXPECT_EQ(IntegrityCheck(lb.Connection()), QStringLiteral("ok"));
}

TEST_F(ImportRun, SaveOnTheMainThreadDuringAWorkersImportWaitsWithoutDeadlock)
{
    // The import runs on a worker, as from the import page; the window saves
    // a sign-in as soon as the first entry of a big file is in. The worker
    // must not wait for the window while the window waits for the file.
    std::vector<TVantorelEintrag> many;
    for (int i = 0; i < 1500; ++i)
        many.push_back(
            Flight(QStringLiteral("W%1").arg(i, 4, 10, QChar(u'0')), 5, 6 + i / 60, i % 60));
    WriteQlv(lb.Import("a.qlv"), many);
    ASSERT_TRUE(SlowDownSaves(lb.Connection(), 1)); // reports come while the file is imported
    TVantorelEintrag signIn = Flight("Anmeldung", 7);
    bool saved = false;
    std::atomic<bool> finished = false;
    std::vector<TImportRec> reports;

    std::thread worker([&] {
        lb.v.DoImport(
            [&](const TImportRec &rec) {
                reports.push_back(rec);
                // One save, at the first report that shows a saved entry and is not the last.
                if (rec.vonDatum > 0 && !saved && !rec.Fertig) {
                    saved = lb.v.SaveEintrag(signIn, false);
                }
            },
            QString());
        finished = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Keeps the main thread's event loop turning for up to two minutes, so anything sent to it
    // while the worker runs is handled.
    while (!finished && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    // Handles events posted at the very end as well.
    QCoreApplication::processEvents();

    ASSERT_TRUE(finished);
    EXPECT_TRUE(saved);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().Fertig);
    EXPECT_EQ(reports.back().AnzahlEintraege, 1500);
    // 1500 entries from the file plus the sign-in.
    EXPECT_EQ(lb.Pilots().size(), 1501);
    EXPECT_EQ(lb.Pilots().count("Anmeldung"), 1);
}

// --- a process killed in the middle of an import ------------------------------

#ifdef IMPORT_PROBE
TEST_F(ImportRun, KilledImportLeavesAConsistentLogbook)
{
    struct Case {
        const char *name;
        QStringList probeArgs;
    };
    const std::vector<Case> cases = {
        {"held in a progress report", {"--hold", "--small-cache"}},
        {"killed while saving", {"--small-cache"}},
        {"killed while saving, normal cache", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        const QString importDir = QDir(work.path()).filePath("Import");
        // A big file of 4000 flights with long notes, so the kill can land while it is being
        // saved.
        const int bigCount = 4000;
        {
            // The installation is made once by the facade, then left.
            InFolder in(work.path());
            TVantorel v;
            ASSERT_TRUE(v.HasDBConnection());
            WriteQlv(QDir(v.ImportPath()).filePath("a_klein.qlv"), {Flight("Klein1", 4), Flight("Klein2", 4, 11)});
            std::vector<TVantorelEintrag> big;
            for (int i = 0; i < bigCount; ++i) {
                // 300 starts an hour from 6:00 on day 5, plus i seconds, so no two starts are
                // equal; each flight lasts 600 seconds.
                TVantorelEintrag e = FlightFromTo(QStringLiteral("Gross%1").arg(i), At(5, 6 + i / 300, 0) + i / 86400.0, 0);
                e.Ende = e.Start + 600 / 86400.0;
                e.Notizen = QStringLiteral("Notiz %1 ").arg(i).repeated(20);
                big.push_back(e);
            }
            WriteQlv(QDir(v.ImportPath()).filePath("b_gross.qlv"), big);
        }

        QProcess probe;
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        // The probe imports the work folder, with the case's options appended to the common ones.
        probe.start(QStringLiteral(IMPORT_PROBE), QStringList{work.path(), "--after", "200", "--slow", "1"} + c.probeArgs);
        ASSERT_TRUE(probe.waitForStarted());
        QByteArray out;
        // Reads standard output until the probe prints MIDWAY or stops running; each wait lasts at
        // most a minute.
        while (!out.contains("MIDWAY") && probe.state() == QProcess::Running)
            if (probe.waitForReadyRead(60000))
                out += probe.readAllStandardOutput();
        ASSERT_TRUE(out.contains("MIDWAY")) << out.toStdString() << probe.readAllStandardError().toStdString();
        probe.kill(); // SIGKILL
        ASSERT_TRUE(probe.waitForFinished(60000));
        out += probe.readAllStandardOutput();

        // The next start of the program on that folder.
        InFolder in(work.path());
        TVantorel v;
        ASSERT_TRUE(v.HasDBConnection());
        EXPECT_EQ(IntegrityCheck(v.DBManager().Connection()), QStringLiteral("ok"));
        DbQuery q(v.DBManager().Connection());
        q.SetSQL(QStringLiteral("select count(*) from tbVantorel where PilotenName like 'Gross%'"));
        q.Open();
        const qint64 bigRows = q.Fields(0).AsInteger();
        q.Close();
        q.SetSQL(QStringLiteral("select count(*) from tbVantorel where PilotenName like 'Klein%'"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 2) << "the file before was committed";
        q.Close();
        // The file's rows are there all or not at all.
        EXPECT_TRUE(bigRows == 0 || bigRows == bigCount) << bigRows << " rows; probe said: " << out.toStdString();
        std::printf("[ %s ] rows of the killed file: %lld of %d; probe: %s\n", c.name,
                    static_cast<long long>(bigRows), bigCount, out.simplified().constData());
        // Killed inside the file's transaction: the file stays for the next run.
        EXPECT_EQ(bigRows, 0);
        EXPECT_EQ(FilesIn(importDir), QStringList{"b_gross.qlv"});
        EXPECT_EQ(FilesIn(v.BackupPath()), QStringList{"a_klein.qlv"});
        // The logbook takes new entries; a journal left by the killed
        // process that held nothing is gone with the first write.
        TVantorelEintrag later = Flight("Spaeter", 7);
        EXPECT_TRUE(v.SaveEintrag(later, false));
        EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath("Vantorel.db-journal")));
    }
}

TEST_F(ImportRun, KilledAtRandomMomentsLosesAndDoublesNothing)
{
    // An installation with loose exchange files, an archive of exchange
    // files and a site file in its import folder, copied for every kill.
    QTemporaryDir original;
    QStringList expected;
    // Six files of 120 flights each, three loose and three inside the archive: 720 names in all.
    const int perFile = 120;
    {
        InFolder in(original.path());
        TVantorel v;
        ASSERT_TRUE(v.HasDBConnection());
        QTemporaryDir scratch;
        QStringList packed;
        for (int f = 0; f < 6; ++f) {
            std::vector<TVantorelEintrag> entries;
            for (int i = 0; i < perFile; ++i) {
                // Names like F2-005, and each file on a day of its own.
                entries.push_back(Flight(QStringLiteral("F%1-%2").arg(f).arg(i, 3, 10, QChar(u'0')),
                                         4 + f, 6 + i / 60, i % 60));
                expected << entries.back().Pilot;
            }
            const QString name = QStringLiteral("datei%1.qlv").arg(f);
            if (f < 3) {
                WriteQlv(PathInFolder(v.ImportPath(), name), entries);
            } else {
                packed << QDir(scratch.path()).filePath(name);
                WriteQlv(packed.last(), entries);
            }
        }
        QString archive = PathInFolder(v.ImportPath(), QStringLiteral("paket.zip"));
        ASSERT_TRUE(ZipExportFiles(archive, packed, true));
        QStringList sites;
        for (int i = 0; i < 10; ++i)
            sites << QStringLiteral("Gelaende%1").arg(i);
        ASSERT_TRUE(WriteTestFile(PathInFolder(v.ImportPath(), QStringLiteral("Vantorel_Orte.qlw")),
                                  OrteFile(sites)));
    }
    // Sorted to compare with the pilots read back in name order.
    expected.sort();

    // Checks a folder after one clean run: every entry and site once.
    auto checkAfterCleanRun = [&](const QString &folder, const QString &what) {
        SCOPED_TRACE(what.toStdString());
        InFolder in(folder);
        TVantorel v;
        ASSERT_TRUE(v.HasDBConnection());
        EXPECT_EQ(IntegrityCheck(v.DBManager().Connection()), QStringLiteral("ok"));
        TImportRec last;
        // One full run over whatever the killed process left behind.
        v.DoImport([&](const TImportRec &rec) { last = rec; }, QString());
        EXPECT_TRUE(last.Fertig) << last.Protokoll.toStdString();
        DbQuery q(v.DBManager().Connection());
        q.SetSQL(QStringLiteral("select PilotenName from tbVantorel order by PilotenName"));
        q.Open();
        QStringList pilots;
        for (q.First(); !q.Eof(); q.Next())
            pilots << q.Fields(0).AsString();
        q.Close();
        // Every name exactly once: nothing was lost and nothing doubled.
        EXPECT_EQ(pilots.size(), expected.size());
        EXPECT_TRUE(pilots == expected)
            << "first difference at "
            << std::mismatch(pilots.begin(), pilots.end(), expected.begin(), expected.end()).first -
                   pilots.begin();
        QStringList sites;
        for (const auto &ort : v.ListOrte())
            sites << ort->OrtsName();
        EXPECT_EQ(sites.size(), 10) << sites.join(" ").toStdString();
        EXPECT_EQ(IntegrityCheck(v.DBManager().Connection()), QStringLiteral("ok"));
        EXPECT_TRUE(FilesIn(v.ImportPath()).isEmpty())
            << FilesIn(v.ImportPath()).join(" ").toStdString();
        EXPECT_TRUE(FilesIn(v.ZipPath()).isEmpty()) << FilesIn(v.ZipPath()).join(" ").toStdString();
    };

    // How long an undisturbed run of the probe takes, start-up included.
    auto startProbe = [](QProcess &probe, const QString &folder) {
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.setStandardOutputFile(QProcess::nullDevice());
        // The output goes to the null device and error output is shown, so the probe never blocks
        // on a full pipe.
        probe.start(QStringLiteral(IMPORT_PROBE),
                    {folder, QStringLiteral("--after"), QStringLiteral("100000")});
        return probe.waitForStarted();
    };
    qint64 whole = 0;
    {
        QTemporaryDir work;
        CopyFolder(original.path(), work.path());
        QProcess probe;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(startProbe(probe, work.path()));
        ASSERT_TRUE(probe.waitForFinished(120000));
        // The time until exit becomes the range the random kill moments are drawn from.
        whole = clock.elapsed();
        ASSERT_EQ(probe.exitCode(), 0);
        checkAfterCleanRun(work.path(), QStringLiteral("undisturbed"));
    }

    // The seed is printed so a failing sequence of moments can be repeated.
    const unsigned seed = std::random_device()();
    std::printf("[ kills ] seed %u, an undisturbed run takes %lld ms\n", seed,
                static_cast<long long>(whole));
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(0, whole);
    int kills = 0;
    // Up to 60 tries for 20 kills; a try whose probe finishes before its moment doesn't count.
    for (int attempt = 0; kills < 20 && attempt < 60; ++attempt) {
        QTemporaryDir work;
        CopyFolder(original.path(), work.path());
        QProcess probe;
        const qint64 at = moment(random);
        ASSERT_TRUE(startProbe(probe, work.path()));
        // Waits at most the chosen number of milliseconds; true means the probe ended first.
        if (probe.waitForFinished(static_cast<int>(at)))
            continue; // done before the moment came
        probe.kill(); // SIGKILL
        ASSERT_TRUE(probe.waitForFinished(60000));
        ++kills;
        checkAfterCleanRun(work.path(), QStringLiteral("killed after %1 ms").arg(at));
        // Stops at the first failing folder so its messages aren't buried under later ones.
        if (HasFailure())
            break;
    }
    EXPECT_EQ(kills, 20);
}
#endif

} // namespace
