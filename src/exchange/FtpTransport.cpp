/*
 * Shared helpers for the FTP transport: an error type that keeps its message both as a QString and
 * for std::runtime_error, plus name, folder and time utilities and progress reporting.
 */
#include "FtpTransport.h"

#include "SprachenLib.h"

EFtpError::EFtpError(const QString &message, Kind kind)
    : std::runtime_error(message.toUtf8().toStdString()), fMessage(message), fKind(kind)
{
}

EFtpError NotConnected()
{
    return EFtpError(TranslateStr(QStringLiteral("Keine Verbindung zum Server.")));
}

QString WithSlash(const QString &folder)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

TDateTime FromUtcSeconds(qint64 seconds)
{
    return QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

void RefuseLineBreaks(const QString &name)
{
    // A NUL, carriage return or line feed in a name is rejected; the message shows the name with
    // CR and LF turned into spaces.
    if (name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0)))
        throw EFtpError(QStringLiteral("Ungültiger Name mit Zeilenumbruch: ") +
                        QString(name).replace(u'\r', u' ').replace(u'\n', u' '));
}

void TFtpTransport::Observe(qint64 bytes)
{
    // A report equal to the last one is dropped, so reports of 100 and then 100 again reach the
    // observer once.
    if (fObserver && bytes != fLastObserved) {
        fLastObserved = bytes;
        fObserver(bytes);
    }
}

void TFtpTransport::RequireOpen() const
{
    if (!IsOpen())
        throw NotConnected();
}

QString TFtpTransport::TempNameFor(const QString &name)
{
    // For example "a.txt" becomes ".a.txt.part".
    return u'.' + name + QStringLiteral(".part");
}
