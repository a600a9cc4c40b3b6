#include "Gestures.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScroller>
#include <QTimer>
#include <QTouchEvent>
#include <QWidget>

TGestureHelper::TGestureHelper(QWidget *target)
    : QObject(target), fTarget(target), fLongTapTimer(new QTimer(this))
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

bool TGestureHelper::Press(QPoint pos)
{
    fPressed = true;
    fLongTapFired = false;
    fPressPos = pos;
    fLongTapTimer->start();
    return false;
}

bool TGestureHelper::Move(QPoint pos)
{
    if (fPressed && (pos - fPressPos).manhattanLength() > kMoveTolerance)
        fLongTapTimer->stop();
    return false;
}

bool TGestureHelper::Release()
{
    fPressed = false;
    fLongTapTimer->stop();
    // The release that ends a long tap is no click.
    return std::exchange(fLongTapFired, false);
}

bool TGestureHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fTarget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        return me->button() == Qt::LeftButton && Press(me->position().toPoint());
    }
    case QEvent::MouseMove:
        return Move(static_cast<QMouseEvent *>(event)->position().toPoint());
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
