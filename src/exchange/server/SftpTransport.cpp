/*
 * Carries the server transport over SFTP with libssh2. Open does the steps in a fixed order: it
 * connects a TCP socket (name lookup and connect both answer a cancel token), runs the SSH
 * handshake on it, checks the host key against the trust store's known-hosts file, logs in by
 * password or keyboard-interactive, and opens an SFTP channel. Each later operation first calls
 * RequireOpen, which throws once the token is cancelled or once a timeout or lost connection has
 * marked the session broken. Uploads go to a temporary name that is then renamed onto the target,
 * and downloads stop past a byte limit. MakeSftpTransport initialises libssh2 once per process
 * before making a transport.
 */
#include "SftpTransport.h"

#include "SprachenLib.h"
#include "TextUtils.h"

#include <QByteArray>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

// The bytes of a listing line besides the name ("-rw-r--r-- 1 owner ...").
constexpr qint64 ListedEntryOverhead = 56;

// The result of a name lookup, shared by the looking thread and the one
// that waits for it.
struct TLookup {
    // The mutex guards finished, code and found. The looking thread writes them once under it, and
    // the waiter tests finished under it.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int code = 0;
    // The address list is freed with the last owner of the lookup. After a cancel that can be the
    // detached thread, otherwise the pointer Resolve handed out.
    addrinfo *found = nullptr;
    ~TLookup()
    {
        if (found)
            freeaddrinfo(found);
    }
};

// getaddrinfo runs outside the lock, so a waiting Resolve is not blocked during the slow part.
// Only then is the result published and every waiter woken. AF_UNSPEC asks for IPv4 and IPv6
// addresses alike, stream sockets only.
void LookUp(TLookup &lookup, const QByteArray &host, const QByteArray &port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int code = getaddrinfo(host.constData(), port.constData(), &hints, &found);
    const std::lock_guard<std::mutex> lock(lookup.mutex);
    lookup.code = code;
    lookup.found = found;
    lookup.finished = true;
    lookup.done.notify_all();
}

// The host's addresses. A lookup on a dead link can take long: with a cancel
// token it runs on a thread of its own, which a cancel leaves behind to end
// by itself.
std::shared_ptr<const addrinfo> Resolve(const QString &host, int port,
                                        const TFtpCancelToken &cancel)
{
    // The lookup is shared rather than owned by this frame, because after a cancel the detached
    // thread still writes into it. It lives until that thread and any returned address pointer are
    // done with it.
    auto lookup = std::make_shared<TLookup>();
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (!cancel) {
        LookUp(*lookup, name, service);
    } else {
        // The thread captures its own copies of the name and service, so they outlive this call.
        std::thread([lookup, name, service] { LookUp(*lookup, name, service); }).detach();
        // While `wake` lives, a cancel runs this callback. It takes the lock before notifying, so
        // the notification cannot fall between the waiter's test of its predicate and its wait.
        const TFtpCancel::TWakeUp wake(cancel, [lookup] {
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->done.notify_all();
        });
        std::unique_lock<std::mutex> lock(lookup->mutex);
        // The predicate is tested under the lock, so a result that arrived before the wait began
        // is seen without waiting.
        lookup->done.wait(lock, [&] { return lookup->finished || cancel->IsCancelled(); });
        // A finished lookup is used even if a cancel came at the same moment. When the cancel
        // wins, the thread is left running and its result is freed with the lookup.
        if (!lookup->finished)
            throw TransferCancelled();
    }
    if (lookup->code != 0)
        throw EFtpError(QStringLiteral("Could not resolve host: ") + host,
                        EFtpError::Kind::Unreachable);
    // Aliasing constructor: the pointer addresses the list but keeps the whole lookup alive, and
    // the lookup's destructor frees the list with freeaddrinfo.
    return std::shared_ptr<const addrinfo>(lookup, lookup->found);
}

// A connected TCP socket, closed with its owner. A cancel shuts it down, so
// that whatever waits on it (the connect, the SSH layer) returns at once.
class TSocket {
  public:
    TSocket() = default;
    ~TSocket() { Reset(); }
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;

