// The window while its worker runs, seen through real clicks on the window:
// the busy overlay of an export and an import, every refused start and
// every end giving the window back, the upload after a save running in the
// background against a server that never answers, a close ending that upload
// at once, the next start delivering what a close, a kill or a save during
// the upload left undelivered, a new import run keeping its overlay from the
// former run's late step, and the ends of runs that come while a message box
// holds the event loop.
#include "PageTestSupport.h"

#include "AppStyle.h"
#include "Controls.h"
#include "DelayTimer.h"
#include "ImportTestSupport.h"
#include "OpenTrap.h"
#include "ServerFixture.h"
#include "ServerFolderSupport.h"
#include "SilentServer.h"
#include "TimeoutsGuard.h"
#include "Worker.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>

namespace {

constexpr int kRunMs = 120000; // an upper bound for a loaded machine, not a speed goal
const QString kBitteWarten = QStringLiteral("Bitte warten ...");

QString Page(TVantorelMainDlg &w)
{
    return w.ActiveTab()->objectName();
}

QAbstractButton *Button(TVantorelMainDlg &w, const char *name)
{
    return find<QAbstractButton>(&w, QString::fromLatin1(name));
}

QPlainTextEdit *Notiz(TVantorelMainDlg &w)
{
    return find<QPlainTextEdit>(&w, QStringLiteral("memEintragNotiz"));
}

QString Status(TVantorelMainDlg &w)
{
    return find<QLabel>(&w, QStringLiteral("lbExportInfo"))->text();
}

// With VANTOREL_SHOT_DIR set, the window is saved there as a picture (run
// under a real X server to see the program's look).
void Shot(TVantorelMainDlg &w, const char *name)
{
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

bool WorkerIdle(TVantorelMainDlg &w)
{
    return !w.Worker()->IsRunning();
}

// The tool bar takes a real click: the menu button opens the side menu (and
// a second click closes it again).
bool ToolBarTakesClicks(TVantorelMainDlg &w)
{
    QWidget *menu = find<QWidget>(&w, QStringLiteral("lbMenu"));
    if (!ClickReaches(Button(w, "btMenu")) || !menu->isVisible())
        return false;
    return ClickReaches(Button(w, "btMenu")) && !menu->isVisible();
}

// Nothing of the window is held: no overlay, page area and tool bar enabled,
// and a click on the tool bar reaches its button.
void ExpectWindowFree(TVantorelMainDlg &w)
{
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("VertScrollBox1"))->isEnabled());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("ToolBar1"))->isEnabled());
    EXPECT_TRUE(ToolBarTakesClicks(w));
}

// The window's worker busy with something else until released.
class Blocker {
  public:
    explicit Blocker(TVantorelMainDlg &w) : fWindow(w)
    {
        fStarted = w.Worker()->Start([this] {
            while (!fRelease)
                QThread::msleep(2);
        });
    }
    ~Blocker() { Release(); }
    bool Started() const { return fStarted; }
    void Release()
    {
        fRelease = true;
        waitUntil([this] { return WorkerIdle(fWindow); }, kRunMs);
    }

  private:
    TVantorelMainDlg &fWindow;
    std::atomic<bool> fRelease{false};
    bool fStarted = false;
};

TFTPRec Access(int port)
{
    TFTPRec rec;
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = QStringLiteral("club");
    rec.Password = QStringLiteral("geheim");
    rec.Port = QString::number(port);
    rec.Dir = QStringLiteral("/");
    rec.UseFTPS = false;
    rec.OrtId = -1; // the standard access of every site
    return rec;
}

void ShowExportPage(TVantorelMainDlg &w)
{
    w.ShowTab(w.tabExport);
    find<QTabWidget>(&w, QStringLiteral("TabControlExport"))
        ->setCurrentWidget(find<QWidget>(&w, QStringLiteral("tabExportEintraege")));
    find<Expander>(&w, QStringLiteral("ExpanderExportEintraege"))->setExpanded(true);
}

void SetFormats(TVantorelMainDlg &w, bool on)
{
    for (const char *name : {"cbExportPDF", "cbExportCSV", "cbExportXML", "cbExportZip"})
        find<QCheckBox>(&w, QString::fromLatin1(name))->setChecked(on);
}

