// One tap does one thing, also where a tap changes what lies under the
// finger.
//
// The window system pairs two presses of a button at the same spot within
// the double-click time into a double click, whichever control each press
// reached. A tap that closes a pick list, a drop-down or the side menu, or
// switches the page, uncovers another control exactly where the finger is;
// a second tap there at once would reach that control as the second half of
// a double click (and, for the overview's list, open the side menu as a
// double tap), although it is the first tap it gets. The guard hands such a
// press on as the plain press it is: a double click counts only when both
// presses reached the same control.
#pragma once

#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWidget;
class QWindow;

class TTapGuard : public QObject {
  public:
    // Watches the application's windows from now on; once per process, owned
    // by the application object. Idempotent.
    static void Install();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    explicit TTapGuard(QObject *app);
    bool Press(QWindow *window, QMouseEvent *event);

    // The control the last press reached, and whether the window system's
    // double click that follows the press just handed on is to be dropped.
    QPointer<QWidget> fLastPressed;
    bool fDropDoubleClick = false;
};
