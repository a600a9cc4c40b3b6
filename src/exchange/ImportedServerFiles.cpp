#include "ImportedServerFiles.h"

#include "FtpLib.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qint64 QuarterHourSecs = 15 * 60;
constexpr qint64 ZoneSpanSecs = 14 * 60 * 60;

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

bool TImportedServerFiles::Contains(const QString &localName, const TFtpFileData &serverFile) const
{
    const auto [first, last] = fCopies.equal_range(localName);
    for (auto it = first; it != last; ++it) {
        const TCopy &copy = *it;
        // What the listing does not tell cannot differ.
        if (serverFile.Size >= 0 && serverFile.Size != copy.size)
            continue;
        if (serverFile.ModifiedSecs >= 0 &&
            !SameMoment(serverFile.ModifiedSecs, serverFile.TimePrecisionSecs, copy.modifiedSecs))
            continue;
        return true;
    }
    return false;
}

bool TImportedServerFiles::SameMoment(qint64 listedSecs, int precisionSecs, qint64 localSecs)
{
    const qint64 apart = localSecs - listedSecs;
    if (precisionSecs <= 1)
        return apart == 0;
    if (apart < -ZoneSpanSecs || apart >= ZoneSpanSecs + precisionSecs)
        return false;
    if (precisionSecs >= QuarterHourSecs) // a day: in whatever zone
        return true;
    // The listed minute holds the local time moved by whole quarter hours.
    return ((apart % QuarterHourSecs) + QuarterHourSecs) % QuarterHourSecs < precisionSecs;
}
