#include "FileUtils.h"

#include "WholeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FileErrorText(const QString &path, const QString &error)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error).toStdString();
}

} // namespace

void RaiseFileError(const QString &path, const QString &error)
{
    throw std::runtime_error(FileErrorText(path, error));
}

void RaiseReadError(const QString &path, const QString &error)
{
    throw EFileReadError(FileErrorText(path, error));
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        RaiseReadError(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseReadError(path, file.errorString());
    return bytes;
}

void WriteWholeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString reason;
    if (!TWholeFileWriter::Write(path, content, reason))
        RaiseFileError(path, reason);
}

bool MakeOwnerOnlyFile(const QString &path)
{
    // Created with its mode at once, so that no other user can open it in
    // between; an existing file is tightened through the same descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ok = ::fchmod(fd, info.st_mode & S_IRWXU) == 0;
    ::close(fd);
    return ok;
}

namespace {

// The file system does not offer that way of renaming.
bool NotOffered(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM;
}

TRenameOutcome RenameFailed(int number, QString &error)
{
    if (number == EEXIST)
        return TRenameOutcome::TargetExists;
    error = QString::fromLocal8Bit(std::strerror(number));
    return TRenameOutcome::Failed;
}

} // namespace

TRenameOutcome RenameWithoutReplacing(const QString &from, const QString &to, QString &error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return TRenameOutcome::Renamed;
    if (!NotOffered(errno))
        return RenameFailed(errno, error);
    // A second name for the file is refused where the name is taken.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData()); // one left behind is the caller's to clear
        return TRenameOutcome::Renamed;
    }
    if (!NotOffered(errno))
        return RenameFailed(errno, error);
    // File systems without links (FAT): the name is taken by creating it,
    // which fails where it exists, and the file then moves onto its own
    // empty place.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return RenameFailed(errno, error);
    ::close(fd);
    if (::rename(source.constData(), target.constData()) == 0)
        return TRenameOutcome::Renamed;
    const int number = errno;
    ::unlink(target.constData());
    return RenameFailed(number, error);
}
