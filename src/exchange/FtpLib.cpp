/*
 * Talks to a server either over FTPS through libcurl or over SFTP through libssh2, both behind the
 * TFtpTransport interface, which TFtpManager drives while keeping the current folder, that
 * folder's file and folder lists and the last error text. Connect hands the transport its trust
 * files before Open: a server seen for the first time has its certificate pin or host key appended
 * to them, and a changed one is refused. Listings become TListedEntry values and then the
 * manager's lists. Uploads are written under a temporary hidden name and renamed, and downloads go
 * into a QSaveFile committed only when complete. Failures are EFtpError of kind Local, Network or
 * Server, which the manager catches and turns into messages.
 */
#include "FtpLib.h"

#include "ShowFileLib.h"
#include "SprachenLib.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Used both for libcurl's connect phase and for the poll in TSocket's connect.
constexpr long ConnectTimeoutSec = 20;
// A server that answers nothing for this long counts as gone.
constexpr long IdleTimeoutSec = 60;
// Buffer size of each read and write in the SFTP upload and download loops.
constexpr qsizetype TransferChunk = 256 * 1024;

const QString NetworkHint = QStringLiteral("Prüfen Sie Ihre Internet/Wlan Verbindung!");

// Both libraries need one global initialisation per process; call_once makes repeated TFtpManager
// constructions run it once.
void InitLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        libssh2_init(0);
    });
}

// For example " 2222 " gives 2222, while "abc", "0" or "70000" give the fallback (21 for FTPS, 22
// for SFTP, as the manager passes it).
int PortFromText(const QString &text, int fallback)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : fallback;
}

EFtpError NotConnected()
{
    return EFtpError(TranslateStr(QStringLiteral("Keine Verbindung zum Server.")));
}

// "/a" becomes "/a/", "/a/" stays, and an empty folder becomes "/".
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

// Names a folder listing may hand on: a bare name, never a path.
bool IsPlainEntryName(const QString &name)
{
    // "." and ".." are refused as well, so that entering a listed folder never leads back up or
    // stays in place.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/');
}

// FTP commands end at a line break: a name holding one could smuggle in
// commands of its own.
void RefuseLineBreaks(const QString &name)
{
    // NUL is refused too; in the message CR and LF are shown as spaces so that it stays on one
    // line.
    if (name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0)))
        throw EFtpError(QStringLiteral("Ungültiger Name mit Zeilenumbruch: ") +
                        QString(name).replace(u'\r', u' ').replace(u'\n', u' '));
}

// The file written completely or not at all; the old file stays otherwise.
void WriteWholeFile(const QString &path, const QByteArray &content)
{
    // The parent folder is created first; QSaveFile writes to a temporary file and commit renames
    // it over the old one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw EFtpError(path + QStringLiteral(": ") + file.errorString(), EFtpError::Kind::Local);
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty rather than as an error, so the first pin or host key starts a
    // new file.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw EFtpError(path + QStringLiteral(": ") + file.errorString(), EFtpError::Kind::Local);
    return file.readAll();
}

QByteArray AppendLine(QByteArray content, const QByteArray &line)
{
    // "a" plus line "b" gives "a\nb\n"; an empty content gives "b\n"; a content already ending in
    // LF gets no extra one.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    return content + line + '\n';
}

QString ChangedKeyText(const QString &what, const QString &server, const QString &file)
{
    // The file is shown with native separators so the user can find the trust file to edit.
    return TranslateStr(what) +
           QStringLiteral(" (%1, %2)").arg(server, QDir::toNativeSeparators(file));
}

// --- certificate public keys -------------------------------------------------

// Reads the header of one DER element at pos.
bool ReadDerHeader(const QByteArray &der, qsizetype pos, quint8 &tag, qsizetype &headerLen,
                   qsizetype &contentLen)
{
    // Short form: a length byte below 0x80 is the length. Long form: its low bits count the length
    // bytes, at most four. For 30 82 01 0A the count is 2, contentLen 0x010A = 266 and headerLen
    // 4. False when the element would run past the buffer.
    if (pos + 2 > der.size())
        return false;
    tag = quint8(der[pos]);
    const quint8 first = quint8(der[pos + 1]);
    if (first < 0x80) {
        headerLen = 2;
        contentLen = first;
    } else {
        const int count = first & 0x7f;
        if (count == 0 || count > 4 || pos + 2 + count > der.size())
            return false;
        contentLen = 0;
        for (int i = 0; i < count; ++i)
            contentLen = (contentLen << 8) | quint8(der[pos + 2 + i]);
        headerLen = 2 + count;
    }
    return pos + headerLen + contentLen <= der.size();
}

// The subjectPublicKeyInfo element of an X.509 certificate in DER form: the
// seventh element of the signed part, after version (optional), serial
// number, signature algorithm, issuer, validity and subject.
QByteArray SubjectPublicKeyInfo(const QByteArray &der)
{
    quint8 tag = 0;
    qsizetype headerLen = 0;
    qsizetype contentLen = 0;
    qsizetype pos = 0;
    // Enters the certificate SEQUENCE and its signed part by skipping only their headers, so pos
    // lands on the first field inside.
    for (int level = 0; level < 2; ++level) { // certificate, then its signed part
        if (!ReadDerHeader(der, pos, tag, headerLen, contentLen) || tag != 0x30)
            return {};
        pos += headerLen;
    }
    if (!ReadDerHeader(der, pos, tag, headerLen, contentLen))
        return {};
    // The version is context tag [0] and may be absent; only when present is it skipped.
    if (tag == 0xA0)
        pos += headerLen + contentLen;
    for (int skip = 0; skip < 5; ++skip) {
        if (!ReadDerHeader(der, pos, tag, headerLen, contentLen))
            return {};
        pos += headerLen + contentLen;
    }
    // The key info must be a SEQUENCE and is returned with its header, since the pin hashes the
    // whole DER element.
    if (!ReadDerHeader(der, pos, tag, headerLen, contentLen) || tag != 0x30)
        return {};
    return der.mid(pos, headerLen + contentLen);
}

// The pin of a PEM certificate in the form libcurl compares: "sha256//" and
// the base64 of the SHA-256 of its public key.
QString PinOfPemCertificate(const QByteArray &pem)
{
    const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    const QByteArray end = "-----END CERTIFICATE-----";
    const qsizetype from = pem.indexOf(begin);
    const qsizetype to = pem.indexOf(end);
    // Gives nothing when a marker is missing or the end marker comes before the begin marker.
    if (from < 0 || to < from)
        return {};
    const QByteArray der =
        QByteArray::fromBase64(pem.mid(from + begin.size(), to - from - begin.size()));
    const QByteArray spki = SubjectPublicKeyInfo(der);
    if (spki.isEmpty())
        return {};
    return QStringLiteral("sha256//") +
           QString::fromLatin1(
               QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toBase64());
}