// A club with a site, a pilot and a model, and entries of today.
class WorkerRuns : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty("VANTOREL_SHOT_DIR"))
            ApplyAppStyle(*qApp);
        nord = h.AddOrt(QStringLiteral("Nord"));
        anna = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        segler = h.AddModell(QStringLiteral("Segler"));
        h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                     EncodeDateTime(2026, 6, 13, 8, 0, 0), EncodeDateTime(2026, 6, 13, 8, 30, 0));
    }
    // The upload after every save goes to a server on that port.
    void AutoUploadTo(int port)
    {
        TFTPRec access = Access(port);
        h.Seed().SaveFtpDaten(access);
        h.Seed().SetAutomatischerFtpUpload(true);
    }
    TVantorelMainDlg &Open()
    {
        TVantorelMainDlg &w = h.Open();
        selectId(w, "cbGelaende", nord);
        selectId(w, "cbPilot", anna);
        selectId(w, "cbModell", segler);
        w.OnStartExportThread = [this](const TExportEinstRec &ex) { requests.push_back(ex); };
        h.Dialogs().Clear();
        return w;
    }
    // A sign-in by clicks: the overview's sign-in button, then the entry
    // page's save.
    void SignIn(TVantorelMainDlg &w)
    {
        ASSERT_TRUE(ClickReaches(Button(w, "btAnmelden")));
        ASSERT_EQ(Page(w), QStringLiteral("tabEintrag"));
        ASSERT_TRUE(ClickReaches(Button(w, "btEintragSpeichern")));
        ASSERT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    }

    // The window after a sign-in whose upload waits on the silent server.
    void SignInWithUploadWaiting(SilentServer &server, TVantorelMainDlg *&window)
    {
        ASSERT_TRUE(server.IsListening());
        AutoUploadTo(server.Port());
        window = &Open();
        SignIn(*window);
        ASSERT_TRUE(waitUntil([&] { return server.HasClient(); }, kRunMs));
    }
    // The next pilot's entry page, opened by a click.
    void NextSignIn(TVantorelMainDlg &w)
    {
        ASSERT_TRUE(ClickReaches(Button(w, "btAnmelden")));
        ASSERT_EQ(Page(w), QStringLiteral("tabEintrag"));
    }
    // A run of the list's "update by server" item to a server that refuses
    // the connection, ended; its return to the overview is a second away.
    void FirstPullRun(TVantorelMainDlg &w, QAction *&download)
    {
        TFTPRec refused = Access(ServerFixture::FreePort());
        w.Vantorel()->SaveFtpDaten(refused);
        download = qobject_cast<QAction *>(menuItem(&w, QStringLiteral("mnuFtpDownload")));
        ASSERT_NE(download, nullptr);
        download->trigger();
        ASSERT_EQ(Page(w), QStringLiteral("tabImport"));
        ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w) && !w.IsSperrLayoutVisible(); }, kRunMs));
    }

    // The club's working server by the protocol.
    static TFTPRec WorkingAccess(const ServerFixture &club, bool ftps)
    {
        return ClubServerAccess(club, ftps);
    }
    // Every upload asked for has reached the server: no run goes on and no
    // note is left.
    bool Delivered(TVantorelMainDlg &w) const
    {
        return WorkerIdle(w) && TPendingUploads(h.Folder()).IsEmpty();
    }

    WindowHarness h; // 13 June 2026, 10:00
    int nord = -1;
    int anna = -1;
    int segler = -1;
    std::vector<TExportEinstRec> requests;
};

} // namespace

// --- the busy overlay ---------------------------------------------------------------

TEST_F(WorkerRuns, DuringAnExportTheToolBarTakesNoClickAndAfterItsEndItDoes)
{
    TVantorelMainDlg &w = Open();
    ShowExportPage(w);
    SetFormats(w, true);
    // The click's own events come before the worker's end can: the run is
    // still going on at the second click.
    ASSERT_TRUE(ClickReaches(Button(w, "btBackupEintraege")));
    ASSERT_FALSE(WorkerIdle(w));
    EXPECT_TRUE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(ClickReaches(Button(w, "btMenu")));
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("lbMenu"))->isVisible());

    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w); }, kRunMs));
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    ExpectWindowFree(w);
}

TEST_F(WorkerRuns, DuringAnImportTheWindowTakesNoClickAndAfterItsEndItDoes)
{
    TVantorelMainDlg &w = Open();
    w.lbMenuImportXMLClick();
    ASSERT_EQ(Page(w), QStringLiteral("tabImport"));
    EXPECT_TRUE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(ClickReaches(Button(w, "btMenu")));
    EXPECT_FALSE(ClickReaches(Button(w, "btZurueck")));
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));

    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w) && !w.IsSperrLayoutVisible(); }, kRunMs));
    ExpectWindowFree(w);
    EXPECT_TRUE(ClickReaches(Button(w, "btZurueck")));
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
}

TEST_F(WorkerRuns, CleaningsEndLeavesTheWindowTakingClicks)
{
    TVantorelMainDlg &w = Open();
    w.ShowTab(w.tabClean);
    ASSERT_TRUE(ClickReaches(Button(w, "btStartClean")));
    ASSERT_TRUE(waitUntil([&] { return !h.Dialogs().Toasts().isEmpty(); }, kRunMs));
    EXPECT_EQ(h.Dialogs().Toasts(), QStringList{QStringLiteral("Daten wurden bereinigt!")});
    EXPECT_TRUE(WorkerIdle(w));
    ExpectWindowFree(w);
    EXPECT_TRUE(Button(w, "btStartClean")->isEnabled());
}

