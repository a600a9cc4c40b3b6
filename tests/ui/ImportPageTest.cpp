// The import page: its starters, the download and file workers one after
// the other, the progress display, what the end of a run does to the
// overview and the entry cache, and a save made while a file is imported.
#include "WindowHarness.h"
#include "ClubTestSupport.h"

#include "AppStyle.h"
#include "DbConnection.h"
#include "ImportTestSupport.h"
#include "PullRefresh.h"
#include "QRTextLib.h"
#include "ServerFixture.h"
#include "SilentServer.h"
#include "SlowSaves.h"
#include "Worker.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kStart = QStringLiteral("Datei Import startet...");
const QString kQlvStage = QStringLiteral("Importiere QLV Dateien...");
const QString kEnd = QStringLiteral("Import beendet.");
const QString kKeinZugang = QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!");
const QString kBitteWarten = QStringLiteral("Bitte warten ...");
const QString kLaden = QStringLiteral("Lade Dateien vom FTP Server ...");
constexpr int kRunMs = 120000; // an upper bound for a loaded machine, not a speed goal

QString Text(TVantorelMainDlg &w, const char *name) { return find<QLabel>(&w, QString::fromLatin1(name))->text(); }

int Bar(TVantorelMainDlg &w, const char *name) { return find<QProgressBar>(&w, QString::fromLatin1(name))->value(); }

QStringList Protokoll(TVantorelMainDlg &w)
{
    return find<QPlainTextEdit>(&w, QStringLiteral("memImportProtokoll"))->toPlainText().split(u'\n');
}

QString Page(TVantorelMainDlg &w) { return w.ActiveTab()->objectName(); }

// With VANTOREL_SHOT_DIR set, the window is saved there as a picture.
void Shot(TVantorelMainDlg &w, const char *name)
{
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

QDate DateOfEdit(TVantorelMainDlg &w, const char *name)
{
    return find<QDateEdit>(&w, QString::fromLatin1(name))->date();
}

QStringList FilesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// A finger or the mouse drags the list down from y = 10 by `dy` pixels.
void DragList(TVantorelMainDlg &w, int dy)
{
    QWidget *viewport = find<QListView>(&w, QStringLiteral("lvVantorel"))->viewport();
    auto send = [viewport](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    QPoint pos(60, 10);
    send(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    for (int step = 0; step < dy; step += 10) {
        pos.ry() += qMin(10, dy - step);
        send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// The run started by a starter: the overlay comes at once and goes when
// both workers have ended.
bool WaitForRun(TVantorelMainDlg &w)
{
    return waitUntil([&] { return !w.IsSperrLayoutVisible() && !w.Worker()->IsRunning(); }, kRunMs);
}

TFTPRec Access(const QString &user, const QString &password, int port, const QString &dir)
{
    TFTPRec rec;
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = user;
    rec.Password = password;
    rec.Port = QString::number(port);
    rec.Dir = dir;
    rec.UseFTPS = false;
    rec.OrtId = -1; // the standard access of every site
    return rec;
}

// Entries committed in the logbook file, as another program sees them;
// without waiting, -1 while a writer holds the file locked.
int CommittedRows(const QString &dbFile, bool wait = true)
{
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(dbFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, wait ? 10000 : 0);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from tbVantorel", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

// A peer's exchange file of `count` one-minute flights of 50 pilots, a
// minute apart from 1 June 2026, 06:00 on.
void WriteBigFile(const QString &path, int count)
{
    std::vector<TVantorelEintrag> flights;
    for (int i = 0; i < count; ++i)
        flights.push_back(PeerFlight(QStringLiteral("Pilot %1").arg(i % 50),
                                     EncodeDateTime(2026, 6, 1, 6, 0, 0) + i / 1440.0, 1));
    WritePeerQlv(path, std::move(flights));
}

// Holds the import's worker inside a file's transaction: a trigger on the
// window's own logbook connection calls a function that, at the first entry
// a worker saves, says so and waits until let go.
class ImportHalt {
  public:
    explicit ImportHalt(TVantorel &vantorel) : fConnection(vantorel.DBManager().Connection())
    {
        {
            const auto lock = fConnection.Lock();
            EXPECT_EQ(sqlite3_create_function_v2(fConnection.Handle(), "halte_import", 0,
                                                 SQLITE_UTF8, this, &Halt, nullptr, nullptr,
                                                 nullptr),
                      SQLITE_OK);
        }
        fConnection.ExecSQL(QStringLiteral("create temp trigger halte_import after insert on "
                                           "tbVantorel begin select halte_import(); end"));
    }
    // Lets a held worker go and takes the trigger away once its transaction
    // has ended.
    ~ImportHalt()
    {
        LetGo();
        fConnection.ExecSQL(QStringLiteral("drop trigger if exists temp.halte_import"));
    }
    bool Reached()
    {
        const std::lock_guard lock(fMutex);
        return fReached;
    }
    void LetGo()
    {
        const std::lock_guard lock(fMutex);
        fLetGo = true;
        fChanged.notify_all();
    }

  private:
    static void Halt(sqlite3_context *context, int, sqlite3_value **)
    {
        auto *halt = static_cast<ImportHalt *>(sqlite3_user_data(context));
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            std::unique_lock lock(halt->fMutex);
            halt->fReached = true;
            halt->fChanged.wait(lock, [halt] { return halt->fLetGo; });
        }
        sqlite3_result_null(context);
    }

    DbConnection &fConnection;
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fReached = false;
    bool fLetGo = false;
};

class ImportPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty("VANTOREL_SHOT_DIR"))
            ApplyAppStyle(*qApp);
        h.AddOrt(QStringLiteral("Nord"));
        h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    }
    QString ImportFile(const QString &name) const { return h.File(QStringLiteral("Import/") + name); }

    WindowHarness h; // 13 June 2026, 10:00
};

} // namespace

TEST_F(ImportPage, ImportOfOneExchangeFileThroughThePage)
{
    WritePeerQlv(ImportFile(QStringLiteral("Vantorel_100626_110626_PEER.QLV")),
                 {PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 10, 9, 0, 0)),
                  PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 11, 14, 0, 0)),
                  PeerFlight(QStringLiteral("Schulz, Eva"), EncodeDateTime(2026, 6, 11, 15, 0, 0))});
    TVantorelMainDlg &w = h.Open();
    auto *callout = find<QFrame>(&w, QStringLiteral("LayoutNeueImportDaten"));
    ASSERT_TRUE(waitUntil([&] { return callout->isVisible(); })) << "new files are announced";
    EXPECT_TRUE(ListedIds(w).empty());

    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btImport")), Qt::LeftButton);
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
    EXPECT_TRUE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(callout->isVisible());
    ASSERT_TRUE(WaitForRun(w));

    EXPECT_EQ(Text(w, "lbImportAnzDateien"), QStringLiteral("1"));
    EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QStringLiteral("3"));
    EXPECT_EQ(Text(w, "lbImportVom"), QStringLiteral("10.06.2026"));
    EXPECT_EQ(Text(w, "lbImportBis"), QStringLiteral("11.06.2026"));
    // The run asked the server too, and there is no access to ask it with.
    EXPECT_EQ(Protokoll(w), (QStringList{kKeinZugang, kStart, kQlvStage, kEnd}));
    EXPECT_EQ(Bar(w, "ProgressBarImportDateien"), 100) << "the one file of the run";
    EXPECT_EQ(Bar(w, "ProgressBarImportEintraege"), 100) << "the three entries of the file";

    EXPECT_TRUE(FilesIn(h.File(QStringLiteral("Import"))).isEmpty());
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Import/Backup"))),
              QStringList{QStringLiteral("Vantorel_100626_110626_PEER.QLV")});
    EXPECT_EQ(DateOfEdit(w, "deVonDatum"), QDate(2026, 6, 10));
    EXPECT_EQ(DateOfEdit(w, "deBisDatum"), QDate(2026, 6, 11));
    EXPECT_EQ(ListedIds(w).size(), 3u) << "the overview lists the imported period";
    Shot(w, "import_after");

    QTest::qWait(1300);
    EXPECT_EQ(Page(w), QStringLiteral("tabImport")) << "a run from the callout stays on its page";
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty()) << h.Dialogs().Messages().join(" | ").toStdString();
}

