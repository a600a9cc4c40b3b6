#include "DbValue.h"

#include "TextUtils.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {

// 30 Dec 1899, day 0 of the date-time count.
constexpr qint64 kEpochJulianDay = 2415019;
constexpr qint64 kSecsPerDay = 86400;

QString Pad(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

TDateTime Combine(qint64 days, double fraction)
{
    return days >= 0 ? days + fraction : days - fraction;
}

bool IsBlankText(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A number read as a date the way SQLite's date functions read it: a Julian
// day number from 0 to the end of year 9999 (day 2415018.5 began on
// 30 Dec 1899 at midnight), without any time zone.
std::optional<TDateTime> JulianDayToDateTime(double julianDay)
{
    if (!(julianDay >= 0.0 && julianDay < 5373484.5))
        return std::nullopt;
    constexpr qint64 msecsPerDay = kSecsPerDay * 1000;
    const qint64 msecs = std::llround((julianDay - 2415018.5) * double(msecsPerDay));
    qint64 days = msecs / msecsPerDay;
    if (msecs % msecsPerDay < 0)
        --days;
    return Combine(days, double(msecs - days * msecsPerDay) / double(msecsPerDay));
}

} // namespace

DbFieldType DbFieldTypeOf(const QString &declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.isEmpty())
        return DbFieldType::Unknown;
    if (t.contains(u"BOOL"))
        return DbFieldType::Boolean;
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return DbFieldType::DateTime;
    if (t.contains(u"INT"))
        return DbFieldType::Integer;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return DbFieldType::Text;
    if (t.contains(u"BLOB"))
        return DbFieldType::Blob;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB") || t.contains(u"NUM") ||
        t.contains(u"DEC"))
        return DbFieldType::Float;
    return DbFieldType::Unknown;
}

// --- construction ----------------------------------------------------------

DbValue DbValue::Integer(qint64 value)
{
    return DbValue(Data(value));
}
DbValue DbValue::Float(double value)
{
    return DbValue(Data(value));
}
DbValue DbValue::Text(const QString &value)
{
    return DbValue(Data(value));
}
DbValue DbValue::Blob(const QByteArray &value)
{
    return DbValue(Data(value));
}
DbValue DbValue::DateTime(TDateTime value)
{
    return Text(DateTimeToDbText(value));
}
DbValue DbValue::Boolean(bool value)
{
    return Integer(value ? 1 : 0);
}

DbValue DbValue::FromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Integer(static_cast<qint64>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return Float(value.toDouble());
    case QMetaType::QByteArray:
        return Blob(value.toByteArray());
    case QMetaType::QDateTime:
        return DateTime(QDateTimeToDateTime(value.toDateTime()));
    case QMetaType::QDate:
        return DateTime(QDateToDateTime(value.toDate()));
    default:
        return Text(value.toString());
    }
}

DbStorage DbValue::Storage() const
{
    switch (fData.index()) {
    case 1:
        return DbStorage::Integer;
    case 2:
        return DbStorage::Float;
    case 3:
        return DbStorage::Text;
    case 4:
        return DbStorage::Blob;
    default:
        return DbStorage::Null;
    }
}

// --- readings --------------------------------------------------------------

std::optional<qint64> DbValue::ToInteger() const
{
    if (const auto *i = std::get_if<qint64>(&fData))
        return *i;
    if (const auto *d = std::get_if<double>(&fData))
        return std::isfinite(*d) ? std::optional<qint64>(std::llround(*d)) : std::nullopt;
    if (const auto *s = std::get_if<QString>(&fData)) {
        if (IsBlankText(*s))
            return 0;
        bool ok = false;
        const qint64 i = s->trimmed().toLongLong(&ok);
        if (ok)
            return i;
        if (const auto d = ToFloat(); d && std::isfinite(*d))
            return std::llround(*d);
        if (const auto b = ToBoolean())
            return *b ? 1 : 0;
        return std::nullopt;
    }
    if (IsNull())
        return 0;
    return std::nullopt;
}

