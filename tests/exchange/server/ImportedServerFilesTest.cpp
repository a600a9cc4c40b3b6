/*
 * Tests TImportedServerFiles, which answers whether a file listed on the server already has a copy
 * in the local backup folder or waits as a download. A copy is judged by name, size and
 * modification time. The name may carry "_N" suffixes from renames. How the time is compared
 * depends on the listing's precision. A callback asking the server for the file's exact second is
 * used only where the listing cannot decide. BackupFolder creates the copies with a chosen size
 * and time.
 */
#include "ImportedServerFiles.h"

#include "FtpLib.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The copy's time uses 33 seconds, an odd second, so it cannot be the result of FAT's rounding to
// even seconds.
const QDateTime Exact(QDate(2024, 3, 5), QTime(10, 22, 33), Qt::UTC);

qint64 Secs(const QDateTime &moment)
{
    return moment.toSecsSinceEpoch();
}

// A backup folder whose files have the given size and modification time.
class BackupFolder {
  public:
    // The file is written with `size` bytes and its modification time is then set. A failed ASSERT
    // here only leaves this helper.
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
    QTemporaryDir fDir;
};

// This builds a file as a listing reports it. A size or time of -1 stands for a value the listing
// does not give.
TFtpFileData Listed(const QString &name, qint64 size, qint64 secs, int precision)
{
    TFtpFileData file;
    file.Filename = name;
    file.Size = size;
    file.ModifiedSecs = secs;
    file.TimePrecisionSecs = precision;
    return file;
}

// What the server tells when asked for a file's time to the second; a
// server must not be asked where the listing decides.
constexpr qint64 NotAsked = -2;

TEST(ImportedServerFiles, TheSameFileBySizeAndTime)
{
    BackupFolder backup;
    backup.Add(QStringLiteral("X.QLV"), 100);
    const TImportedServerFiles imported(backup.Path());
    const QString name = QStringLiteral("X.QLV");
    const qint64 exact = Secs(Exact);
    // For example, 10:22:33 becomes 10:22:00, the minute an FTP listing shows, and `day` is that
    // date's midnight, as a listing with a year shows it.
    const qint64 minute = exact - 33;
    const qint64 day = Secs(QDateTime(Exact.date(), {}, Qt::UTC));
    constexpr qint64 hour = 3600;
    const struct {
        const char *what;
        TFtpFileData server;
        // The callback gives `told`. NotAsked (-2) differs from -1 so the test can tell "not
        // called" from "server gives no second".
        qint64 told; // the server's time to the second, -1 when it does not tell
        bool contained;
    } cases[] = {
        {"SFTP: the same second", Listed(name, 100, exact, 1), NotAsked, true},
        {"SFTP: a second later (the copy's second is odd: no FAT rounding)",
         Listed(name, 100, exact + 1, 1), NotAsked, false},
        {"SFTP: a second earlier", Listed(name, 100, exact - 1, 1), NotAsked, false},
        {"SFTP: an hour later", Listed(name, 100, exact + hour, 1), NotAsked, false},
        {"another size", Listed(name, 101, minute, 60), NotAsked, false},
        {"FTP: the listed minute, the same second", Listed(name, 100, minute, 60), exact, true},
        {"FTP: listed in the server's zone, the same second",
         Listed(name, 100, minute - 2 * hour, 60), exact, true},
        {"FTP: only the day listed, the same second", Listed(name, 100, day, 86400), exact, true},
        {"FTP: the same minute, another second", Listed(name, 100, minute, 60), exact + 5, false},
        {"FTP: seven minutes later", Listed(name, 100, minute + 7 * 60, 60), exact + 7 * 60, false},
        {"FTP: an hour later", Listed(name, 100, minute + hour, 60), exact + hour, false},
        {"FTP: 13:15 hours later", Listed(name, 100, minute + 13 * hour + 15 * 60, 60),
         exact + 13 * hour + 15 * 60, false},
        {"FTP: an hour earlier", Listed(name, 100, minute - hour, 60), exact - hour, false},
        {"FTP: only the day listed, an hour later", Listed(name, 100, day, 86400), exact + hour,
         false},
        // Without the server's second the copy must lie in the listed
        // minute or day, in the listing's own zone.
        {"FTP, no second told: the listed minute", Listed(name, 100, minute, 60), -1, true},
        {"FTP, no second told: the minute after", Listed(name, 100, minute + 60, 60), -1, false},
        {"FTP, no second told: the minute before", Listed(name, 100, minute - 60, 60), -1, false},
        {"FTP, no second told: ten minutes off", Listed(name, 100, minute - 600, 60), -1, false},
        {"FTP, no second told: an hour off", Listed(name, 100, minute - hour, 60), -1, false},
        {"FTP, no second told: a day off", Listed(name, 100, minute - 86400, 60), -1, false},
        {"FTP, no second told: 5:45 hours off", Listed(name, 100, minute + 5 * hour + 45 * 60, 60),
         -1, false},
        {"FTP, no second told: only the day", Listed(name, 100, day, 86400), -1, true},
        {"FTP, no second told: only the day before", Listed(name, 100, day - 86400, 86400), -1,
         false},
        {"nothing listed but the name", Listed(name, -1, -1, 1), -1, true},
        {"only the name listed, the server tells another second", Listed(name, -1, -1, 1),
         exact + hour, false},
        {"the size alone listed, another", Listed(name, 99, -1, 1), NotAsked, false},
        {"another name", Listed(QStringLiteral("Y.QLV"), 100, minute, 60), NotAsked, false},
    };
    for (const auto &c : cases) {
        bool asked = false;
        // The lambda records whether Contains asked the server.
        const bool contained = imported.Contains(c.server.Filename, c.server, [&] {
            asked = true;
            return c.told;
        });
        EXPECT_EQ(contained, c.contained) << c.what;
        // The server must be asked exactly in the cases that give it a second to tell.
        EXPECT_EQ(asked, c.told != NotAsked) << c.what;
    }
}