// Damaged exchange files among good ones: the page names each with its
// reason, the files bar ends full, and all good data arrives and is shown.
TEST_F(ImportPage, DamagedFilesAreNamedAndTheGoodOnesArrive)
{
    const QString cutPath = ImportFile(QStringLiteral("cut.QLV"));
    WritePeerQlv(cutPath, {PeerFlight(QStringLiteral("Abgeschnitten"),
                                      EncodeDateTime(2026, 6, 9, 9, 0, 0))});
    QFile cut(cutPath);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("empty.QLV")), QByteArray()));
    ASSERT_TRUE(
        WriteTestFile(ImportFile(QStringLiteral("junk.QLV")), "Einkaufsliste: Akkus, Propeller\n"));
    WritePeerQlv(ImportFile(QStringLiteral("a_PEER.QLV")),
                 {PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 10, 9, 0, 0))});
    WritePeerQlv(
        ImportFile(QStringLiteral("z_PEER.QLV")),
        {PeerFlight(QStringLiteral("Schulz, Eva"), EncodeDateTime(2026, 6, 11, 15, 0, 0))});
    ASSERT_TRUE(
        WriteTestFile(ImportFile(QStringLiteral("Vantorel_Orte.qlw")),
                      "Bezeichnung;Strasse;Plz;Ort;Latitude;Longitude;\r\nSüdhang;;;;0;0;\r\n"));
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("Vantorel_Piloten.qlw")),
                              "Name;Vorname;Schulung;\r\nSchulz;Eva;1;\r\n"));
    ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("Vantorel_Modelle.qlw")),
                              "Bezeichnung;Typ;Motor;Gewicht;Frequenz;Kanal;Registriernummer;\r\n"
                              "Easy Star;0;1;0;0;5;;\r\n"));
    TVantorelMainDlg &w = h.Open();

    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btImport")), Qt::LeftButton);
    ASSERT_TRUE(WaitForRun(w));

    const QStringList protokoll = Protokoll(w);
    for (const char *name : {"cut.QLV", "empty.QLV", "junk.QLV"}) {
        const QString line = QStringLiteral("Fehler beim Import: ") + QString::fromLatin1(name) +
                             QStringLiteral(": ");
        const QStringList found = protokoll.filter(line);
        ASSERT_EQ(found.size(), 1) << name << "\n" << protokoll.join(u'\n').toStdString();
        EXPECT_GT(found.first().size(), line.size()) << "with the reason";
    }
    EXPECT_TRUE(protokoll.contains(kEnd)) << protokoll.join(u'\n').toStdString();
    for (const char *summary :
         {"1 Ort wurde importiert!", "1 Pilot wurde importiert!", "1 Modell wurde importiert!"})
        EXPECT_TRUE(protokoll.contains(QString::fromUtf8(summary))) << summary;
    EXPECT_EQ(Text(w, "lbImportAnzDateien"), QStringLiteral("8"));
    EXPECT_EQ(Bar(w, "ProgressBarImportDateien"), 100);
    // The finished run moved the overview to the imported period.
    EXPECT_EQ(DateOfEdit(w, "deVonDatum"), QDate(2026, 6, 10));
    EXPECT_EQ(DateOfEdit(w, "deBisDatum"), QDate(2026, 6, 11));
    EXPECT_EQ(ListedIds(w).size(), 2u);
    EXPECT_TRUE(FilesIn(h.File(QStringLiteral("Import"))).isEmpty());
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Import/Backup"))),
              (QStringList{"Vantorel_Modelle.qlw", "Vantorel_Orte.qlw", "Vantorel_Piloten.qlw",
                           "a_PEER.QLV", "cut.QLV", "empty.QLV", "junk.QLV", "z_PEER.QLV"}));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(" | ").toStdString();
}

