#include "ExchangeFileScanner.h"

#include "TextUtils.h"

#include <QIODevice>
#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

const std::array<QLatin1String, kExchangeColumnCount> kColumnNames = {
    QLatin1String("PilotenName"),
    QLatin1String("Start"),
    QLatin1String("Ende"),
    QLatin1String("Modellbezeichnung"),
    QLatin1String("ModellTypCodes"),
    QLatin1String("MotorTypCodes"),
    QLatin1String("Gewichtsklassen"),
    QLatin1String("Aufstiegsort"),
    QLatin1String("FrequenzCodes"),
    QLatin1String("Kanal"),
    QLatin1String("Notizen"),
    QLatin1String("istFlugleiter"),
    QLatin1String("hatSchulungsnachweis"),
    QLatin1String("Unterschrift"),
};

// Thrown inside a scan: the buffer ends inside the part being scanned; it is
// scanned again from its start once more bytes are read.
struct NeedMore {};
// Thrown inside a scan: the file leaves the plain form here.
struct GiveUp {};

constexpr qsizetype kChunk = 1 << 20;
// The scan holds the whole entry it is in, the token reader only the token
// it is in and the column texts. An entry this large is far beyond any the
// writer gives (a signature picture is some kilobytes); handing it to the
// token reader keeps the scan's memory bounded whatever a file holds.
constexpr qsizetype kMaxHeld = 4 << 20;
// Deeper nesting is no file of the writer's; the full reader takes it.
constexpr int kMaxLevel = 32;
constexpr int kMaxAttributes = 8;

bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Bytes taken in bulk in text and CDATA: printable ASCII, tab and LF, but
// not the markup's "<", "&" and "]".
constexpr std::array<bool, 256> PlainBytes()
{
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[size_t(c)] = c != '<' && c != '&' && c != ']';
    plain[size_t('\t')] = plain[size_t('\n')] = true;
    return plain;
}
constexpr std::array<bool, 256> kPlainBytes = PlainBytes();

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A character the full reader takes in text, in attribute values and as a
// reference, without exception; the rarer ones (C1 controls, noncharacters)
// are left to it. CR is judged by the caller.
bool IsPlainCodePoint(char32_t cp)
{
    if (cp < 0x20)
        return cp == '\t' || cp == '\n' || cp == '\r';
    if (cp < 0x7F)
        return true;
    if (cp < 0xA0)
        return false;
    if (cp >= 0xD800 && cp < 0xE000)
        return false;
    if (cp >= 0xFDD0 && cp < 0xFDF0)
        return false;
    return (cp & 0xFFFE) != 0xFFFE && cp <= 0x10FFFF;
}

void AppendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Text of blanks only is no node for the full reader, blanks beyond ASCII
// included (a no-break space); a U+FEFF is no blank.
bool IsBlankText(const QByteArray &utf8)
{
    bool ascii = true;
    for (const char c : utf8) {
        if (uchar(c) >= 0x80)
            ascii = false;
        else if (!IsBlank(c))
            return false;
    }
    return ascii || Utf8Text(utf8).trimmed().isEmpty();
}

} // namespace

int ExchangeColumnOf(QStringView name)
{
    for (int i = 0; i < kExchangeColumnCount; ++i)
        if (name == kColumnNames[size_t(i)])
            return i;
    return -1;
}

int ExchangeColumnOf(QByteArrayView name)
{
    for (int i = 0; i < kExchangeColumnCount; ++i)
        if (name == QByteArrayView(kColumnNames[size_t(i)].data(), kColumnNames[size_t(i)].size()))
            return i;
    return -1;
}

namespace {

// Scans the buffer from a position; every step that would read past its end
// throws NeedMore, every step outside the plain form throws GiveUp.
class Cursor {
  public:
    Cursor(const char *begin, const char *end) : p(begin), fEnd(end) {}

    const char *p;

    char Peek() const
    {
        if (p == fEnd)
            throw NeedMore();
        return *p;
    }
    bool AtEnd() const { return p == fEnd; }
    void Expect(char c)
    {
        if (Peek() != c)
            throw GiveUp();
        ++p;
    }

    bool StartsWith(QByteArrayView literal) const
    {
        const qsizetype left = fEnd - p;
        if (left < literal.size()) {
            if (std::memcmp(p, literal.data(), size_t(left)) == 0)
                throw NeedMore();
            return false;
        }
        return std::memcmp(p, literal.data(), size_t(literal.size())) == 0;
    }

    bool Blanks()
    {
        const char *start = p;
        while (IsBlank(Peek()))
            ++p;
        return p != start;
    }

    // An ASCII name; one that goes on with other characters (a namespace
    // prefix, letters beyond ASCII) is the full reader's.
    QByteArrayView Name()
    {
        const char *start = p;
        if (!IsNameStart(Peek()))
            throw GiveUp();
        while (IsNameChar(Peek()))
            ++p;
        const char next = Peek();
        if (!IsBlank(next) && next != '/' && next != '>' && next != '=')
            throw GiveUp();
        return QByteArrayView(start, p - start);
    }

