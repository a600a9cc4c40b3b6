// The record of uploads not yet delivered: notes read back in the order they
// were asked for, one note per upload and day, a strike that spares a note
// asked for again, no password in the file, and a record that cannot be read
// never written over.
#include "PendingUploads.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Day1 = QStringLiteral("12.06.2026");
const QString Day2 = QStringLiteral("13.06.2026");

TFTPRec Access(TDateTime gueltig = 0)
{
    TFTPRec access;
    access.HostName = QStringLiteral("ftp.club.de");
    access.UserName = QStringLiteral("verein");
    access.Password = QStringLiteral("Geheim-4711");
    access.Port = QStringLiteral("22");
    access.Dir = QStringLiteral("/logbuch");
    access.Gueltigkeit = gueltig;
    return access;
}

// The upload of one day's overview, optionally of one site.
TPendingUpload Upload(const QString &day, int siteId = -1)
{
    TExportEinstRec ex;
    ex.Init();
    ex.vonDatum = EncodeDate(2026, 6, day == Day1 ? 12 : 13);
    ex.bisDatum = ex.vonDatum;
    ex.ExXML = ex.ExFTP = true;
    if (siteId != -1) {
        ex.FilterOrt = QStringLiteral("Nord");
        ex.FilterOrtId = siteId;
    }
    ex.FtpRec = Access();
    return TPendingUpload::FromRequest(ex, siteId, day);
}

QStringList Days(const QList<TPendingUpload> &notes)
{
    QStringList days;
    for (const TPendingUpload &note : notes)
        days << note.dayFolder + (note.filterOrtId == -1 ? QString() : QStringLiteral("/site"));
    return days;
}

class PendingUploads : public ::testing::Test {
  protected:
    PendingUploads() : fClock(EncodeDateTime(2026, 6, 13, 10, 0, 0)) {}
    TPendingUploads Record() const { return TPendingUploads(fWork.path()); }

    QTemporaryDir fWork;
    PinnedClock fClock;
};

TEST_F(PendingUploads, NotesComeBackInTheOrderAskedAndTheSameUploadIsOneNote)
{
    TPendingUpload morning = Upload(Day1);
    TPendingUpload site = Upload(Day2, 7);
    TPendingUpload evening = Upload(Day2);
    ASSERT_TRUE(Record().Note(morning));
    ASSERT_TRUE(Record().Note(site));
    ASSERT_TRUE(Record().Note(evening));
    EXPECT_LT(morning.seq, site.seq);
    EXPECT_LT(site.seq, evening.seq);

    // The morning's upload asked for again: still one note, now the latest.
    TPendingUpload again = Upload(Day1);
    ASSERT_TRUE(Record().Note(again));
    EXPECT_GT(again.seq, evening.seq);
    const QList<TPendingUpload> notes = Record().Notes();
    EXPECT_EQ(Days(notes), (QStringList{Day2 + QStringLiteral("/site"), Day2, Day1}));
    EXPECT_EQ(notes.last().seq, again.seq);
    EXPECT_TRUE(notes.last().SameUpload(morning));
    // The file lies out of the export folder's way, in a hidden folder.
    EXPECT_TRUE(Record().RecordFile().startsWith(fWork.path() + QStringLiteral("/.uploads/")));
}

TEST_F(PendingUploads, AStrikeSparesANoteAskedForAgainSinceTheRunTookIt)
{
    TPendingUpload first = Upload(Day1);
    TPendingUpload second = Upload(Day2);
    ASSERT_TRUE(Record().Note(first));
    ASSERT_TRUE(Record().Note(second));
    const QList<TPendingUpload> taken = Record().Notes(); // a run takes both

    TPendingUpload savedMeanwhile = Upload(Day2);
    ASSERT_TRUE(Record().Note(savedMeanwhile));
    for (const TPendingUpload &note : taken)
        Record().Strike(note);
    const QList<TPendingUpload> left = Record().Notes();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.front().SameUpload(second));
    EXPECT_EQ(left.front().seq, savedMeanwhile.seq);

    // Struck as taken by the next run, the record is empty; a note of
    // another upload is never struck by it.
    Record().Strike(Upload(Day1));
    EXPECT_EQ(Record().Notes().size(), 1);
    Record().Strike(left.front());
    EXPECT_TRUE(Record().IsEmpty());
}

TEST_F(PendingUploads, ARequestComesBackAsTheUploadExportWithoutThePassword)
{
    struct Case {
        const char *name;
        TDateTime gueltig; // of the access
        bool guest;
    };
    const Case cases[] = {
        {"the club's access", 0, false},
        {"a guest access of today", EncodeDate(2026, 6, 13), true},
        {"a guest access of another day", EncodeDate(2026, 6, 12), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        TExportEinstRec ex;
        ex.Init();
        ex.vonDatum = EncodeDate(2026, 6, 1);
        ex.bisDatum = EncodeDate(2026, 6, 13);
        ex.FilterOrt = QStringLiteral("Süd \"Wiese\"");
        ex.FilterOrtId = 3;
        ex.FilterPilot = QStringLiteral("Huber, Anna");
        ex.FtpRec = Access(c.gueltig);
        TPendingUpload note = TPendingUpload::FromRequest(ex, 3, Day2);
        ASSERT_TRUE(TPendingUploads(work.path()).Note(note));

        const QList<TPendingUpload> notes = TPendingUploads(work.path()).Notes();
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes.front().dayFolder, Day2);
        EXPECT_EQ(notes.front().zugangOrtId, 3);
        EXPECT_EQ(notes.front().gastServer.isEmpty(), !c.guest);
        if (c.guest) {
            EXPECT_EQ(notes.front().gastServer, ServerDigest(ex.FtpRec));
        }
        const TExportEinstRec back = notes.front().Request();
        EXPECT_EQ(back.vonDatum, ex.vonDatum);
        EXPECT_EQ(back.bisDatum, ex.bisDatum);
        EXPECT_EQ(back.FilterOrt, ex.FilterOrt);
        EXPECT_EQ(back.FilterOrtId, 3);
        EXPECT_EQ(back.FilterPilot, ex.FilterPilot);
        EXPECT_TRUE(back.ExXML && back.ExFTP);
        EXPECT_FALSE(back.ExZip || back.ExPDF || back.ExCSV || back.ExEmail);
        EXPECT_TRUE(back.FtpRec.HostName.isEmpty()) << "the access is looked up when it runs";

        const QByteArray file = ReadTestFile(TPendingUploads(work.path()).RecordFile());
        EXPECT_FALSE(file.contains("Geheim-4711"));
        EXPECT_FALSE(file.contains("verein"));
    }
}

