// The QR texts a club member scans, dispatched on the real window: model
// and timer texts make entries (timed ones start the timer), sign-off texts
// end a pilot's entries, site and server-access texts are stored.
#include "ClubTestSupport.h"

#include "BarcodeManager.h"
#include "Controls.h"
#include "QRTextLib.h"

#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QTabWidget>

#include <set>

#include <gtest/gtest.h>

namespace {

const TDateTime kToday = EncodeDate(2026, 6, 13);
const TDateTime kNow = kToday + EncodeTime(10, 0, 0);
const QString kResume = QStringLiteral("LastStart.txt");

} // namespace

// Each case gets a fresh harness, club and window, so entries, timers and messages never carry
// over from an earlier case. Here `created` false means the text must be dropped silently, and
// `timed` means the timer is expected to start after the save.
TEST(QRDispatch, ModelAndTimerTextsMakeEntries)
{
    struct Case {
        const char *name;
        QString text; // %1: Berg's pilot id
        bool timerTab;
        bool created;
        bool timed;
        QString bezeichnung;
        QString pilot;
        bool pilotId; // the entry carries the pilot's id
        TGewichtsCodes gewicht;
        QString kanal;
        bool schulung;
    };
    // Huber is the pilot chosen when the window opens (see OpenClub below), so cases without an S
    // or P field expect her name and id on the entry.
    const QString huber = QStringLiteral("Huber, Anna");
    // clang-format off
    const Case cases[] = {
        {"full model text", "Modell#M0,2;E1;G3;F5;K7;BGlider", false, true, false, "Glider", huber, true,
         {kg_bis_25kg}, "7", false},
        {"without B", "Modell#M0,2;E1;G3;F5;K7", false, true, false, "Motorflugzeug, Hubschrauber", huber, true,
         {kg_bis_25kg}, "7", false},
        {"without F", "Modell#M0;E1;G3;K7", false, false, false, "", "", false, {}, "", false},
        {"F9 only", "Modell#M0;E1;G3;F9", false, false, false, "", "", false, {}, "", false},
        {"G1,3", "Modell#M1;E0;G1,3;F0", false, true, false, "Segler", huber, true, {kg_bis_25kg}, "", false},
        {"K007", "Modell#M1;E0;G0;F0;K007", false, true, false, "Segler", huber, true, {gk_bis_250g}, "7", false},
        {"K7,8", "Modell#M1;E0;G0;F0;K7,8", false, true, false, "Segler", huber, true, {gk_bis_250g}, "", false},
        {"two M fields", "Modell#M1;M0;E0;G0;F0", false, true, false, "Segler", huber, true, {gk_bis_250g}, "",
         false},
        {"pilot by name, N1", "Modell#M1;E0;G0;F0;SGast;N1", false, true, false, "Segler", "Gast", false,
         {gk_bis_250g}, "", true},
        {"pilot by name, N2", "Modell#M1;E0;G0;F0;SGast;N2", false, true, false, "Segler", "Gast", false,
         {gk_bis_250g}, "", false},
        {"pilot by id", "Modell#M1;E0;G0;F0;P%1", false, true, false, "Segler", "Berg, Carl", true, {gk_bis_250g},
         "", false},
        {"unknown pilot id", "Modell#M1;E0;G0;F0;P999", false, true, false, "Segler", "", false, {gk_bis_250g}, "",
         false},
        {"model text in timer mode", "Modell#M1;E0;G0;F0", true, true, true, "Segler", huber, true, {gk_bis_250g},
         "", false},
        {"timer text", "Timer#M1;E0;G0;F0;BLS8", false, true, true, "LS8", huber, true, {gk_bis_250g}, "", false},
    };
    // clang-format on
    for (const Case &c : cases) {
        // Failures are reported under the case name, because all cases run inside this one test.
        SCOPED_TRACE(c.name);
        WindowHarness h;
        const Club club = SeedClub(h);
        // The window opens on Huber as the chosen pilot, with the club's site, which every created
        // entry is expected to carry as OrtID.
        TVantorelMainDlg &w = OpenClub(h, club, club.huber);
        auto *modes = find<QTabWidget>(&w, QStringLiteral("tabControlEingabeMode"));
        // On the timer page a plain model text also becomes timed, as the "model text in timer
        // mode" case expects.
        if (c.timerTab)
            modes->setCurrentWidget(w.tabModeTimer);
        // Only the "pilot by id" text holds %1, which takes Berg's id here; the other texts carry
        // no placeholder and pass through as written.
        w.HandleQRCode(c.text.arg(club.berg));
        const std::set<int> ids = ListedIds(w);
        // Texts the reader refuses, such as those without an F field or with F9, must leave the
        // list empty and must not show any message.
        if (!c.created) {
            EXPECT_TRUE(ids.empty());
            EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
            continue;
        }
        // A created text must yield exactly one listed entry, whose id is used for every later
        // check.
        ASSERT_EQ(ids.size(), 1u);
        const int id = *ids.begin();
        const TVantorelEintrag e = StoredEintrag(w, id);
        EXPECT_EQ(e.Modellbezeichnung(), c.bezeichnung);
        EXPECT_EQ(e.Pilot, c.pilot);
        // Worked example: "pilot by id" names Berg, so the id must be club.berg; "pilot by name"
        // and "unknown pilot id" carry no id, so -1 is expected; the rest name Huber, so
        // club.huber.
        EXPECT_EQ(e.SteuererID, !c.pilotId ? -1 : e.Pilot == huber ? club.huber : club.berg);
        EXPECT_EQ(e.GewichtsCodes, c.gewicht);
        EXPECT_EQ(e.Kanal, c.kanal);
        EXPECT_EQ(e.hatSchulungsnachweis, c.schulung);
        EXPECT_EQ(e.OrtID, club.ort);
        // The entry is open: it starts at the fixed kNow and has no end yet (Ende 0).
        EXPECT_EQ(e.Start, kNow);
        EXPECT_EQ(e.Ende, 0.0);
        EXPECT_EQ(w.EintragId(), -1) << "the entry page keeps its own entry";
        if (c.timed) {
            // The start is delayed, so the timer is checked as inactive first; waitUntil then
            // polls for at most 1000 ms.
            EXPECT_FALSE(w.IsTimerAktiv()) << "the timer starts a moment after the save";
            ASSERT_TRUE(waitUntil([&] { return w.IsTimerAktiv(); }, 1000));
            EXPECT_EQ(w.TimerEintragId(), id);
            EXPECT_EQ(modes->currentWidget(), w.tabModeTimer);
            // The resume file appears only for timed entries, next to the disabled start button
            // and the enabled stop button.
            EXPECT_TRUE(QFile::exists(h.File(kResume)));
            EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btTimeStart"))->isEnabled());
            EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btTimeStop"))->isEnabled());
        } else {
            // The 80 ms wait gives a wrongly scheduled timer start time to happen, so the negative
            // checks below mean something.
            QTest::qWait(80);
            EXPECT_FALSE(w.IsTimerAktiv());
            EXPECT_EQ(w.TimerEintragId(), -1);
            EXPECT_FALSE(QFile::exists(h.File(kResume)));
        }
    }
}

