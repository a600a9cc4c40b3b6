// The export page on the real window: the requests its buttons build, real
// files from a backup and from "PDF anzeigen", the refused export, the saved
// page settings, the busy state during a run, the upload starter and the
// automatic upload after a save against a real SFTP server.
#include "PageTestSupport.h"

#include "AppStyle.h"
#include "Controls.h"
#include "MailDesktop.h"
#include "ServerFixture.h"
#include "Worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The harness's fixed clock and the overview's range. The master-data requests carry kNow as both
// their start and their end date, while the entry requests carry kVon and kBis. kTodayFolder is
// kNow's day written as day.month.year, the folder the automatic upload test looks in on the
// server.
const TDateTime kNow = EncodeDateTime(2026, 6, 13, 10, 0, 0);
const TDateTime kVon = EncodeDate(2026, 6, 1);
const TDateTime kBis = EncodeDate(2026, 6, 13);
const QString kTodayFolder = QStringLiteral("13.06.2026");

// The desktop's opener and mail program as scripts on PATH that append their
// arguments, one per line, to the file named by an environment variable.
// The folder lives as long as the process: the desktop services remember
// where they found the opener.
class RecordingDesktop {
public:
    // PATH is saved before it is changed, so that the destructor can put the caller's value back
    // exactly.
    RecordingDesktop() : fOldPath(qgetenv("PATH"))
    {
        // Static, so every fixture in the process shares one bin folder. The exists check below
        // means only the first RecordingDesktop writes the two scripts; later ones reuse them.
        static QTemporaryDir bin;
        for (const char *name : {"xdg-open", "xdg-email"}) {
            const QString script = bin.filePath(QString::fromLatin1(name));
            if (QFile::exists(script))
                continue;
            QFile f(script);
            f.open(QIODevice::WriteOnly);
            // Each argument the desktop passes becomes its own line in the file named by
            // VANTOREL_RECORD_OPEN or VANTOREL_RECORD_MAIL, chosen by the script's name. A mailto:
            // URL and an attachment path therefore arrive as separate lines, which is what the
            // tests' contains() checks rely on.
            f.write(QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$VANTOREL_RECORD_") +
                    (QByteArray(name) == "xdg-open" ? "OPEN" : "MAIL") + "\"; done\n");
            f.close();
            // The owner-execute bit is needed so that the desktop services can run the file as a
            // program.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The script folder goes in front of the old PATH, so these scripts are found before any
        // real opener or mail program installed on the machine.
        qputenv("PATH", bin.path().toUtf8() + ":" + fOldPath);
        // The record files live in fDir, which belongs to this instance only. Each test therefore
        // starts with no recorded calls, even though the scripts themselves are shared.
        qputenv("VANTOREL_RECORD_OPEN", fDir.filePath(QStringLiteral("open.txt")).toUtf8());
        qputenv("VANTOREL_RECORD_MAIL", fDir.filePath(QStringLiteral("mail.txt")).toUtf8());
    }
    // Undoing the environment matters because the scripts stay on disk for the whole process; the
    // record files go away with fDir.
    ~RecordingDesktop()
    {
        qputenv("PATH", fOldPath);
        qunsetenv("VANTOREL_RECORD_OPEN");
        qunsetenv("VANTOREL_RECORD_MAIL");
    }
    QStringList Opened() const { return Lines(QStringLiteral("open.txt")); }
    QStringList Mailed() const { return Lines(QStringLiteral("mail.txt")); }

private:
    // A file that does not exist yet means the helper was never called, so the result is an empty
    // list. Blank lines, such as the one after the final newline, are dropped, so each entry is
    // one argument.
    QStringList Lines(const QString &name) const
    {
        QFile f(fDir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        lines.removeAll(QString());
        return lines;
    }

    QTemporaryDir fDir;
    QByteArray fOldPath;
};

// With VANTOREL_SHOT_DIR set the window is saved there as a picture (run
// under a real X server to see the program's look).
void Shot(TVantorelMainDlg &w, const char *name, int waitMs = 120)
{
    // Without the variable this returns before grabbing anything, so ordinary runs pay no cost for
    // pictures.
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    // The wait lets pending paints finish. Passing 0 grabs at once, for a state that may not last.
    if (waitMs > 0)
        QTest::qWait(waitMs);
    w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

QCheckBox *box(TVantorelMainDlg &w, const char *name) { return find<QCheckBox>(&w, QString::fromLatin1(name)); }

bool WorkerIdle(TVantorelMainDlg &w) { return !w.Worker()->IsRunning(); }

void SetDates(TVantorelMainDlg &w, TDateTime von, TDateTime bis)
{
    find<QDateEdit>(&w, QStringLiteral("deBisDatum"))->setDate(DateTimeToQDate(bis));
    find<QDateEdit>(&w, QStringLiteral("deVonDatum"))->setDate(DateTimeToQDate(von));
}

// Turns a filter of the overview on (row 0 site, 1 pilot), as a user does.
void TapFilter(TVantorelMainDlg &w, int row)
{
    // The filter button is pressed before and after the click on the list. The row is hit at the
    // centre of its visual rect inside the viewport, as a real mouse click would land.
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")), Qt::LeftButton);
    auto *list = find<QListWidget>(&w, QStringLiteral("AuswahlFilterArtListe"));
    // ASSERT_NE in a void helper only returns from this helper. The calling test goes on, so a
    // missing list shows up as this failure plus whatever follows.
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")), Qt::LeftButton);
}

void ShowExportPage(TVantorelMainDlg &w, QWidget *tab = nullptr)
{
    // The page is opened through its button first, so any code the button runs when the page is
    // shown is run. Then the tab is picked (the entries tab unless another is given) and the
    // entries' expander is opened, so its boxes can be reached.
    click(w, "btExportAuswahl");
    auto *tabs = find<QTabWidget>(&w, QStringLiteral("TabControlExport"));
    tabs->setCurrentWidget(tab ? tab : find<QWidget>(&w, QStringLiteral("tabExportEintraege")));
    find<Expander>(&w, QStringLiteral("ExpanderExportEintraege"))->setExpanded(true);
}

void SetFormats(TVantorelMainDlg &w, bool pdf, bool csv, bool xml, bool zip)
{
    // All four boxes are set, not just the wanted ones, so that values loaded from the ini or left
    // by an earlier case cannot leak into the request.
    box(w, "cbExportPDF")->setChecked(pdf);
    box(w, "cbExportCSV")->setChecked(csv);
    box(w, "cbExportXML")->setChecked(xml);
    box(w, "cbExportZip")->setChecked(zip);
}

// Whether the control shows text in the given colour (its font colour).
bool DrawsColour(QWidget *control, QColor colour)
{
    // The control's rendered pixels are scanned. A single pixel within 40 of the colour on each
    // channel is enough. For example, (220, 30, 30) counts as red (255, 0, 0), since the
    // differences 35, 30 and 30 are all below 40.
    const QImage image = control->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40)
                return true;
        }
    return false;
}

QStringList FilesIn(const QString &folder, const QString &mask)
{
    QStringList paths;
    const QDir dir(folder);
    // Only plain files matching the mask are listed, sorted by name and returned as full paths.
    // Tests that build text from several files therefore get a stable order.
    for (const QString &name : dir.entryList({mask}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// The pilots of an exchange file, read by Python's XML parser.
QStringList PilotsOfQlv(const QString &path)
{
    // The script walks two levels below the root and prints the text of every element whose
    // upper-cased tag is PILOTENNAME. The tag's case in the file therefore does not matter.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                                 "root = ET.parse(sys.argv[1]).getroot()\n"
                                 "for e in root:\n"
                                 "    for f in e:\n"
                                 "        if f.tag.upper() == 'PILOTENNAME': print(f.text)\n"),
                  path});
    python.waitForFinished();
    // A parse error fails the test through EXPECT, and Python's error output is shown with it; the
    // caller still gets whatever was printed.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList pilots = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
    pilots.removeAll(QString());
    // Sorting makes the comparison independent of the order in which the export wrote its entries.
    pilots.sort();
    return pilots;
}

QString PdfText(const QString &path)
{
    QProcess pdftotext;
    // -layout keeps the columns of the report, and "-" sends the text to standard output instead
    // of to a file.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    pdftotext.waitForFinished();
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QString IniText(WindowHarness &h)
{
    // The raw text is compared as a whole, so any write to the ini, even of equal values, shows
    // up. If the file cannot be opened, the result is empty.
    QFile f(h.File(QStringLiteral("Vantorel.ini")));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// A window with two sites, a pilot, entries in June (one imported) and a
// recorder of every request handed to StartExportThread.
class ExportPageTest : public ::testing::Test {
protected:
    // The harness gets kNow as its clock, so dates derived from "today", such as the archive name,
    // can be predicted.
    ExportPageTest() : h(kNow) {}

    void Seed()
    {
        // The site ids are kept for the filter, selection and access rows. Entry() reads nord, so
        // it must be set before the entries are added.
        nord = h.AddOrt(QStringLiteral("Nord"));
        sued = h.AddOrt(QStringLiteral("Süd"));
        h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        // All three starts, 2, 12 and 13 June, fall inside kVon..kBis. Only Gast, Gerd is marked
        // imported, and the tests expect it in backups but not in mailed or uploaded exports.
        Entry(QStringLiteral("Huber, Anna"), nord, EncodeDateTime(2026, 6, 2, 9, 0, 0), false);
        Entry(QStringLiteral("Maier, Max"), sued, EncodeDateTime(2026, 6, 12, 14, 0, 0), false);
        Entry(QStringLiteral("Gast, Gerd"), nord, EncodeDateTime(2026, 6, 13, 8, 0, 0), true);
    }
    void Entry(const QString &pilot, int ortId, TDateTime start, bool imported)
    {
        TVantorelEintrag e(imported);
        e.Pilot = pilot;
        e.OrtID = ortId;
        // Aufstiegsort is derived from the id: nord gives "Nord", and any other id gives "Süd".
        e.Aufstiegsort = ortId == nord ? QStringLiteral("Nord") : QStringLiteral("Süd");
        e.Start = start;
        e.Ende = start + EncodeTime(0, 30, 0);
        e.SetModellbezeichnung(QStringLiteral("Segler"));
        ASSERT_TRUE(h.Seed().SaveEintrag(e, false));
    }
    TVantorelMainDlg &Open()
    {
        TVantorelMainDlg &w = h.Open();
        // The hook records each request. The runs still take place, as the files written in the
        // later tests show, so each test must wait for them to end.
        w.OnStartExportThread = [this](const TExportEinstRec &ex) { requests.push_back(ex); };
        // The range is set after Open(), so it replaces whatever the window showed at start-up.
        SetDates(w, kVon, kBis);
        return w;
    }
    void WaitForRun(TVantorelMainDlg &w) { ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w); }, 20000)); }

    // Declared before h, so PATH already points at the recording scripts when the window is built.
    // It is restored only after the window is destroyed, since members are destroyed in reverse
    // order.
    RecordingDesktop desktop;
    WindowHarness h;
    int nord = -1;
    int sued = -1;
    // The requests seen by the hook, in order. Tests clear it or compare its size to count the
    // starts.
    std::vector<TExportEinstRec> requests;
};

