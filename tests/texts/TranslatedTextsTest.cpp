// Every German text that the sources hand to the translate helpers has its
// row in the text tables; a text without one would stay German in every
// other language. The sources are read from the source tree and searched the
// way a reader of C++ finds string literals: comments, character literals
// and raw strings are told apart, adjacent literals joined, escapes decoded.
#include "SprachenBasisLib.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The calls whose parentheses hold texts to translate: the helpers
// themselves and the marker of texts translated later.
const QStringList kEntryPoints = {QStringLiteral("TranslateStr"), QStringLiteral("TranslateLines"),
                                  QStringLiteral("TRANSLATABLE")};

// line is where a Text token began, so joined literals keep the line of their first part.
struct Token {
    enum Kind { Name, Punct, Text } kind;
    QString text;
    int line;

    // A Punct token holds a single character, so only the first one is compared.
    bool IsPunct(char16_t c) const { return kind == Punct && text.at(0) == c; }
};

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The C++ tokens of a source that matter here: names, punctuation and string
// literals (decoded, adjacent ones joined). Comments, numbers, character
// literals and the rest are passed over.
class Lexer {
  public:
    // fSrc is a reference, so the source string must outlive the Lexer.
    explicit Lexer(const QString &source) : fSrc(source) {}

    // Scans from fPos to the end; a second call on the same Lexer returns no tokens because fPos
    // is already at the end.
    std::vector<Token> Tokens()
    {
        std::vector<Token> tokens;
        while (fPos < fSrc.size()) {
            const QChar c = fSrc.at(fPos);
            // Only LF counts as a line break; a CR is skipped as whitespace.
            if (c == u'\n') {
                ++fLine;
                ++fPos;
            } else if (c.isSpace()) {
                ++fPos;
            } else if (At(u"//")) {
                while (fPos < fSrc.size() && fSrc.at(fPos) != u'\n')
                    ++fPos;
            } else if (At(u"/*")) {
                const qsizetype end = fSrc.indexOf(QStringLiteral("*/"), fPos + 2);
                // A block comment with no end runs to the end of the source; its line breaks are
                // counted so that later tokens keep the right line.
                const qsizetype stop = end < 0 ? fSrc.size() : end + 2;
                fLine += int(QStringView(fSrc).mid(fPos, stop - fPos).count(u'\n'));
                fPos = stop;
            } else if (c.isDigit()) {
                // Digit separators (1'000) are part of the number.
                while (fPos < fSrc.size() && (IsNameChar(fSrc.at(fPos)) || fSrc.at(fPos) == u'.' ||
                                              fSrc.at(fPos) == u'\''))
                    ++fPos;
            } else if (IsNameStart(c)) {
                const qsizetype start = fPos;
                while (fPos < fSrc.size() && IsNameChar(fSrc.at(fPos)))
                    ++fPos;
                const QString name = fSrc.mid(start, fPos - start);
                // A name directly followed by a quote may be a literal prefix such as u8 or LR; an
                // R at its end marks a raw string.
                const bool quoted =
                    fPos < fSrc.size() && (fSrc.at(fPos) == u'"' || fSrc.at(fPos) == u'\'');
                if (quoted && IsLiteralPrefix(name))
                    Literal(tokens, name.endsWith(u'R'));
                else
                    tokens.push_back({Token::Name, name, fLine});
            } else if (c == u'"' || c == u'\'') {
                Literal(tokens, false);
            } else {
                // Any other character is a Punct of its own, so "::" becomes two tokens.
                tokens.push_back({Token::Punct, QString(c), fLine});
                ++fPos;
            }
        }
        return tokens;
    }

  private:
    bool At(const char16_t *text) const { return QStringView(fSrc).mid(fPos).startsWith(text); }

    static bool IsLiteralPrefix(const QString &name)
    {
        static const QStringList prefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
        return prefixes.contains(name);
    }

