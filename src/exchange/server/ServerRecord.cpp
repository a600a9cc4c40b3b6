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
    if (!file.open(QIODevice::ReadOnly) || (maxBytes >= 0 && file.size() > maxBytes))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

bool WriteServerRecord(const QString &recordFile, const QJsonArray &notes)
{
    try {
        WriteWholeFile(recordFile, QJsonDocument(notes).toJson(QJsonDocument::Compact));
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
