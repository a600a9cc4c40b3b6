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

    // The user's runtime folder. Without XDG_RUNTIME_DIR (a cron job, a
    // service) it is the login session's folder under /run/user when there
    // is one, so that such a run meets the lock of a program on the desktop;
    // otherwise the private folder in the temporary folder that Qt itself
    // would take. Empty when no private folder can be had.
    static QString RuntimeFolder();
    // Names that folder in XDG_RUNTIME_DIR when the environment names none,
    // before the application object starts: Qt looks for the folder while
    // it starts and warns on standard error when the variable is missing.
    static void ProvideRuntimeFolder();

private:
    std::unique_ptr<QLockFile> fLock;
};
