// Text comparisons of the classic run time: only the ASCII letters a to z
// are folded, every other character compares by its code.
#pragma once

#include <QString>

// Negative, 0 or positive; a text that is a prefix of the other sorts first.
int CompareText(const QString &a, const QString &b);
bool SameText(const QString &a, const QString &b);
