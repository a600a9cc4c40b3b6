// The Windows "ANSI" code page 1252 that peers on Windows write and read,
// converted with iconv; and a strict UTF-8 test.
#pragma once

#include <QByteArray>
#include <QString>

namespace AnsiCodec {

// Every byte maps to a character; the five bytes cp1252 leaves undefined
// become the C1 control characters of the same value, as Windows does.
QString Decode(const QByteArray &bytes);

// Characters cp1252 cannot hold become '?'; *lossless tells whether that
// happened (nullptr when the caller does not care).
QByteArray Encode(const QString &text, bool *lossless = nullptr);

// True when every character of the text exists in cp1252.
bool CanEncode(const QString &text);

// Strict UTF-8: no invalid or overlong sequences, no surrogates.
bool IsValidUtf8(const QByteArray &bytes);

// A text file's bytes as the program reads its text files: strict UTF-8 (a
// byte-order mark is not part of the text), else the whole file in cp1252,
// the code page in which peers and hand edits on Windows write them.
QString DecodeUtf8OrAnsi(const QByteArray &bytes);

} // namespace AnsiCodec