// The pins file: one line "host:port sha256//<base64>" per server.
class TCertificatePins {
  public:
    explicit TCertificatePins(QString file) : fFile(std::move(file)) {}

    QString Find(const QString &server) const
    {
        // The file is read anew on every call. A line counts only when, with its whitespace
        // collapsed, it has exactly two parts; the first whose server part is exactly equal wins,
        // so callers pass the host already lowercased.
        const QList<QByteArray> lines = ReadWholeFile(fFile).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 2 && QString::fromUtf8(parts[0]) == server)
                return QString::fromLatin1(parts[1]);
        }
        return {};
    }

    void Add(const QString &server, const QString &pin) const
    {
        // Appends without removing anything; PinPeer calls it only after Find gave no pin for the
        // server.
        WriteWholeFile(fFile, AppendLine(ReadWholeFile(fFile), (server + u' ' + pin).toUtf8()));
    }

  private:
    QString fFile;
};

// --- folder listings of FTP servers ------------------------------------------

struct TListedEntry {
    QString name;
    bool isDir = false;
    // 0 where the listing gives no usable time.
    TDateTime modified = 0;
};

int MonthOf(const QString &name)
{
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    // Case-insensitive; an unknown name gives 0, which makes the later QDate invalid.
    return int(months.indexOf(name.toLower())) + 1;
}

TDateTime UtcToLocal(const QDate &date, const QTime &time)
{
    const QDateTime utc(date, time, Qt::UTC);
    // An invalid date or time gives 0, the same as an unknown time.
    return utc.isValid() ? QDateTimeToDateTime(utc) : 0;
}

// "drwxr-xr-x 2 owner group 4096 Mar 05 10:22 name" (Unix servers; times in
// UTC, the year left out for the last half year).
std::optional<TListedEntry> ParseUnixLine(const QString &line, const QDateTime &nowUtc)
{
    // Type letter, nine or more permission characters, link count, owner, optional group, size,
    // month, day, then time or year, one whitespace and the rest of the line as the name, so names
    // with spaces are kept whole.
    static const QRegularExpression unixLine(QStringLiteral(
        R"(^([-dlbcps])\S{9}\S*\s+\d+\s+\S+\s+(?:\S+\s+)?\d+\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4})\s(.*)$)"));
    const QRegularExpressionMatch m = unixLine.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    const QChar type = m.captured(1).at(0);
    if (type != u'-' && type != u'd')
        return TListedEntry{}; // links, devices: not listed
    TListedEntry entry;
    entry.name = m.captured(5);
    entry.isDir = type == u'd';
    const int month = MonthOf(m.captured(2));
    const int day = m.captured(3).toInt();
    const QString yearOrTime = m.captured(4);
    if (yearOrTime.contains(u':')) {
        const QTime time =
            QTime::fromString(yearOrTime.rightJustified(5, u'0'), QStringLiteral("HH:mm"));
        int year = nowUtc.date().year();
        // A date in the future belongs to last year.
        if (QDateTime(QDate(year, month, day), time, Qt::UTC) > nowUtc.addDays(1) ||
            !QDate(year, month, day).isValid())
            --year;
        entry.modified = UtcToLocal(QDate(year, month, day), time);
    } else {
        // A year instead of a time means an older file; its time of day is taken as midnight.
        entry.modified = UtcToLocal(QDate(yearOrTime.toInt(), month, day), QTime(0, 0));
    }
    return entry;
}

// "03-05-24  10:22AM  <DIR>  name" (Windows servers).
std::optional<TListedEntry> ParseDosLine(const QString &line)
{
    static const QRegularExpression dosLine(QStringLiteral(
        R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.*)$)"));
    const QRegularExpressionMatch m = dosLine.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    // Two-digit years: "24" becomes 2024, "85" becomes 1985.
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString ampm = m.captured(6).toLower();
    // "01:15PM" becomes 13:15 and "12:30AM" becomes 0:30; without AM or PM the hour is taken as a
    // 24-hour value.
    if (ampm == u"pm" && hour < 12)
        hour += 12;
    if (ampm == u"am" && hour == 12)
        hour = 0;
    TListedEntry entry;
    entry.name = m.captured(8);
    entry.isDir = m.captured(7) == u"<DIR>";
    // The first number is the month and the second the day.
    entry.modified = UtcToLocal(QDate(year, m.captured(1).toInt(), m.captured(2).toInt()),
                                QTime(hour, m.captured(5).toInt()));
    return entry;
}

QList<TListedEntry> ParseListing(const QByteArray &listing)
{
    // Taken once, so every line of one listing is judged against the same moment.
    const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
    QList<TListedEntry> entries;
    for (const QByteArray &raw : listing.split('\n')) {
        // CR is removed for CRLF listings; lines of neither form, such as "total" lines or blank
        // ones, give no entry.
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        std::optional<TListedEntry> entry = ParseUnixLine(line, nowUtc);
        if (!entry)
            entry = ParseDosLine(line);
        if (entry && IsPlainEntryName(entry->name))
            entries << *entry;
    }
    return entries;
}

} // namespace

// what() carries the UTF-8 form; the QString and the kind stay for Message and ErrorKind.
EFtpError::EFtpError(const QString &message, Kind kind)
    : std::runtime_error(message.toUtf8().toStdString()), fMessage(message), fKind(kind)
{
}

// --- the transports ------------------------------------------------------------

// One session with a server. Folders are absolute server paths; the manager
// keeps the current one.
class TFtpTransport {
  public:
    virtual ~TFtpTransport() = default;

    // Must be set before Open, which reads and extends these files; TFtpManager::Connect does so
    // each time.
    void SetTrustFiles(const QString &knownHosts, const QString &pins)
    {
        fKnownHostsFile = knownHosts;
        fPinsFile = pins;
    }
    void SetObserver(TFtpManager::TTransferObserver observer) { fObserver = std::move(observer); }
    // Does nothing by default; only the SFTP transport overrides it.
    virtual void SetKeyboardInteractive(const QString &) {}

