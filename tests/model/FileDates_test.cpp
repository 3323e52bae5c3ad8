// Files dated outside what the DOS date-time can hold (1980 to 2107) take the
// nearest time it can hold, in the search, the file's age and the archive.
#include <gtest/gtest.h>
#include <windows.h>

#include "engine/zip/AzUtils.h"
#include "model/Filesearch.h"
#include "platform/Classes.h"
#include "platform/FileSearch.h"
#include "tests/support/TempDir.h"

namespace {

// Packs a date-time the DOS way: years since 1980 from bit 25, the month from bit 21, the day from
// bit 16, the hour from bit 11, the minute from bit 5, and halved seconds in the low bits. Only
// even seconds can be stored, so 59 packs as 58, which is why the upper end is 23:59:58.
uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2);
}

// Reads the fields as local time, converts them to UTC for SetFileTime, and changes only the
// last-write time of a file that already exists. Returns false when the fields do not convert or
// the file cannot be opened, so the caller can stop before checking anything.
bool SetWriteTime(const String& path, int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    FILETIME local, utc;
    if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return false;
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    return ok != 0;
}

}  // namespace

// The cases fall before 1980, on both ends, and past 2107. Each reader below must give the nearest
// end for an out-of-range date and the exact packed value for a date inside the range.
TEST(FileDates, OutsideTheDosRangeTakeTheNearestEnd) {
    struct Case {
        int year, month, day, hour, minute, second;
        uint32_t expected;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0, Dos(1980, 1, 1, 0, 0, 0)},
        {1601, 1, 2, 0, 0, 0, Dos(1980, 1, 1, 0, 0, 0)},
        {1979, 12, 31, 23, 59, 59, Dos(1980, 1, 1, 0, 0, 0)},
        {1980, 1, 1, 0, 0, 0, Dos(1980, 1, 1, 0, 0, 0)},
        {2021, 6, 15, 10, 20, 30, Dos(2021, 6, 15, 10, 20, 30)},
        {2107, 12, 31, 23, 59, 58, Dos(2107, 12, 31, 23, 59, 58)},
        {2108, 1, 1, 0, 0, 0, Dos(2107, 12, 31, 23, 59, 58)},
        {2500, 7, 1, 12, 0, 0, Dos(2107, 12, 31, 23, 59, 58)},
    };
    EXPECT_EQ(static_cast<uint32_t>(DosTimeFirst), Dos(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(static_cast<uint32_t>(DosTimeLast), Dos(2107, 12, 31, 23, 59, 58));
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const String path = dir.Write("dated.txt", "x");
        ASSERT_TRUE(SetWriteTime(path, c.year, c.month, c.day, c.hour, c.minute, c.second));
        CFileSearch search(dir.Path(), "dated.txt");
        ASSERT_EQ(search.GetCount(), 1);
        // The search, FileAge and the archive's reading of an open stream are each checked against
        // the same packed value.
        EXPECT_EQ(static_cast<uint32_t>(search.GetTime(0)), c.expected);
        EXPECT_EQ(static_cast<uint32_t>(FileAge(path)), c.expected);
        TFileStream f(path, fmOpenRead | fmShareDenyNone);
        EXPECT_EQ(static_cast<uint32_t>(AzGetFileDosDateTime(f)), c.expected) << "the archive's time";
    }
}
