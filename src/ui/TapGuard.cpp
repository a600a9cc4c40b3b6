#include "TapGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// The control a press at that spot of the window reaches (the window itself
// where no child lies there); nullptr for a window without widgets.
QWidget *ControlAt(QWindow *window, QPointF pos)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window)
            continue;
        QWidget *child = top->childAt(pos.toPoint());
        return child ? child : top;
    }
    return nullptr;
}

} // namespace

void TTapGuard::Install()
{
    static QPointer<TTapGuard> installed;
    if (!installed && QCoreApplication::instance())
        installed = new TTapGuard(QCoreApplication::instance()); // owned by the application
}

TTapGuard::TTapGuard(QObject *app) : QObject(app)
{
    app->installEventFilter(this);
}

// The window system hands a press to the window first and then, when it
// pairs it with the one before, the double click; the window hands the
// paired press on to no control, only the double click. So a paired press
// whose partner reached another control goes on as a press of its own, and
// its double click is dropped.
bool TTapGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return Press(static_cast<QWindow *>(watched), static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return std::exchange(fDropDoubleClick, false);
    default:
        return false;
    }
}

bool TTapGuard::Press(QWindow *window, QMouseEvent *event)
{
    QWidget *control = ControlAt(window, event->position());
    const bool paired = event->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
    fDropDoubleClick = false;
    if (!paired || control == fLastPressed) {
        fLastPressed = control;
        return false;
    }
    QMouseEvent single(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                       event->globalPosition(), event->button(), event->buttons(),
                       event->modifiers(), event->pointingDevice());
    single.setTimestamp(event->timestamp());
    QCoreApplication::sendEvent(window, &single); // passes here again, as a press of its own
    fDropDoubleClick = true;
    return true;
}