// --- the six starters -------------------------------------------------------------

struct Expected {
    TDateTime von, bis;
    bool pdf, csv, xml, zip, email, ftp;
    TStammArten stamm;
    QString an, cc;
    bool backup;
    QString zipName; // file name in the export folder, empty for none
    bool orderByFlugleiter, printModell, anzeigen;
    bool siteFilter; // FilterOrt "Nord" and its id, else empty and -1
    QString ftpHost;
};

struct StarterCase {
    const char *name;
    // Drives the window the way a user would and is expected to cause exactly one request.
    void (*start)(TVantorelMainDlg &w);
    Expected expected;
};

// Each starter shows the matching tab, either entries or Stammdaten, before pressing its button.
// The same btEmailExport therefore builds different requests depending on the tab.
void EmailEintraege(TVantorelMainDlg &w)
{
    ShowExportPage(w);
    click(w, "btEmailExport");
}
void BackupEintraege(TVantorelMainDlg &w)
{
    ShowExportPage(w);
    click(w, "btBackupEintraege");
}
void EmailStammdaten(TVantorelMainDlg &w)
{
    ShowExportPage(w, find<QWidget>(&w, QStringLiteral("tabExportStammdaten")));
    click(w, "btEmailExport");
}
void BackupStammdaten(TVantorelMainDlg &w)
{
    ShowExportPage(w, find<QWidget>(&w, QStringLiteral("tabExportStammdaten")));
    click(w, "btBackupStammdaten");
}
void ShowPdf(TVantorelMainDlg &w)
{
    ShowExportPage(w);
    click(w, "btShowPDF");
}
void Upload(TVantorelMainDlg &w)
{
    ShowExportPage(w);
    click(w, "btSFTPUpload");
}

