/*
 * Tests TFtpTrustStore, which keeps FTPS certificate pins in a text file and SFTP host keys in an
 * OpenSSH-style known-hosts file. The tests check how a server's name is normalised for each file
 * and where both files lie by default or in a given folder. They also check that pins are appended
 * and found per host and port, and that Forget removes only the lines of one host and port. That
 * removal must leave comments, other ports, other hosts' hashed names and revocations untouched.
 * The last test checks the wording of a refusal after a host key changed.
 */
#include "FtpTrustStore.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A known-hosts name in OpenSSH's hashed form.
QByteArray HashedName(const QByteArray &name, const QByteArray &salt)
{
    // This is OpenSSH's hashed host form: "|1|", the base64 salt, "|", then the base64 HMAC-SHA1
    // of the name keyed with that salt.
    return "|1|" + salt.toBase64() + '|' +
           QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1).toBase64();
}

TEST(FtpTrustStore, NamesOfAServer)
{
    // Pin names are trimmed, lowercased and always carry the port, even the FTP default 21.
    EXPECT_EQ(TFtpTrustStore::PinServerName(" Club.Example ", 21), "club.example:21");
    // Known-host names drop port 22 and bracket every other port, as OpenSSH writes them.
    EXPECT_EQ(TFtpTrustStore::KnownHostName(" Club.Example ", 22), "club.example");
    EXPECT_EQ(TFtpTrustStore::KnownHostName("127.0.0.1", 2222), "[127.0.0.1]:2222");
}

TEST(FtpTrustStore, FilesLieInTheCurrentFolderUnlessNamed)
{
    TempWorkDir work;
    // With no folder given, both files are expected directly under the temporary work folder.
    EXPECT_EQ(TFtpTrustStore().KnownHostsFile(), work.File("Vantorel_known_hosts"));
    EXPECT_EQ(TFtpTrustStore().CertificatePinsFile(), work.File("Vantorel_ftps_pins.txt"));
    EXPECT_EQ(TFtpTrustStore(work.File("trust")).CertificatePinsFile(),
              work.File("trust/Vantorel_ftps_pins.txt"));
}

TEST(FtpTrustStore, PinsAreFoundAndAdded)
{
    TempWorkDir work;
    const TFtpTrustStore store;
    // A missing pins file reads as no pin, an empty string, rather than as an error.
    EXPECT_EQ(store.FindPin("h:21"), "") << "no file yet";
    store.AddPin("h:21", "sha256//AAA=");
    store.AddPin("h:990", "sha256//BBB=");
    EXPECT_EQ(store.FindPin("h:21"), "sha256//AAA=");
    EXPECT_EQ(store.FindPin("h:990"), "sha256//BBB=");
    EXPECT_EQ(store.FindPin("g:21"), "");
    // Each pin is one line of "name pin" appended in the order added.
    EXPECT_EQ(ReadTestFile(store.CertificatePinsFile()), "h:21 sha256//AAA=\nh:990 sha256//BBB=\n");
}

TEST(FtpTrustStore, ForgettingAServerKeepsEveryOtherLine)
{
    // Every known-hosts line carries the same key, so only the names decide what Forget removes.
    const QByteArray key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKey";
    const QByteArray hashedPort2222 = HashedName("[club.example]:2222", "0123456789abcdefghij");
    const QByteArray hashedOther = HashedName("other.example", "jihgfedcba9876543210");
    struct Case {
        const char *name;
        QString host;
        int port;
        QByteArray pinsBefore;
        QByteArray pinsAfter;
        QByteArray hostsBefore;
        QByteArray hostsAfter;
    };
    // In turn, the cases check that Forget on port 22 drops the bare host line but keeps comments,
    // the 2222 line and the pins of ports 21 and 990. Port 990 drops only that pin and leaves a
    // foreign host on 990. A comma list loses just the matching name. Hashed names are matched by
    // hashing. An @revoked line stays while an unterminated last line goes.
    const std::vector<Case> cases = {
        {"other port on port 22", "Club.Example", 22,
         "club.example:21 sha256//A=\nclub.example:990 sha256//B=\n",
         "club.example:21 sha256//A=\nclub.example:990 sha256//B=\n",
         "# kept comment\nclub.example " + key + "\n[club.example]:2222 " + key + "\n",
         "# kept comment\n[club.example]:2222 " + key + "\n"},
        {"pin of the port only", "club.example", 990,
         "club.example:21 sha256//A=\nclub.example:990 sha256//B=\nfremd:990 sha256//C=\n",
         "club.example:21 sha256//A=\nfremd:990 sha256//C=\n", "club.example " + key + "\n",
         "club.example " + key + "\n"},
        {"one of several names", "club.example", 2222, "",
         "", "[club.example]:2222,10.0.0.7 " + key + "\nother " + key + "\n",
         "10.0.0.7 " + key + "\nother " + key + "\n"},
        {"hashed names", "club.example", 2222, "", "",
         hashedPort2222 + " " + key + "\n" + hashedOther + " " + key + "\n",
         hashedOther + " " + key + "\n"},
        {"revocations stay", "club.example", 22, "", "",
         "@revoked club.example " + key + "\nclub.example " + key,
         "@revoked club.example " + key + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir work;
        const TFtpTrustStore store;
        if (!c.pinsBefore.isEmpty()) {
            ASSERT_TRUE(WriteTestFile(store.CertificatePinsFile(), c.pinsBefore));
        }
        ASSERT_TRUE(WriteTestFile(store.KnownHostsFile(), c.hostsBefore));
        store.Forget(c.host, c.port);
        if (!c.pinsBefore.isEmpty())
            EXPECT_EQ(ReadTestFile(store.CertificatePinsFile()), c.pinsAfter);
        else
            EXPECT_FALSE(QFile::exists(store.CertificatePinsFile())) << "nothing to forget, nothing written";
        EXPECT_EQ(ReadTestFile(store.KnownHostsFile()), c.hostsAfter);
    }
}

TEST(FtpTrustStore, TheRefusalSaysHowToRenew)
{
    // The expected text is the message, then the known-hosts name and file in parentheses, then
    // advice to store the server's access again.
    const QString text = TFtpTrustStore::ChangedKeyText(
        "Der Hostschlüssel des Servers hat sich geändert, die Verbindung wurde abgelehnt.",
        "[h]:2222", "/x/Vantorel_known_hosts");
    EXPECT_TRUE(text.startsWith("Der Hostschlüssel des Servers hat sich geändert, die Verbindung "
                                "wurde abgelehnt. ([h]:2222, /x/Vantorel_known_hosts) "))
        << text.toStdString();
    EXPECT_TRUE(text.contains("speichern Sie seine Zugangsdaten erneut")) << text.toStdString();
}

} // namespace
