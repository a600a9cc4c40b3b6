// Small text routines of the classic run time: comparisons that fold only
// the ASCII letters a to z, splitting a text into lines, and UTF-8 decoding
// that keeps every character.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Negative, 0 or positive; a text that is a prefix of the other sorts first.
int CompareText(const QString &a, const QString &b);
bool SameText(const QString &a, const QString &b);

// The lines of a text: a line ends at CR, LF or CR LF, and a break after the
// last line starts no further line.
QStringList SplitLines(const QString &text);

// The text without blanks and control characters (everything up to U+0020)
// at either end.
QString TrimControls(const QString &text);

// UTF-8 bytes of a text (a database value, a field, a name) as the text
// itself, a U+FEFF at its start included: QString::fromUtf8 and the
// QByteArray conversions take that character for a byte-order mark and drop
// it. Only a whole file's start may hold a mark, and its readers skip it.
QString Utf8Text(QByteArrayView utf8);
