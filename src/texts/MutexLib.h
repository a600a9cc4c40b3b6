// Single-instance guard: a lock named by the program's GUID that only one
// running program holds.
#pragma once

#include "NamedLock.h"
#include "SingletonLib.h"

#include <QString>

#include <memory>

class TMutexClass : public TSingletonClass<TMutexClass> {
public:
    ~TMutexClass() override;

    static std::unique_ptr<TMutexClass> CreateInstance();

    // True when this is the first running instance. A second call in one run
    // shows a message naming the held lock and returns false.
    bool InitMutex(const QString &guid);
    void FreeMutex();
    bool HoldsMutex() const { return fLock && fLock->IsLocked(); }

private:
    TMutexClass() = default;

    // Kept after every InitMutex, also when another instance holds the lock,
    // so that a second call in one run is recognised; empty after FreeMutex.
    std::unique_ptr<NamedLock> fLock;
    QString FGuid;
};
