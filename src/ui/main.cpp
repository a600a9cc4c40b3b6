// Program entry: the application object, its style, the main window.
#include "AppStyle.h"
#include "BatchMode.h"
#include "DelayTimer.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "NamedLock.h"
#include "SingletonLib.h"
#include "SprachenLib.h"
#include "VantorelMain.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>


int main(int argc, char *argv[])
{
    // A batch run shows nothing: from cron or over ssh there is no display
    // to connect to, and none is needed.
    const bool batch = GetBatchArt(argc, argv) != TBatchArt::None;
    // Cron names no runtime folder; a successful run must stay silent.
    NamedLock::ProvideRuntimeFolder();
    if (batch && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TVantorelApplication app(argc, argv);
    // Nobody is there to click a box away: every message goes to stderr.
    if (batch)
        DialogService::Replace(std::make_unique<StderrDialogService>());
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    ApplyAppStyle(app);
    // Qt's own button texts ("Yes", "No", "Cancel") in the user's language
    // until the window sets the interface language, whose texts then take
    // their place; where the system names none (the C locale of a service or
    // a bare session), in German like the rest of the program.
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
        } else {
            // Messages queued on the way still reach stderr.
            QCoreApplication::sendPostedEvents();
            result = window.ExitCode();
        }
    }
    FreeDelayTimerList();
    FreeSprachmanager();
    TSingletonRegister::FreeAll();
    return result;
}
