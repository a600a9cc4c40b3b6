#include "Gestures.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScroller>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// Hands every event of the application to a function while it is installed.
class TEventTap : public QObject {
public:
    TEventTap(QObject *parent, std::function<void(QEvent *)> onEvent)
        : QObject(parent), fOnEvent(std::move(onEvent))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        fOnEvent(event);
        return false;
    }

private:
    std::function<void(QEvent *)> fOnEvent;
};

} // namespace

TGestureHelper::TGestureHelper(QWidget *target)
    : QObject(target), fTarget(target), fLongTapTimer(new QTimer(this)),
      fPressWatcher(new TEventTap(this, [this](QEvent *event) { WatchElsewhere(event); }))
{
    fLongTapTimer->setSingleShot(true);
    fLongTapTimer->setInterval(kLongTapMs);
    connect(fLongTapTimer, &QTimer::timeout, this, [this] {
        if (!fPressed)
            return;
        fLongTapFired = true;
        emit longTap(fPressPos);
    });
    target->setAttribute(Qt::WA_AcceptTouchEvents);
    target->installEventFilter(this);
}

bool TGestureHelper::Press(QPoint pos, QPoint globalPos)
{
    fPressed = true;
    fLongTapFired = false;
    fPressPos = pos;
    fPressGlobalPos = globalPos;
    fLongTapTimer->start();
    // The press may end where the target does not see it: a press that
    // opens a popup (the drop-down of a choice) hands the rest of the
    // gesture to the popup, as the window system delivers the mouse to an
    // open popup. So the whole application is watched until the press ends.
    QCoreApplication::instance()->installEventFilter(fPressWatcher);
    return false;
}

void TGestureHelper::Move(QPoint globalPos)
{
    if (fPressed && (globalPos - fPressGlobalPos).manhattanLength() > kMoveTolerance)
        fLongTapTimer->stop();
}

bool TGestureHelper::Release()
{
    EndPress();
    // The release that ends a long tap is no click.
    return std::exchange(fLongTapFired, false);
}

void TGestureHelper::EndPress()
{
    fPressed = false;
    fLongTapTimer->stop();
    QCoreApplication::instance()->removeEventFilter(fPressWatcher);
}

void TGestureHelper::WatchElsewhere(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        Move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            EndPress();
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        EndPress();
        break;
    default:
        break;
    }
}

bool TGestureHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fTarget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        return me->button() == Qt::LeftButton &&
               Press(me->position().toPoint(), me->globalPosition().toPoint());
    }
    case QEvent::MouseMove:
        Move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return false;
    case QEvent::MouseButtonRelease:
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && Release();
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        fLongTapTimer->stop();
        emit doubleTap(me->position().toPoint());
        return true;
    }
    case QEvent::TouchCancel:
        Release();
        return false;
    default:
        return false;
    }
}

void EnableKineticScrolling(QAbstractScrollArea *area)
{
    QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
}
