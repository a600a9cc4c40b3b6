// Sign-off, flight-director duty and timer mode on the real window: the
// rows a sign-off ends, the timed entry with its running display and resume
// file, restarts, and the states of the timer controls.
#include "ClubTestSupport.h"

#include "Controls.h"
#include "DbConnection.h"
#include "SmallDisk.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

// Every expected date string below (such as "13.06.2026 23:59:59" or "13.06.26 10:00:00") is
// derived from this day, so changing it means changing those strings too.
const TDateTime kToday = EncodeDate(2026, 6, 13);
// The tests compare stored starts, ends and the resume question with this time: 10:00:00 on
// kToday.
const TDateTime kNow = kToday + EncodeTime(10, 0, 0);
// Resolved through h.File; whether it exists is how the tests tell if a timed entry would be
// offered after a restart.
const QString kResume = QStringLiteral("LastStart.txt");

// The day offset is added to the date value itself, so one unit is one day: At(-1, 9, 0) is
// 12.06.2026 09:00:00, and At(1, 0, 0, 10) is 14.06.2026 00:00:10.
TDateTime At(int dayOffset, int h, int m, int s = 0) { return kToday + dayOffset + EncodeTime(h, m, s); }

// These helpers look each widget up by object name on every call, so each one finds the widget of
// whichever harness window is open in the current loop pass.
QTabWidget *ModeTabs(TVantorelMainDlg &w) { return find<QTabWidget>(&w, QStringLiteral("tabControlEingabeMode")); }
QPushButton *StartButton(TVantorelMainDlg &w) { return find<QPushButton>(&w, QStringLiteral("btTimeStart")); }
QPushButton *StopButton(TVantorelMainDlg &w) { return find<QPushButton>(&w, QStringLiteral("btTimeStop")); }
// Reads the label's current text on each call, so a waitUntil lambda that uses it sees the running
// display change.
QString LabelText(TVantorelMainDlg &w, const char *name) { return find<QLabel>(&w, QString::fromLatin1(name))->text(); }

// The shown mode tab has room for all of its contents.
void ExpectModeTabFits(TVantorelMainDlg &w, QWidget *tab, int least)
{
    // Lets the pending layout run first; without it, the tab may still have its height from before
    // the switch.
    QTest::qWait(10);
    EXPECT_EQ(ModeTabs(w)->currentWidget(), tab);
    // least is the caller's floor in pixels (50 for the duty tab, 81 for the timer tab). The tab
    // must be at least as tall as the larger of that floor and its own size hint.
    EXPECT_GE(tab->height(), std::max(least, tab->sizeHint().height()));
}

// Builds a small one-colour image as PNG bytes. Each colour gives its own bytes, so a signature
// can be checked against Png(colour) byte for byte.
QByteArray Png(QColor color)
{
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes into bytes and must be open for writing before save is called.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Stores a signature on a pilot through the same TVantorel used as the harness seed. A failed
// ASSERT here returns only from this helper; the test itself carries on.
void SetSignature(TVantorel &v, int pilotId, const QByteArray &png)
{
    TPilot *pilot = v.ListPiloten().GetById(pilotId);
    ASSERT_NE(pilot, nullptr);
    // The signature is changed on the listed pilot and then persisted by SavePilot; the test
    // checks both steps.
    pilot->Unterschrift = png;
    ASSERT_TRUE(v.SavePilot(*pilot));
}

// Checks the whole set of controls that a running timer toggles. Start and Stop are enabled in
// turn, while the other mode tabs, both date edits and the flight-director box are locked for as
// long as it runs.
void ExpectRunning(TVantorelMainDlg &w, bool running)
{
    EXPECT_EQ(w.IsTimerAktiv(), running);
    EXPECT_EQ(StartButton(w)->isEnabled(), !running);
    EXPECT_EQ(StopButton(w)->isEnabled(), running);
    EXPECT_EQ(w.tabModeModell->isEnabled(), !running);
    EXPECT_EQ(w.tabModeFlugleiter->isEnabled(), !running);
    EXPECT_EQ(find<QDateEdit>(&w, QStringLiteral("deVonDatum"))->isEnabled(), !running);
    EXPECT_EQ(find<QDateEdit>(&w, QStringLiteral("deBisDatum"))->isEnabled(), !running);
    EXPECT_EQ(find<QCheckBox>(&w, QStringLiteral("cbTimerFlugleiter"))->isEnabled(), !running);
}

// The control lies within the window, where a tap can reach it (the mode
// tabs take their new height once the layout has run).
bool InsideWindow(TVantorelMainDlg &w, QWidget *control)
{
    // Maps the control's top-left corner into window coordinates and requires its whole rectangle
    // to lie inside the window. Callers wait on this after switching tabs, because the tab heights
    // change only once the layout has run.
    return w.rect().contains(QRect(control->mapTo(&w, QPoint(0, 0)), control->size()));
}

} // namespace

// --- sign-off ---------------------------------------------------------------------------------

