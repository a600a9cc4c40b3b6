// The overview: date range, filters, today button, the list's rows and
// drawing, its right-click menu and double tap.
#include "WindowHarness.h"
#include "ClubTestSupport.h"

#include "VantorelHelper.h"
#include "VantorelList.h"

#include "Controls.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace {

// Drives the main dialog's overview page through a WindowHarness, which seeds sites, pilots and
// entries before Open() builds the window. The tests then check listed entry ids, widget
// visibility and drawn pixels. Entry times are built from kToday with At, so all tests share one
// fixed day. SetDates and TapFilter work the date edits and the filter pick list the way a user
// would, so the dialog's own change handlers reload the list. Each test builds its own harness, so
// seeded rows and dialog state do not carry from one test to the next.
const TDateTime kToday = EncodeDate(2026, 6, 13);

// Adds whole days and an EncodeTime fraction to kToday; for example At(-1, 23, 59, 59) gives the
// last second of the day before kToday.
TDateTime At(int dayOffset, int h, int m, int s = 0) { return kToday + dayOffset + EncodeTime(h, m, s); }

void SetDates(TVantorelMainDlg &w, TDateTime von, TDateTime bis)
{
    // The to-date first, so that the from-date's change sees the final pair.
    find<QDateEdit>(&w, QStringLiteral("deBisDatum"))->setDate(DateTimeToQDate(bis));
    find<QDateEdit>(&w, QStringLiteral("deVonDatum"))->setDate(DateTimeToQDate(von));
}

// Taps a row of the filter pick list (through the overlay, as a user does).
void TapFilter(TVantorelMainDlg &w, int row)
{
    // The pick list is only shown while the overlay is open, which the asserts check before
    // clicking. A failed ASSERT returns from this helper only, not from the calling test.
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt")), Qt::LeftButton);
    auto *list = find<QListWidget>(&w, QStringLiteral("AuswahlFilterArtListe"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    // Item clicks go to the viewport, so the row's rectangle centre is clicked there rather than
    // on the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

} // namespace

TEST(Overview, DateRange)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    const QString p = QStringLiteral("Huber, Anna");
    const QString o = QStringLiteral("Nord");
    // Entries sit on each side of both midnights: the last second of yesterday, the first instant
    // of today, the last second of today and the first instant of tomorrow. An off-by-one in the
    // day bounds moves one of them in or out of a range.
    const int lastYesterday = h.AddEintrag(p, o, At(-1, 23, 59, 59), At(-1, 23, 59, 59));
    const int midnight = h.AddEintrag(p, o, At(0, 0, 0), At(0, 0, 30));
    const int noon = h.AddEintrag(p, o, At(0, 12, 0), At(0, 12, 30));
    const int lastToday = h.AddEintrag(p, o, At(0, 23, 59, 59), At(0, 23, 59, 59));
    const int tomorrow = h.AddEintrag(p, o, At(1, 0, 0), At(1, 0, 10));
    const int dayAfter = h.AddEintrag(p, o, At(2, 10, 0), At(2, 10, 10));
    // Entries on the calendar's first and last days check that the range bounds hold at either end
    // of the calendar.
    const int firstOfCalendar =
        h.AddEintrag(p, o, EncodeDateTime(1, 1, 1, 10, 0, 0), EncodeDateTime(1, 1, 1, 10, 30, 0));
    const int lastOfCalendar = h.AddEintrag(p, o, EncodeDateTime(9999, 12, 31, 23, 0, 0),
                                            EncodeDateTime(9999, 12, 31, 23, 59, 59));
    TVantorelMainDlg &w = h.Open();

    // Expected ids are a set, so each case checks which entries are listed, not their order or the
    // header rows.
    struct Case {
        const char *name;
        TDateTime von, bis;
        std::set<int> expected;
    };
    // Worked cases: with to = 0 and a from of kToday + 0.5, the from-day alone is listed and its
    // time of day is dropped, since the midnight entry still appears. With from kToday + 2 and to
    // kToday, the reversed pair lists only the from-day, {dayAfter}. With to kToday + 1,
    // tomorrow's 00:00 entry is included.
    const Case cases[] = {
        {"from = to: one day", kToday, kToday, {midnight, noon, lastToday}},
        {"to = 0: one day", kToday + 0.5, 0, {midnight, noon, lastToday}},
        {"to later: the whole last day", kToday - 1, kToday + 1, {lastYesterday, midnight, noon, lastToday, tomorrow}},
        {"to before from: one day", kToday + 2, kToday, {dayAfter}},
        {"a day without entries", kToday + 5, kToday + 5, {}},
        // The calendar's last day has no day after it to stop at.
        {"to the last day of 9999",
         kToday + 2,
         EncodeDate(9999, 12, 31),
         {dayAfter, lastOfCalendar}},
        {"the last day of 9999",
         EncodeDate(9999, 12, 31),
         EncodeDate(9999, 12, 31),
         {lastOfCalendar}},
        {"the first day of the year 1",
         EncodeDate(1, 1, 1),
         EncodeDate(1, 1, 1),
         {firstOfCalendar}},
        {"the whole calendar",
         EncodeDate(1, 1, 1),
         EncodeDate(9999, 12, 31),
         {firstOfCalendar, lastYesterday, midnight, noon, lastToday, tomorrow, dayAfter,
          lastOfCalendar}},
    };
    // SCOPED_TRACE adds the case name to any failure inside this iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.LoadEintraege(c.von, c.bis);
        EXPECT_EQ(ListedIds(w), c.expected);
    }

    // Through the date edits: a to-date before the from-date moves to it.
    SetDates(w, kToday + 1, kToday + 1);
    // With from already tomorrow, a to-date of yesterday is moved up to tomorrow. The list is then
    // tomorrow alone, rather than empty or the reversed span.
    find<QDateEdit>(&w, QStringLiteral("deBisDatum"))->setDate(DateTimeToQDate(kToday - 1));
    EXPECT_EQ(find<QDateEdit>(&w, QStringLiteral("deBisDatum"))->date(), DateTimeToQDate(kToday + 1));
    EXPECT_EQ(ListedIds(w), (std::set<int>{tomorrow}));
    // Through the edits as well, the last calendar day as to-date lists dayAfter and the year-9999
    // entry, as in the direct LoadEintraege case.
    SetDates(w, kToday + 2, EncodeDate(9999, 12, 31));
    EXPECT_EQ(ListedIds(w), (std::set<int>{dayAfter, lastOfCalendar}));

    // The day is found through the index on Start.
    const QString sql = w.myVantorel().SQL().Text();
    // Reads the text of the last query: no date() wrapping of start in any letter case. Rows come
    // back ordered by site, start descending, then pilot name, the order the drawing test's header
    // rows follow.
    EXPECT_FALSE(sql.contains(QStringLiteral("date(start)"), Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("order by Aufstiegsort, Start desc, PilotenName")));
}

