#include "DbSql.h"

#include <QRegularExpression>

namespace {

// Length of the quoted part, comment or identifier that starts at pos, or 0
// when none starts there. An unterminated one runs to the end of the text.
qsizetype SkipLength(const QString &sql, qsizetype pos)
{
    const QChar c = sql.at(pos);
    const qsizetype n = sql.size();
    auto until = [&](qsizetype from, QStringView closing) {
        const qsizetype end = sql.indexOf(closing, from);
        return end < 0 ? n - pos : end + closing.size() - pos;
    };
    if (c == u'\'' || c == u'"' || c == u'`') {
        // A doubled quote inside continues the literal.
        qsizetype i = pos + 1;
        while (i < n) {
            if (sql.at(i) == c) {
                if (i + 1 < n && sql.at(i + 1) == c) {
                    i += 2;
                    continue;
                }
                return i + 1 - pos;
            }
            ++i;
        }
        return n - pos;
    }
    if (c == u'[')
        return until(pos + 1, u"]");
    if (c == u'-' && pos + 1 < n && sql.at(pos + 1) == u'-')
        return until(pos + 2, u"\n");
    if (c == u'/' && pos + 1 < n && sql.at(pos + 1) == u'*')
        return until(pos + 2, u"*/");
    return 0;
}

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

namespace DbSql {

QString ExpandDateEscapes(const QString &sql)
{
    static const QRegularExpression escape(
        QStringLiteral(R"(\{[dD]\s+'?(\d{4}-\d{1,2}-\d{1,2})'?\s*\})"));
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size();) {
        if (const qsizetype skip = SkipLength(sql, i)) {
            out += QStringView(sql).mid(i, skip);
            i += skip;
            continue;
        }
        if (sql.at(i) == u'{') {
            const auto m = escape.match(sql, i, QRegularExpression::NormalMatch,
                                        QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                out += QuoteLiteral(m.captured(1));
                i += m.capturedLength();
                continue;
            }
        }
        out += sql.at(i++);
    }
    return out;
}

QStringList ParamNames(const QString &sql)
{
    QStringList names;
    for (qsizetype i = 0; i < sql.size();) {
        if (const qsizetype skip = SkipLength(sql, i)) {
            i += skip;
            continue;
        }
        if (sql.at(i) == u':' && i + 1 < sql.size() && IsNameStart(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < sql.size() && IsNameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
            i = end;
            continue;
        }
        ++i;
    }
    return names;
}

QString QuoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString QuoteLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString BooleanValue(const QString &column)
{
    return QStringLiteral("(case typeof(%1) when 'text' then lower(trim(%1)) in ('true', '1') "
                          "else ifnull(%1 <> 0, 0) end)")
        .arg(column);
}

namespace {

// The days a stored text can name by four digits: a text's own order is
// the days' order only within them.
const QDate kFirstStoredDay(1, 1, 1);
const QDate kLastStoredDay(9999, 12, 31);

bool IsStoredDay(const QDate &day)
{
    return day.isValid() && day >= kFirstStoredDay && day <= kLastStoredDay;
}

QString DateEscape(const QDate &day)
{
    return QStringLiteral("{d ") + day.toString(Qt::ISODate) + u'}';
}

// Where date() can place a stored text on a day in the range, as ranges of
// the text itself. A text beginning with a date lies on that day or, with a
// zone offset, on the day before or after it; date() reads a time alone as
// 1 Jan 2000; numbers (Julian day numbers to date()) sort before every text,
// and "now" and other words after the digits. A bound beyond the years a
// text can name bounds nothing. Empty when nothing bounds the texts.
QString CandidateRanges(const QString &column, const QDate &firstDay, const QDate &endDay)
{
    QStringList dated;
    if (firstDay.isValid() && IsStoredDay(firstDay.addDays(-1)))
        dated << QStringLiteral("%1 >= %2").arg(column, DateEscape(firstDay.addDays(-1)));
    if (endDay.isValid() && IsStoredDay(endDay.addDays(1)))
        dated << QStringLiteral("%1 < %2").arg(column, DateEscape(endDay.addDays(1)));
    if (dated.isEmpty())
        return {};
    QStringList ranges{dated.join(QStringLiteral(" and "))};
    ranges << QStringLiteral("%1 < '0-'").arg(column) << QStringLiteral("%1 >= ':'").arg(column);
    const QDate timeAloneDay(2000, 1, 1);
    if ((!firstDay.isValid() || firstDay <= timeAloneDay) &&
        (!endDay.isValid() || timeAloneDay < endDay)) {
        for (int hour = 0; hour < 24; ++hour) {
            const QString hh = QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
            ranges << QStringLiteral("%1 >= '%2:' and %1 < '%2;'").arg(column, hh);
        }
    }
    return u'(' + ranges.join(QStringLiteral(") or (")) + u')';
}

} // namespace

QString DayText(const QDate &day)
{
    return IsStoredDay(day) ? day.toString(Qt::ISODate) : QString();
}

QString DayRangeCondition(const QString &column, const QDate &firstDay, const QDate &endDay)
{
    if (!firstDay.isValid() && !endDay.isValid())
        return QStringLiteral("1");
    // A range that begins after the last day a text can name, or ends before
    // the first, holds no day; a first day before that bounds nothing.
    if ((firstDay.isValid() && firstDay > kLastStoredDay) ||
        (endDay.isValid() && endDay < kFirstStoredDay))
        return QStringLiteral("0");
    const QDate first = IsStoredDay(firstDay) ? firstDay : QDate();
    QStringList terms;
    const QString candidates = CandidateRanges(column, first, endDay);
    if (!candidates.isEmpty())
        terms << u'(' + candidates + u')';
    // date() writes a day after the year 9999 with five digits, which as
    // text would sort before the others: no range reaches such a day.
    terms << QStringLiteral("length(date(%1)) = 10").arg(column);
    if (first.isValid())
        terms << QStringLiteral("date(%1) >= %2").arg(column, DateEscape(first));
    if (IsStoredDay(endDay))
        terms << QStringLiteral("date(%1) < %2").arg(column, DateEscape(endDay));
    return terms.join(QStringLiteral(" and "));
}

} // namespace DbSql