// A second Timer text, scanned while the first timed entry runs, must be refused with a message:
// there is no new entry and the running timer keeps its entry.
TEST(QRDispatch, TimerTextWhileATimedEntryRunsMakesNoSecond)
{
    WindowHarness h;
    const Club club = SeedClub(h);
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);
    w.HandleQRCode(QStringLiteral("Timer#M1;E0;G0;F0"));
    // The first timer has to be active before the second scan, because the refusal is tied to a
    // running timer, not to a pending one.
    ASSERT_TRUE(waitUntil([&] { return w.IsTimerAktiv(); }, 1000));
    const int first = w.TimerEintragId();
    w.HandleQRCode(QStringLiteral("Timer#M2;E0;G0;F0"));
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Timer ist noch aktiv!")});
    EXPECT_EQ(ListedIds(w), std::set<int>{first});
    EXPECT_EQ(w.TimerEintragId(), first);
}

// Only a bare P with a whole number is a valid sign-off and leads to the confirmation question. An
// S field before or after the P, or a P that is not a number, makes the text invalid, and then
// nothing is asked and nothing is closed.
TEST(QRDispatch, SignOffTexts)
{
    struct Case {
        const char *name;
        QString text; // %1: Huber's pilot id
        bool asked;
    };
    const Case cases[] = {
        {"pilot id", "Abmeldung#P%1", true},
        {"a name makes it invalid", "Abmeldung#SMeier;P%1", false},
        {"also after the id", "Abmeldung#P%1;SMeier", false},
        {"no whole number", "Abmeldung#Px%1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        const Club club = SeedClub(h);
        // The open entry (end time 0) that a valid sign-off for Huber is expected to close; it
        // starts at 09:00 on the test day.
        const int offen = h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"),
                                       kToday + EncodeTime(9, 0, 0), 0);
        TVantorelMainDlg &w = OpenClub(h, club, club.huber);
        selectId(w, "cbPilot", club.berg); // the text names the pilot, not the choice
        w.HandleQRCode(c.text.arg(club.huber));
        if (!c.asked) {
            EXPECT_EQ(h.Dialogs().PendingQuestions(), 0);
            EXPECT_EQ(StoredEintrag(w, offen).Ende, 0.0);
            continue;
        }
        // Exactly one question must wait for an answer, and it must name the pilot from the text.
        ASSERT_EQ(h.Dialogs().PendingQuestions(), 1);
        EXPECT_EQ(h.Dialogs().Questions().front().text,
                  QStringLiteral("Sollen alle Modelleinträge des Piloten abgemeldet werden? \"Huber, Anna\""));
        // Answering Yes runs the sign-off; the short wait lets the window handle the answer before
        // the checks.
        h.Dialogs().AnswerPending(QMessageBox::Yes);
        QTest::qWait(20);
        // The open entry ends at the fixed kNow, and the summary message counts the one closed
        // entry.
        EXPECT_EQ(StoredEintrag(w, offen).Ende, kNow);
        EXPECT_EQ(h.Dialogs().Messages().last(), QStringLiteral("1 Einträge wurden als beendet eingetragen."));
    }
}

