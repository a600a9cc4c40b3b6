/*
 * Stores a date-time as a double that counts days from a fixed day 0, with the time of day as its
 * fraction, and converts it to and from calendar parts, Qt types and text. Formatting splits the
 * value once into Parts, then walks the specifier string, expanding runs of letters and inserting
 * ShortDateFormat or LongTimeFormat for composite specifiers. Reading scans a date, a time, or
 * both, in the field order the short date format implies. Now and Date return the process-wide
 * pinned moment while Clock::Pin holds one.
 */
#include "DateTimeUtils.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cmath>

namespace {

// 30 Dec 1899, day 0 of the count (a constant: no static initialisation order).
constexpr qint64 kEpochJulianDay = 2415019;

// Process-wide: a pin affects Now and Date on every thread.
std::atomic<bool> gPinned{false};
std::atomic<double> gPinnedMoment{0.0};

struct Parts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 6; // 1 = Monday
};

// A value as its day number and the milliseconds of its time of day. Before
// the epoch the fraction still counts the time of day, away from zero:
// -1.25 is day -1 (29 Dec 1899) at 06:00. A time rounded up to midnight
// belongs to the next day on both sides.
struct DayAndTime {
    qint64 day = 0;
    qint64 msec = 0;
};

constexpr qint64 kMSecsPerDay = 86400000;

DayAndTime SplitDay(TDateTime value)
{
    // NaN or infinity gives day 0 at midnight instead of an undefined cast.
    if (!std::isfinite(value))
        return {};
    const double whole = std::trunc(value);
    DayAndTime result{static_cast<qint64>(whole), std::llround(std::fabs(value - whole) * MSecsPerDay)};
    // Rounding to whole milliseconds can reach a full day: 2.9999999999 gives 86400000 ms, so it
    // becomes day 3 at 00:00:00.000.
    if (result.msec >= kMSecsPerDay) {
        result.msec -= kMSecsPerDay;
        result.day += 1;
    }
    return result;
}

// The day and the time of day as calendar values, without any time zone: a
// date-time of the logbook is a wall-clock reading, valid also at an hour
// that a change to summer time skips.
Parts Split(TDateTime value)
{
    const DayAndTime split = SplitDay(value);
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + split.day);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(split.msec));
    Parts p;
    p.year = date.year();
    p.month = date.month();
    p.day = date.day();
    p.dayOfWeek = date.dayOfWeek();
    p.hour = time.hour();
    p.minute = time.minute();
    p.second = time.second();
    p.msec = time.msec();
    return p;
}