// A copy keeps the time its download gave it: the server's second where it
// told one, else the listed minute. A backup folder on a FAT file system
// keeps even seconds only.
TEST(ImportedServerFiles, CopiesWithTheListedTimeOrAnEvenSecond)
{
    // Listed.QLV keeps the listed minute as its time, while Fat.QLV keeps 10:22:32, the even
    // second below the told 10:22:33.
    const qint64 minute = Secs(Exact) - 33;
    BackupFolder backup;
    backup.Add(QStringLiteral("Listed.QLV"), 10, QDateTime::fromSecsSinceEpoch(minute, Qt::UTC));
    backup.Add(QStringLiteral("Fat.QLV"), 20, Exact.addSecs(-1));
    const TImportedServerFiles imported(backup.Path());
    const struct {
        const char *name;
        qint64 size;
        qint64 told;
        bool contained;
    } cases[] = {
        {"Listed.QLV", 10, -1, true},
        {"Listed.QLV", 10, minute, true},
        {"Listed.QLV", 10, minute + 33, false},
        {"Fat.QLV", 20, Secs(Exact), true},
        {"Fat.QLV", 20, Secs(Exact) - 1, true},
        {"Fat.QLV", 20, Secs(Exact) + 1, false},
        {"Fat.QLV", 20, Secs(Exact) - 2, false},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // Every server file here is listed at the minute with precision 60, so the told second or
        // its absence decides.
        EXPECT_EQ(imported.Contains(name, Listed(name, c.size, minute, 60), [&] { return c.told; }),
                  c.contained)
            << c.name << " told " << c.told - minute << " s after the listed minute";
    }
}

TEST(ImportedServerFiles, CopiesUnderTheNamesOfTheImportsRename)
{
    BackupFolder backup;
    // The cases below show that a copy matches its own name and any name it can come from by
    // dropping trailing "_N" parts. For example, B_1_2.QLV matches B_1.QLV and B.QLV. "_01" is not
    // taken as such a suffix, names without an extension work, and the extension's case must
    // agree.
    backup.Add(QStringLiteral("A_1.QLV"), 10);   // A.QLV renamed, or an upload of that name
    // B_1.QLV renamed; B.QLV too, when its download met a file of its name
    // in the import folder and took a free name there.
    backup.Add(QStringLiteral("B_1_2.QLV"), 20);
    backup.Add(QStringLiteral("C_01.QLV"), 30);  // no rename of C.QLV
    backup.Add(QStringLiteral("Daten_3"), 40);   // Daten renamed
    backup.Add(QStringLiteral("D_x.QLV"), 50);
    const TImportedServerFiles imported(backup.Path());
    const struct {
        const char *serverName;
        qint64 size;
        bool contained;
    } cases[] = {
        {"A.QLV", 10, true}, {"A_1.QLV", 10, true},   {"A.QLV", 11, false}, {"B_1.QLV", 20, true},
        {"B.QLV", 20, true}, {"B_1_2.QLV", 20, true}, {"C.QLV", 30, false}, {"C_01.QLV", 30, true},
        {"Daten", 40, true}, {"D.QLV", 50, false},    {"A.qlv", 10, false},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.serverName);
        // Precision 1 at the copy's exact second, so only name and size vary here. The callback is
        // left at its default.
        EXPECT_EQ(imported.Contains(name, Listed(name, c.size, Secs(Exact), 1)), c.contained)
            << c.serverName << " " << c.size;
    }
}

TEST(ImportedServerFiles, NoBackupFolderHoldsNothing)
{
    // A name-only listing would match any copy of that name, so it shows that no folder or a
    // missing folder holds nothing at all.
    const TFtpFileData server = Listed(QStringLiteral("X.QLV"), -1, -1, 1);
    EXPECT_FALSE(TImportedServerFiles(QString()).Contains(server.Filename, server));
    EXPECT_FALSE(
        TImportedServerFiles(QStringLiteral("/no/such/folder")).Contains(server.Filename, server));
}

// A download that waits in the import folder for its import counts like a
// copy of the backup folder.
TEST(ImportedServerFiles, AWaitingDownloadCountsLikeACopy)
{
    // The backup folder stays empty, so any match can only come from the waiting download.
    BackupFolder backup;
    TImportedServerFiles imported(backup.Path());
    const qint64 exact = Secs(Exact);
    const auto told = [] { return NotAsked; };
    const TFtpFileData waiting = Listed(QStringLiteral("W.QLV"), 50, exact, 1);
    EXPECT_FALSE(imported.Contains(QStringLiteral("W.QLV"), waiting, told));
    // The waiting download is registered with its name, size and second. It then matches only the
    // same size and second: 51 bytes or a minute later do not count.
    imported.AddWaiting(QStringLiteral("W.QLV"), 50, exact);
    EXPECT_TRUE(imported.Contains(QStringLiteral("W.QLV"), waiting, told));
    EXPECT_FALSE(imported.Contains(QStringLiteral("W.QLV"),
                                   Listed(QStringLiteral("W.QLV"), 51, exact, 1), told));
    EXPECT_FALSE(imported.Contains(QStringLiteral("W.QLV"),
                                   Listed(QStringLiteral("W.QLV"), 50, exact + 60, 1), told));
}

} // namespace