TEST(Overview, TodayButtonVisibility)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    TVantorelMainDlg &w = h.Open();
    auto *heute = find<QToolButton>(&w, QStringLiteral("btHeute"));
    // Open() starts on today alone, so the button is hidden at first.
    EXPECT_FALSE(heute->isVisible()) << "start: today only";
    struct Case {
        const char *name;
        TDateTime von, bis;
        bool visible;
    };
    // The button shows only when the range is other than today alone. A zero to-date counts as the
    // from-day, so (today + 0.4, 0) hides it and (tomorrow, 0) shows it.
    const Case cases[] = {
        {"today, today", kToday, kToday, false},
        {"today, 0", kToday + 0.4, 0, false},
        {"yesterday, today", kToday - 1, kToday, true},
        {"today, tomorrow", kToday, kToday + 1, true},
        {"tomorrow, 0", kToday + 1, 0, true},
    };
    for (const Case &c : cases) {
        w.LoadEintraege(c.von, c.bis);
        EXPECT_EQ(heute->isVisible(), c.visible) << c.name;
    }
    // After the edits move the range into the past, a click on the button sets both edits back to
    // kToday and hides it again.
    SetDates(w, kToday - 3, kToday - 2);
    EXPECT_TRUE(heute->isVisible());
    QTest::mouseClick(heute, Qt::LeftButton);
    EXPECT_FALSE(heute->isVisible());
    EXPECT_EQ(find<QDateEdit>(&w, QStringLiteral("deVonDatum"))->date(), DateTimeToQDate(kToday));
    EXPECT_EQ(find<QDateEdit>(&w, QStringLiteral("deBisDatum"))->date(), DateTimeToQDate(kToday));
}