// Comma and point decimals must both read as 52.5 / 9.75 under either format setting. A second
// scan of the same text must be refused as a duplicate, and the new site must stay selected across
// a restart.
TEST(QRDispatch, SiteTextsInEitherDecimalForm)
{
    struct Case {
        const char *name;
        FormatSettings formats;
        QString text;
    };
    const Case cases[] = {
        {"German coordinates under German settings", FormatSettings::German(), "Gelaende#Wiese;Weg 1;12345;Dorf;52,5;9,75;"},
        {"US coordinates under German settings", FormatSettings::German(), "Gelaende#Wiese;Weg 1;12345;Dorf;52.5;9.75;"},
        {"German coordinates under en_US", FormatSettings::US(), "Gelaende#Wiese;Weg 1;12345;Dorf;52,5;9,75;"},
        {"US coordinates under en_US", FormatSettings::US(), "Gelaende#Wiese;Weg 1;12345;Dorf;52.5;9.75;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear(); // the first-run question of an empty logbook
        // The case's number format stays in effect until the end of this iteration.
        GermanFormats formats(c.formats);
        w.HandleQRCode(c.text);
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Neues Gelände wurde eingelesen!")});
        ASSERT_EQ(w.Vantorel()->ListOrte().Count(), 1);
        const TOrt *ort = w.Vantorel()->ListOrte().Items(0);
        EXPECT_EQ(ort->OrtsName(), QStringLiteral("Wiese"));
        EXPECT_DOUBLE_EQ(ort->Latitude, 52.5);
        EXPECT_DOUBLE_EQ(ort->Longitude, 9.75);
        auto *cbGelaende = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
        EXPECT_GE(cbGelaende->findData(ort->ID()), 0) << "the site choice is refilled";
        // The new site is the selection.
        const int ortId = ort->ID();
        EXPECT_EQ(cbGelaende->currentData().toInt(), ortId);
        EXPECT_GE(find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"))->findData(ort->ID()), 0);

        // Same text again: the site list must not grow, and the only message is that the site is
        // already there.
        h.Dialogs().Clear();
        w.HandleQRCode(c.text);
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Gelände bereits vorhanden!")});
        EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 1);
        // The window is closed first, and then a fresh logbook object reads the stored selection
        // back, which shows it was saved and not only held in memory.
        h.CloseWindow();
        EXPECT_EQ(TVantorel().AuswahlOrt(), ortId) << "the next start finds the new site selected";
    }
}

// Server-access codes are checked for acceptance, stored data, messages and tab changes. The guest
// flag, a missing password, a read date one day after the code's day and German or US number
// formats vary per case.
TEST(QRDispatch, ServerAccessTexts)
{
    struct Case {
        const char *name;
        bool guest;
        bool complete;
        int readDayOffset;
        FormatSettings formats;
        bool fromServerPage;
        bool accepted;
        QString message; // empty: none
    };
    const Case cases[] = {
        {"site access", false, true, 0, FormatSettings::German(), false, true, ""},
        {"site access read on the server page", false, true, 0, FormatSettings::German(), true, true, ""},
        {"incomplete", false, false, 0, FormatSettings::German(), true, false, "FTP Daten unvollständig!"},
        {"guest today", true, true, 0, FormatSettings::German(), false, true, ""},
        {"guest tomorrow", true, true, 1, FormatSettings::German(), true, false,
         "FTP Gastcode ist bereits abgelaufen! (13.06.2026)"},
        {"guest today under en_US", true, true, 0, FormatSettings::US(), false, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        const Club club = SeedClub(h);
        TVantorelMainDlg &w = OpenClub(h, club, club.huber);
        TFTPRec zugang;
        zugang.HostName = QStringLiteral("ftp.verein.example");
        zugang.UserName = QStringLiteral("verein");
        // An empty password makes the access incomplete; CreateFtpQrText would then build no code
        // at all, hence the hand-built text below.
        zugang.Password = c.complete ? QStringLiteral("geheim") : QString();
        zugang.Port = QStringLiteral("21");
        zugang.Dir = QStringLiteral("/logbuch");
        zugang.UseFTPS = true;
        // The site part is built from the club's stored site, so reading the code must match that
        // site and must not add a second one.
        const QString gelaende = GetGelaendeQRTeil(w.Vantorel()->ListOrte().GetById(club.ort), true);
        QString text = CreateFtpQrText(zugang, c.guest, gelaende);
        if (!c.complete) // what the window would never build: a cut-off code
            text = kQrPrefixFtp + ScrambleText(QStringLiteral("ftp.verein.example;verein;;21;/logbuch;0;T") + gelaende,
                                               kFtpQrScrambleKey);
        // For the "server page" cases the access editor for the club's site is opened first; the
        // tab shown afterwards depends on acceptance.
        if (c.fromServerPage)
            w.EditFtpZugangsdaten(club.ort, true);
        // TDateTime counts in days, so +1 reads the code on the next day. A guest code built on
        // the test day is then out of date, and the message names the code's day.
        Clock::Pin(kNow + c.readDayOffset);
        {
            GermanFormats formats(c.formats);
            w.HandleQRCode(text);
        }
        // The clock goes back to kNow, so the checks below and any later code see the usual time.
        Clock::Pin(kNow);
        EXPECT_EQ(w.FtpQrDataOk(), c.accepted);
        EXPECT_EQ(h.Dialogs().Messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Guest access is checked through the guest query, and site access through the
        // site-specific query for the club's site.
        if (c.guest) {
            EXPECT_EQ(w.Vantorel()->HatAktivenGastzugang(), c.accepted);
        } else {
            EXPECT_EQ(w.Vantorel()->HatGelaendeFTPDaten(club.ort), c.accepted);
        }
        EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 1) << "the code's site is the stored one";
        if (c.fromServerPage) {
            EXPECT_EQ(w.ActiveTab(), c.accepted ? w.tabFTPZugangsdaten : w.tabUebersicht);
        }
        // No message may show the password that is in the code.
        for (const QString &message : h.Dialogs().Messages())
            EXPECT_FALSE(message.contains(QStringLiteral("geheim")));
    }
}
