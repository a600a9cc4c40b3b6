// The facade's import run: stages, protocol, counters, backup naming, and
// what stays where when a file, an archive or the database fails.
#include "DbConnection.h"
#include "DbQuery.h"
#include "SprachenLib.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kStart = QStringLiteral("Datei Import startet...");
const QString kEnd = QStringLiteral("Import beendet.");
const QString kQlvStage = QStringLiteral("Importiere QLV Dateien...");
const QString kZipStage = QStringLiteral("Importiere QLV Dateien aus ZIP-Archiv...");
const QString kStammStage = QStringLiteral("Importiere Stammdaten ...");
const QString kStammFile = QStringLiteral("Importiere Stammdaten Dateien...");
const QString kError = QStringLiteral("Fehler beim Import: ");
const QString kMoveError = QStringLiteral("Fehler beim Datei verschieben: ");

const QString kOrteHeading = QStringLiteral("Bezeichnung;Strasse;Plz;Ort;Latitude;Longitude;");

TDateTime At(int day, int hour, int minute)
{
    return EncodeDateTime(2025, 5, day, hour, minute, 0);
}

// A flight as the sign-in writes it, on a day of May 2025.
TVantorelEintrag FlightFromTo(const QString &pilot, TDateTime start, TDateTime ende)
{
    TVantorelEintrag e;
    e.SteuererID = 7;
    e.ModellID = 8;
    e.OrtID = 9;
    e.Pilot = pilot;
    e.Start = start;
    e.Ende = ende;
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
    return FlightFromTo(pilot, At(day, hour, minute), At(day, hour, minute + 20));
}

// Makes a folder the current one while it lives: the database manager and the
// facade work in the current folder.
class InFolder {
public:
    explicit InFolder(const QString &path) : fOld(QDir::currentPath()) { QDir::setCurrent(path); }
    ~InFolder() { QDir::setCurrent(fOld); }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

private:
    QString fOld;
};

// Another installation's exchange file, written by the real exporter from
// its own logbook.
void WriteQlv(const QString &path, std::vector<TVantorelEintrag> entries)
{
    QTemporaryDir peer;
    InFolder in(peer.path());
    TVantorelDBManager db;
    ASSERT_TRUE(db.HasConnection());
    DbTransaction transaction(db.Connection());
    for (TVantorelEintrag &e : entries)
        ASSERT_TRUE(e.Save(db.tbVantorel()));
    transaction.Commit();
    TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
    cursor.SetOrder(QStringLiteral("order by Start, PilotenName"));
    TVantorelExporter exporter(peer.path(), peer.path());
    ASSERT_TRUE(exporter.ExportAsXML(cursor, path, false)) << path.toStdString();
}

// A site file in the writer's layout, one row per name.
QByteArray OrteFile(const QStringList &names)
{
    QByteArray text = kOrteHeading.toUtf8() + "\r\n";
    for (const QString &name : names)
        text += "\"" + name.toUtf8() + "\";\"Weg 1\";\"12345\";\"Hausen\";\"0\";\"0\";\r\n";
    return text;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList FilesIn(const QString &folder)
{
    return Sorted(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System));
}

QStringList Lines(const TImportRec &rec)
{
    return rec.Protokoll.split(kCrLf);
}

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

// One installation in a fresh working folder; every progress record the run
// hands over is kept.
struct Logbook {
    TempWorkDir dir;
    TVantorel v;
    std::vector<TImportRec> seen;

    TOnChangeImportRec Receiver()
    {
        return [this](const TImportRec &rec) { seen.push_back(rec); };
    }
    TImportRec Run(const QString &file = {})
    {
        seen.clear();
        v.DoImport(Receiver(), file);
        return seen.empty() ? TImportRec() : seen.back();
    }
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
    GermanFormats german;
    RecordingDialogs dialogs;
    Logbook lb;
};

// --- the run and its protocol ------------------------------------------------

