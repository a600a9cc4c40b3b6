/*
 * Checks that ParseListing turns raw FTP directory listings into entries carrying a name, a folder
 * flag, a modification time, a size and how exact that time is. It covers both Unix ls-style lines
 * and Windows-style lines. Each table case feeds a single line together with a fixed clock,
 * because Unix lines that omit the year get their year from that clock. Links, devices, "." and
 * "..", "total" summaries and empty lines yield no entry. A whole listing keeps the server's
 * order.
 */
#include "FtpListing.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The expected times are built from UTC fields and converted the same way as the parser's
// `modified`, so both sides compare in one unit.
TDateTime Utc(int year, int month, int day, int hour, int minute)
{
    return QDateTimeToDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC));
}

// When `listed` is false, exactly zero entries are expected, and the remaining fields are left as
// "", false and 0 and never read.
struct ListingCase {
    const char *name;
    const char *line;
    // This is the moment the parser judges a yearless Unix date against. At 2025-01-01 00:30, "Dec
    // 31" resolves to 2024, while "Jan 02" still resolves to 2025. At 2025-01-10, "Feb 29"
    // resolves to 2024, the last year that has the day.
    QDateTime nowUtc;
    bool listed;
    const char *entryName;
    bool isDir;
    TDateTime modified;
};

