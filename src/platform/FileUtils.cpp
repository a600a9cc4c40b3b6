#include "FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        RaiseFileError(path, file.errorString());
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
