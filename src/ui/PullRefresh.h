// Pull-to-refresh for a list: a press while the list shows its first row,
// dragged down by at least kPullDistance pixels and let go, asks for a
// refresh. Mouse and finger alike; the events pass on untouched, so the
// list's own scrolling (and a finger's overshoot) stays as it is.
#pragma once

#include <QObject>
#include <QPoint>

class QAbstractScrollArea;
class QWidget;

class TPullRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kPullDistance = 80;

    // Watches the area's viewport; owned by it.
    explicit TPullRefresh(QAbstractScrollArea *area);

    // A refresh asked for and not yet ended: no second one starts meanwhile.
    bool IsRefreshing() const { return fRefreshing; }
    void EndRefresh() { fRefreshing = false; }

signals:
    void pullRefresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Press(QPointF pos);
    void Move(QPointF pos);
    void Release();
    bool AtTop() const;

    QAbstractScrollArea *fArea;
    // The watched viewport, kept here: it goes on receiving events while
    // the area around it is being destroyed, when the area must not be
    // asked for anything.
    QWidget *fViewport;
    QPointF fPressPos;
    bool fTracking = false;
    bool fPulled = false;
    bool fRefreshing = false;
};
