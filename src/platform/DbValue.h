// One value as SQLite holds it (NULL, 64-bit integer, float, text, blob) and
// the storage forms of the logbook: date-times as the text
// "YYYY-MM-DD HH:MM:SS" (SQLite's date functions read it), Booleans as 1/0.
// Also the classification of a column by its declared type.
#pragma once

#include "DateTimeUtils.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

enum class DbStorage { Null, Integer, Float, Text, Blob };

// What a column holds, by its declared type: "boolean" a Boolean,
// "timestamp"/"datetime"/"date"/"time" a date-time, "...int..." an integer,
// "text"/"char"/"clob" a text, "blob" a blob, "float"/"double"/"real"/
// "numeric"/"decimal" a float; no declared type (an expression) is Unknown.
enum class DbFieldType { Unknown, Integer, Float, Text, Blob, Boolean, DateTime };

DbFieldType DbFieldTypeOf(const QString &declaredType);

class DbValue {
  public:
    DbValue() = default; // NULL

    static DbValue Integer(qint64 value);
    static DbValue Float(double value);
    static DbValue Text(const QString &value);
    static DbValue Blob(const QByteArray &value);
    // The storage forms: text "YYYY-MM-DD HH:MM:SS" (rounded to whole
    // seconds) and the integer 1 or 0.
    static DbValue DateTime(TDateTime value);
    static DbValue Boolean(bool value);
    // null -> NULL, bool -> 1/0, integers, floats, QString, QByteArray,
    // QDateTime/QDate -> date-time text; anything else as its text.
    static DbValue FromVariant(const QVariant &value);

    DbStorage Storage() const;
    bool IsNull() const { return Storage() == DbStorage::Null; }

    // Readings of the value; nullopt when it has none (a word read as a
    // number, a blob read as a date). NULL and the empty text read as 0,
    // 0.0, date 0 and false.
    std::optional<qint64> ToInteger() const; // floats rounded
    std::optional<double> ToFloat() const;
    // Text "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" (also with "T", and with a zone
    // "Z" or "+HH:MM" after the time), or a number: the forms SQLite's date
    // functions read (see DbTextToDateTime).
    std::optional<TDateTime> ToDateTime() const;
    // Numbers (non-zero is true) and the texts 'true'/'false' in any case.
    std::optional<bool> ToBoolean() const;

    // The plain text of the value: numbers in C form, a blob's bytes as UTF-8.
    QString ToText() const;
    // The bytes of a blob; a text as UTF-8; NULL gives an empty array.
    QByteArray ToBlob() const;
    // By storage class: null QVariant, qlonglong, double, QString, QByteArray.
    QVariant ToVariant() const;

    bool operator==(const DbValue &other) const = default;

  private:
    using Data = std::variant<std::monostate, qint64, double, QString, QByteArray>;
    explicit DbValue(Data data) : fData(std::move(data)) {}
    Data fData;
};

// The stored text of a date-time, "YYYY-MM-DD HH:MM:SS", whole seconds (a
// value in the last second of the year 9999 is never rounded up out of it).
QString DateTimeToDbText(TDateTime value);
// Whether a date-time has a stored text that reads back: a moment of the
// years 1 to 9999. Any other would need a year of more than four digits, or
// a sign, which neither the reader below nor SQLite's date functions take.
bool IsStorableDateTime(TDateTime value);
// The first and the last moment that can be stored: 1 Jan 0001 00:00:00 and
// 31 Dec 9999 23:59:59.
TDateTime FirstStorableDateTime();
TDateTime LastStorableDateTime();
// Reads "YYYY-MM-DD", optionally followed by " " or "T" and "HH:MM",
// ":SS" and ".fff" (fractions of a second) and a zone "Z" or "+HH:MM"/
// "-HH:MM"; or a time "HH:MM[:SS]" alone; or a Julian day number, as SQLite
// reads a number. A text with a zone names a moment and gives this machine's
// local wall-clock time of it; every other text is a wall-clock time as it
// stands (the form the logbook writes).
std::optional<TDateTime> DbTextToDateTime(const QString &text);
// A float as text with up to 15 significant digits and the given decimal
// separator, without exponent for everyday magnitudes.
QString DbFloatToStr(double value, QChar decimalSeparator);
