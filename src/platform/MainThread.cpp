/*
 * Hands callbacks to the thread of the application object, either waiting for them or queuing
 * them. Without an application object, both forms run the callback directly on the caller's
 * thread.
 */
#include "MainThread.h"

#include "DialogService.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <stdexcept>

namespace MainThread {

bool IsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const std::function<void()> &call)
{
    // A blocking queued call from the main thread to itself would never return, so it runs at once
    // instead.
    if (IsMainThread()) {
        call();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            // Capturing by reference holds here because the caller waits until the call has run.
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void Queue(std::function<void()> call)
{
    QCoreApplication *app = QCoreApplication::instance();
    auto guarded = [call = std::move(call)] {
        try {
            call();
        } catch (const std::exception &e) {
            DialogService::Instance().ShowMessage(QString::fromUtf8(e.what()));
        } catch (...) {
            DialogService::Instance().ShowMessage(QStringLiteral("Unbekannter Fehler"));
        }
    };
    if (!app) {
        guarded();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(guarded), Qt::QueuedConnection);
}

} // namespace MainThread
