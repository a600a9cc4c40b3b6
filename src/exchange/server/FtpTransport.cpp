/*
 * Holds the download bounds and timeouts of every session in atomics seeded from their structs'
 * defaults, and builds the text the user sees for an error: a translated sentence for its kind,
 * the message in brackets and, for network kinds, the hint on a line of its own. The helpers of
 * TFtpTransport turn a cancel or a closed session into an EFtpError, pass byte counts on to the
 * observer only when they change, and name temporary uploads in the form IsPartialUploadName
 * recognises.
 */
#include "FtpTransport.h"

#include "SprachenLib.h"

#include <QLocale>

#include <atomic>

namespace {

// Each bound starts at its struct's default member value; atomics let any thread read or set them
// without a lock.
std::atomic<qint64> gMaxFileBytes{TDownloadBounds().maxFileBytes};
std::atomic<qint64> gKeepFreeBytes{TDownloadBounds().keepFreeBytes};
std::atomic<qint64> gMaxListingBytes{TDownloadBounds().maxListingBytes};
std::atomic<long> gConnectSec{TFtpTimeouts().connectSec};
std::atomic<long> gIdleSec{TFtpTimeouts().idleSec};

const QString NetworkHint =
    TRANSLATABLE(QStringLiteral("Prüfen Sie Ihre Internet/Wlan Verbindung!"));

// What happened, in words (German, translated where it is shown); empty
// where the message is the sentence itself.
QString KindSentence(EFtpError::Kind kind)
{
    // Kinds whose message already says it all fall through to the empty sentence, so FtpErrorText
    // shows the message alone.
    switch (kind) {
    case EFtpError::Kind::Server:
        return TRANSLATABLE(QStringLiteral("Der Server meldet einen Fehler."));
    case EFtpError::Kind::Unreachable:
        return TRANSLATABLE(QStringLiteral("Der Server ist nicht erreichbar."));
    case EFtpError::Kind::NoAnswer:
        return TRANSLATABLE(QStringLiteral("Der Server antwortet nicht."));
    case EFtpError::Kind::ConnectionLost:
        return TRANSLATABLE(QStringLiteral("Die Verbindung zum Server wurde unterbrochen."));
    case EFtpError::Kind::LoginRefused:
        return TRANSLATABLE(QStringLiteral(
            "Der Server hat die Anmeldung abgelehnt. Prüfen Sie Benutzer und Passwort."));
    case EFtpError::Kind::EncryptionRefused:
        return TRANSLATABLE(QStringLiteral(
            "Die Verschlüsselung des Servers ist veraltet oder wird nicht akzeptiert."));
    case EFtpError::Kind::Local:
        return TRANSLATABLE(QStringLiteral("Auf diesem Gerät ist ein Fehler aufgetreten."));
    case EFtpError::Kind::KeyChanged:
    case EFtpError::Kind::TooLarge:
    case EFtpError::Kind::Program:
    case EFtpError::Kind::Cancelled:
        break;
    }
    return {};
}

} // namespace

QString FtpErrorText(const EFtpError &error)
{
    const QString sentence = KindSentence(error.ErrorKind());
    // Example: an Unreachable error with message "timeout" gives the translated sentence, then "
    // (timeout)"; a TooLarge error shows its path alone.
    QString text = sentence.isEmpty()
                       ? error.Message()
                       : TranslateStr(sentence) + QStringLiteral(" (") + error.Message() + u')';
    // Only Unreachable, NoAnswer and ConnectionLost add the hint, after a CR LF.
    if (error.IsNetworkError())
        text += QStringLiteral("\r\n") + TranslateStr(NetworkHint);
    return text;
}

TFtpTimeouts FtpTimeouts()
{
    return {gConnectSec.load(), gIdleSec.load()};
}

void SetFtpTimeouts(const TFtpTimeouts &timeouts)
{
    gConnectSec = timeouts.connectSec;
    gIdleSec = timeouts.idleSec;
}

TDownloadBounds DownloadBounds()
{
    return {gMaxFileBytes.load(), gKeepFreeBytes.load(), gMaxListingBytes.load()};
}

void SetDownloadBounds(const TDownloadBounds &bounds)
{
    gMaxFileBytes = bounds.maxFileBytes;
    gKeepFreeBytes = bounds.keepFreeBytes;
    gMaxListingBytes = bounds.maxListingBytes;
}

QString DataSizeText(qint64 bytes)
{
    // The C locale with zero decimals and IEC units: qint64(256) << 20 gives "256 MiB" whatever
    // the user's locale.
    return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeIecFormat);
}

// runtime_error gets the UTF-8 bytes for what(); the QString keeps the text for display.
EFtpError::EFtpError(const QString &message, Kind kind)
    : std::runtime_error(message.toUtf8().toStdString()), fMessage(message), fKind(kind)
{
}

EFtpError NotConnected()
{
    return EFtpError(TranslateStr(QStringLiteral("Keine Verbindung zum Server.")),
                     EFtpError::Kind::Program);
}

// Never shown: only the window that is going cancels.
EFtpError TransferCancelled()
{
    return EFtpError(QStringLiteral("The transfer was cancelled"), EFtpError::Kind::Cancelled);
}

QString WithSlash(const QString &folder)
{
    // Either separator counts: "a\" stays as it is, "a" becomes "a/", and "" becomes "/".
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
    // A NUL is refused too; the message turns CR and LF into blanks so that it stays on one line.
    if (name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0)))
        throw EFtpError(TranslateStr(QStringLiteral("Ungültiger Name mit Zeilenumbruch:")) + u' ' +
                            QString(name).replace(u'\r', u' ').replace(u'\n', u' '),
                        EFtpError::Kind::Program);
}

void TFtpTransport::Observe(qint64 bytes)
{
    // Repeated totals are dropped until ResetObserved sets -1 again; the -1 also lets a first
    // total of 0 through.
    if (fObserver && bytes != fLastObserved) {
        fLastObserved = bytes;
        fObserver(bytes);
    }
}

EFtpError TFtpTransport::TooLarge(const QString &path)
{
    return EFtpError(path, EFtpError::Kind::TooLarge);
}

EFtpError TFtpTransport::ListingTooLarge()
{
    return EFtpError(
        TranslateStr(QStringLiteral("Die Verzeichnisliste des Servers ist größer als %1."))
            .arg(DataSizeText(DownloadBounds().maxListingBytes)),
        EFtpError::Kind::TooLarge);
}

void TFtpTransport::CheckListingSize(qint64 bytes)
{
    // A listing exactly at the bound passes; one byte more throws.
    if (bytes > DownloadBounds().maxListingBytes)
        throw ListingTooLarge();
}

void TFtpTransport::RequireOpen() const
{
    // The cancel is checked first, so a cancelled session reports the cancel rather than a missing
    // connection.
    CheckCancelled();
    if (!IsOpen())
        throw NotConnected();
}

void TFtpTransport::CheckCancelled() const
{
    if (IsCancelled())
        throw TransferCancelled();
}

QString TFtpTransport::TempNameFor(const QString &name)
{
    // "log.txt" becomes ".log.txt.part".
    return u'.' + name + QStringLiteral(".part");
}

bool IsPartialUploadName(const QString &fileName)
{
    const QString suffix = QStringLiteral(".part");
    // Needs at least one character between the dot and ".part": ".x.part" matches, while ".part",
    // "..part" and "x.part" do not.
    return fileName.size() > suffix.size() + 1 && fileName.startsWith(u'.') &&
           fileName.endsWith(suffix);
}
