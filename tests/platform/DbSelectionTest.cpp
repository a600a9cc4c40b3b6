// Selecting by day through the index, reading stored date-time texts, and
// a query that walks its statement once: on real SQLite files.
#include "DateTimeUtils.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbSql.h"
#include "DbValue.h"
#include "TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kEntries = QStringLiteral(
    R"(CREATE TABLE tbVantorel ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "Start" Timestamp); CREATE INDEX tbVantorel_Datum_idx ON "tbVantorel" ("Start");)");

// The IDs of the rows a WHERE condition selects, in ID order.
QList<qint64> Selected(DbConnection &db, const QString &condition)
{
    DbQuery q(db);
    q.SetSQL(QStringLiteral("select ID from tbVantorel where ") + condition + QStringLiteral(" order by ID"));
    q.Open();
    QList<qint64> ids;
    for (; !q.Eof(); q.Next())
        ids << q.Fields(0).AsInteger();
    return ids;
}

QString Plan(DbConnection &db, const QString &condition)
{
    DbQuery q(db);
    q.SetSQL(QStringLiteral("explain query plan select * from tbVantorel where ") + condition);
    q.Open();
    QStringList lines;
    for (; !q.Eof(); q.Next())
        lines << q.Fields(3).AsString();
    return lines.join(u'\n');
}

class DaySelectionTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        db.Open();
        db.ExecSQL(kEntries);
    }
    void Insert(const QString &literal)
    {
        db.ExecSQL(QStringLiteral("insert into tbVantorel (Start) values (%1)").arg(literal));
    }

    TempWorkDir work;
    DbConnection db{work.File(QStringLiteral("days.db"))};
};

// Every stored form of a start that older or imported files may hold must be
// selected by the index-friendly condition exactly as date(Start) selects it,
// for ranges around the rows' days and both open ends.
TEST_F(DaySelectionTest, StoredFormsAreSelectedAsDateReadsThem)
{
    const QStringList storedForms = {
        QStringLiteral("'2024-03-05 10:00:00'"),       // the program's own form
        QStringLiteral("'2024-03-05 00:00:00'"),       // first second of the day
        QStringLiteral("'2024-03-05 23:59:59'"),       // last second of the day
        QStringLiteral("'2024-03-04 23:59:59'"),       // the day before
        QStringLiteral("'2024-03-06 00:00:00'"),       // the day after
        QStringLiteral("'2024-03-05T10:00:00'"),       // with "T"
        QStringLiteral("'2024-03-05 10:00'"),          // without seconds
        QStringLiteral("'2024-03-05 10:00:00.123'"),   // with milliseconds
        QStringLiteral("'2024-03-05'"),                // the day alone
        QStringLiteral("'2024-03-05 10:00:00 '"),      // a trailing blank
        QStringLiteral("'2024-03-05 23:30:00-02:00'"), // zone offset: the next day to date()
        QStringLiteral("'2024-03-06 00:30:00+02:00'"), // zone offset: the day before to date()
        QStringLiteral("'2024-3-5 10:00:00'"),         // one-digit month: no date to date()
        QStringLiteral("' 2024-03-05 10:00:00'"),      // a leading blank: no date to date()
        QStringLiteral("'10:00:00'"),                  // a time alone: 1 Jan 2000 to date()
        QStringLiteral("'2000-01-01 12:00:00'"),
        QStringLiteral("2460374.5"),     // a Julian day number: 5 Mar 2024
        QStringLiteral("'2460374.875'"), // written as text, kept as a number
        QStringLiteral("'2460375.25'"),  // (the column's affinity): 5 Mar 2024, 9 am and
        QStringLiteral("'2460373.75'"),  // 6 pm, 4 Mar 2024, 6 am, 6 Mar 2024, 6 am
        QStringLiteral("'2460375.75'"),
        QStringLiteral("'now'"),
        QStringLiteral("''"),
        QStringLiteral("NULL"),
    };
    for (const QString &form : storedForms)
        Insert(form);

    const QDate today = QDate::currentDate();
    const struct {
        QDate first, end;
    } ranges[] = {
        {{2024, 3, 5}, {2024, 3, 6}},  {{2024, 3, 4}, {2024, 3, 5}}, {{2024, 3, 6}, {2024, 3, 7}},
        {{2024, 3, 4}, {2024, 3, 7}},  {{2024, 3, 6}, {2024, 3, 5}}, {{2000, 1, 1}, {2000, 1, 2}},
        {{1999, 12, 1}, {2024, 3, 5}}, {today, today.addDays(1)},    {{}, {2024, 3, 5}},
        {{2024, 3, 5}, {}},            {{}, {2000, 1, 2}},
    };
    for (const auto &r : ranges) {
        SCOPED_TRACE(QStringLiteral("%1 .. %2").arg(r.first.toString(Qt::ISODate), r.end.toString(Qt::ISODate))
                         .toStdString());
        QStringList byDate;
        if (r.first.isValid())
            byDate << QStringLiteral("date(Start) >= '%1'").arg(r.first.toString(Qt::ISODate));
        if (r.end.isValid())
            byDate << QStringLiteral("date(Start) < '%1'").arg(r.end.toString(Qt::ISODate));
        EXPECT_EQ(Selected(db, DbSql::DayRangeCondition(QStringLiteral("Start"), r.first, r.end)),
                  Selected(db, byDate.join(QStringLiteral(" and "))));
    }
    // The one-day range selects what the program writes and its variants.
    EXPECT_EQ(
        Selected(db, DbSql::DayRangeCondition(QStringLiteral("Start"), {2024, 3, 5}, {2024, 3, 6})),
        QList<qint64>({1, 2, 3, 6, 7, 8, 9, 10, 12, 17, 18, 19}));
}

