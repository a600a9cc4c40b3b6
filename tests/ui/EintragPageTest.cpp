// The entry page on the real window: sign-in with what is missing, saving
// with an open end, the note and remark texts, imported entries read-only,
// model details, several models at once, deleting, and a save that fails.
#include "PageTestSupport.h"

#include "AppStyle.h"
#include "Controls.h"
#include "VantorelHelper.h"
#include "ZeitEdit.h"

#include "DbConnection.h"
#include "DialogService.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Fixed day that every test's times are built on. The harness is given a time on this day, and
// that time shows up on the entry page as a new entry's date and start, so stored values can be
// compared exactly against At(...).
const TDateTime kToday = EncodeDate(2026, 6, 13);

// Builds a moment on kToday by adding the time fraction to the day. For example, At(9, 30) is
// kToday plus EncodeTime(9, 30, 0). kToday alone, with a time part of zero, is what an open end is
// stored as.
TDateTime At(int h, int m, int s = 0)
{
    return kToday + EncodeTime(h, m, s);
}

// A small signature picture as the pad stores it.
QByteArray SignaturePng()
{
    // The drawing only has to produce some non-empty picture. Tests compare the stored signature
    // byte for byte with these PNG bytes, not with the image.
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::blue, 3));
    p.drawLine(5, 30, 115, 8);
    p.end();
    QByteArray png;
    // The buffer writes straight into png, so after image.save the array holds the encoded file
    // that the pilot keeps as Unterschrift.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Stores a pilot with a training record and the given signature through the seed facade. SavePilot
// hands back the listed copy through its out pointer, and that copy's SteuererID is what the combo
// selection later uses.
int AddPilotMitUnterschrift(WindowHarness &h, const QByteArray &png)
{
    auto pilot = std::make_unique<TPilot>();
    pilot->Name = QStringLiteral("Kranich");
    pilot->VorName = QStringLiteral("Elke");
    pilot->hatSchulungsnachweis = true;
    pilot->Unterschrift = png;
    TPilot *listed = nullptr;
    h.Seed().SavePilot(std::move(pilot), &listed);
    return listed->SteuererID();
}

// Registration number and channel default to empty. A non-empty registration comes back on the
// entry page as the prefilled note line "Modell-Registrier-Nr.: ...".
int AddModell(WindowHarness &h, const QString &name, const QString &registriernummer = {},
              const QString &kanal = {})
{
    auto modell = std::make_unique<TFlugmodell>();
    modell->SetModellBezeichnung(name);
    modell->Registriernummer = registriernummer;
    modell->Kanal = kanal;
    TFlugmodell *listed = nullptr;
    h.Seed().SaveModell(std::move(modell), &listed);
    return listed->ID();
}

// The logbook's rows as a fresh facade reads them.
struct Row {
    // A plain snapshot of one stored row. The tests compare its fields directly, and unterschrift
    // is the raw signature bytes.
    int id;
    TDateTime start, ende;
    QString modell, notizen, kanal;
    QByteArray unterschrift;
};

std::vector<Row> StoredRows(WindowHarness &h)
{
    // Closes the window first and then reads through a fresh TVantorel. Only what reached the
    // database is seen, not what the window holds in its cache. Every test calls this after its
    // last use of the window.
    h.CloseWindow();
    TVantorel v;
    std::vector<Row> rows;
    DbTable &table = v.tbVantorel();
    // Rows come back in table order. The delete test relies on this when it expects the ids
    // {shown, other}.
    for (table.First(); !table.Eof(); table.Next()) {
        TVantorelEintrag e;
        e.Assign(table);
        rows.push_back(
            {e.ID(), e.Start, e.Ende, e.Modellbezeichnung(), e.Notizen, e.Kanal, e.Unterschrift});
    }
    return rows;
}

// Selects the list's row of that entry id.
void SelectEntry(TVantorelMainDlg &w, int id)
{
    // The list model may hand out rows in batches, so all of them are fetched before searching.
    // Otherwise an entry past the first batch would be reported as not listed.
    auto *view = find<QListView>(&w, QStringLiteral("lvVantorel"));
    while (view->model()->canFetchMore({}))
        view->model()->fetchMore({});
    // List positions include day headers, so the row index is found by asking GetEintragId for
    // each position rather than by counting entries. ADD_FAILURE does not stop the test, which
    // goes on with the old selection.
    for (int i = 0; i < w.ListItemCount(); ++i)
        if (w.GetEintragId(i) == id) {
            view->setCurrentIndex(view->model()->index(i, 0));
            return;
        }
    ADD_FAILURE() << "entry " << id << " is not listed";
}

// The rows the list shows (headers included), read to its end.
int ListedRows(TVantorelMainDlg &w)
{
    auto *view = find<QListView>(&w, QStringLiteral("lvVantorel"));
    // Same full fetch as SelectEntry. The count includes headers: one entry on one day gives 2.
    while (view->model()->canFetchMore({}))
        view->model()->fetchMore({});
    return w.ListItemCount();
}

QPlainTextEdit *memo(TVantorelMainDlg &w, const char *name)
{
    return find<QPlainTextEdit>(&w, QString::fromLatin1(name));
}

QPushButton *button(TVantorelMainDlg &w, const char *name)
{
    return find<QPushButton>(&w, QString::fromLatin1(name));
}

// A site, a signing pilot and two models; the window opened.
struct Club {
    explicit Club(WindowHarness &h)
    {
        // png is a default member initializer, so it already holds the picture when this body runs
        // and passes it to the pilot. The ids are assigned here, in this order.
        ortId = h.AddOrt(QStringLiteral("Kranichwiese"));
        pilotId = AddPilotMitUnterschrift(h, png);
        // The glider has channel "7" and no registration. The large model has registration
        // "D-MJUX" and no channel. Tests use the difference to check the prefilled note and the
        // details page.
        seglerId = AddModell(h, QStringLiteral("ASW 28"), QString(), QStringLiteral("7"));
        grossId = AddModell(h, QStringLiteral("Ju 52"), QStringLiteral("D-MJUX"));
    }
    QByteArray png = SignaturePng();
    int ortId, pilotId, seglerId, grossId;
};

TVantorelMainDlg &OpenWithChoice(WindowHarness &h, const Club &club, int modellId)
{
    // Opens the window and selects site, pilot and model by id. The recorded dialogs are cleared
    // afterwards, so tests only see messages caused by their own clicks.
    TVantorelMainDlg &w = h.Open();
    selectId(w, "cbGelaende", club.ortId);
    selectId(w, "cbPilot", club.pilotId);
    selectId(w, "cbModell", modellId);
    h.Dialogs().Clear();
    return w;
}

// The ways a stored entry is saved again away from the entry page.
enum class Route { Abmelden, Notiz, Stop };

const char *RouteName(Route route)
{
    // Labels each route for SCOPED_TRACE. The empty string after the switch covers an enum value
    // outside the three cases.
    switch (route) {
    case Route::Abmelden:
        return "sign-off";
    case Route::Notiz:
        return "note from the list menu";
    case Route::Stop:
        return "timer Stop";
    }
    return "";
}

// The note entered along the Notiz route. Stored rows carry it only when that route's save ran.
const QString kNotiz = QStringLiteral("Seitenwind");

