/*
 * Case-folding comparison, line splitting, trimming and UTF-8 decoding on QString, all working on
 * UTF-16 code units.
 */
#include "TextUtils.h"

namespace {

char16_t AsciiUpper(char16_t c)
{
    // Only a to z change; ä, accented letters and other scripts compare as their raw code units.
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

} // namespace

int CompareText(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = AsciiUpper(a.at(i).unicode());
        const char16_t cb = AsciiUpper(b.at(i).unicode());
        // Example: "abc" against "ABD" folds to C and D, giving -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            // CR LF ends just one line, so "a\r\n\r\nb" gives "a", "" and "b".
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current += c;
        }
    }
    // An empty rest is dropped, so a trailing break adds no line and an empty text gives no lines
    // at all.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

QString TrimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString Utf8Text(QByteArrayView utf8)
{
    static constexpr QByteArrayView kMark("\xEF\xBB\xBF");
    if (!utf8.startsWith(kMark))
        return QString::fromUtf8(utf8);
    // Every U+FEFF before the first other character, then the rest, which
    // does not begin with one.
    qsizetype marks = 0;
    // Example: the bytes EF BB BF EF BB BF 41 give marks 2 and the text U+FEFF U+FEFF A.
    while (utf8.sliced(marks * kMark.size()).startsWith(kMark))
        ++marks;
    QString text(marks, QChar(0xFEFF));
    text += QString::fromUtf8(utf8.sliced(marks * kMark.size()));
    return text;
}