    int Fd() const { return fFd; }
    // The old wake-up is dropped before the old descriptor is closed, and then fd is taken. A new
    // wake-up is made only for a valid fd with a token.
    void Reset(int fd = -1, const TFtpCancelToken &cancel = {})
    {
        fWake.reset(); // before the number can become another file's
        if (fFd >= 0)
            ::close(fFd);
        fFd = fd;
        // shutdown, unlike close, leaves the descriptor this object's to close, while any connect,
        // poll, read or write on it returns at once.
        if (fd >= 0 && cancel)
            fWake =
                std::make_unique<TFtpCancel::TWakeUp>(cancel, [fd] { ::shutdown(fd, SHUT_RDWR); });
    }

    // Connects within the timeout; throws a network error, or the cancelled
    // error once the token is cancelled.
    void Connect(const QString &host, int port, const TFtpCancelToken &cancel)
    {
        // Any earlier connection is closed before the lookup starts.
        Reset();
        const std::shared_ptr<const addrinfo> found = Resolve(host, port, cancel);
        int lastError = 0;
        // The addresses are tried in the order the lookup gave them, and the first that connects
        // is kept. Only the error of the last one tried reaches the message.
        for (const addrinfo *ai = found.get(); ai; ai = ai->ai_next) {
            // SOCK_CLOEXEC keeps the descriptor out of any child process that is started.
            const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            // The socket is owned and made cancellable before the connect, so a cancel during the
            // connect shuts it down.
            Reset(fd, cancel);
            lastError = ConnectWithTimeout(fd, ai, cancel);
            // The cancel is tested before the connect's result. A connect that failed because the
            // cancel shut the socket down is therefore reported as cancelled, not as a connection
            // error.
            if (IsCancelled(cancel)) {
                Reset();
                throw TransferCancelled();
            }
            if (lastError == 0)
                return;
            // A failed socket is closed before the next address is tried.
            Reset();
        }
        // Reached when every address failed; the text of the last errno is appended.
        throw EFtpError(QStringLiteral("Failed to connect to %1 port %2: %3")
                            .arg(host)
                            .arg(port)
                            .arg(QString::fromLocal8Bit(std::strerror(lastError))),
                        EFtpError::Kind::Unreachable);
    }

  private:
    // Returns 0 once connected, else an errno value. The socket is made non-blocking so that poll
    // can bound the connect, and its earlier flags come back only on success; a failed socket is
    // closed by the caller.
    static int ConnectWithTimeout(int fd, const addrinfo *ai, const TFtpCancelToken &cancel)
    {
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        // A connect that completes at once skips the wait entirely.
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS)
                return errno;
            // A cancel from here on shuts the connecting socket down, which
            // ends the wait; one that came before is seen here.
            if (IsCancelled(cancel))
                return ECANCELED;
            pollfd p{fd, POLLOUT, 0};
            // Writable means the connect has ended, well or not. With a connectSec of 10 the wait
            // is at most 10000 ms. A poll interrupted by a signal returns -1 and gives that errno.
            const int ready = ::poll(&p, 1, int(FtpTimeouts().connectSec * 1000));
            if (ready <= 0)
                return ready == 0 ? ETIMEDOUT : errno;
            int error = 0;
            socklen_t length = sizeof(error);
            // SO_ERROR holds the connect's own outcome, which poll's readiness does not tell.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0)
                return error;
        }
        fcntl(fd, F_SETFL, flags);
        return 0;
    }

    int fFd = -1;
    std::unique_ptr<TFtpCancel::TWakeUp> fWake;
};

// The kind of an error of the SSH layer; `otherwise` for the codes that are
// no connection failure.
EFtpError::Kind SshKind(int code, EFtpError::Kind otherwise)
{
    // Timeouts become NoAnswer and the socket and banner failures become ConnectionLost. These two
    // kinds are the ones SessionError marks as ending the session.
    switch (code) {
    case LIBSSH2_ERROR_SOCKET_TIMEOUT:
    case LIBSSH2_ERROR_TIMEOUT:
        return EFtpError::Kind::NoAnswer;
    case LIBSSH2_ERROR_SOCKET_NONE:
    case LIBSSH2_ERROR_BANNER_RECV:
    case LIBSSH2_ERROR_BANNER_SEND:
    case LIBSSH2_ERROR_SOCKET_SEND:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_SOCKET_RECV:
        return EFtpError::Kind::ConnectionLost;
    case LIBSSH2_ERROR_KEX_FAILURE: // no key exchange, cipher or MAC both sides know
        return EFtpError::Kind::EncryptionRefused;
    default:
        return otherwise;
    }
}

