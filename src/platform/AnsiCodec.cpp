/*
 * Converts between QString and Windows code page 1252 through iconv, decoding the upper 128 bytes
 * from a table built once and encoding one character at a time. It also chooses between strict
 * UTF-8 and cp1252 for text files. Decode and Encode treat the five undefined bytes the same way,
 * so such a byte decodes to the control character of its value and encodes back to that byte.
 */
#include "AnsiCodec.h"

#include "TextUtils.h"

#include <QList>
#include <QStringDecoder>

#include <array>
#include <iconv.h>
#include <memory>

namespace {

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle Open(const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure with (iconv_t)-1, not null; turning that into an empty handle
    // lets callers test only the handle.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return IconvHandle(cd);
}

bool IsUndefinedCp1252(unsigned char b)
{
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Converts one character (given as UTF-32) to cp1252; false when it has no byte.
bool EncodeChar(iconv_t cd, char32_t ch, char &out)
{
    if (ch < 0x80) {
        out = static_cast<char>(ch);
        return true;
    }
    // A C1 character whose value is one of the undefined bytes goes back to that byte, the inverse
    // of Decode, so such text survives a round trip.
    if (ch <= 0xFF && IsUndefinedCp1252(static_cast<unsigned char>(ch))) {
        out = static_cast<char>(ch);
        return true;
    }
    char32_t in = ch;
    char *inPtr = reinterpret_cast<char *>(&in);
    size_t inLeft = sizeof(in);
    std::array<char, 8> buf{};
    char *outPtr = buf.data();
    size_t outLeft = buf.size();
    // Resets the descriptor's state before each character, because one descriptor serves a whole
    // text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return false;
    // Only output of exactly one byte counts; anything else is treated as not representable.
    if (buf.size() - outLeft != 1)
        return false;
    out = buf[0];
    return true;
}

} // namespace

namespace AnsiCodec {

QString Decode(const QByteArray &bytes)
{
    // The upper half of the code page, looked up once.
    static const std::array<char16_t, 128> upper = [] {
        std::array<char16_t, 128> table{};
        IconvHandle cd = Open("UTF-32LE", "CP1252");
        for (int i = 0; i < 128; ++i) {
            const auto b = static_cast<unsigned char>(0x80 + i);
            // The byte's own value is the default. It stays for the undefined bytes, when iconv
            // could not be opened, when conversion fails, or when the result would not fit one
            // UTF-16 unit.
            table[i] = b;
            if (!cd || IsUndefinedCp1252(b))
                continue;
            char in = static_cast<char>(b);
            char *inPtr = &in;
            size_t inLeft = 1;
            char32_t out = 0;
            char *outPtr = reinterpret_cast<char *>(&out);
            size_t outLeft = sizeof(out);
            if (iconv(static_cast<iconv_t>(cd.get()), &inPtr, &inLeft, &outPtr, &outLeft) !=
                    static_cast<size_t>(-1) && out <= 0xFFFF)
                table[i] = static_cast<char16_t>(out);
        }
        return table;
    }();
    // One byte gives one UTF-16 unit, so the string is sized to the byte count and filled in
    // place.
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = b < 0x80 ? QChar(b) : QChar(upper[b - 0x80]);
    }
    return result;
}

// ASCII, most of any text, goes straight through; iconv is opened only
// when a character beyond it turns up (long exports encode piece by piece).
QByteArray Encode(const QString &text, bool *lossless)
{
    // Each UTF-16 unit gives at most one byte, and a surrogate pair gives one byte for two units,
    // so text.size() bounds the output before truncation.
    QByteArray result(text.size(), Qt::Uninitialized);
    char *out = result.data();
    qsizetype length = 0;
    IconvHandle cd;
    bool opened = false;
    bool allKept = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            out[length++] = static_cast<char>(unit);
            continue;
        }
        char32_t ch = unit;
        // A valid pair becomes one code point. A lone surrogate becomes U+FFFD, which cp1252
        // lacks, so it ends as '?' and clears the lossless flag.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ch = QChar::surrogateToUcs4(unit, text.at(++i).unicode());
        else if (QChar::isSurrogate(unit))
            ch = QChar::ReplacementCharacter;
        if (!opened) {
            cd = Open("CP1252", "UTF-32LE");
            opened = true;
        }
        char byte = '?';
        if (!cd || !EncodeChar(static_cast<iconv_t>(cd.get()), ch, byte)) {
            byte = '?';
            allKept = false;
        }
        out[length++] = byte;
    }
    result.truncate(length);
    if (lossless)
        *lossless = allKept;
    return result;
}

bool CanEncode(const QString &text)
{
    bool lossless = false;
    Encode(text, &lossless);
    return lossless;
}

bool IsValidUtf8(const QByteArray &bytes)
{
    // The decoded text is discarded; only whether the decoder met an invalid sequence matters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString DecodeUtf8OrAnsi(const QByteArray &bytes)
{
    if (IsValidUtf8(bytes)) {
        // One mark, the file's own; a U+FEFF after it is the text's.
        const QByteArrayView bom("\xEF\xBB\xBF");
        const QByteArrayView text(bytes);
        return Utf8Text(text.startsWith(bom) ? text.sliced(bom.size()) : text);
    }
    return Decode(bytes);
}

} // namespace AnsiCodec