TEST(SignOff, EndsThePilotsOpenRowsOfTheOverview)
{
    // A pilot's rows are ended in two ways: by the sign-off button on the overview, or by the
    // duty-end button on the flight-director tab.
    enum class Action { Abmelden, FlugleiterEnde };
    struct Case {
        const char *name;
        Action action;
        bool pilotBerg;
        bool siteFilter;
        QMessageBox::StandardButton answer;
        QString question;
        std::set<std::string> ended; // keys of the rows signed off
        QString toast;                // empty: none
    };
    // Both questions end in a space; each case appends the quoted "surname, first name" of the
    // current pilot.
    const QString modelle = QStringLiteral("Sollen alle Modelleinträge des Piloten abgemeldet werden? ");
    const QString dienst = QStringLiteral("Soll die Flugleitertätigkeit des Piloten beendet werden? ");
    // Worked counts. With Huber, the rows "open", "endIsStart" (an end equal to its start counts
    // as open) and "otherSite" give 3. A filter to one site drops "otherSite", giving 2. The duty
    // end touches only "duty", giving 1. Berg has only a closed row, giving 0. "closed" and
    // "yesterday" are never ended.
    const Case cases[] = {
        {"models of the pilot", Action::Abmelden, false, false, QMessageBox::Yes, modelle + "\"Huber, Anna\"",
         {"open", "endIsStart", "otherSite"}, "3 Einträge wurden als beendet eingetragen."},
        {"a filtered site is left alone", Action::Abmelden, false, true, QMessageBox::Yes,
         modelle + "\"Huber, Anna\"", {"open", "endIsStart"}, "2 Einträge wurden als beendet eingetragen."},
        {"No ends nothing", Action::Abmelden, false, false, QMessageBox::No, modelle + "\"Huber, Anna\"", {}, ""},
        {"flight-director duty only", Action::FlugleiterEnde, false, false, QMessageBox::Yes,
         dienst + "\"Huber, Anna\"", {"duty"}, "1 Einträge wurden als beendet eingetragen."},
        {"a pilot without open rows", Action::Abmelden, true, false, QMessageBox::Yes, modelle + "\"Berg, Carl\"",
         {}, "0 Einträge wurden als beendet eingetragen."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        const Club club = SeedClub(h);
        h.AddOrt(QStringLiteral("Sued"));
        const QString huber = QStringLiteral("Huber, Anna");
        // AddEintrag takes pilot, site, start, end and an optional duty flag; an end of 0 stores
        // the row as open.
        std::map<std::string, int> rows = {
            {"open", h.AddEintrag(huber, "Nord", At(0, 9, 0), 0)},
            {"endIsStart", h.AddEintrag(huber, "Nord", At(0, 9, 30), At(0, 9, 30))},
            {"duty", h.AddEintrag(huber, "Nord", At(0, 8, 0), 0, true)},
            {"closed", h.AddEintrag(huber, "Nord", At(0, 8, 0), At(0, 8, 45))},
            {"yesterday", h.AddEintrag(huber, "Nord", At(-1, 9, 0), 0)},
            {"otherSite", h.AddEintrag(huber, "Sued", At(0, 9, 15), 0)},
            {"bergClosed", h.AddEintrag(QStringLiteral("Berg, Carl"), "Nord", At(0, 7, 0), At(0, 7, 30))},
        };
        std::map<std::string, TVantorelEintrag> before;
        // pilotBerg makes Berg the current pilot, whose only row is already closed, so nothing is
        // ended.
        TVantorelMainDlg &w = OpenClub(h, club, c.pilotBerg ? club.berg : club.huber);
        // The snapshot is taken from the store after the window opens, so the rows left unchanged
        // are compared with exactly what was stored.
        for (const auto &[key, id] : rows)
            before[key] = StoredEintrag(w, id);
        // The first click opens the filter list, the second picks its first item, and the third
        // closes it. The test then requires the window's filter to carry a site.
        if (c.siteFilter) {
            QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")), Qt::LeftButton);
            auto *list = find<QListWidget>(&w, QStringLiteral("AuswahlFilterArtListe"));
            ASSERT_NE(list, nullptr);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
            QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")), Qt::LeftButton);
            ASSERT_TRUE(w.Filter().Ort);
        }
        // Cleared so that the question count and the message list reflect only the action under
        // test.
        h.Dialogs().Clear();
        if (c.action == Action::Abmelden) {
            QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btPilotAbmelden")), Qt::LeftButton);
        } else {
            // The duty-end button lies on the flight-director tab, which has to be shown before it
            // is clicked.
            ModeTabs(w)->setCurrentWidget(w.tabModeFlugleiter);
            QTest::mouseClick(find<QToolButton>(&w, QStringLiteral("imgFlugleiterEnde")), Qt::LeftButton);
        }
        // Exactly one question waits unanswered; AnswerPending below answers it after the click
        // has returned.
        ASSERT_EQ(h.Dialogs().PendingQuestions(), 1);
        EXPECT_EQ(h.Dialogs().Questions().front().text, c.question);
        EXPECT_EQ(h.Dialogs().Questions().front().defaultButton, QMessageBox::Yes);
        EXPECT_EQ(h.Dialogs().Questions().front().icon, QMessageBox::Warning);
        h.Dialogs().AnswerPending(c.answer);
        // Gives the sign-off time to finish and to show its count before the rows are read back.
        QTest::qWait(20);
        // The question first, then the count.
        EXPECT_EQ(h.Dialogs().Messages().mid(1), c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
        for (const auto &[key, id] : rows) {
            SCOPED_TRACE(key);
            const TVantorelEintrag now = StoredEintrag(w, id);
            // Ended rows carry kNow as their end; every other row must keep the end it had before.
            if (c.ended.count(key))
                EXPECT_EQ(now.Ende, kNow);
            else
                EXPECT_EQ(now.Ende, before[key].Ende);
        }
    }
}

// A flight started in the day's last minute and ended after midnight, by a
// sign-off or by the timer's Stop: its end closes the start day, or, for a
// start in the day's very last second, the first second after midnight; it
// never lies before its start or on it, and the entry no longer counts as
// open. The same for a sign-off in the second of the sign-in.
TEST(SignOff, EndAfterMidnightIsNeverBeforeTheStart)
{
    // The count is put in front of this text, with a space between them.
    const QString abgemeldet = QStringLiteral("Einträge wurden als beendet eingetragen.");
    struct Case {
        const char *what;
        TDateTime start, abmeldung;
        QString ende;
    };
    // Worked cases. Started 23:59:30 and off at 00:00:10, the end is clamped to 23:59:59 of the
    // start day. Started 23:59:59, the end becomes 00:00:01 of the next day. Off in the second of
    // the sign-in (10:00:00), the end is one second later, 10:00:01.
    const std::vector<Case> cases = {
        {"last minute", At(0, 23, 59, 30), At(1, 0, 0, 10), QStringLiteral("13.06.2026 23:59:59")},
        {"last second", At(0, 23, 59, 59), At(1, 0, 0, 10), QStringLiteral("14.06.2026 00:00:01")},
        {"last second, off in it", At(0, 23, 59, 59), At(0, 23, 59, 59),
         QStringLiteral("14.06.2026 00:00:01")},
        {"off in the second of the sign-in", At(0, 10, 0, 0), At(0, 10, 0, 0),
         QStringLiteral("13.06.2026 10:00:01")},
    };
    for (const Case &c : cases) {
        // Each case runs twice: once ended by the sign-off button and once by the timer's Stop.
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stop ? ", timer Stop" : ", sign-off"));
            // The harness is given the case's start. In the Stop pass, the Start click records it
            // as the entry's start, as ended.Start checks below.
            WindowHarness h(c.start);
            const Club club = SeedClub(h);
            // In the Stop pass the id is known only after Start, so it stays -1 until then.
            int id = stop ? -1 : h.AddEintrag(QStringLiteral("Huber, Anna"), "Nord", c.start, 0);
            TVantorelMainDlg &w = OpenClub(h, club, club.huber);
            if (stop) {
                StartButton(w)->click();
                id = w.TimerEintragId();
            }
            ASSERT_GT(id, 0);

            // The clock moves to the moment of ending only after the entry exists, so the start
            // keeps c.start.
            Clock::Pin(c.abmeldung);
            if (stop) {
                StopButton(w)->click();
                EXPECT_FALSE(w.IsTimerAktiv());
            } else {
                // The Yes is set before the click, where the other test answers a question that is
                // already pending.
                h.Dialogs().Answer(QMessageBox::Yes);
                QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btPilotAbmelden")),
                                  Qt::LeftButton);
                // Waits for the one-row count; the timeout is 10000 ms.
                ASSERT_TRUE(waitUntil(
                    [&] { return h.Dialogs().Messages().contains("1 " + abgemeldet); }, 10000))
                    << h.Dialogs().Messages().join(u'|').toStdString();
            }
            const TVantorelEintrag ended = StoredEintrag(w, id);
            EXPECT_EQ(ended.Start, c.start);
            // EndeAsString(true) includes seconds, so a clamped end is checked down to the second.
            EXPECT_EQ(ended.EndeAsString(true), c.ende);

            // Ended: a sign-off afterwards finds nothing open.
            h.Dialogs().Clear();
            // A second sign-off must report 0 rows. That only holds if the stored end differs from
            // the start, since an end equal to its start counts as open.
            h.Dialogs().Answer(QMessageBox::Yes);
            QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btPilotAbmelden")),
                              Qt::LeftButton);
            ASSERT_TRUE(waitUntil(
                [&] { return h.Dialogs().Messages().contains("0 " + abgemeldet); }, 10000))
                << h.Dialogs().Messages().join(u'|').toStdString();
            // The second sign-off leaves the end it found unchanged.
            EXPECT_EQ(StoredEintrag(w, id).Ende, ended.Ende);
        }
    }
}

