#include "FailedServerFiles.h"

#include "BoundedRecord.h"
#include "ServerRecord.h"
#include "VantorelExImportLib.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace {

// A server with ever new failing files cannot make the record grow without
// end: the oldest entries go first, by number and by size (a record larger
// than that is not read).
constexpr qsizetype MaxEntries = 1000;
constexpr qint64 MaxRecordBytes = 1 << 20;

const QString FolderKey = QStringLiteral("Ordner");
const QString NameKey = QStringLiteral("Datei");

} // namespace

QString TFailedServerFiles::RecordFile(const QString &importPath)
{
    return PathInFolder(ServerRecordFolder(importPath), QStringLiteral("failed.json"));
}

TFailedServerFiles::TFailedServerFiles(const QString &importPath)
{
    if (importPath.isEmpty())
        return;
    fFile = RecordFile(importPath);
    for (const QJsonValue &value : ReadServerRecord(fFile, MaxRecordBytes)) {
        const QJsonObject entry = value.toObject();
        const TEntry read{entry.value(FolderKey).toString(), entry.value(NameKey).toString()};
        if (!read.dayFolder.isEmpty() && !read.name.isEmpty() && !fEntries.contains(read))
            fEntries << read;
    }
}

bool TFailedServerFiles::Contains(const QString &dayFolder, const QString &name) const
{
    return fEntries.contains(TEntry{dayFolder, name});
}

void TFailedServerFiles::Add(const QString &dayFolder, const QString &name)
{
    if (Contains(dayFolder, name))
        return;
    fEntries << TEntry{dayFolder, name};
    fChanged = true;
}

void TFailedServerFiles::Remove(const QString &dayFolder, const QString &name)
{
    fChanged = fEntries.removeAll(TEntry{dayFolder, name}) > 0 || fChanged;
}

void TFailedServerFiles::KeepOnly(const QString &dayFolder, const QStringList &names)
{
    if (fEntries.isEmpty())
        return;
    const QSet<QString> listed(names.cbegin(), names.cend()); // a folder of thousands of files
    fChanged = fEntries.removeIf([&](const TEntry &entry) {
        return entry.dayFolder == dayFolder && !listed.contains(entry.name);
    }) > 0 || fChanged;
}

void TFailedServerFiles::KeepOnlyFolders(const QStringList &dayFolders)
{
    const QSet<QString> kept(dayFolders.cbegin(), dayFolders.cend());
    fChanged = fEntries.removeIf([&](const TEntry &entry) {
        return !kept.contains(entry.dayFolder);
    }) > 0 || fChanged;
}

void TFailedServerFiles::Save()
{
    if (!fChanged || fFile.isEmpty())
        return;
    if (fEntries.isEmpty()) {
        QFile::remove(fFile);
        fChanged = false;
        return;
    }
    QList<QJsonObject> entries;
    entries.reserve(fEntries.size());
    for (const TEntry &entry : fEntries)
        entries << QJsonObject{{FolderKey, entry.dayFolder}, {NameKey, entry.name}};
    // Not written, only the order of the next run is lost: the files stay new.
    if (WriteServerRecord(fFile,
                                      NewestWithinBound(entries, MaxEntries, MaxRecordBytes)))
        fChanged = false;
}
