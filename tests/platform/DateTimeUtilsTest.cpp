/*
 * Tests the TDateTime helpers, where a double counts whole days from 30 Dec 1899 and its fraction
 * the time of day. Covered here are formatting with specifiers and separators taken from
 * FormatSettings, and parsing with TryStrToDateTime. Also covered are encode and decode,
 * conversion to and from QDateTime, day and month helpers, the pinnable clock and settings built
 * from a QLocale. A table of moments on both sides of the epoch runs through every helper, so the
 * helpers must agree on how negative day numbers split into date and time.
 */
#include "DateTimeUtils.h"
#include "FormatSettings.h"
#include "TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The 250 ms give the "zzz" specifier and RecodeMilliSecond something to show.
const TDateTime kMoment = EncodeDateTime(2024, 3, 5, 14, 5, 59, 250); // a Tuesday

struct FormatCase {
    const char *format;
    const char *expected;
};

// "mm" means month except right after an hour specifier, where it means minutes. "c" prints the
// short date plus the long time, quoted text is copied as written, and "/" becomes the settings'
// date separator.
TEST(FormatDateTime, ClassicSpecifiersUnderGermanSettings)
{
    const FormatSettings de = FormatSettings::German();
    const std::vector<FormatCase> cases = {
        {"dd.mm.yyyy", "05.03.2024"},
        {"d.m.yy", "5.3.24"},
        {"ddmmyy", "050324"},
        {"YYYY-mm-dd", "2024-03-05"},
        {"hh:nn:ss", "14:05:59"},
        {"HH:MM:SS", "14:05:59"},   // "m" right after an hour means minutes
        {"hh:mm", "14:05"},         // also across a separator
        {"HH:nn", "14:05"},
        {"dd.mm.YY HH:MM:SS", "05.03.24 14:05:59"},
        {"hh:nn:ss.zzz", "14:05:59.250"},
        {"h:nn ampm", "2:05 PM"},
        {"h:nn am/pm", "2:05 pm"},
        {"h:nn AM/PM", "2:05 PM"},
        {"c", "05.03.2024 14:05:59"},
        {"'Tag' dd", "Tag 05"},
        {"\"mm\" mm", "mm 03"},
        {"dd/mm/yyyy", "05.03.2024"}, // "/" is the date separator
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), kMoment, de), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings)
{
    // ":" and "/" in a format are placeholders replaced from the settings, while a "." stays as it
    // is written.
    FormatSettings fs = FormatSettings::German();
    fs.TimeSeparator = u'.';
    fs.DateSeparator = u'-';
    EXPECT_EQ(FormatDateTime("hh:nn", kMoment, fs), "14.05");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", kMoment, fs), "05-03-2024");
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy", kMoment, fs), "05.03.2024"); // dots are literal
}

TEST(DateTimeToStr, LeavesOutTheTimeAtMidnight)
{
    const FormatSettings de = FormatSettings::German();
    // DateTimeToStr prints only the date when the time part is exactly zero; one second past
    // midnight brings the time back. US settings give a 12-hour clock with PM.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), de), "05.03.2024");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 0, 0, 1), de), "05.03.2024 00:00:01");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 12, 31, 23, 59, 59), FormatSettings::US()),
              "12/31/2024 11:59:59 PM");
}

TEST(EncodeDecode, RoundTripsAndEpoch)
{
    // Day 0 is 30 Dec 1899, so 1 Jan 1900 is day 2. An impossible date such as 30 Feb gives 0
    // rather than rolling into March.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 2, 30), 0.0) << "an impossible day gives no date";
    int y, m, d, h, n, s, ms;
    DecodeDate(kMoment, y, m, d);
    DecodeTime(kMoment, h, n, s, ms);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{2024, 3, 5, 14, 5, 59, 250}));
    // 23:59:59.9996 rounds into the next day instead of a 24th hour
    const QDateTime rounded = DateTimeToQDateTime(EncodeDate(2024, 3, 5) + 0.9999999999);
    EXPECT_EQ(rounded, QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    // The round trip through QDateTime must give back exactly the same double.
    EXPECT_EQ(QDateTimeToDateTime(DateTimeToQDateTime(kMoment)), kMoment);
}