// The last second the flight log can hold, 31.12.9999 23:59:59, through the
// window's own buttons and a QR text with the clock pinned. No entry starts
// in it, since no end after it could be stored; an entry started before it
// is ended within it, also by a sign-off or Stop after it; an entry stored
// as starting in it (by an older version, or an edit on the entry page)
// stays open, and the sign-off says why. Every entry reads back and goes
// into the day's CSV and exchange files.
TEST(SignOff, TheLastSecondOfTheYear9999)
{
    // Begin covers the ways an entry can start, with Stored meaning written directly by the
    // harness; End covers the ways it can be ended, with None meaning it is not ended.
    enum class Begin { Stored, Anmelden, Flugleiter, Timer, QrModell };
    enum class End { None, Abmelden, FlugleiterEnde, TimerStop };
    const TDateTime lastDay = EncodeDate(9999, 12, 31);
    // Builds a time on 31.12.9999, the last day the flight log can hold.
    const auto at = [lastDay](int h, int m, int s) {
        return CombineDateTime(lastDay, EncodeTime(h, m, s));
    };
    // Ten seconds past the last storable second; an entry ended here must be clamped to 31.12.9999
    // 23:59:59.
    const TDateTime afterIt = CombineDateTime(lastDay + 1, EncodeTime(0, 0, 10));
    const QString keinBeginn =
        QStringLiteral("Jetzt kann kein Eintrag beginnen: er könnte nie beendet werden, denn das "
                       "Flugbuch speichert Zeiten nur bis zum 31.12.9999 23:59:59.");
    // An entry starting at 23:59:59 needs an end one second later (as 10:00:00 becomes 10:00:01
    // above). That end is 01.01.10000 00:00:01, which cannot be stored, so the save fails and the
    // count reads 0.
    const QString keinEnde =
        QStringLiteral("Fehler beim Speichern: Die Zeit 01.01.10000 00:00:01 kann nicht "
                       "gespeichert werden: das Flugbuch speichert Zeiten vom 01.01.0001 00:00:00 "
                       "bis zum 31.12.9999 23:59:59.");
    // Leading space: the count is prefixed with no separator, so "1" + abgemeldet reads "1
    // Einträge…".
    const QString abgemeldet = QStringLiteral(" Einträge wurden als beendet eingetragen.");
    struct Case {
        const char *what;
        Begin begin;
        TDateTime start;
        End end;
        TDateTime endAt;
        QStringList messages; // the question of a sign-off left out
        bool made;            // an entry was made
        QString ende;         // as stored, with seconds; empty: open
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"sign-in in it", Begin::Anmelden, at(23, 59, 59), End::None, 0, {keinBeginn}, false, {}},
        {"duty sign-in in it", Begin::Flugleiter, at(23, 59, 59), End::None, 0, {keinBeginn}, false,
         {}},
        {"timer start in it", Begin::Timer, at(23, 59, 59), End::None, 0, {keinBeginn}, false, {}},
        {"QR model text in it", Begin::QrModell, at(23, 59, 59), End::None, 0, {keinBeginn}, false,
         {}},
        {"signed in a second before, off in it", Begin::Anmelden, at(23, 59, 58), End::Abmelden,
         at(23, 59, 59), {"1" + abgemeldet}, true, QStringLiteral("31.12.9999 23:59:59")},
        {"duty from the last minute, ended after it", Begin::Flugleiter, at(23, 59, 0),
         End::FlugleiterEnde, afterIt, {"1" + abgemeldet}, true,
         QStringLiteral("31.12.9999 23:59:59")},
        {"timed from a second before, stopped after it", Begin::Timer, at(23, 59, 58),
         End::TimerStop, afterIt, {}, true, QStringLiteral("31.12.9999 23:59:59")},
        {"QR model text a second before, off after it", Begin::QrModell, at(23, 59, 58),
         End::Abmelden, afterIt, {"1" + abgemeldet}, true, QStringLiteral("31.12.9999 23:59:59")},
        {"stored as starting in it, off after it", Begin::Stored, at(23, 59, 59), End::Abmelden,
         afterIt, {keinEnde, "0" + abgemeldet}, true, {}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The harness starts at the case's start, so each window-made entry begins at c.start.
        WindowHarness h(c.start);
        const Club club = SeedClub(h);
        // Only the Stored case writes its entry directly, which bypasses the window's check
        // against starting in the last second.
        if (c.begin == Begin::Stored)
            h.AddEintrag(QStringLiteral("Huber, Anna"), "Nord", c.start, 0);
        TVantorelMainDlg &w = OpenClub(h, club, club.huber);
        switch (c.begin) {
        case Begin::Stored:
            break;
        case Begin::Anmelden:
            ClickInWindow(find<QPushButton>(&w, QStringLiteral("btAnmelden")));
            break;
        case Begin::Flugleiter:
            ModeTabs(w)->setCurrentWidget(w.tabModeFlugleiter);
            // Waits until the start control lies within the window, since the duty tab takes its
            // new height only after the layout has run.
            ASSERT_TRUE(waitUntil([&] {
                return InsideWindow(w, find<QToolButton>(&w, QStringLiteral("imgFlugleiterStart")));
            }));
            ClickInWindow(find<QToolButton>(&w, QStringLiteral("imgFlugleiterStart")));
            break;
        case Begin::Timer:
            ModeTabs(w)->setCurrentWidget(w.tabModeTimer);
            ASSERT_TRUE(waitUntil([&] { return InsideWindow(w, StartButton(w)); }));
            ClickInWindow(StartButton(w));
            break;
        case Begin::QrModell:
            // The QR text is handed to HandleQRCode directly; the entry it begins must meet the
            // same refusal in the last second.
            w.HandleQRCode(QStringLiteral("Modell#M1;E0;G0;F0"));
            break;
        }
        // Begins that land on the entry page are completed by its save button; every case must end
        // on the overview, as asserted next.
        if (w.ActiveTab() == w.tabEintrag)
            ClickInWindow(find<QPushButton>(&w, QStringLiteral("btEintragSpeichern")));
        ASSERT_EQ(w.ActiveTab(), w.tabUebersicht);
        const std::set<int> ids = ListedIds(w);
        // Refused start: only keinBeginn is shown, nothing is listed, no timer runs and no resume
        // file is written.
        if (!c.made) {
            EXPECT_EQ(h.Dialogs().Messages(), c.messages);
            EXPECT_TRUE(ids.empty());
            EXPECT_FALSE(w.IsTimerAktiv());
            EXPECT_FALSE(QFile::exists(h.File(kResume)));
        }
        // A made entry is the single listed row, and no message has come so far.
        if (c.made) {
            ASSERT_EQ(ids.size(), 1u);
            EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
                << h.Dialogs().Messages().join(u'|').toStdString();
        }
        if (c.end != End::None) {
            // The clock moves to the case's end time, and the sign-off question is answered Yes in
            // advance.
            Clock::Pin(c.endAt);
            h.Dialogs().Answer(QMessageBox::Yes);
            switch (c.end) {
            case End::None:
                break;
            case End::Abmelden:
                ClickInWindow(find<QPushButton>(&w, QStringLiteral("btPilotAbmelden")));
                break;
            case End::FlugleiterEnde:
                ClickInWindow(find<QToolButton>(&w, QStringLiteral("imgFlugleiterEnde")));
                break;
            case End::TimerStop:
                // Stop only applies while the timer runs, so a timer that failed to start aborts
                // the case here.
                ASSERT_TRUE(w.IsTimerAktiv());
                ClickInWindow(StopButton(w));
                break;
            }
            if (c.end != End::TimerStop) {
                // Messages holds the question followed by the expected texts, so its size exceeds
                // c.messages.size() only once all of them have arrived; mid(1) then drops the
                // question.
                ASSERT_TRUE(waitUntil(
                    [&] { return h.Dialogs().Messages().size() > c.messages.size(); }, 10000))
                    << h.Dialogs().Messages().join(u'|').toStdString();
                EXPECT_EQ(h.Dialogs().Messages().mid(1), c.messages);
            } else {
                // Stop asks no question and shows nothing.
                EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
                    << h.Dialogs().Messages().join(u'|').toStdString();
            }
        }
        // With no entry made there is nothing to read back or export.
        if (!c.made)
            continue;

        // Read back as stored.
        const TVantorelEintrag stored = StoredEintrag(w, *ids.begin());
        EXPECT_EQ(stored.Start, c.start);
        // An empty expected end means the entry must still count as open by IstOffenesEnde, judged
        // from its start and end.
        if (c.ende.isEmpty())
            EXPECT_TRUE(IstOffenesEnde(stored.Start, stored.Ende))
                << stored.EndeAsString(true).toStdString();
        else
            EXPECT_EQ(stored.EndeAsString(true), c.ende);

        // Exported with the day's other files, without a fault.
        TExportEinstRec ex;
        // Init resets the settings first; the export covers the last day with both CSV and the
        // exchange format turned on.
        ex.Init();
        ex.vonDatum = lastDay;
        ex.ExCSV = true;
        ex.ExXML = true;
        TExportResultRec result;
        w.Vantorel()->DoExport(ex, result);
        EXPECT_TRUE(result.Fehler.isEmpty()) << result.Fehler.join(u'|').toStdString();
        // One CSV file and one exchange file; the result text is printed on failure.
        ASSERT_EQ(result.CreatedFiles.size(), 2) << result.resultStr.toStdString();
        for (const QString &file : result.CreatedFiles) {
            SCOPED_TRACE(file.toStdString());
            const QString text = QString::fromUtf8(ReadTestFile(file));
            EXPECT_TRUE(text.contains(stored.Pilot));
            // The .QLV file holds one <Eintrag> element, carrying the end, or the start when the
            // entry is still open.
            if (file.endsWith(QLatin1String(".QLV"), Qt::CaseInsensitive)) {
                EXPECT_EQ(text.count(QStringLiteral("<Eintrag>")), 1);
                EXPECT_TRUE(text.contains(c.ende.isEmpty() ? stored.StartAsString(true) : c.ende));
            }
        }
    }
}

