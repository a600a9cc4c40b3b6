/*
 * Follows the platform's input method and the application's focus, and on each keyboard or focus
 * change decides whether the focused control inside the form lies under the on-screen keyboard. If
 * it does, the content's minimum height is raised and the scroll box scrolls by the overlap;
 * otherwise scroll position and minimum height go back to zero. The keyboard rectangle is kept in
 * form coordinates in fKBBounds, where an empty rectangle means no keyboard. fNeedOffset records
 * whether the current scroll is this handler's own, so that a restore only undoes its own shift.
 */
#include "KeyboardHandler.h"

#include "ExceptionGuard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

TKeyboardHandler::TKeyboardHandler(QWidget *aForm, QScrollArea *aScrollBox, QWidget *aMainLayout)
    : QObject(aForm), fForm(aForm), fVerticalScrollBox(aScrollBox), fMainLayout(aMainLayout)
{
    QInputMethod *im = QGuiApplication::inputMethod();
    // Only a visible keyboard with a non-empty rectangle is passed on. Its rectangle, mapped
    // through the input item transform, is what KeyboardShown takes as screen coordinates.
    connect(im, &QInputMethod::keyboardRectangleChanged, this, guarded([this, im] {
                if (im->isVisible() && !im->keyboardRectangle().isEmpty())
                    KeyboardShown(im->inputItemTransform().mapRect(im->keyboardRectangle()));
            }));
    // Hiding is learnt only here: a rectangle change alone never clears fKBBounds.
    connect(im, &QInputMethod::visibleChanged, this, guarded([this, im] {
                if (!im->isVisible())
                    KeyboardHidden();
            }));
    // Every focus change in the application arrives here, including ones outside the form;
    // UpdatePosition drops those with isAncestorOf.
    connect(qApp, &QApplication::focusChanged, this,
            guarded([this](QWidget *, QWidget *now) { FocusChanged(now); }));
}

TKeyboardHandler::~TKeyboardHandler() = default;

void TKeyboardHandler::SetLock(bool value)
{
    // The restore runs whether locking or unlocking; after an unlock, the next keyboard or focus
    // event shifts again.
    fLock = value;
    RestorePosition();
}

int TKeyboardHandler::ViewportY() const { return fVerticalScrollBox->verticalScrollBar()->value(); }

void TKeyboardHandler::KeyboardShown(const QRectF &screenBounds)
{
    // Both corners are mapped on their own, so fKBBounds is in the form's coordinates, the same
    // ones UpdatePosition uses for the focused control.
    const QPointF topLeft = fForm->mapFromGlobal(screenBounds.topLeft());
    const QPointF bottomRight = fForm->mapFromGlobal(screenBounds.bottomRight());
    fKBBounds = QRectF(topLeft, bottomRight);
    UpdatePosition();
}

void TKeyboardHandler::KeyboardHidden()
{
    // An empty rectangle makes UpdatePosition's condition fail until a new keyboard rectangle
    // arrives.
    fKBBounds = QRectF();
    fNeedOffset = false;
    RestorePosition();
}

void TKeyboardHandler::FocusChanged(QWidget *now)
{
    fFocused = now;
    UpdatePosition();
}

void TKeyboardHandler::UpdatePosition()
{
    const bool wasShifted = fNeedOffset;
    fNeedOffset = false;
    if (fFocused && !fLock && fForm->isAncestorOf(fFocused) && !fKBBounds.isEmpty()) {
        QRectF rect(fFocused->mapTo(fForm, QPoint(0, 0)), QSizeF(fFocused->size()));
        // Adding the current scroll gives the control's unscrolled position: seen at y 300 while
        // scrolled by 100, it is compared as 400.
        rect.translate(0, ViewportY());
        if (rect.intersects(fKBBounds) && rect.bottom() > fKBBounds.top()) {
            fNeedOffset = true;
            // The content may now be taller than the window, so that the
            // scroll box can move it up far enough.
            const int needed = int(2 * fForm->height() - fKBBounds.top());
            fMainLayout->setMinimumHeight(qMax(fMainLayout->minimumSizeHint().height(), needed));
            // The content is resized before the scroll is set, so that the scroll bar's range
            // already allows the new value instead of clamping it to the old range.
            Realign();
            // For example, a control spanning 400 to 440 with the keyboard's top at 380 scrolls by
            // 60, which puts its bottom on the keyboard's edge.
            fVerticalScrollBox->verticalScrollBar()->setValue(int(rect.bottom() - fKBBounds.top()));
        }
    }
    // Back only from a shift of ours: a page taller than the window stays
    // where the user scrolled it when one of its fields is tapped.
    if (!fNeedOffset && wasShifted)
        RestorePosition();
}

void TKeyboardHandler::RestorePosition()
{
    // The scroll goes back to 0 before the minimum height is dropped, while the content is still
    // tall enough for any value.
    fVerticalScrollBox->verticalScrollBar()->setValue(0);
    fMainLayout->setMinimumHeight(0);
    Realign();
}

void TKeyboardHandler::Realign()
{
    // Lays the content out again at once, without running the event loop.
    if (fVerticalScrollBox->widgetResizable()) {
        // A resizable content gets the viewport's height, or its own minimum height where that is
        // larger.
        const int height = qMax(fVerticalScrollBox->viewport()->height(), fMainLayout->minimumHeight());
        fMainLayout->resize(fVerticalScrollBox->viewport()->width(), height);
    }
    // Setting the same value again makes the scroll area take the new content size into account at
    // once.
    fVerticalScrollBox->setWidgetResizable(fVerticalScrollBox->widgetResizable());
}
