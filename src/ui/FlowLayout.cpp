/*
 * Lays out the visible items greedily, line by line. DoLayout takes as many items as fit, and
 * ShareLine splits each line's leftover room. setGeometry stores the resulting height. minimumSize
 * and sizeHint report that height, so the surrounding layout grows or shrinks with the line count.
 * Before any geometry arrives, the height is measured with all items on one line.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// The widths of one line's items once they share `room` (the line's width
// without its spacings): expanding items grow towards an even width, and
// the offset of each item from the line's start.
struct TLine {
    std::vector<int> widths;
    std::vector<int> offsets;
    // The tallest preferred height in the line; every item of the line gets it.
    int height = 0;
};

TLine ShareLine(const QList<QLayoutItem *> &items, int room, int spacing)
{
    TLine line;
    std::vector<int> expanding;
    int used = 0;
    for (int k = 0; k < items.size(); ++k) {
        const QSize hint = items[k]->sizeHint();
        line.widths.push_back(hint.width());
        line.height = std::max(line.height, hint.height());
        used += hint.width();
        if (items[k]->expandingDirections() & Qt::Horizontal)
            expanding.push_back(k);
    }
    // A lone item wider than the room is clipped to the room, never below zero. Its extra is then
    // negative, and no room is shared.
    if (items.size() == 1)
        line.widths[0] = std::min(line.widths[0], std::max(room, 0));
    const int extra = room - used;
    int leading = 0;    // room before the first item
    int rightFrom = -1; // the first item that the room is put before
    if (extra > 0 && !expanding.empty()) {
        // Items wider than an even share keep their width; the others get it.
        int pool = room;
        for (int k = 0; k < int(items.size()); ++k)
            if (std::find(expanding.begin(), expanding.end(), k) == expanding.end())
                pool -= line.widths[k];
        bool settled = false;
        // Drops each expanding item wider than the current even share and recomputes. For example,
        // with room 300 and expanding widths 50 and 200: the even share is 150, so 200 keeps its
        // width and the pool becomes 100. The 50 then grows to 100.
        while (!settled && !expanding.empty()) {
            settled = true;
            const int even = pool / int(expanding.size());
            for (auto it = expanding.begin(); it != expanding.end(); ++it)
                if (line.widths[*it] > even) {
                    pool -= line.widths[*it];
                    expanding.erase(it);
                    settled = false;
                    break;
                }
        }
        for (std::size_t e = 0; e < expanding.size(); ++e) {
            const int even = pool / int(expanding.size());
            // The last item takes the remainder, so integer division loses nothing: a pool of 100
            // over three items gives 33, 33 and 34.
            line.widths[expanding[e]] = e + 1 < expanding.size() ? even : pool - even * int(e);
        }
    } else if (extra > 0) {
        for (int k = 0; k < items.size() && rightFrom < 0; ++k)
            if (items[k]->alignment() & Qt::AlignRight)
                rightFrom = k;
        // A right-aligned first item shifts the whole line right. With no right-aligned item,
        // rightFrom stays -1 and the extra room falls after the last item.
        if (rightFrom == 0)
            leading = extra;
    }
    int x = leading;
    for (int k = 0; k < items.size(); ++k) {
        if (k == rightFrom && k > 0)
            x += extra;
        line.offsets.push_back(x);
        x += line.widths[k] + spacing;
    }
    return line;
}

} // namespace

TFlowLayout::TFlowLayout(int spacing, QWidget *parent) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt returns null past the end, which ends this loop.
TFlowLayout::~TFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem *item)
{
    fItems.append(item);
    invalidate();
}

int TFlowLayout::count() const
{
    return int(fItems.size());
}

QLayoutItem *TFlowLayout::itemAt(int index) const
{
    // QList::value yields nullptr out of range, as Qt expects past the last item.
    return fItems.value(index);
}

QLayoutItem *TFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= fItems.size())
        return nullptr;
    QLayoutItem *item = fItems.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations TFlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

int TFlowLayout::LinesHeight() const
{
    // Before the first layout: all items on one line.
    return fLaidOutHeight >= 0 ? fLaidOutHeight : DoLayout(QRect(0, 0, QWIDGETSIZE_MAX, 0), false);
}

QSize TFlowLayout::minimumSize() const
{
    // The minimum width is the widest visible item's minimum, since each item can have a line to
    // itself.
    int width = 0;
    for (const QLayoutItem *item : fItems)
        if (!item->isEmpty())
            width = std::max(width, item->minimumSize().width());
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), LinesHeight()};
}

QSize TFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : fItems) {
        if (item->isEmpty())
            continue;
        // The hint asks for every visible item on one row, with spacings between them.
        width += item->sizeHint().width() + (shown++ > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(),
            std::max(LinesHeight(), height + margins.top() + margins.bottom())};
}

void TFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Invalidating only when the height changes lets the parent requery minimumSize without
    // starting an endless loop of relayouts.
    const int height = DoLayout(rect, true);
    if (height != fLaidOutHeight) {
        // Another count of lines: the layout around makes room for them.
        fLaidOutHeight = height;
        invalidate();
    }
}

int TFlowLayout::DoLayout(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int width = std::max(area.width(), 0);
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : fItems)
        if (!item->isEmpty())
            shown << item;
    int y = area.top();
    for (qsizetype first = 0; first < shown.size();) {
        // As many items as fit with their preferred widths, one at least.
        qsizetype end = first + 1;
        // The first item is always taken, even when it is wider than the line.
        int used = shown[first]->sizeHint().width();
        while (end < shown.size() && used + spacing() + shown[end]->sizeHint().width() <= width)
            used += spacing() + shown[end++]->sizeHint().width();
        const QList<QLayoutItem *> items = shown.mid(first, end - first);
        // The room excludes the gaps between items. For example, at width 200, spacing 6 and three
        // items of 80: two fit (166), so the room is 194 and the extra is 34.
        const TLine line = ShareLine(items, width - spacing() * int(items.size() - 1), spacing());
        if (apply)
            for (qsizetype k = 0; k < items.size(); ++k)
                items[k]->setGeometry(
                    QRect(area.left() + line.offsets[k], y, line.widths[k], line.height));
        y += line.height + spacing();
        first = end;
    }
    // Takes back the spacing added after the last line.
    if (!shown.isEmpty())
        y -= spacing();
    // y began at the top margin, so adding the bottom margin gives the full height. With no
    // visible items, only the margins remain.
    return y - rect.top() + margins.bottom();
}
