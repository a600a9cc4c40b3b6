// Small helpers for the SQL texts of the database access layer: the date
// escape "{d YYYY-MM-DD}", the named parameters (":Name") of a statement and
// the quoting of identifiers and text literals.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace DbSql {

// Replaces every date escape "{d 2024-05-31}" (also "{d '2024-05-31'}")
// outside quoted text, identifiers and comments by the literal '2024-05-31'.
// An escape that is not a date is left as it is (SQLite then reports it).
QString ExpandDateEscapes(const QString &sql);

// The names of the ":Name" parameters of the text, without the colon, each
// once (compared without regard to case), in the order of first appearance.
// Quoted text, quoted identifiers and comments are skipped.
QStringList ParamNames(const QString &sql);

// "name" with inner double quotes doubled.
QString QuoteIdentifier(const QString &name);
// 'text' with inner single quotes doubled.
QString QuoteLiteral(const QString &text);

// An SQL expression that reads a Boolean column as 1 or 0 the way the layer
// does: 1/0, the texts 'true'/'false' in any case (the column default of
// this SQLite version), NULL as 0. Comparing a bound Boolean with it matches
// every stored form.
QString BooleanValue(const QString &column);

// A day as a stored date-time text begins with it, "YYYY-MM-DD"; empty for
// a day before the year 1 or after the year 9999, which four digits cannot
// name.
QString DayText(const QDate &day);

// The rows whose date-time column lies on a day from firstDay up to, not
// including, endDay (either may be null: no bound), exactly as
// "date(column) >= firstDay and date(column) < endDay" selects them, but in a
// form the index on the column serves. Date-times are stored as text
// "YYYY-MM-DD HH:MM:SS", so a half-open range on the text finds them; the
// date() test stays on the few rows the range yields, so that other stored
// forms (with "T", fractions, a zone offset, a time alone, numbers) are
// selected as date() reads them. The days go in as date escapes. Any days
// may be given: an endDay after the year 9999 (the day after 31 Dec 9999)
// takes in every day up to that year's end, a firstDay before the year 1
// every day from its beginning. A text that date() places after the year
// 9999 (its last hours with a zone offset) lies in no range.
QString DayRangeCondition(const QString &column, const QDate &firstDay, const QDate &endDay);

} // namespace DbSql