TEST_F(ExportPageTest, EveryStarterBuildsItsRequest)
{
    Seed();
    // These stored settings are expected in the entries' requests, for OrderByFlugleiter only in
    // the mail, backup and PDF anzeigen rows, but not in the upload's.
    h.Seed().SetExOrderByFlugleiter(true);
    h.Seed().SetPrintModellbezeichnung(true);
    // Server access of site Nord only, on a port nothing listens on.
    TFTPRec access;
    access.HostName = QStringLiteral("127.0.0.1");
    access.UserName = QStringLiteral("club");
    access.Password = QStringLiteral("secret");
    access.Port = QString::number(ServerFixture::FreePort());
    access.Dir = QStringLiteral("/");
    access.OrtId = nord;
    h.Seed().SaveFtpDaten(access);
    TVantorelMainDlg &w = Open();
    selectId(w, "cbGelaende", nord);
    TapFilter(w, 0); // the overview shows site Nord only
    ShowExportPage(w);
    SetFormats(w, false, true, true, true);
    edit(w, "edEmailAn")->setText(QStringLiteral("  kasse@club.de "));
    edit(w, "edEmailCC")->setText(QStringLiteral("vorstand@club.de"));
    box(w, "cbExStammOrte")->setChecked(true);
    box(w, "cbExStammModelle")->setChecked(true);
    box(w, "cbExStammZip")->setChecked(true);

    // Checking Orte and Modelle on the master-data tab is expected to give exactly these two
    // kinds.
    const TStammArten kinds{sa_Ort, sa_Modell};
    const QString an = QStringLiteral("kasse@club.de");
    const QString cc = QStringLiteral("vorstand@club.de");
    // The archive name is built from kNow: 13 June 2026 gives day 13, month 06 and two-digit year
    // 26, so "Stammdaten_130626.zip".
    const QString zip = QStringLiteral("Stammdaten_130626.zip");
    // clang-format off
    const StarterCase cases[] = {
        {"E-Mail Export, entries", EmailEintraege,
         {kVon, kBis, false, true, true, true, true, false, {}, an, cc, false, {}, true, true, false, true, {}}},
        {"Backup Einträge, entries", BackupEintraege,
         {kVon, kBis, false, true, true, true, false, false, {}, an, cc, true, {}, true, true, false, true, {}}},
        {"E-Mail Export, master data", EmailStammdaten,
         {kNow, kNow, false, false, false, true, true, false, kinds, {}, {}, false, zip, false, true, false, false, {}}},
        {"Backup Einträge, master data", BackupStammdaten,
         {kNow, kNow, false, false, false, true, false, false, kinds, {}, {}, true, zip, false, false, false, false, {}}},
        {"PDF anzeigen", ShowPdf,
         {kVon, kBis, true, false, false, false, false, false, {}, {}, {}, false, {}, true, true, true, true, {}}},
        {"upload", Upload,
         {kVon, kBis, false, false, true, false, false, true, {}, {}, {}, false, {}, false, false, false, true,
          QStringLiteral("127.0.0.1")}},
    };
    // clang-format on
    for (const StarterCase &c : cases) {
        // Reading the table: the master-data rows carry kNow for both dates, only Zip among the
        // formats, no addresses and no site filter. PDF anzeigen asks for PDF alone, whatever
        // boxes are checked. The upload asks for XML and FTP, carrying the host of Nord's access
        // row.
        SCOPED_TRACE(c.name);
        requests.clear();
        c.start(w);
        // Exactly one request per press. A second one would mean a starter fired twice.
        ASSERT_EQ(requests.size(), 1u);
        const TExportEinstRec &r = requests.front();
        const Expected &e = c.expected;
        EXPECT_EQ(r.vonDatum, e.von);
        EXPECT_EQ(r.bisDatum, e.bis);
        EXPECT_EQ(r.ExPDF, e.pdf);
        EXPECT_EQ(r.ExCSV, e.csv);
        EXPECT_EQ(r.ExXML, e.xml);
        EXPECT_EQ(r.ExZip, e.zip);
        EXPECT_EQ(r.ExEmail, e.email);
        EXPECT_EQ(r.ExFTP, e.ftp);
        EXPECT_TRUE(r.ExStamm == e.stamm);
        EXPECT_EQ(r.ExEmailAn, e.an);
        EXPECT_EQ(r.ExEmailCC, e.cc);
        EXPECT_EQ(r.isBackUp, e.backup);
        // An empty name in the table stands for a null file name. Otherwise the full path in the
        // harness's Export folder is expected.
        EXPECT_EQ(r.ExZipFilename,
                  e.zipName.isEmpty() ? QString() : QDir(h.File(QStringLiteral("Export"))).filePath(e.zipName));
        EXPECT_EQ(r.OrderByFlugleiter, e.orderByFlugleiter);
        EXPECT_EQ(r.PrintModellbezeichnung, e.printModell);
        EXPECT_EQ(r.PDFAnzeigen, e.anzeigen);
        // The site filter comes from TapFilter(w, 0) on the overview. The pilot filter was never
        // tapped, so FilterPilot stays empty in every row.
        EXPECT_EQ(r.FilterOrt, e.siteFilter ? QStringLiteral("Nord") : QString());
        EXPECT_EQ(r.FilterOrtId, e.siteFilter ? nord : -1);
        EXPECT_EQ(r.FilterPilot, QString());
        EXPECT_EQ(r.FtpRec.HostName, e.ftpHost);
        // Each run must end before the next starter, or that starter would meet a busy worker.
        WaitForRun(w);
        // After each run the window is back on the overview. The next starter reopens the export
        // page through ShowExportPage.
        EXPECT_EQ(w.ActiveTab(), find<QWidget>(&w, QStringLiteral("tabUebersicht")));
    }
}

