// Touch gestures the window uses, for the mouse and a finger alike: a long
// tap (held at least 600 ms without moving more than 10 px) and a double
// tap, reported with the position in the watched widget; and kinetic
// scrolling of scroll areas by finger.
#pragma once

#include <QObject>
#include <QPoint>

class QAbstractScrollArea;
class QTimer;
class QWidget;

class TGestureHelper : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongTapMs = 600;
    static constexpr int kMoveTolerance = 10;

    // Watches `target` (for a scroll area: its viewport); owned by it.
    explicit TGestureHelper(QWidget *target);

signals:
    void longTap(QPoint pos);
    void doubleTap(QPoint pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Press(QPoint pos, QPoint globalPos);
    void Move(QPoint globalPos);
    bool Release();
    void EndPress();
    void WatchElsewhere(QEvent *event);

    QWidget *fTarget;
    QTimer *fLongTapTimer;
    // Sees the whole application while a press lasts (see Press).
    QObject *fPressWatcher;
    QPoint fPressPos;
    QPoint fPressGlobalPos;
    bool fPressed = false;
    bool fLongTapFired = false;
};

// Lets a finger drag the area with inertia (QScroller); the mouse keeps its
// ordinary behaviour.
void EnableKineticScrolling(QAbstractScrollArea *area);
