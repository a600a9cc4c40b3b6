// Small helpers every subsystem uses: a message box from any thread, and
// opening a link or a created file with the desktop's associated program.
#pragma once

#include <QString>

// Shows the message at once on the main thread; from a worker it is queued
// to the main thread (in order) and the caller does not wait. `isShort` is
// accepted for the callers' sake and changes nothing.
void ShowMessageToast(const QString &pMsg, bool isShort = true);

// Hands a link or file name to the desktop ("open"); double quotes become
// "%22". True unless an error was raised; the desktop's own result is not
// examined.
bool OpenURL(const QString &url, bool reportError = false);

class TMyFileHandler {
public:
    TMyFileHandler() = default;

    // Opens the file with its associated program; nothing is reported.
    void ShowFile(const QString &aFilename);
    QString FilenameToShow() const { return fFilenameToShow; }

private:
    QString fFilenameToShow;
};
