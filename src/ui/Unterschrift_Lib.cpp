/*
 * Puts a drawing pad into a host panel and turns pointer input into ink on an image the size of
 * the pad. The constructor adds the pad to the panel's layout, creating a margin-free vertical one
 * if the panel has none, and filters the panel's events. Presses, moves and releases, whether
 * aimed at the pad or at the panel, go through ImageMouseDown, ImageMouseMove and ImageMouseUp,
 * which draw line segments into fBitmap. Painting only copies that image to the screen. AsStream
 * and AsString encode it as PNG and the Base64 text of that PNG.
 */
#include "Unterschrift_Lib.h"

#include "lib_Images.h"

#include <QBuffer>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
} // namespace

TUnterschrift::TUnterschrift(QWidget *UnterschriftenPanel)
    : QWidget(UnterschriftenPanel), fPanel(UnterschriftenPanel)
{
    // The image always has the widget's size, so copying it covers every pixel and Qt need not
    // erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (fPanel) {
        QLayout *layout = fPanel->layout();
        if (!layout) {
            layout = new QVBoxLayout(fPanel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(this);
        // Sized before the image below is made, so the first picture already matches the panel;
        // any later size replaces it through resizeEvent.
        resize(fPanel->contentsRect().size());
        // Lets presses that land on the panel outside the pad also draw; eventFilter shifts them
        // into the pad's coordinates.
        fPanel->installEventFilter(this);
    }
    fBitmap = QImage(size(), QImage::Format_ARGB32);
    Clear();
}

TUnterschrift::~TUnterschrift()
{
    if (fPanel)
        fPanel->removeEventFilter(this);
}

void TUnterschrift::Clear()
{
    fBitmap.fill(kWhite);
    fHatStriche = false;
    update();
}

QByteArray TUnterschrift::AsStream() const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    fBitmap.save(&buffer, "PNG");
    return png;
}

QString TUnterschrift::AsString() const
{
    return StreamToBase64(AsStream());
}

void TUnterschrift::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, fBitmap);
}

void TUnterschrift::resizeEvent(QResizeEvent *event)
{
    // A new size starts a new, empty pad: a signature in progress is lost.
    fBitmap = QImage(event->size(), QImage::Format_ARGB32);
    drawingNow = false;
    Clear();
}

void TUnterschrift::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts a stroke; other buttons leave drawingNow unchanged.
    if (event->button() == Qt::LeftButton)
        ImageMouseDown(event->position());
}

void TUnterschrift::mouseMoveEvent(QMouseEvent *event)
{
    // Moves pass whatever the buttons; ImageMouseMove draws only while a stroke is open.
    ImageMouseMove(event->position());
}

void TUnterschrift::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        ImageMouseUp();
}

bool TUnterschrift::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fPanel)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Panel coordinates become pad coordinates: with the pad at (10, 5) in the panel, a panel
        // point (50, 40) draws at (40, 35).
        const QPointF pos = mouse->position() - QPointF(this->pos());
        if (event->type() == QEvent::MouseMove)
            ImageMouseMove(pos);
        else if (mouse->button() == Qt::LeftButton)
            event->type() == QEvent::MouseButtonPress ? ImageMouseDown(pos) : ImageMouseUp();
        // All three pointer events aimed at the panel are consumed, including those of other
        // buttons, so the panel itself never handles them.
        return true;
    }
    default:
        // Any other event reaches the panel unchanged.
        return false;
    }
}

void TUnterschrift::ImageMouseDown(const QPointF &pos)
{
    // A press draws nothing by itself: a tap without movement leaves no mark and HatStriche stays
    // false.
    lastPoint = pos;
    drawingNow = true;
}

void TUnterschrift::ImageMouseMove(const QPointF &pos)
{
    if (drawingNow) {
        QPainter painter(&fBitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(QColor::fromRgba(kBlack), fThickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Each move adds one segment from the previous point; round caps and joins keep
        // consecutive segments free of gaps.
        painter.drawLine(lastPoint, pos);
        fHatStriche = true;
        update();
    }
    // Also without a pressed button: the next line starts here.
    lastPoint = pos;
}

void TUnterschrift::ImageMouseUp()
{
    // lastPoint is kept, but the next press overwrites it before anything is drawn.
    drawingNow = false;
}
