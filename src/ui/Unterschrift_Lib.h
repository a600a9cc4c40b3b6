// The signature pad: a white picture in the host panel on which a pilot
// draws with the mouse or a finger (touch arrives as synthesised mouse
// events); the picture is kept as PNG.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class TUnterschrift : public QWidget {
    Q_OBJECT
  public:
    // Fills the host panel (which owns the pad); deleting the pad takes it
    // out of the panel again.
    explicit TUnterschrift(QWidget *UnterschriftenPanel);
    ~TUnterschrift() override;

    // Fills the picture with white; no strokes afterwards.
    void Clear();
    // The stroke thickness of further lines (10 after creation).
    void SetThickness(int thickness) { fThickness = thickness; }
    int Thickness() const { return fThickness; }

    const QImage &Bitmap() const { return fBitmap; }
    // The picture as PNG.
    QByteArray AsStream() const;
    // The Base64 text of that PNG.
    QString AsString() const;
    // At least one line was drawn since the last clearing: an untouched pad
    // must not replace a stored signature by a blank picture.
    bool HatStriche() const { return fHatStriche; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Pointer events aimed at the host panel itself draw as well.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void ImageMouseDown(const QPointF &pos);
    void ImageMouseMove(const QPointF &pos);
    void ImageMouseUp();

    QWidget *fPanel;
    QImage fBitmap;
    QPointF lastPoint;
    bool drawingNow = false;
    bool fHatStriche = false;
    int fThickness = 10;
};