    // After the name of a start tag: the attributes (checked, not kept) and
    // the tag's end; true for an empty-element tag.
    bool RestOfStartTag()
    {
        std::array<QByteArrayView, kMaxAttributes> names;
        int count = 0;
        for (;;) {
            const bool blank = Blanks();
            if (Peek() == '>') {
                ++p;
                return false;
            }
            if (Peek() == '/') {
                ++p;
                Expect('>');
                return true;
            }
            if (!blank || count == kMaxAttributes)
                throw GiveUp();
            const QByteArrayView name = Name();
            for (int i = 0; i < count; ++i)
                if (names[size_t(i)] == name)
                    throw GiveUp(); // redefined: not well-formed
            names[size_t(count++)] = name;
            Blanks();
            Expect('=');
            Blanks();
            AttributeValue();
        }
    }

    void AttributeValue()
    {
        const char quote = Peek();
        if (quote != '"' && quote != '\'')
            throw GiveUp();
        ++p;
        for (char c = Peek(); c != quote; c = Peek()) {
            if (c == '<')
                throw GiveUp();
            if (c == '&')
                Reference(nullptr);
            else
                Character(nullptr);
        }
        ++p;
    }

    // After "</": the name of the element being closed.
    void RestOfEndTag(QByteArrayView name)
    {
        if (fEnd - p < name.size() + 1)
            throw NeedMore();
        if (std::memcmp(p, name.data(), size_t(name.size())) != 0)
            throw GiveUp();
        p += name.size();
        Blanks();
        Expect('>');
    }

    // One character, checked and appended to out (when given) with CR LF
    // and a lone CR as LF, as the full reader gives line ends.
    void Character(QByteArray *out)
    {
        const uchar lead = uchar(Peek());
        if (lead < 0x80) {
            if (lead == '\r') {
                ++p;
                if (Peek() == '\n')
                    ++p;
                if (out)
                    *out += '\n';
                return;
            }
            if (!IsPlainCodePoint(lead))
                throw GiveUp();
            ++p;
            if (out)
                *out += char(lead);
            return;
        }
        int length = 0;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            throw GiveUp();
        }
        if (fEnd - p < length)
            throw NeedMore();
        for (int i = 1; i < length; ++i) {
            const uchar next = uchar(p[i]);
            if ((next & 0xC0) != 0x80)
                throw GiveUp();
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kShortest[length] || !IsPlainCodePoint(cp))
            throw GiveUp();
        if (out)
            out->append(p, length);
        p += length;
    }

    // At "&": a predefined entity or a character reference, resolved into
    // out (when given); other entities are the full reader's.
    void Reference(QByteArray *out)
    {
        ++p;
        const char *semicolon = nullptr;
        for (const char *q = p; q < p + 12; ++q) {
            if (q == fEnd)
                throw NeedMore();
            if (*q == ';') {
                semicolon = q;
                break;
            }
        }
        if (!semicolon)
            throw GiveUp();
        const QByteArrayView name(p, semicolon - p);
        char32_t cp = 0;
        if (name == "lt") {
            cp = '<';
        } else if (name == "gt") {
            cp = '>';
        } else if (name == "amp") {
            cp = '&';
        } else if (name == "quot") {
            cp = '"';
        } else if (name == "apos") {
            cp = '\'';
        } else if (name.startsWith('#')) {
            cp = CharacterReference(name.sliced(1));
        } else {
            throw GiveUp();
        }
        if (out)
            AppendUtf8(*out, cp); // a referenced CR stays a CR
        p = semicolon + 1;
    }

    // A text between markup, up to the next "<".
    void Text(QByteArray *out)
    {
        for (char c = Peek(); c != '<'; c = Peek()) {
            if (PlainRun(out))
                continue;
            if (c == '&') {
                Reference(out);
            } else if (c == ']') {
                if (StartsWith("]]>"))
                    throw GiveUp();
                ++p;
                if (out)
                    *out += c;
            } else {
                Character(out);
            }
        }
    }

    // After "<![CDATA[": the section's content up to its "]]>".
    void CData(QByteArray *out)
    {
        for (char c = Peek(); c != ']' || !StartsWith("]]>"); c = Peek()) {
            if (!PlainRun(out))
                Character(out);
        }
        p += 3;
    }

  private:
    // Plain bytes from here on, appended at once; false when there are none.
    bool PlainRun(QByteArray *out)
    {
        const char *start = p;
        while (p != fEnd && kPlainBytes[uchar(*p)])
            ++p;
        if (out && p != start)
            out->append(start, p - start);
        return p != start;
    }

    static char32_t CharacterReference(QByteArrayView digits)
    {
        const bool hex = digits.startsWith('x');
        if (hex)
            digits = digits.sliced(1);
        if (digits.isEmpty() || digits.size() > 7)
            throw GiveUp();
        char32_t cp = 0;
        for (const char d : digits) {
            int value = -1;
            if (d >= '0' && d <= '9')
                value = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                value = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                value = d - 'A' + 10;
            if (value < 0)
                throw GiveUp();
            cp = cp * (hex ? 16 : 10) + char32_t(value);
        }
        if (!IsPlainCodePoint(cp))
            throw GiveUp();
        return cp;
    }

