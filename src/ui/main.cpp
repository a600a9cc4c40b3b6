// Program entry: the application object, its style, the main window.
#include "AppStyle.h"
#include "DelayTimer.h"
#include "ExceptionGuard.h"
#include "SingletonLib.h"
#include "SprachenLib.h"
#include "VantorelMain.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>


int main(int argc, char *argv[])
{
    TVantorelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    ApplyAppStyle(app);
    // The dialogs' own buttons ("Yes", "No", "Cancel") in the user's language.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    int result = 0;
    {
        Sprachmanager();
        TVantorelMainDlg window(QCoreApplication::arguments().mid(1));
        // Start-up may end the program before it is shown (another instance
        // runs, or a batch run is done).
        if (!window.TerminateRequested()) {
            window.show();
            result = QApplication::exec();
        }
    }
    FreeDelayTimerList();
    FreeSprachmanager();
    TSingletonRegister::FreeAll();
    return result;
}
