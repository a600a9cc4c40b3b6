/*
 * Checks how TImportedServerFiles decides whether a file listed on an FTP or SFTP server is
 * already in a local backup folder. Each test fills a temporary folder through BackupFolder, whose
 * files get a chosen size and modification time. It then builds TImportedServerFiles on that
 * folder and asks Contains with a listing made by Listed. The listing's precision gives the
 * granularity of the server's time (a second, a minute or a day), and -1 marks a size or time the
 * server did not list.
 */
#include "ImportedServerFiles.h"

#include "FtpLib.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fixed UTC moment, 10:22:33, whose 33 seconds put it inside a minute rather than at its start,
// so the second and minute cases differ.
const QDateTime Exact(QDate(2024, 3, 5), QTime(10, 22, 33), Qt::UTC);

qint64 Secs(const QDateTime &moment)
{
    return moment.toSecsSinceEpoch();
}

// A backup folder whose files have the given size and modification time.
class BackupFolder {
  public:
    // An ASSERT failure only leaves this helper; the test goes on with the file missing or with
    // the wrong time. The time is set after writing, because writing would change it again.
    void Add(const QString &name, qint64 size, const QDateTime &modified = Exact)
    {
        const QString path = fDir.filePath(name);
        ASSERT_TRUE(WriteTestFile(path, QByteArray(size, 'x')));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QString Path() const { return fDir.path(); }

  private:
    // QTemporaryDir removes the folder and its files when the BackupFolder is destroyed.
    QTemporaryDir fDir;
};

// Builds a server listing entry. Precision 1 stands for an SFTP time in seconds, 60 for an FTP
// minute and 86400 for a listing that carries only the day.
TFtpFileData Listed(const QString &name, qint64 size, qint64 secs, int precision)
{
    TFtpFileData file;
    file.Filename = name;
    file.Size = size;
    file.ModifiedSecs = secs;
    file.TimePrecisionSecs = precision;
    return file;
}

TEST(ImportedServerFiles, TheSameFileBySizeAndTime)
{
    BackupFolder backup;
    backup.Add(QStringLiteral("X.QLV"), 100);
    const TImportedServerFiles imported(backup.Path());
    const QString name = QStringLiteral("X.QLV");
    // The start of the minute that holds Exact, 10:22:00. A minute listing covers 10:22:00 to
    // 10:22:59, so minute + 60 (10:23) and minute - 60 (10:21) miss. minute - 7200 (08:22) and
    // minute + 20700 (16:07) match as whole-hour and quarter-hour zone shifts, while minute - 600
    // and minute - 86400 do not.
    const qint64 minute = Secs(Exact) - 33;
    const struct {
        const char *what;
        TFtpFileData server;
        bool contained;
    } cases[] = {
        {"SFTP: the same second", Listed(name, 100, Secs(Exact), 1), true},
        {"SFTP: a second later", Listed(name, 100, Secs(Exact) + 1, 1), false},
        {"another size", Listed(name, 101, Secs(Exact), 1), false},
        {"FTP: the listed minute", Listed(name, 100, minute, 60), true},
        {"FTP: the minute after", Listed(name, 100, minute + 60, 60), false},
        {"FTP: the minute before", Listed(name, 100, minute - 60, 60), false},
        {"FTP: listed two hours off (the server's zone)", Listed(name, 100, minute - 7200, 60),
         true},
        {"FTP: listed 5:45 hours off", Listed(name, 100, minute + 5 * 3600 + 45 * 60, 60), true},
        {"FTP: listed ten minutes off", Listed(name, 100, minute - 600, 60), false},
        {"FTP: listed a day off", Listed(name, 100, minute - 86400, 60), false},
        {"FTP: only the day listed",
         Listed(name, 100, Secs(QDateTime(Exact.date(), {}, Qt::UTC)), 86400), true},
        {"FTP: only the day before listed",
         Listed(name, 100, Secs(QDateTime(Exact.date().addDays(-2), {}, Qt::UTC)), 86400), false},
        {"nothing listed but the name", Listed(name, -1, -1, 1), true},
        {"the size alone listed, another", Listed(name, 99, -1, 1), false},
        {"another name", Listed(QStringLiteral("Y.QLV"), 100, Secs(Exact), 1), false},
    };
    // Contains takes the name apart from the listing, which here carries the same name.
    for (const auto &c : cases)
        EXPECT_EQ(imported.Contains(c.server.Filename, c.server), c.contained) << c.what;
}

// Copies in the backup carry a "_N" suffix before the extension, or at the end of a name without
// one. A server name matches a copy whose name is the server name plus such a suffix with the same
// size. B.QLV does not reach B_1_2.QLV, C_01 counts as no suffix, D_x has no number, and names are
// compared with case.
TEST(ImportedServerFiles, CopiesUnderTheNamesOfTheImportsRename)
{
    BackupFolder backup;
    backup.Add(QStringLiteral("A_1.QLV"), 10);   // A.QLV renamed, or an upload of that name
    backup.Add(QStringLiteral("B_1_2.QLV"), 20); // B_1.QLV renamed
    backup.Add(QStringLiteral("C_01.QLV"), 30);  // no rename of C.QLV
    backup.Add(QStringLiteral("Daten_3"), 40);   // Daten renamed
    backup.Add(QStringLiteral("D_x.QLV"), 50);
    const TImportedServerFiles imported(backup.Path());
    const struct {
        const char *serverName;
        qint64 size;
        bool contained;
    } cases[] = {
        {"A.QLV", 10, true},  {"A_1.QLV", 10, true},   {"A.QLV", 11, false}, {"B_1.QLV", 20, true},
        {"B.QLV", 20, false}, {"B_1_2.QLV", 20, true}, {"C.QLV", 30, false}, {"C_01.QLV", 30, true},
        {"Daten", 40, true},  {"D.QLV", 50, false},    {"A.qlv", 10, false},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.serverName);
        EXPECT_EQ(imported.Contains(name, Listed(name, c.size, Secs(Exact), 1)), c.contained)
            << c.serverName << " " << c.size;
    }
}

// With an empty path or a missing folder, nothing matches, even a listing that gives neither size
// nor time.
TEST(ImportedServerFiles, NoBackupFolderHoldsNothing)
{
    const TFtpFileData server = Listed(QStringLiteral("X.QLV"), -1, -1, 1);
    EXPECT_FALSE(TImportedServerFiles(QString()).Contains(server.Filename, server));
    EXPECT_FALSE(
        TImportedServerFiles(QStringLiteral("/no/such/folder")).Contains(server.Filename, server));
}

} // namespace
