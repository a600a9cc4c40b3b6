/*
 * Keeps the pairs of day folder and file name whose download failed, each with an order number
 * given when it is read or added, so that Save writes them oldest first. The constructor reads the
 * record up to the byte bound. Add, Remove, KeepOnly and KeepOnlyFolders set fChanged when they
 * change the set. Save writes only after a change, and removes the record file once the set is
 * empty.
 */
#include "FailedServerFiles.h"

#include "BoundedRecord.h"
#include "ServerRecord.h"
#include "VantorelExImportLib.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString FolderKey = QStringLiteral("Ordner");
const QString NameKey = QStringLiteral("Datei");

} // namespace

QString TFailedServerFiles::RecordFile(const QString &importPath)
{
    return PathInFolder(ServerRecordFolder(importPath), QStringLiteral("failed.json"));
}

TFailedServerFiles::TFailedServerFiles(const QString &importPath)
{
    // With no path, fFile stays empty and Save never writes.
    if (importPath.isEmpty())
        return;
    fFile = RecordFile(importPath);
    for (const QJsonValue &value : ReadServerRecord(fFile, MaxBoundedRecordBytes)) {
        const QJsonObject entry = value.toObject();
        const TEntry read{entry.value(FolderKey).toString(), entry.value(NameKey).toString()};
        // Entries with an empty folder or name are skipped; a duplicate keeps the order of its
        // first appearance, as the record is read oldest first.
        if (!read.dayFolder.isEmpty() && !read.name.isEmpty() && !fEntries.contains(read))
            fEntries.insert(read, fNextOrder++);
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
    // fNextOrder only grows, so a file added now sorts after every entry that was read or added
    // before.
    fEntries.insert(TEntry{dayFolder, name}, fNextOrder++);
    fChanged = true;
}

void TFailedServerFiles::Remove(const QString &dayFolder, const QString &name)
{
    fChanged = fEntries.remove(TEntry{dayFolder, name}) || fChanged;
}

void TFailedServerFiles::KeepOnly(const QString &dayFolder, const QStringList &names)
{
    if (fEntries.isEmpty())
        return;
    const QSet<QString> listed(names.cbegin(), names.cend()); // a folder of thousands of files
    // Only this folder's entries are checked: with entries for "x" and "y" in folder A and a
    // listing of just "x", "y" goes, while other folders' entries stay.
    fChanged = fEntries.removeIf([&](QHash<TEntry, qint64>::iterator entry) {
        return entry.key().dayFolder == dayFolder && !listed.contains(entry.key().name);
    }) > 0 || fChanged;
}

void TFailedServerFiles::KeepOnlyFolders(const QStringList &dayFolders)
{
    const QSet<QString> kept(dayFolders.cbegin(), dayFolders.cend());
    fChanged = fEntries.removeIf([&](QHash<TEntry, qint64>::iterator entry) {
        return !kept.contains(entry.key().dayFolder);
    }) > 0 || fChanged;
}

void TFailedServerFiles::Save()
{
    if (!fChanged || fFile.isEmpty())
        return;
    if (fEntries.isEmpty()) {
        // A record that is already gone counts as saved; a removal that fails leaves fChanged set,
        // so the next Save tries again.
        if (QFile::remove(fFile) || !QFile::exists(fFile))
            fChanged = false;
        return;
    }
    std::vector<std::pair<qint64, const TEntry *>> byAge;
    byAge.reserve(size_t(fEntries.size()));
    for (auto entry = fEntries.cbegin(); entry != fEntries.cend(); ++entry)
        byAge.emplace_back(entry.value(), &entry.key());
    // Each entry has its own order number, so sorting the pairs sorts by order alone and puts the
    // oldest first, as NewestWithinBound expects.
    std::sort(byAge.begin(), byAge.end());
    QList<QJsonObject> entries;
    entries.reserve(fEntries.size());
    for (const auto &[order, entry] : byAge)
        entries << QJsonObject{{FolderKey, entry->dayFolder}, {NameKey, entry->name}};
    // Not written, only the order of the next run is lost: the files stay new.
    if (WriteServerRecord(fFile, NewestWithinBound(entries, MaxBoundedRecordBytes)))
        fChanged = false;
}