// Ranges that reach the first and last days four digits can name: the day
// after 31 Dec 9999 and the day before 1 Jan 0001 have no text, and date()
// writes a day past the year 9999 with five digits, which as text sorts
// before "9999" (no range reaches that day). Every such range runs and
// selects by the days.
TEST_F(DaySelectionTest, RangesToTheEdgesOfTheCalendarSelectByDay)
{
    const QStringList storedForms = {
        QStringLiteral("'0001-01-01 00:00:00'"),       // 1: the first day
        QStringLiteral("'0001-01-01 23:59:59'"),       // 2
        QStringLiteral("'0001-01-02 10:00:00'"),       // 3
        QStringLiteral("'0000-06-01 10:00:00'"),       // 4: the year 0 to date()
        QStringLiteral("'0000-12-31 23:30:00-02:00'"), // 5: 1 Jan 0001 to date()
        QStringLiteral("'1850-05-05 10:00:00'"),       // 6: before day 0
        QStringLiteral("'2021-12-31 23:59:59'"),       // 7
        QStringLiteral("'2022-01-01 00:00:00'"),       // 8
        QStringLiteral("'2024-03-05 10:00:00'"),       // 9
        QStringLiteral("'9999-12-30 10:00:00'"),       // 10
        QStringLiteral("'9999-12-31 00:00:00'"),       // 11: the last day
        QStringLiteral("'9999-12-31 23:59:59'"),       // 12
        QStringLiteral("'9999-12-31 23:30:00-02:00'"), // 13: 1 Jan 10000 to date()
        QStringLiteral("''"),                          // 14
        QStringLiteral("NULL"),                        // 15
    };
    for (const QString &form : storedForms)
        Insert(form);

    const QDate afterTheLastDay = QDate(9999, 12, 31).addDays(1);
    const QDate beforeTheFirstDay = QDate(1, 1, 1).addDays(-1);
    ASSERT_TRUE(DbSql::DayText(afterTheLastDay).isEmpty());
    ASSERT_TRUE(DbSql::DayText(beforeTheFirstDay).isEmpty());
    EXPECT_EQ(DbSql::DayText(QDate(1, 1, 1)), QStringLiteral("0001-01-01"));
    EXPECT_EQ(DbSql::DayText(QDate(9999, 12, 31)), QStringLiteral("9999-12-31"));

    const struct {
        const char *what;
        QDate first, end;
        QList<qint64> selected;
    } cases[] = {
        {"2022 up to the end of 9999", {2022, 1, 1}, afterTheLastDay, {8, 9, 10, 11, 12}},
        {"the last day", {9999, 12, 31}, afterTheLastDay, {11, 12}},
        {"the day before the last", {9999, 12, 30}, {9999, 12, 31}, {10}},
        {"everything up to the end of 9999",
         {},
         afterTheLastDay,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"the first day", {1, 1, 1}, {1, 1, 2}, {1, 2, 5}},
        {"from the first day to 1899", {1, 1, 1}, {1899, 12, 30}, {1, 2, 3, 5, 6}},
        {"from the first day on", {1, 1, 1}, {}, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"from before the first day to 2022",
         beforeTheFirstDay,
         {2022, 1, 1},
         {1, 2, 3, 4, 5, 6, 7}},
        {"the whole calendar", {1, 1, 1}, afterTheLastDay, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"after the last day", afterTheLastDay, {}, {}},
        {"before the first day", {}, beforeTheFirstDay, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString condition = DbSql::DayRangeCondition(QStringLiteral("Start"), c.first, c.end);
        EXPECT_EQ(Selected(db, condition), c.selected) << condition.toStdString();
    }
}

TEST_F(DaySelectionTest, TheIndexOnStartServesTheSelection)
{
    const QString plan = Plan(db, DbSql::DayRangeCondition(QStringLiteral("Start"), {2024, 3, 1}, {2024, 4, 1}));
    EXPECT_TRUE(plan.contains(QStringLiteral("INDEX tbVantorel_Datum_idx"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("SCAN TABLE"))) << plan.toStdString();
}

// --- stored texts to date-times ---------------------------------------------------

TEST(StoredDateTimeText, ReadsTheFormsTheDatabaseHolds)
{
    const TDateTime day = EncodeDate(2024, 3, 5);
    const struct {
        const char *text;
        std::optional<TDateTime> expected;
    } cases[] = {
        {"2024-03-05 14:05:09", day + EncodeTime(14, 5, 9)},
        {"2024-03-05T14:05:09", day + EncodeTime(14, 5, 9)},
        {"2024-03-05 14:05", day + EncodeTime(14, 5, 0)},
        {"2024-03-05 14:05:09.250", day + EncodeTime(14, 5, 9, 250)},
        {"2024-03-05 14:05:09,5", day + EncodeTime(14, 5, 9, 500)},
        {"2024-3-5 4:05:09", day + EncodeTime(4, 5, 9)},
        {"  2024-03-05  ", day},
        {"2024-03-0514:05", day + EncodeTime(14, 5, 0)}, // no separator
        {"2024-03-51:00", EncodeDate(2024, 3, 5) + EncodeTime(1, 0, 0)}, // the day's one digit
        {"14:05:09", EncodeTime(14, 5, 9)},
        {"T14:05", EncodeTime(14, 5, 0)},
        {"1850-05-05 10:00:00", EncodeDate(1850, 5, 5) - EncodeTime(10, 0, 0)},
        {"2024-02-30 10:00:00", std::nullopt},
        {"2024-03-05 24:00:00", std::nullopt},
        {"2024-03-05 10:60", std::nullopt},
        {"2024-03-05 T", std::nullopt},
        {"2024-03-05 10:00:00.", std::nullopt},
        {"2024-03-05x", std::nullopt},
        {"20240-03-05", std::nullopt},
        {"", std::nullopt},
        {"now", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = DbTextToDateTime(QString::fromUtf8(c.text));
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_NEAR(*value, *c.expected, 1e-9);
        }
    }
}

// Every form of a stored start that SQLite's date functions read is read as
// the same moment: a wall-clock text as it stands, a text with a zone as this
// machine's time of that moment, a number as a Julian day number. SQLite
// itself says what each text means.
TEST_F(DaySelectionTest, FormsSQLiteReadsAreReadAsTheSameMoment)
{
    const LocalTimeZone berlin("Europe/Berlin"); // +01:00 in winter, +02:00 in summer
    const struct {
        const char *stored;
        const char *local; // the expected wall-clock reading here
    } cases[] = {
        {"'2026-06-05 10:00:00'", "2026-06-05 10:00:00.000"},
        {"'2026-06-05T10:00:00'", "2026-06-05 10:00:00.000"},
        {"'2026-06-05 10:00'", "2026-06-05 10:00:00.000"},
        {"'2026-06-05T10:00'", "2026-06-05 10:00:00.000"},
        {"'2026-06-05 10:00:00.5'", "2026-06-05 10:00:00.500"},
        {"'2026-06-05 10:00:00.123456'", "2026-06-05 10:00:00.123"},
        {"'2026-06-05'", "2026-06-05 00:00:00.000"},
        {"'2026-06-05T10:00:00+02:00'", "2026-06-05 10:00:00.000"},
        {"'2026-06-05T10:00:00Z'", "2026-06-05 12:00:00.000"},
        {"'2026-06-05T10:00:00z'", "2026-06-05 12:00:00.000"},
        {"'2026-06-05 10:00:00.250-04:00'", "2026-06-05 16:00:00.250"},
        {"'2026-06-05 10:00 +05:30'", "2026-06-05 06:30:00.000"},
        {"'2026-06-05T01:00:00+03:00'", "2026-06-05 00:00:00.000"},
        {"'2026-06-05T23:30:00-02:00'", "2026-06-06 03:30:00.000"},
        {"'2026-12-05T10:00:00+02:00'", "2026-12-05 09:00:00.000"},
        {"'2026-06-05T10:00:00+00:00 '", "2026-06-05 12:00:00.000"},
        {"2461196.5", "2026-06-05 00:00:00.000"},
        {"2461196.9166666665", "2026-06-05 10:00:00.000"},
        {"2461197", "2026-06-05 12:00:00.000"},
        {"'2461196.75'", "2026-06-05 06:00:00.000"},
        {"2415018.5", "1899-12-30 00:00:00.000"},
        {"2415018.25", "1899-12-29 18:00:00.000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        Insert(QString::fromLatin1(c.stored));
        DbQuery q(db);
        q.SetSQL(QStringLiteral(
            "select Start, julianday(Start) from tbVantorel where ID = last_insert_rowid()"));
        q.Open();
        ASSERT_FALSE(q.Eof());
        ASSERT_FALSE(q.Fields(1).IsNull()) << "a form SQLite reads";
        const auto value = q.Fields(0).Value().ToDateTime();
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), *value,
                                 FormatSettings::German()),
                  QString::fromLatin1(c.local));
        // SQLite's own moment, as UTC, seen here: the same.
        const double julianDay = q.Fields(1).AsFloat();
        const qint64 utcMsecs = std::llround((julianDay - 2440587.5) * 86400000.0);
        const bool zoned = QString::fromLatin1(c.stored).contains(
            QRegularExpression(QStringLiteral("[Zz+]|\\d-\\d\\d:")));
        const QDateTime moment = zoned ? QDateTime::fromMSecsSinceEpoch(utcMsecs).toLocalTime()
                                       : QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::UTC);
        EXPECT_EQ(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                  QString::fromLatin1(c.local));
    }
}