QString Pad(int value, int width)
{
    // Pads with zeros to at least width digits without cutting: Pad(7, 2) is "07", and Pad(2005,
    // 2) stays "2005".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

int RunLength(const QString &format, int pos)
{
    const QChar c = format.at(pos).toUpper();
    int n = 1;
    while (pos + n < format.size() && format.at(pos + n).toUpper() == c)
        ++n;
    return n;
}

bool StartsWithCI(const QString &text, int pos, QLatin1StringView what)
{
    return text.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// An am/pm specifier later in the format switches hours to the 12-hour clock,
// unless another hour specifier comes first.
bool Uses12Hour(const QString &format, int pos)
{
    for (int i = pos; i < format.size(); ++i) {
        const QChar c = format.at(i).toUpper();
        // The first H or A after the hour run decides. An A that starts none of the three forms
        // means 24 hours, so in "hh h am/pm" only the second run uses the 12-hour clock.
        if (c == u'H')
            return false;
        if (c == u'A')
            return StartsWithCI(format, i, QLatin1StringView("am/pm")) ||
                   StartsWithCI(format, i, QLatin1StringView("a/p")) ||
                   StartsWithCI(format, i, QLatin1StringView("ampm"));
    }
    return false;
}

// Keeps the letter case of the specifier for "am/pm" and "a/p".
QString CaseLike(const QString &spec, const QString &text)
{
    // Only the first letter counts: "AM/PM" gives "PM", and "am/PM" gives "pm".
    return spec.at(0).isUpper() ? text.toUpper() : text.toLower();
}

void AppendFormat(QString &out, const QString &format, const Parts &p, const FormatSettings &fs,
                  int depth);

void AppendSpecifier(QString &out, const QString &format, int &i, QChar &lastToken,
                     const Parts &p, const FormatSettings &fs, int depth)
{
    const QChar raw = format.at(i);
    QChar token = raw.toUpper();
    const int count = RunLength(format, i);
    if (token.isLetter()) {
        // An M run right after an hour specifier means minutes, so "hh:mm" prints the minute.
        // Separators and quoted text between the two do not reset lastToken, but any other letter
        // does.
        if (token == u'M' && lastToken == u'H')
            token = u'N';
        lastToken = token;
    }
    const QLocale locale = QLocale::system();
    switch (token.unicode()) {
    case 'Y':
        // One or two y give the year modulo 100; three or more give the four-digit year.
        out += count <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
        i += count;
        return;
    case 'M':
        // One m prints the bare month and two pad it. Three give the system locale's short month
        // name, and more give the long name.
        if (count <= 2)
            out += count == 1 ? QString::number(p.month) : Pad(p.month, 2);
        else
            out += locale.monthName(p.month, count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        i += count;
        return;
    case 'D':
        // d and dd print the day number, ddd and dddd the locale's day name, and five or more the
        // whole short date format. The depth limit stops a ShortDateFormat that contains ddddd or
        // c from recursing without end.
        if (count <= 2)
            out += count == 1 ? QString::number(p.day) : Pad(p.day, 2);
        else if (count <= 4)
            out += locale.dayName(p.dayOfWeek, count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        else if (depth < 2)
            AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
        i += count;
        return;
    case 'H': {
        int hour = p.hour;
        if (Uses12Hour(format, i + count)) {
            hour %= 12;
            if (hour == 0)
                hour = 12;
        }
        out += count == 1 ? QString::number(hour) : Pad(hour, 2);
        // At most two letters are consumed, so in "hhh" the third h starts a new hour specifier.
        i += qMin(count, 2);
        return;
    }
    case 'N':
        out += count == 1 ? QString::number(p.minute) : Pad(p.minute, 2);
        i += qMin(count, 2);
        return;
    case 'S':
        out += count == 1 ? QString::number(p.second) : Pad(p.second, 2);
        i += qMin(count, 2);
        return;
    case 'Z':
        // Milliseconds pad to three digits for any run of two or more: 5 ms prints as "005".
        out += count == 1 ? QString::number(p.msec) : Pad(p.msec, 3);
        i += qMin(count, 3);
        return;
    case 'T':
        if (depth < 2)
            AppendFormat(out, count == 1 ? QStringLiteral("hh:nn") : fs.LongTimeFormat, p, fs,
                         depth + 1);
        i += qMin(count, 2);
        return;
    case 'C':
        if (depth < 2) {
            AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
            // The time part follows only when the value has a time of day, so midnight prints as
            // the date alone.
            if (p.hour || p.minute || p.second || p.msec) {
                out += u' ';
                AppendFormat(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
        }
        i += 1;
        return;
    case 'A':
        if (StartsWithCI(format, i, QLatin1StringView("am/pm"))) {
            out += CaseLike(format.mid(i, 1), p.hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
            i += 5;
        } else if (StartsWithCI(format, i, QLatin1StringView("a/p"))) {
            out += CaseLike(format.mid(i, 1), p.hour < 12 ? QStringLiteral("a") : QStringLiteral("p"));
            i += 3;
        } else if (StartsWithCI(format, i, QLatin1StringView("ampm"))) {
            out += p.hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
        } else {
            out += raw;
            i += 1;
        }
        return;
    default:
        out += raw;
        i += 1;
        return;
    }
}

void AppendFormat(QString &out, const QString &format, const Parts &p, const FormatSettings &fs,
                  int depth)
{
    // lastToken starts empty for each nested format, so an hour in the outer text never turns an M
    // of ShortDateFormat into minutes.
    QChar lastToken;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'"' || c == u'\'') {
            const int end = format.indexOf(c, i + 1);
            // Quoted text is copied without its quotes; an unclosed quote runs to the end of the
            // format.
            const int stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
        } else if (c == u'/') {
            out += fs.DateSeparator;
            ++i;
        } else if (c == u':') {
            out += fs.TimeSeparator;
            ++i;
        } else if (c.isLetter() && c.unicode() < 128) {
            AppendSpecifier(out, format, i, lastToken, p, fs, depth);
        } else {
            out += c;
            ++i;
        }
    }
}

// --- reading -------------------------------------------------------------

class Scanner {
public:
    explicit Scanner(const QString &text) : fText(text) {}

    void SkipBlanks()
    {
        while (fPos < fText.size() && IsBlank(fText.at(fPos)))
            ++fPos;
    }
    bool AtEnd() const { return fPos >= fText.size(); }
    int Pos() const { return fPos; }
    void SetPos(int pos) { fPos = pos; }

    // Digits, returning the value and how many digits were read.
    bool Number(int &value, int &digits)
    {
        digits = 0;
        value = 0;
        // Reading stops after nine digits, so the int value cannot overflow; any further digits
        // are left for the next step.
        while (fPos < fText.size() && fText.at(fPos).isDigit() && digits < 9) {
            value = value * 10 + fText.at(fPos).digitValue();
            ++fPos;
            ++digits;
        }
        return digits > 0;
    }

    bool Char(QChar c)
    {
        if (fPos < fText.size() && fText.at(fPos) == c) {
            ++fPos;
            return true;
        }
        return false;
    }

    bool Word(const QString &word)
    {
        // An empty word never matches, so an empty TimeAMString or TimePMString cannot match
        // everywhere.
        if (word.isEmpty())
            return false;
        if (fText.mid(fPos, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
            fPos += word.size();
            return true;
        }
        return false;
    }

    static bool IsBlank(QChar c) { return c.isSpace() || c == QChar(0x202F) || c == QChar(0x00A0); }

private:
    const QString &fText;
    int fPos = 0;
};

enum class DateOrder { DMY, MDY, YMD };

DateOrder OrderOf(const QString &shortDateFormat)
{
    QString order;
    for (const QChar c : shortDateFormat) {
        const QChar u = c.toUpper();
        // Collects the first D, M and Y in order of appearance: "dd.MM.yyyy" gives DMY and
        // "yyyy-MM-dd" gives YMD. A format that starts with neither Y nor M, including an empty
        // one, counts as DMY.
        if ((u == u'D' || u == u'M' || u == u'Y') && !order.contains(u))
            order += u;
    }
    if (order.startsWith(u'Y'))
        return DateOrder::YMD;
    if (order.startsWith(u'M'))
        return DateOrder::MDY;
    return DateOrder::DMY;
}

int WidenYear(int year, int digits)
{
    // Three or more digits are taken literally, so "099" is year 99.
    if (digits > 2)
        return year;
    // Two-digit years fall into the 100 years around the current one.
    int base = QDate::currentDate().year() - 50;
    // Places the year in the hundred years starting at base: with base 1970, 69 becomes 2069 and
    // 70 becomes 1970.
    int widened = year + base / 100 * 100;
    if (widened < base)
        widened += 100;
    return widened;
}

std::optional<TDateTime> ScanDate(Scanner &s, const FormatSettings &fs)
{
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    if (!s.Number(n[0], digits[0]))
        return std::nullopt;
    count = 1;
    // Reads at most three numbers joined by DateSeparator; any other character ends the date part.
    while (count < 3 && s.Char(fs.DateSeparator)) {
        if (!s.Number(n[count], digits[count])) {
            if (count < 2)
                return std::nullopt;
            break; // a trailing separator, as in "05.03."
        }
        ++count;
    }
    if (count < 2)
        return std::nullopt;
    int y = 0, m = 0, d = 0, yDigits = 4;
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    // Day and month alone take the current year, in the order of the format. For YMD the month
    // comes first, as for MDY.
    if (count == 2) {
        y = QDate::currentDate().year();
        if (order == DateOrder::MDY || order == DateOrder::YMD) {
            m = n[0];
            d = n[1];
        } else {
            d = n[0];
            m = n[1];
        }
    } else {
        switch (order) {
        case DateOrder::DMY: d = n[0]; m = n[1]; y = n[2]; yDigits = digits[2]; break;
        case DateOrder::MDY: m = n[0]; d = n[1]; y = n[2]; yDigits = digits[2]; break;
        case DateOrder::YMD: y = n[0]; m = n[1]; d = n[2]; yDigits = digits[0]; break;
        }
        y = WidenYear(y, yDigits);
    }
    // Impossible dates, such as day 31 in a 30-day month, fail here instead of rolling over.
    return TryEncodeDate(y, m, d);
}

// 0 = none, 1 = AM, 2 = PM
int ScanAmPm(Scanner &s, const FormatSettings &fs)
{
    // The settings' strings are tried before the English "AM" and "PM", all without regard to
    // case.
    if (s.Word(fs.TimeAMString) || s.Word(QStringLiteral("AM")))
        return 1;
    if (s.Word(fs.TimePMString) || s.Word(QStringLiteral("PM")))
        return 2;
    return 0;
}

std::optional<TDateTime> ScanTime(Scanner &s, const FormatSettings &fs)
{
    // The am/pm word may come before or after the time.
    int ampm = ScanAmPm(s, fs);
    if (ampm)
        s.SkipBlanks();
    int h = 0, m = 0, sec = 0, ms = 0, digits = 0;
    if (!s.Number(h, digits))
        return std::nullopt;
    if (s.Char(fs.TimeSeparator)) {
        if (!s.Number(m, digits))
            return std::nullopt;
        if (s.Char(fs.TimeSeparator)) {
            if (!s.Number(sec, digits))
                return std::nullopt;
            if (s.Char(fs.DecimalSeparator) || s.Char(u'.')) {
                if (!s.Number(ms, digits))
                    return std::nullopt;
            }
        }
    } else if (!ampm) {
        // Hours alone count only with an am/pm word: "5 PM" is 17:00, while a bare "5" is
        // rejected.
        return std::nullopt; // a lone number is no time
    }
    if (!ampm) {
        s.SkipBlanks();
        ampm = ScanAmPm(s, fs);
    }
    if (ampm) {
        // On the 12-hour clock the hour must be 1 to 12; 12 AM becomes 0 and 12 PM stays 12.
        if (h < 1 || h > 12)
            return std::nullopt;
        if (ampm == 1 && h == 12)
            h = 0;
        else if (ampm == 2 && h != 12)
            h += 12;
    }
    return TryEncodeTime(h, m, sec, ms);
}

} // namespace

// --- clock -----------------------------------------------------------------

void Clock::Pin(TDateTime moment)
{
    // The moment is stored before the flag, so a reader that sees the flag never reads an older
    // moment.
    gPinnedMoment = moment;
    gPinned = true;
}

void Clock::Unpin() { gPinned = false; }

bool Clock::IsPinned() { return gPinned; }

TDateTime Now()
{
    if (gPinned)
        return gPinnedMoment;
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date() { return DateOf(Now()); }

// --- encode / decode -------------------------------------------------------

std::optional<TDateTime> TryEncodeDate(int year, int month, int day)
{
    // Accepts years 1 to 9999 only, and QDate::isValid rejects bad months and days, leap years
    // included. The result is a whole day number: two days after day 0 gives 2.0.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return static_cast<TDateTime>(QDate(year, month, day).toJulianDay() - kEpochJulianDay);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return std::nullopt;
    // The result is a fraction of a day: 06:00:00.000 is 21600000 / 86400000 = 0.25. Second 60 is
    // rejected.
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
}

TDateTime EncodeDate(int year, int month, int day)
{
    // Invalid input becomes 0.0, which looks the same as day 0 or midnight; callers that must tell
    // them apart use the Try forms.
    return TryEncodeDate(year, month, day).value_or(0.0);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    return TryEncodeTime(hour, minute, second, msec).value_or(0.0);
}

TDateTime CombineDateTime(TDateTime day, TDateTime time)
{
    const double whole = std::trunc(day);
    const double fraction = std::fabs(time - std::trunc(time));
    // The sign of the day decides how the time joins it, the rule that SplitDay reverses: day -1
    // with 0.25 gives -1.25, and day 3 gives 3.25. Only the day's whole part and the time's
    // fraction are used, and -0.0 counts as non-negative.
    return whole >= 0 ? whole + fraction : whole - fraction;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    const Parts p = Split(value);
    year = p.year;
    month = p.month;
    day = p.day;
}

void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec)
{
    const Parts p = Split(value);
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    msec = p.msec;
}

// Truncates toward zero, matching SplitDay: -1.25 is day -1, and both -0.5 and 0.5 are day 0, so
// SameDay treats them alike.
TDateTime DateOf(TDateTime value) { return std::trunc(value); }

// The time of day is always non-negative: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime IncMonth(TDateTime value, int months)
{
    const QDate d = DateTimeToQDate(value).addMonths(months); // clamps the day
    return CombineDateTime(QDateToDateTime(d), TimeOf(value));
}

TDateTime RecodeMilliSecond(TDateTime value, int msec)
{
    DayAndTime split = SplitDay(value);
    // Keeps the whole seconds and replaces the milliseconds, clamped to 0..999: 45123 ms with msec
    // 500 becomes 45500.
    split.msec = split.msec / 1000 * 1000 + qBound(0, msec, 999);
    return CombineDateTime(static_cast<double>(split.day), split.msec / MSecsPerDay);
}

bool SameDay(TDateTime a, TDateTime b) { return DateOf(a) == DateOf(b); }

// --- Qt conversions --------------------------------------------------------

QDate DateTimeToQDate(TDateTime value)
{
    return QDate::fromJulianDay(kEpochJulianDay + SplitDay(value).day);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    const DayAndTime split = SplitDay(value);
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + split.day);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(split.msec)));
}

TDateTime QDateTimeToDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0.0;
    // Converting to local time first means a value given in UTC or another zone is stored as the
    // local wall-clock reading.
    const QDateTime local = value.toLocalTime();
    return CombineDateTime(QDateToDateTime(local.date()),
                           local.time().msecsSinceStartOfDay() / MSecsPerDay);
}

TDateTime QDateToDateTime(const QDate &date)
{
    return date.isValid() ? static_cast<double>(date.toJulianDay() - kEpochJulianDay) : 0.0;
}

// --- formatting ------------------------------------------------------------

QString FormatDateTime(const QString &format, TDateTime value, const FormatSettings &fs)
{
    QString out;
    // An empty format falls back to "c": the short date, plus the time of day when there is one.
    AppendFormat(out, format.isEmpty() ? QStringLiteral("c") : format, Split(value), fs, 0);
    return out;
}

QString DateTimeToStr(TDateTime value, const FormatSettings &fs)
{
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

QString DateToStr(TDateTime value, const FormatSettings &fs)
{
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const FormatSettings &fs)
{
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

// --- reading ---------------------------------------------------------------

std::optional<TDateTime> TryStrToDateTime(const QString &text, const FormatSettings &fs)
{
    const QString trimmed = text.trimmed();
    Scanner s(trimmed);
    s.SkipBlanks();
    std::optional<TDateTime> result;
    // A date may stand alone or be followed by a time. Otherwise the scan restarts from the
    // beginning as a time alone, because ScanDate may already have consumed digits: with a '.'
    // date separator, "14:30" fails as a date after reading 14 and is then read as a time.
    if (auto date = ScanDate(s, fs)) {
        s.SkipBlanks();
        if (s.AtEnd())
            return date;
        auto time = ScanTime(s, fs);
        if (!time)
            return std::nullopt;
        result = CombineDateTime(*date, *time);
    } else {
        s.SetPos(0);
        result = ScanTime(s, fs);
    }
    s.SkipBlanks();
    // Any text left after the recognised parts rejects the whole input.
    if (!result || !s.AtEnd())
        return std::nullopt;
    return result;
}

std::optional<TDateTime> TryStrToDate(const QString &text, const FormatSettings &fs)
{
    const QString trimmed = text.trimmed();
    Scanner s(trimmed);
    auto date = ScanDate(s, fs);
    s.SkipBlanks();
    if (!date || !s.AtEnd())
        return std::nullopt;
    return date;
}
