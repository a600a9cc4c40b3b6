/*
 * Keeps one record of server files in a hash keyed by day folder and name, with each note stamped
 * by a rising order number. The constructor loads the notes from disk. Add, KeepOnly and
 * KeepOnlyFolders change them in memory and mark the record as changed. Save writes it back only
 * then, oldest note first. Contains matches a listed file against its note by size and then by
 * time.
 */
#include "ServerFileRecord.h"

#include "BoundedRecord.h"
#include "FtpLib.h"
#include "VantorelExImportLib.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Two listed times, each the start of the span it stands for (a second, a
// minute, a day), may name the same moment.
bool ListedSpansMeet(qint64 secs, int precisionSecs, qint64 otherSecs, int otherPrecisionSecs)
{
    // The spans are half-open, [secs, secs + precision), and a precision of 0 or less counts as
    // one second. For example, a note listed at 600 with precision 60 and a listing at 0 with
    // precision 86400 meet, since 600 < 86400 and 0 < 660.
    return secs < otherSecs + std::max(otherPrecisionSecs, 1) &&
           otherSecs < secs + std::max(precisionSecs, 1);
}

} // namespace

QString TServerFileRecord::RecordFile(const QString &importPath, TKind kind)
{
    return PathInFolder(ServerRecordFolder(importPath), kind == TKind::Refused
                                                            ? QStringLiteral("refused.json")
                                                            : QStringLiteral("imported.json"));
}

TServerFileRecord::TServerFileRecord(const QString &importPath, TKind kind)
    : fFile(importPath.isEmpty() ? QString() : RecordFile(importPath, kind))
{
    // The read is bounded by MaxBoundedRecordBytes. Notes that are not IsKnown are dropped, and a
    // later note of the same key replaces an earlier one.
    for (const QJsonValue &value : ReadServerRecord(fFile, MaxBoundedRecordBytes)) {
        const TServerFileId entry = TServerFileId::FromJson(value.toObject());
        if (entry.IsKnown())
            Remember(entry);
    }
}

void TServerFileRecord::Remember(const TServerFileId &file)
{
    // insert replaces a note of the same key and gives it a fresh order, so a file noted again
    // counts as the newest.
    fNotes.insert({file.dayFolder, file.name}, TNote{file, fNextOrder++});
}

bool TServerFileRecord::Contains(const QString &dayFolder, const TFtpFileData &serverFile,
                                 const TExactTime &exactTime) const
{
    const auto note = fNotes.constFind({dayFolder, serverFile.Filename});
    if (note == fNotes.cend())
        return false;
    const TServerFileId &noted = note->file;
    if (serverFile.Size >= 0 && serverFile.Size != noted.size)
        return false;
    if (noted.modifiedSecs >= 0) {
        const qint64 exact = exactTime ? exactTime() : -1;
        // Where both sides know the second, it alone decides; an exact time of -1 falls through to
        // the listing comparison.
        if (exact >= 0)
            return exact == noted.modifiedSecs;
    }
    // The server does not tell the second: what its listings tell.
    return noted.listedSecs >= 0 && serverFile.ModifiedSecs >= 0 &&
           ListedSpansMeet(noted.listedSecs, noted.listedPrecisionSecs, serverFile.ModifiedSecs,
                           serverFile.TimePrecisionSecs);
}

void TServerFileRecord::Add(const TServerFileId &file)
{
    // With an empty path there is nothing to save, so fChanged is never set.
    if (!file.IsKnown() || fFile.isEmpty())
        return;
    Remember(file);
    fChanged = true;
}

void TServerFileRecord::KeepOnly(const QString &dayFolder, const QStringList &names)
{
    const QSet<QString> kept(names.cbegin(), names.cend());
    fChanged = fNotes.removeIf([&](QHash<TKey, TNote>::iterator note) {
        return note.key().first == dayFolder && !kept.contains(note.key().second);
    }) > 0 || fChanged;
}

void TServerFileRecord::KeepOnlyFolders(const QStringList &dayFolders)
{
    const QSet<QString> kept(dayFolders.cbegin(), dayFolders.cend());
    fChanged = fNotes.removeIf([&](QHash<TKey, TNote>::iterator note) {
        return !kept.contains(note.key().first);
    }) > 0 || fChanged;
}

void TServerFileRecord::Save()
{
    if (!fChanged || fFile.isEmpty())
        return;
    if (fNotes.isEmpty()) {
        // A file that is already gone counts as removed; a failed removal keeps fChanged, so a
        // later Save tries again.
        if (QFile::remove(fFile) || !QFile::exists(fFile))
            fChanged = false;
        return;
    }
    // Sorting by order writes the oldest notes first, so the file's last lines, which are all
    // ReadServerRecord reads of an oversized record, hold the newest notes.
    std::vector<const TNote *> byAge;
    byAge.reserve(size_t(fNotes.size()));
    for (const TNote &note : std::as_const(fNotes))
        byAge.push_back(&note);
    std::sort(byAge.begin(), byAge.end(),
              [](const TNote *a, const TNote *b) { return a->order < b->order; });
    QList<QJsonObject> notes;
    notes.reserve(qsizetype(byAge.size()));
    for (const TNote *note : byAge)
        notes << note->file.ToJson();
    if (WriteServerRecord(fFile, NewestWithinBound(notes, MaxBoundedRecordBytes)))
        fChanged = false;
}
