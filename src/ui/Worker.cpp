#include "Worker.h"

#include "DialogService.h"
#include "ExceptionGuard.h"
#include "SprachenLib.h"

#include <QThread>
#include <QWidget>

TWindowWorker::TWindowWorker(QWidget *window) : QObject(window), fWindow(window) {}

TWindowWorker::~TWindowWorker()
{
    // The window defers its close until the worker ends, so a thread still
    // running here means the process is going down: let it finish its body.
    if (fThread)
        fThread->wait();
}

bool TWindowWorker::Start(std::function<void()> body, std::function<void()> onFinished)
{
    if (fThread) {
        ShowBusy();
        return false;
    }
    fCancel = nullptr; // the former run's
    fThread = QThread::create([body = std::move(body)] { runGuarded(body); });
    // Queued: the end handler runs on the main thread after the body.
    connect(fThread, &QThread::finished, this,
            guarded([this, onFinished = std::move(onFinished)] {
                QThread *thread = std::exchange(fThread, nullptr);
                thread->wait();
                thread->deleteLater();
                if (onFinished)
                    onFinished();
                emit finished();
                if (std::exchange(fCloseRequested, false))
                    fWindow->close();
            }),
            Qt::QueuedConnection);
    fThread->start();
    return true;
}

void TWindowWorker::ShowBusy()
{
    DialogService::Instance().ShowToast(TranslateStr(QStringLiteral("Bitte warten")) +
                                        QStringLiteral(" ..."));
}

bool TWindowWorker::Cancel()
{
    if (!fThread || !fCancel)
        return false;
    fCancel();
    return true;
}

bool TWindowWorker::DeferClose()
{
    if (!fThread)
        return false;
    fCloseRequested = true;
    // Ended now, the run is over in a moment and the window goes with it.
    if (Cancel())
        return true;
    // A run in the background (an upload after a save) shows nothing: the
    // user must learn why the window stays, and that it goes by itself.
    ShowBusy();
    return true;
}
