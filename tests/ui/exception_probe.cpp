// Starts the program's application object, lets an event handler throw and
// checks that the program goes on: the message reaches the dialog service
// (stderr here) and the event loop ends normally with 0.
#include "DialogService.h"
#include "ExceptionGuard.h"

#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace {

class Throwing : public QWidget {
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Ereignis kaputt");
        return QWidget::event(e);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVantorelApplication app(argc, argv);
    DialogService::Replace(std::make_unique<StderrDialogService>());
    Throwing widget;
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QTimer::singleShot(100, &app, [] { QCoreApplication::exit(0); });
    return QCoreApplication::exec();
}
