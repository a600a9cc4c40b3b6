#include "ShowFileLib.h"

#include "DialogService.h"
#include "MainThread.h"
#include "SprachenLib.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {

// A link with a scheme stays a link; anything else is a local file.
QUrl ToUrl(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

} // namespace

void ShowMessageToast(const QString &pMsg, bool isShort)
{
    Q_UNUSED(isShort);
    if (pMsg.isEmpty())
        return;
    if (MainThread::IsMainThread()) {
        DialogService::Instance().ShowMessage(pMsg);
        return;
    }
    MainThread::Queue([pMsg] { DialogService::Instance().ShowMessage(pMsg); });
}

bool OpenURL(const QString &url, bool reportError)
{
    try {
        QString text = url;
        text.replace(u'"', QStringLiteral("%22"));
        QDesktopServices::openUrl(ToUrl(text));
        return true;
    } catch (const std::exception &e) {
        if (reportError)
            DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Fehler:")) + u' ' +
                                                  QString::fromUtf8(e.what()));
        return false;
    }
}

namespace {

// Hands `target` to the desktop's opener and tells the user, later on the
// main thread, when it could not be opened: `what` and the address on a line
// of its own, so it can be opened by hand. The watch ends with `context`.
void OpenWatched(const QUrl &target, const QString &what, QObject *context)
{
    const QString address = target.isLocalFile() ? target.toLocalFile() : target.toString();
    const QPointer<QObject> watch(context);
    const auto tell = [watch, what, address] {
        if (watch)
            ShowMessageToast(TranslateStr(QStringLiteral("Fehler:")) + u' ' + what + u'\n' +
                             address);
    };
    // The desktop's opener ends with an error when it finds no program for
    // the address; handed over unwatched, that would go unnoticed.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(target))
            QTimer::singleShot(0, context, tell);
        return;
    }
    auto *process = new QProcess(context); // goes when it has ended, or with the context
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             tell();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tell](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // a crash ends in finished()
                         tell();
                         process->deleteLater();
                     });
    process->start(opener, {target.isLocalFile() ? address : target.toString(QUrl::FullyEncoded)});
}

} // namespace

void OpenURLOrTell(const QString &url, const QString &what, QObject *context)
{
    QString text = url;
    text.replace(u'"', QStringLiteral("%22"));
    OpenWatched(ToUrl(text), what, context);
}

void TMyFileHandler::ShowFile(const QString &aFilename, const QString &what)
{
    fFilenameToShow = aFilename;
    const QString path = QFileInfo(aFilename).absoluteFilePath();
    // A created file is shown after its run has ended: the watch lasts as
    // long as the program.
    OpenWatched(QUrl::fromLocalFile(path), what.isEmpty() ? QFileInfo(path).fileName() : what,
                QCoreApplication::instance());
}