TEST_F(ImportPage, ProgressRecordsAsShown)
{
    TVantorelMainDlg &w = h.Open();
    struct Case {
        const char *name;
        qint32 maxDateien, anzahlDateien, maxEintraege, anzahlEintraege, bearbeitet;
        TDateTime von, bis;
        int dateienBar, eintraegeBar;
        const char *vom, *bisText;
    };
    const Case cases[] = {
        // The entries bar shows the entries of the file in hand (bearbeitet
        // of maxEintraege), the label those of the whole run.
        {"no file maximum", 0, 3, 0, 0, 0, 0, 0, 0, 0, "", ""},
        {"a quarter", 4, 1, 8, 10, 2, 0, 0, 25, 25, "", ""},
        {"more than the maximum", 2, 3, 5, 9, 9, 0, 0, 100, 100, "", ""},
        {"a third, cut down", 3, 1, 3, 7, 2, 0, 0, 33, 66, "", ""},
        {"only a from-date", 1, 1, 0, 4, 4, EncodeDate(2026, 6, 1), 0, 100, 0, "01.06.2026", ""},
        {"both dates", 1, 0, 0, 0, 0, EncodeDate(2026, 6, 1), EncodeDate(2026, 6, 2), 0, 0, "01.06.2026",
         "02.06.2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TImportRec rec;
        rec.Init();
        rec.maxDateien = c.maxDateien;
        rec.AnzahlDateien = c.anzahlDateien;
        rec.maxEintraege = c.maxEintraege;
        rec.AnzahlEintraege = c.anzahlEintraege;
        rec.EintraegeBearbeitet = c.bearbeitet;
        rec.vonDatum = c.von;
        rec.bisDatum = c.bis;
        rec.Protokoll = QStringLiteral("Zeile 1\r\n") + QString::fromLatin1(c.name);
        w.ImportRecChanged(rec);
        EXPECT_EQ(Bar(w, "ProgressBarImportDateien"), c.dateienBar);
        EXPECT_EQ(Bar(w, "ProgressBarImportEintraege"), c.eintraegeBar);
        EXPECT_EQ(Text(w, "lbImportVom"), QString::fromLatin1(c.vom));
        EXPECT_EQ(Text(w, "lbImportBis"), QString::fromLatin1(c.bisText));
        EXPECT_EQ(Text(w, "lbImportAnzDateien"), QString::number(c.anzahlDateien));
        EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QString::number(c.anzahlEintraege));
        EXPECT_EQ(Protokoll(w), (QStringList{QStringLiteral("Zeile 1"), QString::fromLatin1(c.name)}));
    }
    // Unfinished records leave the overview alone.
    EXPECT_EQ(DateOfEdit(w, "deVonDatum"), QDate(2026, 6, 13));
}

// The worker hands the page a record at every step of the run and, while
// a file's entries are saved, a few a second: the window keeps its event
// loop. The saves are slowed down so that the run lasts some seconds on
// any machine.
TEST_F(ImportPage, EntriesAreShownAFewTimesASecondWithTheirBar)
{
    constexpr int kEntries = 1500;
    WriteBigFile(ImportFile(QStringLiteral("gross.qlv")), kEntries);
    TVantorelMainDlg &w = h.Open();
    ASSERT_TRUE(SlowDownSaves(w.Vantorel()->DBManager().Connection(), 2));
    // Every record handed to the page sets the protocol text.
    int handOvers = 0;
    QObject::connect(find<QPlainTextEdit>(&w, QStringLiteral("memImportProtokoll")), &QPlainTextEdit::textChanged,
                     [&] { ++handOvers; });
    std::vector<int> entriesBar;
    QObject::connect(find<QProgressBar>(&w, QStringLiteral("ProgressBarImportEintraege")),
                     &QProgressBar::valueChanged, [&](int value) { entriesBar.push_back(value); });

    QElapsedTimer run;
    run.start();
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btImport")), Qt::LeftButton);
    ASSERT_TRUE(WaitForRun(w));
    const qint64 elapsedMs = run.elapsed();

    ASSERT_EQ(Protokoll(w).last(), kEnd);
    EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QString::number(kEntries));
    // At most one record per 200 ms of the run, and the run's steps: the
    // start, the stage, the file begun and read, the end.
    EXPECT_LE(handOvers, elapsedMs / 200 + 10) << "in " << elapsedMs << " ms";
    ASSERT_FALSE(entriesBar.empty());
    EXPECT_TRUE(std::any_of(entriesBar.begin(), entriesBar.end(), [](int v) { return v > 0 && v < 100; }))
        << "the bar moved while the file was imported";
    EXPECT_TRUE(std::is_sorted(entriesBar.begin(), entriesBar.end()));
    EXPECT_EQ(Bar(w, "ProgressBarImportEintraege"), 100);
}