// Every start that is refused hides what it showed: afterwards the window
// takes clicks, also when the worker that made it refuse shows nothing.
TEST_F(WorkerRuns, EveryRefusedStartLeavesTheWindowTakingClicks)
{
    struct Case {
        const char *name;
        bool withAccess;
        bool otherWorker;
        std::function<void(TVantorelMainDlg &, std::unique_ptr<Blocker> &)> start;
        QString message;
    };
    const auto exportPageClick = [](const char *name, bool formats) {
        return [name, formats](TVantorelMainDlg &w, std::unique_ptr<Blocker> &) {
            ShowExportPage(w);
            SetFormats(w, formats);
            ASSERT_TRUE(ClickReaches(Button(w, name))) << name;
        };
    };
    const Case cases[] = {
        {"upload without server access", false, false, exportPageClick("btSFTPUpload", false),
         QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!")},
        {"upload while another worker runs", true, true, exportPageClick("btSFTPUpload", false),
         kBitteWarten},
        {"export without a format", false, false, exportPageClick("btEmailExport", false),
         QStringLiteral("Sie müssen ein Export-Format auswählen!")},
        {"export while another worker runs", false, true,
         exportPageClick("btBackupEintraege", true), kBitteWarten},
        {"import while another worker runs", false, true,
         [](TVantorelMainDlg &w, std::unique_ptr<Blocker> &) { w.lbMenuImportXMLClick(); },
         kBitteWarten},
        // The page is shown and its overlay with it; the run, a moment later,
        // finds the worker taken.
        {"import whose run finds the worker taken", false, false,
         [](TVantorelMainDlg &w, std::unique_ptr<Blocker> &owned) {
             w.lbMenuImportXMLClick();
             ASSERT_EQ(Page(w), QStringLiteral("tabImport"));
             ASSERT_TRUE(w.IsSperrLayoutVisible());
             owned = std::make_unique<Blocker>(w);
             ASSERT_TRUE(owned->Started());
             ASSERT_TRUE(waitUntil([&] { return GetDelayTimerList().Count() == 0; }, kRunMs));
         },
         kBitteWarten},
        {"cleaning while another worker runs", false, true,
         [](TVantorelMainDlg &w, std::unique_ptr<Blocker> &) {
             w.ShowTab(w.tabClean);
             ASSERT_TRUE(ClickReaches(Button(w, "btStartClean")));
         },
         kBitteWarten},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness harness;
        harness.AddOrt(QStringLiteral("Nord"));
        harness.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        if (c.withAccess) {
            TFTPRec access = Access(ServerFixture::FreePort());
            harness.Seed().SaveFtpDaten(access);
        }
        TVantorelMainDlg &w = harness.Open();
        harness.Dialogs().Clear();
        std::unique_ptr<Blocker> owned;
        if (c.otherWorker) {
            owned = std::make_unique<Blocker>(w);
            ASSERT_TRUE(owned->Started());
        }
        c.start(w, owned);
        EXPECT_EQ(harness.Dialogs().Messages(), QStringList{c.message});
        EXPECT_FALSE(w.IsSperrLayoutVisible());
        EXPECT_TRUE(ToolBarTakesClicks(w));
        if (owned)
            owned->Release();
        EXPECT_TRUE(WorkerIdle(w));
        ExpectWindowFree(w);
    }
}

// --- the upload after a save -------------------------------------------------------

// The club's server takes the connection and never answers: the sign-in
// returns to a window that takes input at once, the upload waits in the
// background and its failure is a note, not a box.
TEST_F(WorkerRuns, SignInWithAServerThatNeverAnswersLeavesTheWindowUsable)
{
    SilentServer server;
    ASSERT_TRUE(server.IsListening());
    AutoUploadTo(server.Port());
    TVantorelMainDlg &w = Open();

    SignIn(w);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().ExFTP);
    EXPECT_FALSE(WorkerIdle(w)) << "the upload runs";
    ExpectWindowFree(w);
    ASSERT_TRUE(waitUntil([&] { return server.HasClient(); }, kRunMs))
        << "and waits for the server";
    EXPECT_FALSE(WorkerIdle(w));
    ExpectWindowFree(w);
    Shot(w, "upload_background_overview");
    // The page area takes input too: the next pilot signs in meanwhile.
    ASSERT_TRUE(ClickReaches(Button(w, "btAnmelden")));
    EXPECT_EQ(Page(w), QStringLiteral("tabEintrag"));
    ASSERT_TRUE(ClickReaches(Button(w, "btZurueck")));
    // The export page's status line tells of the upload.
    ShowExportPage(w);
    EXPECT_EQ(Status(w), QStringLiteral("Starte Export, bitte warten ..."));
    Shot(w, "upload_background_export_page");
    ASSERT_TRUE(ClickReaches(Button(w, "btZurueck")));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();

    server.Close();
    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w); }, kRunMs));
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    ExpectWindowFree(w);
    EXPECT_EQ(Status(w), QStringLiteral("Export beendet"));
    ASSERT_EQ(h.Dialogs().Toasts().size(), 1) << h.Dialogs().Messages().join(u'|').toStdString();
    EXPECT_TRUE(h.Dialogs().Toasts().first().startsWith(QStringLiteral("127.0.0.1: ")))
        << h.Dialogs().Toasts().first().toStdString();
    EXPECT_EQ(h.Dialogs().Messages(), h.Dialogs().Toasts()) << "no box";
}

// Closing the window while a run works on local files only (an export
// writing its files, the import of the import folder; here a run that has
// no way to be ended): it is over soon, so the window says why it stays and
// goes by itself when the run has ended.
TEST_F(WorkerRuns, CloseDuringALocalRunSaysToWaitAndClosesAfterIt)
{
    TVantorelMainDlg &w = Open();
    Blocker local(w);
    ASSERT_TRUE(local.Started());

    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(h.Dialogs().Toasts(), QStringList{kBitteWarten});
    EXPECT_TRUE(h.Dialogs().Questions().empty());

    local.Release();
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }, kRunMs));
}

// --- a close during a transfer the user started ------------------------------------

const QString kAbbrechenFrage = QStringLiteral(
    "Eine Übertragung mit dem Server läuft noch. Abbrechen und das Programm beenden?");

struct ManualTransfer {
    const char *name;
    bool ftps;
    QMessageBox::StandardButton answer;
};

void PrintTo(const ManualTransfer &c, std::ostream *os)
{
    *os << c.name;
}

