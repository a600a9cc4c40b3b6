// The user's date, time and number conventions, taken once from the process
// locale. Formats use the date-time specifiers of DateTimeUtils.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

struct FormatSettings {
    QString ShortDateFormat; // e.g. "dd/mm/yyyy"; "/" stands for DateSeparator
    QString LongTimeFormat;  // e.g. "hh:nn:ss"; ":" stands for TimeSeparator
    QChar DateSeparator;
    QChar TimeSeparator;
    QString TimeAMString;
    QString TimePMString;
    QChar DecimalSeparator;

    // German conventions, used when the locale says nothing (C/POSIX).
    static FormatSettings German();
    // Fixed US conventions ("m/d/yyyy", "h:nn:ss AMPM", ".").
    static FormatSettings US();
    static FormatSettings FromLocale(const QLocale &locale);

    // The process-wide settings; derived from QLocale::system() on first use.
    static FormatSettings Current();
    // Replaces the process-wide settings (start-up and tests).
    static void SetCurrent(const FormatSettings &settings);
};
