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
    // Qt's own button texts in the user's language; where the system names
    // none (the C locale of a service or a bare session), in German like the
    // rest of the program.
    QTranslator qtTexts;
    const QString qtTranslations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), qtTranslations)
        || qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"), qtTranslations))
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