// The files bar counts every file of the run, those of an archive and the
// master-data files included, and ends full however the stages end.
TEST_F(ImportPage, BothBarsMoveWithTheRunAndEndFull)
{
    TVantorelMainDlg &w = h.Open();
    std::vector<int> filesBar;
    QObject::connect(find<QProgressBar>(&w, QStringLiteral("ProgressBarImportDateien")),
                     &QProgressBar::valueChanged, [&](int value) { filesBar.push_back(value); });
    const auto flights = [](const char *pilot, int count) {
        std::vector<TVantorelEintrag> list;
        for (int i = 0; i < count; ++i)
            list.push_back(PeerFlight(QString::fromLatin1(pilot), EncodeDateTime(2026, 6, 2, 8, i, 0)));
        return list;
    };
    struct Case {
        const char *name;
        std::function<void()> files;
        std::vector<int> filesBar; // as it moved
    };
    const std::vector<Case> cases = {
        {"two files, an archive of two and a master-data file",
         [&] {
             WritePeerQlv(ImportFile(QStringLiteral("a.qlv")), flights("A, A", 3));
             WritePeerQlv(ImportFile(QStringLiteral("b.qlv")), flights("B, B", 2));
             QTemporaryDir scratch;
             QStringList packed = {QDir(scratch.path()).filePath("c.qlv"), QDir(scratch.path()).filePath("d.qlv")};
             WritePeerQlv(packed[0], flights("C, C", 4));
             WritePeerQlv(packed[1], flights("D, D", 7));
             QString archive = ImportFile(QStringLiteral("paket.zip"));
             ASSERT_TRUE(ZipExportFiles(archive, packed, true));
             ASSERT_TRUE(WriteTestFile(ImportFile(QStringLiteral("Vantorel_Piloten.qlw")),
                                       "Name;VorName;hatSchulungsnachweis;\r\n\"Becker\";\"Jonas\";\"True\";\r\n"));
         },
         // 4 files known at first, the archive one of them until opened
         {25, 50, 60, 80, 100}},
        {"two files and no master data",
         [&] {
             WritePeerQlv(ImportFile(QStringLiteral("e.qlv")), flights("E, E", 2));
             WritePeerQlv(ImportFile(QStringLiteral("f.qlv")), flights("F, F", 5));
         },
         // the run begins at 0, from the full bar of the run before
         {0, 50, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.files();
        filesBar.clear();
        click(w, "btMenu");
        click(w, "lbMenuImportXML");
        ASSERT_TRUE(WaitForRun(w));
        ASSERT_TRUE(Protokoll(w).contains(kEnd)) << Protokoll(w).join(u'|').toStdString();
        EXPECT_EQ(filesBar, c.filesBar);
        EXPECT_EQ(Bar(w, "ProgressBarImportDateien"), 100);
        EXPECT_EQ(Bar(w, "ProgressBarImportEintraege"), 100) << "the last exchange file's entries";
        EXPECT_TRUE(FilesIn(h.File(QStringLiteral("Import"))).isEmpty());
    }
}

TEST_F(ImportPage, FinishedRecordMovesTheOverviewAndRefillsTheChoices)
{
    TVantorelMainDlg &w = h.Open();
    auto *sites = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
    auto *start = find<QPushButton>(&w, QStringLiteral("btTimeStart"));
    auto *stop = find<QPushButton>(&w, QStringLiteral("btTimeStop"));
    // A site that came in behind the window's back, as an import brings it.
    auto sued = std::make_unique<TOrt>();
    sued->SetOrtsName(QStringLiteral("Süd"));
    ASSERT_TRUE(w.Vantorel()->SaveOrt(std::move(sued)));
    ASSERT_EQ(sites->count(), 1);
    // A timer runs meanwhile.
    w.SetTimerButtons(stop);
    ASSERT_TRUE(stop->isEnabled());
    ASSERT_FALSE(start->isEnabled());

    TImportRec rec;
    rec.Init();
    rec.Fertig = true;
    rec.AnzahlPiloten = 0;
    w.ImportRecChanged(rec);
    EXPECT_EQ(sites->count(), 1) << "nothing new, nothing refilled";
    EXPECT_EQ(DateOfEdit(w, "deVonDatum"), QDate(2026, 6, 13)) << "no period, the overview stays";

    rec.Fertig = false;
    rec.AnzahlOrte = 1;
    w.ImportRecChanged(rec);
    EXPECT_EQ(sites->count(), 1) << "refilled only at the end";

    rec.Fertig = true;
    rec.vonDatum = EncodeDate(2026, 6, 1);
    rec.bisDatum = EncodeDate(2026, 6, 2);
    w.ImportRecChanged(rec);
    EXPECT_EQ(sites->count(), 2);
    EXPECT_EQ(DateOfEdit(w, "deVonDatum"), QDate(2026, 6, 1));
    EXPECT_EQ(DateOfEdit(w, "deBisDatum"), QDate(2026, 6, 2));
    EXPECT_TRUE(stop->isEnabled()) << "the running timer's buttons stay";
    EXPECT_FALSE(start->isEnabled());
}

TEST_F(ImportPage, PullAndContextMenuWithoutAccessStartNothing)
{
    TVantorelMainDlg &w = h.Open();
    DragList(w, 120);
    QTest::qWait(150);
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(w.Worker()->IsRunning());
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty());

    qobject_cast<QAction *>(menuItem(&w, QStringLiteral("mnuFtpDownload")))->trigger();
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!")});
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    EXPECT_FALSE(w.IsSperrLayoutVisible());
}

TEST_F(ImportPage, PullWithAccessRunsAndReturnsToTheOverview)
{
    TVantorelMainDlg &w = h.Open();
    // Access to a port nothing listens on: the download fails at once.
    TFTPRec access = Access(QStringLiteral("niemand"), QStringLiteral("x"), ServerFixture::FreePort(),
                            QStringLiteral("/"));
    w.Vantorel()->SaveFtpDaten(access);

    DragList(w, TPullRefresh::kPullDistance - 20);
    QTest::qWait(150);
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht")) << "too short a pull";

    DragList(w, TPullRefresh::kPullDistance + 10);
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
    ASSERT_TRUE(WaitForRun(w));
    ASSERT_EQ(h.Dialogs().Messages().size(), 1);
    EXPECT_TRUE(h.Dialogs().Messages().first().startsWith(QStringLiteral("Fehler beim Import: ")))
        << h.Dialogs().Messages().first().toStdString();
    EXPECT_EQ(Protokoll(w).last(), kEnd) << "the local files are imported all the same";
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
    EXPECT_TRUE(waitUntil([&] { return Page(w) == QStringLiteral("tabUebersicht"); }, 2500))
        << "a pull returns to the overview a second after the run";

    // The same from the context menu; leaving the import page before the
    // second is up keeps the page the user went to.
    qobject_cast<QAction *>(menuItem(&w, QStringLiteral("mnuFtpDownload")))->trigger();
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
    ASSERT_TRUE(WaitForRun(w));
    w.ShowTab(find<QWidget>(&w, QStringLiteral("tabExport")));
    QTest::qWait(1300);
    EXPECT_EQ(Page(w), QStringLiteral("tabExport"));
}

TEST_F(ImportPage, PullCountsOnlyFromTheTopOfTheList)
{
    for (int i = 0; i < 40; ++i)
        h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"), EncodeDateTime(2026, 6, 13, 6, i, 0),
                     EncodeDateTime(2026, 6, 13, 7, i, 0));
    TVantorelMainDlg &w = h.Open();
    TFTPRec access = Access(QStringLiteral("niemand"), QStringLiteral("x"), ServerFixture::FreePort(),
                            QStringLiteral("/"));
    w.Vantorel()->SaveFtpDaten(access);
    QScrollBar *bar = find<QListView>(&w, QStringLiteral("lvVantorel"))->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list scrolls";
    bar->setValue(bar->maximum());
    DragList(w, 150);
    QTest::qWait(150);
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht")) << "scrolled down, a drag is no pull";
    EXPECT_FALSE(w.Worker()->IsRunning());

    bar->setValue(0);
    DragList(w, 150);
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
    ASSERT_TRUE(WaitForRun(w));
}

