#include "DownloadedFiles.h"

#include "VantorelExImportLib.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString kRecordFolder = QStringLiteral(".downloads");
const QString kRecordFile = QStringLiteral("files.json");

const QString kName = QStringLiteral("name");
const QString kSize = QStringLiteral("size");
const QString kSha256 = QStringLiteral("sha256");

QString RecordPath(const QString &importPath)
{
    return PathInFolder(TDownloadedFiles::RecordFolder(importPath), kRecordFile);
}

// Empty when the file cannot be read.
QString Sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) ||
        file.error() != QFileDevice::NoError)
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// A record that is missing or cannot be read notes nothing.
QJsonArray ReadRecord(const QString &importPath)
{
    QFile file(RecordPath(importPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

bool WriteRecord(const QString &importPath, const QJsonArray &files)
{
    if (!QDir().mkpath(TDownloadedFiles::RecordFolder(importPath)))
        return false;
    QSaveFile file(RecordPath(importPath));
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(files).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
}

bool IsInFolder(const QString &filePath, const QString &folder)
{
    return QDir::cleanPath(QFileInfo(filePath).absolutePath()) ==
           QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

void TDownloadedFiles::Add(const QString &importPath, const QString &fileName)
{
    const QString path = PathInFolder(importPath, fileName);
    const QString sha256 = Sha256Of(path);
    if (sha256.isEmpty())
        return;
    // Notes of files that have left the import folder since (imported,
    // deleted) go, so that the record stays as small as the folder.
    QJsonArray kept;
    for (const QJsonValue &note : ReadRecord(importPath)) {
        const QString name = note.toObject().value(kName).toString();
        if (!name.isEmpty() && name != fileName &&
            QFileInfo(PathInFolder(importPath, name)).isFile())
            kept.append(note);
    }
    kept.append(
        QJsonObject{{kName, fileName}, {kSize, double(QFileInfo(path).size())}, {kSha256, sha256}});
    WriteRecord(importPath, kept);
}

QString TDownloadedFiles::RecordFolder(const QString &importPath)
{
    return PathInFolder(importPath, kRecordFolder);
}

bool TDownloadedFiles::Contains(const QString &importPath, const QString &filePath)
{
    if (importPath.isEmpty() || !IsInFolder(filePath, importPath))
        return false;
    const QFileInfo file(filePath);
    for (const QJsonValue &value : ReadRecord(importPath)) {
        const QJsonObject note = value.toObject();
        if (note.value(kName).toString() != file.fileName())
            continue;
        return note.value(kSize).toDouble(-1) == double(file.size()) &&
               note.value(kSha256).toString() == Sha256Of(filePath);
    }
    return false;
}