// The arithmetic decoding gives what the local QDateTime gives, on both
// sides of the epoch and at the rounding to the next day.
TEST(DecodeDateTime, AgreesWithTheQDateTimeDecoding)
{
    const TDateTime values[] = {0.0, 1.5, 45356.58691, 45356.999999999, -1.25, -693593.0, 2958465.99998,
                                36526.0 + 1.0 / 86400000};
    for (const TDateTime value : values) {
        SCOPED_TRACE(value);
        int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
        DecodeDateTime(value, y, m, d, h, n, s, ms);
        const QDateTime expected = DateTimeToQDateTime(value);
        EXPECT_EQ(QDate(y, m, d), expected.date());
        EXPECT_EQ(QTime(h, n, s, ms), expected.time());
    }
}

// --- one statement, walked once ------------------------------------------------------

class QueryWalkTest : public DaySelectionTest {};

// random() tells whether the statement ran again: First on a query that
// has not moved keeps its row, First after moving runs it anew.
TEST_F(QueryWalkTest, FirstRunsTheStatementAgainOnlyAfterItMoved)
{
    DbQuery q(db);
    q.SetSQL(QStringLiteral("select random() as r"));
    q.Open();
    const qint64 opened = q.Fields(0).AsInteger();
    q.First();
    EXPECT_EQ(q.Fields(0).AsInteger(), opened);
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.First();
    EXPECT_FALSE(q.Eof());
    EXPECT_NE(q.Fields(0).AsInteger(), opened);
}

