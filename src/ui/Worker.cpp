#include "Worker.h"

#include "DialogService.h"
#include "ExceptionGuard.h"
#include "SprachenLib.h"

#include <QPointer>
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
    fAskBeforeCancel = false;
    fThread = QThread::create([body = std::move(body)] { runGuarded(body); });
    // Queued: the end handler runs on the main thread after the body.
    connect(fThread, &QThread::finished, this,
            guarded([this, onFinished = std::move(onFinished)] {
                QThread *thread = std::exchange(fThread, nullptr);
                thread->wait();
                thread->deleteLater();
                WithdrawQuestion(); // the run ended by itself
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
    if (fCancel && fAskBeforeCancel) {
        if (!fCloseRequested) // said Yes already: the window goes in a moment
            AskCancel();
        return true;
    }
    fCloseRequested = true;
    // Ended now, the run is over in a moment and the window goes with it.
    if (Cancel())
        return true;
    // A run that cannot be ended at once (files written or imported here)
    // is over soon: the user must learn why the window stays, and that it
    // goes by itself.
    ShowBusy();
    return true;
}

std::function<void()> TWindowWorker::TransferEndedCall()
{
    // The worker outlives its body's thread (its end waits for it), and a
    // call still queued when it goes is dropped with it.
    return [this] { QMetaObject::invokeMethod(this, [this] { TransferEnded(); }, Qt::QueuedConnection); };
}

void TWindowWorker::TransferEnded()
{
    fAskBeforeCancel = false;
    WithdrawQuestion();
}

// The close's question, still open, has nothing more to ask about: it goes
// unanswered, and the close the user asked for goes on.
void TWindowWorker::WithdrawQuestion()
{
    if (!fQuestion)
        return;
    fQuestion.reset();
    fCloseRequested = true;
}

// The user started the run and waits for its outcome: it ends only when he
// says so. A close while the question is open asks nothing more.
void TWindowWorker::AskCancel()
{
    if (fQuestion)
        return;
    fQuestion = std::make_unique<QObject>();
    const QPointer<TWindowWorker> self(this);
    DialogService::Instance().AskQuestionWhile(
        fQuestion.get(),
        TranslateStr(QStringLiteral(
            "Eine Übertragung mit dem Server läuft noch. Abbrechen und das Programm beenden?")),
        QMessageBox::Question, QMessageBox::Yes,
        guarded([self](QMessageBox::StandardButton answer) {
            if (!self)
                return;
            self->fQuestion.reset();
            if (answer != QMessageBox::Yes)
                return; // the run goes on, and the window stays
            if (!self->fThread) {
                self->fWindow->close(); // the run has ended meanwhile
                return;
            }
            // Ended now, the window goes with the run's end; a step that
            // followed the transfer meanwhile is waited for.
            self->fCloseRequested = true;
            if (!self->Cancel())
                ShowBusy();
        }));
}