TEST_F(ExportPageTest, PilotFilterReachesEntriesExportsAsTheDisplayName)
{
    Seed();
    // The pilot was added as "Huber" and "Anna"; the lookup uses the joined "Huber, Anna" form.
    const int pilot = h.Seed().GetSteuererIDByName(QStringLiteral("Huber, Anna"));
    TVantorelMainDlg &w = Open();
    selectId(w, "cbPilot", pilot);
    // Row 1 of the filter list is the pilot filter, so the request is expected to carry the
    // pilot's display name and no site id.
    TapFilter(w, 1);
    ShowPdf(w);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().FilterPilot, QStringLiteral("Huber, Anna"));
    EXPECT_EQ(requests.front().FilterOrtId, -1);
    // The run is awaited before the fixture and its window are destroyed.
    WaitForRun(w);
}

// --- real output --------------------------------------------------------------------

TEST_F(ExportPageTest, BackupHoldsImportedEntriesAndTheMailedExportDoesNot)
{
    Seed();
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    // XML alone, so the Export folder holds one .qlv file to read.
    SetFormats(w, false, false, true, false);
    click(w, "btBackupEintraege");
    WaitForRun(w);
    QStringList files = FilesIn(h.File(QStringLiteral("Export")), QStringLiteral("*.qlv"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(PilotsOfQlv(files.front()),
              (QStringList{QStringLiteral("Gast, Gerd"), QStringLiteral("Huber, Anna"), QStringLiteral("Maier, Max")}));
    EXPECT_TRUE(h.Dialogs().Messages().contains(QStringLiteral("Daten wurden exportiert.")));
    EXPECT_TRUE(desktop.Mailed().isEmpty());

    // The backup's file is removed, so the next FilesIn finds only the mailed export's file.
    QFile::remove(files.front());
    ShowExportPage(w);
    edit(w, "edEmailAn")->setText(QStringLiteral("kasse@club.de"));
    click(w, "btEmailExport");
    WaitForRun(w);
    files = FilesIn(h.File(QStringLiteral("Export")), QStringLiteral("*.qlv"));
    ASSERT_EQ(files.size(), 1);
    // The mailed export covers the same range, but without the imported entry.
    EXPECT_EQ(PilotsOfQlv(files.front()), (QStringList{QStringLiteral("Huber, Anna"), QStringLiteral("Maier, Max")}));
    const QStringList mail = desktop.Mailed();
    // The recipient and the attachment arrive as separate arguments, and so as separate recorded
    // lines.
    EXPECT_TRUE(mail.contains(QStringLiteral("mailto:kasse@club.de"))) << mail.join(u'|').toStdString();
    EXPECT_TRUE(mail.contains(files.front())) << mail.join(u'|').toStdString();
}

QStringList ZipEntries(const QString &archive)
{
    QProcess unzip;
    // -Z1 lists only the names in the archive, one per line.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    unzip.waitForFinished();
    EXPECT_EQ(unzip.exitCode(), 0) << archive.toStdString();
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n');
    names.removeAll(QString());
    names.sort();
    return names;
}

TEST_F(ExportPageTest, MasterDataGoIntoTheDatedArchiveAndTheMailHasNoRecipient)
{
    Seed();
    TVantorelMainDlg &w = Open();
    ShowExportPage(w, find<QWidget>(&w, QStringLiteral("tabExportStammdaten")));
    // Orte and Piloten are checked; the expected archive holds exactly one file for each,
    // Vantorel_Orte.qlw and Vantorel_Piloten.qlw.
    box(w, "cbExStammOrte")->setChecked(true);
    box(w, "cbExStammPiloten")->setChecked(true);
    box(w, "cbExStammZip")->setChecked(true);
    edit(w, "edEmailAn")->setText(QStringLiteral("kasse@club.de")); // the entries' address
    click(w, "btBackupStammdaten");
    WaitForRun(w);
    const QString archive = QDir(h.File(QStringLiteral("Export"))).filePath(QStringLiteral("Stammdaten_130626.zip"));
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(ZipEntries(archive), (QStringList{QStringLiteral("Vantorel_Orte.qlw"), QStringLiteral("Vantorel_Piloten.qlw")}));
    EXPECT_TRUE(desktop.Mailed().isEmpty());

    // The archive is removed, so the mail that follows can only name a newly made archive at the
    // same dated path.
    QFile::remove(archive);
    ShowExportPage(w, find<QWidget>(&w, QStringLiteral("tabExportStammdaten")));
    click(w, "btEmailExport");
    WaitForRun(w);
    const QStringList mail = desktop.Mailed();
    EXPECT_TRUE(mail.contains(archive)) << mail.join(u'|').toStdString();
    // The master-data mail is expected to have no recipient at all, although an address was typed
    // on the entries tab.
    EXPECT_FALSE(mail.join(u'|').contains(QStringLiteral("kasse@club.de"))) << mail.join(u'|').toStdString();
}

// "E-Mail Export" on a machine where the mail helpers answer late (a small
// computer at the field): without a mail program on the desktop the user
// learns that the mail could not be handed over and where the files lie;
// with the desktop's mail program open the export is done. The window's
// event loop goes on while the helpers run.
TEST_F(ExportPageTest, EmailExportTellsWhetherTheMailReachedAMailProgram)
{
    Seed();
    TVantorelMainDlg &w = Open();
    const struct {
        const char *name;
        MailDesktop::Setup desktop;
        bool handedOver;
    } cases[] = {
        {"no mail program", MailDesktop::kNoMailProgram, false},
        {"the desktop's mail program stays open", MailDesktop::kMailProgramStaysOpen, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The Export folder is emptied for each case, so the two files counted below belong to
        // this case's run.
        for (const QString &file : FilesIn(h.File(QStringLiteral("Export")), QStringLiteral("*")))
            QFile::remove(file);
        h.Dialogs().Clear();
        MailDesktop mail(c.desktop);
        ShowExportPage(w);
        SetFormats(w, false, true, true, false);
        edit(w, "edEmailAn")->setText(QStringLiteral("kasse@club.de"));
        click(w, "btEmailExport");
        // The limit is long, as the helpers answer late.
        ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w); }, 120000));

        const QStringList files = FilesIn(h.File(QStringLiteral("Export")), QStringLiteral("*"));
        // Two files, one for each format checked, CSV and XML.
        ASSERT_EQ(files.size(), 2);
        QStringList places;
        for (const QString &file : files)
            places << QDir::toNativeSeparators(file);
        // The failure text lists each file in native form, one per CRLF line, in name order. For
        // two files it is the heading line, then the first path, then the second.
        const QString failed = QStringLiteral("Mailweitergabe nicht möglich.\r\n") +
                               places.join(QStringLiteral("\r\n"));
        const QString shown = c.handedOver ? QStringLiteral("Daten wurden exportiert.") : failed;
        EXPECT_TRUE(h.Dialogs().Messages().contains(shown))
            << h.Dialogs().Messages().join(u'|').toStdString();
        // Each case also checks that the other outcome's message does not appear, so the two
        // messages never show together.
        EXPECT_FALSE(h.Dialogs().Messages().contains(
            c.handedOver ? failed : QStringLiteral("Daten wurden exportiert.")));
        EXPECT_TRUE(mail.Arguments("xdg-email").contains(QStringLiteral("mailto:kasse@club.de")));
        EXPECT_GT(mail.TicksWhileAHelperRan(), 0) << "the window went on while a helper ran";
        // After Release the test waits for the mail helper to end, so that no helper from this
        // case is left running when the next case builds its own MailDesktop.
        mail.Release();
        EXPECT_TRUE(waitUntil([&] { return mail.Ended("xdg-email"); }, 60000));
    }
}

