// Program entry: the application object, its style, the main window.
#include "BatchMode.h"
#include "DelayTimer.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "NamedLock.h"
#include "ProgramStart.h"
#include "SingletonLib.h"
#include "SprachenLib.h"
#include "VantorelMain.h"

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
    PrepareApplication(app);

    int result = 0;
    {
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