TEST_F(ImportRun, EmptyImportFolderGivesTwoLinesAndFinishes)
{
    const TImportRec rec = lb.Run();

    EXPECT_EQ(rec.Protokoll, kStart + kCrLf + kEnd);
    EXPECT_TRUE(rec.Fertig);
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
    for (int day = 0; day < pilots.size(); ++day) {
        WriteQlv(lb.Import("a.qlv"), {Flight(pilots[day], 5 + day)});
        const TImportRec rec = lb.Run();
        EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    }

    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"a.qlv", "a_1.qlv", "a_2.qlv"}));
    EXPECT_TRUE(ReadTestFile(lb.Backup("a.qlv")).contains("Erster"));
    EXPECT_TRUE(ReadTestFile(lb.Backup("a_1.qlv")).contains("Zweiter"));
    EXPECT_TRUE(ReadTestFile(lb.Backup("a_2.qlv")).contains("Dritter"));
    EXPECT_EQ(lb.Pilots(), pilots);
}

TEST_F(ImportRun, MasterDataBackupIsReplacedByTheNewerFile)
{
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));
    EXPECT_EQ(lb.Run().AnzahlOrte, 1);
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Hang"})));
    const TImportRec rec = lb.Run();

    EXPECT_EQ(rec.AnzahlOrte, 1);
    EXPECT_EQ(Lines(rec).last(), QStringLiteral("1 Ort wurde importiert!"));
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    EXPECT_EQ(lb.BackupFiles(), QStringList{"Vantorel_Orte.qlw"});
    EXPECT_EQ(ReadTestFile(lb.Backup("Vantorel_Orte.qlw")), OrteFile({"Hang"}));
    EXPECT_EQ(lb.SiteNames(), (QStringList{"Hang", "Wiese"}));

    // The same file once more: nothing new, no summary line.
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Hang"})));
    const TImportRec again = lb.Run();
    EXPECT_EQ(again.AnzahlOrte, 0);
    EXPECT_EQ(again.Protokoll, kStart + kCrLf + kStammStage + kCrLf + kEnd);
    EXPECT_EQ(lb.BackupFiles(), QStringList{"Vantorel_Orte.qlw"});
}

