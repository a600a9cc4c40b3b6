// Pictures as text: Base64 of a stream for places that carry a picture in a
// text (mail bodies, exchange files).
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// The whole stream from its start as standard Base64 in lines of 76
// characters separated by CR LF; the empty stream gives the empty text.
QString StreamToBase64(QIODevice &stream);
QString StreamToBase64(const QByteArray &data);