TEST(SignOff, FlightDirectorStartOpensTheDutySignIn)
{
    WindowHarness h;
    const Club club = SeedClub(h);
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);
    ModeTabs(w)->setCurrentWidget(w.tabModeFlugleiter);
    // The flight-director tab must have at least 50 pixels, and room for its size hint, before its
    // start button is clicked.
    ExpectModeTabFits(w, w.tabModeFlugleiter, 50);
    QTest::mouseClick(find<QToolButton>(&w, QStringLiteral("imgFlugleiterStart")), Qt::LeftButton);
    // The duty sign-in itself is the entry page's: here only that no timer
    // and no sign-off question came of it.
    EXPECT_FALSE(w.IsTimerAktiv());
    EXPECT_EQ(h.Dialogs().PendingQuestions(), 0);
}

// --- timer mode ---------------------------------------------------------------------------------

TEST(TimerMode, StartShowsTheRunningTimeAndStopEndsTheEntry)
{
    // The same flow runs once as a model entry and once as a flight-director entry, chosen by the
    // checkbox before Start.
    for (const bool flugleiter : {false, true}) {
        SCOPED_TRACE(flugleiter ? "flight director" : "model");
        WindowHarness h;
        const Club club = SeedClub(h);
        h.AddModell(QStringLiteral("Segler 2m"));
        TVantorelMainDlg &w = OpenClub(h, club, club.huber);
        ModeTabs(w)->setCurrentWidget(w.tabModeTimer);
        ExpectModeTabFits(w, w.tabModeTimer, 81);
        ExpectRunning(w, false);
        find<QCheckBox>(&w, QStringLiteral("cbTimerFlugleiter"))->setChecked(flugleiter);

        QTest::mouseClick(StartButton(w), Qt::LeftButton);
        const int id = w.TimerEintragId();
        ASSERT_GT(id, 0);
        // The timed entry is kept apart from the entry page, whose id stays -1.
        EXPECT_EQ(w.EintragId(), -1) << "the entry page's entry is not the timed one";
        ExpectRunning(w, true);
        EXPECT_EQ(ModeTabs(w)->currentWidget(), w.tabModeTimer);
        // In the model pass the checkbox must not have become checked by the Start.
        EXPECT_FALSE(find<QCheckBox>(&w, QStringLiteral("cbTimerFlugleiter"))->isChecked() && !flugleiter);
        const TVantorelEintrag started = StoredEintrag(w, id);
        EXPECT_EQ(started.Start, kNow);
        EXPECT_EQ(started.istFlugleiter, flugleiter);
        EXPECT_EQ(started.SteuererID, club.huber);
        EXPECT_EQ(LabelText(w, "lbStartTime"), started.StartAsString(true));
        // The running display begins at zero, since the clock has not moved since Start.
        EXPECT_EQ(LabelText(w, "lbRunning"), QStringLiteral("dauer: 00:00:00"));
        EXPECT_EQ(ListedIds(w), std::set<int>{id});

        // The resume file: the entry's JSON text, UTF-8 without byte-order mark.
        const QByteArray json = ReadTestFile(h.File(kResume));
        EXPECT_FALSE(json.startsWith("\xEF\xBB\xBF"));
        TVantorelEintrag resumed;
        // The resume file must parse back to the same entry id, which is what a restart resumes
        // from.
        ASSERT_TRUE(resumed.FromJson(QString::fromUtf8(json)));
        EXPECT_EQ(resumed.ID(), id);

        Clock::Pin(kNow + EncodeTime(1, 2, 3));
        // Nothing in the test refreshes the label, so the wait, up to 2 s, covers the window's own
        // update after the clock moved 1:02:03 ahead.
        ASSERT_TRUE(waitUntil([&] { return LabelText(w, "lbRunning") == QStringLiteral("dauer: 01:02:03"); }, 2000))
            << LabelText(w, "lbRunning").toStdString();

        QTest::mouseClick(StopButton(w), Qt::LeftButton);
        ExpectRunning(w, false);
        EXPECT_EQ(w.TimerEintragId(), -1);
        // Stop removes the resume file, so a restart offers nothing.
        EXPECT_FALSE(QFile::exists(h.File(kResume)));
        const TVantorelEintrag stopped = StoredEintrag(w, id);
        EXPECT_EQ(stopped.Ende, kNow + EncodeTime(1, 2, 3));
        EXPECT_EQ(LabelText(w, "lbEndTime"), stopped.EndeAsString(true));
        // The flight-director box is cleared after Stop, so the next timed entry starts as a model
        // entry unless it is checked again.
        EXPECT_FALSE(find<QCheckBox>(&w, QStringLiteral("cbTimerFlugleiter"))->isChecked());
        // The clock goes back to kNow before the next pass, whose expectations compare with kNow.
        Clock::Pin(kNow);
    }
}