std::optional<double> DbValue::ToFloat() const
{
    if (const auto *i = std::get_if<qint64>(&fData))
        return static_cast<double>(*i);
    if (const auto *d = std::get_if<double>(&fData))
        return *d;
    if (const auto *s = std::get_if<QString>(&fData)) {
        if (IsBlankText(*s))
            return 0.0;
        bool ok = false;
        const double d = s->trimmed().toDouble(&ok); // C form, as SQLite writes it
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    if (IsNull())
        return 0.0;
    return std::nullopt;
}

std::optional<TDateTime> DbValue::ToDateTime() const
{
    if (const auto *s = std::get_if<QString>(&fData))
        return IsBlankText(*s) ? std::optional<TDateTime>(0.0) : DbTextToDateTime(*s);
    if (std::holds_alternative<QByteArray>(fData))
        return std::nullopt;
    if (IsNull())
        return 0.0;
    return JulianDayToDateTime(*ToFloat());
}

std::optional<bool> DbValue::ToBoolean() const
{
    if (const auto *s = std::get_if<QString>(&fData)) {
        const QString t = s->trimmed();
        if (t.isEmpty() || t.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        if (t.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok ? std::optional<bool>(d != 0.0) : std::nullopt;
    }
    if (std::holds_alternative<QByteArray>(fData))
        return std::nullopt;
    return ToFloat().value_or(0.0) != 0.0;
}

QString DbValue::ToText() const
{
    if (const auto *i = std::get_if<qint64>(&fData))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&fData))
        return DbFloatToStr(*d, u'.');
    if (const auto *s = std::get_if<QString>(&fData))
        return *s;
    if (const auto *b = std::get_if<QByteArray>(&fData))
        return Utf8Text(*b);
    return {};
}

QByteArray DbValue::ToBlob() const
{
    if (const auto *b = std::get_if<QByteArray>(&fData))
        return *b;
    if (IsNull())
        return {};
    return ToText().toUtf8();
}

QVariant DbValue::ToVariant() const
{
    if (const auto *i = std::get_if<qint64>(&fData))
        return QVariant::fromValue<qlonglong>(*i);
    if (const auto *d = std::get_if<double>(&fData))
        return *d;
    if (const auto *s = std::get_if<QString>(&fData))
        return *s;
    if (const auto *b = std::get_if<QByteArray>(&fData))
        return *b;
    return {};
}

// --- storage forms ---------------------------------------------------------

namespace {

// The first and the last day a stored text names with its four digits of
// the year: 1 Jan 0001 and 31 Dec 9999, counted from 30 Dec 1899.
constexpr qint64 kFirstStoredDay = -693593;
constexpr qint64 kLastStoredDay = 2958465;

// A value as it is stored: its day and its second of the day, rounded to
// the second. A time rounded up to midnight belongs to the next calendar
// day, except in the last second of the year 9999, which stays where it is:
// no text could name the day after it.
struct StoredMoment {
    qint64 days = 0;
    qint64 secs = 0;
};

StoredMoment ToStoredMoment(TDateTime value)
{
    if (!std::isfinite(value))
        value = 0.0;
    StoredMoment moment{static_cast<qint64>(std::trunc(value)),
                        std::llround(std::fabs(value - std::trunc(value)) * kSecsPerDay)};
    if (moment.secs >= kSecsPerDay) {
        if (moment.days == kLastStoredDay) {
            moment.secs = kSecsPerDay - 1;
        } else {
            moment.secs -= kSecsPerDay;
            moment.days += 1;
        }
    }
    return moment;
}

} // namespace

bool IsStorableDateTime(TDateTime value)
{
    // Far outside the span before any day is counted: no integer overflow.
    if (!std::isfinite(value) || value < kFirstStoredDay - 2 || value > kLastStoredDay + 2)
        return false;
    const qint64 days = ToStoredMoment(value).days;
    return days >= kFirstStoredDay && days <= kLastStoredDay;
}

TDateTime FirstStorableDateTime()
{
    return static_cast<TDateTime>(kFirstStoredDay);
}

TDateTime LastStorableDateTime()
{
    return static_cast<TDateTime>(kLastStoredDay) + double(kSecsPerDay - 1) / kSecsPerDay;
}

QString DateTimeToDbText(TDateTime value)
{
    const auto [days, secs] = ToStoredMoment(value);
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
    const int year = date.year();
    if (year < 0 || year > 9999)
        return Pad(year, 4) + u'-' + Pad(date.month(), 2) + u'-' + Pad(date.day(), 2) + u' ' +
               Pad(secs / 3600, 2) + u':' + Pad(secs / 60 % 60, 2) + u':' + Pad(secs % 60, 2);
    // Digit by digit into one buffer: every row an import or an edit saves
    // has two of these, and every duplicate check one more.
    char16_t text[] = u"0000-00-00 00:00:00";
    const auto put = [&text](int at, qint64 value, int width) {
        for (int i = at + width - 1; i >= at; --i, value /= 10)
            text[i] = char16_t(u'0' + value % 10);
    };
    put(0, year, 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    put(11, secs / 3600, 2);
    put(14, secs / 60 % 60, 2);
    put(17, secs % 60, 2);
    return QString::fromUtf16(text, 19);
}

namespace {

// A reader of the stored date-time texts, by hand: it runs for every date
// value an export writes.
class StoredTextReader {
  public:
    explicit StoredTextReader(const QString &text) : fText(text) {}

    std::optional<TDateTime> Read()
    {
        SkipBlanks();
        const qsizetype start = fPos;
        // A date "YYYY-M[M]-D[D]"; a day of two digits that leaves no valid
        // rest is tried with its first digit alone.
        int year = 0, month = 0, day = 0;
        qsizetype afterMonth = -1;
        if (Digits(4, 4, year) && Char(u'-') && Digits(1, 2, month) && Char(u'-'))
            afterMonth = fPos;
        if (afterMonth >= 0) {
            for (const int dayDigits : {2, 1}) {
                fPos = afterMonth;
                if (!Digits(dayDigits, dayDigits, day))
                    continue;
                if (const auto time = TimeAndEnd(true))
                    return WithDate(year, month, day, *time);
            }
            return std::nullopt;
        }
        fPos = start;
        const qsizetype timeStart = fPos;
        if (const auto time = TimeAndEnd(false); time && fPos > timeStart && !time->offsetMinutes)
            return time->fraction;
        return JulianDayNumber();
    }

  private:
    // The time of day read after a date, and the zone it was written in:
    // none for the logbook's own wall-clock texts, else the minutes ahead of
    // UTC ("Z" gives 0).
    struct TimeOfDay {
        double fraction = 0;
        std::optional<int> offsetMinutes;
    };

    // A text with a zone names a moment: it becomes this machine's wall-clock
    // time of that moment, the form every other stored text has.
    static std::optional<TDateTime> WithDate(int year, int month, int day, const TimeOfDay &time)
    {
        const QDate date(year, month, day);
        if (!date.isValid())
            return std::nullopt;
        const qint64 days = date.toJulianDay() - kEpochJulianDay;
        if (!time.offsetMinutes)
            return Combine(days, time.fraction);
        const QTime clock =
            QTime::fromMSecsSinceStartOfDay(int(std::llround(time.fraction * MSecsPerDay)));
        return QDateTimeToDateTime(
            QDateTime(date, clock, Qt::OffsetFromUTC, *time.offsetMinutes * 60));
    }

    // The optional time ("[ T]*H[H]:MM[:SS[.f...]]"), after it an optional
    // zone ("Z" or "+HH:MM"/"-HH:MM", blanks before it allowed), and the end
    // of the text. Without a date the time is required.
    std::optional<TimeOfDay> TimeAndEnd(bool timeOptional)
    {
        const qsizetype beforeTime = fPos;
        while (fPos < fText.size() && (fText.at(fPos) == u' ' || fText.at(fPos) == u'T'))
            ++fPos;
        TimeOfDay time;
        if (const auto fraction = Time()) {
            time.fraction = *fraction;
            time.offsetMinutes = Zone();
        } else {
            if (!timeOptional)
                return std::nullopt;
            fPos = beforeTime;
        }
        SkipBlanks();
        if (fPos != fText.size())
            return std::nullopt;
        return time;
    }

    // "Z" or "z" (UTC), or a sign and "HH:MM" with hours up to 14; nothing
    // read when there is none.
    std::optional<int> Zone()
    {
        const qsizetype before = fPos;
        SkipBlanks();
        if (Char(u'Z') || Char(u'z'))
            return 0;
        const int sign = Char(u'+') ? 1 : Char(u'-') ? -1 : 0;
        int hours = 0, minutes = 0;
        if (sign != 0 && Digits(2, 2, hours) && Char(u':') && Digits(2, 2, minutes) &&
            hours <= 14 && minutes <= 59)
            return sign * (hours * 60 + minutes);
        fPos = before;
        return std::nullopt;
    }

    // A number alone is a Julian day number, as SQLite's date functions read
    // it: day 2415018.5 began 30 Dec 1899. No time zone applies.
    std::optional<TDateTime> JulianDayNumber() const
    {
        bool ok = false;
        const double julianDay = fText.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return JulianDayToDateTime(julianDay);
    }

    std::optional<double> Time()
    {
        int hour = 0, minute = 0, second = 0;
        if (!Digits(1, 2, hour) || !Char(u':') || !Digits(2, 2, minute))
            return std::nullopt;
        int msec = 0;
        const qsizetype beforeSeconds = fPos;
        if (Char(u':') && Digits(2, 2, second)) {
            const qsizetype beforeFraction = fPos;
            if ((Char(u'.') || Char(u',')) && fPos < fText.size() && IsDigit(fText.at(fPos))) {
                const qsizetype first = fPos;
                while (fPos < fText.size() && IsDigit(fText.at(fPos)))
                    ++fPos;
                msec = qRound((QStringLiteral("0.") + fText.mid(first, fPos - first)).toDouble() * 1000);
            } else {
                fPos = beforeFraction;
            }
        } else {
            fPos = beforeSeconds;
            second = 0;
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + qMin(msec, 999)) / MSecsPerDay;
    }

    static bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // Between min and max digits, as many as there are.
    bool Digits(int min, int max, int &value)
    {
        value = 0;
        int count = 0;
        while (count < max && fPos < fText.size() && IsDigit(fText.at(fPos))) {
            value = value * 10 + (fText.at(fPos).unicode() - u'0');
            ++fPos;
            ++count;
        }
        return count >= min;
    }

    bool Char(QChar c)
    {
        if (fPos < fText.size() && fText.at(fPos) == c) {
            ++fPos;
            return true;
        }
        return false;
    }

    void SkipBlanks()
    {
        while (fPos < fText.size() && IsAsciiBlank(fText.at(fPos)))
            ++fPos;
    }

    static bool IsAsciiBlank(QChar c)
    {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
    }

    const QString &fText;
    qsizetype fPos = 0;
};

} // namespace

std::optional<TDateTime> DbTextToDateTime(const QString &text)
{
    return StoredTextReader(text).Read();
}

QString DbFloatToStr(double value, QChar decimalSeparator)
{
    QString text = QString::number(value, 'g', 15);
    if (decimalSeparator != u'.')
        text.replace(u'.', decimalSeparator);
    return text;
}