// The club's server answers no more in the middle of a transfer the user
// started and watches (its time limits are an hour: only the cancel can end
// it). A close asks once whether to end it: Yes ends it at once and the
// window goes, with no box about a run the user ended; No keeps the run and
// the window, and the run ends as usual once the server answers again.
class CloseDuringManualTransfer : public WorkerRuns,
                                  public ::testing::WithParamInterface<ManualTransfer> {
  protected:
    void SetUp() override
    {
        WorkerRuns::SetUp();
        ASSERT_TRUE(GetParam().ftps ? club.StartFtps() : club.StartSftp())
            << club.Error().toStdString();
        TFTPRec access = WorkingAccess(club, GetParam().ftps);
        h.Seed().SaveFtpDaten(access);
    }
    void Signal(int signal) const
    {
        GetParam().ftps ? club.SignalFtps(signal) : club.SignalSftp(signal);
    }
    bool Yes() const { return GetParam().answer == QMessageBox::Yes; }
    // Closes the window twice, as an impatient user does: one question.
    void CloseAndAnswer(TVantorelMainDlg &w)
    {
        h.Dialogs().Answer(GetParam().answer);
        EXPECT_FALSE(w.close());
        EXPECT_FALSE(w.close());
        ASSERT_EQ(h.Dialogs().Questions().size(), 1u);
        EXPECT_EQ(h.Dialogs().Questions().front().text, kAbbrechenFrage);
        if (Yes())
            EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }, kRunMs))
                << "the window goes as soon as the transfer is ended";
        else
            QTest::qWait(200); // the answer has come
    }
    // The files of a folder, hidden ones too.
    QStringList Files(const QString &folder) const
    {
        return QDir(h.File(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // A server import of two files, started from the menu; the server stops
    // answering when it is asked for the second.
    void StartImportStallingAtItsSecondFile(TVantorelMainDlg &w)
    {
        const QString day = QStringLiteral("13.06.2026");
        PutOnServer(club, day, QStringLiteral("Vantorel_130626_PEER1.QLV"),
                    {PeerFlight(QStringLiteral("Weber, Uwe"), EncodeDateTime(2026, 6, 13, 9, 0, 0))});
        PutOnServer(club, day, QStringLiteral("Vantorel_130626_PEER2.QLV"),
                    {PeerFlight(QStringLiteral("Schulz, Eva"), EncodeDateTime(2026, 6, 13, 9, 30, 0))});
        fStall = std::make_unique<OpenTrap>(
            club.DataPath(day),
            [this](const QString &name) {
                return name.endsWith(QStringLiteral(".QLV")) && ++fOpened == 2;
            },
            [this](int, const QString &) { Signal(SIGSTOP); });
        ASSERT_TRUE(fStall->IsSet()) << fStall->Error().toStdString();
        w.lbMenuImportXMLClick();
        ASSERT_TRUE(waitUntil([&] { return fStall->Sprung() == 1; }, kRunMs));
    }

    const TimeoutsGuard anHour{{3600, 3600}};
    ServerFixture club;
    std::atomic<int> fOpened{0};
    std::unique_ptr<OpenTrap> fStall;
};

TEST_P(CloseDuringManualTransfer, ServerImport)
{
    TVantorelMainDlg &w = Open();
    ASSERT_NO_FATAL_FAILURE(StartImportStallingAtItsSecondFile(w));

    ASSERT_NO_FATAL_FAILURE(CloseAndAnswer(w));
    if (Yes()) {
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{kAbbrechenFrage}) << "no box of the import";
        // The file fetched before stays for the next run; nothing half
        // fetched is left, and nothing was imported.
        const QStringList left = Files(QStringLiteral("Import"));
        ASSERT_EQ(left.size(), 1) << left.join(u'|').toStdString();
        EXPECT_TRUE(left.front().startsWith(QStringLiteral("Vantorel_130626_PEER")));
        EXPECT_TRUE(Files(QStringLiteral("Import/Backup")).isEmpty());
        Signal(SIGCONT);
        return;
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(WorkerIdle(w)) << "the import goes on";
    // The stalled session dies: the run ends as any run whose server broke
    // off, telling of the file it could not fetch and importing the other.
    Signal(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w) && !w.IsSperrLayoutVisible(); }, kRunMs));
    EXPECT_TRUE(find<QPlainTextEdit>(&w, QStringLiteral("memImportProtokoll"))
                    ->toPlainText()
                    .contains(QStringLiteral("Import beendet.")));
    EXPECT_EQ(Files(QStringLiteral("Import/Backup")).size(), 1);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(h.Dialogs().Messages().size(), 2) << h.Dialogs().Messages().join(u'|').toStdString();
    EXPECT_TRUE(h.Dialogs().Messages().back().startsWith(QStringLiteral("Fehler beim Import: ")))
        << h.Dialogs().Messages().back().toStdString();
}

