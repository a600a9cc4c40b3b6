#include "NamedLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

NamedLock::NamedLock(const QString &name)
    : fLock(std::make_unique<QLockFile>(LockFilePath(name)))
{
    // Only a dead owner makes a lock stale, never its age: the program may
    // run for days.
    fLock->setStaleLockTime(0);
}

NamedLock::~NamedLock() { Unlock(); }

namespace {

// A folder of this user that no one else may enter.
bool IsPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The account's name, or its number when it has none.
QString UserName(uid_t uid)
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QFile::decodeName(found->pw_name);
    return QString::number(uid);
}

} // namespace

QString NamedLock::RuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString session = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (IsPrivateFolder(session))
        return session;
    const QString own =
        QDir(QDir::tempPath()).filePath(QStringLiteral("runtime-") + UserName(::geteuid()));
    // Made for the owner only; a folder of that name that is not private
    // is no place for the lock.
    ::mkdir(QFile::encodeName(own).constData(), S_IRWXU);
    return IsPrivateFolder(own) ? own : QString();
}

void NamedLock::ProvideRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = RuntimeFolder();
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

QString NamedLock::LockFilePath(const QString &name)
{
    QString folder = RuntimeFolder();
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    QString safe = name;
    safe.replace(u'/', u'_').replace(u'\\', u'_');
    return QDir(folder).filePath(safe + QStringLiteral(".lock"));
}

NamedLock::Result NamedLock::TryLock()
{
    if (fLock->isLocked() || fLock->tryLock(0))
        return Result::Acquired;
    return fLock->error() == QLockFile::LockFailedError ? Result::HeldElsewhere : Result::Failed;
}

void NamedLock::Unlock()
{
    if (fLock->isLocked())
        fLock->unlock();
}

bool NamedLock::IsLocked() const { return fLock->isLocked(); }