TEST_F(ImportRun, SingleFileRunsAndWholeFolderRuns)
{
    struct Case {
        const char *argument; // a name in the import folder, or empty
        QStringList lines;
        QStringList pilots;
        QStringList importLeft;
        QStringList backup;
        QStringList sites;
        qint32 files;
    };
    const QString oneSite = QStringLiteral("1 Ort wurde importiert!");
    const std::vector<Case> cases = {
        {"x.QLV", {kStart, kQlvStage, kStammStage, kEnd, oneSite}, {"X"}, {"Orte.qlw", "y.qlv", "z.zip"},
         {"Vantorel_Orte.qlw", "x.QLV"}, {"Wiese"}, 2},
        {"z.zip", {kStart, kQlvStage, kZipStage, kStammStage, kEnd, oneSite}, {"W", "X", "Y"}, {"Orte.qlw"},
         {"Vantorel_Orte.qlw", "w.qlv", "x.QLV", "y.qlv", "z.zip"}, {"Wiese"}, 4},
        {"", {kStart, kQlvStage, kZipStage, kStammStage, kEnd, oneSite}, {"W", "X", "Y"}, {"Orte.qlw"},
         {"Vantorel_Orte.qlw", "w.qlv", "x.QLV", "y.qlv", "z.zip"}, {"Wiese"}, 4},
        {"notizen.txt", {kStart, kQlvStage, kZipStage, kStammStage, kEnd, oneSite}, {"W", "X", "Y"},
         {"Orte.qlw"}, {"Vantorel_Orte.qlw", "w.qlv", "x.QLV", "y.qlv", "z.zip"}, {"Wiese"}, 4},
        // A master-data file without a known kind is moved and imports nothing.
        {"Orte.qlw", {kStart, kStammFile, kStammStage, kEnd, oneSite}, {}, {"x.QLV", "y.qlv", "z.zip"},
         {"Orte.qlw", "Vantorel_Orte.qlw"}, {"Wiese"}, 2},
        {"Vantorel_Orte.qlw", {kStart, kStammFile, kEnd, oneSite}, {}, {"Orte.qlw", "x.QLV", "y.qlv", "z.zip"},
         {"Vantorel_Orte.qlw"}, {"Wiese"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        Logbook one;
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
        ASSERT_TRUE(one.v.HasNewImportFiles());

        const QString argument = *c.argument ? one.Import(QString::fromLatin1(c.argument)) : QString();
        const TImportRec rec = one.Run(argument);

        EXPECT_TRUE(rec.Fertig);
        EXPECT_EQ(Lines(rec), c.lines);
        EXPECT_EQ(one.Pilots(), c.pilots);
        EXPECT_EQ(one.ImportFiles(), Sorted(c.importLeft + QStringList{"notizen.txt"}));
        EXPECT_EQ(one.BackupFiles(), Sorted(c.backup));
        EXPECT_EQ(one.SiteNames(), c.sites);
        EXPECT_EQ(rec.AnzahlDateien, c.files);
        EXPECT_TRUE(one.ZipFiles().isEmpty());
        EXPECT_EQ(rec.maxEintraege, 0);
    }
}

TEST_F(ImportRun, UnknownMasterDataNameStaysInTheImportFolder)
{
    ASSERT_TRUE(WriteTestFile(lb.Import("Orte.qlw"), OrteFile({"Hang"})));
    EXPECT_TRUE(lb.v.HasNewImportFiles());

    const TImportRec rec = lb.Run();

    EXPECT_EQ(rec.Protokoll, kStart + kCrLf + kEnd);
    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(lb.ImportFiles(), QStringList{"Orte.qlw"});
    EXPECT_TRUE(lb.v.HasNewImportFiles());
    EXPECT_TRUE(lb.SiteNames().isEmpty());
}

TEST_F(ImportRun, ArchiveImportsItsExchangeFilesOnly)
{
    QTemporaryDir scratch;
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
    // Left over from an earlier run: gone before the extraction, never
    // imported; a subfolder stays.
    WriteQlv(QDir(lb.v.ZipPath()).filePath("alt.qlv"), {Flight("Alt")});
    QDir(lb.v.ZipPath()).mkdir("unter");
    const int modelsBefore = lb.v.ListFlugmodelle().Count();

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(Lines(rec), (QStringList{kStart, kZipStage, kEnd}));
    EXPECT_EQ(lb.Pilots(), (QStringList{"A", "B"}));
    EXPECT_EQ(rec.AnzahlEintraege, 2);
    EXPECT_EQ(rec.AnzahlModelle, 0);
    EXPECT_EQ(lb.v.ListFlugmodelle().Count(), modelsBefore);
    EXPECT_TRUE(lb.ImportFiles().isEmpty());
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"e.qlv", "paket.zip"}));
    EXPECT_TRUE(lb.ZipFiles().isEmpty());
    EXPECT_TRUE(QFileInfo(QDir(lb.v.ZipPath()).filePath("unter")).isDir());
}

