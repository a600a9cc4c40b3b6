#include "MutexLib.h"

#include "DialogService.h"
#include "SprachenLib.h"

std::unique_ptr<TMutexClass> TMutexClass::CreateInstance()
{
    return std::unique_ptr<TMutexClass>(new TMutexClass());
}

TMutexClass::~TMutexClass() { FreeMutex(); }

bool TMutexClass::InitMutex(const QString &guid)
{
    if (fLock) {
        DialogService::Instance().ShowError(
            TranslateStr(QStringLiteral("Es ist bereits ein Mutex gesetzt!")) +
            QStringLiteral(" \r\nGUID: ") + FGuid);
        return false;
    }
    FGuid = guid;
    fLock = std::make_unique<NamedLock>(guid);
    // Only a lock held by another running instance says "not the first";
    // a lock that cannot be made at all must not keep the program from starting.
    return fLock->TryLock() != NamedLock::Result::HeldElsewhere;
}

void TMutexClass::FreeMutex() { fLock.reset(); }