TEST(TimerMode, StartWithoutAnEntryStaysIdle)
{
    struct Case {
        const char *name;
        bool ort;
        bool pilot;
        QString message;
    };
    // Each case lacks one prerequisite; the window names the missing one and starts nothing.
    const Case cases[] = {
        {"no pilot", true, false, QStringLiteral("Sie müssen zuerst einen Piloten anlegen!")},
        {"no site", false, true, QStringLiteral("Sie müssen zuerst ein Gelände anlegen!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        if (c.ort)
            h.AddOrt(QStringLiteral("Nord"));
        // -1 when no pilot is created, so no pilot can be selected.
        const int pilot = c.pilot ? h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna")) : -1;
        h.Seed().SetShowModeTimer(true);
        TVantorelMainDlg &w = h.Open();
        if (c.pilot)
            selectId(w, "cbPilot", pilot);
        h.Dialogs().Clear();
        StartButton(w)->click();
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{c.message});
        EXPECT_EQ(w.TimerEintragId(), -1);
        // No entry is stored, not even a half-made one.
        EXPECT_EQ(w.Vantorel()->Eintraege().Count(), 0);
        EXPECT_FALSE(QFile::exists(h.File(kResume)));
        ExpectRunning(w, false);
    }
}

TEST(TimerMode, FailedSaveRunsNoTimerAndWritesNoResumeFile)
{
    WindowHarness h;
    const Club club = SeedClub(h);
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);
    // The trigger aborts every insert into tbVantorel, so the timed entry's save fails at the
    // database.
    w.Vantorel()->tbVantorel().Connection().ExecSQL(
        QStringLiteral("create trigger kein_eintrag before insert on tbVantorel "
                       "begin select raise(abort, 'Logbuch gesperrt'); end"));
    h.Dialogs().Clear();
    StartButton(w)->click();
    QTest::qWait(20);
    EXPECT_FALSE(h.Dialogs().Messages().isEmpty()) << "the failed save is told";
    EXPECT_EQ(w.TimerEintragId(), -1);
    // The failed insert must not leave an entry in the in-memory list either.
    EXPECT_EQ(w.Vantorel()->Eintraege().Count(), 0) << "nothing left in the cache";
    EXPECT_FALSE(QFile::exists(h.File(kResume)));
    ExpectRunning(w, false);
    EXPECT_TRUE(ListedIds(w).empty());
}

