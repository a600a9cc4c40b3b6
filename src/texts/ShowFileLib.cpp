#include "ShowFileLib.h"

#include "DialogService.h"
#include "MainThread.h"

#include <QDesktopServices>
#include <QFileInfo>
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
            DialogService::Instance().ShowMessage(QStringLiteral("Error: ") +
                                                  QString::fromUtf8(e.what()));
        return false;
    }
}

void TMyFileHandler::ShowFile(const QString &aFilename)
{
    fFilenameToShow = aFilename;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(aFilename).absoluteFilePath()));
}
