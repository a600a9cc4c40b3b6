/*
 * Turns a raw folder listing into entries, line by line: each line is tried as a Unix long listing
 * and then as a Windows listing. Lines that match neither, or that name links, devices, ".", ".."
 * or a path with "/", are dropped. Times are read as UTC and carry how exact the listing gave
 * them: a minute, or a day where only a year is shown. The current time is passed in to place
 * dates that the listing gives without a year.
 */
#include "FtpListing.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace {

int MonthOf(const QString &name)
{
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    // An unknown name gives -1 from indexOf, so it maps to 0; a date with month 0 is invalid and
    // leaves the entry's times unset.
    return int(months.indexOf(name.toLower())) + 1;
}

constexpr int MinuteSecs = 60;
constexpr int DaySecs = 24 * 60 * 60;

// Sets the entry's times from the listed UTC date and time.
void SetListedTime(TListedEntry &entry, const QDate &date, const QTime &time, int precisionSecs)
{
    // An invalid date or time, such as 31 April, leaves the entry's times at their defaults.
    const QDateTime utc(date, time, Qt::UTC);
    if (!utc.isValid())
        return;
    entry.modified = QDateTimeToDateTime(utc);
    entry.modifiedSecs = utc.toSecsSinceEpoch();
    entry.timePrecisionSecs = precisionSecs;
}

// Servers leave the year out for the last half year: the latest year that
// does not put the date into the future (a day of clock skew allowed).
int YearOfRecentDate(int month, int day, const QTime &time, const QDateTime &nowUtc)
{
    // Example: now 10 January 2025 at noon, "Dec 20" gives 2024, because 20 December 2025 lies
    // ahead; "Jan 10 23:00" stays 2025, being within a day.
    int year = nowUtc.date().year();
    if (!QDate(year, month, day).isValid() ||
        QDateTime(QDate(year, month, day), time, Qt::UTC) > nowUtc.addDays(1))
        --year;
    // 29 February: back to the last leap year.
    while (!QDate(year, month, day).isValid() && year > nowUtc.date().year() - 8)
        --year;
    return year;
}

// "drwxr-xr-x 2 owner group 4096 Mar 05 10:22 name" (Unix servers).
std::optional<TListedEntry> ParseUnixLine(const QString &line, const QDateTime &nowUtc)
{
    static const QRegularExpression unixLine(QStringLiteral(
        R"(^([-dlbcps])\S{9}\S*\s+\d+\s+\S+\s+(?:\S+\s+)?(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4})\s(.*)$)"));
    const QRegularExpressionMatch m = unixLine.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    const QChar type = m.captured(1).at(0);
    // Only files and folders make entries; for others the empty entry stops the Windows parse, and
    // ParseListing drops its empty name.
    if (type != u'-' && type != u'd')
        return TListedEntry{}; // links, devices: not listed
    TListedEntry entry;
    entry.name = m.captured(6);
    entry.isDir = type == u'd';
    entry.size = m.captured(2).toLongLong();
    const int month = MonthOf(m.captured(3));
    const int day = m.captured(4).toInt();
    const QString yearOrTime = m.captured(5);
    if (yearOrTime.contains(u':')) {
        // A one-digit hour like "9:05" is padded to "09:05" for the HH:mm format.
        const QTime time =
            QTime::fromString(yearOrTime.rightJustified(5, u'0'), QStringLiteral("HH:mm"));
        SetListedTime(entry, QDate(YearOfRecentDate(month, day, time, nowUtc), month, day), time,
                      MinuteSecs);
    } else {
        // A year instead of a time means midnight with day precision.
        SetListedTime(entry, QDate(yearOrTime.toInt(), month, day), QTime(0, 0), DaySecs);
    }
    return entry;
}

// "03-05-24  10:22AM  <DIR>  name" (Windows servers).
std::optional<TListedEntry> ParseDosLine(const QString &line)
{
    static const QRegularExpression dosLine(QStringLiteral(
        R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.*)$)"));
    const QRegularExpressionMatch m = dosLine.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    // Two-digit years 00 to 69 become 2000s and 70 to 99 1900s: "24" gives 2024.
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString ampm = m.captured(6).toLower();
    // On the 12-hour clock 1PM gives 13, 12AM gives 0 and 12PM stays 12; without AM or PM the hour
    // is read as 24-hour.
    if (ampm == u"pm" && hour < 12)
        hour += 12;
    if (ampm == u"am" && hour == 12)
        hour = 0;
    TListedEntry entry;
    entry.name = m.captured(8);
    entry.isDir = m.captured(7) == u"<DIR>";
    if (!entry.isDir)
        entry.size = m.captured(7).toLongLong();
    // The month comes first, then the day: "03-05-24" gives 5 March 2024.
    SetListedTime(entry, QDate(year, m.captured(1).toInt(), m.captured(2).toInt()),
                  QTime(hour, m.captured(5).toInt()), MinuteSecs);
    return entry;
}

} // namespace

bool IsPlainEntryName(const QString &name)
{
    // Keeps only names of something inside the folder: not empty, not "." or "..", and without
    // "/".
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/');
}

QList<TListedEntry> ParseListing(const QByteArray &listing, const QDateTime &nowUtc)
{
    QList<TListedEntry> entries;
    for (const QByteArray &raw : listing.split('\n')) {
        // Lines are split on newlines with carriage returns removed, so CRLF and LF listings read
        // alike.
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        std::optional<TListedEntry> entry = ParseUnixLine(line, nowUtc);
        if (!entry)
            entry = ParseDosLine(line);
        if (entry && IsPlainEntryName(entry->name))
            entries << *entry;
    }
    return entries;
}