// An upload from the button: a server that stopped answering before it
// greets. The upload ended by the close is noted: the next start delivers
// it in the background.
TEST_P(CloseDuringManualTransfer, UploadFromTheButton)
{
    TVantorelMainDlg &w = Open();
    GetParam().ftps ? club.FreezeFtps() : club.FreezeSftp();
    ShowExportPage(w);
    ASSERT_TRUE(ClickReaches(Button(w, "btSFTPUpload")));
    ASSERT_FALSE(WorkerIdle(w));

    ASSERT_NO_FATAL_FAILURE(CloseAndAnswer(w));
    GetParam().ftps ? club.SignalFtps(SIGCONT, true) : club.SignalSftp(SIGCONT, true);
    if (Yes()) {
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{kAbbrechenFrage}) << "no box of the upload";
        h.CloseWindow();
        h.Dialogs().Clear();
        TVantorelMainDlg &next = Open();
        ASSERT_TRUE(waitUntil([&] { return Delivered(next); }, kRunMs));
        EXPECT_EQ(PilotsOnServer(club.DataPath(QStringLiteral("13.06.2026"))),
                  QStringList{QStringLiteral("Huber, Anna")});
        EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
            << h.Dialogs().Messages().join(u'|').toStdString();
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w); }, kRunMs));
    EXPECT_EQ(h.Dialogs().Messages(),
              (QStringList{kAbbrechenFrage, QStringLiteral("Upload erfolgreich")}));
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringManualTransfer,
                         ::testing::Values(ManualTransfer{"SFTP_yes", false, QMessageBox::Yes},
                                           ManualTransfer{"SFTP_no", false, QMessageBox::No},
                                           ManualTransfer{"FTPS_yes", true, QMessageBox::Yes},
                                           ManualTransfer{"FTPS_no", true, QMessageBox::No}),
                         [](const ::testing::TestParamInfo<ManualTransfer> &info) {
                             return std::string(info.param.name);
                         });

// The user closes during a server import and leaves the question open; the
// transfer then ends by itself (the stalled session dies). The question goes
// before the run tells its outcome, so that no box stands over it, and the
// close the user asked for goes on once the files fetched are imported.
class CloseQuestionLeftOpen : public CloseDuringManualTransfer {
  protected:
    // Closes and leaves the question open; the run's next box notes whether
    // the question still stood under it.
    void CloseLeavingTheQuestionOpen(TVantorelMainDlg &w)
    {
        EXPECT_FALSE(w.close());
        ASSERT_EQ(h.Dialogs().PendingQuestions(), 1);
        h.Dialogs().HoldNextBox([this] {
            fQuestionUnderTheBox = h.Dialogs().PendingQuestions() > 0;
            return true;
        });
    }
    void ExpectTheQuestionGoneBeforeTheBoxAndTheWindowGoing(TVantorelMainDlg &w)
    {
        ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }, kRunMs)) << "the close goes on";
        EXPECT_EQ(h.Dialogs().Withdrawn(), QStringList{kAbbrechenFrage});
        EXPECT_EQ(h.Dialogs().PendingQuestions(), 0);
        EXPECT_FALSE(fQuestionUnderTheBox);
    }

    bool fQuestionUnderTheBox = true;
};

TEST_P(CloseQuestionLeftOpen, GoesWithTheServerImportEndingByItself)
{
    TVantorelMainDlg &w = Open();
    ASSERT_NO_FATAL_FAILURE(StartImportStallingAtItsSecondFile(w));

    ASSERT_NO_FATAL_FAILURE(CloseLeavingTheQuestionOpen(w));
    Signal(SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionGoneBeforeTheBoxAndTheWindowGoing(w));
    // The outcome is told, and the window waits for the import of what was
    // fetched, saying why.
    const QStringList shown = h.Dialogs().Messages();
    ASSERT_EQ(shown.size(), 3) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Fehler beim Import: "))) << shown[1].toStdString();
    EXPECT_EQ(h.Dialogs().Toasts(), QStringList{QStringLiteral("Bitte warten ...")});
    EXPECT_EQ(Files(QStringLiteral("Import/Backup")).size(), 1);
}

// The same for an upload from the button that gets through after all: its
// success is told with no question under it, and the window goes.
TEST_P(CloseQuestionLeftOpen, GoesWithTheUploadEndingByItself)
{
    TVantorelMainDlg &w = Open();
    GetParam().ftps ? club.FreezeFtps() : club.FreezeSftp();
    ShowExportPage(w);
    ASSERT_TRUE(ClickReaches(Button(w, "btSFTPUpload")));
    ASSERT_FALSE(WorkerIdle(w));

    ASSERT_NO_FATAL_FAILURE(CloseLeavingTheQuestionOpen(w));
    GetParam().ftps ? club.SignalFtps(SIGCONT, true) : club.SignalSftp(SIGCONT, true);
    ASSERT_NO_FATAL_FAILURE(ExpectTheQuestionGoneBeforeTheBoxAndTheWindowGoing(w));
    EXPECT_EQ(h.Dialogs().Messages(),
              (QStringList{kAbbrechenFrage, QStringLiteral("Upload erfolgreich")}));
    EXPECT_EQ(PilotsOnServer(club.DataPath(QStringLiteral("13.06.2026"))),
              QStringList{QStringLiteral("Huber, Anna")});
}

INSTANTIATE_TEST_SUITE_P(Servers, CloseQuestionLeftOpen,
                         ::testing::Values(ManualTransfer{"SFTP", false, QMessageBox::NoButton},
                                           ManualTransfer{"FTPS", true, QMessageBox::NoButton}),
                         [](const ::testing::TestParamInfo<ManualTransfer> &info) {
                             return std::string(info.param.name);
                         });

// A server behind a dead link at the field, by protocol: one that takes the
// connection and never answers, or one that greets and then stalls.
struct HangingServer {
    const char *name;
    bool ftps;
    QByteArray greeting; // empty: it never answers
};

void PrintTo(const HangingServer &server, std::ostream *os)
{
    *os << server.name;
}

class CloseDuringBackgroundUpload : public WorkerRuns,
                                    public ::testing::WithParamInterface<HangingServer> {
  protected:
    // The club's working server of the same protocol as the next upload's.
    TFTPRec WorkingAccess(const ServerFixture &club) const
    {
        return WorkerRuns::WorkingAccess(club, GetParam().ftps);
    }
};