TEST(DateHelpers, WholeDayTimeOfDayAndMonths)
{
    EXPECT_EQ(DateOf(kMoment), EncodeDate(2024, 3, 5));
    EXPECT_NEAR(TimeOf(kMoment), EncodeTime(14, 5, 59, 250), 1e-9);
    // IncMonth moves one month by default and clamps to the last day of the target month: 31 Jan
    // 2024 gives 29 Feb. The time of day is kept.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDateTime(2023, 12, 15, 8, 0, 0), 2), EncodeDateTime(2024, 2, 15, 8, 0, 0));
    // Only the millisecond field is replaced, so 14:05:59.250 becomes 14:05:59.000.
    EXPECT_EQ(RecodeMilliSecond(kMoment, 0), EncodeDateTime(2024, 3, 5, 14, 5, 59));
}

// Before 30 Dec 1899 the day number is negative while the fraction still
// counts the time of day: -1.25 is 29 Dec 1899 06:00. Every helper that
// joins or splits day and time must agree, or a value drifts by a day and
// the double of its time on each round trip.
struct Moment {
    int y, m, d, h, n, s, ms;
    // Empty where the number is not spelled out; only the decode checks apply then.
    std::optional<double> value; // the stored number, where it is worth spelling out
};

// Worked values: 05.05.1850 10:00 is -18136 - 10/24, about -18136.4167. Its integer part -18136 is
// the day and its fraction .4167 is 10 hours, the same rule that makes -1.25 read as 29 Dec 06:00.
const std::vector<Moment> kAcrossTheEpoch = {
    {1, 1, 1, 0, 0, 0, 0, -693593.0},
    {1850, 5, 5, 10, 0, 0, 0, -18136.0 - 10.0 / 24},
    {1850, 5, 5, 23, 59, 59, 999, {}},
    {1899, 11, 30, 18, 30, 0, 0, {}},
    {1899, 12, 28, 12, 0, 0, 0, -2.5},
    {1899, 12, 29, 0, 0, 0, 0, -1.0},
    {1899, 12, 29, 6, 0, 0, 0, -1.25},
    {1899, 12, 30, 0, 0, 0, 0, 0.0},
    {1899, 12, 30, 6, 0, 0, 0, 0.25},
    {1899, 12, 31, 18, 0, 0, 0, 1.75},
    {1900, 1, 1, 12, 0, 0, 0, 2.5},
    {2024, 3, 5, 14, 5, 59, 250, {}},
};

// Gives the moment in the same dd.mm.yyyy hh:nn:ss.zzz pattern the tests pass to FormatDateTime,
// so the texts can be compared directly.
QString Text(const Moment &c)
{
    return QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d.%03d", c.d, c.m, c.y, c.h, c.n, c.s, c.ms);
}

TEST(EncodeDecode, InverseOnBothSidesOfTheEpoch)
{
    const FormatSettings de = FormatSettings::German();
    // For each moment, the test encodes it and checks the stored number when one is given. It then
    // decodes it back field by field, formats it, and converts it to and from QDateTime. It splits
    // and rejoins it with DateOf and TimeOf, and moves it by months against QDate::addMonths.
    for (const Moment &c : kAcrossTheEpoch) {
        const QString text = Text(c);
        SCOPED_TRACE(text.toStdString());
        const TDateTime v = EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms);
        if (c.value) {
            EXPECT_NEAR(v, *c.value, 1e-9);
        }
        int y, m, d, h, n, s, ms;
        DecodeDate(v, y, m, d);
        DecodeTime(v, h, n, s, ms);
        EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{c.y, c.m, c.d, c.h, c.n, c.s, c.ms}));
        EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", v, de), text);

        const QDateTime qt(QDate(c.y, c.m, c.d), QTime(c.h, c.n, c.s, c.ms));
        EXPECT_EQ(DateTimeToQDateTime(v), qt);
        EXPECT_EQ(DateTimeToQDate(v), qt.date());
        EXPECT_EQ(QDateTimeToDateTime(qt), v);

        EXPECT_EQ(DateOf(v), EncodeDate(c.y, c.m, c.d));
        EXPECT_NEAR(TimeOf(v), EncodeTime(c.h, c.n, c.s, c.ms), 1e-9);
        EXPECT_EQ(CombineDateTime(DateOf(v), TimeOf(v)), v);
        EXPECT_EQ(RecodeMilliSecond(v, 0), EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s));
        for (int months : {-1, 1, 2}) {
            const QDate moved = qt.date().addMonths(months);
            // Moving back a month from year 1 leaves the range EncodeDateTime takes, so that case
            // is skipped.
            if (moved.year() < 1)
                continue;
            EXPECT_NEAR(IncMonth(v, months),
                        EncodeDateTime(moved.year(), moved.month(), moved.day(), c.h, c.n, c.s, c.ms), 1e-9)
                << months << " months";
        }
    }
}

