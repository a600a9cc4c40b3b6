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

// Wraps a callable so that no exception leaves it; arguments are passed on.
template <class F>
auto guarded(F fn)
{
    return [fn = std::move(fn)](auto &&...args) mutable {
        try {
            // Signals may carry more arguments than the callable takes.
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                fn(std::forward<decltype(args)>(args)...);
            else
                fn();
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
