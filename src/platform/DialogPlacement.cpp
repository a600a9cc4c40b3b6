#include "DialogPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QWidget *ParentWindow(const QWidget *dialog)
{
    return dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
}

// Places its dialog once it shows (Qt's own placement guesses the window
// manager's frame, and on a desktop puts a dialog a title bar too high);
// again whenever the window it belongs to moves or changes its size while
// the dialog shows; and whenever a dialog of a size the program alone sets
// (a message box, which settles its size only after it is placed) changes
// its size.
class TFollowWindow : public QObject {
  public:
    TFollowWindow(QWidget *dialog, QWidget *window)
        : QObject(dialog), fDialog(dialog), fWindow(window)
    {
        window->installEventFilter(this);
        dialog->installEventFilter(this);
    }
    ~TFollowWindow() override
    {
        if (fWindow)
            fWindow->removeEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!fDialog->isVisible())
            return false;
        const bool windowPlaced = watched == fWindow && (event->type() == QEvent::Move ||
                                                         event->type() == QEvent::Resize);
        const bool sizeSettled = watched == fDialog && event->type() == QEvent::Resize &&
                                 fDialog->minimumSize() == fDialog->maximumSize();
        const bool shown = watched == fDialog && event->type() == QEvent::ShowToParent;
        if (windowPlaced || sizeSettled || shown)
            CentreOverWindow(fDialog, fWindow);
        return false;
    }

  private:
    QWidget *fDialog;
    QPointer<QWidget> fWindow;
};

} // namespace

void CentreOverWindow(QWidget *dialog, const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : dialog->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The dialog's inside over its window's inside: the frames around both
    // are the window manager's, and may not be known yet.
    const QRect over = window ? window->geometry() : area;
    const QRect frame = dialog->frameGeometry();
    const QPoint frameOffset = dialog->geometry().topLeft() - frame.topLeft();
    QPoint topLeft =
        over.topLeft() - frameOffset +
        QPoint((over.width() - dialog->width()) / 2, (over.height() - dialog->height()) / 2);
    // Whole on the screen's free area, its top left corner first.
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width())));
    topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height())));
    if (topLeft != frame.topLeft())
        dialog->move(topLeft);
}

void CentreOverParentWindow(QWidget *dialog)
{
    CentreOverWindow(dialog, ParentWindow(dialog));
}

void KeepOverWindow(QWidget *dialog, QWidget *window)
{
    if (window)
        new TFollowWindow(dialog, window); // owned by the dialog
}

void KeepOverParentWindow(QWidget *dialog)
{
    KeepOverWindow(dialog, ParentWindow(dialog));
}
