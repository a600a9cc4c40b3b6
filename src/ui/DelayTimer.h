// One-shot delayed actions on the main thread: let a dialog or a page switch
// finish before the next step starts.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

using TDelayFunction = std::function<void()>;

// Runs its action once, `delay` milliseconds after its creation. A timer
// made with FreeOnFinish destroys itself after the action; otherwise it
// belongs to its creator, and destroying it drops a pending action.
class TDelayTimer {
public:
    TDelayTimer(int delay, TDelayFunction proc);
    TDelayTimer(int delay, bool FreeOnFinish, TDelayFunction proc);
    // An action bound to `context`: when the context object is destroyed
    // before the tick, the action is dropped (and a self-freeing timer
    // frees itself).
    TDelayTimer(int delay, bool FreeOnFinish, QObject *context, TDelayFunction proc);
    ~TDelayTimer();

    TDelayTimer(const TDelayTimer &) = delete;
    TDelayTimer &operator=(const TDelayTimer &) = delete;

    bool IsPending() const;

    // A self-freeing timer that owns itself until it has ticked.
    static void Start(int delay, QObject *context, TDelayFunction proc);

private:
    void TimerTick();

    std::unique_ptr<QTimer> fTimer;
    int fDelay;
    TDelayFunction fproc;
    bool fFreeOnFinish;
    bool fHasContext = false;
    QPointer<QObject> fContext;
};

// Owns timers made through it; each is taken out and destroyed after its
// action has run.
class TDelayTimerList {
public:
    TDelayTimerList() = default;
    ~TDelayTimerList();

    TDelayTimerList(const TDelayTimerList &) = delete;
    TDelayTimerList &operator=(const TDelayTimerList &) = delete;

    TDelayTimer *CreateTimer(int delay, TDelayFunction proc);
    // Bound to `context`: dropped when the context is destroyed first.
    TDelayTimer *CreateTimer(int delay, QObject *context, TDelayFunction proc);
    void DelayedMessage(const QString &msg);
    void SetDelayedFocus(int delay, QWidget *Control);

    // Number of timers still pending in the list.
    int Count() const { return int(FTimerList.size()); }
    bool Contains(const TDelayTimer *timer) const;

private:
    void Remove(TDelayTimer *timer);

    std::vector<std::unique_ptr<TDelayTimer>> FTimerList;
};

// The one list of the program, created on first use.
TDelayTimerList &GetDelayTimerList();
// Frees the list and drops the actions of timers still pending (program end).
void FreeDelayTimerList();
