// The boundary exceptions never cross: an exception that reaches Qt's event
// loop would end the program. Every slot, lambda and worker body the window
// connects runs through guarded(); the application object's notify() is the
// last net. The message goes through the dialog service and the program
// goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Shows the exception being handled (call from a catch block only).
void ReportCurrentException();
// The text shown for the exception being handled.
QString CurrentExceptionText();

// Wraps a callable so that no exception leaves it. The wrapper takes exactly
// the arguments the callable takes: connected to a signal that carries more,
// Qt hands it the leading ones it wants, as it does for a plain lambda. (A
// wrapper that took anything would also be handed the tag of a private
// signal such as QThread::finished or QTimer::timeout, which the signal
// never sends: a reference bound to nothing.)
template <class F>
auto guarded(F fn)
{
    return [fn = std::move(fn)]<class... Args>(Args &&...args) mutable
               requires std::is_invocable_v<F &, Args...>
    {
        try {
            std::invoke(fn, std::forward<Args>(args)...);
        } catch (...) {
            ReportCurrentException();
        }
    };
}

// Runs the callable at once, reporting what it throws; true when it ran
// without an exception.
template <class F>
bool runGuarded(F &&fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

// The program's application object: an exception escaping an event handler
// is reported instead of ending the program.
class TVantorelApplication : public QApplication {
    Q_OBJECT
public:
    TVantorelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
