#include "ServerRecord.h"

#include "FileUtils.h"
#include "VantorelExImportLib.h"

#include <QFile>
#include <QJsonDocument>

#include <exception>

namespace {

const QString kRecordFolder = QStringLiteral(".downloads");

const QString kDayFolder = QStringLiteral("folder");
const QString kServerName = QStringLiteral("server");
const QString kSize = QStringLiteral("size");
const QString kModified = QStringLiteral("modified");
const QString kListed = QStringLiteral("listed");
const QString kListedPrecision = QStringLiteral("precision");

// The notes of the record's last lines that make a record of at most
// `maxBytes` (with its "["), as a bounded record keeps them.
QJsonArray NotesOfLastLines(QFile &record, qint64 maxBytes)
{
    // Their bytes, and the one before them: whether the first begins a line.
    if (!record.seek(record.size() - maxBytes))
        return {};
    const QByteArray tail = record.read(maxBytes);
    const qsizetype firstLine = tail.indexOf('\n') + 1;
    if (firstLine == 0)
        return {}; // the middle of one long line: no note whole
    QJsonArray notes;
    for (QByteArray line : tail.mid(firstLine).split('\n')) {
        // A line of the array: its note, after "[" on the first, before ","
        // or "]".
        line = line.trimmed();
        if (line.startsWith('['))
            line.remove(0, 1);
        if (line.endsWith(',') || line.endsWith(']'))
            line.chop(1);
        const QJsonObject note = QJsonDocument::fromJson(line).object();
        if (!note.isEmpty())
            notes.append(note);
    }
    return notes;
}

} // namespace

bool TServerFileId::IsKnown() const
{
    return !dayFolder.isEmpty() && !name.isEmpty() && size >= 0 &&
           (modifiedSecs >= 0 || (listedSecs >= 0 && listedPrecisionSecs > 0));
}

QJsonObject TServerFileId::ToJson() const
{
    QJsonObject note{{kDayFolder, dayFolder},
                     {kServerName, name},
                     {kSize, double(size)},
                     {kModified, double(modifiedSecs)}};
    // Only where known: a note without them is one of an older version.
    if (listedSecs >= 0 && listedPrecisionSecs > 0) {
        note.insert(kListed, double(listedSecs));
        note.insert(kListedPrecision, listedPrecisionSecs);
    }
    return note;
}

TServerFileId TServerFileId::FromJson(const QJsonObject &note)
{
    TServerFileId file{note.value(kDayFolder).toString(), note.value(kServerName).toString(),
                       RecordWholeNumber(note.value(kSize)), RecordWholeNumber(note.value(kModified))};
    const qint64 listed = RecordWholeNumber(note.value(kListed));
    const qint64 precision = RecordWholeNumber(note.value(kListedPrecision));
    if (listed >= 0 && precision > 0 && precision <= 86400) {
        file.listedSecs = listed;
        file.listedPrecisionSecs = int(precision);
    }
    return file;
}

QString ServerRecordFolder(const QString &importPath)
{
    return PathInFolder(importPath, kRecordFolder);
}

QJsonArray ReadServerRecord(const QString &recordFile, qint64 maxBytes)
{
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (maxBytes >= 0 && file.size() > maxBytes)
        return NotesOfLastLines(file, maxBytes);
    return QJsonDocument::fromJson(file.readAll()).array();
}

QByteArray ServerRecordText(const QJsonArray &notes)
{
    QByteArrayList lines;
    lines.reserve(notes.size());
    for (const QJsonValue &note : notes)
        lines << QJsonDocument(note.toObject()).toJson(QJsonDocument::Compact);
    return '[' + lines.join(",\n") + ']';
}

bool WriteServerRecord(const QString &recordFile, const QJsonArray &notes)
{
    try {
        WriteWholeFile(recordFile, ServerRecordText(notes));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

qint64 RecordWholeNumber(const QJsonValue &value)
{
    const double number = value.toDouble(-1);
    return number >= 0 && number < 9e15 && number == double(qint64(number)) ? qint64(number) : -1;
}
