// The day at a terminal of the field, through the real window with a pinned
// clock and the club's real SFTP server: the upload after every kind of save
// carries the saved entries' day into that day's server folder whatever the
// overview shows; a window left running past midnight moves an overview that
// showed the day that ended to the new day ("Heute" and the timer's start
// follow), so that sign-ins, sign-offs and the import work on the new day;
// and an import's period left on the overview gives way to the user's range
// before anything is made or ended at the field.
#include "PageTestSupport.h"

#include "Controls.h"
#include "ImportTestSupport.h"
#include "ServerFixture.h"
#include "ServerFolderSupport.h"
#include "VantorelHelper.h"
#include "Worker.h"

#include <QDateEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr int kRunMs = 120000; // an upper bound for a loaded machine, not a speed goal
const QString kBeendet = QStringLiteral("Einträge wurden als beendet eingetragen.");
const QString kKeineDaten = QStringLiteral("Keine Daten zum exportieren vorhanden!");
const QString k13 = QStringLiteral("13.06.2026");
const QString k14 = QStringLiteral("14.06.2026");

QAbstractButton *Button(TVantorelMainDlg &w, const char *name)
{
    return find<QAbstractButton>(&w, QString::fromLatin1(name));
}

QDate Shown(TVantorelMainDlg &w, const char *edit)
{
    return find<QDateEdit>(&w, QString::fromLatin1(edit))->date();
}

// The overview's range as the user sets it: the from-date first.
void SetOverview(TVantorelMainDlg &w, const QDate &von, const QDate &bis)
{
    find<QDateEdit>(&w, QStringLiteral("deVonDatum"))->setDate(von);
    find<QDateEdit>(&w, QStringLiteral("deBisDatum"))->setDate(bis);
}

// The mode tab shown, once its button sits inside the window where a tap
// reaches it.
bool ShowModeTab(TVantorelMainDlg &w, QWidget *tab, QWidget *button)
{
    find<QTabWidget>(&w, QStringLiteral("tabControlEingabeMode"))->setCurrentWidget(tab);
    return waitUntil([&] {
        return button->isVisible() &&
               w.rect().contains(QRect(button->mapTo(&w, QPoint(0, 0)), button->size()));
    });
}

bool ShowsOnly(TVantorelMainDlg &w, const QDate &day)
{
    return Shown(w, "deVonDatum") == day && Shown(w, "deBisDatum") == day;
}

// A club with one site, two pilots and a model; every save is uploaded to
// its SFTP server. The window opens on 13 June 2026 at 10:00 unless the test
// pins another moment first.
class DayTurn : public ::testing::Test {
  public:
    void SetUp() override
    {
        ASSERT_TRUE(club.StartSftp()) << club.Error().toStdString();
        nord = h.AddOrt(QStringLiteral("Nord"));
        anna = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        carl = h.AddPilot(QStringLiteral("Berg"), QStringLiteral("Carl"));
        segler = h.AddModell(QStringLiteral("Segler"));
        hexa = h.AddModell(QStringLiteral("Hexa"));
        h.Seed().SetShowModeTimer(true);
        TFTPRec access = ClubServerAccess(club, false);
        h.Seed().SaveFtpDaten(access);
        h.Seed().SetAutomatischerFtpUpload(true);
    }
    TVantorelMainDlg &Open()
    {
        TVantorelMainDlg &w = h.Open();
        selectId(w, "cbGelaende", nord);
        Pilot(w, anna);
        selectId(w, "cbModell", segler);
        h.Dialogs().Clear();
        return w;
    }
    void Pilot(TVantorelMainDlg &w, int id) { selectId(w, "cbPilot", id); }
    // A sign-in by clicks: the overview's sign-in button, then the entry
    // page's save.
    void SignIn(TVantorelMainDlg &w)
    {
        ASSERT_TRUE(ClickReaches(Button(w, "btAnmelden")));
        ASSERT_EQ(w.ActiveTab()->objectName(), QStringLiteral("tabEintrag"));
        ASSERT_TRUE(ClickReaches(Button(w, "btEintragSpeichern")));
        ASSERT_EQ(w.ActiveTab()->objectName(), QStringLiteral("tabUebersicht"));
    }
    // "Abmelden" for the selected pilot, answered Yes; the count it told.
    QString SignOff(TVantorelMainDlg &w)
    {
        h.Dialogs().Answer(QMessageBox::Yes);
        EXPECT_TRUE(ClickReaches(Button(w, "btPilotAbmelden")));
        for (const QString &message : h.Dialogs().Messages())
            if (message.endsWith(kBeendet))
                return message;
        return {};
    }
    // Every upload asked for has arrived: no run goes on and no note is left.
    bool Delivered(TVantorelMainDlg &w) const
    {
        return !w.Worker()->IsRunning() && TPendingUploads(h.Folder()).IsEmpty();
    }
    QString Folder(const QString &day) const { return club.DataPath(day); }
    // The entries of a server day folder: "pilot|start|end".
    QStringList OnServer(const QString &day) const
    {
        QStringList entries = EntriesInFolder(Folder(day), true, true);
        entries.removeDuplicates();
        return entries;
    }
    // The exchange files in a server day folder that hold a range of days
    // ("Vantorel_ddmmyy_ddmmyy_..."), not one day.
    QStringList RangeFilesOnServer(const QString &day) const
    {
        return QDir(Folder(day))
            .entryList({QStringLiteral("Vantorel_??????_??????_*.QLV")}, QDir::Files);
    }
    // The window's day watch has seen the clock's new day.
    bool FollowsClock(TVantorelMainDlg &w, const QDate &day)
    {
        return waitUntil([&] { return DateTimeToQDate(w.Heute()) == day; }, kRunMs);
    }

