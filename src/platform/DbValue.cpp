#include "DbValue.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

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
    return ToFloat();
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
        return QString::fromUtf8(*b);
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

QString DateTimeToDbText(TDateTime value)
{
    if (!std::isfinite(value))
        value = 0.0;
    qint64 days = static_cast<qint64>(std::trunc(value));
    qint64 secs = std::llround(std::fabs(value - std::trunc(value)) * kSecsPerDay);
    if (secs >= kSecsPerDay) { // rounding reached midnight: the next calendar day
        secs -= kSecsPerDay;
        days += 1;
    }
    const QDate date = QDate::fromJulianDay(kEpochJulianDay + days);
    return Pad(date.year(), 4) + u'-' + Pad(date.month(), 2) + u'-' + Pad(date.day(), 2) + u' ' +
           Pad(secs / 3600, 2) + u':' + Pad(secs / 60 % 60, 2) + u':' + Pad(secs % 60, 2);
}

std::optional<TDateTime> DbTextToDateTime(const QString &text)
{
    static const QRegularExpression dateTime(QStringLiteral(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?(?:[ T]*(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*$)"));
    const auto m = dateTime.match(text);
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(4) == 0))
        return std::nullopt;
    qint64 days = 0;
    if (m.capturedLength(1) > 0) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid())
            return std::nullopt;
        days = date.toJulianDay() - kEpochJulianDay;
    }
    double fraction = 0.0;
    if (m.capturedLength(4) > 0) {
        const int hour = m.captured(4).toInt();
        const int minute = m.captured(5).toInt();
        const int second = m.captured(6).toInt();
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        const int msec = m.capturedLength(7) > 0
                             ? qRound((QStringLiteral("0.") + m.captured(7)).toDouble() * 1000)
                             : 0;
        fraction =
            (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + qMin(msec, 999)) / MSecsPerDay;
    }
    return Combine(days, fraction);
}

QString DbFloatToStr(double value, QChar decimalSeparator)
{
    QString text = QString::number(value, 'g', 15);
    if (decimalSeparator != u'.')
        text.replace(u'.', decimalSeparator);
    return text;
}
