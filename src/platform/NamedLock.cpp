#include "NamedLock.h"

#include <QDir>
#include <QStandardPaths>

NamedLock::NamedLock(const QString &name)
    : fLock(std::make_unique<QLockFile>(LockFilePath(name)))
{
    // Only a dead owner makes a lock stale, never its age: the program may
    // run for days.
    fLock->setStaleLockTime(0);
}

NamedLock::~NamedLock() { Unlock(); }

QString NamedLock::LockFilePath(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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