    const char *fEnd;
};

// One child of the root: the texts of its column elements.
class EntryScan {
  public:
    explicit EntryScan(Cursor &cursor) : fCursor(cursor) {}

    // At the "<" of the child's start tag.
    const ScannedTexts &Scan()
    {
        ++fCursor.p;
        const QByteArrayView name = fCursor.Name();
        if (!fCursor.RestOfStartTag())
            Content(1, -1, name);
        return fTexts;
    }

  private:
    // The content of an element at level (the entry 1, its columns 2) up to
    // its end tag; column is the column whose text it adds to, -1 none.
    void Content(int level, int column, QByteArrayView name)
    {
        if (level > kMaxLevel)
            throw GiveUp();
        QByteArray *out = column >= 0 ? &*fTexts[size_t(column)] : nullptr;
        for (;;) {
            if (fCursor.Peek() != '<') {
                Text(out);
            } else if (fCursor.StartsWith("</")) {
                fCursor.p += 2;
                fCursor.RestOfEndTag(name);
                return;
            } else if (fCursor.StartsWith("<![CDATA[")) {
                fCursor.p += 9;
                fCursor.CData(out); // a section counts even when blank
            } else if (fCursor.StartsWith("<!") || fCursor.StartsWith("<?")) {
                throw GiveUp();
            } else {
                Child(level, column);
            }
        }
    }

    void Child(int level, int column)
    {
        ++fCursor.p;
        const QByteArrayView name = fCursor.Name();
        int childColumn = column;
        if (level == 1) {
            // Only the first element of a column's name counts.
            childColumn = ExchangeColumnOf(name);
            if (childColumn >= 0 && fTexts[size_t(childColumn)])
                childColumn = -1;
            if (childColumn >= 0)
                fTexts[size_t(childColumn)].emplace();
        }
        if (!fCursor.RestOfStartTag())
            Content(level + 1, childColumn, name);
    }

    // Text of blanks only adds nothing, as it is no node.
    void Text(QByteArray *out)
    {
        if (!out) {
            fCursor.Text(nullptr);
            return;
        }
        fRun.clear();
        fCursor.Text(&fRun);
        if (!IsBlankText(fRun))
            *out += fRun;
    }

    Cursor &fCursor;
    ScannedTexts fTexts;
    QByteArray fRun;
};

} // namespace

qint64 ExchangeFileScanner::ReadMore(qsizetype keepFrom)
{
    fBuffer.remove(0, keepFrom);
    // At least as much again as is kept, so that an entry larger than a
    // chunk is not scanned anew for every chunk.
    const qsizetype want = std::max(kChunk, fBuffer.size());
    const qsizetype kept = fBuffer.size();
    fBuffer.resize(kept + want);
    const qint64 got = fDevice.read(fBuffer.data() + kept, want);
    fBuffer.resize(kept + std::max<qint64>(got, 0));
    return got;
}

ExchangeFileScanner::Outcome ExchangeFileScanner::Scan(const Sink &sink)
{
    enum class Part { Prolog, Entries, Trailer };
    Part part = Part::Prolog;
    qsizetype mark = 0; // where the part being scanned starts
    if (ReadMore(0) <= 0)
        return Outcome::GaveUp;
    for (;;) {
        Cursor cursor(fBuffer.constData() + mark, fBuffer.constData() + fBuffer.size());
        try {
            if (part == Part::Prolog) {
                for (const QByteArrayView declaration :
                     {QByteArrayView("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
                      QByteArrayView("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")}) {
                    if (cursor.StartsWith(declaration)) {
                        cursor.p += declaration.size();
                        break;
                    }
                }
                cursor.Blanks();
                const QByteArrayView root("<Vantorel>");
                if (!cursor.StartsWith(root))
                    throw GiveUp();
                cursor.p += root.size();
                part = Part::Entries;
            }
            while (part == Part::Entries) {
                mark = cursor.p - fBuffer.constData();
                cursor.Blanks();
                if (cursor.Peek() != '<') // text beside the entries
                    throw GiveUp();
                if (cursor.StartsWith("</")) {
                    cursor.p += 2;
                    cursor.RestOfEndTag("Vantorel");
                    part = Part::Trailer;
                } else if (cursor.StartsWith("<!") || cursor.StartsWith("<?")) {
                    throw GiveUp();
                } else if (!sink(EntryScan(cursor).Scan())) {
                    return Outcome::Stopped;
                }
            }
            // After the root: blanks up to the end of the file.
            for (; !cursor.AtEnd(); ++cursor.p)
                if (!IsBlank(*cursor.p))
                    throw GiveUp();
            const qint64 got = ReadMore(fBuffer.size());
            if (got <= 0)
                return got == 0 ? Outcome::Read : Outcome::GaveUp;
            mark = 0;
        } catch (const NeedMore &) {
            if (fBuffer.size() - mark >= kMaxHeld)
                return Outcome::GaveUp;
            if (ReadMore(mark) <= 0)
                return Outcome::GaveUp; // the file ends inside: not well-formed
            mark = 0;
        } catch (const GiveUp &) {
            return Outcome::GaveUp;
        }
    }
}