bool HasMessage(WindowHarness &h, const QString &prefix)
{
    // Matches a prefix, because a save error message begins with "Fehler beim Speichern:" and then
    // carries the database's own text.
    for (const QString &message : h.Dialogs().Messages())
        if (message.startsWith(prefix))
            return true;
    return false;
}

// Saves the entry along the route: a sign-off of its pilot answered Yes, the
// note kNotiz from the list menu, or the timer's Stop. Returns once the save
// has been tried (succeeded, or its error shown).
void SaveAlong(WindowHarness &h, TVantorelMainDlg &w, Route route, int id)
{
    // Clearing first means the wait conditions below only count messages from this save.
    h.Dialogs().Clear();
    switch (route) {
    case Route::Abmelden:
        // The Yes is queued before the click, because the click asks a question that the recorder
        // answers from this queue. The route is done once more than one message is recorded and
        // the last one reports the entries as finished.
        h.Dialogs().Answer(QMessageBox::Yes);
        click(w, "btPilotAbmelden");
        // An ASSERT inside this void helper only returns from SaveAlong. The calling test goes on
        // and fails on its own checks of the stored rows.
        ASSERT_TRUE(waitUntil(
            [&] {
                return h.Dialogs().Messages().size() > 1 &&
                       h.Dialogs().Messages().last().endsWith(
                           QStringLiteral("Einträge wurden als beendet eingetragen."));
            },
            10000));
        break;
    case Route::Notiz:
        SelectEntry(w, id);
        // The input answer is queued before the menu action fires. The wait ends either on a save
        // error or once the cached entry holds kNotiz, so the route also returns when the save
        // fails.
        h.Dialogs().AnswerInput(true, kNotiz);
        find<QAction>(&w, QStringLiteral("mnuNotizErfassen"))->trigger();
        ASSERT_TRUE(waitUntil(
            [&] {
                const TVantorelEintrag *e = w.Vantorel()->GetEintrag(id);
                return HasMessage(h, QStringLiteral("Fehler beim Speichern:")) ||
                       (e && e->Notizen == kNotiz);
            },
            10000));
        break;
    case Route::Stop:
        // Stop only acts on the running timer's entry, so this checks that id is that entry.
        // Unlike the other routes, nothing is awaited after the click.
        ASSERT_EQ(w.TimerEintragId(), id);
        click(w, "btTimeStop");
        break;
    }
}

// An open entry of the club's pilot: started by the timer for the Stop
// route, else stored before the window opens. The window is open after.
int OpenEntryFor(WindowHarness &h, const Club &club, Route route, TVantorelMainDlg *&window)
{
    // Timer mode is turned on whichever route follows, so the window opens the same way for all
    // three.
    h.Seed().SetShowModeTimer(true);
    int id = -1;
    // For sign-off and note, the entry is stored open (end 0) at 09:00 with the glider's name
    // before the window opens.
    if (route != Route::Stop)
        id = h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"), At(9, 0),
                          0, false, QStringLiteral("ASW 28"));
    window = &OpenWithChoice(h, club, club.seglerId);
    // For Stop, the entry is created by the timer's start in the open window, and its id is read
    // from the timer. id stays -1 if no timer entry exists, which callers catch with ASSERT_GT.
    if (route == Route::Stop) {
        click(*window, "btTimeStart");
        id = window->TimerEintragId();
    }
    return id;
}

} // namespace

TEST(EintragPage, SignInTellsWhatIsMissing)
{
    // Each case seeds pilot, site and model or leaves them out. It names the one message expected
    // and the tab that shows afterwards.
    struct Case {
        const char *what;
        bool pilot, ort, modell;
        QStringList messages;
        const char *page;
    };
    // With nothing at all, only the pilot message appears, so a missing pilot is reported before a
    // missing site. With pilot and site but no model, sign-in gives no message and opens the entry
    // page.
    const std::vector<Case> cases = {
        {"nothing",
         false,
         false,
         false,
         {QStringLiteral("Sie müssen zuerst einen Piloten anlegen!")},
         "tabPilot"},
        {"no pilot",
         false,
         true,
         true,
         {QStringLiteral("Sie müssen zuerst einen Piloten anlegen!")},
         "tabPilot"},
        {"no site",
         true,
         false,
         true,
         {QStringLiteral("Sie müssen zuerst ein Gelände anlegen!")},
         "tabOrt"},
        {"no model", true, true, false, {}, "tabEintrag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        if (c.pilot)
            h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
        if (c.ort)
            h.AddOrt(QStringLiteral("Kranichwiese"));
        if (c.modell)
            AddModell(h, QStringLiteral("ASW 28"));
        TVantorelMainDlg &w = h.Open();
        // Picks the first pilot and site where there are any. The model combo is first cleared and
        // then set to position 1, because position 0 is the temporary model.
        for (const char *choice : {"cbGelaende", "cbPilot"})
            find<QComboBox>(&w, QString::fromLatin1(choice))->setCurrentIndex(0);
        find<QComboBox>(&w, QStringLiteral("cbModell"))->setCurrentIndex(-1);
        if (c.modell)
            find<QComboBox>(&w, QStringLiteral("cbModell"))
                ->setCurrentIndex(1); // after the temporary model
        h.Dialogs().Clear();

        click(w, "btAnmelden");
        EXPECT_EQ(h.Dialogs().Messages(), c.messages);
        EXPECT_EQ(w.ActiveTab()->objectName(), QString::fromLatin1(c.page));
        // Sent to the pilot page, the form is blank and has no pilot object behind it, which makes
        // it the form for a new pilot. The same holds for the site page below.
        if (QString::fromLatin1(c.page) == QStringLiteral("tabPilot")) {
            EXPECT_TRUE(edit(w, "edPilotNachname")->text().isEmpty());
            EXPECT_EQ(w.PilotObj(), nullptr);
        }
        if (QString::fromLatin1(c.page) == QStringLiteral("tabOrt")) {
            EXPECT_TRUE(edit(w, "edOrtsbezeichnung")->text().isEmpty());
            EXPECT_EQ(w.OrtObj(), nullptr);
        }
        // With no model chosen, the details text still has its line structure. Its first line, the
        // model description, is empty, so the text starts with a line break.
        if (!c.modell && c.pilot) {
            // An entry without a model: its details have an empty description.
            EXPECT_TRUE(memo(w, "memEintragModellDetails2")->toPlainText().startsWith(u'\n'));
        }
        // Signing in only opens the entry page; the entry is written by the page's save.
        EXPECT_TRUE(StoredRows(h).empty()); // nothing is saved by signing in
    }
}

TEST(EintragPage, NewEntrySavedWithOpenEndNoteAndSignature)
{
    // The harness time 10:15:42 becomes the new entry's date and start, seconds included.
    WindowHarness h(At(10, 15, 42));
    Club club(h);
    TVantorelMainDlg &w = OpenWithChoice(h, club, club.grossId);

    click(w, "btAnmelden");
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbVantorelEintrag"))->text(),
              QStringLiteral("Vantorel Eintrag"));
    // The delete button is hidden for an entry that has no stored row yet. The details button and
    // save button are usable.
    EXPECT_FALSE(button(w, "btDeleteEintrag")->isVisible()); // not saved yet
    EXPECT_TRUE(button(w, "btEintragDetails")->isVisible());
    EXPECT_TRUE(button(w, "btEintragSpeichern")->isEnabled());
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("GridPanelLayoutEintrag"))->isEnabled());
    EXPECT_EQ(find<QDateEdit>(&w, QStringLiteral("deEintragDatum"))->date(), QDate(2026, 6, 13));
    EXPECT_EQ(find<QTimeEdit>(&w, QStringLiteral("teEintragStart"))->time(), QTime(10, 15, 42));
    auto *ende = find<TZeitEdit>(&w, QStringLiteral("teEintragEnde"));
    // A new entry opens with an empty end field, which is stored as an open end.
    EXPECT_TRUE(ende->IsLeer());
    EXPECT_EQ(ende->text().trimmed(), QString());
    EXPECT_EQ(memo(w, "memEintragNotiz")->toPlainText(),
              QStringLiteral("Modell-Registrier-Nr.: D-MJUX"));
    EXPECT_EQ(memo(w, "memEintragModellDetails2")->toPlainText().split(u'\n').value(0),
              QStringLiteral("Ju 52"));
    EXPECT_EQ(memo(w, "memEintragModellDetails2")->toPlainText().split(u'\n').value(5),
              QStringLiteral("ja"));
    EXPECT_EQ(memo(w, "memEintragModellDetails2")->toPlainText().split(u'\n').value(6),
              QStringLiteral("Kranichwiese"));
    EXPECT_FALSE(find<QLabel>(&w, QStringLiteral("ImageEintragUnterschrift"))->pixmap().isNull());

    // appendPlainText starts a new line, so the stored note becomes the registration line, a line
    // break, and "Erstflug".
    memo(w, "memEintragNotiz")->appendPlainText(QStringLiteral("Erstflug"));
    click(w, "btEintragSpeichern");
    // A successful save returns to the overview and empties the note field for the next entry.
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
    EXPECT_TRUE(memo(w, "memEintragNotiz")->toPlainText().isEmpty());
    ASSERT_EQ(ListedRows(w), 2); // the day's header and the new row

    const std::vector<Row> rows = StoredRows(h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].start, At(10, 15, 42));
    // The open end is stored as kToday, the entry's day at 00:00.
    EXPECT_EQ(rows[0].ende, kToday); // open: 00:00 of its day
    EXPECT_EQ(rows[0].modell, QStringLiteral("Ju 52"));
    EXPECT_EQ(rows[0].notizen, QStringLiteral("Modell-Registrier-Nr.: D-MJUX\nErstflug"));
    EXPECT_EQ(rows[0].unterschrift, club.png);
}