// A full disk at the start of a timed entry: the entry is saved (the logbook
// lies on another disk here) and timed, but its resume file finds no room.
// None is left behind (an empty one would be dropped at the next start
// without a word), nothing else changed, and the user is told that the
// entry will not be offered after a restart.
TEST(TimerMode, AResumeFileThatFindsNoRoomIsToldAndLeavesNone)
{
    WindowHarness h;
    // The harness folder is mounted on a small disk that the test can fill.
    TSmallDisk disk(h.Folder());
    ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString();
    const Club club = SeedClub(h);
    // The seed is closed first, so its databases are not held open while their files are moved off
    // the small disk.
    h.CloseSeed();
    ASSERT_TRUE(disk.MoveAside(
        {QStringLiteral("Vantorel.db"), QStringLiteral("Vantorel_Einstellungen.db")}))
        << disk.Error().toStdString();
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);
    ModeTabs(w)->setCurrentWidget(w.tabModeTimer);
    // The disk is filled only after the window is open, so only the Start click meets the full
    // disk.
    ASSERT_TRUE(disk.Fill()) << disk.Error().toStdString();
    const auto before = disk.Snapshot();

    QTest::mouseClick(StartButton(w), Qt::LeftButton);
    const int id = w.TimerEintragId();
    ASSERT_GT(id, 0) << "the entry is saved and timed";
    EXPECT_EQ(StoredEintrag(w, id).Start, kNow);
    ExpectRunning(w, true);
    EXPECT_FALSE(QFile::exists(h.File(kResume)));
    // The disk's contents are compared before and after, which also catches an empty resume file
    // left behind.
    EXPECT_EQ(disk.Snapshot(), before) << "nothing written, nothing left behind";
    // The message names the resume file's path and the system text for a full device.
    EXPECT_EQ(h.Dialogs().Messages(),
              QStringList{QStringLiteral("Fehler beim Speichern: %1: %2")
                              .arg(h.File(kResume), qt_error_string(ENOSPC))});
}