// The terminal is switched off at the end of the day while the upload after
// a sign-in hangs, and the one of the last sign-in waits for it: the close
// ends the upload and the window goes at once, far within the server's time
// limits (20 s for the connection, 60 s for an answer), without a note of
// the upload and without starting the waiting one. The upload stays noted:
// the next start delivers the entries of both sign-ins by itself.
TEST_P(CloseDuringBackgroundUpload, WindowGoesAtOnceAndTheNextStartDeliversTheEntries)
{
    const ForeignListener hanging(GetParam().greeting);
    ASSERT_GT(hanging.Port(), 0);
    TFTPRec access = Access(hanging.Port());
    access.UseFTPS = GetParam().ftps;
    h.Seed().SaveFtpDaten(access);
    h.Seed().SetAutomatischerFtpUpload(true);
    TVantorelMainDlg &w = Open();
    SignIn(w);
    ASSERT_TRUE(waitUntil([&] { return hanging.HasClient(); }, kRunMs));
    ASSERT_FALSE(WorkerIdle(w)) << "the upload waits for the server";
    SignIn(w);
    ASSERT_EQ(requests.size(), 1u) << "the second upload waits for the first";

    QSignalSpy gone(w.windowHandle(), &QWindow::visibleChanged);
    w.close();
    EXPECT_TRUE(!gone.isEmpty() || gone.wait(5000)) << "the window goes at once";
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(WorkerIdle(w));
    EXPECT_EQ(requests.size(), 1u) << "the waiting upload does not start";
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
    h.CloseWindow();
    EXPECT_EQ(TPendingUploads(h.Folder()).Notes().size(), 1) << "the upload stays noted";

    ServerFixture club;
    ASSERT_TRUE(GetParam().ftps ? club.StartFtps() : club.StartSftp())
        << club.Error().toStdString();
    TFTPRec working = WorkingAccess(club);
    h.Seed().SaveFtpDaten(working);
    TVantorelMainDlg &next = Open();
    ASSERT_TRUE(waitUntil([&] { return Delivered(next); }, kRunMs));
    EXPECT_EQ(PilotsOnServer(club.DataPath(QStringLiteral("13.06.2026"))),
              QStringList(3, QStringLiteral("Huber, Anna")))
        << "the entry of the morning and those of the two sign-ins";
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
}

// A window taken down without a close (the program ends otherwise) ends the
// upload as well, instead of waiting for the server's time limit. With time
// limits of an hour the upload can end only through that: a window that
// waited for it would keep the test until its own time is up.
TEST_F(WorkerRuns, WindowTakenDownDuringAHangingBackgroundUploadEndsIt)
{
    const TimeoutsGuard anHour({3600, 3600});
    SilentServer server;
    TVantorelMainDlg *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInWithUploadWaiting(server, window));
    ASSERT_FALSE(WorkerIdle(*window));
    h.CloseWindow();
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
}

// The same with the upload of a later sign-in waiting for the hanging one:
// the window that goes starts it no more, and does not wait for it.
TEST_F(WorkerRuns, WindowTakenDownWithAnUploadWaitingStartsItNoMore)
{
    SilentServer server;
    TVantorelMainDlg *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInWithUploadWaiting(server, window));
    SignIn(*window);
    ASSERT_EQ(requests.size(), 1u) << "the second upload waits for the first";
    h.CloseWindow();
    EXPECT_EQ(requests.size(), 1u) << "the waiting upload does not start";
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
    EXPECT_EQ(TPendingUploads(h.Folder()).Notes().size(), 1)
        << "both sign-ins' upload stays noted for the next start";
}

INSTANTIATE_TEST_SUITE_P(
    DeadLinks, CloseDuringBackgroundUpload,
    ::testing::Values(HangingServer{"FTPS_never_answers", true, {}},
                      HangingServer{"FTPS_greets_and_stalls", true, "220 Vereinsserver\r\n"},
                      HangingServer{"SFTP_never_answers", false, {}},
                      HangingServer{"SFTP_greets_and_stalls", false, "SSH-2.0-OpenSSH_9.2\r\n"}),
    [](const ::testing::TestParamInfo<HangingServer> &info) {
        return std::string(info.param.name);
    });

// --- what a close, a kill or a save meanwhile leaves undelivered ---------------------

struct LastOfTheDay {
    const char *name;
    bool ftps;
    bool nextDay; // the window starts again on the next day
};

void PrintTo(const LastOfTheDay &c, std::ostream *os)
{
    *os << c.name;
}

class CloseAfterTheLastSignIn : public WorkerRuns,
                                public ::testing::WithParamInterface<LastOfTheDay> {};