TEST(Overview, Filters)
{
    WindowHarness h;
    const QStringList orte = {QStringLiteral("Nord"), QStringLiteral("Nordfeld"), QStringLiteral("Süd"),
                              QStringLiteral("N_rd"), QStringLiteral("O'Brien 100%")};
    // Maps each site name to the id AddOrt returns, so the site combo can be set by item data
    // instead of by row.
    std::map<QString, int> ortIds;
    for (const QString &o : orte)
        ortIds[o] = h.AddOrt(o);
    const int huber = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    const int odd = h.AddPilot(QStringLiteral("O'Neil_%"), QStringLiteral("Max"));
    h.AddPilot(QStringLiteral("Onxil"), QStringLiteral("Max"));
    const QString anna = QStringLiteral("Huber, Anna");
    const QString max = QStringLiteral("O'Neil_%, Max");
    const QString other = QStringLiteral("Onxil, Max");

    const int nordClosed = h.AddEintrag(anna, QStringLiteral("Nord"), At(0, 9, 0), At(0, 9, 20));
    // An end of kToday, a date with no time of day, marks an entry as still open; nordOpen and
    // sued are the two such entries.
    const int nordOpen = h.AddEintrag(anna, QStringLiteral("Nord"), At(0, 10, 0), kToday);
    const int nordfeld = h.AddEintrag(max, QStringLiteral("Nordfeld"), At(0, 9, 0), At(0, 9, 30));
    const int sued = h.AddEintrag(other, QStringLiteral("Süd"), At(0, 11, 0), kToday);
    // Nxrd is not a seeded site; it would match N_rd if the underscore were read as a wildcard.
    const int nxrd = h.AddEintrag(other, QStringLiteral("Nxrd"), At(0, 11, 0), At(0, 11, 5));
    const int nUnderscore = h.AddEintrag(max, QStringLiteral("N_rd"), At(0, 8, 0), At(0, 8, 0));
    // This site text begins with the seeded site name O'Brien 100%, so the prefix match lists it
    // under that site.
    const int obrien = h.AddEintrag(anna, QStringLiteral("O'Brien 100% Platz"), At(0, 7, 0), At(0, 7, 30));
    TVantorelMainDlg &w = h.Open();
    const std::set<int> all = {nordClosed, nordOpen, nordfeld, sued, nxrd, nUnderscore, obrien};
    EXPECT_EQ(ListedIds(w), all);

    auto *cbOrt = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
    auto *cbPilot = find<QComboBox>(&w, QStringLiteral("cbPilot"));

    // Site filter: the entries whose site text begins with the site's name.
    TapFilter(w, 0);
    EXPECT_TRUE(w.Filter().Ort);
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("ImageEintragsfilter"))->isVisible());
    EXPECT_EQ(find<QPushButton>(&w, QStringLiteral("AuswahlFilterArt"))->property("fillColor").value<QColor>(),
              QColor(0xB0, 0xE0, 0xE6));
    struct SiteCase {
        const char *site;
        std::set<int> expected;
    };
    // Nord also lists nordfeld, because Nordfeld begins with Nord. N_rd lists nUnderscore but not
    // nxrd, so the underscore is literal.
    const SiteCase siteCases[] = {
        {"Nord", {nordClosed, nordOpen, nordfeld}},
        {"Nordfeld", {nordfeld}},
        {"N_rd", {nUnderscore}},
        {"O'Brien 100%", {obrien}},
        {"Süd", {sued}},
    };
    for (const SiteCase &c : siteCases) {
        // findData finds the combo row whose data is the site id; changing the index makes the
        // dialog reload the list.
        cbOrt->setCurrentIndex(cbOrt->findData(ortIds[QString::fromUtf8(c.site)]));
        EXPECT_EQ(ListedIds(w), c.expected) << c.site;
    }
    TapFilter(w, 0); // off again
    EXPECT_FALSE(w.Filter().Ort);
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("ImageEintragsfilter"))->isVisible());
    EXPECT_EQ(ListedIds(w), all);

    // Pilot filter: the pilot's name exactly, wildcards and quotes literal.
    TapFilter(w, 1);
    cbPilot->setCurrentIndex(cbPilot->findData(odd));
    // The whole name is compared: O'Neil_%, Max lists nordfeld and nUnderscore, but not the Onxil
    // entries sued and nxrd.
    EXPECT_EQ(ListedIds(w), (std::set<int>{nordfeld, nUnderscore}));
    cbPilot->setCurrentIndex(cbPilot->findData(huber));
    EXPECT_EQ(ListedIds(w), (std::set<int>{nordClosed, nordOpen, obrien}));
    // Row 1 again turns the pilot filter off, so the active-pilot case starts from all entries.
    TapFilter(w, 1);

    // Active pilots: the end has no time of day; an end equal to the start is
    // not such an entry.
    TapFilter(w, 2);
    // nUnderscore, whose end equals its 08:00 start, is left out, as is every entry whose end
    // carries a time of day.
    EXPECT_EQ(ListedIds(w), (std::set<int>{nordOpen, sued}));
    // Filters combine.
    TapFilter(w, 1);
    // cbPilot still holds Huber, so the pilot filter intersects Anna's entries {nordClosed,
    // nordOpen, obrien} with the active {nordOpen, sued}, leaving nordOpen.
    EXPECT_EQ(ListedIds(w), (std::set<int>{nordOpen}));
}