TEST_F(ExportPageTest, ShowPdfOpensTheReportInTheSystemViewer)
{
    Seed();
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    SetFormats(w, false, false, false, false); // the page's formats do not count here
    click(w, "btShowPDF");
    WaitForRun(w);
    // The viewer is started only after the worker is idle, so the record file is polled for up to
    // 5 s.
    ASSERT_TRUE(waitUntil([&] { return !desktop.Opened().isEmpty(); }, 5000));
    const QStringList opened = desktop.Opened();
    // One recorded line means the opener got exactly one argument, the report's path.
    ASSERT_EQ(opened.size(), 1);
    const QString pdf = opened.front();
    EXPECT_TRUE(pdf.startsWith(h.File(QStringLiteral("Pdf")))) << pdf.toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Huber, Anna"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Maier, Max")));
    // PDF anzeigen writes into the Pdf folder only; nothing lands in the Export folder.
    EXPECT_TRUE(FilesIn(h.File(QStringLiteral("Export")), QStringLiteral("*")).isEmpty());
    QTest::qWait(100); // a failure would be told by now
    EXPECT_FALSE(h.Dialogs().Messages().join(u'|').contains(QStringLiteral("Fehler")))
        << h.Dialogs().Messages().join(u'|').toStdString();
}

// On a machine without a PDF viewer the report is still made, and the user
// is told where it lies, so that it can be opened by hand.
TEST_F(ExportPageTest, ShowPdfWithoutAViewerTellsWhereTheReportLies)
{
    Seed();
    const DesktopOpener noViewer(3);
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    click(w, "btShowPDF");
    WaitForRun(w);
    ASSERT_TRUE(waitUntil([&] { return !noViewer.Opened().isEmpty(); }, 5000));
    const QString pdf = noViewer.Opened().front();
    EXPECT_TRUE(pdf.startsWith(h.File(QStringLiteral("Pdf")))) << pdf.toStdString();
    EXPECT_TRUE(QFileInfo::exists(pdf));
    // The message is "Fehler: PDF anzeigen", a newline, then the report's full path.
    const QString told = QStringLiteral("Fehler: PDF anzeigen\n") + pdf;
    EXPECT_TRUE(waitUntil([&] { return h.Dialogs().Messages().contains(told); }, 5000))
        << h.Dialogs().Messages().join(u'|').toStdString();
    EXPECT_TRUE(desktop.Opened().isEmpty()) << "the opener first on PATH was asked";
}

// --- refusals and the page's settings -----------------------------------------------

