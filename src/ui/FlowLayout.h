// A row of controls that wraps onto further lines where the width is too
// small for all of them, as a row of captions in a long language does on a
// narrow screen.
#pragma once

#include <QLayout>
#include <QList>

// Each line takes as many items as fit with their preferred widths; the
// items that expand horizontally share a line's room left over, as evenly
// as their preferred widths allow. In a line without such items the room
// goes before the first item aligned to the right (Qt::AlignRight through
// setAlignment), or else after the last item. An item wider than the whole
// width gets the whole width.
//
// The height the lines need at the width last given is the layout's own
// minimum height, rather than a height-for-width: a page in a page control
// with a height-for-width makes the control as high as its highest page.
class TFlowLayout : public QLayout {
  public:
    explicit TFlowLayout(int spacing, QWidget *parent = nullptr);
    ~TFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

  private:
    // Lays the items out in the rectangle (only measures unless `apply`);
    // returns the height used, margins included.
    int DoLayout(const QRect &rect, bool apply) const;

    // The height of the lines at the width last laid out; -1 before that.
    int LinesHeight() const;

    QList<QLayoutItem *> fItems;
    int fLaidOutHeight = -1;
};
