// Program entry: one instance per user, the language manager, the window.
#include "DialogService.h"
#include "MutexLib.h"
#include "SprachenLib.h"

#include <QApplication>
#include <QMainWindow>

namespace {
const QString kInstanceGuid = QStringLiteral("{7C3E9A41-5B2D-4F86-9E1A-2D64C0B8F315}");
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));

    int result = 0;
    {
        Sprachmanager();
        if (!TMutexClass::Current().InitMutex(kInstanceGuid)) {
            DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Das Programm ist bereits gestartet.")));
        } else {
            QMainWindow window;
            window.setObjectName(QStringLiteral("VantorelMainDlg"));
            window.setWindowTitle(TranslateStr(QStringLiteral("Vantorel")));
            window.resize(480, 800);
            Sprachmanager().SetForm(&window);
            window.show();
            result = QApplication::exec();
        }
    }
    FreeSprachmanager();
    TSingletonRegister::FreeAll();
    return result;
}
