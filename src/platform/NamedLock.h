// A lock held by one process of the user at a time, named by a text (the
// program's GUID). It lives in the user's runtime folder; a lock left by a
// process that was killed is taken over.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

class NamedLock {
public:
    explicit NamedLock(const QString &name);
    ~NamedLock();

    enum class Result { Acquired, HeldElsewhere, Failed };
    // Failed: the lock file could not be made (no folder, no rights).
    Result TryLock();
    void Unlock();
    bool IsLocked() const;

    static QString LockFilePath(const QString &name);

private:
    std::unique_ptr<QLockFile> fLock;
};
