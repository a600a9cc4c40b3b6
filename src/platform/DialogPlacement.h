// Dialogs over the window they belong to.
//
// A dialog (a message box, a question, a chooser, a form of its own) stands
// centred over the window it belongs to, or over its screen without one,
// and whole on that screen's free area. Qt places a dialog so when it
// shows; but a window manager places a window only after the program has
// shown it, and a question the window asks as it shows would stay where the
// window stood before it was placed (at the screen's edge). So a dialog
// follows its window while it is open.
#pragma once

class QWidget;

// Places the dialog over `window` now; over its screen without one.
void CentreOverWindow(QWidget *dialog, const QWidget *window);
// The same over the window of the dialog's parent.
void CentreOverParentWindow(QWidget *dialog);

// Places the dialog over `window` as it shows, and again whenever that
// window moves or changes its size while the dialog shows. The watcher
// belongs to the dialog; nothing without a window.
void KeepOverWindow(QWidget *dialog, QWidget *window);
// The same for the window of the dialog's parent.
void KeepOverParentWindow(QWidget *dialog);
