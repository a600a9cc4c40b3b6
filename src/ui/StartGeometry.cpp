/*
 * Fits the main window to the screen when the program starts. The object filters its window's
 * events: on the first Show it either finishes at once, when a size was already set, or fits the
 * window and starts a one-shot settle timer. While that timer runs, every move or resize fits the
 * window again using the frame the window manager has reported. When the timer fires, a last fit
 * runs with fSettled set, so no estimated frame is used, and the object then detaches and deletes
 * itself.
 */
#include "StartGeometry.h"

#include "ScreenFit.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <utility>

TStartGeometry::TStartGeometry(QWidget *window, QSize designed)
    : QObject(window), fWindow(window), fDesigned(designed), fSettle(new QTimer(this))
{
    fSettle->setSingleShot(true);
    fSettle->setInterval(kSettleMs);
    connect(fSettle, &QTimer::timeout, this, [this] {
        fSettled = true;
        Fit();
        Finish();
    });
    window->installEventFilter(this);
}

bool TStartGeometry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fWindow)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Sent before the window goes onto the screen: the first size
        // there is already the fitted one.
        if (std::exchange(fShown, true))
            break;
        if (fWindow->testAttribute(Qt::WA_Resized)) {
            Finish(); // a size given before showing stays
            break;
        }
        Fit();
        fSettle->start();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The window manager frames and places the window.
        if (fSettle->isActive())
            Fit();
        break;
    default:
        break;
    }
    return false;
}

void TStartGeometry::Fit()
{
    const QScreen *screen = fWindow->screen();
    if (!screen || fFitting)
        return;
    // Guards against re-entry: any nested call made while this one runs returns at once, and the
    // rollback clears the flag on return.
    const QScopedValueRollback fitting(fFitting, true);
    QSize frame = ToldFrame(fWindow);
    if (frame.isNull() && !fSettled)
        frame = FrameEstimate(fWindow);
    const QRect area = screen->availableGeometry();
    // On an upright screen the whole free area is the target; otherwise the designed size is.
    const bool upright = area.height() > area.width();
    FitOnScreen(fWindow, upright ? area.size() : fDesigned, frame);
}

void TStartGeometry::Finish()
{
    fSettle->stop();
    fWindow->removeEventFilter(this);
    // deleteLater, because Finish runs from inside the event filter or the timer's slot.
    deleteLater();
}