TEST_F(PendingUploads, ARecordThatCannotBeReadIsNeverWrittenOver)
{
    // A record that is there and cannot be read now (as a folder cannot):
    // a note is refused rather than writing a record without its notes.
    QDir().mkpath(Record().RecordFile());
    TPendingUpload upload = Upload(Day2);
    EXPECT_FALSE(Record().Note(upload));
    EXPECT_TRUE(QFileInfo(Record().RecordFile()).isDir());
    EXPECT_TRUE(Record().Notes().isEmpty());
    Record().Strike(upload);
    EXPECT_TRUE(QFileInfo(Record().RecordFile()).isDir());
}

TEST_F(PendingUploads, SequencesRiseOverADamagedCounterAndDamagedContentIsReplaced)
{
    TPendingUpload first = Upload(Day1);
    ASSERT_TRUE(Record().Note(first));
    QByteArray text = ReadTestFile(Record().RecordFile());
    ASSERT_TRUE(text.contains("\"next\": 2"));
    WriteTestFile(Record().RecordFile(), text.replace("\"next\": 2", "\"next\": 0"));
    TPendingUpload second = Upload(Day2);
    ASSERT_TRUE(Record().Note(second));
    EXPECT_GT(second.seq, first.seq);
    EXPECT_EQ(Record().Notes().size(), 2);

    WriteTestFile(Record().RecordFile(), QByteArray("{\"next\": 9, \"notes\": [tr"));
    EXPECT_TRUE(Record().IsEmpty());
    TPendingUpload third = Upload(Day2);
    ASSERT_TRUE(Record().Note(third));
    EXPECT_EQ(Record().Notes().size(), 1);
}

// Numbers of the record out of any sequence's range (found by fuzzing: a
// conversion of such a double is undefined) are damage like any other: a
// note with such a sequence holds nothing, a counter like that counts from
// the notes, and the next note still gets a small sequence above them.
TEST_F(PendingUploads, OutOfRangeNumbersAreDamage)
{
    struct Case {
        const char *name;
        const char *next;
        const char *seq;
        bool noteKept;
    };
    const Case cases[] = {
        {"huge sequence", "5", "1e300", false},
        {"negative sequence", "5", "-9.3e18", false},
        {"fraction", "5", "2.5", false},
        {"text", "5", "\"7\"", false},
        {"beyond exact doubles", "5", "9.3e18", false},
        {"huge counter", "1e300", "3", true},
        {"negative counter", "-9.3e18", "3", true},
        {"counter not a number", "\"x\"", "3", true},
        {"sound", "5", "3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray record =
            QByteArray("{\"next\": ") + c.next +
            ", \"notes\": [{\"day\": \"12.06.2026\", \"from\": \"2026-06-12\", \"seq\": " + c.seq +
            "}]}";
        QDir().mkpath(QFileInfo(Record().RecordFile()).path());
        ASSERT_TRUE(WriteTestFile(Record().RecordFile(), record));
        const QList<TPendingUpload> notes = Record().Notes();
        ASSERT_EQ(notes.size(), c.noteKept ? 1 : 0);
        TPendingUpload next = Upload(Day2);
        ASSERT_TRUE(Record().Note(next));
        EXPECT_GE(next.seq, 1);
        EXPECT_LE(next.seq, 6) << "counted from the notes, not from damage";
        if (c.noteKept)
            EXPECT_GT(next.seq, notes.front().seq);
        EXPECT_EQ(Record().Notes().size(), c.noteKept ? 2 : 1);
    }
}

// An upload site by site reaches one site after the other: each site that
// received the request is kept with its note; a request asked for again
// since starts again at no site, and a site's strike of the older request
// does not count for it.
TEST_F(PendingUploads, SitesServedAreKeptUntilTheUploadIsAskedForAgain)
{
    TPendingUpload taken = Upload(Day2);
    ASSERT_TRUE(Record().Note(taken));
    EXPECT_EQ(Record().StrikeSite(taken, 4), QList<int>{4});
    EXPECT_EQ(Record().StrikeSite(taken, 7), (QList<int>{4, 7}));
    EXPECT_EQ(Record().Notes().front().deliveredSites, (QList<int>{4, 7}));
    EXPECT_EQ(Record().Notes().front().asked, QDate(2026, 6, 13));

    TPendingUpload again = Upload(Day2);
    ASSERT_TRUE(Record().Note(again));
    EXPECT_TRUE(Record().Notes().front().deliveredSites.isEmpty());
    EXPECT_TRUE(Record().StrikeSite(taken, 4).isEmpty()) << "the older request";
    EXPECT_TRUE(Record().Notes().front().deliveredSites.isEmpty());
    EXPECT_EQ(Record().StrikeSite(again, 4), QList<int>{4});
}

} // namespace