TEST_F(ImportRun, TemporaryFolderIsEmptiedOfHiddenFilesToo)
{
    QTemporaryDir scratch;
    const QString visible = QDir(scratch.path()).filePath("e.qlv");
    const QString hidden = QDir(scratch.path()).filePath(".versteckt.qlv");
    WriteQlv(visible, {Flight("A")});
    WriteQlv(hidden, {Flight("H")});
    QString archive = lb.Import("paket.zip");
    QStringList packed = {visible, hidden};
    ASSERT_TRUE(ZipExportFiles(archive, packed, true));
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
        const QString name = QString(evil[i].size() - 4, QChar(u'a' + i)) + QStringLiteral(".qlv");
        packed << QDir(scratch.path()).filePath(name);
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
        ASSERT_EQ(bytes.count(names[i].toLatin1()), 2) << "local and central header";
        bytes.replace(names[i].toLatin1(), evil[i].toLatin1());
    }
    ASSERT_TRUE(WriteTestFile(lb.Import("boese.zip"), bytes));

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig) << rec.Protokoll.toStdString();
    EXPECT_EQ(lb.Pilots(), (QStringList{"P0", "P1", "P2"}));
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(QDir(lb.dir.Path()).filePath("rel.qlv")));
    EXPECT_FALSE(QFile::exists(lb.Import("rel.qlv")));
    EXPECT_EQ(lb.BackupFiles(), Sorted({"boese.zip", "rel.qlv", QFileInfo(outside).fileName(), "tief.qlv"}));
    EXPECT_TRUE(lb.ZipFiles().isEmpty());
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
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Piloten.qlw"), "Name;VorName;hatSchulungsnachweis;\r\n\"Huber\";\"Anna\";\"True\";\r\n"));

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(rec.AnzahlDateien, 6);
    EXPECT_EQ(rec.AnzahlEintraege, 5);
    EXPECT_EQ(rec.AnzahlPiloten, 1);
    EXPECT_EQ(Lines(rec).last(), QStringLiteral("1 Pilot wurde importiert!"));
    // (files begun, files of the stage) as the reports showed them.
    std::vector<std::pair<qint32, qint32>> progress;
    qint32 lastEntries = 0;
    for (const TImportRec &r : lb.seen) {
        const std::pair<qint32, qint32> p{r.AnzahlDateien, r.maxDateien};
        if (progress.empty() || progress.back() != p)
            progress.push_back(p);
        EXPECT_GE(r.AnzahlEintraege, lastEntries);
        lastEntries = r.AnzahlEintraege;
        EXPECT_EQ(r.maxEintraege, 0);
    }
    const std::vector<std::pair<qint32, qint32>> expected = {{0, 0}, {1, 2}, {2, 2}, {3, 1},
                                                             {4, 1}, {5, 1}, {6, 1}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(lb.Pilots(), (QStringList{"A", "B", "C", "D", "E"}));
}

TEST_F(ImportRun, CompletionCountsUnderErgaenzungenAndWidensTheRange)
{
    TVantorelEintrag open = FlightFromTo("Offen", At(3, 10, 0), 0);
    TVantorelEintrag closed = Flight("Fertig", 5, 9);
    ASSERT_TRUE(lb.v.SaveEintrag(open, false));
    ASSERT_TRUE(lb.v.SaveEintrag(closed, false));

    TVantorelEintrag completing = FlightFromTo("Offen", At(3, 10, 0), At(3, 12, 30));
    completing.Notizen = QStringLiteral("nachgetragen");
    WriteQlv(lb.Import("a.qlv"), {completing, Flight("Fertig", 5, 9), Flight("Neu", 4, 8),
                                  FlightFromTo("Spaet", At(6, 23, 30), At(7, 0, 10))});

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(rec.AnzahlEintraege, 4);
    EXPECT_EQ(rec.Ergaenzungen, 1);
    EXPECT_EQ(rec.AnzahlDuplikate, 1);
    EXPECT_EQ(rec.vonDatum, EncodeDate(2025, 5, 3)) << "the completion's start day";
    EXPECT_EQ(rec.bisDatum, EncodeDate(2025, 5, 7)) << "the end day, not the start day";
    EXPECT_EQ(Lines(rec), (QStringList{kStart, kQlvStage, kEnd,
                                       "1 Duplikat war vorhanden und wurde nicht importiert!",
                                       "1 Eintrag war vorhanden und wurde um die Endzeit ergänzt!"}));
    EXPECT_EQ(lb.Pilots(), (QStringList{"Offen", "Neu", "Fertig", "Spaet"}));
    TVantorelEintrag *row = lb.v.GetEintrag(open.ID());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Ende, At(3, 12, 30));
    EXPECT_EQ(row->Notizen, QStringLiteral("nachgetragen"));
    EXPECT_FALSE(row->wurdeImportiert());
    // Imported entries never enter the cache: only the one read just now.
    EXPECT_EQ(lb.v.Eintraege().Count(), 1);
}