TEST(TimerMode, OtherDayDisablesBothButtonsAndARunningTimerKeepsItsState)
{
    WindowHarness h;
    const Club club = SeedClub(h);
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);
    auto *von = find<QDateEdit>(&w, QStringLiteral("deVonDatum"));
    // With the overview on another day, neither Start nor Stop is offered; back on today, Start
    // returns.
    von->setDate(DateTimeToQDate(kToday - 1));
    EXPECT_FALSE(StartButton(w)->isEnabled());
    EXPECT_FALSE(StopButton(w)->isEnabled());
    von->setDate(DateTimeToQDate(kToday));
    EXPECT_TRUE(StartButton(w)->isEnabled());

    StartButton(w)->click();
    const int id = w.TimerEintragId();
    ASSERT_GT(id, 0);
    // A change of the overview while the timer runs (a date set by code, an
    // import's end) must not offer a second Start.
    von->setDate(DateTimeToQDate(kToday - 1));
    ExpectRunning(w, true);
    EXPECT_EQ(w.TimerEintragId(), id);

    // The tabs of the other modes cannot be shown while the timer runs.
    h.Dialogs().Clear();
    // The switch is refused: the timer tab stays current and one message explains why.
    ModeTabs(w)->setCurrentWidget(w.tabModeModell);
    EXPECT_EQ(ModeTabs(w)->currentWidget(), w.tabModeTimer);
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Timer ist noch aktiv!")});

    // Stop works whatever day the overview shows. Stopped in the second it
    // started, the entry ends a second later: an end on its start is open.
    StopButton(w)->click();
    EXPECT_FALSE(w.IsTimerAktiv());
    // Started and stopped at 10:00:00, the end is stored as 10:00:01, because an end equal to the
    // start would read as open.
    EXPECT_EQ(StoredEintrag(w, id).EndeAsString(true), QStringLiteral("13.06.2026 10:00:01"));
}

