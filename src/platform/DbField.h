// A column of a table object's or query's current row (DbField) and a named
// parameter of a query (DbParam): typed readers, writers and the default
// text of a value as the user's format settings show it.
#pragma once

#include "DateTimeUtils.h"
#include "DbValue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class DbDataSet;

class DbField {
  public:
    DbField(DbDataSet *owner, QString name, QString declaredType);

    // The column name as the result reports it, and its declared type ("" for
    // an expression) with the classification of DbFieldTypeOf.
    const QString &FieldName() const { return fName; }
    const QString &DeclaredType() const { return fDeclaredType; }
    DbFieldType DataType() const { return fType; }
    bool IsBlob() const { return fType == DbFieldType::Blob; }
    bool IsBoolean() const { return fType == DbFieldType::Boolean; }

    const DbValue &Value() const { return fValue; }
    bool IsNull() const { return fValue.IsNull(); }

    // Readers: NULL gives 0, 0.0, 0 (no date), false and an empty array. A
    // value without such a reading (a word read as an integer) raises
    // EDatabaseError (SQLITE_MISMATCH) naming the column.
    qint64 AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBlob() const;
    // The default text of the value by the column's type: integers in
    // decimal, floats with the user's decimal separator, date-times by
    // DateTimeToStr, Booleans "True"/"False", texts as they are, NULL "".
    // A stored value that does not fit the type is shown as its plain text.
    QString AsString() const;
    // The value typed by the column: null for NULL, bool for a Boolean,
    // QDateTime for a date-time, qlonglong, double, QString or QByteArray.
    QVariant AsVariant() const;

    // Writers, only while the table object edits or appends a row (else
    // EDatabaseError). Storage forms: date-time as text
    // "YYYY-MM-DD HH:MM:SS", Boolean as 1/0. A date-time outside the years 1
    // to 9999 (IsStorableDateTime) raises EDatabaseError (SQLITE_MISMATCH)
    // and leaves the field as it was.
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);
    void SetAsString(const QString &value);
    void SetAsBlob(const QByteArray &value);
    void SetValue(const QVariant &value); // by DbValue::FromVariant
    void Clear();                         // NULL

    // For the owner: the value read from the database, and the change flag.
    void Load(DbValue value);
    bool IsModified() const { return fModified; }
    void ResetModified() { fModified = false; }

  private:
    void Assign(DbValue value);
    [[noreturn]] void RaiseMismatch(const char *what) const;
    void CheckStorable(TDateTime value) const;

    DbDataSet *fOwner;
    QString fName;
    QString fDeclaredType;
    DbFieldType fType;
    DbValue fValue;
    bool fModified = false;
};

// A named parameter (":Start") of a query; unset until a value is given.
class DbParam {
  public:
    explicit DbParam(QString name) : fName(std::move(name)) {}

    const QString &Name() const { return fName; }
    const DbValue &Value() const { return fValue; }
    bool IsSet() const { return fSet; }

    void SetAsInteger(qint64 value) { Set(DbValue::Integer(value)); }
    void SetAsFloat(double value) { Set(DbValue::Float(value)); }
    void SetAsDateTime(TDateTime value) { Set(DbValue::DateTime(value)); }
    void SetAsBoolean(bool value) { Set(DbValue::Boolean(value)); }
    void SetAsString(const QString &value) { Set(DbValue::Text(value)); }
    void SetAsBlob(const QByteArray &value) { Set(DbValue::Blob(value)); }
    void SetValue(const QVariant &value) { Set(DbValue::FromVariant(value)); }
    void Clear() { Set(DbValue()); } // NULL

  private:
    void Set(DbValue value)
    {
        fValue = std::move(value);
        fSet = true;
    }

    QString fName;
    DbValue fValue;
    bool fSet = false;
};