TEST_F(ImportRun, SummaryLinesForMoreThanOne)
{
    std::vector<TVantorelEintrag> file;
    for (int i = 0; i < 3; ++i) {
        TVantorelEintrag stored = Flight(QStringLiteral("D%1").arg(i), 5, 8 + i);
        ASSERT_TRUE(lb.v.SaveEintrag(stored, false));
        file.push_back(Flight(QStringLiteral("D%1").arg(i), 5, 8 + i));
    }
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
            Sprachmanager().SetLanguage(c.language);
            const TImportRec rec = book.Run();
            FreeSprachmanager();
            const QStringList lines = Lines(rec);
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.stammStage))) << rec.Protokoll.toStdString();
            const QString completion =
                QString::number(count) + u' ' + QString::fromUtf8(count == 1 ? c.completion : c.completions);
            EXPECT_TRUE(lines.contains(completion)) << rec.Protokoll.toStdString();
        }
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
    ASSERT_TRUE(WriteTestFile(lb.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese", "Hang", "wiese "})));

    const TImportRec rec = lb.Run();

    EXPECT_EQ(rec.AnzahlOrte, 1);
    EXPECT_EQ(Lines(rec).last(), QStringLiteral("1 Ort wurde importiert!"));
    // The last row of the two equal ones is the one saved.
    EXPECT_EQ(lb.SiteNames(), (QStringList{"Hang", "wiese "}));
    DbQuery q(lb.Connection());
    q.SetSQL(QStringLiteral("select count(*) from tbOrte"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
}

TEST_F(ImportRun, ForeignXmlFileIsNamedInTheProtocol)
{
    ASSERT_TRUE(WriteTestFile(lb.Import("fremd.qlv"), "<?xml version=\"1.0\"?><Eintrag><PilotenName>X</PilotenName></Eintrag>"));
    WriteQlv(lb.Import("gut.qlv"), {Flight("Gut")});

    const TImportRec rec = lb.Run();

    EXPECT_TRUE(rec.Fertig);
    EXPECT_EQ(Lines(rec), (QStringList{kStart, kQlvStage, "fremd.qlv ist keine Vantoreldatei", kEnd}));
    EXPECT_EQ(lb.Pilots(), QStringList{"Gut"});
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"fremd.qlv", "gut.qlv"}));
    // The line appears as soon as the file is done, not only at the end.
    bool seenEarly = false;
    for (const TImportRec &r : lb.seen)
        if (!r.Fertig && r.Protokoll.contains("ist keine Vantoreldatei"))
            seenEarly = true;
    EXPECT_TRUE(seenEarly);
}

// --- bad input and faults ------------------------------------------------------

TEST_F(ImportRun, FileThatCannotBeMovedIsReportedAndSkipped)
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
    ASSERT_EQ(lines.size(), 6) << rec.Protokoll.toStdString();
    EXPECT_EQ(lines[1], kQlvStage);
    EXPECT_TRUE(lines[2].startsWith(kMoveError)) << lines[2].toStdString();
    EXPECT_EQ(lines[3], kStammStage);
    EXPECT_TRUE(lines[4].startsWith(kMoveError)) << lines[4].toStdString();
    EXPECT_EQ(lines[5], kEnd);
    EXPECT_EQ(lb.Pilots(), QStringList{"B"});
    EXPECT_EQ(lb.ImportFiles(), (QStringList{"Vantorel_Orte.qlw", "a.qlv"}));
    EXPECT_EQ(lb.BackupFiles(), QStringList{"b.qlv"});
    EXPECT_TRUE(lb.SiteNames().isEmpty());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(" | ").toStdString();
}

