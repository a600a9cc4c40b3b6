/*
 * Tests AnsiCodec. It converts between QString and Windows-1252 bytes, reports whether an encode
 * lost characters, checks bytes as strict UTF-8, and reads file bytes as UTF-8 when they are valid
 * and as cp1252 otherwise. The last case shows that a single invalid byte makes the whole input,
 * BOM bytes included, decode as cp1252.
 */
#include "AnsiCodec.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiCodec, DecodesTheWholeCodePage)
{
    EXPECT_EQ(AnsiCodec::Decode("\x80\x84\x9F\xC4\xD6\xDC\xDF\xE4\xF6\xFC"),
              QString::fromUtf8("€„ŸÄÖÜßäöü"));
    // The five undefined bytes become the control characters of their value.
    EXPECT_EQ(AnsiCodec::Decode("\x81\x8D\x8F\x90\x9D"),
              QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
}

// Bytes 1 to 255 must decode and re-encode unchanged, including the five undefined ones, with the
// lossless flag left true.
TEST(AnsiCodec, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // The flag starts false, so the test proves Encode sets it to true.
    bool lossless = false;
    EXPECT_EQ(AnsiCodec::Encode(AnsiCodec::Decode(all), &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(AnsiCodec, CharactersOutsideTheCodePageAreMarked)
{
    // The flag starts true, so the test proves Encode clears it. Each character with no cp1252
    // byte becomes '?', and the rest of the text still encodes.
    bool lossless = true;
    EXPECT_EQ(AnsiCodec::Encode(QString::fromUtf8("Łódź €5"), &lossless), QByteArray("?\xF3" "d? \x80" "5"));
    EXPECT_FALSE(lossless);
    EXPECT_TRUE(AnsiCodec::CanEncode(QString::fromUtf8("Grüße, „Zitat“ – 5 €")));
    EXPECT_FALSE(AnsiCodec::CanEncode(QString::fromUtf8("\U0001F681")));
}

TEST(AnsiCodec, StrictUtf8)
{
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"plain", true},
        {"Gr\xC3\xBC\xC3\x9F" "e", true},
        {"\xEF\xBB\xBFmit BOM", true},
        {"Gr\xFC\xDF" "e", false},         // cp1252 umlauts
        {"\xC0\xAF", false},               // overlong
        {"\xED\xA0\x80", false},           // surrogate
        {"abc\xE2\x82", false},            // cut sequence
        {"", true},
    };
    // Failures print the bytes as hex because most of them are not printable.
    for (const auto &c : cases)
        EXPECT_EQ(AnsiCodec::IsValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}

// A text file's byte-order mark is no part of its text; a U+FEFF after it
// (or anywhere else) is.
TEST(AnsiCodec, OnlyTheFilesOwnByteOrderMarkGoes)
{
    const QString feff(QChar(0xFEFF));
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBFWiese", QStringLiteral("Wiese")},
        {"\xEF\xBB\xBF\xEF\xBB\xBFWiese", feff + QStringLiteral("Wiese")},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF", feff + feff},
        {"\xEF\xBB\xBF", QString()},
        {"Wiese;\xEF\xBB\xBFHang", QStringLiteral("Wiese;") + feff + QStringLiteral("Hang")},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xFC", QStringLiteral("ï»¿ï»¿ü")}, // cp1252 throughout
    };
    // Only one leading BOM is removed: a second leading BOM and one in mid-text stay as U+FEFF,
    // and a lone BOM gives an empty string.
    for (const auto &c : cases)
        EXPECT_EQ(AnsiCodec::DecodeUtf8OrAnsi(c.bytes), c.text) << c.bytes.toHex().constData();
}

} // namespace