// The times of a stored entry edited on its page. An end typed at or before
// the start would read as open, or as no flight at all: the page says so,
// keeps what was typed and saves nothing. A flight started in the day's last
// second ends in the first second of the
// next day that closes it; saved untouched, it keeps that end.
TEST(EintragPage, EditedTimesAndAnEndThatIsSetOrCleared)
{
    // 00:00:01 on the day after kToday. It is the end of a flight that starts at 23:59:59 and
    // lasts two seconds.
    const TDateTime nachMitternacht = kToday + 1 + EncodeTime(0, 0, 1);
    struct Case {
        const char *what;
        TDateTime ende;      // stored before
        const char *getippt; // typed into the end field; nullptr: untouched; "": cleared
        // A QTime that isn't valid means the start is left as stored.
        QTime start;         // set on the page; null: untouched
        TDateTime erwartet;  // stored end afterwards
        TDateTime startErwartet;
        bool abgewiesen = false; // the page refuses to save
        // The start defaults to 10:00:05. The seconds let the "1000" case type 10:00:00, which
        // lies in the start's minute but before it.
        TDateTime startVorher = At(10, 0, 5);
    };
    const std::vector<Case> cases = {
        {"untouched closed entry keeps its seconds",
         At(11, 30, 17),
         nullptr,
         {},
         At(11, 30, 17),
         At(10, 0, 5)},
        {"open entry stays open", kToday, nullptr, {}, kToday, At(10, 0, 5)},
        {"end equal to start follows a new start", At(10, 0, 5), nullptr, QTime(9, 30), At(9, 30),
         At(9, 30)},
        {"end typed into an open entry", kToday, "1435", {}, At(14, 35), At(10, 0, 5)},
        {"end cleared", At(11, 30), "", {}, kToday, At(10, 0, 5)},
        {"end typed before the start", At(11, 30), "0959", {}, At(11, 30), At(10, 0, 5), true},
        {"end typed in the start's minute, before its seconds",
         At(11, 30),
         "1000",
         {},
         At(11, 30),
         At(10, 0, 5),
         true},
        {"start moved after the end", At(11, 30), nullptr, QTime(12, 0), At(11, 30), At(10, 0, 5),
         true},
        {"start moved onto the end", At(11, 30), nullptr, QTime(11, 30), At(11, 30), At(10, 0, 5),
         true},
        {"end after a start in the day's last second",
         nachMitternacht,
         nullptr,
         {},
         nachMitternacht,
         At(23, 59, 59),
         false,
         At(23, 59, 59)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        h.AddOrt(QStringLiteral("Kranichwiese"));
        h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
        const int id = h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"),
                                    c.startVorher, c.ende);
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear();
        SelectEntry(w, id);
        find<QAction>(&w, QStringLiteral("mnuEintragEditieren"))->trigger();
        ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
        EXPECT_TRUE(button(w, "btDeleteEintrag")->isVisible());
        auto *ende = find<TZeitEdit>(&w, QStringLiteral("teEintragEnde"));
        // The end field is empty when the stored end has no time of day, or when it equals the
        // start. For example, kToday has TimeOf 0, and At(10, 0, 5) with an unchanged start equals
        // the start. The next-day end 00:00:01 is neither, so it is shown.
        EXPECT_EQ(ende->IsLeer(), TimeOf(c.ende) == 0 || c.ende == c.startVorher);
        if (c.start.isValid())
            find<QTimeEdit>(&w, QStringLiteral("teEintragStart"))->setTime(c.start);
        if (c.getippt) {
            ende->setFocus();
            ende->selectAll();
            if (*c.getippt) {
                // Over a time, typing starts in the hour.
                if (!ende->IsLeer())
                    ende->setSelectedSection(QDateTimeEdit::HourSection);
                QTest::keyClicks(ende, QString::fromLatin1(c.getippt));
            } else {
                // selectAll followed by Delete clears the whole field, which is the "" case.
                QTest::keyClick(ende, Qt::Key_Delete);
            }
        }
        // The field's value just before saving. A refused save must leave exactly this in place.
        const QTime getippt = ende->time();
        // For refused typed ends, the typed time must differ from the stored one. Otherwise the
        // check that the field kept the typed value would pass even if the page had reset it.
        if (c.abgewiesen && c.getippt) {
            ASSERT_NE(getippt, DateTimeToQDateTime(c.ende).time())
                << "the typed end stands in the field";
        }
        click(w, "btEintragSpeichern");
        // A refused save shows the one message, stays on the entry page and writes nothing. The
        // stored end stays the case's old value.
        if (c.abgewiesen) {
            EXPECT_EQ(h.Dialogs().Messages(),
                      QStringList{QStringLiteral("Das Ende muss nach dem Start liegen.")});
            EXPECT_EQ(w.ActiveTab(), w.tabEintrag);
            EXPECT_EQ(ende->time(), getippt);
        } else {
            EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
                << h.Dialogs().Messages().join(u'|').toStdString();
            EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
        }
        const std::vector<Row> rows = StoredRows(h);
        ASSERT_EQ(rows.size(), 1u);
        // The times are compared as formatted text, so a mismatch prints readable times. The start
        // is compared by time of day only. The end includes the date, so a next-day end is checked
        // too.
        EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), rows[0].start),
                  FormatDateTime(QStringLiteral("hh:nn:ss"), c.startErwartet));
        EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), rows[0].ende),
                  FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), c.erwartet));
    }
}