TEST(Overview, RowsDrawnWithHeadersAndFlightDirector)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    const QString anna = QStringLiteral("Huber, Anna");
    const int flight = h.AddEintrag(anna, QStringLiteral("Nord"), At(0, 9, 5), At(0, 9, 45), false,
                                    QStringLiteral("Easy Glider"));
    const int director = h.AddEintrag(anna, QStringLiteral("Nord"), At(0, 8, 0), At(0, 12, 0), true);
    const int yesterday = h.AddEintrag(anna, QStringLiteral("Nord"), At(-1, 15, 0), At(-1, 15, 20));
    // Süd is not seeded as a site, yet its entry still gets its own header after the Nord rows.
    const int sued = h.AddEintrag(anna, QStringLiteral("Süd"), At(0, 10, 0), At(0, 10, 20));
    TVantorelMainDlg &w = h.Open();
    w.LoadEintraege(kToday - 1, kToday);
    ListedIds(w);
    auto *view = find<QListView>(&w, QStringLiteral("lvVantorel"));
    auto *model = view->model();
    // Ordered by site, then start descending: a header before each new day and site.
    const QStringList expected = {QStringLiteral("13.06.2026 Nord"), QStringLiteral("#%1").arg(flight),
                                  QStringLiteral("#%1").arg(director), QStringLiteral("12.06.2026 Nord"),
                                  QStringLiteral("#%1").arg(yesterday), QStringLiteral("13.06.2026 Süd"),
                                  QStringLiteral("#%1").arg(sued)};
    QStringList rows;
    for (int i = 0; i < model->rowCount(); ++i)
        rows << (w.GetEintragId(i) == -1 ? model->index(i, 0).data().toString()
                                         : QStringLiteral("#%1").arg(w.GetEintragId(i)));
    EXPECT_EQ(rows, expected);
    // The custom roles give start and end as hh:mm; row 1 is the 09:05 to 09:45 flight.
    EXPECT_EQ(model->index(1, 0).data(TVantorelListModel::StartZeitRole).toString(), QStringLiteral("09:05"));
    EXPECT_EQ(model->index(1, 0).data(TVantorelListModel::EndZeitRole).toString(), QStringLiteral("09:45"));
    EXPECT_EQ(view->sizeHintForIndex(model->index(1, 0)).height(), 50);
    // Indices before the first row or past the last also give -1.
    EXPECT_EQ(w.GetEintragId(-1), -1);
    EXPECT_EQ(w.GetEintragId(model->rowCount()), -1);

    // Drawn: the director's model line in red, the header in blue.
    view->resize(400, 400);
    QTest::qWait(50); // the list lays its items out later
    // The viewport is rendered into an image, and the colour counts below read its pixels.
    QImage shot = view->viewport()->grab().toImage();
    const QRect directorRect = view->visualRect(model->index(2, 0));
    // Text is antialiased: count the pixels that are clearly of the colour.
    auto countColour = [&](const QRect &r, int channel) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom() && y < shot.height(); ++y)
            for (int x = r.left(); x <= r.right() && x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const int v[] = {c.red(), c.green(), c.blue()};
                bool only = v[channel] > 150;
                for (int o = 0; o < 3; ++o)
                    only = only && (o == channel || v[o] < 90);
                n += only;
            }
        return n;
    };
    const int red = 0, blue = 2;
    // adjusted(90, 25, 0, 0) moves the left edge 90 px in and the top 25 px down, so only the
    // lower right part of the director's row is searched for red.
    EXPECT_GT(countColour(directorRect.adjusted(90, 25, 0, 0), red), 10);
    // The plain flight's row may have no clearly red pixel at all, while header row 0 needs more
    // than ten blue ones.
    EXPECT_EQ(countColour(view->visualRect(model->index(1, 0)), red), 0);
    EXPECT_GT(countColour(view->visualRect(model->index(0, 0)), blue), 10);
}

