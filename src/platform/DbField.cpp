/*
 * Reads and writes one column's value of the current row. Readers ask DbValue for a typed reading
 * and raise SQLITE_MISMATCH, naming field and value, when there is none. AsString and AsVariant
 * first try the reading the column's type suggests, then fall back to the stored form. Every
 * writer goes through Assign, which asks the owner whether writing is allowed before changing the
 * value and setting the modified flag. Load, used by the owner for a value read from a row,
 * replaces the value and clears that flag.
 */
#include "DbField.h"

#include "DbDataSet.h"
#include "DbError.h"
#include "FormatSettings.h"

#include <sqlite3.h>

DbField::DbField(DbDataSet *owner, QString name, QString declaredType)
    : fOwner(owner), fName(std::move(name)), fDeclaredType(std::move(declaredType)),
      fType(DbFieldTypeOf(fDeclaredType))
{
}

void DbField::RaiseMismatch(const char *what) const
{
    // The stored value is named, so that the user can find and mend it; a
    // blob's bytes are no text to show.
    QString value;
    if (fValue.Storage() != DbStorage::Blob) {
        // A longer text is cut to 60 characters plus an ellipsis, so a 200-character value shows
        // its first 60.
        constexpr qsizetype kShown = 60;
        const QString text = fValue.ToText();
        value = QStringLiteral(" \"%1\"").arg(text.size() > kShown ? text.left(kShown) + u'\x2026'
                                                                   : text);
    }
    throw EDatabaseError(SQLITE_MISMATCH,
                         QStringLiteral("Field \"%1\": the value%2 is not a valid %3")
                             .arg(fName, value, QLatin1StringView(what)));
}

// A date-time that no stored text can hold is refused before it is
// written: the row would no longer read back.
void DbField::CheckStorable(TDateTime value) const
{
    if (IsStorableDateTime(value))
        return;
    throw EDatabaseError(
        SQLITE_MISMATCH,
        QStringLiteral(
            "Field \"%1\": the date and time %2 cannot be stored; stored times lie from %3 to %4")
            .arg(fName, DateTimeToStr(value), DateTimeToStr(FirstStorableDateTime()),
                 DateTimeToStr(LastStorableDateTime())));
}

// --- readers ---------------------------------------------------------------

qint64 DbField::AsInteger() const
{
    if (const auto v = fValue.ToInteger())
        return *v;
    // The reading came back empty; RaiseMismatch never returns, so no value follows.
    RaiseMismatch("integer");
}

double DbField::AsFloat() const
{
    if (const auto v = fValue.ToFloat())
        return *v;
    RaiseMismatch("number");
}

TDateTime DbField::AsDateTime() const
{
    if (const auto v = fValue.ToDateTime())
        return *v;
    RaiseMismatch("date and time");
}

bool DbField::AsBoolean() const
{
    if (const auto v = fValue.ToBoolean())
        return *v;
    RaiseMismatch("Boolean");
}

QByteArray DbField::AsBlob() const
{
    return fValue.ToBlob();
}

QString DbField::AsString() const
{
    if (fValue.IsNull())
        return {};
    // Read on each call, so the text follows the format settings in force at that moment.
    const QChar decimal = FormatSettings::Current().DecimalSeparator;
    switch (fType) {
    case DbFieldType::Boolean:
        if (const auto b = fValue.ToBoolean())
            return *b ? QStringLiteral("True") : QStringLiteral("False");
        // A value without the type's reading leaves the switch and is shown by its storage below.
        break;
    case DbFieldType::DateTime:
        if (const auto d = fValue.ToDateTime())
            return DateTimeToStr(*d);
        break;
    case DbFieldType::Float:
        // Text and blob storage are left to the fallback, so a text that is no number is still
        // shown as it stands.
        if (fValue.Storage() != DbStorage::Text && fValue.Storage() != DbStorage::Blob)
            return DbFloatToStr(*fValue.ToFloat(), decimal);
        break;
    default:
        break;
    }
    // A float stored in a column of another type still gets the user's separator; everything else
    // is shown as its plain text.
    if (fValue.Storage() == DbStorage::Float)
        return DbFloatToStr(*fValue.ToFloat(), decimal);
    return fValue.ToText();
}

QVariant DbField::AsVariant() const
{
    if (fValue.IsNull())
        return {};
    switch (fType) {
    case DbFieldType::Boolean:
        if (const auto b = fValue.ToBoolean())
            return *b;
        // Without a Boolean reading the stored form's own variant is returned.
        break;
    case DbFieldType::DateTime:
        if (const auto d = fValue.ToDateTime())
            return DateTimeToQDateTime(*d);
        break;
    default:
        break;
    }
    return fValue.ToVariant();
}

// --- writers ---------------------------------------------------------------

void DbField::Assign(DbValue value)
{
    // A field without owner accepts every write. Otherwise CheckWritable raises before fValue
    // changes, so a refused write leaves value and flag as they were.
    if (fOwner)
        fOwner->CheckWritable(*this);
    fValue = std::move(value);
    fModified = true;
}

void DbField::SetAsInteger(qint64 value)
{
    Assign(DbValue::Integer(value));
}
void DbField::SetAsFloat(double value)
{
    Assign(DbValue::Float(value));
}
void DbField::SetAsDateTime(TDateTime value)
{
    // Checked before Assign, so a date that cannot be stored leaves the field untouched.
    CheckStorable(value);
    Assign(DbValue::DateTime(value));
}
void DbField::SetAsBoolean(bool value)
{
    Assign(DbValue::Boolean(value));
}
void DbField::SetAsString(const QString &value)
{
    Assign(DbValue::Text(value));
}
void DbField::SetAsBlob(const QByteArray &value)
{
    Assign(DbValue::Blob(value));
}
void DbField::SetValue(const QVariant &value)
{
    // Only QDateTime and QDate variants are range-checked; every other type goes to FromVariant
    // directly.
    if (value.typeId() == QMetaType::QDateTime)
        CheckStorable(QDateTimeToDateTime(value.toDateTime()));
    else if (value.typeId() == QMetaType::QDate)
        CheckStorable(QDateToDateTime(value.toDate()));
    Assign(DbValue::FromVariant(value));
}
void DbField::Clear()
{
    Assign(DbValue());
}

void DbField::Load(DbValue value)
{
    // Unlike Assign, no permission is asked and fModified is cleared, as this is the value as
    // read.
    fValue = std::move(value);
    fModified = false;
}
