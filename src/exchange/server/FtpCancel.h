// Ends a server session from another thread: the program that closes must
// not wait for a server that does not answer. A session's blocking steps
// register what wakes them (a socket to shut down, a waiting thread to
// notify); Cancel wakes them all, and every step fails from then on.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TFtpCancel {
  public:
    using TWake = std::function<void()>;

    // Marks the session cancelled and wakes every step waiting now. Any
    // thread; a second call does nothing.
    void Cancel();
    bool IsCancelled() const { return fCancelled.load(); }

    // Whoever offers the cancel to the user learns when the transfer is over
    // and a cancel would end nothing more: Ended calls `ended` (once, on the
    // thread that ends the transfer). Set before the transfer starts.
    void SetOnEnded(std::function<void()> ended);
    void Ended();

    // While it lives, Cancel calls its wake; made after Cancel, it calls the
    // wake at once. Its end waits for a wake under way, so that what the wake
    // touches (a socket) may go right after it.
    class TWakeUp {
      public:
        TWakeUp() = default;
        TWakeUp(const std::shared_ptr<TFtpCancel> &cancel, TWake wake);
        ~TWakeUp() { Reset(); }
        TWakeUp(const TWakeUp &) = delete;
        TWakeUp &operator=(const TWakeUp &) = delete;
        void Reset();

      private:
        std::shared_ptr<TFtpCancel> fCancel;
        int fId = 0;
    };

  private:
    int Add(TWake wake);
    void Remove(int id);

    std::mutex fMutex;
    std::atomic<bool> fCancelled{false};
    std::map<int, TWake> fWakes;
    std::function<void()> fOnEnded;
    int fNextId = 0;
};

using TFtpCancelToken = std::shared_ptr<TFtpCancel>;

// Whether the token is there and cancelled.
inline bool IsCancelled(const TFtpCancelToken &cancel)
{
    return cancel && cancel->IsCancelled();
}