// A mid-year clock, so that yearless lines simply take 2024.
const QDateTime March2024(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
// A clock just after the year change, to test which year a December or January line falls in.
const QDateTime NewYear2025(QDate(2025, 1, 1), QTime(0, 30), Qt::UTC);

TEST(FtpListing, LinesOfUnixAndWindowsServers)
{
    const std::vector<ListingCase> cases = {
        {"unix file of this year", "-rw-r--r--    1 1001     1001           15 Mar 05 10:22 Vantorel_1.QLV",
         March2024, true, "Vantorel_1.QLV", false, Utc(2024, 3, 5, 10, 22)},
        {"unix folder", "drwxr-xr-x    2 ftp      ftp          4096 Mar 04 09:05 04.03.2024", March2024,
         true, "04.03.2024", true, Utc(2024, 3, 4, 9, 5)},
        {"unix line with a year", "-rw-r--r--   1 owner group 10 Nov 30  2022 alt.QLV", March2024, true,
         "alt.QLV", false, Utc(2022, 11, 30, 0, 0)},
        {"unix line without group", "-rw-r--r-- 1 owner 10 Mar 01 8:07 ohne.QLV", March2024, true,
         "ohne.QLV", false, Utc(2024, 3, 1, 8, 7)},
        {"acl marker after the mode", "-rw-r--r--+ 1 owner group 10 Mar 01 08:07 acl.QLV", March2024,
         true, "acl.QLV", false, Utc(2024, 3, 1, 8, 7)},
        {"blanks inside and around a name", "-rw-r--r-- 1 o g 3 Mar 05 10:22  Flug  am See .QLV",
         March2024, true, " Flug  am See .QLV", false, Utc(2024, 3, 5, 10, 22)},
        {"December seen on New Year's night is last year's",
         "-rw-r--r-- 1 o g 3 Dec 31 23:59 silvester.QLV", NewYear2025, true, "silvester.QLV", false,
         Utc(2024, 12, 31, 23, 59)},
        {"January seen on New Year's night is this year's", "-rw-r--r-- 1 o g 3 Jan 01 00:10 neu.QLV",
         NewYear2025, true, "neu.QLV", false, Utc(2025, 1, 1, 0, 10)},
        {"a day ahead of the clock is still this year", "-rw-r--r-- 1 o g 3 Jan 02 00:20 skew.QLV",
         NewYear2025, true, "skew.QLV", false, Utc(2025, 1, 2, 0, 20)},
        {"29 February of the last leap year", "-rw-r--r-- 1 o g 3 Feb 29 12:00 schalt.QLV",
         QDateTime(QDate(2025, 1, 10), QTime(8, 0), Qt::UTC), true, "schalt.QLV", false,
         Utc(2024, 2, 29, 12, 0)},
        {"windows file", "03-05-24  10:22AM                   15 Vantorel_2.QLV", March2024, true,
         "Vantorel_2.QLV", false, Utc(2024, 3, 5, 10, 22)},
        {"windows folder after noon", "03-04-2024  01:05PM       <DIR>          Tag Ordner", March2024,
         true, "Tag Ordner", true, Utc(2024, 3, 4, 13, 5)},
        {"windows midnight", "12-31-99  12:00AM                    1 alt.QLV", March2024, true,
         "alt.QLV", false, Utc(1999, 12, 31, 0, 0)},
        {"windows 24-hour time", "03-05-2024  18:45        7 abend.QLV", March2024, true, "abend.QLV",
         false, Utc(2024, 3, 5, 18, 45)},
        {"link", "lrwxrwxrwx 1 o g 14 Mar 05 10:22 link.QLV -> Vantorel_1.QLV", March2024, false, "", false,
         0},
        {"device", "crw-rw-rw- 1 root root 1, 3 Mar 05 10:22 null", March2024, false, "", false, 0},
        {"the folder itself", "drwxr-xr-x 2 o g 4096 Mar 05 10:22 .", March2024, false, "", false, 0},
        {"its parent", "drwxr-xr-x 2 o g 4096 Mar 05 10:22 ..", March2024, false, "", false, 0},
        {"a summary line", "total 12", March2024, false, "", false, 0},
        {"an empty line", "", March2024, false, "", false, 0},
    };
    for (const ListingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A CRLF is appended as a server would send it. The other tests also parse a final line
        // with no terminator.
        const QList<TListedEntry> entries = ParseListing(QByteArray(c.line) + "\r\n", c.nowUtc);
        // ASSERT leaves the whole test on failure, so entries[0] below is never read from an empty
        // list.
        ASSERT_EQ(entries.size(), c.listed ? 1 : 0);
        if (!c.listed)
            continue;
        EXPECT_EQ(entries[0].name, QString::fromUtf8(c.entryName));
        EXPECT_EQ(entries[0].isDir, c.isDir);
        // The tolerance only absorbs rounding of the converted floating value.
        EXPECT_NEAR(entries[0].modified, c.modified, 1e-7);
    }
}

TEST(FtpListing, SizesAndHowExactTheTimeIs)
{
    const struct {
        const char *line;
        // A Windows `<DIR>` line lists no size and is expected to report -1.
        qint64 size;
        QDateTime modified;
        // This is how many seconds the listed time can be off: 60 when the line shows hours and
        // minutes, and 86400 when it shows a year instead of a time.
        int precision;
    } cases[] = {
        {"-rw-r--r-- 1 o g 1234567 Mar 05 10:22 a.QLV", 1234567,
         QDateTime(QDate(2024, 3, 5), QTime(10, 22), Qt::UTC), 60},
        {"-rw-r--r-- 1 owner 10 Mar 01 8:07 ohne.QLV", 10,
         QDateTime(QDate(2024, 3, 1), QTime(8, 7), Qt::UTC), 60},
        {"-rw-r--r-- 1 o g 0 Nov 30  2022 alt.QLV", 0,
         QDateTime(QDate(2022, 11, 30), QTime(0, 0), Qt::UTC), 86400},
        {"03-05-24  10:22AM                   15 win.QLV", 15,
         QDateTime(QDate(2024, 3, 5), QTime(10, 22), Qt::UTC), 60},
        {"03-04-2024  01:05PM       <DIR>          Tag", -1,
         QDateTime(QDate(2024, 3, 4), QTime(13, 5), Qt::UTC), 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // The line is passed without any line end, so a listing's last, unterminated line must
        // still parse.
        const QList<TListedEntry> entries = ParseListing(QByteArray(c.line), March2024);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].size, c.size);
        EXPECT_EQ(entries[0].modifiedSecs, c.modified.toSecsSinceEpoch());
        EXPECT_EQ(entries[0].timePrecisionSecs, c.precision);
    }
}

TEST(FtpListing, AWholeListingKeepsItsOrder)
{
    // The summary and "." lines are dropped. The rest come back unsorted: b.QLV, then the folder,
    // then a.QLV.
    const QByteArray listing = "total 8\r\n"
                               "drwxr-xr-x 2 o g 4096 Mar 05 10:22 .\r\n"
                               "-rw-r--r-- 1 o g 3 Mar 05 10:22 b.QLV\r\n"
                               "drwxr-xr-x 2 o g 4096 Mar 04 09:00 04.03.2024\r\n"
                               "-rw-r--r-- 1 o g 3 Mar 05 10:22 a.QLV";
    QStringList names;
    for (const TListedEntry &entry : ParseListing(listing, March2024))
        names << entry.name;
    EXPECT_EQ(names, (QStringList{"b.QLV", "04.03.2024", "a.QLV"}));
}

} // namespace