    // A string or character literal at fPos; a string joins the string just
    // before it.
    void Literal(std::vector<Token> &tokens, bool raw)
    {
        // The line is taken before the body is read, because a raw body may span several lines.
        const int line = fLine;
        const QChar quote = fSrc.at(fPos);
        const QString text = raw ? RawBody() : QuotedBody(quote);
        // Character literals are read only to move past them, then dropped.
        if (quote == u'\'')
            return;
        // Adding to the previous Text token joins adjacent literals; any token between them, even
        // a ')', keeps them apart.
        if (!tokens.empty() && tokens.back().kind == Token::Text)
            tokens.back().text += text;
        else
            tokens.push_back({Token::Text, text, line});
    }

    QString RawBody()
    {
        // fPos is at the opening quote, and the delimiter is whatever lies between it and '('; for
        // example, R"x(...)x" ends at )x".
        const qsizetype open = fSrc.indexOf(u'(', fPos);
        const QString close = u')' + fSrc.mid(fPos + 1, open - fPos - 1) + u'"';
        const qsizetype end = fSrc.indexOf(close, open);
        const QString body = fSrc.mid(open + 1, end - open - 1);
        // Line breaks inside a raw body still count, so later tokens keep the right line.
        fLine += int(body.count(u'\n'));
        fPos = end + close.size();
        return body;
    }

    QString QuotedBody(QChar quote)
    {
        QString text;
        ++fPos;
        while (fPos < fSrc.size() && fSrc.at(fPos) != quote) {
            const QChar c = fSrc.at(fPos++);
            if (c != u'\\') {
                text += c;
                continue;
            }
            const QChar e = fSrc.at(fPos++);
            switch (e.unicode()) {
            case u'n':
                text += u'\n';
                break;
            case u'r':
                text += u'\r';
                break;
            case u't':
                text += u'\t';
                break;
            case u'x':
                text += QChar(Number(16, 2));
                break;
            case u'u':
                text += QChar(Number(16, 4));
                break;
            case u'U': {
                const char32_t codePoint = Number(16, 8);
                text += QString::fromUcs4(&codePoint, 1);
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    // Steps back so the first octal digit is read as part of the number.
                    --fPos;
                    text += QChar(Number(8, 3));
                } else {
                    text += e; // \" \' \\ \?
                }
            }
        }
        // Steps over the closing quote.
        ++fPos;
        return text;
    }

    // Reads at most maxDigits digits in the given base. A character that converts to 0 without
    // being '0' ends the number, so "\x4g" gives 4 and leaves g to be read as text.
    uint Number(int base, int maxDigits)
    {
        uint value = 0;
        for (int i = 0; i < maxDigits && fPos < fSrc.size(); ++i, ++fPos) {
            const int digit = QString(fSrc.at(fPos)).toInt(nullptr, base);
            if (digit == 0 && fSrc.at(fPos) != u'0')
                break;
            value = value * uint(base) + uint(digit);
        }
        return value;
    }

    const QString &fSrc;
    qsizetype fPos = 0;
    int fLine = 1;
};

// CR LF is tried before the single breaks, so each CR LF splits only once.
const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));

struct FoundText {
    int line;
    QString text;
};

// The texts inside the parentheses of every entry point's call, a text of
// several lines as its lines (the way the lines helper looks them up).
std::vector<FoundText> TextsToTranslate(const QString &source)
{
    std::vector<FoundText> found;
    const std::vector<Token> tokens = Lexer(source).Tokens();
    // An entry point counts only when its name is directly followed by '('. A declaration such as
    // TranslateStr(const QString &) matches too, but it holds no Text token.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Name || !kEntryPoints.contains(tokens[i].text) ||
            !tokens[i + 1].IsPunct(u'('))
            continue;
        // Depth counts every kind of bracket from the opening '(' on, and the scan stops when it
        // falls back to 0, so literals after the call's ')' are not taken.
        int depth = 0;
        for (size_t j = i + 1; j < tokens.size(); ++j) {
            const Token &t = tokens[j];
            if (t.IsPunct(u'(') || t.IsPunct(u'[') || t.IsPunct(u'{'))
                ++depth;
            else if (t.IsPunct(u')') || t.IsPunct(u']') || t.IsPunct(u'}'))
                --depth;
            else if (t.kind == Token::Text)
                for (const QString &line : t.text.split(kLineBreak))
                    if (!line.isEmpty() || !t.text.contains(u'\n'))
                        found.push_back({t.line, line});
            if (depth == 0)
                break;
        }
    }
    return found;
}