TEST_F(ImportPage, FingerPullStartsTheRun)
{
    TVantorelMainDlg &w = h.Open();
    TFTPRec access = Access(QStringLiteral("niemand"), QStringLiteral("x"), ServerFixture::FreePort(),
                            QStringLiteral("/"));
    w.Vantorel()->SaveFtpDaten(access);
    static QPointingDevice *finger = QTest::createTouchDevice();
    QWidget *viewport = find<QListView>(&w, QStringLiteral("lvVantorel"))->viewport();
    QPoint pos(60, 10);
    QTest::touchEvent(viewport, finger).press(0, pos, viewport);
    for (int i = 0; i < 10; ++i) {
        pos.ry() += 10;
        QTest::touchEvent(viewport, finger).move(0, pos, viewport);
    }
    QTest::touchEvent(viewport, finger).release(0, pos, viewport);
    EXPECT_TRUE(waitUntil([&] { return Page(w) == QStringLiteral("tabImport"); }, 1000));
    ASSERT_TRUE(WaitForRun(w));
}

TEST_F(ImportPage, SecondRunWhileAWorkerRunsIsRefused)
{
    TVantorelMainDlg &w = h.Open();
    std::atomic<bool> release{false};
    ASSERT_TRUE(w.Worker()->Start([&release] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btImport")), Qt::LeftButton);
    w.lbMenuImportXMLClick();
    EXPECT_EQ(h.Dialogs().Toasts(), (QStringList{kBitteWarten, kBitteWarten}));
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !w.Worker()->IsRunning(); }));

    // Free again: the menu item runs the import and stays on its page.
    w.lbMenuImportXMLClick();
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
    ASSERT_TRUE(WaitForRun(w));
    EXPECT_EQ(Protokoll(w), (QStringList{kKeinZugang, kStart, kEnd}));
    QTest::qWait(1300);
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
}