    // Opens and logs in; returns the start folder.
    virtual QString Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual QString StartFolder() = 0;
    // The folder to list when entering `name` from `current` ("" stays).
    virtual QString EnterFolder(const QString &current, const QString &name) = 0;
    virtual QList<TListedEntry> List(const QString &folder) = 0;
    virtual void MakeDir(const QString &path) = 0;
    virtual void Delete(const QString &path) = 0;
    virtual void Rename(const QString &from, const QString &to) = 0;
    // Writes the bytes under a temporary name in the folder and renames it to
    // `name` when complete.
    virtual void Upload(QFile &source, const QString &folder, const QString &name,
                        const QDateTime &modified) = 0;
    // Returns the server file's modification time (seconds since the epoch,
    // UTC) or -1 when the server does not tell.
    virtual qint64 Download(const QString &path, QSaveFile &target) = 0;

  protected:
    void Observe(qint64 bytes)
    {
        // Only a changed byte count is reported, so repeated progress calls with the same count do
        // not repeat it.
        if (fObserver && bytes != fLastObserved) {
            fLastObserved = bytes;
            fObserver(bytes);
        }
    }
    // Called at the start of each transfer, so that its first count is reported even when it
    // equals the last one of the previous transfer.
    void ResetObserved() { fLastObserved = -1; }
    void RequireOpen() const
    {
        if (!IsOpen())
            throw NotConnected();
    }
    static QString TempNameFor(const QString &name)
    {
        // "data.xml" becomes ".data.xml.part": the leading dot keeps the unfinished file out of
        // many listings.
        return u'.' + name + QStringLiteral(".part");
    }

    QString fKnownHostsFile;
    QString fPinsFile;

  private:
    TFtpManager::TTransferObserver fObserver;
    qint64 fLastObserved = -1;
};

namespace {

// --- FTPS over libcurl -------------------------------------------------------

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, SlistDeleter>;

// Each line is converted to UTF-8 for curl_slist_append, which keeps its own copy; the returned
// list frees all of it.
CurlList MakeList(const QStringList &lines)
{
    curl_slist *list = nullptr;
    for (const QString &line : lines)
        list = curl_slist_append(list, line.toUtf8().constData());
    return CurlList(list);
}

bool IsNetworkCode(CURLcode code)
{
    // These codes count as a lost or missing connection: the error gets kind Network, and the
    // manager then adds its hint to check the connection.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: // the connection closed before the end
        return true;
    default:
        return false;
    }
}

// The client verifies the server's certificate against the system's trust
// store; one that does not verify is accepted only by its pinned public key.
enum class TTrust { Verify, Pinned, FirstUse };

// Every operation is one curl_easy_perform on a single reused handle. Prepare resets all options
// before each one, so options of an upload or a command never carry into the next operation, while
// libcurl keeps the logged-in connection open between performs on the same handle.
class TFtpsTransport : public TFtpTransport {
  public:
    TFtpsTransport(const QString &host, const QString &user, const QString &password, int port)
        : fHost(host.trimmed()), fUser(user), fPassword(password), fPort(port)
    {
        fCurl.reset(curl_easy_init());
        if (!fCurl)
            throw EFtpError(QStringLiteral("libcurl could not be initialised"));
    }

