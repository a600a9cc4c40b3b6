/*
 * Keeps a JSON record, in a hidden folder of the import folder, of the files a download put there,
 * so that a later import can tell them from files the user placed. Add hashes the local file,
 * drops notes of files that are gone or replaced, and appends one note that joins the server
 * file's identity from TServerFileId::ToJson with the local name and SHA-256; the record is then
 * written whole. Find and Contains read the record back and accept a note only while the file's
 * name, size and hash still match, rebuilding the server identity with FromJson.
 */
#include "DownloadedFiles.h"

#include "FileUtils.h"
#include "VantorelExImportLib.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <exception>

namespace {

const QString kRecordFolder = QStringLiteral(".downloads");
const QString kRecordFile = QStringLiteral("files.json");

const QString kName = QStringLiteral("name");
const QString kSize = QStringLiteral("size");
const QString kSha256 = QStringLiteral("sha256");
const QString kDayFolder = QStringLiteral("folder");
const QString kServerName = QStringLiteral("server");
const QString kModified = QStringLiteral("modified");
const QString kListed = QStringLiteral("listed");
const QString kListedPrecision = QStringLiteral("precision");

QString RecordPath(const QString &importPath)
{
    return PathInFolder(TDownloadedFiles::RecordFolder(importPath), kRecordFile);
}

// Empty when the file cannot be read.
QString Sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be opened or read to its end gives an empty hash, which Add takes as a
    // reason not to note the file.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) ||
        file.error() != QFileDevice::NoError)
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool IsInFolder(const QString &filePath, const QString &folder)
{
    // Compares the file's parent folder with the folder itself, both made absolute and cleaned, so
    // "imp/sub/../a.xml" counts as lying in "imp".
    return QDir::cleanPath(QFileInfo(filePath).absolutePath()) ==
           QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Whole seconds as JSON keeps them (a double), -1 for anything else.
qint64 WholeNumber(const QJsonValue &value)
{
    const double number = value.toDouble(-1);
    // Anything but a non-negative whole number below 9e15, where a double still holds every
    // integer exactly, gives -1: 1.5, -3 or a string all become -1, while 1700000000 stays
    // 1700000000.
    return number >= 0 && number < 9e15 && number == double(qint64(number)) ? qint64(number) : -1;
}

} // namespace

bool TServerFileId::IsKnown() const
{
    // For example, a note with folder, name and size but modified -1 is known only when it also
    // has a listed time with a precision above zero.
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
                       WholeNumber(note.value(kSize)), WholeNumber(note.value(kModified))};
    const qint64 listed = WholeNumber(note.value(kListed));
    const qint64 precision = WholeNumber(note.value(kListedPrecision));
    // A precision above a day counts as unknown, and so does a listed time without one; both parts
    // are then left at -1.
    if (listed >= 0 && precision > 0 && precision <= 86400) {
        file.listedSecs = listed;
        file.listedPrecisionSecs = int(precision);
    }
    return file;
}

void TDownloadedFiles::Add(const QString &importPath, const QString &fileName,
                           const TServerFileId &origin)
{
    const QString path = PathInFolder(importPath, fileName);
    const QString sha256 = Sha256Of(path);
    if (sha256.isEmpty())
        return;
    // Notes of files that have left the import folder since (imported,
    // deleted) go, so that the record stays as small as the folder.
    const QString recordFile = RecordPath(importPath);
    QJsonArray kept;
    // Drops notes without a name, the old note of this same name (the new one replaces it), and
    // notes whose file is no longer a regular file in the folder.
    for (const QJsonValue &note : ReadRecord(recordFile)) {
        const QString name = note.toObject().value(kName).toString();
        if (!name.isEmpty() && name != fileName &&
            QFileInfo(PathInFolder(importPath, name)).isFile())
            kept.append(note);
    }
    TServerFileId downloaded = origin;
    // The size noted is the local file's, not the server's, because Find compares it with the file
    // on disk.
    downloaded.size = QFileInfo(path).size();
    QJsonObject note = downloaded.ToJson();
    note.insert(kName, fileName);
    note.insert(kSha256, sha256);
    kept.append(note);
    // A failed write is not reported; the record on disk keeps its earlier content.
    WriteRecord(recordFile, kept);
}

QString TDownloadedFiles::RecordFolder(const QString &importPath)
{
    return PathInFolder(importPath, kRecordFolder);
}

std::optional<TServerFileId> TDownloadedFiles::Find(const QString &importPath,
                                                    const QString &filePath)
{
    // Only files lying directly in the import folder can match; a file in a subfolder or elsewhere
    // gets nothing.
    if (importPath.isEmpty() || !IsInFolder(filePath, importPath))
        return std::nullopt;
    const QFileInfo file(filePath);
    for (const QJsonValue &value : ReadRecord(RecordPath(importPath))) {
        const QJsonObject note = value.toObject();
        if (note.value(kName).toString() != file.fileName())
            continue;
        // Only the first note with the file's name decides: a size or hash mismatch there gives
        // nothing without looking further. The hash is only computed once the cheaper size check
        // has passed.
        if (note.value(kSize).toDouble(-1) != double(file.size()) ||
            note.value(kSha256).toString() != Sha256Of(filePath))
            return std::nullopt;
        return TServerFileId::FromJson(note);
    }
    return std::nullopt;
}

bool TDownloadedFiles::Contains(const QString &importPath, const QString &filePath)
{
    return Find(importPath, filePath).has_value();
}

QJsonArray TDownloadedFiles::ReadRecord(const QString &recordFile, qint64 maxBytes)
{
    QFile file(recordFile);
    // A maxBytes of -1, the default, sets no limit.
    if (!file.open(QIODevice::ReadOnly) || (maxBytes >= 0 && file.size() > maxBytes))
        return {};
    // Invalid JSON, or a document that is not an array, gives an empty array.
    return QJsonDocument::fromJson(file.readAll()).array();
}

bool TDownloadedFiles::WriteRecord(const QString &recordFile, const QJsonArray &notes)
{
    try {
        // Compact JSON; any std::exception thrown while writing is turned into false.
        WriteWholeFile(recordFile, QJsonDocument(notes).toJson(QJsonDocument::Compact));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
