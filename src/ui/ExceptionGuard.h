// The boundary exceptions never cross: an exception that reaches Qt's event
// loop would end the program. Every slot, lambda and worker body the window
// connects runs through guarded(); the application object's notify() is the
// last net. The message goes through the dialog service and the program
// goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

// Shows the exception being handled (call from a catch block only).
void ReportCurrentException();
// The text shown for the exception being handled.
QString CurrentExceptionText();

// Calls the callable with the arguments, or without any when it takes none:
// signals may carry more arguments than the callable takes. Both branches
// depend on this template's own parameters, so the one not taken is never
// compiled, whatever the compiler.
template <class F, class... Args> void callWithFittingArgs(F &fn, Args &&...args)
{
    if constexpr (std::is_invocable_v<F &, Args...>)
        fn(std::forward<Args>(args)...);
    else
        fn();
}

// Wraps a callable so that no exception leaves it; arguments are passed on.
template <class F>
auto guarded(F fn)
{
    return [fn = std::move(fn)](auto &&...args) mutable {
        try {
            callWithFittingArgs(fn, std::forward<decltype(args)>(args)...);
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
