// What the download's records share: a record is written as one JSON array
// and read back whole, and one larger than what is read of it gives the
// newest notes that fit, the very ones a bounded record keeps.
#include "ServerRecord.h"
#include "BoundedRecord.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Notes of different lengths, oldest first.
QList<QJsonObject> Notes(int count)
{
    QList<QJsonObject> notes;
    for (int i = 0; i < count; ++i)
        notes << QJsonObject{{"server", QStringLiteral("F%1.QLV").arg(i) + QString(i % 7, u'x')},
                             {"size", i}};
    return notes;
}

QJsonArray ArrayOf(const QList<QJsonObject> &notes)
{
    QJsonArray array;
    for (const QJsonObject &note : notes)
        array.append(note);
    return array;
}

class ServerRecord : public ::testing::Test {
  protected:
    QString Record() const { return fFolder.filePath(QStringLiteral("record.json")); }

    QTemporaryDir fFolder;
};

// The record is a JSON array as any reader takes it, one note a line, and
// reads back whole within its size.
TEST_F(ServerRecord, AWrittenRecordReadsBackWhole)
{
    const QJsonArray notes = ArrayOf(Notes(50));
    ASSERT_TRUE(WriteServerRecord(Record(), notes));
    EXPECT_EQ(QJsonDocument::fromJson(ReadTestFile(Record())).array(), notes);
    EXPECT_EQ(ReadTestFile(Record()).count('\n'), notes.size() - 1);
    const qint64 size = QFileInfo(Record()).size();
    EXPECT_EQ(ReadServerRecord(Record(), size), notes);
    EXPECT_EQ(ReadServerRecord(Record()), notes);
    EXPECT_EQ(ArrayOf(Notes(50)), NewestWithinBound(Notes(50), size)) << "a bound it fits in";
}

// A record larger than what is read of it (written by a build that kept
// more) is not lost whole: its newest notes are read, as many as fit, the
// same that a record bounded by that size keeps. A bound that cuts a line
// leaves that note out; one smaller than any note reads none.
TEST_F(ServerRecord, ARecordLargerThanTheReadLimitGivesItsNewestNotes)
{
    const QList<QJsonObject> notes = Notes(300);
    ASSERT_TRUE(WriteServerRecord(Record(), ArrayOf(notes)));
    const qint64 size = QFileInfo(Record()).size();
    for (const qint64 limit :
         {size - 1, size - 2, size / 2, size / 2 + 1, size / 3 + 7, qint64(40)}) {
        SCOPED_TRACE(limit);
        const QJsonArray newest = NewestWithinBound(notes, limit);
        ASSERT_FALSE(newest.isEmpty());
        ASSERT_LT(newest.size(), notes.size());
        EXPECT_EQ(newest.last(), notes.last());
        const QJsonArray read = ReadServerRecord(Record(), limit);
        EXPECT_EQ(read.size(), newest.size());
        EXPECT_TRUE(read == newest);
    }
    EXPECT_TRUE(NewestWithinBound(notes, 10).isEmpty());
    EXPECT_TRUE(ReadServerRecord(Record(), 10).isEmpty());

    // A record in one line (as an earlier version wrote them, or damaged)
    // holds no whole line within the limit.
    ASSERT_TRUE(
        WriteTestFile(Record(), QJsonDocument(ArrayOf(notes)).toJson(QJsonDocument::Compact)));
    EXPECT_EQ(ReadServerRecord(Record(), QFileInfo(Record()).size()), ArrayOf(notes));
    EXPECT_TRUE(ReadServerRecord(Record(), QFileInfo(Record()).size() / 2).isEmpty());
}

} // namespace