    ServerFixture club;
    WindowHarness h; // 13 June 2026, 10:00
    int nord = -1;
    int anna = -1;
    int carl = -1;
    int segler = -1;
    int hexa = -1;
    int bergHeute = -1;
};

// --- the upload after a save carries the saved entries' day --------------------

struct SaveKind {
    const char *name;
    // Makes the save with the overview on 12 June; gives the pilot whose
    // entry of 13 June it saved.
    QString (*save)(DayTurn &test, TVantorelMainDlg &w);
};

void PrintTo(const SaveKind &kind, std::ostream *os)
{
    *os << kind.name;
}

class EverySave : public DayTurn, public ::testing::WithParamInterface<SaveKind> {};

// Whatever the overview shows (here the day before), the save's upload
// carries the saved entry's day into the server's folder of that day, the
// note goes only with it, and no "nothing to export" is said.
TEST_P(EverySave, UploadsTheSavedEntrysDayWhateverTheOverviewShows)
{
    h.AddEintrag(QStringLiteral("Alt, Otto"), QStringLiteral("Nord"),
                 EncodeDateTime(2026, 6, 12, 9, 0, 0), EncodeDateTime(2026, 6, 12, 9, 30, 0));
    // An entry of today saved before, with nobody to upload it then.
    bergHeute =
        h.AddEintrag(QStringLiteral("Berg, Carl"), QStringLiteral("Nord"),
                     EncodeDateTime(2026, 6, 13, 8, 0, 0), EncodeDateTime(2026, 6, 13, 8, 40, 0));
    TVantorelMainDlg &w = Open();
    SetOverview(w, QDate(2026, 6, 12), QDate(2026, 6, 12));
    const QString pilot = GetParam().save(*this, w);
    ASSERT_FALSE(pilot.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    const QStringList entries = EntriesInFolder(Folder(k13), false);
    EXPECT_TRUE(entries.contains(pilot)) << entries.join(u',').toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("Alt, Otto")))
        << "the overview's day is not carried";
    EXPECT_TRUE(RangeFilesOnServer(k13).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Folder(QStringLiteral("12.06.2026"))));
    EXPECT_FALSE(h.Dialogs().Toasts().contains(kKeineDaten));
    EXPECT_FALSE(h.Dialogs().Messages().contains(kKeineDaten));
}

QString SaveBySignIn(DayTurn &test, TVantorelMainDlg &w)
{
    test.SignIn(w);
    return QStringLiteral("Huber, Anna");
}

