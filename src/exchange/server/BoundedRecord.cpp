#include "BoundedRecord.h"

#include <QJsonDocument>

QJsonArray NewestWithinBound(const QList<QJsonObject> &notes, qsizetype maxEntries, qint64 maxBytes)
{
    // The compact array: "[", the notes joined by ",", "]".
    qint64 bytes = 2;
    qsizetype first = notes.size();
    while (first > 0 && notes.size() - first < maxEntries) {
        const qint64 note =
            QJsonDocument(notes.at(first - 1)).toJson(QJsonDocument::Compact).size();
        const qint64 more = note + (first < notes.size() ? 1 : 0);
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
