/*
 * Implements the busy overlay and its turning indicator. The overlay is a child of the window it
 * covers: an event filter on that parent refits it to the parent's rect on every resize, it paints
 * a translucent black fill, and it swallows mouse, wheel, touch and key events so nothing reaches
 * the widgets beneath. ShowOverlay starts the indicator's timer and raises and focuses the
 * overlay, and HideOverlay stops the timer, so the indicator turns only while the overlay is
 * shown.
 */
#include "SperrLayout.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// 0.6 * 255 is 153 after truncation, so the veil is a little over half opaque.
constexpr int kVeilAlpha = int(0.6 * 255);
constexpr int kStepMs = 80;
} // namespace

TAniIndicator::TAniIndicator(QWidget *parent) : QWidget(parent), fTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("fAniIndicator"));
    setFixedSize(64, 64);
    fTimer->setInterval(kStepMs);
    connect(fTimer, &QTimer::timeout, this, [this] {
        // A 30-degree step equals the spacing of the twelve spokes, so each tick moves the pattern
        // by one spoke; the modulo keeps the angle within 0 to 330.
        fAngle = (fAngle + 30) % 360;
        update();
    });
}

// This hides QWidget::setEnabled rather than overriding it: it only starts or stops the timer and
// leaves the widget's enabled state as it is.
void TAniIndicator::setEnabled(bool on)
{
    if (on)
        fTimer->start();
    else
        fTimer->stop();
}

bool TAniIndicator::isAnimating() const { return fTimer->isActive(); }

void TAniIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(fAngle);
    for (int i = 0; i < 12; ++i) {
        QColor c(Qt::white);
        // Alpha rises from 0.15 on the first spoke to 1.0 on the twelfth, giving the fading tail.
        c.setAlphaF(0.15 + 0.85 * (i / 11.0));
        p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -14), QPointF(0, -26));
        p.rotate(30);
    }
}

TSperrLayout::TSperrLayout(const QString &text, QWidget *parent)
    : QWidget(parent), fAniIndicator(new TAniIndicator(this)), fSperrLabel(new QLabel(text, this))
{
    setObjectName(QStringLiteral("fSperrLayout"));
    // Mouse events are not passed on to the parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    fSperrLabel->setObjectName(QStringLiteral("fSperrLabel"));
    fSperrLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fSperrLabel->setWordWrap(true);
    fSperrLabel->setStyleSheet(QStringLiteral("color: #FF0000; font-size: 18px; font-weight: bold;"));
    // The line stands under the indicator in the middle: the window's
    // bottom is where notes appear, and a note shown while the overlay is
    // up must not be crossed by it.
    auto *layout = new QVBoxLayout(this); // owned by this widget
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(fAniIndicator, 0, Qt::AlignCenter);
    layout->addWidget(fSperrLabel);
    layout->addStretch(1);
    // The parent must not be null, since it is dereferenced here and its rect is taken as the
    // first geometry.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void TSperrLayout::ShowOverlay()
{
    fAniIndicator->setEnabled(true);
    setGeometry(parentWidget()->rect());
    show();
    raise();
    // With StrongFocus, and with focusNextPrevChild returning false, keyboard focus stays on the
    // overlay and Tab cannot move it to a control under the veil.
    setFocus(Qt::OtherFocusReason);
}

void TSperrLayout::HideOverlay()
{
    fAniIndicator->setEnabled(false);
    hide();
}

bool TSperrLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TSperrLayout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, kVeilAlpha));
}

bool TSperrLayout::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        event->accept();
        return true; // nothing reaches the controls under the veil
    default:
        return QWidget::event(event);
    }
}