TEST_F(ImportPage, HeldEntriesAreReadAgainAndUnsavedOnesStay)
{
    const int held = h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                                  EncodeDateTime(2026, 6, 13, 9, 0, 0), 0);
    WritePeerQlv(ImportFile(QStringLiteral("a.qlv")),
                 {PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 13, 8, 0, 0))});
    TVantorelMainDlg &w = h.Open();
    TVantorel &v = *w.Vantorel();
    ASSERT_NE(v.GetEintrag(held), nullptr);
    TVantorelEintrag *unsaved = v.AddEintrag(std::make_unique<TVantorelEintrag>());
    unsaved->Pilot = QStringLiteral("Neu, Noch");

    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btImport")), Qt::LeftButton);
    ASSERT_TRUE(WaitForRun(w));
    ASSERT_EQ(Protokoll(w).last(), kEnd);
    ASSERT_EQ(v.Eintraege().Count(), 1) << "saved entries are dropped from the cache";
    EXPECT_EQ(v.Eintraege().Items(0), unsaved) << "an entry not yet saved is kept";
    TVantorelEintrag *again = v.GetEintrag(held);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Pilot, QStringLiteral("Huber, Anna"));
    EXPECT_EQ(ListedIds(w).size(), 2u);
}

// The file's entries go in under one transaction; a save from the window
// meanwhile waits for its commit instead of landing inside it.
TEST_F(ImportPage, SaveDuringAnImportWaitsForTheFileCommit)
{
    constexpr int kEntries = 3000;
    WriteBigFile(ImportFile(QStringLiteral("gross.qlv")), kEntries);
    TVantorelMainDlg &w = h.Open();
    const QString dbFile = h.File(QStringLiteral("Vantorel.db"));
    ASSERT_EQ(CommittedRows(dbFile), 0);
    ImportHalt halt(*w.Vantorel());

    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btImport")), Qt::LeftButton);
    // The worker has saved the file's first entry: its transaction is open.
    ASSERT_TRUE(waitUntil([&] { return halt.Reached(); }, kRunMs));
    const int before = CommittedRows(dbFile, false);
    Shot(w, "import_during");

    TVantorelEintrag signIn;
    signIn.Pilot = QStringLiteral("Huber, Anna");
    signIn.Aufstiegsort = QStringLiteral("Nord");
    signIn.Start = EncodeDateTime(2026, 6, 13, 10, 0, 0);
    // The save waits for the file's commit on this thread, so the worker is
    // let go from another one as soon as the save is under way.
    std::promise<void> saving;
    std::thread letGo([&halt, started = saving.get_future()] {
        started.wait();
        halt.LetGo();
    });
    saving.set_value();
    const bool saved = w.Vantorel()->SaveEintrag(signIn, false);
    letGo.join();
    ASSERT_TRUE(saved);
    const int after = CommittedRows(dbFile);

    EXPECT_LT(before, kEntries) << "the save came while the file was being imported";
    EXPECT_EQ(after, kEntries + 1) << "the save waited for the file's commit and is committed itself";
    ASSERT_TRUE(WaitForRun(w));
    EXPECT_EQ(CommittedRows(dbFile), kEntries + 1);
    EXPECT_EQ(Protokoll(w).last(), kEnd);
}

// Closing the window while a file is imported closes it when the run has
// ended: the file is imported whole and goes into the backup folder.
TEST_F(ImportPage, ClosingDuringARunWaitsForItsEnd)
{
    constexpr int kEntries = 1500;
    WriteBigFile(ImportFile(QStringLiteral("gross.qlv")), kEntries);
    TVantorelMainDlg &w = h.Open();
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btImport")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.Worker()->IsRunning(); }, kRunMs));
    EXPECT_FALSE(w.close()) << "the close waits";
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }, kRunMs)) << "and comes when the run has ended";
    EXPECT_FALSE(w.Worker()->IsRunning());
    EXPECT_EQ(CommittedRows(h.File(QStringLiteral("Vantorel.db"))), kEntries);
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Import/Backup"))), QStringList{QStringLiteral("gross.qlv")});
}

