/*
 * Tests the FTP access record: resetting it to defaults, which fields make it valid, when two
 * records hold the same value, and when it counts as guest access. Most tests start from
 * FilledRecord, a record with every field set. Each table case then changes one field and checks a
 * single result, and the case name goes into the failure message. The guest-access test pins the
 * clock so that "today" is a fixed day.
 */
#include "VantorelRecords.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Every field is set and Gueltigkeit is zero, so a case that changes one field differs from a
// valid record only in that field.
TFTPRec FilledRecord()
{
    TFTPRec rec;
    rec.ID = 7;
    rec.HostName = QStringLiteral("ftp.Verein.example");
    rec.UserName = QStringLiteral("Upload");
    rec.Password = QStringLiteral("Geheim42");
    rec.Port = QStringLiteral("21");
    rec.Dir = QStringLiteral("/Logbuch");
    rec.Gueltigkeit = 0;
    rec.UseFTPS = true;
    rec.OrtId = 3;
    return rec;
}

// Init and the default constructor must both give these values: -1 for ID and OrtId, empty
// strings, zero validity and FTPS off.
void ExpectDefaults(const TFTPRec &rec)
{
    EXPECT_EQ(rec.ID, -1);
    EXPECT_TRUE(rec.HostName.isEmpty());
    EXPECT_TRUE(rec.UserName.isEmpty());
    EXPECT_TRUE(rec.Password.isEmpty());
    EXPECT_TRUE(rec.Port.isEmpty());
    EXPECT_TRUE(rec.Dir.isEmpty());
    EXPECT_EQ(rec.Gueltigkeit, 0.0);
    EXPECT_FALSE(rec.UseFTPS);
    EXPECT_EQ(rec.OrtId, -1);
}

TEST(TFTPRec, InitSetsTheDefaults)
{
    TFTPRec rec = FilledRecord();
    // A nonzero validity is set first, so the test sees Init clear it rather than keep the zero
    // from FilledRecord.
    rec.Gueltigkeit = EncodeDate(2025, 2, 10);
    rec.Init();
    ExpectDefaults(rec);
    EXPECT_FALSE(rec.isValid());
    EXPECT_FALSE(rec.istGastZugang());

    ExpectDefaults(TFTPRec()); // a fresh record starts the same way
}

TEST(TFTPRec, IsValidNeedsHostUserPasswordAndPort)
{
    struct Case {
        const char *what;
        std::function<void(TFTPRec &)> change;
        bool expected;
    };
    // isValid only checks that host, user, password and port are non-empty. A host of one space
    // and a port like "ftp" still pass, and an empty directory is allowed.
    const std::vector<Case> cases = {
        {"complete", [](TFTPRec &) {}, true},
        {"empty directory", [](TFTPRec &r) { r.Dir.clear(); }, true},
        {"blank host", [](TFTPRec &r) { r.HostName = " "; }, true},
        {"port not a number", [](TFTPRec &r) { r.Port = "ftp"; }, true},
        {"no host", [](TFTPRec &r) { r.HostName.clear(); }, false},
        {"no user", [](TFTPRec &r) { r.UserName.clear(); }, false},
        {"no password", [](TFTPRec &r) { r.Password.clear(); }, false},
        {"no port", [](TFTPRec &r) { r.Port.clear(); }, false},
    };
    for (const Case &c : cases) {
        TFTPRec rec = FilledRecord();
        c.change(rec);
        EXPECT_EQ(rec.isValid(), c.expected) << c.what;
    }
}

TEST(TFTPRec, IsSameValue)
{
    const TDateTime day = EncodeDate(2025, 2, 10);
    struct Case {
        const char *what;
        std::function<void(TFTPRec &)> change;
        bool expected;
    };
    // ID is ignored. Host, user and directory are compared without case, but password is not. Port
    // is compared as text, so "021" and "21 " differ from "21". Validity is compared by calendar
    // day: base sits at day+0.25, so day+0.75 matches and day+1 does not.
    const std::vector<Case> cases = {
        {"identical", [](TFTPRec &) {}, true},
        {"other id", [](TFTPRec &r) { r.ID = -1; }, true},
        {"host in other case", [](TFTPRec &r) { r.HostName = "FTP.VEREIN.EXAMPLE"; }, true},
        {"user in other case", [](TFTPRec &r) { r.UserName = "upload"; }, true},
        {"directory in other case", [](TFTPRec &r) { r.Dir = "/LOGBUCH"; }, true},
        {"other host", [](TFTPRec &r) { r.HostName = "ftp.verein.example.org"; }, false},
        {"other user", [](TFTPRec &r) { r.UserName = "Uploader"; }, false},
        // A server tells passwords apart by case: such a change is new data.
        {"password in other case", [](TFTPRec &r) { r.Password = "geheim42"; }, false},
        {"other password", [](TFTPRec &r) { r.Password = "Geheim43"; }, false},
        {"other port", [](TFTPRec &r) { r.Port = "021"; }, false},
        {"port blank", [](TFTPRec &r) { r.Port = "21 "; }, false},
        {"other directory", [](TFTPRec &r) { r.Dir = "/"; }, false},
        {"other FTPS flag", [](TFTPRec &r) { r.UseFTPS = false; }, false},
        {"other site", [](TFTPRec &r) { r.OrtId = -1; }, false},
        {"other validity day", [day](TFTPRec &r) { r.Gueltigkeit = day + 1; }, false},
        {"validity later that day", [day](TFTPRec &r) { r.Gueltigkeit = day + 0.75; }, true},
    };
    for (const Case &c : cases) {
        TFTPRec base = FilledRecord();
        base.Gueltigkeit = day + 0.25;
        TFTPRec other = base;
        c.change(other);
        EXPECT_EQ(base.isSameValue(other), c.expected) << c.what;
        // The comparison is checked in both directions, so an asymmetric implementation fails too.
        EXPECT_EQ(other.isSameValue(base), c.expected) << c.what << " (reversed)";
    }
}

// Case folding covers ASCII letters only. "Müller" against "MÜLLER" is a different value, while
// "MüLLER", which differs only in ASCII case, matches.
TEST(TFTPRec, IsSameValueFoldsOnlyAsciiLetters)
{
    TFTPRec a = FilledRecord();
    TFTPRec b = FilledRecord();
    a.UserName = QStringLiteral("M\u00fcller");
    b.UserName = QStringLiteral("M\u00dcLLER"); // "ü" against "Ü"
    EXPECT_FALSE(a.isSameValue(b));
    b.UserName = QStringLiteral("M\u00fcLLER");
    EXPECT_TRUE(a.isSameValue(b));
}

TEST(TFTPRec, IstGastZugangOnlyOnTheDayOfValidity)
{
    const TDateTime today = EncodeDate(2025, 2, 10);
    // The clock is pinned at 14:30 on the test day. Any time on that day counts, even one before
    // now. Earlier or later days do not count, and 0 (no date) never does.
    PinnedClock clock(today + EncodeTime(14, 30, 0));
    struct Case {
        const char *what;
        TDateTime gueltigkeit;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"today at midnight", today, true},
        {"today late", today + EncodeTime(23, 59, 59), true},
        {"today before now", today + EncodeTime(8, 0, 0), true},
        {"yesterday", today - 1, false},
        {"tomorrow", today + 1, false},
        {"last year", EncodeDate(2024, 2, 10), false},
        {"no date", 0, false},
    };
    for (const Case &c : cases) {
        TFTPRec rec = FilledRecord();
        rec.Gueltigkeit = c.gueltigkeit;
        EXPECT_EQ(rec.istGastZugang(), c.expected) << c.what;
    }
}

} // namespace