TEST_F(ExportPageTest, NoFormatIsRefusedWithRedBoxesAndTheChangedPageIsSaved)
{
    Seed();
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    EXPECT_FALSE(IniText(h).contains(QStringLiteral("[ExportSettings]"))); // start-up marks nothing
    // Zip alone is not counted as a format; the test expects a refusal.
    SetFormats(w, false, false, false, true);
    edit(w, "edEmailAn")->setText(QStringLiteral(" kasse@club.de "));
    click(w, "btBackupEintraege");

    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Sie müssen ein Export-Format auswählen!")});
    // A refused export neither starts the worker nor shows the overlay.
    EXPECT_FALSE(w.Worker()->IsRunning());
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    // The three real formats are marked red, and Zip is not.
    for (const char *name : {"cbExportPDF", "cbExportCSV", "cbExportXML"})
        EXPECT_TRUE(DrawsColour(box(w, name), Qt::red)) << name;
    EXPECT_FALSE(DrawsColour(box(w, "cbExportZip"), Qt::red));

    // The page's values are saved even though the export was refused. The address is stored
    // trimmed, as in the requests.
    QSettings ini(h.File(QStringLiteral("Vantorel.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ExportSettings"));
    EXPECT_FALSE(ini.value(QStringLiteral("XML")).toBool());
    EXPECT_FALSE(ini.value(QStringLiteral("PDF")).toBool());
    EXPECT_TRUE(ini.value(QStringLiteral("ZIP")).toBool());
    EXPECT_EQ(ini.value(QStringLiteral("EmailAn")).toString(), QStringLiteral("kasse@club.de"));

    // Showing the page again turns the boxes blue.
    w.ShowTab(find<QWidget>(&w, QStringLiteral("tabUebersicht")));
    ShowExportPage(w);
    // After showing the page again, the red is gone from the boxes and blue is drawn instead.
    EXPECT_FALSE(DrawsColour(box(w, "cbExportPDF"), Qt::red));
    EXPECT_TRUE(DrawsColour(box(w, "cbExportPDF"), Qt::blue));
}

TEST_F(ExportPageTest, StoredPageIsLoadedAndAMasterDataChangeIsSavedOnlyFromTheEntriesTab)
{
    Seed();
    h.CloseSeed();
    {
        QFile ini(h.File(QStringLiteral("Vantorel.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        // Lines with CRLF endings in the format QSettings reads: PDF on, XML off and a CC address.
        // The window is expected to load them at start-up.
        ini.write("[ExportSettings]\r\nPDF=1\r\nXML=0\r\nEmailCC=cc@club.de\r\n");
    }
    TVantorelMainDlg &w = Open();
    EXPECT_TRUE(box(w, "cbExportPDF")->isChecked());
    EXPECT_FALSE(box(w, "cbExportXML")->isChecked());
    EXPECT_EQ(edit(w, "edEmailCC")->text(), QStringLiteral("cc@club.de"));
    // The entries' expander starts closed, even with stored settings.
    EXPECT_FALSE(find<Expander>(&w, QStringLiteral("ExpanderExportEintraege"))->isExpanded());

    // Filling the page at start-up changed nothing: an export saves nothing.
    const QString stored = IniText(h);
    ShowExportPage(w);
    click(w, "btBackupEintraege");
    WaitForRun(w);
    EXPECT_EQ(IniText(h), stored);
    h.Dialogs().Clear();

    // Nothing checked on the master-data tab: refused, the entries' settings
    // open, nothing saved.
    ShowExportPage(w, find<QWidget>(&w, QStringLiteral("tabExportStammdaten")));
    // Closed on purpose, so that the refusal can be seen opening it again.
    find<Expander>(&w, QStringLiteral("ExpanderExportEintraege"))->setExpanded(false);
    // Zip only, with no master-data kind checked, so both master-data starters are refused.
    box(w, "cbExStammZip")->setChecked(true);
    const QString before = IniText(h);
    click(w, "btBackupStammdaten");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Sie müssen ein Export-Format auswählen!")});
    // The refusal opens the entries' settings and writes nothing to the ini.
    EXPECT_TRUE(find<Expander>(&w, QStringLiteral("ExpanderExportEintraege"))->isExpanded());
    EXPECT_EQ(IniText(h), before);
    h.Dialogs().Clear();
    click(w, "btEmailExport");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Sie müssen ein Export-Format auswählen!")});
    EXPECT_EQ(IniText(h), before);

    // The next entries-tab export saves the entries' values.
    ShowExportPage(w);
    click(w, "btShowPDF"); // not a saving starter
    WaitForRun(w);
    EXPECT_EQ(IniText(h), before);
    ShowExportPage(w);
    click(w, "btBackupEintraege");
    WaitForRun(w);
    // This backup from the entries tab is the first starter that writes the ini.
    EXPECT_NE(IniText(h), before);
    QSettings ini(h.File(QStringLiteral("Vantorel.ini")), QSettings::IniFormat);
    EXPECT_TRUE(ini.value(QStringLiteral("ExportSettings/PDF")).toBool());
    EXPECT_EQ(ini.value(QStringLiteral("ExportSettings/EmailCC")).toString(), QStringLiteral("cc@club.de"));
    // PDF is on from the stored settings. The test expects one report in the Pdf folder for each
    // of the two backups and for PDF anzeigen; the refused presses add none.
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Pdf")), QStringLiteral("*.pdf")).size(), 3);
}

// --- the run -------------------------------------------------------------------------

TEST_F(ExportPageTest, DuringARunTheWindowIsBusyAndAfterwardsBackOnTheOverview)
{
    // The app style is applied only when pictures are taken, so ordinary runs keep the default
    // look.
    if (!qEnvironmentVariableIsEmpty("VANTOREL_SHOT_DIR"))
        ApplyAppStyle(*qApp);
    Seed();
    TVantorelMainDlg &w = Open();
    ShowExportPage(w, find<QWidget>(&w, QStringLiteral("tabExportStammdaten")));
    Shot(w, "export_stammdaten");
    ShowExportPage(w);
    // All four formats are checked, so the run has enough to do to still be busy during the checks
    // below, and it ends with one zip.
    SetFormats(w, true, true, true, true);
    edit(w, "edEmailAn")->setText(QStringLiteral("kassenwart@modellflug-verein.de"));
    Shot(w, "export_eintraege");
    click(w, "btBackupEintraege");
    Shot(w, "export_running", 0); // drawn at once: the run must not end meanwhile

    EXPECT_TRUE(w.Worker()->IsRunning());
    EXPECT_TRUE(w.IsSperrLayoutVisible());
    // During the run the page's scroll area and the toolbar are disabled, and the status label
    // shows the start text.
    EXPECT_FALSE(find<QScrollArea>(&w, QStringLiteral("VertScrollBox1"))->isEnabled());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("ToolBar1"))->isEnabled());
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbExportInfo"))->text(), QStringLiteral("Starte Export, bitte warten ..."));

    // A second export is refused meanwhile; the page's buttons are out of
    // reach anyway.
    TExportEinstRec second;
    // A request built in code with only CSV set. The direct call still reaches the hook and counts
    // as the second request.
    second.Init();
    second.ExCSV = true;
    EXPECT_TRUE(w.StartExportThread(second));
    click(w, "btEmailExport");
    // One "Bitte warten ..." toast is expected. The press on btEmailExport adds no request, since
    // the count stays at two.
    EXPECT_EQ(h.Dialogs().Toasts(), QStringList{QStringLiteral("Bitte warten ...")});
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("ToolBar1"))->isEnabled());

    WaitForRun(w);
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    EXPECT_TRUE(find<QScrollArea>(&w, QStringLiteral("VertScrollBox1"))->isEnabled());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("ToolBar1"))->isEnabled());
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbExportInfo"))->text(), QStringLiteral("Export beendet"));
    // When the run ends, the overlay is gone, both areas are enabled again, the label reads
    // "Export beendet" and the overview is shown.
    EXPECT_EQ(w.ActiveTab(), find<QWidget>(&w, QStringLiteral("tabUebersicht")));
    EXPECT_TRUE(h.Dialogs().Messages().contains(QStringLiteral("Daten wurden exportiert.")));
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Export")), QStringLiteral("*.zip")).size(), 1);
    Shot(w, "export_after");

    // The status line starts afresh when the page is shown again.
    ShowExportPage(w);
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbExportInfo"))->text(), QStringLiteral("Info:"));
}

