// Small helpers every subsystem uses: a message box from any thread, and
// opening a link or a created file with the desktop's associated program.
#pragma once

#include <QString>

class QObject;

// Shows the message at once on the main thread; from a worker it is queued
// to the main thread (in order) and the caller does not wait. `isShort` is
// accepted for the callers' sake and changes nothing.
void ShowMessageToast(const QString &pMsg, bool isShort = true);

// Hands a link or file name to the desktop ("open"); double quotes become
// "%22". True unless an error was raised; the desktop's own result is not
// examined.
bool OpenURL(const QString &url, bool reportError = false);

// Hands a link or file name to the desktop like OpenURL, and watches whether
// the desktop could open it. When it could not (no opener at all, or the
// opener found no program for it) the message helper says so, later on the
// main thread: "Fehler:" (translated) and `what`, the address on a line of
// its own. The watch ends with `context`.
void OpenURLOrTell(const QString &url, const QString &what, QObject *context);

class TMyFileHandler {
public:
    TMyFileHandler() = default;

    // Opens the file with its associated program. When the desktop cannot
    // open it the user is told as by OpenURLOrTell: "Fehler:" (translated),
    // `what` (the file's name when empty) and the file's full path.
    void ShowFile(const QString &aFilename, const QString &what = QString());
    QString FilenameToShow() const { return fFilenameToShow; }

private:
    QString fFilenameToShow;
};