TEST_F(ImportRun, MalformedExchangeFileEndsTheRunAndKeepsWhatCameBefore)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &)> damage;
    };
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
        TVantorelEintrag noted = Flight("B", 5, 10);
        noted.Notizen = QStringLiteral("mit Notiz");
        WriteQlv(one.Import("b_kaputt.qlv"), {noted, Flight("B2", 5, 11)});
        ASSERT_TRUE(WriteTestFile(one.Import("b_kaputt.qlv"), c.damage(ReadTestFile(one.Import("b_kaputt.qlv")))));
        WriteQlv(one.Import("c_gut.qlv"), {Flight("C")});
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));

        const TImportRec rec = one.Run();

        EXPECT_FALSE(rec.Fertig);
        const QString last = Lines(rec).last();
        EXPECT_TRUE(last.startsWith(kError) && last.contains("b_kaputt.qlv")) << last.toStdString();
        EXPECT_EQ(one.seen.back().Protokoll, rec.Protokoll);
        EXPECT_EQ(one.Pilots(), (QStringList{"A1", "A2"}));
        EXPECT_EQ(one.BackupFiles(), (QStringList{"a_gut.qlv", "b_kaputt.qlv"}));
        EXPECT_EQ(one.ImportFiles(), (QStringList{"Vantorel_Orte.qlw", "c_gut.qlv"}));
        EXPECT_EQ(IntegrityCheck(one.Connection()), QStringLiteral("ok"));
        EXPECT_FALSE(one.Connection().InTransaction());

        // The next run goes on with the files that were not reached.
        const TImportRec next = one.Run();
        EXPECT_TRUE(next.Fertig) << next.Protokoll.toStdString();
        EXPECT_EQ(one.Pilots(), (QStringList{"A1", "A2", "C"}));
        EXPECT_EQ(one.SiteNames(), QStringList{"Wiese"});
    }
}