// A working server: the first pilot's upload arrives; the last pilot of the
// day signs in and the terminal is switched off at once, which ends that
// upload. Started again, the same day or the next, the window delivers it by
// itself: the first day's folder on the server holds every entry of that day.
TEST_P(CloseAfterTheLastSignIn, TheDaysFolderHoldsEveryEntryOfThatDay)
{
    ServerFixture club;
    ASSERT_TRUE(GetParam().ftps ? club.StartFtps() : club.StartSftp())
        << club.Error().toStdString();
    TFTPRec access = WorkingAccess(club, GetParam().ftps);
    h.Seed().SaveFtpDaten(access);
    h.Seed().SetAutomatischerFtpUpload(true);
    const int berg = h.AddPilot(QStringLiteral("Berg"), QStringLiteral("Carl"));
    TVantorelMainDlg &w = Open();
    SignIn(w);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    const QString firstDay = club.DataPath(QStringLiteral("13.06.2026"));
    ASSERT_EQ(PilotsOnServer(firstDay), QStringList(2, QStringLiteral("Huber, Anna")))
        << "the first pilot's upload arrived";

    selectId(w, "cbPilot", berg);
    SignIn(w);
    ASSERT_FALSE(WorkerIdle(w)) << "the last pilot's upload runs";
    QSignalSpy gone(w.windowHandle(), &QWindow::visibleChanged);
    w.close();
    EXPECT_TRUE(!gone.isEmpty() || gone.wait(5000)) << "the window goes at once";
    h.CloseWindow();

    if (GetParam().nextDay)
        Clock::Pin(EncodeDateTime(2026, 6, 14, 9, 0, 0));
    TVantorelMainDlg &next = Open();
    ASSERT_TRUE(waitUntil([&] { return Delivered(next); }, kRunMs));
    EXPECT_EQ(EntriesOnServer(firstDay),
              (QStringList{QStringLiteral("Berg, Carl|13.06.2026 10:00:00"),
                           QStringLiteral("Huber, Anna|13.06.2026 08:00:00"),
                           QStringLiteral("Huber, Anna|13.06.2026 10:00:00")}));
    EXPECT_FALSE(QFileInfo::exists(club.DataPath(QStringLiteral("14.06.2026"))))
        << "nothing was asked for on the next day";
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, CloseAfterTheLastSignIn,
                         ::testing::Values(LastOfTheDay{"SFTP_same_day", false, false},
                                           LastOfTheDay{"SFTP_next_day", false, true},
                                           LastOfTheDay{"FTPS_same_day", true, false},
                                           LastOfTheDay{"FTPS_next_day", true, true}),
                         [](const ::testing::TestParamInfo<LastOfTheDay> &info) {
                             return std::string(info.param.name);
                         });

// A sign-in while the upload of the one before runs, after that upload took
// its entries from the logbook: the running upload cannot carry the new
// entry, so its success leaves the note; the next run delivers it.
TEST_F(WorkerRuns, AnEntrySavedWhileTheUploadRunsIsDeliveredByTheNextRun)
{
    ServerFixture club;
    ASSERT_TRUE(club.StartSftp()) << club.Error().toStdString();
    TFTPRec access = WorkingAccess(club, false);
    h.Seed().SaveFtpDaten(access);
    h.Seed().SetAutomatischerFtpUpload(true);
    const int berg = h.AddPilot(QStringLiteral("Berg"), QStringLiteral("Carl"));
    TVantorelMainDlg &w = Open();
    club.FreezeSftp(); // the upload connects and waits for the server
    SignIn(w);
    const QDir exported(h.File(QStringLiteral("Export")));
    ASSERT_TRUE(waitUntil(
        [&] { return !exported.entryList({QStringLiteral("*.QLV")}, QDir::Files).isEmpty(); },
        kRunMs))
        << "the running upload has taken its entries";

    selectId(w, "cbPilot", berg);
    SignIn(w);
    ASSERT_EQ(requests.size(), 1u) << "the second upload waits for the first";
    club.SignalSftp(SIGCONT, true);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(PilotsOnServer(club.DataPath(QStringLiteral("13.06.2026")))
                    .contains(QStringLiteral("Berg, Carl")));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
}

// The program killed while the upload after a sign-in waits for a hanging
// server (the battery pulled, the process killed): the sign-in was noted
// before it was saved, and the next start delivers it.
TEST_F(WorkerRuns, AProgramKilledDuringTheUploadDeliversItAtTheNextStart)
{
    const ForeignListener hanging;
    ASSERT_GT(hanging.Port(), 0);
    TFTPRec dead = Access(hanging.Port());
    h.Seed().SaveFtpDaten(dead);
    h.Seed().SetAutomatischerFtpUpload(true);
    h.Seed().SetAuswahlOrt(nord);
    h.Seed().SetAuswahlPilot(anna);
    h.Seed().SetAuswahlModell(segler);
    h.CloseSeed();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h.RuntimeFolder());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(h.Folder());
    program.start(QStringLiteral(SIGN_IN_PROBE), {QStringLiteral("2026-06-13T17:00:00")});
    ASSERT_TRUE(program.waitForReadyRead(kRunMs)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.readLine().trimmed(), QByteArray("saved"));
    ASSERT_TRUE(waitUntil([&] { return hanging.HasClient(); }, kRunMs));
    program.kill();
    ASSERT_TRUE(program.waitForFinished(kRunMs));
    ASSERT_EQ(program.exitStatus(), QProcess::CrashExit);

    ServerFixture club;
    ASSERT_TRUE(club.StartSftp()) << club.Error().toStdString();
    TFTPRec working = WorkingAccess(club, false);
    h.Seed().SaveFtpDaten(working);
    TVantorelMainDlg &w = Open();
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_EQ(EntriesOnServer(club.DataPath(QStringLiteral("13.06.2026"))),
              (QStringList{QStringLiteral("Huber, Anna|13.06.2026 08:00:00"),
                           QStringLiteral("Huber, Anna|13.06.2026 17:00:00")}));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
}