// A flight from the day's last second keeps its end on the next day. Moved
// to 31.12.9999, that end would lie in the year 10000, which no stored time
// can name: the page says so, stays with what was set and saves nothing. A
// day earlier it is saved and reads back.
TEST(EintragPage, AnEndMovedPastTheYear9999IsRefused)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Kranichwiese"));
    h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
    // A two-second flight from 23:59:59 to 00:00:01 on the next day. Moving the date keeps this
    // offset for the end.
    const int id = h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"),
                                At(23, 59, 59), kToday + 1 + EncodeTime(0, 0, 1));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();
    SelectEntry(w, id);
    find<QAction>(&w, QStringLiteral("mnuEintragEditieren"))->trigger();
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    auto *tag = find<QDateEdit>(&w, QStringLiteral("deEintragDatum"));

    // Start 31.12.9999 23:59:59 plus the two-second offset gives an end of 01.01.10000 00:00:01.
    // That is past the range named in the message, so the save is refused.
    tag->setDate(QDate(9999, 12, 31));
    ClickInWindow(button(w, "btEintragSpeichern"));
    EXPECT_EQ(h.Dialogs().Messages(),
              QStringList{QStringLiteral(
                  "Fehler beim Speichern: Die Zeit 01.01.10000 00:00:01 kann nicht gespeichert "
                  "werden: das Flugbuch speichert Zeiten vom 01.01.0001 00:00:00 bis zum "
                  "31.12.9999 23:59:59.")});
    EXPECT_EQ(w.ActiveTab(), w.tabEintrag);
    // The refused date stays in the field rather than being reset to the stored day.
    EXPECT_EQ(tag->date(), QDate(9999, 12, 31));

    h.Dialogs().Clear();
    // One day earlier the end is 31.12.9999 00:00:01, inside the range. It saves and reads back
    // with both seconds intact.
    tag->setDate(QDate(9999, 12, 30));
    ClickInWindow(button(w, "btEintragSpeichern"));
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty())
        << h.Dialogs().Messages().join(u'|').toStdString();
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
    const std::vector<Row> rows = StoredRows(h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].start, EncodeDateTime(9999, 12, 30, 23, 59, 59));
    EXPECT_EQ(rows[0].ende, EncodeDateTime(9999, 12, 31, 0, 0, 1));
}

TEST(EintragPage, ImportedEntryIsReadOnly)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Kranichwiese"));
    h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
    // Constructed with true; the page then titles it as imported and locks it.
    TVantorelEintrag imported(true);
    imported.Pilot = QStringLiteral("Kranich, Elke");
    imported.Aufstiegsort = QStringLiteral("Kranichwiese");
    imported.Start = At(9, 0);
    imported.Ende = At(9, 40);
    imported.SetModellbezeichnung(QStringLiteral("Fremdmodell"));
    imported.GewichtsCodes = TGewichtsCodes{kg_bis_12kg};
    // The entry gets its ID from this save; OpenEintrag below uses it.
    ASSERT_TRUE(h.Seed().SaveEintrag(imported, false));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();

    // Opened directly by id rather than through the list menu.
    w.OpenEintrag(imported.ID(), false);
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbVantorelEintrag"))->text(),
              QStringLiteral("Vantorel Eintrag importiert"));
    // The save button, the form panel, the note and the remark chooser are all disabled. The
    // delete button stays visible, so an imported entry can still be deleted.
    EXPECT_FALSE(button(w, "btEintragSpeichern")->isEnabled());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("GridPanelLayoutEintrag"))->isEnabled());
    EXPECT_FALSE(memo(w, "memEintragNotiz")->isEnabled());
    EXPECT_FALSE(button(w, "AuswahlSonderTexte")->isEnabled());
    EXPECT_TRUE(button(w, "btDeleteEintrag")->isVisible());
    EXPECT_EQ(find<QTimeEdit>(&w, QStringLiteral("teEintragEnde"))->time(), QTime(9, 40));

    // Its model details can be looked at, not changed.
    click(w, "btEintragDetails");
    ASSERT_EQ(w.ActiveTab(), w.tabModell);
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("GridPanelLayoutModell"))->isEnabled());
    EXPECT_EQ(edit(w, "edModellBezeichnung")->text(), QStringLiteral("Fremdmodell"));
    click(w, "btModellZurueck");
    EXPECT_EQ(w.ActiveTab(), w.tabEintrag);
}

TEST(EintragPage, FlightDirectorSignIn)
{
    for (const bool mitDialog : {false, true}) {
        SCOPED_TRACE(mitDialog ? "with the entry page" : "saved at once");
        WindowHarness h;
        Club club(h);
        // Decides whether a new flight-director entry opens the entry page or is stored at once.
        // Both settings are run in turn.
        h.Seed().SetShowDlgByNewFlugleiter(mitDialog);
        TVantorelMainDlg &w = OpenWithChoice(h, club, club.seglerId);

        // -1 asks for a new entry, and true makes it a flight-director entry.
        w.OpenEintrag(-1, true);
        EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
        if (mitDialog) {
            ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
            // On its page, the details button is hidden and the details text is just "Flugleiter".
            EXPECT_FALSE(button(w, "btEintragDetails")->isVisible());
            EXPECT_EQ(memo(w, "memEintragModellDetails2")->toPlainText(),
                      QStringLiteral("Flugleiter"));
            click(w, "btEintragSpeichern");
        } else {
            // Without the page, the entry is stored at once and the overview lists the day's
            // header and the entry.
            EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
            EXPECT_EQ(ListedRows(w), 2);
        }
        const std::vector<Row> rows = StoredRows(h);
        ASSERT_EQ(rows.size(), 1u);
        // Either way, the stored model is "Flugleiter", the end is open and the signature is the
        // pilot's.
        EXPECT_EQ(rows[0].modell, QStringLiteral("Flugleiter"));
        EXPECT_EQ(TimeOf(rows[0].ende), 0.0); // open
        EXPECT_EQ(rows[0].unterschrift, club.png);
    }
}