QString SftpStatusText(unsigned long status)
{
    // Indexed by the SFTP status code, from 0 ("OK") to 21 ("Link loop").
    static const char *const texts[] = {"OK",
                                        "End of file",
                                        "No such file",
                                        "Permission denied",
                                        "Failure",
                                        "Bad message",
                                        "No connection",
                                        "Connection lost",
                                        "Operation unsupported",
                                        "Invalid handle",
                                        "No such path",
                                        "File already exists",
                                        "Write protected",
                                        "No media",
                                        "No space on filesystem",
                                        "Quota exceeded",
                                        "Unknown principal",
                                        "Lock conflict",
                                        "Directory not empty",
                                        "Not a directory",
                                        "Invalid file name",
                                        "Link loop"};
    // A code past the table is shown by number; status 30, for example, gives "SFTP status 30".
    if (status < std::size(texts))
        return QString::fromLatin1(texts[status]);
    return QStringLiteral("SFTP status %1").arg(status);
}

// Maps the session's host key type to the known-hosts key flag. It gives 0 for a type the mapping
// lacks, which CheckHostKey refuses.
int KnownHostKeyType(int hostKeyType)
{
    switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
        return 0;
    }
}

// An open SFTP file or folder, closed with its owner.
class TSftpHandle {
  public:
    // A null handle, from an open that failed, is accepted and closes nothing.
    explicit TSftpHandle(LIBSSH2_SFTP_HANDLE *handle) : fHandle(handle) {}
    ~TSftpHandle()
    {
        if (fHandle)
            libssh2_sftp_close_handle(fHandle);
    }
    TSftpHandle(const TSftpHandle &) = delete;
    TSftpHandle &operator=(const TSftpHandle &) = delete;

    LIBSSH2_SFTP_HANDLE *Get() const { return fHandle; }
    // Closes now and reports whether the server confirmed it.
    bool Close()
    {
        // The handle is taken out first so the destructor does not close it a second time.
        LIBSSH2_SFTP_HANDLE *handle = std::exchange(fHandle, nullptr);
        return libssh2_sftp_close_handle(handle) == 0;
    }

  private:
    LIBSSH2_SFTP_HANDLE *fHandle;
};

class TSftpTransport : public TFtpTransport {
  public:
    // Only the host is trimmed; the user and password are kept exactly as given.
    TSftpTransport(const QString &host, const QString &user, const QString &password, int port,
                   const QString &startDir)
        : fHost(host.trimmed()), fUser(user), fPassword(password), fPort(port), fStartDir(startDir)
    {
    }
    ~TSftpTransport() override { Close(); }

    void SetKeyboardInteractive(const QString &prompt) override
    {
        fKeyboardInteractive = true;
        fPrompt = prompt;
    }