TEST(TimerMode, StopEndsTheTimedEntryWhateverElseWasOpened)
{
    WindowHarness h;
    const Club club = SeedClub(h);
    // Berg's entry is open from 09:00; it is opened on the entry page below while the timer runs.
    const int other = h.AddEintrag(QStringLiteral("Berg, Carl"), QStringLiteral("Nord"), At(0, 9, 0), 0);
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);
    StartButton(w)->click();
    const int timed = w.TimerEintragId();
    ASSERT_GT(timed, 0);
    ASSERT_NE(timed, other);

    // Twenty minutes later, so the timed entry's end can be told apart from its start.
    Clock::Pin(kNow + EncodeTime(0, 20, 0));
    w.OpenEintrag(other, false); // the entry page takes another entry
    w.ShowTab(w.tabUebersicht);
    StopButton(w)->click();
    EXPECT_EQ(StoredEintrag(w, timed).Ende, kNow + EncodeTime(0, 20, 0));
    // An end of 0.0 is how an open entry is stored.
    EXPECT_EQ(StoredEintrag(w, other).Ende, 0.0) << "the entry opened meanwhile stays open";
    EXPECT_EQ(w.TimerEintragId(), -1);
}

TEST(TimerMode, DeletingTheTimedEntryEndsTimerMode)
{
    WindowHarness h;
    const Club club = SeedClub(h);
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);
    StartButton(w)->click();
    const int id = w.TimerEintragId();
    ASSERT_GT(id, 0);
    // The entry is deleted through the data layer, not the window; the window must notice this on
    // its own within 2 s.
    ASSERT_TRUE(w.Vantorel()->DeleteEintrag(id));
    ASSERT_TRUE(waitUntil([&] { return !w.IsTimerAktiv(); }, 2000));
    EXPECT_EQ(w.TimerEintragId(), -1);
    // Timer mode ended by a deletion also removes the resume file.
    EXPECT_FALSE(QFile::exists(h.File(kResume)));
    ExpectRunning(w, false);
}

TEST(TimerMode, RestartResumesWithTheEntrysOwnPilotSignature)
{
    struct Case {
        const char *name;
        bool deletePilot;
        QColor expected; // the signature the resumed entry carries
    };
    const Case cases[] = {
        {"own pilot's current signature", false, Qt::green},
        {"pilot gone: the stored signature", true, Qt::red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WindowHarness h;
        const Club club = SeedClub(h);
        // Each pilot gets a signature of a different colour, so the test can tell whose signature
        // the resumed entry carries.
        SetSignature(h.Seed(), club.huber, Png(Qt::red));
        SetSignature(h.Seed(), club.berg, Png(Qt::blue));
        int id = -1;
        {
            TVantorelMainDlg &w = OpenClub(h, club, club.huber);
            StartButton(w)->click();
            id = w.TimerEintragId();
            ASSERT_GT(id, 0);
            // The timed entry takes the current pilot's signature when it starts.
            EXPECT_EQ(StoredEintrag(w, id).Unterschrift, Png(Qt::red));
            // After this, Berg is the selected pilot at the next start, so a resume that took the
            // current pilot's signature would show blue.
            selectId(w, "cbPilot", club.berg); // kept in the settings for the next start
            h.CloseWindow();
        }
        // Closing the window while the timer runs keeps the resume file.
        ASSERT_TRUE(QFile::exists(h.File(kResume)));
        // Either the pilot is deleted, or the pilot's signature changes to green.
        if (c.deletePilot)
            ASSERT_TRUE(h.Seed().DeleteDataset(club.huber, sa_Pilot));
        else
            SetSignature(h.Seed(), club.huber, Png(Qt::green));

        Clock::Pin(kNow + EncodeTime(0, 30, 0));
        TVantorelMainDlg &w = h.Open();
        // The resume question shows the entry's start in a short date format.
        ASSERT_TRUE(waitUntil([&] { return h.Dialogs().PendingQuestions() == 1; }));
        EXPECT_EQ(h.Dialogs().Questions().back().text, QStringLiteral("Letzte Erfassung fortsetzen? (13.06.26 10:00:00)"));
        h.Dialogs().AnswerPending(QMessageBox::Yes);
        ASSERT_TRUE(waitUntil([&] { return w.IsTimerAktiv(); }));
        EXPECT_EQ(w.TimerEintragId(), id);
        EXPECT_EQ(w.EintragId(), -1);
        ExpectRunning(w, true);
        // The display counts from the stored start, 10:00:00, to the pinned clock, thirty minutes
        // later.
        ASSERT_TRUE(waitUntil([&] { return LabelText(w, "lbRunning") == QStringLiteral("dauer: 00:30:00"); }, 2000))
            << LabelText(w, "lbRunning").toStdString();
        StopButton(w)->click();
        const TVantorelEintrag stopped = StoredEintrag(w, id);
        EXPECT_EQ(stopped.Ende, kNow + EncodeTime(0, 30, 0));
        // With the pilot still there, the entry carries the pilot's current signature (green);
        // with the pilot gone, it keeps the signature stored with it (red).
        EXPECT_EQ(stopped.Unterschrift, Png(c.expected));
        EXPECT_FALSE(QFile::exists(h.File(kResume)));
        Clock::Pin(kNow);
    }
}