QString SaveFlightDirector(DayTurn &, TVantorelMainDlg &w)
{
    // Without the entry page for a flight director: saved at once.
    QAbstractButton *start = find<QAbstractButton>(&w, QStringLiteral("imgFlugleiterStart"));
    EXPECT_TRUE(ShowModeTab(w, w.tabModeFlugleiter, start));
    EXPECT_TRUE(ClickReaches(start));
    return QStringLiteral("Huber, Anna");
}

QString SaveByQRText(DayTurn &, TVantorelMainDlg &w)
{
    w.HandleQRCode(QStringLiteral("Modell#M1;E0;G0;F0;BLS8"));
    return QStringLiteral("Huber, Anna");
}

QString SaveSeveralModels(DayTurn &test, TVantorelMainDlg &w)
{
    // The multi-model choice's ✔ with two models ticked.
    w.AuswahlManager()->OnAfterModellauswahl(nullptr, {test.segler, test.hexa});
    return QStringLiteral("Huber, Anna");
}

QString SaveOnTheEntryPage(DayTurn &test, TVantorelMainDlg &w)
{
    // The entry of today saved before, changed on its page.
    w.OpenEintrag(test.bergHeute, false);
    EXPECT_EQ(w.ActiveTab()->objectName(), QStringLiteral("tabEintrag"));
    find<QPlainTextEdit>(&w, QStringLiteral("memEintragNotiz"))
        ->setPlainText(QStringLiteral("Wind"));
    EXPECT_TRUE(ClickReaches(find<QAbstractButton>(&w, QStringLiteral("btEintragSpeichern"))));
    return QStringLiteral("Berg, Carl");
}

INSTANTIATE_TEST_SUITE_P(Saves, EverySave,
                         ::testing::Values(SaveKind{"sign_in", SaveBySignIn},
                                           SaveKind{"flight_director", SaveFlightDirector},
                                           SaveKind{"qr_text", SaveByQRText},
                                           SaveKind{"several_models", SaveSeveralModels},
                                           SaveKind{"entry_page", SaveOnTheEntryPage}),
                         [](const ::testing::TestParamInfo<SaveKind> &info) {
                             return std::string(info.param.name);
                         });

// A sign-off with the overview over two days: its upload is the day of the
// entry it ended, in that day's folder, with the end; not the overview's
// range.
TEST_F(DayTurn, ASignOffUploadsTheDayOfTheEntriesItEnded)
{
    TVantorelMainDlg &w = Open();
    SignIn(w);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    SetOverview(w, QDate(2026, 6, 12), QDate(2026, 6, 13));
    Clock::Pin(EncodeDateTime(2026, 6, 13, 10, 45, 0));
    EXPECT_EQ(SignOff(w), QStringLiteral("1 ") + kBeendet);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_TRUE(OnServer(k13).contains(
        QStringLiteral("Huber, Anna|13.06.2026 10:00:00|13.06.2026 10:45:00")))
        << OnServer(k13).join(u',').toStdString();
    EXPECT_TRUE(RangeFilesOnServer(k13).isEmpty())
        << RangeFilesOnServer(k13).join(u',').toStdString();
}

// The count of a sign-off waits for its OK; the upload of the entries it
// ended does not wait for it: a terminal whose box nobody taps still
// delivers them.
TEST_F(DayTurn, ASignOffsUploadGoesWhileItsMessageIsOpen)
{
    TVantorelMainDlg &w = Open();
    SignIn(w);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    Clock::Pin(EncodeDateTime(2026, 6, 13, 10, 45, 0));
    bool deliveredWhileOpen = false;
    h.Dialogs().HoldNextBox([&] {
        deliveredWhileOpen =
            Delivered(w) && OnServer(k13).contains(QStringLiteral(
                                "Huber, Anna|13.06.2026 10:00:00|13.06.2026 10:45:00"));
        return deliveredWhileOpen;
    });
    EXPECT_EQ(SignOff(w), QStringLiteral("1 ") + kBeendet);
    EXPECT_TRUE(deliveredWhileOpen);
}