    QString Open() override
    {
        // Starts from a fresh handle, so no connection of an earlier session is reused.
        Close();
        const TCertificatePins pins(fPinsFile);
        // Pins are keyed by the lowercased host and the port, such as "host:21".
        const QString server = fHost.toLower() + u':' + QString::number(fPort);
        fPin = pins.Find(server);
        CURLcode code;
        if (!fPin.isEmpty()) {
            // With a stored pin the first login checks only the pinned public key. On a mismatch a
            // second login verifies against the trust store; when that succeeds the stored pin is
            // left as it is, so every later Open repeats both logins.
            code = Login(TTrust::Pinned);
            // A server that moved to a certificate the trust store accepts
            // is fine; any other change is refused.
            if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
                code = Login(TTrust::Verify);
                if (code == CURLE_PEER_FAILED_VERIFICATION)
                    throw EFtpError(
                        ChangedKeyText(QStringLiteral("Das Zertifikat des Servers hat sich "
                                                      "geändert, die Verbindung wurde abgelehnt."),
                                       server, fPinsFile));
            }
        } else {
            // Without a pin the trust store decides. Only if it rejects the certificate does a
            // first-use login accept it unverified, and only when that login succeeds is its pin
            // stored.
            code = Login(TTrust::Verify);
            if (code == CURLE_PEER_FAILED_VERIFICATION) {
                code = Login(TTrust::FirstUse);
                if (code == CURLE_OK)
                    PinPeer(pins, server);
            }
        }
        // Throws for any failure left after the trust attempts, such as a wrong password or an
        // unreachable host.
        Check(code);
        char *entry = nullptr;
        curl_easy_getinfo(fCurl.get(), CURLINFO_FTP_ENTRY_PATH, &entry);
        // The folder the server puts the user in after login, "/" when libcurl does not report
        // one.
        fEntryPath = entry ? QString::fromUtf8(entry) : QStringLiteral("/");
        fOpen = true;
        return fEntryPath;
    }

    // A fresh handle: no connection of an earlier attempt is reused.
    void Close() override
    {
        fOpen = false;
        // fOpen goes false before the handle changes; if curl_easy_init fails here, the next
        // Prepare throws.
        fCurl.reset(curl_easy_init()); // the old handle says QUIT on its way
    }

    bool IsOpen() const override { return fOpen; }

    QString StartFolder() override { return fEntryPath; }

    QString EnterFolder(const QString &current, const QString &name) override
    {
        RequireOpen();
        if (name.isEmpty())
            return current;
        // A name starting with "/" is taken as absolute, anything else is appended to current.
        const QString target = name.startsWith(u'/') ? name : WithSlash(current) + name;
        RefuseLineBreaks(target);
        // CWD followed by PWD; the server's PWD reply gives the folder as the server names it, and
        // target is used only when no such reply came.
        Command({QStringLiteral("CWD ") + target, QStringLiteral("PWD")});
        return LastPwdReply().value_or(target);
    }

    QList<TListedEntry> List(const QString &folder) override
    {
        RequireOpen();
        QByteArray listing;
        // DirUrl ends in "/", which makes libcurl list the folder instead of fetching a file.
        Prepare(DirUrl(folder));
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEFUNCTION, &AppendToBuffer);
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEDATA, &listing);
        Check(Perform());
        return ParseListing(listing);
    }

    // These pass the path straight to the server; Command refuses one with line breaks.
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
        // The check runs on the real name; the temporary name only adds a dot and ".part".
        RefuseLineBreaks(WithSlash(folder) + name);
        Prepare(FileUrl(folder, temp));
        curl_easy_setopt(fCurl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(fCurl.get(), CURLOPT_READFUNCTION, &ReadFromFile);
        // The callback finds the source through this; fSource points to it only while Perform
        // runs.
        curl_easy_setopt(fCurl.get(), CURLOPT_READDATA, this);
        // The size tells libcurl how many bytes to send.
        curl_easy_setopt(fCurl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(source.size()));
        fSource = &source;
        const CURLcode code = Perform();
        fSource = nullptr;
        Check(code);
        // Only a complete upload reaches the rename; a failed one leaves the temporary file on the
        // server.
        MoveIntoPlace(WithSlash(folder) + temp, WithSlash(folder) + name);
    }

    qint64 Download(const QString &path, QSaveFile &target) override
    {
        RequireOpen();
        const qsizetype slash = path.lastIndexOf(u'/');
        // "/a/b.xml" is split into folder "/a/" and name "b.xml"; a path without "/" gives an
        // empty folder, which is the root.
        Prepare(FileUrl(path.left(slash + 1), path.mid(slash + 1)));
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(fCurl.get(), CURLOPT_WRITEDATA, this);
        // Asks the server for the file's time, read back after the transfer; -1 when it gives
        // none.
        curl_easy_setopt(fCurl.get(), CURLOPT_FILETIME, 1L);
        fTarget = &target;
        const CURLcode code = Perform();
        fTarget = nullptr;
        Check(code);
        curl_off_t time = -1;
        curl_easy_getinfo(fCurl.get(), CURLINFO_FILETIME_T, &time);
        return time;
    }

  private:
    // Replaces the target by the uploaded file. Servers that do not rename
    // onto an existing file get the old one deleted first.
    void MoveIntoPlace(const QString &temp, const QString &target)
    {
        try {
            Rename(temp, target);
        } catch (const EFtpError &) {
            // The "*" prefix makes libcurl ignore a failing DELE, as when there is no old file;
            // RNFR and RNTO must still succeed.
            Command({QStringLiteral("*DELE ") + target, QStringLiteral("RNFR ") + temp,
                     QStringLiteral("RNTO ") + target});
        }
    }

    QString BaseUrl() const
    {
        // An IPv6 literal is put in brackets so that its colons are not taken for the port
        // separator.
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
        // Prepare reads fTrust to set the certificate checks, so it must be set first; NOBODY logs
        // in without a transfer.
        fTrust = trust;
        Prepare(BaseUrl() + u'/');
        curl_easy_setopt(fCurl.get(), CURLOPT_NOBODY, 1L);
        return Perform();
    }

    void PinPeer(const TCertificatePins &pins, const QString &server)
    {
        curl_certinfo *info = nullptr;
        curl_easy_getinfo(fCurl.get(), CURLINFO_CERTINFO, &info);
        QString pin;
        if (info && info->num_of_certs > 0) {
            // certinfo[0] is the first certificate the server sent; its "Cert:" field holds the
            // PEM text, and the last such field of that certificate is the one used.
            for (curl_slist *item = info->certinfo[0]; item; item = item->next) {
                if (std::strncmp(item->data, "Cert:", 5) == 0)
                    pin = PinOfPemCertificate(QByteArray(item->data + 5));
            }
        }
        // Failing here fails Open even though the login itself succeeded.
        if (pin.isEmpty())
            throw EFtpError(QStringLiteral("The server's certificate could not be read"));
        pins.Add(server, pin);
        fPin = pin;
        // From now on every Prepare of this session checks the pinned key instead of accepting any
        // certificate.
        fTrust = TTrust::Pinned;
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
        // QUOTE commands run after login and before the suppressed transfer; a failing one makes
        // the perform fail, and Check then adds the server's reply.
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
            // Takes the most recent 257 reply, between its first and last quote; "/a""b" becomes
            // /a"b.
            if (open >= 0 && close > open)
                return it->mid(open + 1, close - open - 1)
                    .replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
        return std::nullopt;
    }

    void Prepare(const QString &url)
    {
        if (!fCurl)
            throw EFtpError(QStringLiteral("libcurl could not be initialised"));
        CURL *curl = fCurl.get();
        // The reset clears every option, callbacks included, and the buffers are cleared as well,
        // so Check only sees what this operation produced.
        curl_easy_reset(curl);
        fErrorBuffer[0] = 0;
        fReplies.clear();
        fLocalError.clear();
        ResetObserved();
        curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_USERNAME, fUser.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, fPassword.toUtf8().constData());
        // TLS is required for both the control and the data connection; a server without it fails.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_0));
        // SINGLECWD sends one CWD with the whole path, which together with the "%2F" start gives
        // the absolute folder.
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSec);
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, IdleTimeoutSec);
        // Aborts when fewer than 1 byte per second arrive for IdleTimeoutSec seconds.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, IdleTimeoutSec);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, fErrorBuffer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectReply);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        // Progress reporting must be switched on for the XFERINFO callback to run at all.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        const bool verify = fTrust == TTrust::Verify;
        // Verify checks both the chain and the host name; Pinned and FirstUse turn both off,
        // Pinned relying on the public key match instead.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
        if (fTrust == TTrust::Pinned)
            curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, fPin.toLatin1().constData());
        if (fTrust == TTrust::FirstUse)
            curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    }

    CURLcode Perform() { return curl_easy_perform(fCurl.get()); }

    void Check(CURLcode code) const
    {
        if (code == CURLE_OK)
            return;
        // A failure raised in a read or write callback comes first and keeps kind Local, whatever
        // code libcurl returned.
        if (!fLocalError.isEmpty())
            throw EFtpError(fLocalError, EFtpError::Kind::Local);
        QString message = fErrorBuffer[0] ? QString::fromUtf8(fErrorBuffer)
                                          : QString::fromUtf8(curl_easy_strerror(code));
        // The server's own words say more than libcurl's summary.
        for (auto it = fReplies.crbegin(); it != fReplies.crend(); ++it) {
            // Only the most recent 4xx or 5xx reply is added, and only when the message does not
            // already contain it.
            if (it->startsWith(u'4') || it->startsWith(u'5')) {
                if (!message.contains(*it))
                    message += QStringLiteral(" (") + *it + u')';
                break;
            }
        }
        throw EFtpError(message,
                        IsNetworkCode(code) ? EFtpError::Kind::Network : EFtpError::Kind::Server);
    }

    static size_t CollectReply(char *data, size_t size, size_t count, void *self)
    {
        // Each server reply line arrives here; empty lines are left out, and the full size is
        // returned so libcurl goes on.
        const QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
        if (!line.isEmpty())
            static_cast<TFtpsTransport *>(self)->fReplies << line;
        return size * count;
    }
    static size_t AppendToBuffer(char *data, size_t size, size_t count, void *buffer)
    {
        static_cast<QByteArray *>(buffer)->append(data, qsizetype(size * count));
        return size * count;
    }
    static size_t WriteToFile(char *data, size_t size, size_t count, void *userdata)
    {
        auto *self = static_cast<TFtpsTransport *>(userdata);
        const qint64 length = qint64(size * count);
        // A short write returns 0, which makes libcurl abort the transfer; fLocalError then makes
        // Check report a local error.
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
            // A read error aborts the upload and keeps the file's own error text for Check.
            return CURL_READFUNC_ABORT;
        }
        return size_t(read);
    }
    static int Progress(void *userdata, curl_off_t, curl_off_t downloaded, curl_off_t,
                        curl_off_t uploaded)
    {
        // Only one direction carries bytes in a transfer, so the larger count is that transfer's
        // progress.
        static_cast<TFtpsTransport *>(userdata)->Observe(std::max(downloaded, uploaded));
        return 0;
    }

    std::unique_ptr<CURL, CurlDeleter> fCurl;
    QString fHost;
    QString fUser;
    QString fPassword;
    int fPort;
    bool fOpen = false;
    QString fEntryPath = QStringLiteral("/");
    TTrust fTrust = TTrust::Verify;
    QString fPin;
    QStringList fReplies;
    QString fLocalError;
    QFile *fSource = nullptr;
    QSaveFile *fTarget = nullptr;
    // libcurl writes its detailed message here; Prepare sets its first byte to 0 before each
    // operation.
    char fErrorBuffer[CURL_ERROR_SIZE] = {};
};

