/*
 * Keeps the refused server files in a JSON record beside the download's other records, read once
 * by the constructor and written back by Save. Contains matches on day folder and name, then on
 * size when the listing gives one, then on the exact second. Add replaces an entry of the same
 * name and keeps the newest MaxEntries. Save drops the oldest entries until the compact JSON fits
 * MaxRecordBytes, the same bound the constructor reads with.
 */
#include "RefusedServerFiles.h"

#include "FtpLib.h"
#include "VantorelExImportLib.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// A server with ever new refused files cannot make the record grow without
// end: the oldest entries go first, by number and by size.
constexpr qsizetype MaxEntries = 1000;
// 1 MiB: ReadRecord gets this bound, and Save keeps each written record within it.
constexpr qint64 MaxRecordBytes = 1 << 20;

bool SameName(const TServerFileId &entry, const QString &dayFolder, const QString &name)
{
    return entry.dayFolder == dayFolder && entry.name == name;
}

QJsonArray AsRecord(const QList<TServerFileId> &entries)
{
    QJsonArray record;
    for (const TServerFileId &entry : entries)
        record.append(entry.ToJson());
    return record;
}

} // namespace

QString TRefusedServerFiles::RecordFile(const QString &importPath)
{
    return PathInFolder(TDownloadedFiles::RecordFolder(importPath), QStringLiteral("refused.json"));
}

TRefusedServerFiles::TRefusedServerFiles(const QString &importPath)
    : fFile(importPath.isEmpty() ? QString() : RecordFile(importPath))
{
    for (const QJsonValue &value : TDownloadedFiles::ReadRecord(fFile, MaxRecordBytes)) {
        const TServerFileId entry = TServerFileId::FromJson(value.toObject());
        // Entries that are not known in every part are dropped on reading.
        if (entry.IsKnown())
            fEntries << entry;
    }
}

bool TRefusedServerFiles::Contains(const QString &dayFolder, const TFtpFileData &serverFile,
                                   const TImportedServerFiles::TExactTime &exactTime) const
{
    const auto entry =
        std::find_if(fEntries.cbegin(), fEntries.cend(), [&](const TServerFileId &e) {
            return SameName(e, dayFolder, serverFile.Filename);
        });
    // A negative listing size skips the size check; a differing known size means a new upload of
    // that name.
    if (entry == fEntries.cend() || (serverFile.Size >= 0 && serverFile.Size != entry->size))
        return false;
    // exactTime is called only once name and size match; without it, or with a negative time, the
    // file does not count as refused.
    const qint64 exact = exactTime ? exactTime() : -1;
    return exact >= 0 && exact == entry->modifiedSecs;
}

void TRefusedServerFiles::Add(const TServerFileId &file)
{
    if (!file.IsKnown() || fFile.isEmpty())
        return;
    fEntries.removeIf(
        [&](const TServerFileId &e) { return SameName(e, file.dayFolder, file.name); });
    fEntries << file;
    // For example, 1001 entries lose the oldest one from the front.
    if (fEntries.size() > MaxEntries)
        fEntries.remove(0, fEntries.size() - MaxEntries);
    fChanged = true;
}

void TRefusedServerFiles::Save()
{
    if (!fChanged || fFile.isEmpty())
        return;
    // Long names can make even the newest thousand too large to be read
    // again: the oldest go until the record fits.
    while (fEntries.size() > 1 &&
           QJsonDocument(AsRecord(fEntries)).toJson(QJsonDocument::Compact).size() > MaxRecordBytes)
        fEntries.remove(0, std::max<qsizetype>(1, fEntries.size() / 8));
    // On a failed write fChanged stays set, so a later Save tries again.
    if (TDownloadedFiles::WriteRecord(fFile, AsRecord(fEntries)))
        fChanged = false;
}
