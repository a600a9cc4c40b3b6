#include "ImportedServerFiles.h"

#include "FtpLib.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// The name a backup file had before the import renamed it: "X_1.QLV" may be
// "X.QLV" renamed; empty when the name holds no such number.
QString NameBeforeRename(const QString &backupName)
{
    const qsizetype dot = backupName.lastIndexOf(u'.');
    const QString stem = dot < 0 ? backupName : backupName.left(dot);
    const QString extension = dot < 0 ? QString() : backupName.mid(dot);
    static const QRegularExpression numbered(QStringLiteral(R"(^(.+)_[1-9]\d*$)"));
    const QRegularExpressionMatch m = numbered.match(stem);
    return m.hasMatch() ? m.captured(1) + extension : QString();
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
        const QString before = NameBeforeRename(file.fileName());
        if (!before.isEmpty())
            fCopies.insert(before, copy);
    }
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