// --- SFTP over libssh2 -------------------------------------------------------

// A connected TCP socket, closed with its owner.
class TSocket {
  public:
    TSocket() = default;
    ~TSocket() { Reset(); }
    TSocket(const TSocket &) = delete;
    TSocket &operator=(const TSocket &) = delete;

    int Fd() const { return fFd; }
    void Reset(int fd = -1)
    {
        if (fFd >= 0)
            ::close(fFd);
        fFd = fd;
    }

    // Connects within the timeout; throws a network error.
    void Connect(const QString &host, int port)
    {
        Reset();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                        &found) != 0)
            throw EFtpError(QStringLiteral("Could not resolve host: ") + host,
                            EFtpError::Kind::Network);
        // The address list is freed on every path out, including the final throw.
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
        int lastError = 0;
        // Tries each resolved address in turn; when all fail, the error of the last attempt is
        // reported.
        for (addrinfo *ai = found; ai; ai = ai->ai_next) {
            const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            lastError = ConnectWithTimeout(fd, ai);
            if (lastError == 0) {
                Reset(fd);
                return;
            }
            ::close(fd);
        }
        throw EFtpError(QStringLiteral("Failed to connect to %1 port %2: %3")
                            .arg(host)
                            .arg(port)
                            .arg(QString::fromLocal8Bit(std::strerror(lastError))),
                        EFtpError::Kind::Network);
    }

  private:
    static int ConnectWithTimeout(int fd, const addrinfo *ai)
    {
        const int flags = fcntl(fd, F_GETFL);
        // Non-blocking only for the connect, so that poll can bound it by ConnectTimeoutSec; the
        // old flags come back only on success, and on failure the caller closes the socket.
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS)
                return errno;
            pollfd p{fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, int(ConnectTimeoutSec * 1000));
            if (ready <= 0)
                return ready == 0 ? ETIMEDOUT : errno;
            int error = 0;
            socklen_t length = sizeof(error);
            // A connect that completed can still have failed; SO_ERROR tells the result.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0)
                return error;
        }
        fcntl(fd, F_SETFL, flags);
        return 0;
    }

    int fFd = -1;
};

bool IsNetworkSshCode(int code)
{
    switch (code) {
    // These codes count as a lost connection and give kind Network, as IsNetworkCode does for
    // libcurl.
    case LIBSSH2_ERROR_SOCKET_NONE:
    case LIBSSH2_ERROR_BANNER_RECV:
    case LIBSSH2_ERROR_BANNER_SEND:
    case LIBSSH2_ERROR_SOCKET_SEND:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_SOCKET_TIMEOUT:
    case LIBSSH2_ERROR_TIMEOUT:
    case LIBSSH2_ERROR_SOCKET_RECV:
        return true;
    default:
        return false;
    }
}

QString SftpStatusText(unsigned long status)
{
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
    // The array is indexed by the SFTP status code; a code beyond it is shown as its number.
    if (status < std::size(texts))
        return QString::fromLatin1(texts[status]);
    return QStringLiteral("SFTP status %1").arg(status);
}

int KnownHostKeyType(int hostKeyType)
{
    // Maps the session's host key type onto the known-hosts key type; 0 for any other type, which
    // CheckHostKey refuses.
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
        // The destructor then closes nothing; Close lets the caller learn whether the server
        // accepted the close, which matters after writing.
        LIBSSH2_SFTP_HANDLE *handle = std::exchange(fHandle, nullptr);
        return libssh2_sftp_close_handle(handle) == 0;
    }

  private:
    LIBSSH2_SFTP_HANDLE *fHandle;
};

// The session is blocking, with IdleTimeoutSec as its timeout. Open runs its steps in a fixed
// order: socket, session, handshake, host key check, authentication, SFTP layer and start folder.
// Any failure closes everything that was opened before rethrowing.
class TSftpTransport : public TFtpTransport {
  public:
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