// An upload asked for while another one runs starts when that one ends,
// in the middle of the next sign-in: the page and what is typed stay.
TEST_F(WorkerRuns, QueuedUploadStartingWhileAnEntryIsTypedLeavesItAlone)
{
    SilentServer server;
    TVantorelMainDlg *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInWithUploadWaiting(server, window));
    TVantorelMainDlg &w = *window;
    SignIn(w); // its upload waits for the first
    EXPECT_EQ(requests.size(), 1u);

    ASSERT_NO_FATAL_FAILURE(NextSignIn(w));
    Notiz(w)->setFocus();
    QTest::keyClicks(Notiz(w), QStringLiteral(" halb fertig"));
    const QString typed = Notiz(w)->toPlainText();
    ASSERT_TRUE(typed.endsWith(QStringLiteral(" halb fertig")));

    server.Close(); // the first upload fails now; the queued one starts
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 2; }, kRunMs));
    EXPECT_EQ(Page(w), QStringLiteral("tabEintrag"));
    EXPECT_EQ(Notiz(w)->toPlainText(), typed);
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("VertScrollBox1"))->isEnabled());
    QTest::keyClicks(Notiz(w), QStringLiteral("!"));

    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w); }, kRunMs));
    EXPECT_EQ(Page(w), QStringLiteral("tabEintrag"));
    EXPECT_EQ(Notiz(w)->toPlainText(), typed + u'!');
    ASSERT_TRUE(ClickReaches(Button(w, "btEintragSpeichern")));
    EXPECT_EQ(Page(w), QStringLiteral("tabUebersicht"));
    EXPECT_EQ(h.Dialogs().Messages(), h.Dialogs().Toasts()) << "no box";
}

// A message box open on the entry page (a real one runs the event loop
// inside) while the upload ends: the end comes inside the box and leaves
// the page and its text alone.
TEST_F(WorkerRuns, UploadEndingWhileABoxIsOpenLeavesThePage)
{
    SilentServer server;
    TVantorelMainDlg *window = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInWithUploadWaiting(server, window));
    TVantorelMainDlg &w = *window;
    ASSERT_NO_FATAL_FAILURE(NextSignIn(w));
    Notiz(w)->setPlainText(QStringLiteral("Erstflug"));

    server.Close();
    bool endedInside = false;
    h.Dialogs().HoldNextBox([&] { return endedInside = WorkerIdle(w); });
    DialogService::Instance().ShowMessage(QStringLiteral("Bitte Akku laden"));
    EXPECT_TRUE(endedInside);
    EXPECT_EQ(Page(w), QStringLiteral("tabEintrag"));
    EXPECT_EQ(Notiz(w)->toPlainText(), QStringLiteral("Erstflug"));
    EXPECT_FALSE(w.IsSperrLayoutVisible());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("VertScrollBox1"))->isEnabled());
    EXPECT_EQ(h.Dialogs().Toasts().size(), 1);
    ExpectWindowFree(w);
}

// --- an import started again within the second ------------------------------------------

// A pull returns to the overview a second after its run; a new run started
// on the import page within that second keeps its page and overlay.
TEST_F(WorkerRuns, ImportStartedWithinTheSecondKeepsItsOverlay)
{
    TVantorelMainDlg &w = Open();
    QAction *download = nullptr;
    ASSERT_NO_FATAL_FAILURE(FirstPullRun(w, download));

    SilentServer server;
    ASSERT_TRUE(server.IsListening());
    TFTPRec silent = Access(server.Port());
    w.Vantorel()->SaveFtpDaten(silent);
    download->trigger(); // still on the import page
    ASSERT_TRUE(waitUntil([&] { return server.HasClient(); }, kRunMs));
    // The former run's step has come and gone.
    ASSERT_TRUE(waitUntil([&] { return GetDelayTimerList().Count() == 0; }, kRunMs));
    EXPECT_EQ(Page(w), QStringLiteral("tabImport"));
    EXPECT_TRUE(w.IsSperrLayoutVisible());
    EXPECT_FALSE(ClickReaches(Button(w, "btMenu")));

    server.Close();
    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w) && !w.IsSperrLayoutVisible(); }, kRunMs));
    EXPECT_TRUE(waitUntil([&] { return Page(w) == QStringLiteral("tabUebersicht"); }, kRunMs))
        << "the new run returns to the overview itself";
    ExpectWindowFree(w);
}

// The same with the new run's download error box open (a real box runs the
// event loop inside) when the former run's step comes.
TEST_F(WorkerRuns, ImportBoxOpenWhenTheFormerRunsStepComes)
{
    TVantorelMainDlg &w = Open();
    QAction *download = nullptr;
    ASSERT_NO_FATAL_FAILURE(FirstPullRun(w, download));
    h.Dialogs().Clear();

    bool heldInside = false;
    h.Dialogs().HoldNextBox([&] {
        if (GetDelayTimerList().Count() != 0)
            return false;
        heldInside = Page(w) == QStringLiteral("tabImport") && w.IsSperrLayoutVisible();
        return true;
    });
    download->trigger();
    ASSERT_TRUE(waitUntil(
        [&] { return !h.Dialogs().Messages().isEmpty() && !h.Dialogs().BoxOpen(); }, kRunMs));
    EXPECT_TRUE(h.Dialogs().Messages().first().startsWith(QStringLiteral("Fehler beim Import: ")))
        << h.Dialogs().Messages().first().toStdString();
    EXPECT_TRUE(heldInside) << "the new run's page and overlay stay while its box is open";
    ASSERT_TRUE(waitUntil([&] { return WorkerIdle(w) && !w.IsSperrLayoutVisible(); }, kRunMs));
    EXPECT_TRUE(waitUntil([&] { return Page(w) == QStringLiteral("tabUebersicht"); }, kRunMs));
    ExpectWindowFree(w);
}
