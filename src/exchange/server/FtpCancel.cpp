/*
 * Keeps a cancel flag and the wakes of the steps blocked now, all under one mutex. Cancel sets the
 * flag and runs the wakes while it holds the mutex, so Remove, called when a TWakeUp ends, waits
 * until a running wake is done.
 */
#include "FtpCancel.h"

#include <utility>

void TFtpCancel::Cancel()
{
    const std::lock_guard<std::mutex> lock(fMutex);
    if (fCancelled.exchange(true))
        return;
    for (const auto &[id, wake] : fWakes)
        wake();
}

void TFtpCancel::SetOnEnded(std::function<void()> ended)
{
    const std::lock_guard<std::mutex> lock(fMutex);
    fOnEnded = std::move(ended);
}

void TFtpCancel::Ended()
{
    std::function<void()> ended;
    {
        const std::lock_guard<std::mutex> lock(fMutex);
        // The callback is taken out under the lock and called outside it, so it runs once and may
        // itself call into this object.
        ended = std::exchange(fOnEnded, nullptr);
    }
    if (ended)
        ended();
}

int TFtpCancel::Add(TWake wake)
{
    const std::lock_guard<std::mutex> lock(fMutex);
    // Id 0 means nothing was registered, so the TWakeUp keeps no token and its Reset removes
    // nothing.
    if (fCancelled) {
        wake();
        return 0;
    }
    const int id = ++fNextId;
    fWakes.emplace(id, std::move(wake));
    return id;
}

void TFtpCancel::Remove(int id)
{
    const std::lock_guard<std::mutex> lock(fMutex);
    fWakes.erase(id);
}

TFtpCancel::TWakeUp::TWakeUp(const std::shared_ptr<TFtpCancel> &cancel, TWake wake)
{
    if (!cancel)
        return;
    fId = cancel->Add(std::move(wake));
    if (fId != 0)
        fCancel = cancel;
}

void TFtpCancel::TWakeUp::Reset()
{
    if (fCancel)
        std::exchange(fCancel, nullptr)->Remove(fId);
    fId = 0;
}
