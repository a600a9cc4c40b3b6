// The window's one background worker. Inputs are read on the main thread
// before the start and handed over as copies the body owns; the body never
// touches controls. It reports progress and results through the main-thread
// hand-over (MainThread::Synchronize waits, MainThread::Queue does not), and
// `onFinished` runs queued on the main thread after the body has ended.
// Only one worker runs at a time: a second start is refused with a toast.
// A window that is closed while its worker runs closes when the worker ends
// (waiting for the thread would deadlock a body that hands over). A run that
// can be ended at once is ended by the close: one in the background (an
// upload after a save) without a word, one the user started (a transfer with
// the server) when the user, asked once, says so.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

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

    // What ends the running body at once: a close then ends it instead of
    // waiting for it. A run nobody waits for (an upload in the background) is
    // ended without a word; with `ask` (a run the user started and watches)
    // the close asks first. Belongs to the run started last; called on the
    // main thread while the body goes on on its own.
    void SetCancel(std::function<void()> cancel, bool ask = false)
    {
        fCancel = std::move(cancel);
        fAskBeforeCancel = ask;
    }
    // Ends the running body when it can be ended; true when so.
    bool Cancel();
    // For the transfer's cancel token (TFtpCancel::SetOnEnded): called on
    // any thread when the transfer of the running body is over, it tells
    // this worker on the main thread. A close no longer asks then, and a
    // question it asked goes before the run tells its outcome; the close
    // the user asked for goes on.
    std::function<void()> TransferEndedCall();

    // For the window's close event: true when the close must wait for the
    // worker; the window is closed again when it has ended. A run in the
    // background that can be ended is ended now; for a run the user started
    // that can be ended the user is asked once (Yes ends it and the window
    // goes, No keeps the run and the window; a run that ends by itself
    // meanwhile takes the question with it, and the window goes after its
    // outcome was shown); for any other "Bitte warten ..." tells why the
    // window stays.
    bool DeferClose();
    // A close waits for the worker's end.
    bool CloseRequested() const { return fCloseRequested; }

signals:
    void finished();

private:
    void AskCancel();
    void TransferEnded();
    void WithdrawQuestion();

    QWidget *fWindow;
    QThread *fThread = nullptr;
    bool fCloseRequested = false;
    std::function<void()> fCancel;
    bool fAskBeforeCancel = false;
    std::unique_ptr<QObject> fQuestion; // the matter of the close's open question
};
