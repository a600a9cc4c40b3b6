/*
 * Keeps the known-hosts file and the pins file as plain lines in the trust folder. Additions read
 * the whole file and write it back with one line appended. Forget rewrites each file through
 * FilterLines: it drops pin lines by their first field and takes the host's name, plain or hashed,
 * out of known-hosts lines. PinOfPemCertificate walks the DER of the first PEM certificate down to
 * its subjectPublicKeyInfo and hashes that into libcurl's pin form.
 */
#include "FtpTrustStore.h"

#include "FileUtils.h"
#include "SprachenLib.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMessageAuthenticationCode>

#include <functional>

namespace {

QByteArray ReadIfExists(const QString &path)
{
    // A missing file reads as empty, which AppendLine and FilterLines treat as no lines.
    return QFile::exists(path) ? ReadWholeFile(path) : QByteArray();
}

QByteArray AppendLine(QByteArray content, const QByteArray &line)
{
    // A last line without its line break gets one first, so the new line never joins it.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    return content + line + '\n';
}

// Rewrites the file without the lines `keep` refuses (it may change a line);
// an untouched file is not written.
void FilterLines(const QString &path, const std::function<bool(QByteArray &)> &keep)
{
    const QByteArray content = ReadIfExists(path);
    // With nothing to drop, no file is created.
    if (content.isEmpty())
        return;
    // The part after a final '\n' is empty; as the last element it gets no separator, so "a\nb\n"
    // is rebuilt as "a\nb\n".
    QList<QByteArray> lines = content.split('\n');
    bool changed = false;
    QByteArray result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const QByteArray before = line;
        if (!keep(line)) {
            changed = true;
            continue;
        }
        // A line the filter edited counts as a change even when none was dropped.
        changed = changed || line != before;
        result += line;
        if (i + 1 < lines.size())
            result += '\n';
    }
    if (changed)
        WriteWholeFile(path, result);
}

// A known-hosts name field entry: a plain name, or "|1|salt|hash" with the
// HMAC-SHA1 of the name keyed by the salt.
bool NamesHost(const QByteArray &pattern, const QByteArray &name)
{
    // Plain patterns compare byte for byte, so "[host]:2222" must match exactly as KnownHostName
    // builds it.
    if (!pattern.startsWith("|1|"))
        return pattern == name;
    const QList<QByteArray> parts = pattern.split('|');
    // "|1|salt|hash" splits into an empty part, "1", the salt and the hash: four parts; any other
    // count is no match.
    if (parts.size() != 4)
        return false;
    return QMessageAuthenticationCode::hash(name, QByteArray::fromBase64(parts[2]),
                                            QCryptographicHash::Sha1) ==
           QByteArray::fromBase64(parts[3]);
}

// Drops the host's name from a known-hosts line; false when no name is left.
bool KeepKnownHostLine(QByteArray &line, const QByteArray &name)
{
    const QByteArray trimmed = line.trimmed();
    // Blank lines stay as well.
    if (trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith('@'))
        return true; // comments and marked lines (revocations) stay
    const qsizetype blank = trimmed.indexOf(' ');
    // A line with no blank has no key field and is left alone.
    if (blank < 0)
        return true;
    QList<QByteArray> names = trimmed.left(blank).split(',');
    const qsizetype before = names.size();
    names.removeIf([&](const QByteArray &pattern) { return NamesHost(pattern, name); });
    // Example: "a,b,c key" without b becomes "a,c key"; a line "b key" is dropped.
    if (names.size() == before)
        return true;
    if (names.isEmpty())
        return false;
    // Rebuilt from the trimmed text, so blanks around the line are lost.
    line = names.join(',') + trimmed.mid(blank);
    return true;
}