TEST(EintragPage, RemarkTextGoesInAndComesOutAgain)
{
    struct Case {
        const char *what;
        QString note;
        QString afterFirst;
    };
    // Each case gives the note typed first and the text expected after "Motorlauf" is picked once.
    // The chosen text goes in as the first line, above the note.
    const std::vector<Case> cases = {
        {"empty note", QString(), QStringLiteral("Motorlauf")},
        {"note with text", QStringLiteral("Wind aus West"),
         QStringLiteral("Motorlauf\nWind aus West")},
        {"note of two lines", QStringLiteral("eins\nzwei"),
         QStringLiteral("Motorlauf\neins\nzwei")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        Club club(h);
        TVantorelMainDlg &w = OpenWithChoice(h, club, club.seglerId);
        // The chooser is told to rebuild, so it offers these two texts instead of any earlier
        // list.
        w.Vantorel()->BemerkungsTexte() =
            QStringList{QStringLiteral("Schulung"), QStringLiteral("Motorlauf")};
        w.AuswahlManager()->SetMustReinitBemTexte(true);
        click(w, "btAnmelden");
        memo(w, "memEintragNotiz")->setPlainText(c.note);

        // The same text is picked twice. The first pick puts it in front of the note and the
        // second takes it out again, leaving the note as typed. For example, an empty note becomes
        // "Motorlauf" and then empty again.
        for (const QString &expected : {c.afterFirst, c.note}) {
            QTest::mouseClick(button(w, "AuswahlSonderTexte"), Qt::LeftButton);
            auto *list = find<QListWidget>(&w, QStringLiteral("AuswahlSonderTexteListe"));
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(list->isVisible());
            EXPECT_EQ(w.AuswahlManager()->Caption()->text(), QStringLiteral("Bemerkungstext"));
            ASSERT_EQ(list->count(), 2);
            // Clicks the centre of item 1, "Motorlauf", in the viewport as a user would. A pick
            // closes the list.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(1)).center());
            EXPECT_FALSE(list->isVisible());
            EXPECT_EQ(memo(w, "memEintragNotiz")->toPlainText(), expected);
        }
    }
}

TEST(EintragPage, NoteFromTheListMenu)
{
    // OK stores the typed text as the note. Cancel leaves the stored note empty.
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "OK" : "cancelled");
        WindowHarness h;
        h.AddOrt(QStringLiteral("Kranichwiese"));
        h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
        const int id = h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"),
                                    At(9, 0), 0);
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear();
        SelectEntry(w, id);
        h.Dialogs().AnswerInput(accepted, QStringLiteral("Landung im Acker"));
        find<QAction>(&w, QStringLiteral("mnuNotizErfassen"))->trigger();
        // The note dialog asks with the prompt "Text:".
        EXPECT_EQ(h.Dialogs().InputPrompts(), QStringList{QStringLiteral("Text:")});
        // Lets pending events run before the tab and the stored row are read.
        QTest::qWait(20);
        EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
        const std::vector<Row> rows = StoredRows(h);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].notizen, accepted ? QStringLiteral("Landung im Acker") : QString());
    }
}

// The note dialog offers the stored note to be added to: the cursor at its
// end and nothing selected, so that the first key typed does not wipe it.
TEST(EintragPage, NoteDialogOffersTheNoteToBeAddedTo)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Kranichwiese"));
    h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
    const int id =
        h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"), At(9, 0), 0);
    // A note is seeded on the stored entry, so the dialog has text to offer.
    TVantorelEintrag *seeded = h.Seed().GetEintrag(id);
    seeded->Notizen = QStringLiteral("Thermik gut");
    ASSERT_TRUE(h.Seed().SaveEintrag(*seeded, false));
    TVantorelMainDlg &w = h.Open();
    SelectEntry(w, id);

    // The real dialog, not the recorder.
    struct RealDialogs {
        std::unique_ptr<DialogService> previous =
            DialogService::Replace(std::make_unique<MessageBoxDialogService>());
        ~RealDialogs() { DialogService::Replace(std::move(previous)); }
    } real;
    // The trigger returns while the dialog is open, so the test looks for it among all visible
    // widgets instead of holding a pointer to it.
    find<QAction>(&w, QStringLiteral("mnuNotizErfassen"))->trigger();
    QInputDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget *widget : QApplication::allWidgets())
                if (auto *found = qobject_cast<QInputDialog *>(widget); found && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        },
        10000));
    auto *line = dialog->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    // The dialog starts with the stored note, nothing selected and the cursor after the last
    // character. For "Thermik gut", the position is 11.
    EXPECT_EQ(line->text(), QStringLiteral("Thermik gut"));
    EXPECT_FALSE(line->hasSelectedText());
    EXPECT_EQ(line->cursorPosition(), line->text().size());

    // Typed text is appended to the stored note and does not replace it.
    QTest::keyClicks(line, QStringLiteral(", Landung im Acker"));
    dialog->accept();
    // Waits until the cached note differs from the seeded one, so the save has run before the file
    // is read.
    ASSERT_TRUE(waitUntil([&] {
        const TVantorelEintrag *e = w.Vantorel()->GetEintrag(id);
        return e && e->Notizen != QStringLiteral("Thermik gut");
    }));
    const std::vector<Row> rows = StoredRows(h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].notizen, QStringLiteral("Thermik gut, Landung im Acker"));
}

TEST(EintragPage, EditWithoutSelectionFindsNoEntry)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Kranichwiese"));
    h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
    h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"), At(9, 0), 0);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();
    // An empty current index means nothing is selected. Editing then reports "keinen Eintrag
    // gefunden" and stays on the overview.
    find<QListView>(&w, QStringLiteral("lvVantorel"))->setCurrentIndex({});
    find<QAction>(&w, QStringLiteral("mnuEintragEditieren"))->trigger();
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("keinen Eintrag gefunden")});
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
}

TEST(EintragPage, ModelDetailsWrittenBackIntoTheNewEntry)
{
    WindowHarness h;
    Club club(h);
    TVantorelMainDlg &w = OpenWithChoice(h, club, club.seglerId);
    click(w, "btAnmelden");
    // On a new entry, the details page is editable and shows the chosen glider's name and channel.
    click(w, "btEintragDetails");
    ASSERT_EQ(w.ActiveTab(), w.tabModell);
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("GridPanelLayoutModell"))->isEnabled());
    EXPECT_EQ(edit(w, "edModellBezeichnung")->text(), QStringLiteral("ASW 28"));
    EXPECT_EQ(edit(w, "edKanal")->text(), QStringLiteral("7"));
    edit(w, "edKanal")->setText(QStringLiteral("12"));
    edit(w, "edModellBezeichnung")->setText(QStringLiteral("ASW 28-18"));
    // "zurück" takes the edited details over into the entry. The details text's first line shows
    // the new name, and saving stores both name and channel.
    click(w, "btModellZurueck");
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    EXPECT_EQ(memo(w, "memEintragModellDetails2")->toPlainText().split(u'\n').value(0),
              QStringLiteral("ASW 28-18"));
    click(w, "btEintragSpeichern");

    const std::vector<Row> rows = StoredRows(h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].modell, QStringLiteral("ASW 28-18"));
    EXPECT_EQ(rows[0].kanal, QStringLiteral("12"));
}

TEST(EintragPage, TemporaryModelRemembersWhatItsEntryFlewWith)
{
    WindowHarness h;
    Club club(h);
    // The temporary model is chosen by its fixed id.
    TVantorelMainDlg &w = OpenWithChoice(h, club, TFlugmodell::tempModellId());
    click(w, "btAnmelden");
    click(w, "btEintragDetails");
    edit(w, "edModellBezeichnung")->setText(QStringLiteral("Leihmodell"));
    edit(w, "edKanal")->setText(QStringLiteral("3"));
    click(w, "btModellZurueck");
    click(w, "btEintragSpeichern");
    // After the save, the temporary model in the list holds the name and channel its entry was
    // flown with.
    const TFlugmodell *temp = w.Vantorel()->ListFlugmodelle().GetById(TFlugmodell::tempModellId());
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->ModellBezeichnung(), QStringLiteral("Leihmodell"));
    EXPECT_EQ(temp->Kanal, QStringLiteral("3"));
}

