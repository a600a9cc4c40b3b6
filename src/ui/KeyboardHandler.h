// Keeps the focused input control above an on-screen keyboard: when the
// keyboard would cover it, the main layout may grow taller than the window
// and the scroll box scrolls up by the overlap; otherwise the normal layout
// is restored. Without an on-screen keyboard (a desktop) it stays passive.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

class QScrollArea;
class QWidget;

class TKeyboardHandler : public QObject {
    Q_OBJECT
public:
    // `aMainLayout` is the scroll box's content widget.
    TKeyboardHandler(QWidget *aForm, QScrollArea *aScrollBox, QWidget *aMainLayout);
    ~TKeyboardHandler() override;

    bool Lock() const { return fLock; }
    void SetLock(bool value);
    void DoRestorePosition() { RestorePosition(); }

    // The handlers, public so that a platform without an input method can
    // still be driven: the keyboard's rectangle in screen coordinates, its
    // hiding, and a focus change (the newly focused control, or none).
    void KeyboardShown(const QRectF &screenBounds);
    void KeyboardHidden();
    void FocusChanged(QWidget *now);

    // State, for the window and its tests.
    bool NeedOffset() const { return fNeedOffset; }
    QRectF KeyboardBounds() const { return fKBBounds; }
    int ViewportY() const;

private:
    void UpdatePosition();
    void RestorePosition();
    void Realign();

    QWidget *fForm;
    QScrollArea *fVerticalScrollBox;
    QWidget *fMainLayout;
    QPointer<QWidget> fFocused;
    QRectF fKBBounds;
    bool fNeedOffset = false;
    bool fLock = false;
};
