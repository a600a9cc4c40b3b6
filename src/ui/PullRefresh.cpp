/*
 * Filters the viewport's mouse and touch events into three steps. Press notes whether the list is
 * at its top and where the drag began. Move marks a pull once the pointer is kPullDistance below
 * that point. Release emits pullRefresh for a marked pull unless a refresh is still running, and
 * fRefreshing stays set until the owner calls EndRefresh. The filter consumes no event.
 */
#include "PullRefresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTouchEvent>

TPullRefresh::TPullRefresh(QAbstractScrollArea *area)
    : QObject(area->viewport()), fArea(area), fViewport(area->viewport())
{
    fViewport->installEventFilter(this);
}

bool TPullRefresh::AtTop() const
{
    const QScrollBar *bar = fArea->verticalScrollBar();
    // A list with nothing to scroll has its value at its minimum and so counts as at the top.
    return bar->value() <= bar->minimum();
}

void TPullRefresh::Press(QPointF pos)
{
    // Only a drag that starts with the first row in view pulls; one that
    // scrolls up to it on the way is ordinary scrolling.
    fTracking = AtTop();
    fPulled = false;
    fPressPos = pos;
}

void TPullRefresh::Move(QPointF pos)
{
    // The distance is measured from the press, not from the last move: a press at y 100 is marked
    // at 180 and stays marked if the pointer moves back up.
    if (fTracking && pos.y() - fPressPos.y() >= kPullDistance)
        fPulled = true;
}

void TPullRefresh::Release()
{
    const bool pulled = fTracking && fPulled;
    fTracking = fPulled = false;
    // A pull made while a refresh is running is dropped, not queued.
    if (!pulled || fRefreshing)
        return;
    fRefreshing = true;
    emit pullRefresh();
}

bool TPullRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fViewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Only the left button starts a drag; another button leaves the state as it was.
        if (me->button() == Qt::LeftButton)
            Press(me->position());
        break;
    }
    case QEvent::MouseMove:
        Move(static_cast<QMouseEvent *>(event)->position());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Release();
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *te = static_cast<QTouchEvent *>(event);
        if (te->points().isEmpty())
            break;
        // Only the first touch point is followed.
        const QPointF pos = te->points().first().position();
        if (event->type() == QEvent::TouchBegin)
            Press(pos);
        else if (event->type() == QEvent::TouchUpdate)
            Move(pos);
        else {
            // The final position still counts, so a touch that reaches the distance only at its
            // end still pulls.
            Move(pos);
            Release();
        }
        break;
    }
    case QEvent::TouchCancel:
        // A cancelled touch ends the drag without a refresh; a running refresh is left as it is.
        fTracking = fPulled = false;
        break;
    default:
        break;
    }
    return false;
}