TEST(EintragPage, OlderEntryLeavesTheTemporaryModelAlone)
{
    WindowHarness h;
    Club club(h);
    // An older, closed entry flown with a model not in the list.
    const int alt = h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"),
                                 At(8, 0), At(8, 30), false, QStringLiteral("Uraltmodell"));
    TVantorelMainDlg &w = OpenWithChoice(h, club, TFlugmodell::tempModellId());
    // Copied by value, so the check below compares against a snapshot taken before the save and
    // not against the same object.
    const TFlugmodell before =
        *w.Vantorel()->ListFlugmodelle().GetById(TFlugmodell::tempModellId());
    click(w, "btAnmelden"); // the temporary model is the one chosen last
    // The new entry from sign-in is dropped before the older entry is opened and saved.
    w.DiscardNeuerEintrag();
    w.OpenEintrag(alt, false);
    click(w, "btEintragSpeichern");
    const TFlugmodell *temp = w.Vantorel()->ListFlugmodelle().GetById(TFlugmodell::tempModellId());
    // Saving the older entry leaves the temporary model's name and channel as they were.
    EXPECT_EQ(temp->ModellBezeichnung(), before.ModellBezeichnung());
    EXPECT_EQ(temp->Kanal, before.Kanal);
}

TEST(EintragPage, ThreeModelsAtOnceMakeThreeRowsWithOneStart)
{
    WindowHarness h(At(8, 59, 59));
    Club club(h);
    const int dritter = AddModell(h, QStringLiteral("Piper Cub"));
    TVantorelMainDlg &w = OpenWithChoice(h, club, club.seglerId);
    // Opens the checkable model list. All three listed models are checked, and the list holds
    // exactly the three stored models.
    find<QAction>(&w, QStringLiteral("ModellListe"))->trigger();
    auto *list = find<QListWidget>(&w, QStringLiteral("cbModellListe"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Checked);
    ASSERT_EQ(list->count(), 3);
    // Confirming the list signs in one entry per checked model without opening the entry page. The
    // overview then shows one day header and three rows, so four.
    w.AuswahlManager()->DoneButton()->click();
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
    EXPECT_EQ(ListedRows(w), 4);

    const std::vector<Row> rows = StoredRows(h);
    ASSERT_EQ(rows.size(), 3u);
    QStringList modelle;
    for (const Row &row : rows) {
        // All three rows share the harness time as start. Their end is stored as 0.0, not as the
        // day at 00:00. Each row carries the pilot's signature.
        EXPECT_EQ(row.start, At(8, 59, 59));
        EXPECT_EQ(row.ende, 0.0);
        EXPECT_EQ(row.unterschrift, club.png);
        modelle << row.modell;
        // Only the model with a registration gets the registration note.
        EXPECT_EQ(row.notizen, row.modell == QStringLiteral("Ju 52")
                                   ? QStringLiteral("Modell-Registrier-Nr.: D-MJUX")
                                   : QString());
    }
    // Row order isn't checked, so the names are sorted before comparing.
    modelle.sort();
    EXPECT_EQ(modelle, (QStringList{QStringLiteral("ASW 28"), QStringLiteral("Ju 52"),
                                    QStringLiteral("Piper Cub")}));
    Q_UNUSED(dritter);
}

TEST(EintragPage, DeleteAsksWithNoPreselectedAndDeletesTheShownEntry)
{
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        WindowHarness h;
        h.AddOrt(QStringLiteral("Kranichwiese"));
        h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
        const int shown = h.AddEintrag(QStringLiteral("Kranich, Elke"),
                                       QStringLiteral("Kranichwiese"), At(9, 0), 0);
        const int other = h.AddEintrag(QStringLiteral("Kranich, Elke"),
                                       QStringLiteral("Kranichwiese"), At(11, 0), 0);
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear();
        // The entry is opened from one selection, and then the list selection moves to another
        // entry.
        SelectEntry(w, shown);
        find<QAction>(&w, QStringLiteral("mnuEintragEditieren"))->trigger();
        ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
        SelectEntry(w, other); // the list moved meanwhile

        h.Dialogs().Answer(answer);
        // Delete acts on the entry shown on the page, not on the list's current row. With Yes only
        // "other" is left. Either answer returns to the overview.
        click(w, "btDeleteEintrag");
        EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
        ASSERT_EQ(h.Dialogs().Questions().size(), 1u);
        EXPECT_EQ(h.Dialogs().Questions()[0].text,
                  QStringLiteral("Den gewählten Eintrag wirklich löschen?"));
        // The recorded question has No as its default button and a warning icon.
        EXPECT_EQ(h.Dialogs().Questions()[0].defaultButton, QMessageBox::No);
        EXPECT_EQ(h.Dialogs().Questions()[0].icon, QMessageBox::Warning);
        QTest::qWait(20);
        // Listed rows are headers plus entries: with Yes one header and other, with No one header
        // and both entries.
        EXPECT_EQ(ListedRows(w), answer == QMessageBox::Yes ? 2 : 3);

        std::vector<int> ids;
        for (const Row &row : StoredRows(h))
            ids.push_back(row.id);
        const std::vector<int> expected =
            answer == QMessageBox::Yes ? std::vector<int>{other} : std::vector<int>{shown, other};
        EXPECT_EQ(ids, expected);
    }
}

TEST(EintragPage, FailedSaveKeepsThePageAndWhatWasTyped)
{
    WindowHarness h;
    Club club(h);
    TVantorelMainDlg &w = OpenWithChoice(h, club, club.seglerId);
    DbConnection &db = w.Vantorel()->DBManager().Connection();
    // An SQLite trigger that aborts every insert into the logbook table, so the new entry's first
    // save fails.
    db.ExecSQL(QStringLiteral("create trigger kein_platz before insert on tbVantorel "
                              "begin select raise(abort, 'Datenträger voll'); end"));

    click(w, "btAnmelden");
    memo(w, "memEintragNotiz")->setPlainText(QStringLiteral("Thermik gut"));
    click(w, "btEintragSpeichern");
    // The failed save stays on the page, keeps the typed note, reports one error and leaves no
    // entry in the cache.
    EXPECT_EQ(w.ActiveTab(), w.tabEintrag);
    EXPECT_EQ(memo(w, "memEintragNotiz")->toPlainText(), QStringLiteral("Thermik gut"));
    ASSERT_EQ(h.Dialogs().Messages().size(), 1);
    EXPECT_TRUE(h.Dialogs().Messages()[0].startsWith(QStringLiteral("Fehler beim Speichern:")));
    EXPECT_EQ(w.Vantorel()->Eintraege().Count(), 0); // nothing unsaved in the cache

    // Once the disk has room again, the same page saves once.
    db.ExecSQL(QStringLiteral("drop trigger kein_platz"));
    click(w, "btEintragSpeichern");
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
    EXPECT_EQ(w.Vantorel()->Eintraege().Count(), 1);
    const std::vector<Row> rows = StoredRows(h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].notizen, QStringLiteral("Thermik gut"));
}

TEST(EintragPage, FailedSaveOfAnExistingEntryLeavesItAsStored)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Kranichwiese"));
    h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
    const int id =
        h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"), At(9, 0), 0);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();
    DbConnection &db = w.Vantorel()->DBManager().Connection();
    // Here the trigger aborts updates, so saving an existing entry fails.
    db.ExecSQL(QStringLiteral("create trigger gesperrt before update on tbVantorel "
                              "begin select raise(abort, 'gesperrt'); end"));
    w.OpenEintrag(id, false);
    memo(w, "memEintragNotiz")->setPlainText(QStringLiteral("neu"));
    click(w, "btEintragSpeichern");
    EXPECT_EQ(w.ActiveTab(), w.tabEintrag);
    // After the failure, the cached entry still has the empty stored note rather than the typed
    // "neu".
    EXPECT_EQ(w.Vantorel()->GetEintrag(id)->Notizen, QString()); // the cache holds what is stored
}

