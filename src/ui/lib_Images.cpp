/*
 * Encodes a stream, read whole from its start, or a byte array as Base64 in 76-character lines
 * joined by CR LF.
 */
#include "lib_Images.h"

#include <QIODevice>

namespace {
constexpr int kBase64LineLength = 76;
}

QString StreamToBase64(QIODevice &stream)
{
    stream.seek(0);
    return StreamToBase64(stream.readAll());
}

QString StreamToBase64(const QByteArray &data)
{
    const QByteArray base64 = data.toBase64();
    QByteArray text;
    // Room for one CR LF per full line: 200 Base64 characters reserve 2 breaks (4 bytes), enough
    // for lines of 76, 76 and 48.
    text.reserve(base64.size() + base64.size() / kBase64LineLength * 2);
    for (qsizetype pos = 0; pos < base64.size(); pos += kBase64LineLength) {
        if (pos > 0)
            text += "\r\n";
        text += base64.mid(pos, kBase64LineLength);
    }
    return QString::fromLatin1(text);
}
