/*
 * Turns the exception being handled into a message and shows it through the dialog service. On the
 * main thread it is shown at once; from any other thread it is queued to the main thread.
 */
#include "ExceptionGuard.h"

#include "DialogService.h"
#include "MainThread.h"
#include "SprachenLib.h"

#include <stdexcept>

QString CurrentExceptionText()
{
    try {
        // Rethrowing the active exception lets the catch clauses sort it: a std::exception gives
        // its what() text, anything else a translated generic text.
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return TranslateStr(QStringLiteral("Unbekannter Fehler"));
    }
}

void ReportCurrentException()
{
    const QString text = CurrentExceptionText();
    if (MainThread::IsMainThread()) {
        try {
            DialogService::Instance().ShowError(text);
        } catch (...) {
            // Showing the message failed too: nothing more can be done here.
        }
        return;
    }
    // The text is captured by value, so the queued call outlives this frame.
    MainThread::Queue([text] { DialogService::Instance().ShowError(text); });
}

TVantorelApplication::TVantorelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TVantorelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentException();
        // The failed event counts as not handled, and the event loop goes on.
        return false;
    }
}
