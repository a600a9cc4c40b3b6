#include "FtpsTransport.h"

#include "SprachenLib.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace {

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, SlistDeleter>;

CurlList MakeList(const QStringList &lines)
{
    curl_slist *list = nullptr;
    for (const QString &line : lines)
        list = curl_slist_append(list, line.toUtf8().constData());
    return CurlList(list);
}

// The kind of a failed transfer. A time-out counts as no answer once the
// connection stood, else the server was not reachable.
EFtpError::Kind KindOf(CURLcode code, bool connected)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return EFtpError::Kind::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return connected ? EFtpError::Kind::NoAnswer : EFtpError::Kind::Unreachable;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: // the connection closed before the end
        return EFtpError::Kind::ConnectionLost;
    case CURLE_LOGIN_DENIED:
        return EFtpError::Kind::LoginRefused;
    case CURLE_SSL_CONNECT_ERROR: // no TLS version or cipher both sides speak
    case CURLE_USE_SSL_FAILED:    // the server offers no TLS at all
    case CURLE_SSL_CIPHER:
        return EFtpError::Kind::EncryptionRefused;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return EFtpError::Kind::KeyChanged;
    default:
        return EFtpError::Kind::Server;
    }
}

// "213 20240305102233" (RFC 3659, UTC; some servers add fractions of a
// second): the seconds since the epoch, read as libcurl reads the time it
// gives a download. -1 without such a reply.
qint64 ModifiedTimeReply(const QStringList &replies)
{
    for (auto it = replies.crbegin(); it != replies.crend(); ++it) {
        if (!it->startsWith(QStringLiteral("213 ")))
            continue;
        const QString digits = it->mid(4, 14);
        const QDateTime utc(
            QDate(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt()),
            QTime(digits.mid(8, 2).toInt(), digits.mid(10, 2).toInt(), digits.mid(12, 2).toInt()),
            Qt::UTC);
        return utc.isValid() ? utc.toSecsSinceEpoch() : -1;
    }
    return -1;
}

// The port of the peer the socket is connected to; 0 when unknown.
int PeerPort(curl_socket_t fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return 0;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
    return 0;
}

// Ends the sending direction of the connection and waits until the peer has
// closed its end, reading and dropping whatever it sends, for at most
// `waitSec`. A socket shut down meanwhile (a cancel) ends the wait at once.
void AwaitPeersEnd(curl_socket_t fd, long waitSec)
{
    if (::shutdown(fd, SHUT_WR) != 0)
        return;
    const QDeadlineTimer deadline{std::chrono::seconds(waitSec)};
    char dropped[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, dropped, sizeof(dropped), MSG_DONTWAIT);
        if (got > 0)
            continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return; // the peer's end, or a broken connection
        pollfd readable{fd, POLLIN, 0};
        const qint64 leftMs = deadline.remainingTime();
        if (leftMs <= 0 ||
            (::poll(&readable, 1, int(std::min<qint64>(leftMs, INT_MAX))) < 0 && errno != EINTR))
            return;
    }
}

// A TLS 1.3 client takes a session out of use once a connection has resumed
// it (a ticket is meant for one connection); the server's new ticket on that
// connection takes its place, but only if it arrives before the connection
// closes. An upload's data connection reads only as it closes, often before
// then: the next data connection found no session it could resume and
// made a new one, which a server that wants every data connection to resume
// the control connection's session refuses ("522 SSL connection failed:
// session reuse required"), ending the session. So each connection resumes a
// copy, and the session libcurl keeps stays usable until a new ticket
// replaces it.
void ResumeACopy(const SSL *ssl, int where, int)
{
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    SSL_SESSION *kept = SSL_get_session(ssl);
    if (!kept || SSL_SESSION_get_protocol_version(kept) != TLS1_3_VERSION ||
        !SSL_SESSION_is_resumable(kept))
        return;
    const std::unique_ptr<SSL_SESSION, decltype(&SSL_SESSION_free)> copy(SSL_SESSION_dup(kept),
                                                                         &SSL_SESSION_free);
    if (copy) // before the hello is written; the connection takes its own reference
        SSL_set_session(const_cast<SSL *>(ssl), copy.get());
}

CURLcode SetUpTlsContext(CURL *, void *context, void *)
{
    SSL_CTX_set_info_callback(static_cast<SSL_CTX *>(context), &ResumeACopy);
    return CURLE_OK;
}