// One download through the window from the SSH server of the test fixture.
TEST_F(ImportPage, ServerDownloadThroughTheWindow)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    const QString onServer = PutOnServer(
        server, QStringLiteral("13.06.2026"), QStringLiteral("Vantorel_130626_PEER.QLV"),
        {PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 13, 8, 0, 0)),
         PeerFlight(QStringLiteral("Schulz, Eva"), EncodeDateTime(2026, 6, 13, 9, 0, 0))});
    // Yesterday's folder is not part of a pull.
    PutOnServer(server, QStringLiteral("12.06.2026"), QStringLiteral("Vantorel_120626_PEER.QLV"),
                {PeerFlight(QStringLiteral("Alt, Otto"), EncodeDateTime(2026, 6, 12, 8, 0, 0))});

    TVantorelMainDlg &w = h.Open();
    TFTPRec access = Access(server.UserName(), server.Password(), server.SftpPort(), server.DataDir());
    w.Vantorel()->SaveFtpDaten(access);
    DragList(w, 100);
    ASSERT_EQ(Page(w), QStringLiteral("tabImport"));
    ASSERT_TRUE(WaitForRun(w));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty()) << h.Dialogs().Messages().join(" | ").toStdString();
    EXPECT_EQ(Protokoll(w), (QStringList{kStart, kQlvStage, kEnd}));
    EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QStringLiteral("2"));
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Import/Backup"))),
              QStringList{QStringLiteral("Vantorel_130626_PEER.QLV")});
    EXPECT_TRUE(QFile::exists(onServer)) << "the server keeps its files";
    ASSERT_TRUE(waitUntil([&] { return Page(w) == QStringLiteral("tabUebersicht"); }, 2500));
    EXPECT_EQ(ListedIds(w).size(), 2u);
}

// A run asked to download that finds no usable access says so in its
// protocol: without any access, and with only a guest access valid today
// (which serves uploads only). The local files are imported all the same,
// and nothing else is said.
TEST_F(ImportPage, RunWithoutUsableServerAccessSaysSoInItsProtocol)
{
    TVantorelMainDlg &w = h.Open();
    const QStringList cases{QStringLiteral("no access at all"),
                            QStringLiteral("only a guest access")};
    for (int run = 0; run < cases.size(); ++run) {
        const QString &name = cases.at(run);
        SCOPED_TRACE(name.toStdString());
        if (run == 1) {
            TFTPRec guest = Access(QStringLiteral("gast"), QStringLiteral("x"),
                                   ServerFixture::FreePort(), QStringLiteral("/"));
            guest.Gueltigkeit = Now();
            w.Vantorel()->SaveFtpDaten(guest);
            ASSERT_TRUE(w.Vantorel()->HatAktivenGastzugang());
        }
        WritePeerQlv(ImportFile(QStringLiteral("Vantorel_110626_PEER%1.QLV").arg(run)),
                     {PeerFlight(name, EncodeDateTime(2026, 6, 11, 9, 0, 0))});
        h.Dialogs().Clear();
        w.lbMenuImportXMLClick();
        ASSERT_TRUE(WaitForRun(w));
        EXPECT_EQ(Protokoll(w), (QStringList{kKeinZugang, kStart, kQlvStage, kEnd}));
        EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QStringLiteral("1"));
        EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
            << h.Dialogs().Messages().join(" | ").toStdString();
    }
}

// The server access handed over by a QR text creates its site; that site
// is the selection from then on, so the next start's server run finds the
// access and brings the club's uploads.
TEST_F(ImportPage, SiteOfAnAccessCodeServesTheNextStartsServerRun)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    PutOnServer(server, QStringLiteral("13.06.2026"), QStringLiteral("Vantorel_130626_PEER.QLV"),
                {PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 13, 8, 0, 0))});

    TVantorelMainDlg &w = h.Open();
    TOrt vereinswiese;
    vereinswiese.SetOrtsName(QStringLiteral("Vereinswiese"));
    vereinswiese.Ort = QStringLiteral("Dorf");
    w.HandleQRCode(CreateFtpQrText(
        Access(server.UserName(), server.Password(), server.SftpPort(), server.DataDir()), false,
        GetGelaendeQRTeil(&vereinswiese, true)));
    ASSERT_TRUE(w.FtpQrDataOk());
    int ortId = -1;
    for (const auto &ort : w.Vantorel()->ListOrte())
        if (ort->OrtsName() == QLatin1String("Vereinswiese"))
            ortId = ort->ID();
    ASSERT_GT(ortId, 0);
    EXPECT_EQ(find<QComboBox>(&w, QStringLiteral("cbGelaende"))->currentData().toInt(), ortId);
    EXPECT_EQ(w.Vantorel()->AuswahlOrt(), ortId);

    h.CloseWindow();
    TVantorelMainDlg &next = h.Open();
    EXPECT_EQ(find<QComboBox>(&next, QStringLiteral("cbGelaende"))->currentData().toInt(), ortId)
        << "the next start finds the code's site selected";
    h.Dialogs().Clear();
    next.lbMenuImportXMLClick();
    ASSERT_TRUE(WaitForRun(next));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(" | ").toStdString();
    EXPECT_EQ(Protokoll(next), (QStringList{kStart, kQlvStage, kEnd}));
    EXPECT_EQ(Text(next, "lbImportAnzEintraege"), QStringLiteral("1"));
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Import/Backup"))),
              QStringList{QStringLiteral("Vantorel_130626_PEER.QLV")});
}

