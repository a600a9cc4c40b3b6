// Date-time values as the logbook counts them: days since 30 Dec 1899 as a
// double, the fraction being the time of day (local time); 0 means no date.
// The helpers follow the classic desktop run time, including its format
// specifiers, so that stored texts and file names stay as peers expect.
#pragma once

#include "FormatSettings.h"

#include <QDateTime>
#include <QString>

#include <optional>

using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;

// Wall clock behind Now and Date; tests pin it to a fixed moment.
namespace Clock {
void Pin(TDateTime moment);
void Unpin();
bool IsPinned();
} // namespace Clock

TDateTime Now();
TDateTime Date(); // today at midnight

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec = 0);
// The day of `day` with the time of day of `time`. Before the epoch the time
// counts away from zero, so that -1.25 is 29 Dec 1899 06:00, and encoding and
// decoding stay inverse on both sides of it.
TDateTime CombineDateTime(TDateTime day, TDateTime time);
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);

TDateTime DateOf(TDateTime value); // the whole day
TDateTime TimeOf(TDateTime value); // the time of day
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime RecodeMilliSecond(TDateTime value, int msec);
bool SameDay(TDateTime a, TDateTime b);

QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &value); // converted to local time
QDate DateTimeToQDate(TDateTime value);
TDateTime QDateToDateTime(const QDate &date);

// Formats with the classic specifiers: d dd ddd dddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz am/pm a/p ampm c t tt ddddd, "/" (date separator),
// ":" (time separator) and quoted literals. Specifiers ignore case; an "m"
// right after an hour specifier means minutes.
QString FormatDateTime(const QString &format, TDateTime value,
                       const FormatSettings &fs = FormatSettings::Current());
// Short date, a blank and the long time; the time is left out at midnight.
QString DateTimeToStr(TDateTime value, const FormatSettings &fs = FormatSettings::Current());
QString DateToStr(TDateTime value, const FormatSettings &fs = FormatSettings::Current());
QString TimeToStr(TDateTime value, const FormatSettings &fs = FormatSettings::Current());

// Reads a date, a time or a date and time written in the given settings
// (day/month/year order of the short date format, its separators, AM/PM).
std::optional<TDateTime> TryStrToDateTime(const QString &text,
                                          const FormatSettings &fs = FormatSettings::Current());
std::optional<TDateTime> TryStrToDate(const QString &text,
                                      const FormatSettings &fs = FormatSettings::Current());
