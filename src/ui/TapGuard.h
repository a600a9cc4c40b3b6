// One tap does one thing, also where a tap changes what lies under the
// finger.
//
// A tap that closes a pick list, a drop-down or the side menu, or switches
// the page, puts another control exactly where the finger is (the main tool
// bar's menu button where the list's back button was). Two mistakes follow
// from that, and the guard, which sees every press before the window hands
// it on, prevents both:
//
// - A next tap made before the user could see the new screen was aimed at
//   what was there before: the screen had not caught up yet, or the tap
//   waited behind the work of the one before. A press that comes less than
//   the settle time after the last tap's work was done, on a spot where
//   another control lies now than when that tap ended, is dropped with all
//   that belongs to it up to its release. A press on the same control, a
//   press on a spot that did not change and any later press work as always.
//   The time is the window system's time of the events, so a tap that
//   waited in the queue counts from when the finger made it.
// - The window system pairs two presses of a button at the same spot within
//   the double-click time into a double click, whichever control each press
//   reached; a second tap on what the first uncovered would reach it as the
//   second half of a double click (for the overview's list: a double tap,
//   which opens the side menu), although it is the first tap it gets. The
//   guard hands such a press on as the plain press it is: a double click
//   counts only when both presses reached the same control.
//
// Only presses on the program's widget windows are judged; keys, and a
// keyboard on the screen in a window of its own, pass untouched.
#pragma once

#include "ControlMap.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QMouseEvent;
class QPointingDevice;
class QWidget;
class QWindow;

class TTapGuard : public QObject {
  public:
    // How long a changed screen needs to be seen: a press this soon after
    // the last tap's work was done was aimed at what was there before.
    static constexpr int kSettleMs = 300;

    // Watches the application's windows from now on; once per process, owned
    // by the application object. Idempotent.
    static void Install();

    // The clock that measures the work of a tap, in milliseconds; a test
    // hands one of its own, an empty one restores the steady clock. The last
    // tap is forgotten.
    static void SetClock(std::function<qint64()> clock);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    explicit TTapGuard(QObject *app);
    static QPointer<TTapGuard> &Installed();
    bool Press(QWindow *window, QMouseEvent *event);
    void Release(QWindow *window, QMouseEvent *event);
    bool AimedAtWhatWentAway(QWindow *window, QMouseEvent *event, QWidget *control) const;
    qint64 WorkMs() const;
    bool Dropping(QEvent *event);

    // What lay under each spot when the last tap ended, the window system's
    // time of that release and the device that made it, and on the guard's
    // clock when the release came and when the work it started was done
    // (none yet while it runs).
    std::optional<TControlMap> fShown;
    quint64 fShownStamp = 0;
    QPointer<const QPointingDevice> fShownBy;
    qint64 fReleasedAt = 0;
    std::optional<qint64> fSettledAt;
    quint64 fTaps = 0;

    // The button of a dropped press, until its release.
    Qt::MouseButton fDropped = Qt::NoButton;

    // The control the last press reached, whether the window system's
    // double click that follows the press just handed on is to be dropped,
    // and the plain press the guard is handing on itself.
    QPointer<QWidget> fLastPressed;
    bool fDropDoubleClick = false;
    const QMouseEvent *fHandingOn = nullptr;
};