// A server file that the import refuses is named in the page's protocol in
// the run that fetched it; the next run through the window leaves it on the
// server and says nothing of it.
TEST_F(ImportPage, ARefusedServerFileIsNamedOnce)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    const QString day = QStringLiteral("13.06.2026");
    PutOnServer(server, day, QStringLiteral("Vantorel_130626_PEER.QLV"),
                {PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 13, 8, 0, 0))});
    const QString refused = QStringLiteral("Vantorel_130626_RAUSCHEN.QLV");
    ASSERT_TRUE(WriteTestFile(server.DataPath(day) + u'/' + refused, QByteArray(64 << 10, '\x9c')));
    server.GiveToUser(server.DataPath(day) + u'/' + refused);

    TVantorelMainDlg &w = h.Open();
    TFTPRec access =
        Access(server.UserName(), server.Password(), server.SftpPort(), server.DataDir());
    w.Vantorel()->SaveFtpDaten(access);
    w.lbMenuImportXMLClick();
    ASSERT_TRUE(WaitForRun(w));
    const QStringList first = Protokoll(w);
    EXPECT_EQ(first.filter(QStringLiteral("Fehler beim Import: ") + refused).size(), 1)
        << first.join(u'\n').toStdString();
    EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QStringLiteral("1"));

    h.Dialogs().Clear();
    w.lbMenuImportXMLClick();
    ASSERT_TRUE(WaitForRun(w));
    EXPECT_EQ(Protokoll(w), (QStringList{kStart, kEnd}));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(" | ").toStdString();
    EXPECT_TRUE(FilesIn(h.File(QStringLiteral("Import"))).isEmpty());
    EXPECT_EQ(FilesIn(h.File(QStringLiteral("Import/Backup"))),
              QStringList{QStringLiteral("Vantorel_130626_PEER.QLV")});
}

// The server refuses the login while a local file waits: after the message
// the page's protocol still says so, at the head of the file import's lines.
TEST_F(ImportPage, TheServersRefusalStaysInTheProtocol)
{
    ServerFixture server;
    ASSERT_TRUE(server.StartSftp()) << server.Error().toStdString();
    TVantorelMainDlg &w = h.Open();
    TFTPRec access = Access(server.UserName(), QStringLiteral("falsch-") + server.Password(),
                            server.SftpPort(), server.DataDir());
    w.Vantorel()->SaveFtpDaten(access);
    WritePeerQlv(ImportFile(QStringLiteral("Vantorel_110626_PEER.QLV")),
                 {PeerFlight(QStringLiteral("Meier, Max"), EncodeDateTime(2026, 6, 11, 9, 0, 0))});

    w.lbMenuImportXMLClick();
    ASSERT_TRUE(WaitForRun(w));

    const QStringList protokoll = Protokoll(w);
    ASSERT_EQ(protokoll.size(), 4) << protokoll.join(" | ").toStdString();
    EXPECT_TRUE(protokoll[0].startsWith(QStringLiteral(
        "Der Server hat die Anmeldung abgelehnt. Prüfen Sie Benutzer und Passwort. (")))
        << protokoll[0].toStdString();
    EXPECT_EQ(protokoll.mid(1), (QStringList{kStart, kQlvStage, kEnd}));
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Fehler beim Import: ") + protokoll[0] + kCrLf});
    EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QStringLiteral("1")) << "the local file is imported";
}

// A new server run starts its own protocol the moment it starts: while the
// club's server is slow to answer, the page does not show the last run's
// end (which would read as this one's), and its counters and bars start at
// nought. With either protocol.
TEST_F(ImportPage, ANewServerRunShowsItsOwnStartWhileTheServerIsSilent)
{
    TVantorelMainDlg &w = h.Open();
    for (const bool ftps : {false, true}) {
        SCOPED_TRACE(ftps ? "FTPS" : "SFTP");
        // The last run: a local file, without access to any server.
        w.Vantorel()->DeleteFTPdatenByOrtId(-1);
        WritePeerQlv(ImportFile(QStringLiteral("Vantorel_110626_PEER%1.QLV").arg(int(ftps))),
                     {PeerFlight(QStringLiteral("Meier, Max"),
                                 EncodeDateTime(2026, 6, 11, 9 + int(ftps), 0, 0))});
        w.lbMenuImportXMLClick();
        ASSERT_TRUE(WaitForRun(w));
        ASSERT_EQ(Protokoll(w).last(), kEnd);
        ASSERT_EQ(Text(w, "lbImportAnzEintraege"), QStringLiteral("1"));
        ASSERT_EQ(Bar(w, "ProgressBarImportEintraege"), 100);

        SilentServer server;
        ASSERT_TRUE(server.IsListening());
        TFTPRec access = Access(QStringLiteral("verein"), QStringLiteral("pw"), server.Port(),
                                QStringLiteral("/"));
        access.UseFTPS = ftps;
        w.Vantorel()->SaveFtpDaten(access);
        h.Dialogs().Clear();
        w.lbMenuImportXMLClick();
        ASSERT_TRUE(waitUntil([&] { return server.HasClient(); }, kRunMs))
            << "the run waits for the server";
        EXPECT_TRUE(w.Worker()->IsRunning());
        EXPECT_EQ(Protokoll(w), QStringList{kLaden});
        EXPECT_EQ(Text(w, "lbImportAnzDateien"), QStringLiteral("0"));
        EXPECT_EQ(Text(w, "lbImportAnzEintraege"), QStringLiteral("0"));
        EXPECT_EQ(Bar(w, "ProgressBarImportDateien"), 0);
        EXPECT_EQ(Bar(w, "ProgressBarImportEintraege"), 0);
        Shot(w, ftps ? "import_waits_ftps" : "import_waits_sftp");

        server.Close(); // the run fails at once and ends
        ASSERT_TRUE(WaitForRun(w));
        EXPECT_EQ(Protokoll(w).last(), kEnd);
    }
}