TEST_F(ImportRun, DamagedArchiveFailsEveryRunAtTheArchiveStage)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &)> damage;
    };
    const std::vector<Case> cases = {
        {"tail cut off", [](const QByteArray &zip) { return zip.left(zip.size() * 2 / 3); }},
        {"central directory cut", [](const QByteArray &zip) { return zip.left(zip.size() - 10); }},
        {"compressed data changed",
         [](const QByteArray &zip) {
             // The second entry's data: its name, then some bytes into the
             // deflate stream.
             QByteArray bad = zip;
             const qsizetype at = bad.indexOf("z2.qlv") + 200;
             for (qsizetype i = at; i < at + 64 && i < bad.size(); ++i)
                 bad[i] = char(bad[i] ^ 0x5A);
             return bad;
         }},
        {"empty file", [](const QByteArray &) { return QByteArray(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Logbook one;
        QTemporaryDir scratch;
        WriteQlv(one.Import("a.qlv"), {Flight("A")});
        QStringList packed = {QDir(scratch.path()).filePath("z1.qlv"), QDir(scratch.path()).filePath("z2.qlv")};
        std::vector<TVantorelEintrag> many;
        for (int i = 0; i < 40; ++i)
            many.push_back(Flight(QStringLiteral("Z%1").arg(i), 6, 8, i));
        WriteQlv(packed[0], {Flight("Z")});
        WriteQlv(packed[1], many);
        QString archive = QDir(scratch.path()).filePath("paket.zip");
        ASSERT_TRUE(ZipExportFiles(archive, packed, true));
        const QByteArray damaged = c.damage(ReadTestFile(archive));
        ASSERT_TRUE(WriteTestFile(one.Import("paket.zip"), damaged));
        ASSERT_TRUE(WriteTestFile(one.Import("Vantorel_Orte.qlw"), OrteFile({"Wiese"})));

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            const TImportRec rec = one.Run();
            EXPECT_FALSE(rec.Fertig);
            const QString last = Lines(rec).last();
            EXPECT_TRUE(last.startsWith(kError)) << rec.Protokoll.toStdString();
            EXPECT_EQ(Lines(rec)[1], run == 0 ? kQlvStage : kZipStage);
            EXPECT_EQ(one.Pilots(), QStringList{"A"});
            EXPECT_EQ(one.ImportFiles(), (QStringList{"Vantorel_Orte.qlw", "paket.zip"}));
            EXPECT_EQ(ReadTestFile(one.Import("paket.zip")), damaged);
            EXPECT_EQ(one.BackupFiles(), QStringList{"a.qlv"});
            EXPECT_TRUE(one.ZipFiles().isEmpty());
            EXPECT_TRUE(one.SiteNames().isEmpty());
            EXPECT_EQ(IntegrityCheck(one.Connection()), QStringLiteral("ok"));
        }
    }
}

TEST_F(ImportRun, MasterDataFileInAnUnknownEncoding)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const QString text = kOrteHeading + "\r\n\"Wiese\";\"Weg 1\";\"12345\";\"Hausen\";\"0\";\"0\";\r\n";
    QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray binary;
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
        EXPECT_EQ(Lines(rec).mid(0, 4), (QStringList{kStart, kQlvStage, kStammStage, kEnd}));
        EXPECT_EQ(one.Pilots(), (QStringList{"A", "B"}));
        EXPECT_TRUE(one.ImportFiles().isEmpty());
        EXPECT_EQ(one.BackupFiles(), (QStringList{"Vantorel_Orte.qlw", "a.qlv", "b.qlv"}));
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
    // before was imported, the file after is not reached on an error.
    const std::vector<Case> cases = {
        {"completion fails", "BEFORE UPDATE ON tbVantorel BEGIN SELECT RAISE(ABORT, 'Platte kaputt'); END", false,
         {"Vorher", "N1", "P"}, false, {"b.qlv"}, 0},
        {"completion rolls the transaction back",
         "BEFORE UPDATE ON tbVantorel BEGIN SELECT RAISE(ROLLBACK, 'Platte kaputt'); END", false, {"Vorher", "P"},
         false, {"b.qlv"}, 0},
        {"new entry rolls the transaction back",
         "BEFORE INSERT ON tbVantorel WHEN NEW.PilotenName = 'N2' BEGIN SELECT RAISE(ROLLBACK, 'Platte kaputt'); END",
         false, {"Vorher", "P"}, false, {"b.qlv"}, 1},
        // A save that fails on its own counts like a duplicate; the run goes on.
        {"new entry fails",
         "BEFORE INSERT ON tbVantorel WHEN NEW.PilotenName = 'N2' BEGIN SELECT RAISE(ABORT, 'Platte kaputt'); END",
         true, {"Vorher", "N1", "P", "B"}, true, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDialogs toasts;
        Logbook one;
        TVantorelEintrag open = FlightFromTo("P", At(5, 10, 0), 0);
        ASSERT_TRUE(one.v.SaveEintrag(open, false));
        WriteQlv(one.Import("0_vorher.qlv"), {Flight("Vorher", 4)});
        WriteQlv(one.Import("a.qlv"), {Flight("N1", 5, 9), FlightFromTo("P", At(5, 10, 0), At(5, 12, 30)),
                                       Flight("N2", 5, 11)});
        WriteQlv(one.Import("b.qlv"), {Flight("B", 6)});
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
        EXPECT_EQ(one.BackupFiles(), Sorted(QStringList{"0_vorher.qlv", "a.qlv", "b.qlv"}.mid(0, 3 - c.importLeft.size())));

        // Once the fault is gone the next run takes the rest.
        one.Exec(QStringLiteral("DROP TRIGGER kaputt"));
        EXPECT_TRUE(one.Run().Fertig);
        EXPECT_TRUE(one.Pilots().contains("B"));
    }
}

TEST_F(ImportRun, FullDiskStopsTheRunWithTheDatabasesError)
{
    // Room for a few rows only: a later save fails as on a full disk, and the
    // database then rolls the file's transaction back on its own.
    std::vector<TVantorelEintrag> entries;
    for (int i = 0; i < 30; ++i) {
        TVantorelEintrag e = Flight(QStringLiteral("F%1").arg(i, 2, 10, QChar(u'0')), 5, 8, i);
        e.Notizen = QString(3000, QChar(u'x' - (i % 3)));
        entries.push_back(e);
    }
    WriteQlv(lb.Import("0_vorher.qlv"), {Flight("Vorher", 4)});
    WriteQlv(lb.Import("a.qlv"), entries);
    WriteQlv(lb.Import("b.qlv"), {Flight("Danach", 6)});
    lb.v.DoImport(TOnChangeImportRec(), lb.Import("0_vorher.qlv"));
    DbQuery pages(lb.Connection());
    pages.SetSQL(QStringLiteral("PRAGMA page_count"));
    pages.Open();
    const qint64 pageCount = pages.Fields(0).AsInteger();
    pages.Close();
    lb.Exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pageCount + 8));

    const TImportRec rec = lb.Run();

    EXPECT_FALSE(rec.Fertig);
    EXPECT_EQ(Lines(rec).last(), kError + "database or disk is full");
    // Not saved behind the lost transaction's back, not counted as duplicates.
    EXPECT_EQ(lb.Pilots(), QStringList{"Vorher"});
    EXPECT_EQ(rec.AnzahlDuplikate, 0);
    EXPECT_EQ(dialogs.Messages().size(), 1) << dialogs.Messages().join(" | ").toStdString();
    EXPECT_FALSE(lb.Connection().InTransaction());
    EXPECT_EQ(IntegrityCheck(lb.Connection()), QStringLiteral("ok"));
    EXPECT_EQ(lb.ImportFiles(), QStringList{"b.qlv"});
    EXPECT_EQ(lb.BackupFiles(), (QStringList{"0_vorher.qlv", "a.qlv"}));

    lb.Exec(QStringLiteral("PRAGMA max_page_count = 1000000000"));
    EXPECT_TRUE(lb.Run().Fertig);
    EXPECT_EQ(lb.Pilots(), (QStringList{"Vorher", "Danach"}));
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
        const int bigCount = 4000;
        {
            // The installation is made once by the facade, then left.
            InFolder in(work.path());
            TVantorel v;
            ASSERT_TRUE(v.HasDBConnection());
            WriteQlv(QDir(v.ImportPath()).filePath("a_klein.qlv"), {Flight("Klein1", 4), Flight("Klein2", 4, 11)});
            std::vector<TVantorelEintrag> big;
            for (int i = 0; i < bigCount; ++i) {
                TVantorelEintrag e = FlightFromTo(QStringLiteral("Gross%1").arg(i), At(5, 6 + i / 300, 0) + i / 86400.0, 0);
                e.Ende = e.Start + 600 / 86400.0;
                e.Notizen = QStringLiteral("Notiz %1 ").arg(i).repeated(20);
                big.push_back(e);
            }
            WriteQlv(QDir(v.ImportPath()).filePath("b_gross.qlv"), big);
        }

        QProcess probe;
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QStringLiteral(IMPORT_PROBE), QStringList{work.path(), "--after", "200"} + c.probeArgs);
        ASSERT_TRUE(probe.waitForStarted());
        QByteArray out;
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
        // No file vanished: both were moved into the backup folder first.
        EXPECT_TRUE(FilesIn(importDir).isEmpty()) << FilesIn(importDir).join(" ").toStdString();
        EXPECT_EQ(FilesIn(v.BackupPath()), (QStringList{"a_klein.qlv", "b_gross.qlv"}));
        // The logbook takes new entries; a journal left by the killed
        // process that held nothing is gone with the first write.
        TVantorelEintrag later = Flight("Spaeter", 7);
        EXPECT_TRUE(v.SaveEintrag(later, false));
        EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath("Vantorel.db-journal")));
    }
}
#endif

} // namespace
