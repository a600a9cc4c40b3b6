// What the server manager asks of a session with a server, whatever the
// protocol: the error it raises, the operations both transports offer and
// the small rules they share.
#pragma once

#include "DateTimeUtils.h"
#include "FtpCancel.h"
#include "FtpListing.h"
#include "FtpTrustStore.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <stdexcept>

// An error of a server operation, by kind, so that the user is told in
// words what happened; the message holds the details (usually the library's
// text) for the expert. Network errors are those of the connection itself.
class EFtpError : public std::runtime_error {
  public:
    enum class Kind {
        Server,            // the server reported an error
        Unreachable,       // no connection came about (name, refused, no route, time)
        NoAnswer,          // connected, but the server did not answer in time
        ConnectionLost,    // the connection broke
        LoginRefused,      // user name or password not accepted
        EncryptionRefused, // no encryption both sides accept (too old, unknown)
        KeyChanged,        // the server's certificate or host key changed
        Local,             // the local file, or the client on this device
        TooLarge,          // over the download bounds; the message says it all
        Program,           // this program's own check; the message says it all
        Cancelled,         // ended by this program (its window closed); the message says it all
    };

    explicit EFtpError(const QString &message, Kind kind = Kind::Server);

    const QString &Message() const { return fMessage; }
    Kind ErrorKind() const { return fKind; }
    bool IsNetworkError() const
    {
        return fKind == Kind::Unreachable || fKind == Kind::NoAnswer ||
               fKind == Kind::ConnectionLost;
    }

  private:
    QString fMessage;
    Kind fKind;
};

// The error for the user: a German sentence by kind (translated), the
// message in brackets after it, and for network errors the hint to check the
// connection on a line of its own.
QString FtpErrorText(const EFtpError &error);

// What a server may send, so that a hostile or broken one can neither fill
// the disk that holds the logbook nor the memory: no downloaded file over
// maxFileBytes, keepFreeBytes left free on the disk of the target folder, no
// folder listing over maxListingBytes.
struct TDownloadBounds {
    qint64 maxFileBytes = qint64(256) << 20;
    qint64 keepFreeBytes = qint64(64) << 20;
    qint64 maxListingBytes = qint64(16) << 20;
};

// The bounds every session keeps; tests lower them.
TDownloadBounds DownloadBounds();
void SetDownloadBounds(const TDownloadBounds &bounds);
// Human-readable amount of bytes, such as "256 MiB".
QString DataSizeText(qint64 bytes);

// Called during an upload or download with the bytes moved so far.
using TTransferObserver = std::function<void(qint64 bytesDone)>;

// How long a connection may take to come about, greeting included, and how
// long a server may stay silent before it counts as gone.
struct TFtpTimeouts {
    long connectSec = 20;
    long idleSec = 60;
};

// The timeouts of every session; tests shorten them.
TFtpTimeouts FtpTimeouts();
void SetFtpTimeouts(const TFtpTimeouts &timeouts);

inline constexpr qsizetype FtpTransferChunk = 256 * 1024;

// "Keine Verbindung zum Server." as an error.
EFtpError NotConnected();
// The error of a step of a cancelled session.
EFtpError TransferCancelled();
// The folder with a "/" appended unless it ends with "/" or "\".
QString WithSlash(const QString &folder);
// Seconds since the epoch in UTC as a local date-time.
TDateTime FromUtcSeconds(qint64 seconds);
// The name of an upload that is not complete yet (".<name>.part"): this
// program's uploads write their bytes there and rename the file when done.
bool IsPartialUploadName(const QString &fileName);
// Names and commands end at a line break: a name holding one could smuggle in
// commands of its own. Throws EFtpError.
void RefuseLineBreaks(const QString &name);

// One session with a server. Folders are absolute server paths; the manager
// keeps the current one.
class TFtpTransport {
  public:
    virtual ~TFtpTransport() = default;

    void SetTrustStore(const TFtpTrustStore &store) { fTrust = store; }
    void SetObserver(TTransferObserver observer) { fObserver = std::move(observer); }
    // Once the token is cancelled, a step under way returns at once and every
    // later one fails, all with a cancelled error.
    void SetCancel(TFtpCancelToken cancel) { fCancel = std::move(cancel); }
    virtual void SetKeyboardInteractive(const QString &) {}

    // Opens and logs in; returns the start folder.
    virtual QString Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QString StartFolder() = 0;
    // The folder to list when entering `name` from `current` ("" stays).
    virtual QString EnterFolder(const QString &current, const QString &name) = 0;
    virtual QList<TListedEntry> List(const QString &folder) = 0;
    // The same, names with a leading dot included where the server hides
    // them from a plain listing.
    virtual QList<TListedEntry> ListWithHidden(const QString &folder) { return List(folder); }
    virtual void MakeDir(const QString &path) = 0;
    virtual void Delete(const QString &path) = 0;
    virtual void Rename(const QString &from, const QString &to) = 0;
    // Writes the bytes under a temporary name in the folder and renames it to
    // `name` when complete.
    virtual void Upload(QFile &source, const QString &folder, const QString &name,
                        const QDateTime &modified) = 0;
    // Returns the server file's modification time (seconds since the epoch,
    // UTC) or -1 when the server does not tell. A file the server announces
    // larger than `maxBytes` is not fetched, and the transfer stops as soon as
    // more bytes arrive than that, whatever was announced: both throw a
    // too-large error.
    virtual qint64 Download(const QString &path, QSaveFile &target, qint64 maxBytes) = 0;
    // The server file's modification time to the second, as the download
    // gives it (seconds since the epoch), or -1 when the server does not tell.
    virtual qint64 ModifiedTime(const QString &path) = 0;

  protected:
    void Observe(qint64 bytes);
    static EFtpError TooLarge(const QString &path);
    // A folder listing over its bound, as an error; raised when a listing of
    // `bytes` passes the bound.
    static EFtpError ListingTooLarge();
    static void CheckListingSize(qint64 bytes);
    void ResetObserved() { fLastObserved = -1; }
    // Throws unless the session is open.
    virtual void RequireOpen() const;
    bool IsCancelled() const { return ::IsCancelled(fCancel); }
    // Throws the cancelled error once the session is cancelled.
    void CheckCancelled() const;
    // Peers skip names with a leading dot, so a partial upload is never
    // taken for a finished file.
    static QString TempNameFor(const QString &name);

    TFtpTrustStore fTrust;
    TFtpCancelToken fCancel;

  private:
    TTransferObserver fObserver;
    qint64 fLastObserved = -1;
};
