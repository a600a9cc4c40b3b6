#include "FormatSettings.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace {

QMutex gMutex;
std::optional<FormatSettings> gCurrent;

// First character of a format that is neither a field letter nor a quote.
QChar FirstSeparator(const QString &format, QChar fallback)
{
    for (const QChar c : format) {
        if (!c.isLetter() && c != u'\'' && c != u'"' && !c.isSpace())
            return c;
    }
    return fallback;
}

// Qt date pattern -> our pattern: "M" becomes "m", the separator becomes
// "/", two-digit years are widened to four as desktop systems do.
QString DateFormatFromQt(const QString &qt, QChar sep)
{
    QString out;
    for (int i = 0; i < qt.size();) {
        const QChar c = qt.at(i);
        int n = 1;
        while (i + n < qt.size() && qt.at(i + n) == c)
            ++n;
        if (c == u'd') {
            out += QString(qMin(n, 2), u'd');
        } else if (c == u'M') {
            out += QString(qMin(n, 2), u'm');
        } else if (c == u'y') {
            out += QStringLiteral("yyyy");
        } else if (c == sep) {
            out += u'/';
            n = 1;
        } else {
            out += QString(n, c);
        }
        i += n;
    }
    return out;
}

// Qt time pattern -> our pattern: minutes are "n", AM/PM is "ampm".
QString TimeFormatFromQt(const QString &qt, QChar sep)
{
    QString out;
    for (int i = 0; i < qt.size();) {
        const QChar c = qt.at(i);
        int n = 1;
        while (i + n < qt.size() && qt.at(i + n) == c)
            ++n;
        if (c == u'H' || c == u'h') {
            out += QString(qMin(n, 2), u'h');
        } else if (c == u'm') {
            out += QString(qMin(n, 2), u'n');
        } else if (c == u's') {
            out += QString(qMin(n, 2), u's');
        } else if (c == u'A' || c == u'a') {
            out += QStringLiteral("ampm");
            if (i + n < qt.size() && (qt.at(i + n) == u'P' || qt.at(i + n) == u'p'))
                ++n;
        } else if (c == u't') {
            // time zone names are not part of our long time
        } else if (c == sep) {
            out += u':';
            n = 1;
        } else {
            out += QString(n, c);
        }
        i += n;
    }
    // What held the time zone ("(t)" in some locales) goes with it.
    out.remove(QStringLiteral("()"));
    return out.trimmed();
}

} // namespace

FormatSettings FormatSettings::German()
{
    return {QStringLiteral("dd/mm/yyyy"), QStringLiteral("hh:nn:ss"), u'.', u':',
            QStringLiteral("AM"), QStringLiteral("PM"), u','};
}

FormatSettings FormatSettings::US()
{
    return {QStringLiteral("m/d/yyyy"), QStringLiteral("h:nn:ss ampm"), u'/', u':',
            QStringLiteral("AM"), QStringLiteral("PM"), u'.'};
}

FormatSettings FormatSettings::FromLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return German();
    FormatSettings fs;
    const QString qtDate = locale.dateFormat(QLocale::ShortFormat);
    const QString qtTime = locale.timeFormat(QLocale::LongFormat);
    fs.DateSeparator = FirstSeparator(qtDate, u'/');
    fs.TimeSeparator = FirstSeparator(qtTime, u':');
    fs.ShortDateFormat = DateFormatFromQt(qtDate, fs.DateSeparator);
    fs.LongTimeFormat = TimeFormatFromQt(qtTime, fs.TimeSeparator);
    fs.TimeAMString = locale.amText().isEmpty() ? QStringLiteral("AM") : locale.amText();
    fs.TimePMString = locale.pmText().isEmpty() ? QStringLiteral("PM") : locale.pmText();
    const QString dec = locale.decimalPoint();
    fs.DecimalSeparator = dec.isEmpty() ? u'.' : dec.at(0);
    return fs;
}

FormatSettings FormatSettings::Current()
{
    QMutexLocker lock(&gMutex);
    if (!gCurrent)
        gCurrent = FromLocale(QLocale::system());
    return *gCurrent;
}

void FormatSettings::SetCurrent(const FormatSettings &settings)
{
    QMutexLocker lock(&gMutex);
    gCurrent = settings;
}