TEST(EncodeDecode, TextRoundTripsDoNotDrift)
{
    const FormatSettings de = FormatSettings::German();
    for (const Moment &c : kAcrossTheEpoch) {
        const QString text = Text(c);
        QString current = text;
        // Parses, checks the value and reformats three times. A day or time error before the epoch
        // would build up and show as drift.
        for (int round = 0; round < 3; ++round) {
            const auto value = TryStrToDateTime(current, de);
            ASSERT_TRUE(value.has_value()) << qPrintable(current);
            EXPECT_EQ(*value, EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms)) << qPrintable(current);
            current = FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", *value, de);
        }
        EXPECT_EQ(current, text);
    }
    // A time parsed without seconds before 1900 is printed with ":00" seconds, because
    // DateTimeToStr uses the long time format.
    EXPECT_EQ(DateTimeToStr(*TryStrToDateTime("05.05.1850 10:00", de), de), "05.05.1850 10:00:00");
}

TEST(EncodeDecode, ANegativeFractionAboveMinusOneIsTheEpochDay)
{
    // Day 0 has no sign: -0.25 reads as 30 Dec 1899 06:00, like 0.25.
    EXPECT_EQ(DateTimeToQDateTime(-0.25), QDateTime(QDate(1899, 12, 30), QTime(6, 0)));
    EXPECT_EQ(IncMonth(-0.25), EncodeDateTime(1900, 1, 30, 6, 0, 0));
    // Rounding up to midnight gives the next calendar day before the epoch too.
    EXPECT_EQ(DateTimeToQDateTime(-1.9999999999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(DateTimeToQDateTime(-5.9999999999), QDateTime(QDate(1899, 12, 26), QTime(0, 0)));
}

TEST(Clock, CanBePinned)
{
    {
        // While pin is in scope, Now and Date return the pinned moment; leaving the scope unpins,
        // and Now reads the real clock again.
        PinnedClock pin(kMoment);
        EXPECT_EQ(Now(), kMoment);
        EXPECT_EQ(Date(), EncodeDate(2024, 3, 5));
    }
    EXPECT_FALSE(Clock::IsPinned());
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

struct ParseCase {
    const char *text;
    bool ok;
    // Only compared when the parse is expected to succeed.
    TDateTime expected;
};

TEST(TryStrToDateTime, GermanSettings)
{
    const FormatSettings de = FormatSettings::German();
    // The year comes from the real date, because "05.03." with no year is expected to parse in the
    // current year.
    const int year = QDate::currentDate().year();
    // Two-digit "24" parses as 2024, and a time alone gives a fraction below 1. ISO order, 31 Feb,
    // hour 25, trailing text, empty text and a bare "0" are all rejected.
    const std::vector<ParseCase> cases = {
        {"05.03.2024 14:05:59", true, EncodeDateTime(2024, 3, 5, 14, 5, 59)},
        {"5.3.2024 14:05", true, EncodeDateTime(2024, 3, 5, 14, 5, 0)},
        {"05.03.2024", true, EncodeDate(2024, 3, 5)},
        {"  05.03.2024  ", true, EncodeDate(2024, 3, 5)},
        {"05.03.24", true, EncodeDate(2024, 3, 5)},
        {"05.03.", true, EncodeDate(year, 3, 5)},
        {"14:05:59", true, EncodeTime(14, 5, 59)},
        {"2024-03-05 10:00:00", false, 0},
        {"31.02.2024", false, 0},
        {"05.03.2024 25:00", false, 0},
        {"05.03.2024 14:05 x", false, 0},
        {"", false, 0},
        {"0", false, 0},
    };
    for (const auto &c : cases) {
        const auto result = TryStrToDateTime(QString::fromUtf8(c.text), de);
        EXPECT_EQ(result.has_value(), c.ok) << c.text;
        if (result && c.ok) {
            EXPECT_DOUBLE_EQ(*result, c.expected) << c.text;
        }
    }
}

TEST(TryStrToDateTime, UsSettingsWithAmPm)
{
    const FormatSettings us = FormatSettings::US();
    // Month comes first. 12 AM is midnight and 12 PM is noon. A narrow or plain no-break space
    // before PM is accepted, while hour 13 with PM and a dotted German date are rejected.
    const std::vector<ParseCase> cases = {
        {"3/5/2024 2:05:59 PM", true, EncodeDateTime(2024, 3, 5, 14, 5, 59)},
        {"3/5/2024 12:00:00 AM", true, EncodeDate(2024, 3, 5)},
        {"3/5/2024 12:30:00 PM", true, EncodeDateTime(2024, 3, 5, 12, 30, 0)},
        {"3/5/2024 2:05:59\u202FPM", true, EncodeDateTime(2024, 3, 5, 14, 5, 59)},
        {"3/5/2024 2:05:59\u00A0pm", true, EncodeDateTime(2024, 3, 5, 14, 5, 59)},
        {"3/5/2024 13:05:59 PM", false, 0},
        {"05.03.2024 14:05:59", false, 0},
    };
    for (const auto &c : cases) {
        const auto result = TryStrToDateTime(QString::fromUtf8(c.text), us);
        EXPECT_EQ(result.has_value(), c.ok) << c.text;
        if (result && c.ok) {
            EXPECT_DOUBLE_EQ(*result, c.expected) << c.text;
        }
    }
}

TEST(TryStrToDateTime, ReadsWhatDateTimeToStrWrote)
{
    // Whatever DateTimeToStr writes under each of the four settings, including a date-only value
    // at midnight, must parse back to the same value.
    for (const FormatSettings &fs :
         {FormatSettings::German(), FormatSettings::US(),
          FormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)),
          FormatSettings::FromLocale(QLocale(QLocale::Spanish, QLocale::Spain))}) {
        for (TDateTime value : {EncodeDateTime(2024, 3, 5, 14, 5, 59), EncodeDate(2031, 12, 1),
                                EncodeDateTime(1999, 7, 9, 0, 0, 1)}) {
            const QString text = DateTimeToStr(value, fs);
            const auto back = TryStrToDateTime(text, fs);
            ASSERT_TRUE(back.has_value()) << qPrintable(text);
            EXPECT_DOUBLE_EQ(*back, value) << qPrintable(text);
        }
    }
}

TEST(FormatSettings, FromLocale)
{
    const FormatSettings c = FormatSettings::FromLocale(QLocale::c());
    // The C locale gives "dd/mm/yyyy" with '.' as date separator and ',' as decimal separator.
    EXPECT_EQ(c.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(c.DateSeparator, u'.');
    EXPECT_EQ(c.DecimalSeparator, u',');

    const FormatSettings de = FormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    // The German locale's short date gets a four-digit year, so it prints 2024 instead of 24.
    EXPECT_EQ(FormatDateTime(de.ShortDateFormat, kMoment, de), "05.03.2024") << "two-digit year widened";
    EXPECT_EQ(FormatDateTime(de.LongTimeFormat, kMoment, de), "14:05:59");
    EXPECT_EQ(de.DecimalSeparator, u',');

    const FormatSettings us = FormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // US format has no leading zeros, puts the month first and uses a 12-hour time with PM.
    EXPECT_EQ(FormatDateTime(us.ShortDateFormat, kMoment, us), "3/5/2024");
    EXPECT_EQ(FormatDateTime(us.LongTimeFormat, kMoment, us), "2:05:59 PM");
    EXPECT_EQ(us.DecimalSeparator, u'.');
}

} // namespace
