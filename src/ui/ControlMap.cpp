#include "ControlMap.h"

#include <QApplication>

#include <algorithm>

namespace {

// The windows a press can reach; tool tips and windows that let presses
// through are no place a press ends in.
bool TakesPresses(const QWidget *top)
{
    return top->isVisible() && top->windowType() != Qt::ToolTip &&
           !top->testAttribute(Qt::WA_TransparentForMouseEvents) &&
           !top->windowFlags().testFlag(Qt::WindowTransparentForInput);
}

// The order in which windows lie on each other, the top first: a popup (an
// open drop-down or menu) over a modal box over the active window over the
// rest.
int Layer(const QWidget *top)
{
    if (top->windowType() == Qt::Popup)
        return top == QApplication::activePopupWidget() ? 0 : 1;
    if (top->isModal())
        return 2;
    return top->isActiveWindow() ? 3 : 4;
}

// A control lies under a spot of its parent where its rectangle (and its
// mask, when it has one) covers that spot, as the window hands on presses.
bool Covers(QRect geometry, const QRegion &mask, QPoint pos)
{
    return geometry.contains(pos) && (mask.isEmpty() || mask.contains(pos - geometry.topLeft()));
}

} // namespace

TControlMap TControlMap::Take()
{
    std::vector<QWidget *> tops;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (TakesPresses(top))
            tops.push_back(top);
    std::stable_sort(tops.begin(), tops.end(),
                     [](QWidget *a, QWidget *b) { return Layer(a) < Layer(b); });
    TControlMap map;
    for (QWidget *top : tops)
        map.fWindows.push_back({top->mapToGlobal(QPoint(0, 0)), Capture(top, top->rect())});
    return map;
}

// The controls a press may reach are the shown ones that are no windows of
// their own and do not let presses through.
TControlMap::Node TControlMap::Capture(QWidget *control, QRect geometry)
{
    Node node{control, geometry, control->mask(), {}};
    for (QObject *object : control->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || child->isHidden() ||
            child->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        node.children.push_back(Capture(child, child->geometry()));
    }
    return node;
}

// The deepest control under the spot of the node (in its own coordinates),
// the one on top where controls overlap; nullptr when no child lies there.
const TControlMap::Node *TControlMap::ChildAt(const Node &node, QPoint pos)
{
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
        if (!Covers(child->geometry, child->mask, pos))
            continue;
        const Node *deeper = ChildAt(*child, pos - child->geometry.topLeft());
        return deeper ? deeper : &*child;
    }
    return nullptr;
}

QWidget *TControlMap::At(QPoint globalPos) const
{
    for (const Window &window : fWindows) {
        const QPoint pos = globalPos - window.origin;
        if (!Covers(window.root.geometry, window.root.mask, pos))
            continue;
        const Node *child = ChildAt(window.root, pos);
        return child ? child->control : window.root.control;
    }
    return nullptr;
}