QStringList Texts(const std::vector<FoundText> &found)
{
    QStringList texts;
    for (const FoundText &f : found)
        texts << f.text;
    return texts;
}

TEST(TranslatedTexts, TheSearchFindsEveryLiteralInTheCallsAndNothingElse)
{
    const struct {
        const char *name;
        const char *source;
        QStringList expected;
    } cases[] = {
        {"a literal", R"(x = TranslateStr(QStringLiteral("Speichern"));)", {"Speichern"}},
        {"both sides of a choice",
         R"(TranslateStr(ok ? QStringLiteral("ja") : QStringLiteral("nein")))",
         {"ja", "nein"}},
        {"adjacent literals are one text",
         "TranslateStr(QStringLiteral(\"Der Server \"\n  \"antwortet nicht.\"))",
         {"Der Server antwortet nicht."}},
        {"escapes are decoded",
         R"(TranslateStr(u"Das Feld \"%1\" enthält \";\" \u00FC"))",
         {QString::fromUtf8("Das Feld \"%1\" enthält \";\" ü")}},
        {"only what stands inside the call",
         R"(TranslateStr(QStringLiteral("%1 MiB")).arg(QStringLiteral("x")) + "y")",
         {"%1 MiB"}},
        {"texts kept in a table are marked",
         R"(const char *t[] = {TRANSLATABLE("Gastpilot"), "kein Text"};)",
         {"Gastpilot"}},
        {"a text of several lines is looked up line by line",
         R"(TranslateLines(QStringLiteral("Erste\r\nZweite\r\n")))",
         {"Erste", "Zweite"}},
        {"comments, characters and raw strings are no calls",
         "// TranslateStr(\"a\")\n/* TranslateStr(\"b\") */ c = '\"'; n = 1'000;\n"
         "r = R\"x(TranslateStr(\"c\"))x\"; TranslateStr(QStringLiteral(\"d\"));",
         {"d"}},
        {"the helper's own declaration holds no text",
         "QString TranslateStr(const QString &text);",
         {}},
    };
    // Each source goes through the same search the real check uses, and only the texts are
    // compared.
    for (const auto &c : cases)
        EXPECT_EQ(Texts(TextsToTranslate(QString::fromUtf8(c.source))), c.expected) << c.name;
}

TEST(TranslatedTexts, EveryTextHandedToTheTranslateHelpersHasARow)
{
    const QString sources = QStringLiteral(VANTOREL_SOURCES);
    // A wrong source root would find no files, so its presence is asserted first.
    ASSERT_TRUE(QFileInfo::exists(sources + QStringLiteral("/texts/SprachenLib.h")))
        << sources.toStdString();
    const TSprachArray german = TSprachValues().DeutscheVorlage();
    // Matches without regard to case, as the text lookups do.
    const auto hasRow = [&german](const QString &text) {
        for (const QString &row : german)
            if (row.compare(text, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };

    QStringList withoutRow;
    bool anyFound = false;
    QDirIterator files(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The table files hold the German texts themselves and are skipped.
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("SprachTabelle")))
            continue; // the tables themselves
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Each file is read as UTF-8 before the search.
        for (const FoundText &f : TextsToTranslate(QString::fromUtf8(file.readAll()))) {
            anyFound = true;
            // Each miss is listed with its path relative to the source root, its line and its
            // text.
            if (!hasRow(f.text))
                withoutRow << QStringLiteral("%1:%2: \"%3\"")
                                  .arg(path.mid(sources.size() + 1))
                                  .arg(f.line)
                                  .arg(f.text);
        }
    }
    // anyFound makes a search that found no text at all fail instead of passing unnoticed.
    EXPECT_TRUE(anyFound) << "no text found in " << sources.toStdString();
    EXPECT_TRUE(withoutRow.isEmpty()) << "texts without a row in the text tables:\n"
                                      << withoutRow.join(u'\n').toStdString();
}

} // namespace