TEST(Overview, ListReadsRowsAsTheyComeIntoView)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    // All 600 inserts share one transaction and are committed together before the window opens.
    DbTransaction transaction(h.Seed().DBManager().Connection());
    // i / 86400.0 * 60 is i minutes as a day fraction. Entry 599 starts at 06:00 plus 599 minutes,
    // 15:59, so every entry falls on kToday.
    for (int i = 0; i < 600; ++i)
        h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"), At(0, 6, 0) + i / 86400.0 * 60,
                     At(0, 6, 0) + i / 86400.0 * 60);
    transaction.Commit();
    TVantorelMainDlg &w = h.Open();
    auto *view = find<QListView>(&w, QStringLiteral("lvVantorel"));
    QTest::qWait(50);
    // Before any scrolling, at most two fetch batches of the model have been read.
    EXPECT_LE(w.ListItemCount(), 2 * TVantorelListModel::kFetchBatch) << "only what the view needs";
    EXPECT_GT(w.ListItemCount(), 0);
    // Scrolling to the end reads the rest.
    for (int i = 0; i < 20 && view->model()->canFetchMore({}); ++i) {
        view->scrollToBottom();
        QTest::qWait(10);
    }
    // 601 is the 600 entries plus one header row, since they share one day and one site.
    EXPECT_EQ(w.ListItemCount(), 601);
}

