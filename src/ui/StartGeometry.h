// Where the main window stands when the program starts.
//
// Unless it was given a size before it was shown, the window takes its
// designed size, or on an upright screen (a handheld, a touch terminal at
// the field) the whole screen; either way never more than the screen's free
// area with the frame the window manager puts around the window. That frame
// is known only once the window is on the screen: until then room is kept
// for a title bar, and the window is fitted again as soon as the manager has
// told its frame, or, when nothing was told within a moment, without any.
#pragma once

#include <QObject>
#include <QSize>

class QTimer;
class QWidget;

class TStartGeometry : public QObject {
public:
    // How long after showing the window manager may take to tell its frame.
    static constexpr int kSettleMs = 1000;

    // Watches `window` until it stands; owned by it.
    TStartGeometry(QWidget *window, QSize designed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fit();
    void Finish();

    QWidget *fWindow;
    QSize fDesigned;
    QTimer *fSettle;
    bool fShown = false;
    bool fSettled = false;
    bool fFitting = false;
};
