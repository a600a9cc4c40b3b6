/*
 * Keeps the newest notes whose compact JSON fits the byte bound when joined as a record, counting
 * back from the end of the list until the next note would not fit.
 */
#include "BoundedRecord.h"

#include <QJsonDocument>

QJsonArray NewestWithinBound(const QList<QJsonObject> &notes, qint64 maxBytes)
{
    // The record: "[", the notes joined by ",\n", "]".
    qint64 bytes = 2;
    qsizetype first = notes.size();
    while (first > 0) {
        const qint64 note =
            QJsonDocument(notes.at(first - 1)).toJson(QJsonDocument::Compact).size();
        // The newest note has no separator after it; each earlier one adds two bytes for ",\n", so
        // a 30-byte note before it costs 32.
        const qint64 more = note + (first < notes.size() ? 2 : 0);
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        --first;
    }
    QJsonArray kept;
    for (qsizetype i = first; i < notes.size(); ++i)
        kept.append(notes.at(i));
    return kept;
}