// The list reads only what its rows show; an entry opened from it and a
// sign-off of its rows still get everything else of the entry: the page shows
// the signature and the notes, and the signed-off row keeps them.
TEST(Overview, OpenedAndSignedOffRowsKeepWhatTheListDoesNotRead)
{
    WindowHarness h;
    const Club club = SeedClub(h);
    // An 8x4 red image saved as PNG gives a signature whose centre pixel can be checked once
    // shown.
    QImage red(8, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The entry is stored with an end of 0; the sign-off below is expected to give it 10:00.
    const int id =
        h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"), At(0, 9, 0), 0);
    TVantorelEintrag *seeded = h.Seed().GetEintrag(id);
    ASSERT_NE(seeded, nullptr);
    // Signature, notes and channel are set on the stored entry and saved, so they are present only
    // in the database row.
    seeded->Unterschrift = png;
    seeded->Notizen = QStringLiteral("Erstflug nach Reparatur");
    seeded->Kanal = QStringLiteral("7");
    ASSERT_TRUE(h.Seed().SaveEintrag(*seeded, false));
    TVantorelMainDlg &w = OpenClub(h, club, club.huber);

    auto *view = find<QListView>(&w, QStringLiteral("lvVantorel"));
    // Row 0 is the day-and-site header, so the entry is row 1.
    ASSERT_EQ(w.GetEintragId(1), id);
    view->setCurrentIndex(view->model()->index(1, 0));
    // The edit action works on the current row and switches to the entry page, whose notes and
    // signature are checked next.
    find<QAction>(&w, QStringLiteral("mnuEintragEditieren"))->trigger();
    ASSERT_EQ(w.ActiveTab(), w.tabEintrag);
    EXPECT_EQ(find<QPlainTextEdit>(&w, QStringLiteral("memEintragNotiz"))->toPlainText(),
              QStringLiteral("Erstflug nach Reparatur"));
    const QImage shown =
        find<QLabel>(&w, QStringLiteral("ImageEintragUnterschrift"))->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    // The centre pixel is tested with margins, not for exact red, after the label has shown the
    // PNG.
    EXPECT_TRUE(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60)
        << "the signature is shown";
    w.ShowTab(w.tabUebersicht);

    // The sign-off finds the open row in the list and saves the whole entry.
    w.Vantorel()->Eintraege().Clear();
    h.Dialogs().Clear();
    QTest::mouseClick(find<QPushButton>(&w, QStringLiteral("btPilotAbmelden")), Qt::LeftButton);
    // The sign-off asks one question; the harness answers Yes instead of a real message box.
    ASSERT_EQ(h.Dialogs().PendingQuestions(), 1);
    h.Dialogs().AnswerPending(QMessageBox::Yes);
    ASSERT_TRUE(waitUntil([&] { return h.Dialogs().Messages().size() == 2; }));
    EXPECT_EQ(h.Dialogs().Messages().last(),
              QStringLiteral("1 Einträge wurden als beendet eingetragen."));
    const TVantorelEintrag stored = StoredEintrag(w, id);
    // The end becomes 10:00 on kToday, while signature, notes and channel keep their seeded
    // values.
    EXPECT_EQ(stored.Ende, kToday + EncodeTime(10, 0, 0));
    EXPECT_EQ(stored.Unterschrift, png);
    EXPECT_EQ(stored.Notizen, QStringLiteral("Erstflug nach Reparatur"));
    EXPECT_EQ(stored.Kanal, QStringLiteral("7"));
}

TEST(Overview, RightClickMenu)
{
    WindowHarness h;
    const int nord = h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    const int id = h.AddEintrag(QStringLiteral("Huber, Anna"), QStringLiteral("Nord"), At(0, 9, 0), At(0, 9, 30));
    TVantorelMainDlg &w = h.Open();
    auto *view = find<QListView>(&w, QStringLiteral("lvVantorel"));
    auto *menu = find<QMenu>(&w, QStringLiteral("MousePopUp"));
    // Row 1 is the entry; row 0 is its header.
    const QRect item = view->visualRect(view->model()->index(1, 0));
    ASSERT_TRUE(item.isValid());
    ASSERT_EQ(w.GetEintragId(1), id);

    // Over an entry: note and edit, the entry selected.
    emit view->customContextMenuRequested(item.center());
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    EXPECT_TRUE(find<QAction>(&w, QStringLiteral("mnuNotizErfassen"))->isVisible());
    EXPECT_TRUE(find<QAction>(&w, QStringLiteral("mnuEintragEditieren"))->isVisible());
    EXPECT_FALSE(find<QAction>(&w, QStringLiteral("mnuFtpDownload"))->isVisible());
    EXPECT_EQ(view->currentIndex().row(), 1);
    menu->hide();

    // On an empty part without server access: no menu.
    emit view->customContextMenuRequested(QPoint(10, view->viewport()->height() - 5));
    QTest::qWait(30);
    EXPECT_FALSE(menu->isVisible());

    // With server access for the selected site: only the download item.
    auto *orte = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
    // Nord is selected in the site combo, then an FTP record for that site is saved, so the
    // selected site has server data.
    orte->setCurrentIndex(orte->findData(nord));
    TFTPRec rec;
    rec.Init();
    rec.HostName = QStringLiteral("127.0.0.1");
    rec.UserName = QStringLiteral("club");
    rec.Password = QStringLiteral("geheim");
    rec.OrtId = nord;
    w.Vantorel()->SaveFtpDaten(rec);
    ASSERT_TRUE(w.Vantorel()->HatFTPDaten(nord));
    emit view->customContextMenuRequested(QPoint(10, view->viewport()->height() - 5));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    EXPECT_TRUE(find<QAction>(&w, QStringLiteral("mnuFtpDownload"))->isVisible());
    EXPECT_FALSE(find<QAction>(&w, QStringLiteral("mnuNotizErfassen"))->isVisible());
    // A request on empty space leaves no current index while only the download item is shown.
    EXPECT_FALSE(view->currentIndex().isValid());
    menu->hide();
}

TEST(Overview, DoubleTapOpensTheShortMenu)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    TVantorelMainDlg &w = h.Open();
    auto *view = find<QListView>(&w, QStringLiteral("lvVantorel"));
    // No entries are seeded, so the double tap at (20, 20) lands on no entry row.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    auto *menu = find<QWidget>(&w, QStringLiteral("lbMenu"));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QStringList shown;
    // The comparison expects lbMenuEintragEdit before lbMenuZurueck in the order findChildren
    // returns the visible buttons.
    for (auto *item : menu->findChildren<QToolButton *>())
        if (item->isVisible())
            shown << item->objectName();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("lbMenuEintragEdit"), QStringLiteral("lbMenuZurueck")}));
}

