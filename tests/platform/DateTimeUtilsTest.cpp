#include "DateTimeUtils.h"
#include "FormatSettings.h"
#include "TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

const TDateTime kMoment = EncodeDateTime(2024, 3, 5, 14, 5, 59, 250); // a Tuesday

struct FormatCase {
    const char *format;
    const char *expected;
};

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
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), de), "05.03.2024");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 0, 0, 1), de), "05.03.2024 00:00:01");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 12, 31, 23, 59, 59), FormatSettings::US()),
              "12/31/2024 11:59:59 PM");
}

TEST(EncodeDecode, RoundTripsAndEpoch)
{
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
    EXPECT_EQ(QDateTimeToDateTime(DateTimeToQDateTime(kMoment)), kMoment);
}

TEST(DateHelpers, WholeDayTimeOfDayAndMonths)
{
    EXPECT_EQ(DateOf(kMoment), EncodeDate(2024, 3, 5));
    EXPECT_NEAR(TimeOf(kMoment), EncodeTime(14, 5, 59, 250), 1e-9);
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDateTime(2023, 12, 15, 8, 0, 0), 2), EncodeDateTime(2024, 2, 15, 8, 0, 0));
    EXPECT_EQ(RecodeMilliSecond(kMoment, 0), EncodeDateTime(2024, 3, 5, 14, 5, 59));
}

TEST(Clock, CanBePinned)
{
    {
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
    TDateTime expected;
};

TEST(TryStrToDateTime, GermanSettings)
{
    const FormatSettings de = FormatSettings::German();
    const int year = QDate::currentDate().year();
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
    EXPECT_EQ(c.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(c.DateSeparator, u'.');
    EXPECT_EQ(c.DecimalSeparator, u',');

    const FormatSettings de = FormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatDateTime(de.ShortDateFormat, kMoment, de), "05.03.2024") << "two-digit year widened";
    EXPECT_EQ(FormatDateTime(de.LongTimeFormat, kMoment, de), "14:05:59");
    EXPECT_EQ(de.DecimalSeparator, u',');

    const FormatSettings us = FormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatDateTime(us.ShortDateFormat, kMoment, us), "3/5/2024");
    EXPECT_EQ(FormatDateTime(us.LongTimeFormat, kMoment, us), "2:05:59 PM");
    EXPECT_EQ(us.DecimalSeparator, u'.');
}

} // namespace