// Model details changed for a stored entry and taken over with "zurück",
// then the page left without saving: a later save of the entry, whichever
// way it comes, writes the entry as it was stored.
TEST(EintragPage, AbandonedEditIsNotSavedLater)
{
    for (const Route route : {Route::Abmelden, Route::Notiz, Route::Stop}) {
        SCOPED_TRACE(RouteName(route));
        // Starts at 10:00; the later save runs with the clock pinned at 10:30.
        WindowHarness h(At(10, 0));
        Club club(h);
        TVantorelMainDlg *window = nullptr;
        const int id = OpenEntryFor(h, club, route, window);
        TVantorelMainDlg &w = *window;
        ASSERT_GT(id, 0);

        SelectEntry(w, id);
        find<QAction>(&w, QStringLiteral("mnuEintragEditieren"))->trigger();
        ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
        // Note, model name, channel and a motor type are all changed. "zurück" takes the details
        // over into the entry, as its first details line shows.
        memo(w, "memEintragNotiz")->setPlainText(QStringLiteral("verworfen"));
        click(w, "btEintragDetails");
        ASSERT_EQ(w.ActiveTab(), w.tabModell);
        edit(w, "edModellBezeichnung")->setText(QStringLiteral("Fremdmodell"));
        edit(w, "edKanal")->setText(QStringLiteral("99"));
        find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"))
            ->item(1)
            ->setCheckState(Qt::Checked);
        click(w, "btModellZurueck");
        ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
        EXPECT_EQ(memo(w, "memEintragModellDetails2")->toPlainText().split(u'\n').value(0),
                  QStringLiteral("Fremdmodell"));
        // Leaving with btZurueck keeps the cached entry on its stored model.
        click(w, "btZurueck"); // leaves the page without saving
        ASSERT_EQ(w.ActiveTab(), w.tabUebersicht);
        EXPECT_EQ(w.Vantorel()->GetEintrag(id)->Modellbezeichnung(), QStringLiteral("ASW 28"));

        // The save along the route runs at 10:30. Sign-off and Stop end the entry at that time;
        // the note route leaves the end open.
        Clock::Pin(At(10, 30));
        SaveAlong(h, w, route, id);
        const std::vector<Row> rows = StoredRows(h);
        ASSERT_EQ(rows.size(), 1u);
        // The stored row has the old model and not the abandoned channel. Its note is kNotiz only
        // when the note route wrote it.
        EXPECT_EQ(rows[0].modell, QStringLiteral("ASW 28"));
        EXPECT_NE(rows[0].kanal, QStringLiteral("99"));
        EXPECT_EQ(rows[0].notizen, route == Route::Notiz ? kNotiz : QString());
        EXPECT_EQ(rows[0].ende, route == Route::Notiz ? 0.0 : At(10, 30)); // the later save ran
    }
}

// A save the logbook refuses leaves nothing behind in the cache for the next
// save of the same entry, whichever way either of them comes.
TEST(EintragPage, FailedSaveLeavesNothingForTheNextSave)
{
    struct Case {
        Route failing, next;
    };
    // Each case fails along one route and then saves along another. Stop only appears as the
    // failing route, because after a failed Stop it is not used again.
    const Case cases[] = {
        {Route::Abmelden, Route::Notiz},
        {Route::Notiz, Route::Abmelden},
        {Route::Stop, Route::Notiz},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(RouteName(c.failing)) + " fails, then " + RouteName(c.next));
        WindowHarness h(At(10, 0));
        Club club(h);
        TVantorelMainDlg *window = nullptr;
        const int id = OpenEntryFor(h, club, c.failing, window);
        TVantorelMainDlg &w = *window;
        ASSERT_GT(id, 0);
        DbConnection &db = w.Vantorel()->DBManager().Connection();

        Clock::Pin(At(10, 30));
        // Aborts updates only. The entry's row already exists, including the one the timer's start
        // inserted, so each failing save is an update that fails.
        db.ExecSQL(QStringLiteral("create trigger gesperrt before update on tbVantorel "
                                  "begin select raise(abort, 'gesperrt'); end"));
        SaveAlong(h, w, c.failing, id);
        EXPECT_TRUE(HasMessage(h, QStringLiteral("Fehler beim Speichern:")));
        db.ExecSQL(QStringLiteral("drop trigger gesperrt"));
        // After the failure, the cached entry is back to its stored state: open end and empty
        // note.
        const TVantorelEintrag *cached = w.Vantorel()->GetEintrag(id);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->Ende, 0.0);
        EXPECT_EQ(cached->Notizen, QString());

        Clock::Pin(At(10, 45));
        SaveAlong(h, w, c.next, id);
        EXPECT_FALSE(HasMessage(h, QStringLiteral("Fehler beim Speichern:")));
        const std::vector<Row> rows = StoredRows(h);
        ASSERT_EQ(rows.size(), 1u);
        // The next save at 10:45 ends the entry only on sign-off and writes kNotiz only on the
        // note route.
        EXPECT_EQ(rows[0].ende, c.next == Route::Abmelden ? At(10, 45) : 0.0);
        EXPECT_EQ(rows[0].notizen, c.next == Route::Notiz ? kNotiz : QString());
    }
}

// Days before and after 30 Dec 1899, the day the logbook counts from, keep
// their day and times through the entry page: a stored entry opened and
// saved unchanged, and a new entry typed in.
TEST(EintragPage, DaysBeforeAndAfterDayZeroAreSavedAsShown)
{
    // Days on both sides of day zero, including the day itself and its neighbours, plus one far
    // before and one ordinary day. Each day is run with a stored entry and with a new one.
    const QDate days[] = {QDate(1700, 3, 15),  QDate(1899, 6, 1),   QDate(1899, 12, 29),
                          QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1900, 1, 1),
                          QDate(2026, 6, 13)};
    for (const QDate &day : days) {
        for (const bool neu : {false, true}) {
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + (neu ? " new" : " stored"));
            WindowHarness h(At(10, 0));
            Club club(h);
            const TDateTime tag = QDateToDateTime(day);
            // A stored entry from 10:00 to 11:00 on the day. The times are joined to the day with
            // CombineDateTime rather than added as At does.
            const int id =
                neu ? -1
                    : h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"),
                                   CombineDateTime(tag, EncodeTime(10, 0, 0)),
                                   CombineDateTime(tag, EncodeTime(11, 0, 0)));
            TVantorelMainDlg &w = OpenWithChoice(h, club, club.seglerId);
            auto *datum = find<QDateEdit>(&w, QStringLiteral("deEintragDatum"));
            auto *start = find<QTimeEdit>(&w, QStringLiteral("teEintragStart"));
            auto *ende = find<TZeitEdit>(&w, QStringLiteral("teEintragEnde"));
            // A new entry gets its day and times typed on the page. A stored one must show them as
            // stored.
            if (neu) {
                click(w, "btAnmelden");
                ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
                datum->setDate(day);
                start->setTime(QTime(10, 0));
                ende->setTime(QTime(11, 0));
            } else {
                w.OpenEintrag(id, false);
                ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
            }
            EXPECT_EQ(datum->date(), day);
            EXPECT_EQ(start->time(), QTime(10, 0));
            EXPECT_EQ(ende->time(), QTime(11, 0));
            click(w, "btEintragSpeichern");
            ASSERT_EQ(w.ActiveTab(), w.tabUebersicht);

            const std::vector<Row> rows = StoredRows(h);
            ASSERT_EQ(rows.size(), 1u);
            // In FormatDateTime's patterns, mm is the month and nn the minutes. QDate::toString
            // needs MM for the month to give the same text.
            const QString tagText = day.toString(QStringLiteral("dd.MM.yyyy"));
            EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), rows[0].start),
                      tagText + QStringLiteral(" 10:00:00"));
            EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), rows[0].ende),
                      tagText + QStringLiteral(" 11:00:00"));
        }
    }
}

