#include "DelayTimer.h"

#include "DialogService.h"

#include <QWidget>

#include <algorithm>

TDelayTimer::TDelayTimer(int delay, TDelayFunction proc) : TDelayTimer(delay, false, std::move(proc)) {}

TDelayTimer::TDelayTimer(int delay, bool FreeOnFinish, TDelayFunction proc)
    : fTimer(std::make_unique<QTimer>()), fDelay(delay), fproc(std::move(proc)), fFreeOnFinish(FreeOnFinish)
{
    fTimer->setSingleShot(true);
    // Coarse timers may fire up to 5 % early; the delays are lower bounds.
    fTimer->setTimerType(Qt::PreciseTimer);
    fTimer->setInterval(fDelay);
    QObject::connect(fTimer.get(), &QTimer::timeout, [this] { TimerTick(); });
    fTimer->start();
}

TDelayTimer::TDelayTimer(int delay, bool FreeOnFinish, QObject *context, TDelayFunction proc)
    : TDelayTimer(delay, FreeOnFinish, std::move(proc))
{
    fHasContext = true;
    fContext = context;
}

TDelayTimer::~TDelayTimer() = default;

bool TDelayTimer::IsPending() const { return fTimer->isActive(); }

void TDelayTimer::Start(int delay, QObject *context, TDelayFunction proc)
{
    // Owns itself: TimerTick deletes it after the action.
    new TDelayTimer(delay, true, context, std::move(proc));
}

void TDelayTimer::TimerTick()
{
    fTimer->stop();
    // The action may destroy this timer (a list timer is removed by its own
    // action), so everything needed afterwards is taken first.
    const bool freeOnFinish = fFreeOnFinish;
    const TDelayFunction proc = fproc;
    const bool contextGone = fHasContext && fContext.isNull();
    if (proc && !contextGone)
        proc();
    if (freeOnFinish)
        delete this;
}

TDelayTimerList::~TDelayTimerList() = default;

TDelayTimer *TDelayTimerList::CreateTimer(int delay, TDelayFunction proc)
{
    return CreateTimer(delay, nullptr, std::move(proc));
}

TDelayTimer *TDelayTimerList::CreateTimer(int delay, QObject *context, TDelayFunction proc)
{
    auto holder = std::make_shared<TDelayTimer *>(nullptr);
    const bool hasContext = context != nullptr;
    TDelayFunction action = [this, holder, hasContext, guard = QPointer<QObject>(context),
                             proc = std::move(proc)] {
        TDelayTimer *self = *holder;
        // The timer leaves the list after the action, even when it throws;
        // the timer object itself is destroyed once its tick has returned.
        struct Leave {
            TDelayTimerList *list;
            TDelayTimer *timer;
            ~Leave() { list->Remove(timer); }
        } leave{this, self};
        if (proc && !(hasContext && guard.isNull()))
            proc();
    };
    auto timer = std::make_unique<TDelayTimer>(delay, false, std::move(action));
    *holder = timer.get();
    FTimerList.push_back(std::move(timer));
    return *holder;
}

void TDelayTimerList::DelayedMessage(const QString &msg)
{
    CreateTimer(100, [msg] { DialogService::Instance().ShowMessage(msg); });
}

void TDelayTimerList::SetDelayedFocus(int delay, QWidget *Control)
{
    CreateTimer(delay, Control, [Control] { Control->setFocus(); });
}

bool TDelayTimerList::Contains(const TDelayTimer *timer) const
{
    return std::any_of(FTimerList.begin(), FTimerList.end(),
                       [timer](const auto &item) { return item.get() == timer; });
}

void TDelayTimerList::Remove(TDelayTimer *timer)
{
    auto it = std::find_if(FTimerList.begin(), FTimerList.end(),
                           [timer](const auto &item) { return item.get() == timer; });
    if (it == FTimerList.end())
        return;
    // Still inside this timer's tick: hand the object to the event loop
    // instead of destroying it under its own feet. The queued call owns it,
    // so that it also goes when the program ends before the loop runs again
    // and the call is dropped.
    std::shared_ptr<TDelayTimer> owned = std::move(*it);
    FTimerList.erase(it);
    QTimer::singleShot(0, [owned] {});
}

namespace {
std::unique_ptr<TDelayTimerList> gDelayTimerList;
}

TDelayTimerList &GetDelayTimerList()
{
    if (!gDelayTimerList)
        gDelayTimerList = std::make_unique<TDelayTimerList>();
    return *gDelayTimerList;
}

void FreeDelayTimerList() { gDelayTimerList.reset(); }