TEST_F(ExportPageTest, NothingToExportIsReportedAndTheRunEndsAsUsual)
{
    // One site and no entries, so the run finds nothing to export.
    h.AddOrt(QStringLiteral("Nord"));
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    click(w, "btShowPDF");
    WaitForRun(w);
    EXPECT_TRUE(h.Dialogs().Messages().contains(QStringLiteral("Keine Daten zum exportieren vorhanden!")));
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbExportInfo"))->text(), QStringLiteral("Export beendet"));
    // The pause gives a late call to the viewer time to show up; none is expected.
    QTest::qWait(100);
    EXPECT_TRUE(desktop.Opened().isEmpty());
}

TEST_F(ExportPageTest, ClosingDuringARunClosesWhenTheRunHasEnded)
{
    Seed();
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    SetFormats(w, true, true, true, false);
    click(w, "btBackupEintraege");
    ASSERT_TRUE(w.Worker()->IsRunning());
    // While the worker runs, close() returns false and the window stays visible. Once the run ends
    // the window closes by itself, and the run's file is complete.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    WaitForRun(w);
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }));
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Export")), QStringLiteral("*.qlv")).size(), 1);
}

// --- the upload ----------------------------------------------------------------------

TEST_F(ExportPageTest, UploadWithoutAccessRowsIsRefusedWithoutOverlay)
{
    Seed();
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    click(w, "btSFTPUpload");
    // Without any access row the upload is refused on the spot. There is no request and no
    // overlay, and the window stays on the export tab.
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!")});
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(w.Worker()->IsRunning());
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(w.ActiveTab(), find<QWidget>(&w, QStringLiteral("tabExport")));
}

// An access row: 0 standard, 1 Nord, 2 Süd, 3 guest today, 4 guest of yesterday.
TFTPRec Row(int kind, int nord, int sued)
{
    // Every row gets the same host and login; only the site and the Gueltigkeit vary.
    TFTPRec rec;
    rec.HostName = QStringLiteral("ftp.club.de");
    rec.UserName = QStringLiteral("club");
    rec.Password = QStringLiteral("secret");
    rec.Port = QStringLiteral("22");
    rec.Dir = QStringLiteral("/");
    // Only kinds 1 and 2 carry a site id; the standard and guest rows get -1.
    rec.OrtId = kind == 1 ? nord : kind == 2 ? sued : -1;
    if (kind == 3)
        rec.Gueltigkeit = DateOf(Now());
    if (kind == 4)
        rec.Gueltigkeit = DateOf(Now()) - 1;
    return rec;
}

TEST_F(ExportPageTest, AutoUploadIsActiveTable)
{
    struct Case {
        const char *name;
        bool setting;
        std::vector<int> rows;
        bool selectSued; // else Nord is selected
        int askedSite;   // 1 Nord, 2 Süd, -1 not known
        bool expected;
    };
    const Case cases[] = {
        {"setting off, standard row", false, {0}, false, -1, false},
        {"setting off, guest today", false, {3}, false, -1, false},
        {"no rows", true, {}, false, -1, false},
        {"standard row", true, {0}, false, 1, true},
        {"guest today only", true, {3}, false, -1, true},
        {"guest of yesterday only", true, {4}, false, -1, false},
        {"row of the given site", true, {1}, true, 1, true},
        {"row of another site only", true, {2}, false, 1, false},
        {"unknown site, the selected one has a row", true, {1}, false, -1, true},
        {"unknown site, the selected one has none", true, {1}, true, -1, false},
        {"site rows beside the standard row: the standard serves the others", true, {0, 2}, false, 1, true},
    };
    // Each case builds its own harness, so settings and access rows never carry over between
    // cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness harness(kNow);
        const int n = harness.AddOrt(QStringLiteral("Nord"));
        const int s = harness.AddOrt(QStringLiteral("Süd"));
        harness.Seed().SetAutomatischerFtpUpload(c.setting);
        for (int row : c.rows) {
            TFTPRec rec = Row(row, n, s);
            harness.Seed().SaveFtpDaten(rec);
        }
        TVantorelMainDlg &w = harness.Open();
        selectId(w, "cbGelaende", c.selectSued ? s : n);
        // asked is -1 when the site is unknown. The table then expects the selected site to
        // decide. For example, with only Nord's row and Süd selected, the result is false.
        const int asked = c.askedSite == 1 ? n : c.askedSite == 2 ? s : -1;
        EXPECT_EQ(w.IsAutoUploadAktiv(asked), c.expected);
    }
}

