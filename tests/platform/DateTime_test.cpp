/*
 * Tests the date and time helpers. Serial day 0 is 1899-12-30, and a round trip through encoding
 * and decoding keeps every part down to milliseconds. Format patterns are checked against expected
 * text, the packed date-time conversions against a known value, and a replaceable clock.
 */
#include <gtest/gtest.h>

#include "platform/DateUtils.h"

TEST(DateTime, EncodeDecodeRoundTripAndWeekdays) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 3, 1), 36586);
    // dow counts Sunday as 1, so Saturday is 7: 2026-03-07 prints as Saturday in the next test.
    struct { int y, m, d, dow; } rows[] = {
        {1899, 12, 30, 7}, {1980, 1, 1, 3}, {2000, 2, 29, 3}, {2026, 12, 16, 4}, {2100, 3, 1, 2}
    };
    for (auto& r : rows) {
        TDateTime dt = EncodeDate(r.y, r.m, r.d) + EncodeTime(23, 59, 59, 999);
        int y, m, d, h, n, s, ms;
        DecodeDate(dt, y, m, d);
        DecodeTime(dt, h, n, s, ms);
        EXPECT_EQ(y * 10000 + m * 100 + d, r.y * 10000 + r.m * 100 + r.d);
        // Packs the time into one number: 23*10000000 + 59*100000 + 59*1000 + 999 = 235959999, so
        // any wrong part shows in one comparison.
        EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
        EXPECT_EQ(DayOfWeek(dt), r.dow) << r.y << "-" << r.m << "-" << r.d;
    }
    // 2001 is not a leap year, and hour 24 is out of range; both throw instead of rolling over.
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, FormatPatternsTable) {
    TDateTime morning = EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 3, 40);
    TDateTime evening = EncodeDate(2026, 12, 16) + EncodeTime(0, 30, 0, 0);
    TDateTime afternoon = EncodeDate(2026, 12, 16) + EncodeTime(12, 1, 0, 0);
    struct { const char* pattern; TDateTime dt; const char* text; } rows[] = {
        {"yyyymmddhhnnss", morning, "20260307090503"},
        {"yyyy mmm dd hh:nn ampm", morning, "2026 Mar 07 09:05 AM"},
        {"yyyy mmm dd hh:nn ampm", evening, "2026 Dec 16 12:30 AM"},
        {"yyyy mmm dd hh:nn ampm", afternoon, "2026 Dec 16 12:01 PM"},
        {"d/m/yy h:mm:s.zzz", morning, "7/3/26 9:05:3.040"},
        {"dddd, mmmm d", morning, "Saturday, March 7"},
        {"'at' hh'h'", morning, "at 09h"},
        {"hh:nn a/p", afternoon, "12:01 p"},
    };
    for (auto& r : rows) EXPECT_EQ(FormatDateTime(r.pattern, r.dt), r.text) << r.pattern;
}

TEST(DateTime, DosDateTimeConversions) {
    // Packed date-time fields from the top: years since 1980, month, day, hour, minute, and
    // seconds halved, so 29 stands for second 58.
    int32_t packed = (46 << 25) | (12 << 21) | (16 << 16) | (23 << 11) | (59 << 5) | 29;
    TDateTime dt = FileDateToDateTime(packed);
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", dt), "20261216235958");
    EXPECT_EQ(DateTimeToFileDate(dt), packed);
    EXPECT_EQ(FileDateToDateTime(0), 0);        // month 0 is not a date
    // A date before 1980 cannot be packed and gives 0.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
}

static TDateTime FixedClock() { return 46000.5; }
TEST(DateTime, ClockCanBeReplaced) {
    SetClock(FixedClock);
    EXPECT_EQ(Now(), 46000.5);
    EXPECT_EQ(Date(), 46000);
    // nullptr restores the real clock, which reads later than the fixed value.
    SetClock(nullptr);
    EXPECT_GT(Now(), 46000);
}
