// An on/off switch, large enough for a finger: a track with a knob that
// slides to the right when on. Checkable; `toggled` reports the change.
#pragma once

#include <QAbstractButton>

class TSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
