#include "TapGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// The widget of a window of the program's own; nullptr for any other window
// (one without widgets, as a keyboard on the screen may be).
QWidget *TopOf(QWindow *window)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

// The control a press at that spot of the window reaches (the window itself
// where no child lies there); nullptr for a window without widgets.
QWidget *ControlAt(QWindow *window, QPointF pos)
{
    QWidget *top = TopOf(window);
    if (!top)
        return nullptr;
    QWidget *child = top->childAt(pos.toPoint());
    return child ? child : top;
}

std::function<qint64()> &ClockSlot()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 Clock()
{
    static const QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    const std::function<qint64()> &clock = ClockSlot();
    return clock ? clock() : steady.elapsed();
}

} // namespace

QPointer<TTapGuard> &TTapGuard::Installed()
{
    static QPointer<TTapGuard> installed;
    return installed;
}

void TTapGuard::Install()
{
    if (!Installed() && QCoreApplication::instance())
        Installed() = new TTapGuard(QCoreApplication::instance()); // owned by the application
}

// The times of the last tap were taken on the clock before.
void TTapGuard::SetClock(std::function<qint64()> clock)
{
    ClockSlot() = std::move(clock);
    if (TTapGuard *guard = Installed())
        guard->fShown.reset();
}

TTapGuard::TTapGuard(QObject *app) : QObject(app)
{
    app->installEventFilter(this);
}

bool TTapGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWindowType() || event == fHandingOn)
        return false;
    if (Dropping(event))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return Press(static_cast<QWindow *>(watched), static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        Release(static_cast<QWindow *>(watched), static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::MouseButtonDblClick:
        return std::exchange(fDropDoubleClick, false);
    default:
        return false;
    }
}

// A dropped press takes with it what belongs to it: its double click, the
// moves while the button is held, and its release.
bool TTapGuard::Dropping(QEvent *event)
{
    if (fDropped == Qt::NoButton)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The release of the dropped press got lost; this press is new.
        fDropped = Qt::NoButton;
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == fDropped)
            fDropped = Qt::NoButton;
        return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// The window system hands a press to the window first and then, when it
// pairs it with the one before, the double click; the window hands the
// paired press on to no control, only the double click. So a paired press
// whose partner reached another control goes on as a press of its own, and
// its double click is dropped.
bool TTapGuard::Press(QWindow *window, QMouseEvent *event)
{
    QWidget *control = ControlAt(window, event->position());
    fDropDoubleClick = false;
    if (AimedAtWhatWentAway(window, event, control)) {
        fDropped = event->button();
        fLastPressed = nullptr;
        return true;
    }
    const bool paired = event->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
    const bool samePartner = control == fLastPressed;
    fLastPressed = control;
    if (!paired || samePartner)
        return false;
    QMouseEvent single(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                       event->globalPosition(), event->button(), event->buttons(),
                       event->modifiers(), event->pointingDevice());
    single.setTimestamp(event->timestamp());
    fHandingOn = &single;
    QCoreApplication::sendEvent(window, &single);
    fHandingOn = nullptr;
    fDropDoubleClick = true;
    return true;
}

// A tap ends: what lies under each spot now is what the user saw when
// making it. The work the release starts runs next; the queued call marks
// when it is done, and the changed screen follows.
void TTapGuard::Release(QWindow *window, QMouseEvent *event)
{
    if (!TopOf(window)) {
        fShown.reset();
        return;
    }
    fShown = TControlMap::Take();
    fShownStamp = event->timestamp();
    fShownBy = event->pointingDevice();
    fReleasedAt = Clock();
    fSettledAt.reset();
    const quint64 tap = ++fTaps;
    QMetaObject::invokeMethod(
        this,
        [this, tap] {
            if (tap == fTaps)
                fSettledAt = Clock();
        },
        Qt::QueuedConnection);
}

// The last tap's work so far, or all of it once it is done.
qint64 TTapGuard::WorkMs() const
{
    return qMax<qint64>(0, fSettledAt.value_or(Clock()) - fReleasedAt);
}

// Whether the press came within the settle time after the last tap's work
// was done, on a spot of the window where another control lies now than
// when that tap ended. Only taps of one device are compared: the times of
// two devices need not run on one clock. A press that lands outside the
// window (given to an open popup, which closes on it) is left alone; so is
// a clock that went back.
bool TTapGuard::AimedAtWhatWentAway(QWindow *window, QMouseEvent *event, QWidget *control) const
{
    if (!fShown || !control || fShownBy != event->pointingDevice() ||
        !QRectF(QPointF(), window->size()).contains(event->position()))
        return false;
    const qint64 since = qint64(event->timestamp()) - qint64(fShownStamp);
    if (since < 0 || since >= kSettleMs + WorkMs())
        return false;
    return fShown->At(event->globalPosition().toPoint()) != control;
}
