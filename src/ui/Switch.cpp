/*
 * Draws the switch by hand: a rounded track, green when checked and grey otherwise, with a white
 * knob at its right end when on and its left end when off.
 */
#include "Switch.h"

#include <QPainter>

TSwitch::TSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TSwitch::sizeHint() const { return {64, 44}; }

void TSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF track(4, (height() - 28) / 2.0, width() - 8, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(0x2e, 0x8b, 0x57) : QColor(0xb0, 0xb0, 0xb0));
    p.drawRoundedRect(track, 14, 14);
    const qreal knob = 24;
    // At the 64-wide hint the track spans x 4 to 60, so the knob starts at 34 when on and at 6
    // when off.
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
