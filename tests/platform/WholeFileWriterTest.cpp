// The one writer of whole files on a full disk: a write that cannot complete
// leaves the old file exactly as it was (or no file where there was none),
// leaves nothing behind and says why; and the settings file written through
// it.
#include "WholeFileWriter.h"
#include "IniFile.h"
#include "SmallDisk.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The system's reason when a disk is full.
QString NoSpace()
{
    return qt_error_string(ENOSPC);
}

// The ways a write meets a full disk: nothing fits, so that even bytes that
// wait in Qt's write buffer fail only when it is flushed; or a few pages fit
// and the write stops part-way.
struct FullDiskCase {
    const char *what;
    qint64 leaveFree;
    qsizetype bytes;
};
const FullDiskCase kFullDiskCases[] = {
    {"a full disk, the file fits in the write buffer", 0, 100},
    {"a full disk, the file is larger than the buffer", 0, 100 * 1024},
    {"room for part of the file", 8 * 1024, 100 * 1024},
};

class WholeFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString(); }

    QString File(const QString &name) const { return QDir(disk.Path()).filePath(name); }

    QTemporaryDir folder;
    TSmallDisk disk{folder.path(), 1 << 20};
};

TEST_F(WholeFileWriterTest, AWriteThatCannotCompleteLeavesTheOldFileAndSaysWhy)
{
    for (const FullDiskCase &c : kFullDiskCases) {
        for (const bool oldFile : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (oldFile ? ", an old file" : ", no old file"));
            disk.Empty();
            QFile::remove(File("record.json"));
            if (oldFile) {
                ASSERT_TRUE(WriteTestFile(File("record.json"), "the old record, 31 bytes long"));
            }
            ASSERT_TRUE(disk.Fill(c.leaveFree)) << disk.Error().toStdString();
            const auto before = disk.Snapshot();

            QString reason;
            EXPECT_FALSE(
                TWholeFileWriter::Write(File("record.json"), QByteArray(c.bytes, 'x'), reason));
            EXPECT_EQ(reason, NoSpace());
            EXPECT_EQ(disk.Snapshot(), before) << "the old file as it was, nothing left behind";
            EXPECT_EQ(QFileInfo::exists(File("record.json")), oldFile);
        }
    }
}

// A stream (a picture, an XML writer) writes piece by piece and may not look
// at what each write gave back: once a piece failed, the commit fails too.
TEST_F(WholeFileWriterTest, AStreamThatLostAPieceCannotCommit)
{
    ASSERT_TRUE(WriteTestFile(File("report.pdf"), "old report"));
    ASSERT_TRUE(disk.Fill(8 * 1024));
    const auto before = disk.Snapshot();
    TWholeFileWriter file(File("report.pdf"));
    ASSERT_TRUE(file.Open());
    file.write(QByteArray(64 * 1024, 'a')); // fills the disk part-way
    disk.Empty();                           // the room comes back for the rest
    EXPECT_EQ(file.write(QByteArray(100, 'b')), -1);
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.errorString(), NoSpace());
    EXPECT_EQ(disk.Snapshot(), before);
}

TEST_F(WholeFileWriterTest, WithRoomTheFileIsReplacedAndKeepsOrGetsItsRights)
{
    ASSERT_TRUE(WriteTestFile(File("shared.txt"), "old"));
    ASSERT_TRUE(QFile::setPermissions(File("shared.txt"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QString reason;
    ASSERT_TRUE(TWholeFileWriter::Write(File("shared.txt"), QByteArray(70000, 'n'), reason))
        << reason.toStdString();
    EXPECT_EQ(ReadTestFile(File("shared.txt")), QByteArray(70000, 'n'));
    EXPECT_TRUE(QFile::permissions(File("shared.txt")) & QFileDevice::ReadOther)
        << "an old file's rights stay";

    ASSERT_TRUE(TWholeFileWriter::Write(File("secret.txt"), "access data", reason, true));
    EXPECT_EQ(QFile::permissions(File("secret.txt")) &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "readable and writable by its owner only";
    EXPECT_EQ(disk.Snapshot().keys(), QStringList({"secret.txt", "shared.txt"}));
}

// The settings file (with the installation id) keeps its lines when a
// setting cannot be saved; the write says so, and the value is kept in
// memory for the run.
TEST_F(WholeFileWriterTest, TheSettingsFileStaysAsItWasOnAFullDisk)
{
    const QString ini = File("Vantorel.ini");
    ASSERT_TRUE(WriteTestFile(ini, "[Global]\r\nAppGuid=0A1B2C3D-0000-4000-8000-00000000ABCD\r\n"
                                   "FirstRun=0\r\n\r\n"));
    TIniFile file(ini);
    ASSERT_TRUE(disk.Fill());
    const auto before = disk.Snapshot();
    EXPECT_FALSE(file.WriteInteger(QStringLiteral("Global"), QStringLiteral("LastOrt"), 5));
    EXPECT_FALSE(file.WriteString(QStringLiteral("ExportSettings"), QStringLiteral("EmailAn"),
                                  QString(20000, u'a')));
    EXPECT_EQ(disk.Snapshot(), before);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Global"), QStringLiteral("LastOrt"), -1), 5);

    disk.Empty();
    EXPECT_TRUE(file.WriteInteger(QStringLiteral("Global"), QStringLiteral("LastOrt"), 6));
    EXPECT_EQ(TIniFile(ini).ReadString(QStringLiteral("Global"), QStringLiteral("AppGuid"), {}),
              QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD"));
}

} // namespace