TEST(Overview, ChoiceLabelsAndSettings)
{
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    const int anna = h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    const int bert = h.AddPilot(QStringLiteral("Maier"), QStringLiteral("Bert"));
    TVantorelMainDlg &w = h.Open();
    auto *cbPilot = find<QComboBox>(&w, QStringLiteral("cbPilot"));
    cbPilot->setCurrentIndex(cbPilot->findData(bert));
    // The pilot label carries the chosen pilot's id, and the choice is kept in AuswahlPilot.
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbBezPilot"))->text(), QStringLiteral("Pilot (%1):").arg(bert));
    EXPECT_EQ(w.Vantorel()->AuswahlPilot(), bert);
    cbPilot->setCurrentIndex(cbPilot->findData(anna));
    EXPECT_EQ(w.GetSelectedPilot()->SteuererID(), anna);
    auto *expander = find<TExpander>(&w, QStringLiteral("ExpanderAuswahl"));
    const bool was = expander->isExpanded();
    // The expander is flipped from whatever state it starts in, and ShowAuswahl follows the new
    // state.
    expander->setExpanded(!was);
    EXPECT_EQ(w.Vantorel()->ShowAuswahl(), !was);
}

TEST(Overview, StepThroughTheChoicesFromTheMasterDataPages)
{
    WindowHarness h;
    h.AddPilot(QStringLiteral("Adam"), QStringLiteral("A"));
    h.AddPilot(QStringLiteral("Berg"), QStringLiteral("B"));
    h.AddPilot(QStringLiteral("Conz"), QStringLiteral("C"));
    h.AddOrt(QStringLiteral("Nord"));
    TVantorelMainDlg &w = h.Open();
    auto *cbPilot = find<QComboBox>(&w, QStringLiteral("cbPilot"));
    // Plain QObjects carry the object names that decide the direction of ShowSelectPilot.
    QObject prior, next;
    prior.setObjectName(QStringLiteral("btPriorPilot"));
    next.setObjectName(QStringLiteral("btNextPilot"));
    w.ShowSelectPilot(&next);
    EXPECT_EQ(cbPilot->currentIndex(), -1) << "nothing selected, nothing moves";
    cbPilot->setCurrentIndex(0);
    struct Step {
        QObject *button;
        int index;
    };
    // Traced: prior at 0 stays 0, next goes to 1 and then 2, next at 2 stays 2, prior returns to
    // 1, and a null sender leaves 1.
    for (const Step &s : {Step{&prior, 0}, Step{&next, 1}, Step{&next, 2}, Step{&next, 2}, Step{&prior, 1},
                          Step{nullptr, 1}}) {
        w.ShowSelectPilot(s.button);
        EXPECT_EQ(cbPilot->currentIndex(), s.index);
    }
    EXPECT_EQ(w.Vantorel()->AuswahlPilot(), cbPilot->currentData().toInt()) << "the change handler ran";

    auto *cbModell = find<QComboBox>(&w, QStringLiteral("cbModell"));
    auto *label = find<QLabel>(&w, QStringLiteral("lbModellBezeichnung"));
    // The model combo may be empty, so the label is checked only when it has items. Item data -2
    // gets the temporary-model label, any other value the plain one.
    if (cbModell->count() > 0) {
        cbModell->setCurrentIndex(0);
        w.ShowSelectModell(nullptr);
        EXPECT_EQ(label->text(), cbModell->itemData(0).toInt() == -2 ? QStringLiteral("Bezeichnung: (temp. Modell)")
                                                                      : QStringLiteral("Bezeichnung:"));
    }
}
