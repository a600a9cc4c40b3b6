// Small text routines of the classic run time: comparisons that fold only
// the ASCII letters a to z, and splitting a text into lines.
#pragma once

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
