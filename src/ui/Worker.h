// The window's one background worker. Inputs are read on the main thread
// before the start and handed over as copies the body owns; the body never
// touches controls. It reports progress and results through the main-thread
// hand-over (MainThread::Synchronize waits, MainThread::Queue does not), and
// `onFinished` runs queued on the main thread after the body has ended.
// Only one worker runs at a time: a second start is refused with a toast.
// A window that is closed while its worker runs closes when the worker ends
// (waiting for the thread would deadlock a body that hands over).
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QThread;
class QWidget;

class TWindowWorker : public QObject {
    Q_OBJECT
public:
    explicit TWindowWorker(QWidget *window);
    ~TWindowWorker() override;

    // Starts `body` on a new thread; false (and a toast) while one runs.
    // An exception leaving the body is shown through the dialog service.
    bool Start(std::function<void()> body, std::function<void()> onFinished = {});
    bool IsRunning() const { return fThread != nullptr; }
    // The toast of a start refused because a worker runs.
    static void ShowBusy();

    // For the window's close event: true when the close must wait for the
    // worker ("Bitte warten ..." tells so); the window is closed again when
    // it has ended.
    bool DeferClose();

signals:
    void finished();

private:
    QWidget *fWindow;
    QThread *fThread = nullptr;
    bool fCloseRequested = false;
};