// A timed flight over midnight: stopped on the next day, it goes into the
// folder of the day it started, with its end (which closes that day).
TEST_F(DayTurn, ATimedFlightOverMidnightGoesIntoTheFolderOfItsStart)
{
    Clock::Pin(EncodeDateTime(2026, 6, 13, 23, 55, 0));
    TVantorelMainDlg &w = Open();
    ASSERT_TRUE(ShowModeTab(w, w.tabModeTimer, Button(w, "btTimeStart")));
    ASSERT_TRUE(ClickReaches(Button(w, "btTimeStart")));
    ASSERT_TRUE(w.IsTimerAktiv());
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));

    Clock::Pin(EncodeDateTime(2026, 6, 14, 0, 5, 0));
    ASSERT_TRUE(FollowsClock(w, QDate(2026, 6, 14)));
    ASSERT_TRUE(ClickReaches(Button(w, "btTimeStop")));
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_TRUE(OnServer(k13).contains(
        QStringLiteral("Huber, Anna|13.06.2026 23:55:00|13.06.2026 23:59:00")))
        << OnServer(k13).join(u',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Folder(k14)));
    EXPECT_TRUE(Button(w, "btTimeStart")->isEnabled()) << "the overview shows today again";
}

// --- a window left running past midnight ---------------------------------------

// Opened late on the 13th and left running: at midnight the overview moves
// to the 14th; a sign-in goes into the 14th's folder and the 13th's folder
// keeps the 13th's entries only; a sign-off ends the entry of the new day,
// and one of a flight begun before midnight ends that flight.
TEST_F(DayTurn, AWindowLeftRunningMovesToTheNewDayAndWorksOnIt)
{
    Clock::Pin(EncodeDateTime(2026, 6, 13, 23, 58, 0));
    TVantorelMainDlg &w = Open();
    SignIn(w);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_FALSE(Button(w, "btHeute")->isVisible());

    Clock::Pin(EncodeDateTime(2026, 6, 14, 0, 2, 0));
    ASSERT_TRUE(FollowsClock(w, QDate(2026, 6, 14)));
    EXPECT_TRUE(ShowsOnly(w, QDate(2026, 6, 14)));
    EXPECT_FALSE(Button(w, "btHeute")->isVisible());
    Pilot(w, carl);
    SignIn(w);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_EQ(OnServer(k14),
              QStringList{QStringLiteral("Berg, Carl|14.06.2026 00:02:00|14.06.2026 00:00:00")});
    EXPECT_EQ(OnServer(k13),
              QStringList{QStringLiteral("Huber, Anna|13.06.2026 23:58:00|13.06.2026 00:00:00")});

    Clock::Pin(EncodeDateTime(2026, 6, 14, 0, 30, 0));
    EXPECT_EQ(SignOff(w), QStringLiteral("1 ") + kBeendet);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_TRUE(OnServer(k14).contains(
        QStringLiteral("Berg, Carl|14.06.2026 00:02:00|14.06.2026 00:30:00")))
        << OnServer(k14).join(u',').toStdString();

    // Her flight over midnight left the overview with its day; her sign-off
    // still ends it, closing that day, and it goes into that day's folder.
    h.Dialogs().Clear();
    Pilot(w, anna);
    EXPECT_EQ(SignOff(w), QStringLiteral("1 ") + kBeendet);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_TRUE(OnServer(k13).contains(
        QStringLiteral("Huber, Anna|13.06.2026 23:58:00|13.06.2026 23:59:00")))
        << OnServer(k13).join(u',').toStdString();
    EXPECT_TRUE(ShowsOnly(w, QDate(2026, 6, 14)));
}