// Reads the header of one DER element at pos.
bool ReadDerHeader(const QByteArray &der, qsizetype pos, quint8 &tag, qsizetype &headerLen,
                   qsizetype &contentLen)
{
    if (pos + 2 > der.size())
        return false;
    tag = quint8(der[pos]);
    const quint8 first = quint8(der[pos + 1]);
    // Short form: a length byte below 0x80 is the length. Long form: its low seven bits count the
    // big-endian length bytes that follow, so 0x82 0x01 0x2C gives a header of 4 and a content of
    // 300.
    if (first < 0x80) {
        headerLen = 2;
        contentLen = first;
    } else {
        const int count = first & 0x7f;
        // A count of 0 (indefinite length) and more than four length bytes are refused.
        if (count == 0 || count > 4 || pos + 2 + count > der.size())
            return false;
        contentLen = 0;
        for (int i = 0; i < count; ++i)
            contentLen = (contentLen << 8) | quint8(der[pos + 2 + i]);
        headerLen = 2 + count;
    }
    // False when the content runs past the end of the data.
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
    // Both outer elements must be SEQUENCEs (tag 0x30); pos moves into their content, not past
    // them.
    for (int level = 0; level < 2; ++level) { // certificate, then its signed part
        if (!ReadDerHeader(der, pos, tag, headerLen, contentLen) || tag != 0x30)
            return {};
        pos += headerLen;
    }
    if (!ReadDerHeader(der, pos, tag, headerLen, contentLen))
        return {};
    // Tag 0xA0 is the explicit version; without it the serial number comes first and the loop
    // below skips it.
    if (tag == 0xA0)
        pos += headerLen + contentLen;
    for (int skip = 0; skip < 5; ++skip) {
        if (!ReadDerHeader(der, pos, tag, headerLen, contentLen))
            return {};
        pos += headerLen + contentLen;
    }
    if (!ReadDerHeader(der, pos, tag, headerLen, contentLen) || tag != 0x30)
        return {};
    // The whole element, header included, is what the SHA-256 of the pin covers.
    return der.mid(pos, headerLen + contentLen);
}

} // namespace

TFtpTrustStore::TFtpTrustStore(const QString &folder)
    : fFolder(folder.isEmpty() ? QDir::currentPath() : folder)
{
}

QString TFtpTrustStore::KnownHostsFile() const
{
    // The path is built on each call; the constructor already replaced an empty folder by the
    // current path of that moment.
    return QDir(fFolder).absoluteFilePath(FtpKnownHostsFileName);
}

QString TFtpTrustStore::CertificatePinsFile() const
{
    return QDir(fFolder).absoluteFilePath(FtpCertificatePinsFileName);
}

QString TFtpTrustStore::PinServerName(const QString &host, int port)
{
    // Example: " Srv.Local " on port 21 gives "srv.local:21".
    return host.trimmed().toLower() + u':' + QString::number(port);
}

QString TFtpTrustStore::KnownHostName(const QString &host, int port)
{
    const QString name = host.trimmed().toLower();
    // Port 22 gives "srv.local"; port 2222 gives "[srv.local]:2222".
    return port == 22 ? name : u'[' + name + QStringLiteral("]:") + QString::number(port);
}

QString TFtpTrustStore::FindPin(const QString &server) const
{
    const QList<QByteArray> lines = ReadIfExists(CertificatePinsFile()).split('\n');
    for (const QByteArray &line : lines) {
        // simplified collapses runs of blanks, so "host:port   pin" still gives two parts; the
        // first matching line wins, and lines of any other shape are skipped.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 2 && QString::fromUtf8(parts[0]) == server)
            return QString::fromLatin1(parts[1]);
    }
    return {};
}

void TFtpTrustStore::AddPin(const QString &server, const QString &pin) const
{
    const QString file = CertificatePinsFile();
    // Appended without looking for a line of the same server; FindPin returns the earliest one.
    WriteWholeFile(file, AppendLine(ReadIfExists(file), (server + u' ' + pin).toUtf8()));
}

void TFtpTrustStore::AddKnownHost(const QByteArray &line) const
{
    const QString file = KnownHostsFile();
    WriteWholeFile(file, AppendLine(ReadIfExists(file), line.trimmed()));
}

void TFtpTrustStore::Forget(const QString &host, int port) const
{
    const QByteArray server = PinServerName(host, port).toUtf8();
    // Drops every line whose first field is the server, whatever follows.
    FilterLines(CertificatePinsFile(),
                [&](QByteArray &line) { return line.simplified().split(' ').value(0) != server; });
    const QByteArray name = KnownHostName(host, port).toUtf8();
    // Known-hosts lines go by KnownHostName, not the pin name: on port 22 the bare host.
    FilterLines(KnownHostsFile(), [&](QByteArray &line) { return KeepKnownHostLine(line, name); });
}

QString TFtpTrustStore::ChangedKeyText(const QString &what, const QString &server,
                                       const QString &file)
{
    // The server and the file's native path sit in brackets between the two translated sentences.
    return TranslateStr(what) +
           QStringLiteral(" (%1, %2) ").arg(server, QDir::toNativeSeparators(file)) +
           TranslateStr(QStringLiteral("Hat der Server einen neuen Schlüssel erhalten, speichern "
                                       "Sie seine Zugangsdaten erneut: dann wird dem neuen "
                                       "Schlüssel vertraut."));
}

QString PinOfPemCertificate(const QByteArray &pem)
{
    const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    const QByteArray end = "-----END CERTIFICATE-----";
    const qsizetype from = pem.indexOf(begin);
    const qsizetype to = pem.indexOf(end);
    // Only the first BEGIN and END markers count; a missing marker, or an END before the BEGIN,
    // gives no pin.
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
