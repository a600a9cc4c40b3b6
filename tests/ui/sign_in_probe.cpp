// The program at the field, for a test that kills it: the real main window
// in the current folder signs the selected pilot in (the clock stands at the
// moment given as argument, ISO 8601), says "saved" on standard output and
// goes on until it is killed.
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "FormatSettings.h"
#include "VantorelMain.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVantorelApplication app(argc, argv);
    DialogService::Replace(std::make_unique<StderrDialogService>());
    FormatSettings::SetCurrent(FormatSettings::German());
    if (argc > 1)
        Clock::Pin(
            QDateTimeToDateTime(QDateTime::fromString(QString::fromLatin1(argv[1]), Qt::ISODate)));
    TVantorelMainDlg window;
    window.show();
    QTimer::singleShot(100, &window, [&window] {
        window.findChild<QAbstractButton *>(QStringLiteral("btAnmelden"))->click();
        window.findChild<QAbstractButton *>(QStringLiteral("btEintragSpeichern"))->click();
        std::puts("saved");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}