// What the day watch moves and what it leaves: an overview of the day that
// ended moves (also when it is opened on a page other than the overview), a
// range the user set stays, and "Heute" and the timer's start follow the
// day: an overview set to tomorrow is today's after midnight.
TEST_F(DayTurn, TheOverviewFollowsTheDayOnlyWhereItShowedToday)
{
    struct Case {
        const char *name;
        QDate von, bis; // the overview before midnight
        QDate vonAfter, bisAfter;
        bool heuteAfter;
    };
    const QDate d12(2026, 6, 12), d13(2026, 6, 13), d14(2026, 6, 14);
    const Case cases[] = {
        {"today", d13, d13, d14, d14, false},
        {"yesterday", d12, d12, d12, d12, true},
        {"two days to today", d12, d13, d12, d13, true},
        {"tomorrow", d14, d14, d14, d14, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clock::Pin(EncodeDateTime(2026, 6, 13, 23, 59, 0));
        TVantorelMainDlg &w = Open();
        auto *modes = find<QTabWidget>(&w, QStringLiteral("tabControlEingabeMode"));
        modes->setCurrentWidget(w.tabModeTimer);
        SetOverview(w, c.von, c.bis);
        EXPECT_EQ(Button(w, "btHeute")->isVisible(), c.von != d13 || c.bis != d13);
        EXPECT_EQ(Button(w, "btTimeStart")->isEnabled(), c.von == d13);

        Clock::Pin(EncodeDateTime(2026, 6, 14, 0, 1, 0));
        ASSERT_TRUE(FollowsClock(w, d14));
        EXPECT_EQ(Shown(w, "deVonDatum"), c.vonAfter);
        EXPECT_EQ(Shown(w, "deBisDatum"), c.bisAfter);
        EXPECT_EQ(Button(w, "btHeute")->isVisible(), c.heuteAfter);
        EXPECT_EQ(Button(w, "btTimeStart")->isEnabled(), c.vonAfter == d14);
        h.CloseWindow();
    }
}

// --- an import's period on the overview ----------------------------------------

// A peer's file of 10 June imported from the import folder shows its period;
// the pilot signing off at the field then ends his entry of today: the
// overview is back on today first.
TEST_F(DayTurn, ASignOffAfterAnImportEndsTheEntryOfToday)
{
    TVantorelMainDlg &w = Open();
    SignIn(w);
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    WritePeerQlv(h.File(QStringLiteral("Import/Vantorel_100626_PEER.QLV")),
                 {PeerFlight(QStringLiteral("Gast, Gerd"), EncodeDateTime(2026, 6, 10, 9, 0, 0))});
    w.lbMenuImportXMLClick();
    ASSERT_TRUE(
        waitUntil([&] { return !w.Worker()->IsRunning() && !w.IsSperrLayoutVisible(); }, kRunMs));
    w.ShowTab(w.tabUebersicht);
    ASSERT_TRUE(ShowsOnly(w, QDate(2026, 6, 10))) << "the import's period is shown";

    Clock::Pin(EncodeDateTime(2026, 6, 13, 11, 0, 0));
    EXPECT_EQ(SignOff(w), QStringLiteral("1 ") + kBeendet);
    EXPECT_TRUE(ShowsOnly(w, QDate(2026, 6, 13)));
    ASSERT_TRUE(waitUntil([&] { return Delivered(w); }, kRunMs));
    EXPECT_TRUE(OnServer(k13).contains(
        QStringLiteral("Huber, Anna|13.06.2026 10:00:00|13.06.2026 11:00:00")))
        << OnServer(k13).join(u',').toStdString();
}

// After midnight the side menu's import downloads the new day's folder, where
// the other terminal of the field uploads.
TEST_F(DayTurn, TheImportAfterMidnightFetchesTheNewDaysFolder)
{
    Clock::Pin(EncodeDateTime(2026, 6, 13, 23, 58, 0));
    TVantorelMainDlg &w = Open();
    Clock::Pin(EncodeDateTime(2026, 6, 14, 0, 20, 0));
    ASSERT_TRUE(FollowsClock(w, QDate(2026, 6, 14)));
    PutOnServer(club, k14, QStringLiteral("Vantorel_140626_PEER.QLV"),
                {PeerFlight(QStringLiteral("Gast, Gerd"), EncodeDateTime(2026, 6, 14, 0, 10, 0))});
    w.lbMenuImportXMLClick();
    ASSERT_TRUE(
        waitUntil([&] { return !w.Worker()->IsRunning() && !w.IsSperrLayoutVisible(); }, kRunMs));
    EXPECT_TRUE(QFileInfo::exists(h.File(QStringLiteral("Import/Backup/Vantorel_140626_PEER.QLV"))))
        << find<QPlainTextEdit>(&w, QStringLiteral("memImportProtokoll"))
               ->toPlainText()
               .toStdString();
}

} // namespace