// libcurl hands over contexts of the very TLS library this program is linked
// with; with any other they are left alone.
bool CurlSharesOurTlsLibrary()
{
    static const bool shares = [] {
        const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
        return info && info->ssl_version &&
               QByteArray(info->ssl_version) ==
                   QByteArray("OpenSSL/") + OpenSSL_version(OPENSSL_VERSION_STRING);
    }();
    return shares;
}

// The client verifies the server's certificate against the system's trust
// store; one that does not verify is accepted only by its pinned public key.
enum class TTrust { Verify, Pinned, FirstUse };

class TFtpsTransport : public TFtpTransport {
  public:
    TFtpsTransport(const QString &host, const QString &user, const QString &password, int port)
        : fHost(host.trimmed()), fUser(user), fPassword(password), fPort(port)
    {
        fCurl.reset(curl_easy_init());
        if (!fCurl)
            throw EFtpError(QStringLiteral("libcurl could not be initialised"),
                            EFtpError::Kind::Local);
    }
    // The handle closes its sockets through CloseSocket, which needs the
    // members: it goes first.
    ~TFtpsTransport() override { fCurl.reset(); }

    QString Open() override
    {
        Close();
        const QString server = TFtpTrustStore::PinServerName(fHost, fPort);
        fPin = fTrust.FindPin(server);
        CURLcode code;
        if (!fPin.isEmpty()) {
            code = Login(TTrust::Pinned);
            // A server that moved to a certificate the trust store accepts
            // is fine; any other change is refused.
            if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
                code = Login(TTrust::Verify);
                if (code == CURLE_PEER_FAILED_VERIFICATION)
                    throw EFtpError(TFtpTrustStore::ChangedKeyText(
                                        TRANSLATABLE(QStringLiteral(
                                            "Das Zertifikat des Servers hat sich geändert, die "
                                            "Verbindung wurde abgelehnt.")),
                                        server, fTrust.CertificatePinsFile()),
                                    EFtpError::Kind::KeyChanged);
            }
        } else {
            code = Login(TTrust::Verify);
            if (code == CURLE_PEER_FAILED_VERIFICATION) {
                code = Login(TTrust::FirstUse);
                if (code == CURLE_OK)
                    PinPeer(server);
            }
        }
        Check(code);
        char *entry = nullptr;
        curl_easy_getinfo(fCurl.get(), CURLINFO_FTP_ENTRY_PATH, &entry);
        fEntryPath = entry ? QString::fromUtf8(entry) : QStringLiteral("/");
        fOpen = true;
        return fEntryPath;
    }

    // A fresh handle: no connection of an earlier attempt is reused.
    void Close() override
    {
        fOpen = false;
        fCurl.reset(curl_easy_init()); // the old handle says QUIT on its way
    }

    bool IsOpen() const override { return fOpen; }

    QString StartFolder() override { return fEntryPath; }

    QString EnterFolder(const QString &current, const QString &name) override
    {
        RequireOpen();
        if (name.isEmpty())
            return current;
        const QString target = name.startsWith(u'/') ? name : WithSlash(current) + name;
        RefuseLineBreaks(target);
        Command({QStringLiteral("CWD ") + target, QStringLiteral("PWD")});
        return LastPwdReply().value_or(target);
    }

    QList<TListedEntry> List(const QString &folder) override { return ListBy(folder, nullptr); }

    // "-a" as for the ls command, which Unix servers take it from; a server
    // that does not know it refuses the listing or lists what it would list
    // anyway.
    QList<TListedEntry> ListWithHidden(const QString &folder) override
    {
        return ListBy(folder, "LIST -a");
    }

    void MakeDir(const QString &path) override { Command({QStringLiteral("MKD ") + path}); }
    void Delete(const QString &path) override { Command({QStringLiteral("DELE ") + path}); }
    void Rename(const QString &from, const QString &to) override
    {
        Command({QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to});
    }

    void Upload(QFile &source, const QString &folder, const QString &name,
                const QDateTime &) override
    {
        RequireOpen();
        const QString temp = TempNameFor(name);
        RefuseLineBreaks(WithSlash(folder) + name);
        Prepare(FileUrl(folder, temp));
        curl_easy_setopt(fCurl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(fCurl.get(), CURLOPT_READFUNCTION, &ReadFromFile);
        curl_easy_setopt(fCurl.get(), CURLOPT_READDATA, this);
        curl_easy_setopt(fCurl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(source.size()));
        fSource = &source;
        const CURLcode code = Perform();
        fSource = nullptr;
        Check(code);
        MoveIntoPlace(WithSlash(folder) + temp, WithSlash(folder) + name);
    }

    qint64 Download(const QString &path, QSaveFile &target, qint64 maxBytes) override
    {
        RequireOpen();
        const qsizetype slash = path.lastIndexOf(u'/');
        Prepare(FileUrl(path.left(slash + 1), path.mid(slash + 1)));
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEDATA, this);
        curl_easy_setopt(fCurl.get(), CURLOPT_FILETIME, 1L);
        // A size the server announces over the bound ends it before the
        // transfer; WriteToFile ends it when more arrives than the bound.
        curl_easy_setopt(fCurl.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
        fTarget = &target;
        fMaxBytes = maxBytes;
        fReceived = 0;
        const CURLcode code = Perform();
        fTarget = nullptr;
        if (fTooLarge || code == CURLE_FILESIZE_EXCEEDED)
            throw TooLarge(path);
        Check(code);
        curl_off_t time = -1;
        curl_easy_getinfo(fCurl.get(), CURLINFO_FILETIME_T, &time);
        return time;
    }

    qint64 ModifiedTime(const QString &path) override
    {
        // "*": a server that does not tell the time answers with an error,
        // which is no failure of the session.
        Command({QStringLiteral("*MDTM ") + path});
        return ModifiedTimeReply(fReplies);
    }

  private:
    // The folder's listing by libcurl's LIST, or by the given command.
    QList<TListedEntry> ListBy(const QString &folder, const char *command)
    {
        RequireOpen();
        QByteArray listing;
        Prepare(DirUrl(folder));
        if (command)
            curl_easy_setopt(fCurl.get(), CURLOPT_CUSTOMREQUEST, command);
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEFUNCTION, &AppendToListing);
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEDATA, this);
        fListing = &listing;
        const CURLcode code = Perform();
        fListing = nullptr;
        if (fTooLarge)
            throw ListingTooLarge();
        Check(code);
        return ParseListing(listing, QDateTime::currentDateTimeUtc());
    }

    // Replaces the target by the uploaded file. Servers that do not rename
    // onto an existing file get the old one deleted first.
    void MoveIntoPlace(const QString &temp, const QString &target)
    {
        try {
            Rename(temp, target);
        } catch (const EFtpError &) {
            Command({QStringLiteral("*DELE ") + target, QStringLiteral("RNFR ") + temp,
                     QStringLiteral("RNTO ") + target});
        }
    }

    QString BaseUrl() const
    {
        const QString host =
            fHost.contains(u':') && !fHost.startsWith(u'[') ? u'[' + fHost + u']' : fHost;
        return QStringLiteral("ftp://") + host + u':' + QString::number(fPort);
    }

    // Absolute paths in the URL: "%2F" makes libcurl send "CWD /a/b".
    static QString EncodedPath(const QString &folder)
    {
        QStringList parts;
        for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts))
            parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
        return parts.join(u'/');
    }
    QString DirUrl(const QString &folder) const
    {
        const QString path = EncodedPath(folder);
        return BaseUrl() + QStringLiteral("/%2F") + path +
               (path.isEmpty() ? QString() : QStringLiteral("/"));
    }
    QString FileUrl(const QString &folder, const QString &name) const
    {
        const QString path = EncodedPath(folder);
        return BaseUrl() + QStringLiteral("/%2F") + (path.isEmpty() ? QString() : path + u'/') +
               QString::fromLatin1(QUrl::toPercentEncoding(name));
    }

    CURLcode Login(TTrust trust)
    {
        fTrustMode = trust;
        Prepare(BaseUrl() + u'/');
        curl_easy_setopt(fCurl.get(), CURLOPT_NOBODY, 1L);
        return Perform();
    }

    void PinPeer(const QString &server)
    {
        curl_certinfo *info = nullptr;
        curl_easy_getinfo(fCurl.get(), CURLINFO_CERTINFO, &info);
        QString pin;
        if (info && info->num_of_certs > 0) {
            for (curl_slist *item = info->certinfo[0]; item; item = item->next) {
                if (std::strncmp(item->data, "Cert:", 5) == 0)
                    pin = PinOfPemCertificate(QByteArray(item->data + 5));
            }
        }
        if (pin.isEmpty())
            throw EFtpError(QStringLiteral("The server's certificate could not be read"),
                            EFtpError::Kind::EncryptionRefused);
        fTrust.AddPin(server, pin);
        fPin = pin;
        fTrustMode = TTrust::Pinned;
    }

    // Runs QUOTE commands after the login, without a transfer.
    void Command(const QStringList &commands)
    {
        RequireOpen();
        for (const QString &command : commands)
            RefuseLineBreaks(command);
        const CurlList list = MakeList(commands);
        Prepare(BaseUrl() + u'/');
        curl_easy_setopt(fCurl.get(), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(fCurl.get(), CURLOPT_QUOTE, list.get());
        Check(Perform());
    }

    // "257 "/a/b" is the current directory": the path, doubled quotes undone.
    std::optional<QString> LastPwdReply() const
    {
        for (auto it = fReplies.crbegin(); it != fReplies.crend(); ++it) {
            if (!it->startsWith(QStringLiteral("257")))
                continue;
            const qsizetype open = it->indexOf(u'"');
            const qsizetype close = it->lastIndexOf(u'"');
            if (open >= 0 && close > open)
                return it->mid(open + 1, close - open - 1)
                    .replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
        return std::nullopt;
    }

    void Prepare(const QString &url)
    {
        CheckCancelled();
        if (!fCurl)
            throw EFtpError(QStringLiteral("libcurl could not be initialised"),
                            EFtpError::Kind::Local);
        CURL *curl = fCurl.get();
        curl_easy_reset(curl);
        fErrorBuffer[0] = 0;
        fReplies.clear();
        fLocalError.clear();
        fTooLarge = false;
        ResetObserved();
        curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_USERNAME, fUser.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, fPassword.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        const TFtpTimeouts timeouts = FtpTimeouts();
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeouts.connectSec);
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeouts.idleSec);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.idleSec);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, fErrorBuffer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectReply);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (CurlSharesOurTlsLibrary())
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &SetUpTlsContext);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
        if (fCancel) {
            curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &WatchSocket);
            curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
            // A transfer ended during the lookup of the server's name leaves
            // the lookup to end by itself, instead of waiting for it (on a
            // dead link as long as the resolver's own time limits).
            curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
        }
        const bool verify = fTrustMode == TTrust::Verify;
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
        if (fTrustMode == TTrust::Pinned)
            curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, fPin.toLatin1().constData());
        if (fTrustMode == TTrust::FirstUse)
            curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    }

    CURLcode Perform() { return curl_easy_perform(fCurl.get()); }

    void Check(CURLcode code) const
    {
        if (code == CURLE_OK)
            return;
        // Whatever broke after a cancel broke because of it.
        CheckCancelled();
        if (!fLocalError.isEmpty())
            throw EFtpError(fLocalError, EFtpError::Kind::Local);
        QString message = fErrorBuffer[0] ? QString::fromUtf8(fErrorBuffer)
                                          : QString::fromUtf8(curl_easy_strerror(code));
        // The server's own words say more than libcurl's summary.
        for (auto it = fReplies.crbegin(); it != fReplies.crend(); ++it) {
            if (it->startsWith(u'4') || it->startsWith(u'5')) {
                if (!message.contains(*it))
                    message += QStringLiteral(" (") + *it + u')';
                break;
            }
        }
        curl_off_t connectTime = 0;
        curl_easy_getinfo(fCurl.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
        // A server that answered anything in this transfer was reached, even
        // where the time of the connection's coming about is not told.
        throw EFtpError(message, KindOf(code, connectTime > 0 || !fReplies.isEmpty()));
    }

    static size_t CollectReply(char *data, size_t size, size_t count, void *self)
    {
        const QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
        if (!line.isEmpty())
            static_cast<TFtpsTransport *>(self)->fReplies << line;
        return size * count;
    }
    static size_t AppendToListing(char *data, size_t size, size_t count, void *userdata)
    {
        auto *self = static_cast<TFtpsTransport *>(userdata);
        const qsizetype length = qsizetype(size * count);
        if (self->fListing->size() + length > DownloadBounds().maxListingBytes) {
            self->fTooLarge = true; // a hostile server could send without end
            return 0;
        }
        self->fListing->append(data, length);
        return size * count;
    }
    static size_t WriteToFile(char *data, size_t size, size_t count, void *userdata)
    {
        auto *self = static_cast<TFtpsTransport *>(userdata);
        const qint64 length = qint64(size * count);
        self->fReceived += length;
        if (self->fReceived > self->fMaxBytes) {
            self->fTooLarge = true;
            return 0;
        }
        if (self->fTarget->write(data, length) != length) {
            self->fLocalError =
                self->fTarget->fileName() + QStringLiteral(": ") + self->fTarget->errorString();
            return 0;
        }
        return size * count;
    }
    static size_t ReadFromFile(char *data, size_t size, size_t count, void *userdata)
    {
        auto *self = static_cast<TFtpsTransport *>(userdata);
        const qint64 read = self->fSource->read(data, qint64(size * count));
        if (read < 0) {
            self->fLocalError =
                self->fSource->fileName() + QStringLiteral(": ") + self->fSource->errorString();
            return CURL_READFUNC_ABORT;
        }
        return size_t(read);
    }
    static int Progress(void *userdata, curl_off_t, curl_off_t downloaded, curl_off_t,
                        curl_off_t uploaded)
    {
        auto *self = static_cast<TFtpsTransport *>(userdata);
        self->Observe(std::max(downloaded, uploaded));
        return self->IsCancelled() ? 1 : 0; // ends the transfer
    }
    // A cancel shuts every socket of the session down: a step waiting on one
    // (a server that does not answer) returns at once instead of at its time
    // limit.
    static int WatchSocket(void *userdata, curl_socket_t fd, curlsocktype)
    {
        auto *self = static_cast<TFtpsTransport *>(userdata);
        if (self->IsCancelled())
            return CURL_SOCKOPT_ERROR;
        self->fSocketWakes[fd] = std::make_unique<TFtpCancel::TWakeUp>(
            self->fCancel, [fd] { ::shutdown(fd, SHUT_RDWR); });
        return CURL_SOCKOPT_OK;
    }
    // The data connection of an upload whose bytes curl has all taken (the
    // control connection goes to the server's own port).
    bool IsCompleteUpload(curl_socket_t fd) const
    {
        return fSource && fSource->atEnd() && PeerPort(fd) != fPort;
    }
    // A finished upload's data connection is closed only once the server has
    // closed its end (for at most the idle time; a cancel's wake ends the
    // wait): the server may still send on it after the last byte was
    // handed over (a TLS 1.3 server sends its session ticket when it gets to
    // it, and its close_notify at the end). A connection closed before that
    // answers those bytes with a reset, which throws away what the system has
    // not sent yet, and the server reports the upload broken.
    // No wake may reach the number once it is closed: it may be another
    // file's soon.
    static int CloseSocket(void *userdata, curl_socket_t fd)
    {
        auto *self = static_cast<TFtpsTransport *>(userdata);
        if (self->IsCompleteUpload(fd) && !self->IsCancelled())
            AwaitPeersEnd(fd, FtpTimeouts().idleSec);
        self->fSocketWakes.erase(fd);
        return ::close(fd);
    }

    std::unique_ptr<CURL, CurlDeleter> fCurl;
    QString fHost;
    QString fUser;
    QString fPassword;
    int fPort;
    bool fOpen = false;
    QString fEntryPath = QStringLiteral("/");
    TTrust fTrustMode = TTrust::Verify;
    QString fPin;
    QStringList fReplies;
    QString fLocalError;
    QFile *fSource = nullptr;
    QSaveFile *fTarget = nullptr;
    QByteArray *fListing = nullptr;
    qint64 fMaxBytes = 0;
    qint64 fReceived = 0;
    bool fTooLarge = false;
    char fErrorBuffer[CURL_ERROR_SIZE] = {};
    std::map<curl_socket_t, std::unique_ptr<TFtpCancel::TWakeUp>> fSocketWakes;
};

} // namespace

std::unique_ptr<TFtpTransport> MakeFtpsTransport(const QString &host, const QString &user,
                                                 const QString &password, int port)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return std::make_unique<TFtpsTransport>(host, user, password, port);
}
