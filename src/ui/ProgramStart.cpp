#include "ProgramStart.h"

#include "AppStyle.h"
#include "SprachenLib.h"

#include <QApplication>

void PrepareApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    ApplyAppStyle(app);
    // The interface starts in German, and so do Qt's own texts (the buttons
    // of a box shown before the window sets the stored language), whatever
    // the system's language. Every Qt text comes from the manager: no other
    // translator may outrank the interface language's.
    Sprachmanager();
}