TEST(EintragPage, BackDropsTheNewEntry)
{
    WindowHarness h;
    Club club(h);
    TVantorelMainDlg &w = OpenWithChoice(h, club, club.seglerId);
    click(w, "btAnmelden");
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    // Drops the page's unsaved entry; afterwards neither the cache nor the file holds an entry.
    w.DiscardNeuerEintrag();
    w.ShowTab(w.tabUebersicht);
    EXPECT_EQ(w.Vantorel()->Eintraege().Count(), 0);
    EXPECT_TRUE(StoredRows(h).empty());
}

// Deleting the running timed entry from the list stops the timer and leaves
// nothing to resume; editing another entry meanwhile keeps the timer.
TEST(EintragPage, DeletingTheTimedEntryStopsTheTimer)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Kranichwiese"));
    h.AddPilot(QStringLiteral("Kranich"), QStringLiteral("Elke"));
    // The timed entry is open, with its end at the day's 00:00. The other entry is closed.
    const int timed = h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"),
                                   At(9, 30), kToday);
    const int other = h.AddEintrag(QStringLiteral("Kranich, Elke"), QStringLiteral("Kranichwiese"),
                                   At(8, 0), At(9, 0));
    const QString resume = h.File(QStringLiteral("LastStart.txt"));
    // The resume file holds the timed entry as JSON. Its presence makes start-up ask whether to
    // resume.
    ASSERT_TRUE(WriteTestFile(resume, h.Seed().GetEintrag(timed)->AsJson().toUtf8()));
    TVantorelMainDlg &w = h.Open();
    // Start-up asks whether to resume; Yes makes the entry the timed one.
    ASSERT_TRUE(waitUntil([&] { return h.Dialogs().PendingQuestions() == 1; }, 10000));
    ASSERT_TRUE(h.Dialogs().Questions().back().text.startsWith(
        QStringLiteral("Letzte Erfassung fortsetzen?")));
    ASSERT_TRUE(h.Dialogs().AnswerPending(QMessageBox::Yes));
    ASSERT_TRUE(waitUntil([&] { return w.IsTimerAktiv(); }, 10000));
    ASSERT_EQ(w.TimerEintragId(), timed);

    // Another entry edited and saved: the timer runs on.
    w.OpenEintrag(other, false);
    click(w, "btEintragSpeichern");
    EXPECT_TRUE(w.IsTimerAktiv());
    EXPECT_EQ(w.TimerEintragId(), timed);

    w.OpenEintrag(timed, false);
    h.Dialogs().Answer(QMessageBox::Yes);
    // The Yes is queued for the delete question. Deleting the timed entry stops the timer, sets
    // its id to -1, removes the resume file, enables Start and disables Stop.
    click(w, "btDeleteEintrag");
    ASSERT_TRUE(waitUntil([&] { return !w.IsTimerAktiv(); }));
    EXPECT_EQ(w.TimerEintragId(), -1);
    EXPECT_FALSE(QFile::exists(resume));
    EXPECT_TRUE(button(w, "btTimeStart")->isEnabled());
    EXPECT_FALSE(button(w, "btTimeStop")->isEnabled());
    EXPECT_EQ(w.Vantorel()->GetEintrag(timed), nullptr);
}

// The entry page as a club member sees it on a touch screen: every button
// large enough to hit, every caption and button text whole. With
// VANTOREL_SHOT_DIR set the pages are saved there as pictures.
TEST(EintragPage, PagesFitATouchScreen)
{
    // The app style is applied before the harness builds the window, so the measured sizes are the
    // styled ones.
    ApplyAppStyle(*qApp);
    WindowHarness h(At(10, 15, 42));
    Club club(h);
    h.Seed().SetShowDlgByNewFlugleiter(true);
    TVantorelEintrag imported(true);
    imported.Pilot = QStringLiteral("Sperber, Jonas");
    // A long site name, so the imported entry's page is checked with wide text.
    imported.Aufstiegsort =
        QStringLiteral("Modellflugplatz Kranichwiese, Am Segelfeld 3, 37412, Herzberg");
    imported.Start = At(9, 0);
    imported.Ende = At(9, 40);
    imported.SetModellbezeichnung(QStringLiteral("Extra 330"));
    imported.MotorTypCodes = TModellMotorTypes{mt_Elektrisch};
    imported.Notizen = QStringLiteral("Schulung");
    ASSERT_TRUE(h.Seed().SaveEintrag(imported, false));
    TVantorelMainDlg &w = OpenWithChoice(h, club, club.grossId);
    // A narrow portrait window, 480 by 800.
    w.resize(480, 800);

    // After a short wait for layout, each visible button must be at least 44 high and at least as
    // wide as its text. The same width rule applies to the entry tab's visible labels and to each
    // caption line against the viewport. The date and time fields must also be at least 44 high.
    const auto check = [&](const char *shot) {
        QTest::qWait(30);
        for (const char *name :
             {"btEintragSpeichern", "btEintragDetails", "btDeleteEintrag", "AuswahlSonderTexte"}) {
            QPushButton *b = button(w, name);
            if (!b->isVisible())
                continue;
            EXPECT_GE(b->height(), 44) << shot << ' ' << name;
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()))
                << shot << ' ' << name;
        }
        for (QLabel *label : w.tabEintrag->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << shot << ' ' << label->objectName().toStdString();
            }
        }
        QPlainTextEdit *captions = memo(w, "memEintragModellDetails1");
        for (const QString &line : captions->toPlainText().split(u'\n'))
            EXPECT_GE(captions->viewport()->width(),
                      captions->fontMetrics().horizontalAdvance(line))
                << shot << ' ' << line.toStdString();
        for (const char *name : {"deEintragDatum", "teEintragStart", "teEintragEnde"})
            EXPECT_GE(find<QWidget>(&w, QString::fromLatin1(name))->height(), 44)
                << shot << ' ' << name;
        // Saves a picture of the window under the shot's name only when the directory variable is
        // set.
        const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
        if (!dir.isEmpty())
            w.grab().save(QDir(dir).filePath(QString::fromLatin1(shot) + QStringLiteral(".png")));
    };

    // Three states are checked in turn: a new entry, the imported entry, and a flight director's
    // entry page.
    click(w, "btAnmelden");
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    check("eintrag_neu");
    click(w, "btEintragSpeichern");
    w.OpenEintrag(imported.ID(), false);
    check("eintrag_importiert");
    w.OpenEintrag(-1, true);
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    check("eintrag_flugleiter");
}
