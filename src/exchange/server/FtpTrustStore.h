// The servers this installation trusts, kept in two files of its trust
// folder (the current folder unless another is named):
// - "Vantorel_known_hosts": SSH host keys in OpenSSH known-hosts form. A new
//   server's key is added on first contact; a server whose key changed is
//   refused before the password is sent.
// - "Vantorel_ftps_pins.txt": one line "host:port sha256//<base64>" per FTPS
//   server whose certificate does not verify against the system's trust store
//   (self-signed club servers). The certificate's public key is pinned on
//   first contact; a changed one is refused.
// Saving a server's access data again forgets what was kept for it, so that
// a server with a new certificate or host key can be trusted anew.
#pragma once

#include <QByteArray>
#include <QString>

inline const QString FtpKnownHostsFileName = QStringLiteral("Vantorel_known_hosts");
inline const QString FtpCertificatePinsFileName = QStringLiteral("Vantorel_ftps_pins.txt");

class TFtpTrustStore {
  public:
    // An empty folder stands for the current folder.
    explicit TFtpTrustStore(const QString &folder = QString());

    QString KnownHostsFile() const;
    QString CertificatePinsFile() const;

    // "host:port" of the pins file and the host's name in the known-hosts
    // file ("host", or "[host]:port" for ports other than 22); the host
    // trimmed and in lower case.
    static QString PinServerName(const QString &host, int port);
    static QString KnownHostName(const QString &host, int port);

    // The pin kept for the server, empty when there is none.
    QString FindPin(const QString &server) const;
    void AddPin(const QString &server, const QString &pin) const;
    // Appends one line in OpenSSH's form.
    void AddKnownHost(const QByteArray &line) const;

    // Forgets the pin and the host keys kept for the host and port; every
    // other line of both files stays as it is.
    void Forget(const QString &host, int port) const;

    // The refusal of a server whose key changed (`what`, German, translated
    // here), with where the key is kept and how to trust the new one.
    static QString ChangedKeyText(const QString &what, const QString &server, const QString &file);

  private:
    QString fFolder;
};

// The pin of a PEM certificate in the form libcurl compares: "sha256//" and
// the base64 of the SHA-256 of its public key; empty when it cannot be read.
QString PinOfPemCertificate(const QByteArray &pem);
