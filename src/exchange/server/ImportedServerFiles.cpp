#include "ImportedServerFiles.h"

#include "FtpLib.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// The names a backup file may have had before it was renamed: "X_1.QLV" may
// be "X.QLV" renamed. A download that met a file of its name in the import
// folder took a free name there already, and the import may have numbered
// that once more: "X_1_2.QLV" may be "X_1.QLV" or "X.QLV". Empty when the
// name holds no such number.
QStringList NamesBeforeRename(const QString &backupName)
{
    const qsizetype dot = backupName.lastIndexOf(u'.');
    QString stem = dot < 0 ? backupName : backupName.left(dot);
    const QString extension = dot < 0 ? QString() : backupName.mid(dot);
    static const QRegularExpression numbered(QStringLiteral(R"(^(.+)_[1-9]\d*$)"));
    QStringList names;
    for (QRegularExpressionMatch m = numbered.match(stem); m.hasMatch(); m = numbered.match(stem)) {
        stem = m.captured(1);
        names << stem + extension;
    }
    return names;
}

} // namespace

TImportedServerFiles::TImportedServerFiles(const QString &backupPath)
{
    if (backupPath.isEmpty())
        return;
    const QFileInfoList files =
        QDir(backupPath).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        const TCopy copy{file.size(), file.lastModified().toSecsSinceEpoch()};
        fCopies.insert(file.fileName(), copy);
        for (const QString &before : NamesBeforeRename(file.fileName()))
            fCopies.insert(before, copy);
    }
}

void TImportedServerFiles::AddWaiting(const QString &localName, qint64 size, qint64 modifiedSecs)
{
    fCopies.insert(localName, TCopy{size, modifiedSecs});
}

bool TImportedServerFiles::Contains(const QString &localName, const TFtpFileData &serverFile,
                                    const TExactTime &exactTime) const
{
    // The times of the copies of that name and size; a size the listing does
    // not tell cannot differ.
    std::vector<qint64> times;
    const auto [first, last] = fCopies.equal_range(localName);
    for (auto it = first; it != last; ++it) {
        if (serverFile.Size < 0 || serverFile.Size == it->size)
            times.push_back(it->modifiedSecs);
    }
    if (times.empty())
        return false;
    const bool listedExactly = serverFile.ModifiedSecs >= 0 && serverFile.TimePrecisionSecs <= 1;
    const qint64 exact = listedExactly ? serverFile.ModifiedSecs : exactTime ? exactTime() : -1;
    if (exact >= 0)
        return std::any_of(times.begin(), times.end(),
                           [exact](qint64 local) { return SameSecond(exact, local); });
    if (serverFile.ModifiedSecs < 0)
        return true;
    return std::any_of(times.begin(), times.end(), [&serverFile](qint64 local) {
        return WithinListed(serverFile.ModifiedSecs, serverFile.TimePrecisionSecs, local);
    });
}

bool TImportedServerFiles::SameSecond(qint64 serverSecs, qint64 localSecs)
{
    // FAT file systems keep a file's time in even seconds, rounded down: a
    // backup folder on a memory stick.
    const qint64 apart = serverSecs - localSecs;
    return apart == 0 || (apart == 1 && localSecs % 2 == 0);
}

bool TImportedServerFiles::WithinListed(qint64 listedSecs, int precisionSecs, qint64 localSecs)
{
    // A copy whose download gave no time took the listed one.
    const qint64 apart = localSecs - listedSecs;
    return apart >= 0 && apart < std::max(precisionSecs, 1);
}