    QString Open() override
    {
        Close();
        try {
            fSocket.Connect(fHost, fPort);
            // The transport itself is the session's abstract pointer, through which AnswerPrompts
            // reaches the password and prompt.
            fSession = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
            if (!fSession)
                throw EFtpError(QStringLiteral("libssh2 could not be initialised"));
            libssh2_session_set_blocking(fSession, 1);
            libssh2_session_set_timeout(fSession, IdleTimeoutSec * 1000);
            if (libssh2_session_handshake(fSession, fSocket.Fd()) != 0)
                throw SessionError(QString());
            CheckHostKey();
            Authenticate();
            fSftp = libssh2_sftp_init(fSession);
            if (!fSftp)
                throw SessionError(QString());
            // Resolves the start folder on the server into an absolute path, the login folder when
            // none was given.
            return RealPath(fStartDir);
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close() override
    {
        // Shuts down in reverse order of opening; parts not open are skipped, so Close may run
        // again, as the destructor does.
        if (fSftp)
            libssh2_sftp_shutdown(std::exchange(fSftp, nullptr));
        if (fSession) {
            libssh2_session_disconnect(fSession, "Bye");
            libssh2_session_free(std::exchange(fSession, nullptr));
        }
        fSocket.Reset();
    }

    // True only once the SFTP layer is up, the last step of Open before the start folder.
    bool IsOpen() const override { return fSftp != nullptr; }

    QString StartFolder() override
    {
        RequireOpen();
        return RealPath(fStartDir);
    }

    QString EnterFolder(const QString &current, const QString &name) override
    {
        // No server round trip: the path is built locally and checked by the listing, and an empty
        // name gives current with a trailing slash.
        return WithSlash(current) + name;
    }

    QList<TListedEntry> List(const QString &folder) override
    {
        RequireOpen();
        const QByteArray path = folder.toUtf8();
        TSftpHandle dir(libssh2_sftp_open_ex(fSftp, path.constData(), unsigned(path.size()), 0, 0,
                                             LIBSSH2_SFTP_OPENDIR));
        if (!dir.Get())
            throw SessionError(folder);
        QList<TListedEntry> entries;
        QByteArray name(4096, Qt::Uninitialized);
        for (;;) {
            LIBSSH2_SFTP_ATTRIBUTES attrs{};
            const int length = libssh2_sftp_readdir_ex(dir.Get(), name.data(), size_t(name.size()),
                                                       nullptr, 0, &attrs);
            if (length == 0)
                break;
            if (length < 0)
                throw SessionError(folder);
            TListedEntry entry;
            entry.name = QString::fromUtf8(name.constData(), length);
            // An entry without permissions is skipped, since whether it is a folder cannot be
            // told.
            if (!IsPlainEntryName(entry.name) || !(attrs.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS))
                continue;
            entry.isDir = LIBSSH2_SFTP_S_ISDIR(attrs.permissions);
            if (!entry.isDir && !LIBSSH2_SFTP_S_ISREG(attrs.permissions))
                continue; // links, devices
            if (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME)
                entry.modified = FromUtcSeconds(qint64(attrs.mtime));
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
        // Overwrite, atomic and native are asked for together; a server that refuses them makes
        // the rename fail.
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
        const QString temp = WithSlash(folder) + TempNameFor(name);
        const QString target = WithSlash(folder) + name;
        const QByteArray path = temp.toUtf8();
        // The temporary file is created or truncated with mode 0644.
        TSftpHandle file(
            libssh2_sftp_open_ex(fSftp, path.constData(), unsigned(path.size()),
                                 LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644,
                                 LIBSSH2_SFTP_OPENFILE));
        if (!file.Get())
            throw SessionError(target);
        QByteArray buffer(TransferChunk, Qt::Uninitialized);
        qint64 done = 0;
        for (;;) {
            const qint64 read = source.read(buffer.data(), buffer.size());
            if (read < 0)
                throw EFtpError(source.fileName() + QStringLiteral(": ") + source.errorString(),
                                EFtpError::Kind::Local);
            if (read == 0)
                break;
            // A write may take fewer bytes than offered, so the loop sends the rest of the chunk
            // until all of it is written.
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
        // Both access and modification time get the local file's modification time.
        times.atime = times.mtime = static_cast<unsigned long>(modified.toSecsSinceEpoch());
        if (libssh2_sftp_fsetstat(file.Get(), &times) != 0)
            throw SessionError(target);
        // The close must be confirmed before the rename, so only a complete file takes the
        // target's name.
        if (!file.Close())
            throw SessionError(target);
        // Version 3 servers do not rename onto an existing file.
        const QByteArray t = target.toUtf8();
        // The result is not checked: no old target, or a delete the server refuses, leaves it to
        // the rename to succeed or fail.
        libssh2_sftp_unlink_ex(fSftp, t.constData(), unsigned(t.size()));
        Rename(temp, target);
    }

    qint64 Download(const QString &path, QSaveFile &target) override
    {
        RequireOpen();
        ResetObserved();
        const QByteArray p = path.toUtf8();
        TSftpHandle file(libssh2_sftp_open_ex(fSftp, p.constData(), unsigned(p.size()),
                                              LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE));
        if (!file.Get())
            throw SessionError(path);
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        // The attributes are fetched before reading, so the returned time is the file's as it was
        // opened.
        if (libssh2_sftp_fstat_ex(file.Get(), &attrs, 0) != 0)
            throw SessionError(path);
        QByteArray buffer(TransferChunk, Qt::Uninitialized);
        qint64 done = 0;
        for (;;) {
            const ssize_t read =
                libssh2_sftp_read(file.Get(), buffer.data(), size_t(buffer.size()));
            if (read < 0)
                throw SessionError(path);
            if (read == 0)
                break;
            if (target.write(buffer.constData(), read) != read)
                throw EFtpError(target.fileName() + QStringLiteral(": ") + target.errorString(),
                                EFtpError::Kind::Local);
            done += read;
            Observe(done);
        }
        if (!file.Close())
            throw SessionError(path);
        return (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) ? qint64(attrs.mtime) : -1;
    }

  private:
    // The layer's last error; with `what` (usually the path) in front.
    EFtpError SessionError(const QString &what) const
    {
        char *message = nullptr;
        int length = 0;
        // Without a session the code is 0, and the text falls back to "SSH error 0".
        const int code = fSession ? libssh2_session_last_error(fSession, &message, &length, 0) : 0;
        QString text = QString::fromUtf8(message, length);
        if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && fSftp)
            text = SftpStatusText(libssh2_sftp_last_error(fSftp));
        if (text.isEmpty())
            text = QStringLiteral("SSH error %1").arg(code);
        if (IsNetworkSshCode(code))
            text = QStringLiteral("Connection to the server lost (%1)").arg(text);
        if (!what.isEmpty())
            text = what + QStringLiteral(": ") + text;
        return EFtpError(text, IsNetworkSshCode(code) ? EFtpError::Kind::Network
                                                      : EFtpError::Kind::Server);
    }

    QString RealPath(const QString &folder) const
    {
        // An empty folder is sent as ".", the current folder on the server.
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
        if (!key || knownType == 0)
            throw EFtpError(QStringLiteral("Unsupported host key of the server"));
        std::unique_ptr<LIBSSH2_KNOWNHOSTS, decltype(&libssh2_knownhost_free)> hosts(
            libssh2_knownhost_init(fSession), &libssh2_knownhost_free);
        if (!hosts)
            throw SessionError(QString());
        const QByteArray file = QFile::encodeName(fKnownHostsFile);
        // A missing file counts as empty, so every server is then new; an unreadable one fails as
        // a local error.
        if (QFile::exists(fKnownHostsFile) &&
            libssh2_knownhost_readfile(hosts.get(), file.constData(),
                                       LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
            throw EFtpError(fKnownHostsFile + QStringLiteral(": ") +
                                SessionError(QString()).Message(),
                            EFtpError::Kind::Local);
        // The port is part of the name as in OpenSSH's files; an entry of the
        // same name with another key, of whatever type, is a changed key.
        const QString host = fHost.toLower();
        // Port 22 gives the bare lowercased host; any other gives "[host]:port".
        const QByteArray name =
            (fPort == 22 ? host : u'[' + host + QStringLiteral("]:") + QString::number(fPort))
                .toUtf8();
        const int plainRaw = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW;
        // The host name is compared in plain form and the key as raw bytes.
        switch (libssh2_knownhost_check(hosts.get(), name.constData(), key, keyLength, plainRaw,
                                        nullptr)) {
        case LIBSSH2_KNOWNHOST_CHECK_MATCH:
            return;
        case LIBSSH2_KNOWNHOST_CHECK_MISMATCH:
            throw EFtpError(
                ChangedKeyText(QStringLiteral("Der Hostschlüssel des Servers hat sich geändert, "
                                              "die Verbindung wurde abgelehnt."),
                               QString::fromUtf8(name), fKnownHostsFile));
        case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
            break;
        default:
            throw SessionError(QString());
        }
        libssh2_knownhost *entry = nullptr;
        // The new key is added to the loaded list only to turn it into one OpenSSH line, which is
        // then appended to the file whole.
        if (libssh2_knownhost_addc(hosts.get(), name.constData(), nullptr, key, keyLength, nullptr,
                                   0, plainRaw | knownType, &entry) != 0)
            throw SessionError(QString());
        QByteArray line(8192, Qt::Uninitialized);
        size_t lineLength = 0;
        if (libssh2_knownhost_writeline(hosts.get(), entry, line.data(), size_t(line.size()),
                                        &lineLength, LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
            throw SessionError(QString());
        line.truncate(qsizetype(lineLength));
        WriteWholeFile(fKnownHostsFile, AppendLine(ReadWholeFile(fKnownHostsFile), line.trimmed()));
    }

    void Authenticate()
    {
        const QByteArray user = fUser.toUtf8();
        int rc;
        // Keyboard-interactive is used only when SetKeyboardInteractive was called; otherwise the
        // password is sent directly.
        if (fKeyboardInteractive) {
            rc = libssh2_userauth_keyboard_interactive_ex(fSession, user.constData(),
                                                          unsigned(user.size()), &AnswerPrompts);
        } else {
            const QByteArray password = fPassword.toUtf8();
            rc = libssh2_userauth_password_ex(fSession, user.constData(), unsigned(user.size()),
                                              password.constData(), unsigned(password.size()),
                                              nullptr);
        }
        if (rc != 0)
            throw SessionError(QString());
    }

    // The password answers exactly one question whose text is the remembered
    // prompt; any other request stays unanswered.
    static void AnswerPrompts(const char *, int, const char *, int, int promptCount,
                              const LIBSSH2_USERAUTH_KBDINT_PROMPT *prompts,
                              LIBSSH2_USERAUTH_KBDINT_RESPONSE *responses, void **abstract)
    {
        const auto *self = static_cast<const TSftpTransport *>(*abstract);
        // Leaving the answer empty makes the server's request go unanswered, so authentication
        // then fails.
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
};

} // namespace

// --- lists ---------------------------------------------------------------------

void TListOfFtpDirData::MakeCopyFrom(const TListOfFtpDirData &other)
{
    // All copies are taken before the first Add, so that no item is added while other is being
    // read, as when other is this list; existing items are kept.
    std::vector<TFtpDirData> copies;
    for (const auto &item : other)
        copies.push_back(*item);
    for (const TFtpDirData &copy : copies)
        Add(std::make_unique<TFtpDirData>(copy));
}

// --- the manager -----------------------------------------------------------------

TFtpManager::TFtpManager(bool UseFTPS, const QString &HostName, const QString &UserName,
                         const QString &Password, const QString &Port, const QString &FtpDir)
    : fUseFTPS(UseFTPS), fPort(PortFromText(Port, UseFTPS ? 21 : 22)), fAktDir(FtpDir)
{
    // A failure here, such as libcurl failing to start, only records a message; fTransport then
    // stays empty, and Transport() throws "not connected" on use.
    try {
        InitLibraries();
        if (UseFTPS)
            fTransport = std::make_unique<TFtpsTransport>(HostName, UserName, Password, fPort);
        else
            fTransport =
                std::make_unique<TSftpTransport>(HostName, UserName, Password, fPort, FtpDir);
    } catch (const std::exception &e) {
        SetErrorMessage(TranslateStr(QStringLiteral("Fehler Create FTPS Client:")) + u' ' +
                        QString::fromUtf8(e.what()));
    }
}

TFtpManager::~TFtpManager()
{
    // Closes only an open session; a transport that never opened needs no close.
    if (isConnected())
        fTransport->Close();
}

TFtpTransport &TFtpManager::Transport() const
{
    if (!fTransport) // setting up the client failed
        throw NotConnected();
    return *fTransport;
}

bool TFtpManager::isConnected() const
{
    return fTransport && fTransport->IsOpen();
}

QString TFtpManager::AktDir() const
{
    // Always ends with "/", so names can be appended directly.
    return WithSlash(fAktDir);
}

void TFtpManager::SetTrustFolder(const QString &folder)
{
    fTrustFolder = folder;
}

QString TFtpManager::KnownHostsFile() const
{
    // The trust files lie in the trust folder, or in the working folder when none is set.
    return QDir(fTrustFolder.isEmpty() ? QDir::currentPath() : fTrustFolder)
        .absoluteFilePath(FtpKnownHostsFileName);
}

QString TFtpManager::CertificatePinsFile() const
{
    return QDir(fTrustFolder.isEmpty() ? QDir::currentPath() : fTrustFolder)
        .absoluteFilePath(FtpCertificatePinsFileName);
}

void TFtpManager::SetTransferObserver(TTransferObserver observer)
{
    // Without a transport the observer is dropped.
    if (fTransport)
        fTransport->SetObserver(std::move(observer));
}

void TFtpManager::SetSFTP_KeyboardInteractive(const QString &PasswordPrompt)
{
    if (!fUseFTPS && fTransport)
        fTransport->SetKeyboardInteractive(PasswordPrompt);
}

void TFtpManager::SetErrorMessage(const QString &text)
{
    fLastError = text;
    // The text is always kept in fLastError; the toast is shown only outside silent mode.
    if (!fSilentMode)
        ShowMessageToast(text, false);
}

QString TFtpManager::ErrorText(const EFtpError &error)
{
    if (!error.IsNetworkError())
        return error.Message();
    // A network error gets the translated hint to check the connection on a new line.
    return error.Message() + QStringLiteral("\r\n") + TranslateStr(NetworkHint);
}

void TFtpManager::RecordFailure(const QString &prefix, const EFtpError &error)
{
    // For SFTP a non-local error is recorded twice; fLastError ends with the second, prefixed
    // message.
    if (!fUseFTPS && error.ErrorKind() != EFtpError::Kind::Local)
        SetErrorMessage(TranslateStr(QStringLiteral("Client Error:")) + u' ' + error.Message());
    SetErrorMessage(TranslateStr(prefix) + u' ' + ErrorText(error));
}

bool TFtpManager::Connect(bool readRootDir)
{
    // Success is judged solely by whether any message was recorded after the error was cleared.
    fLastError.clear();
    try {
        Transport().SetTrustFiles(KnownHostsFile(), CertificatePinsFile());
        // The current folder becomes the folder Open reports: the FTPS entry path or the resolved
        // SFTP start folder.
        fAktDir = Transport().Open();
        if (!Transport().IsOpen())
            return false;
        if (readRootDir)
            OpenDir(QString());
    } catch (const EFtpError &e) {
        SetErrorMessage(ErrorText(e));
    } catch (const std::exception &e) {
        SetErrorMessage(QString::fromUtf8(e.what()));
    }
    return fLastError.isEmpty();
}

void TFtpManager::Disconnect()
{
    if (fTransport)
        fTransport->Close();
}

void TFtpManager::OpenDir(const QString &DirName)
{
    fLastError.clear();
    // The lists are emptied first, so a failed listing leaves them empty; errors are not caught
    // here but reach the caller.
    fFileList.Clear();
    fDirList.Clear();
    const QString folder = Transport().EnterFolder(fAktDir, DirName);
    // For FTPS the current folder changes before the listing, so it stays the new folder even if
    // listing fails; for SFTP it changes only after a successful listing.
    if (fUseFTPS)
        fAktDir = folder; // the server is in the new folder already
    ListInto(folder);
    fAktDir = folder;
}

void TFtpManager::ListInto(const QString &folder)
{
    for (const TListedEntry &entry : Transport().List(folder)) {
        if (entry.isDir)
            fDirList.Add(
                std::make_unique<TFtpDirData>(TFtpDirData{folder, entry.name, entry.modified}));
        else
            fFileList.Add(
                std::make_unique<TFtpFileData>(TFtpFileData{folder, entry.name, entry.modified}));
    }
}

bool TFtpManager::DirExists(const QString &dirName) const
{
    // Only the last path segment is compared, exactly, against the folders of the last listing.
    const QString last = dirName.mid(dirName.lastIndexOf(u'/') + 1);
    return std::any_of(
        fDirList.begin(), fDirList.end(),
        [&](const std::unique_ptr<TFtpDirData> &dir) { return dir->Dirname == last; });
}

QString TFtpManager::ServerPath(const QString &name) const
{
    // A name starting with "/" is used as it is; any other is taken relative to the current
    // folder.
    return name.startsWith(u'/') ? name : AktDir() + name;
}

void TFtpManager::CreateDir(const QString &dirname)
{
    // A folder already in the last listing is not created again.
    if (DirExists(dirname))
        return;
    try {
        Transport().MakeDir(AktDir() + dirname);
    } catch (const EFtpError &e) {
        RecordFailure(QStringLiteral("Verzeichnis konnte nicht erstellt werden:"), e);
    }
}

void TFtpManager::DelFile(const QString &filename)
{
    try {
        Transport().Delete(ServerPath(filename));
    } catch (const EFtpError &e) {
        RecordFailure(QStringLiteral("Fehler beim Löschen:"), e);
    }
}

void TFtpManager::RenameFile(const QString &oldFileName, const QString &newFileName)
{
    try {
        Transport().Rename(ServerPath(oldFileName), ServerPath(newFileName));
    } catch (const EFtpError &e) {
        RecordFailure(QStringLiteral("Fehler Rename File:"), e);
    }
}

TFtpFileData *TFtpManager::GetFileData(const QString &searchFileName) const
{
    for (const auto &file : fFileList) {
        // The first file whose name matches, ignoring case.
        if (file->Filename.compare(searchFileName, Qt::CaseInsensitive) == 0)
            return file.get();
    }
    return nullptr;
}

bool TFtpManager::UploadFileStream(const QString &aFile)
{
    fLastError.clear();
    try {
        QFile source(aFile);
        if (!source.open(QIODevice::ReadOnly))
            throw EFtpError(aFile + QStringLiteral(": ") + source.errorString(),
                            EFtpError::Kind::Local);
        const QFileInfo info(aFile);
        // The file goes into the current folder under its own name, carrying its local
        // modification time.
        Transport().Upload(source, AktDir(), info.fileName(), info.lastModified());
        return true;
    } catch (const EFtpError &e) {
        RecordFailure(QStringLiteral("Fehler beim Upload:"), e);
        return false;
    }
}

bool TFtpManager::DownloadFile(const QString &sourceFilename, const QString &destinationFile,
                               bool deleteAfterDownload)
{
    fLastError.clear();
    try {
        // The source name is taken relative to the current folder.
        const QString serverPath = AktDir() + sourceFilename;
        // The local file is replaced only by a complete download.
        QSaveFile target(destinationFile);
        if (!target.open(QIODevice::WriteOnly))
            throw EFtpError(destinationFile + QStringLiteral(": ") + target.errorString(),
                            EFtpError::Kind::Local);
        const qint64 modified = Transport().Download(serverPath, target);
        // Only a complete download replaces the local file; an uncommitted QSaveFile leaves it as
        // it was.
        if (!target.commit())
            throw EFtpError(destinationFile + QStringLiteral(": ") + target.errorString(),
                            EFtpError::Kind::Local);
        if (modified >= 0) {
            QFile local(destinationFile);
            // The server's time is applied to the local file after commit; the file only needs to
            // be open to set its time.
            if (!local.open(QIODevice::ReadOnly) ||
                !local.setFileTime(QDateTime::fromSecsSinceEpoch(modified, Qt::UTC),
                                   QFileDevice::FileModificationTime))
                throw EFtpError(destinationFile + QStringLiteral(": ") + local.errorString(),
                                EFtpError::Kind::Local);
        }
        if (deleteAfterDownload)
            Transport().Delete(serverPath);
        return true;
    } catch (const EFtpError &e) {
        RecordFailure(QStringLiteral("Fehler beim Download:"), e);
        return false;
    }
}

void TFtpManager::ResetDir(bool readRootDir)
{
    // Goes back to the start folder; for SFTP it is resolved on the server again.
    fAktDir = Transport().StartFolder();
    if (readRootDir)
        OpenDir(QString());
}