TEST_F(QueryWalkTest, RecordCountKeepsTheCurrentRow)
{
    for (int i = 0; i < 5; ++i)
        Insert(QStringLiteral("'2024-03-0%1 10:00:00'").arg(i + 1));
    DbQuery q(db);
    q.SetSQL(QStringLiteral("select ID from tbVantorel order by Start desc"));
    q.Open();
    q.Next();
    EXPECT_EQ(q.Fields(0).AsInteger(), 4);
    EXPECT_EQ(q.RecordCount(), 5);
    EXPECT_EQ(q.Fields(0).AsInteger(), 4);
    q.Next();
    EXPECT_EQ(q.Fields(0).AsInteger(), 3);

    // Walked to the end, the count is known without running anything.
    while (!q.Eof())
        q.Next();
    DbQuery walked(db);
    walked.SetSQL(QStringLiteral("select ID from tbVantorel"));
    walked.Open();
    while (!walked.Eof())
        walked.Next();
    db.ExecSQL(QStringLiteral("delete from tbVantorel"));
    EXPECT_EQ(walked.RecordCount(), 5);

    DbQuery empty(db);
    empty.SetSQL(QStringLiteral("select ID from tbVantorel"));
    empty.Open();
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_TRUE(empty.Eof());
}

} // namespace