TEST_F(ExportPageTest, UploadButtonNamesTheKindOfAccess)
{
    struct Case {
        const char *name;
        std::vector<int> rows;
        QString caption;
        QString style;
    };
    const Case cases[] = {
        {"no access", {}, QStringLiteral("FTP-Upload"), QStringLiteral("ButtonGelb")},
        {"standard access", {0}, QStringLiteral("FTP-Upload"), QStringLiteral("ButtonGelb")},
        {"guest access of today", {3}, QStringLiteral("FTP-Gast Upload"), QStringLiteral("ButtonStyleRot")},
        {"guest access of yesterday", {4}, QStringLiteral("FTP-Upload"), QStringLiteral("ButtonGelb")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness harness(kNow);
        const int n = harness.AddOrt(QStringLiteral("Nord"));
        for (int row : c.rows) {
            TFTPRec rec = Row(row, n, -1);
            harness.Seed().SaveFtpDaten(rec);
        }
        TVantorelMainDlg &w = harness.Open();
        ShowExportPage(w);
        // Only a guest row of today changes the caption and the style. Yesterday's guest row looks
        // the same as having no row at all.
        EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbFtpUpload"))->text(), c.caption);
        EXPECT_EQ(find<QWidget>(&w, QStringLiteral("btSFTPUpload"))->property("styleLookup").toString(), c.style);
        // In every case no FTP site is selected after the page is shown.
        EXPECT_EQ(w.SelectedFtpOrt(), -1);
    }
}

TEST_F(ExportPageTest, UploadRequestsFollowTheAccessFound)
{
    struct Case {
        const char *name;
        std::vector<int> rows;
        bool selectSite; // Nord selected, else no site at all
        QString host;    // the access carried, empty for none
        int filterSite;  // 1 Nord, -1 none
    };
    const Case cases[] = {
        {"only another site has access: goes on site by site", {2}, true, {}, -1},
        {"guest today, no filter: carries the selected site", {3}, true, QStringLiteral("ftp.club.de"), 1},
        {"standard access, no filter: all sites", {0}, true, QStringLiteral("ftp.club.de"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness harness(kNow);
        const int n = harness.AddOrt(QStringLiteral("Nord"));
        const int s = harness.AddOrt(QStringLiteral("Süd"));
        for (int row : c.rows) {
            TFTPRec rec = Row(row, n, s);
            // The host is replaced by the local address on a free port, so every connection a
            // case's run makes stays on this machine.
            rec.HostName = QStringLiteral("127.0.0.1");
            rec.Port = QString::number(ServerFixture::FreePort());
            harness.Seed().SaveFtpDaten(rec);
        }
        TVantorelMainDlg &w = harness.Open();
        std::vector<TExportEinstRec> seen;
        // This window has its own hook; the fixture's requests list is not used here.
        w.OnStartExportThread = [&](const TExportEinstRec &ex) { seen.push_back(ex); };
        selectId(w, "cbGelaende", n);
        // The button's handler is called directly, with Nord selected in every case.
        w.FtpUploadTap(find<QPushButton>(&w, QStringLiteral("btSFTPUpload")));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.front().FtpRec.HostName, c.host.isEmpty() ? QString() : QStringLiteral("127.0.0.1"));
        // Only the guest row of today carries the selected site as a filter. The standard row
        // carries no site filter, and the Süd-only row carries neither access nor filter.
        EXPECT_EQ(seen.front().FilterOrtId, c.filterSite == 1 ? n : -1);
        EXPECT_EQ(seen.front().FilterOrt, c.filterSite == 1 ? QStringLiteral("Nord") : QString());
        // The run is awaited before this case's harness is destroyed.
        ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w); }, 20000));
    }
}

// The upload after a saved entry reaches the club's real SFTP server with
// the entries of the saved entry's day, whatever range the overview shows;
// one asked for while another run is busy waits for its end and runs in the
// background, ending quietly. The upload button's run keeps the overlay and
// tells its result.
TEST_F(ExportPageTest, AutomaticUploadAfterASaveReachesTheServer)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    Seed();
    TFTPRec access;
    access.HostName = QStringLiteral("127.0.0.1");
    access.UserName = server.UserName();
    access.Password = server.Password();
    access.Port = QString::number(server.SftpPort());
    access.Dir = server.DataDir();
    h.Seed().SaveFtpDaten(access);
    // The single access row is stored without a site, and automatic upload is switched on.
    h.Seed().SetAutomatischerFtpUpload(true);
    TVantorelMainDlg &w = Open();
    selectId(w, "cbGelaende", nord);

    // Another run is busy when the entry is saved.
    ShowExportPage(w);
    // PDF only, so that the backup keeps the worker busy while the save is handled.
    SetFormats(w, true, false, false, false);
    click(w, "btBackupEintraege");
    ASSERT_TRUE(w.Worker()->IsRunning());

    // The window takes ownership of the new entry; the raw pointer stays usable for filling it in.
    TVantorelEintrag *saved = w.Vantorel()->AddEintrag(std::make_unique<TVantorelEintrag>());
    saved->Pilot = QStringLiteral("Neu, Nina");
    saved->OrtID = nord;
    saved->Aufstiegsort = QStringLiteral("Nord");
    saved->Start = kNow;
    saved->Ende = kNow + EncodeTime(0, 15, 0);
    // The upload is marked for Nord and kNow's day before the entry is saved, then started while
    // the backup still runs.
    ASSERT_TRUE(w.AutoUploadVormerken(nord, {DateTimeToQDate(kNow)}));
    ASSERT_TRUE(w.Vantorel()->SaveEintrag(*saved, false));
    w.StartAutoUpload();
    ASSERT_TRUE(w.AutoUploadVormerken(nord, {DateTimeToQDate(kNow)}));
    // Marking and starting again while the run is busy adds no request. Both starts end in one
    // upload after the backup.
    w.StartAutoUpload();            // a second save meanwhile: still one upload
    EXPECT_EQ(requests.size(), 1u); // queued, not refused

    // The upload is the second request, and the wait ends only once the worker is idle again.
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 2 && WorkerIdle(w); }, 30000));
    EXPECT_TRUE(requests.back().ExFTP);
    // The pause lets a late third request show up; only two are expected.
    QTest::qWait(100);
    EXPECT_EQ(requests.size(), 2u);
    // The queued upload adds no message; only the backup's result is shown.
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Daten wurden exportiert.")})
        << "the backup's result only";
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbExportInfo"))->text(),
              QStringLiteral("Export beendet"));
    const QStringList uploaded =
        FilesIn(server.DataPath(kTodayFolder), QStringLiteral("*.qlv"));
    ASSERT_EQ(uploaded.size(), 1);
    // Gast, Gerd, seeded on the same day, is not expected in the uploaded file.
    EXPECT_EQ(PilotsOfQlv(uploaded.front()), QStringList{QStringLiteral("Neu, Nina")})
        << "the saved entry's day, not the overview's range";
    EXPECT_EQ(w.ActiveTab(), find<QWidget>(&w, QStringLiteral("tabUebersicht")));
    EXPECT_FALSE(w.IsSperrLayoutVisible());

    h.Dialogs().Clear();
    ShowExportPage(w);
    // Started by the button, the upload shows the overlay and disables the toolbar. It ends with
    // "Upload erfolgreich", no toast and the overview shown.
    click(w, "btSFTPUpload");
    EXPECT_TRUE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("ToolBar1"))->isEnabled());
    WaitForRun(w);
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Upload erfolgreich")});
    EXPECT_TRUE(h.Dialogs().Toasts().isEmpty());
    EXPECT_EQ(w.ActiveTab(), find<QWidget>(&w, QStringLiteral("tabUebersicht")));
    EXPECT_FALSE(w.IsSperrLayoutVisible());
}

} // namespace