    // Close runs first, so a reused transport starts from nothing. Any failure on the way closes
    // what was built and rethrows, so a failed Open leaves no session, channel or socket behind.
    // The result is the start folder resolved by the server.
    QString Open() override
    {
        Close();
        CheckCancelled();
        try {
            fSocket.Connect(fHost, fPort, fCancel);
            // `this` becomes the session's abstract pointer, which AnswerPrompts reads back to
            // find the password and the prompt.
            fSession = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
            if (!fSession)
                throw EFtpError(QStringLiteral("libssh2 could not be initialised"),
                                EFtpError::Kind::Local);
            // In blocking mode with a session timeout, each libssh2 call waits at most that long
            // and then fails with a timeout code, which SshKind turns into NoAnswer.
            libssh2_session_set_blocking(fSession, 1);
            // The server's greeting belongs to the connection's coming about.
            libssh2_session_set_timeout(fSession, FtpTimeouts().connectSec * 1000);
            if (libssh2_session_handshake(fSession, fSocket.Fd()) != 0)
                throw SessionError(QString());
            // From the end of the handshake on, every call is bounded by the idle limit instead.
            libssh2_session_set_timeout(fSession, FtpTimeouts().idleSec * 1000);
            CheckHostKey();
            Authenticate();
            fSftp = libssh2_sftp_init(fSession);
            if (!fSftp)
                throw SessionError(QString());
            return RealPath(fStartDir);
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close() override
    {
        // A session whose server stopped answering is not asked to end
        // politely: that would wait out the time limit again.
        if (fBrokenBy && fSocket.Fd() >= 0)
            ::shutdown(fSocket.Fd(), SHUT_RDWR);
        // Clearing the broken mark lets a later Open start a fresh session.
        fBrokenBy.reset();
        // The SFTP channel belongs to the session, so it is shut down before the session is freed.
        if (fSftp)
            libssh2_sftp_shutdown(std::exchange(fSftp, nullptr));
        if (fSession) {
            libssh2_session_disconnect(fSession, "Bye");
            libssh2_session_free(std::exchange(fSession, nullptr));
        }
        // The socket is closed last, after libssh2 has stopped using it.
        fSocket.Reset();
    }

    // A session whose connection broke or whose server stopped answering is
    // over: every further operation fails at once with that cause instead of
    // waiting for the server again.
    bool IsOpen() const override { return fSftp != nullptr && !fBrokenBy; }

    QString StartFolder() override
    {
        RequireOpen();
        return RealPath(fStartDir);
    }

    QString EnterFolder(const QString &current, const QString &name) override
    {
        // The path is built locally, without asking the server whether the folder exists.
        return WithSlash(current) + name;
    }

    QList<TListedEntry> List(const QString &folder) override
    {
        RequireOpen();
        const QByteArray path = folder.toUtf8();
        // A folder that cannot be opened throws through SessionError with the folder in front.
        TSftpHandle dir(libssh2_sftp_open_ex(fSftp, path.constData(), unsigned(path.size()), 0, 0,
                                             LIBSSH2_SFTP_OPENDIR));
        if (!dir.Get())
            throw SessionError(folder);
        QList<TListedEntry> entries;
        // One buffer of 4096 bytes is reused for each entry's name; the length readdir returns
        // says how much of it holds the name.
        QByteArray name(4096, Qt::Uninitialized);
        qint64 listed = 0;
        for (;;) {
            LIBSSH2_SFTP_ATTRIBUTES attrs{};
            const int length = libssh2_sftp_readdir_ex(dir.Get(), name.data(), size_t(name.size()),
                                                       nullptr, 0, &attrs);
            if (length == 0)
                break;
            if (length < 0)
                throw SessionError(folder);
            // About what the entry takes as a line of an FTP listing.
            listed += length + ListedEntryOverhead;
            // The running estimate is checked after each entry; three names of 10 bytes, for
            // example, give 3 × 66 = 198.
            CheckListingSize(listed);
            TListedEntry entry;
            entry.name = Utf8Text(QByteArrayView(name.constData(), length));
            // An entry without permissions cannot be told as file or folder, so it is skipped, as
            // are names that IsPlainEntryName rejects.
            if (!IsPlainEntryName(entry.name) || !(attrs.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS))
                continue;
            entry.isDir = LIBSSH2_SFTP_S_ISDIR(attrs.permissions);
            if (!entry.isDir && !LIBSSH2_SFTP_S_ISREG(attrs.permissions))
                continue; // links, devices
            // Time and size are set only where the server sent them; otherwise the entry keeps its
            // defaults.
            if (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) {
                entry.modified = FromUtcSeconds(qint64(attrs.mtime));
                entry.modifiedSecs = qint64(attrs.mtime);
            }
            if (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE)
                entry.size = qint64(attrs.filesize);
            entries << entry;
        }
        return entries;
    }

    void MakeDir(const QString &path) override
    {
        RequireOpen();
        const QByteArray p = path.toUtf8();
        if (libssh2_sftp_mkdir_ex(fSftp, p.constData(), unsigned(p.size()), 0755) != 0)
            throw SessionError(path);
    }

    void Delete(const QString &path) override
    {
        RequireOpen();
        const QByteArray p = path.toUtf8();
        if (libssh2_sftp_unlink_ex(fSftp, p.constData(), unsigned(p.size())) != 0)
            throw SessionError(path);
    }

    void Rename(const QString &from, const QString &to) override
    {
        RequireOpen();
        const QByteArray f = from.toUtf8();
        const QByteArray t = to.toUtf8();
        // Overwrite, atomic and native renaming are asked for together, and any failure is
        // reported against the source path.
        if (libssh2_sftp_rename_ex(fSftp, f.constData(), unsigned(f.size()), t.constData(),
                                   unsigned(t.size()),
                                   LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC |
                                       LIBSSH2_SFTP_RENAME_NATIVE) != 0)
            throw SessionError(from);
    }

    void Upload(QFile &source, const QString &folder, const QString &name,
                const QDateTime &modified) override
    {
        RequireOpen();
        ResetObserved();
        // Writing under a temporary name in the same folder means the target name is only ever
        // given to a complete file.
        const QString temp = WithSlash(folder) + TempNameFor(name);
        const QString target = WithSlash(folder) + name;
        const QByteArray path = temp.toUtf8();
        // TRUNC empties a temporary file left over from an earlier attempt.
        TSftpHandle file(
            libssh2_sftp_open_ex(fSftp, path.constData(), unsigned(path.size()),
                                 LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644,
                                 LIBSSH2_SFTP_OPENFILE));
        if (!file.Get())
            throw SessionError(target);
        QByteArray buffer(FtpTransferChunk, Qt::Uninitialized);
        qint64 done = 0;
        for (;;) {
            const qint64 read = source.read(buffer.data(), buffer.size());
            if (read < 0)
                throw EFtpError(source.fileName() + QStringLiteral(": ") + source.errorString(),
                                EFtpError::Kind::Local);
            if (read == 0)
                break;
            // libssh2_sftp_write may take fewer bytes than offered, so the chunk is resent from
            // where it stopped. Progress, counted from the start of the file, is reported after
            // each partial write.
            for (qint64 sent = 0; sent < read;) {
                const ssize_t rc =
                    libssh2_sftp_write(file.Get(), buffer.constData() + sent, size_t(read - sent));
                if (rc < 0)
                    throw SessionError(target);
                sent += rc;
                Observe(done + sent);
            }
            done += read;
        }
        // SFTP version 3 carries access and modification time only.
        LIBSSH2_SFTP_ATTRIBUTES times{};
        times.flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
        // Both times are set to `modified`, through the open handle and before it is closed.
        times.atime = times.mtime = static_cast<unsigned long>(modified.toSecsSinceEpoch());
        if (libssh2_sftp_fsetstat(file.Get(), &times) != 0)
            throw SessionError(target);
        // A close the server does not confirm fails the upload before anything is renamed.
        if (!file.Close())
            throw SessionError(target);
        // Version 3 servers do not rename onto an existing file.
        const QByteArray t = target.toUtf8();
        // The result is ignored, since a missing target is the common case. Between this unlink
        // and the rename the target name is briefly absent.
        libssh2_sftp_unlink_ex(fSftp, t.constData(), unsigned(t.size()));
        Rename(temp, target);
    }

    qint64 Download(const QString &path, QSaveFile &target, qint64 maxBytes) override
    {
        RequireOpen();
        ResetObserved();
        const QByteArray p = path.toUtf8();
        TSftpHandle file(libssh2_sftp_open_ex(fSftp, p.constData(), unsigned(p.size()),
                                              LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE));
        if (!file.Get())
            throw SessionError(path);
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        // Attributes are read from the open handle, so they belong to the file actually being
        // read.
        if (libssh2_sftp_fstat_ex(file.Get(), &attrs, 0) != 0)
            throw SessionError(path);
        // A size the server reports is checked before any byte is read; with maxBytes 1000 and a
        // size of 1500, for example, nothing is written to the target.
        if ((attrs.flags & LIBSSH2_SFTP_ATTR_SIZE) && attrs.filesize > quint64(maxBytes))
            throw TooLarge(path);
        QByteArray buffer(FtpTransferChunk, Qt::Uninitialized);
        qint64 done = 0;
        for (;;) {
            const ssize_t read =
                libssh2_sftp_read(file.Get(), buffer.data(), size_t(buffer.size()));
            if (read < 0)
                throw SessionError(path);
            if (read == 0)
                break;
            // The file may grow while it is read, or the size was a lie.
            if (done + read > maxBytes)
                throw TooLarge(path);
            // A short write to the local file is a local error, not a server one.
            if (target.write(buffer.constData(), read) != read)
                throw EFtpError(target.fileName() + QStringLiteral(": ") + target.errorString(),
                                EFtpError::Kind::Local);
            done += read;
            Observe(done);
        }
        if (!file.Close())
            throw SessionError(path);
        // Returns the server's modification time, or -1 when none was sent. The target is not
        // committed here.
        return (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) ? qint64(attrs.mtime) : -1;
    }

    qint64 ModifiedTime(const QString &path) override
    {
        RequireOpen();
        const QByteArray p = path.toUtf8();
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        // LIBSSH2_SFTP_STAT follows links, so a link reports its target's time.
        if (libssh2_sftp_stat_ex(fSftp, p.constData(), unsigned(p.size()), LIBSSH2_SFTP_STAT,
                                 &attrs) != 0)
            throw SessionError(path);
        return (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) ? qint64(attrs.mtime) : -1;
    }

  protected:
    // Checks come in this order: a cancel first, then the stored cause of a broken session
    // rethrown as it was, then the base class's own check.
    void RequireOpen() const override
    {
        CheckCancelled();
        if (fBrokenBy)
            throw *fBrokenBy;
        TFtpTransport::RequireOpen();
    }

  private:
    // The layer's last error; with `what` (usually the path) in front.
    // Failures that are no connection failure are of the kind `otherwise`.
    EFtpError SessionError(const QString &what,
                           EFtpError::Kind otherwise = EFtpError::Kind::Server) const
    {
        // Whatever broke after a cancel broke because of it.
        if (IsCancelled())
            return TransferCancelled();
        // The error is returned, not thrown. Marking fBrokenBy here makes every later RequireOpen
        // fail at once with the same cause.
        char *message = nullptr;
        int length = 0;
        // Without a session the code is 0 and there is no message.
        const int code = fSession ? libssh2_session_last_error(fSession, &message, &length, 0) : 0;
        QString text = QString::fromUtf8(message, length);
        // For SFTP protocol errors the server's status text replaces libssh2's generic message, so
        // status 2 reads "No such file".
        if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && fSftp)
            text = SftpStatusText(libssh2_sftp_last_error(fSftp));
        // When the layer gave no text, the bare code is shown.
        if (text.isEmpty())
            text = QStringLiteral("SSH error %1").arg(code);
        if (!what.isEmpty())
            text = what + QStringLiteral(": ") + text;
        const EFtpError error(text, SshKind(code, otherwise));
        if (error.ErrorKind() == EFtpError::Kind::NoAnswer ||
            error.ErrorKind() == EFtpError::Kind::ConnectionLost)
            fBrokenBy = error;
        return error;
    }

    QString RealPath(const QString &folder) const
    {
        // An empty folder resolves ".", the folder the login starts in. The answer is the server's
        // absolute path, up to 4096 bytes.
        const QByteArray path = (folder.isEmpty() ? QStringLiteral(".") : folder).toUtf8();
        QByteArray resolved(4096, Qt::Uninitialized);
        const int length =
            libssh2_sftp_symlink_ex(fSftp, path.constData(), unsigned(path.size()), resolved.data(),
                                    unsigned(resolved.size()), LIBSSH2_SFTP_REALPATH);
        if (length < 0)
            throw SessionError(folder);
        return QString::fromUtf8(resolved.constData(), length);
    }

    // Known key: go on. Changed key: refuse before the password is sent. New
    // server: remember its key.
    void CheckHostKey()
    {
        size_t keyLength = 0;
        int keyType = 0;
        const char *key = libssh2_session_hostkey(fSession, &keyLength, &keyType);
        const int knownType = KnownHostKeyType(keyType);
        // A key the session did not give, or one whose type has no known-hosts flag, is refused as
        // EncryptionRefused.
        if (!key || knownType == 0)
            throw EFtpError(QStringLiteral("Unsupported host key of the server"),
                            EFtpError::Kind::EncryptionRefused);
        // The known-hosts collection is freed with libssh2_knownhost_free on every way out of this
        // method.
        std::unique_ptr<LIBSSH2_KNOWNHOSTS, decltype(&libssh2_knownhost_free)> hosts(
            libssh2_knownhost_init(fSession), &libssh2_knownhost_free);
        if (!hosts)
            throw SessionError(QString());
        const QString knownHosts = fTrust.KnownHostsFile();
        const QByteArray file = QFile::encodeName(knownHosts);
        // A missing file is a first use and is read as empty. A file that exists but cannot be
        // read is a local error, so the check never goes on without it.
        if (QFile::exists(knownHosts) &&
            libssh2_knownhost_readfile(hosts.get(), file.constData(),
                                       LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
            throw EFtpError(knownHosts + QStringLiteral(": ") + SessionError(QString()).Message(),
                            EFtpError::Kind::Local);
        // The port is part of the name as in OpenSSH's files; an entry of the
        // same name with another key, of whatever type, is a changed key.
        const QByteArray name = TFtpTrustStore::KnownHostName(fHost, fPort).toUtf8();
        const int plainRaw = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW;
        // The name is matched as plain text and the key as raw bytes.
        switch (libssh2_knownhost_check(hosts.get(), name.constData(), key, keyLength, plainRaw,
                                        nullptr)) {
        case LIBSSH2_KNOWNHOST_CHECK_MATCH:
            return;
        case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
            throw EFtpError(TFtpTrustStore::ChangedKeyText(
                                TRANSLATABLE(QStringLiteral(
                                    "Der Hostschlüssel des Servers hat sich geändert, die "
                                    "Verbindung wurde abgelehnt.")),
                                QString::fromUtf8(name), knownHosts),
                            EFtpError::Kind::KeyChanged);
        case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
            break;
        default:
            throw SessionError(QString());
        }
        // A server that was not found is added with its key type, written as one OpenSSH line, and
        // handed to the trust store.
        libssh2_knownhost *entry = nullptr;
        if (libssh2_knownhost_addc(hosts.get(), name.constData(), nullptr, key, keyLength, nullptr,
                                   0, plainRaw | knownType, &entry) != 0)
            throw SessionError(QString());
        // The line is written into an 8192-byte buffer and cut to the length libssh2 reports.
        QByteArray line(8192, Qt::Uninitialized);
        size_t lineLength = 0;
        if (libssh2_knownhost_writeline(hosts.get(), entry, line.data(), size_t(line.size()),
                                        &lineLength, LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
            throw SessionError(QString());
        line.truncate(qsizetype(lineLength));
        fTrust.AddKnownHost(line);
    }

    void Authenticate()
    {
        const QByteArray user = fUser.toUtf8();
        int rc;
        // Keyboard-interactive login answers through AnswerPrompts; otherwise the password is sent
        // directly.
        if (fKeyboardInteractive) {
            rc = libssh2_userauth_keyboard_interactive_ex(fSession, user.constData(),
                                                          unsigned(user.size()), &AnswerPrompts);
        } else {
            const QByteArray password = fPassword.toUtf8();
            rc = libssh2_userauth_password_ex(fSession, user.constData(), unsigned(user.size()),
                                              password.constData(), unsigned(password.size()),
                                              nullptr);
        }
        // Failures that are no connection failure are reported as LoginRefused.
        if (rc != 0)
            throw SessionError(QString(), EFtpError::Kind::LoginRefused);
    }

    // The password answers exactly one question whose text is the remembered
    // prompt; any other request stays unanswered.
    static void AnswerPrompts(const char *, int, const char *, int, int promptCount,
                              const LIBSSH2_USERAUTH_KBDINT_PROMPT *prompts,
                              LIBSSH2_USERAUTH_KBDINT_RESPONSE *responses, void **abstract)
    {
        // The abstract pointer is the transport given to libssh2_session_init_ex in Open.
        const auto *self = static_cast<const TSftpTransport *>(*abstract);
        if (promptCount != 1)
            return;
        const QString prompt = QString::fromUtf8(prompts[0].text, qsizetype(prompts[0].length));
        if (prompt.compare(self->fPrompt, Qt::CaseInsensitive) != 0)
            return;
        const QByteArray password = self->fPassword.toUtf8();
        // libssh2 frees the answer with free().
        char *answer = static_cast<char *>(std::malloc(size_t(password.size()) + 1));
        if (!answer)
            return;
        std::memcpy(answer, password.constData(), size_t(password.size()) + 1);
        responses[0].text = answer;
        responses[0].length = unsigned(password.size());
    }

    QString fHost;
    QString fUser;
    QString fPassword;
    int fPort;
    QString fStartDir;
    bool fKeyboardInteractive = false;
    QString fPrompt;
    TSocket fSocket;
    LIBSSH2_SESSION *fSession = nullptr;
    LIBSSH2_SFTP *fSftp = nullptr;
    // Mutable so that the const SessionError can record the cause.
    mutable std::optional<EFtpError> fBrokenBy; // why the session is over
};

} // namespace

std::unique_ptr<TFtpTransport> MakeSftpTransport(const QString &host, const QString &user,
                                                 const QString &password, int port,
                                                 const QString &startDir)
{
    static std::once_flag once;
    // call_once runs libssh2_init once, however many threads make transports at the same time.
    std::call_once(once, [] { libssh2_init(0); });
    return std::make_unique<TSftpTransport>(host, user, password, port, startDir);
}
