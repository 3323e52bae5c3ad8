#include <gtest/gtest.h>
#include <windows.h>

#include "model/Miscunit.h"
#include "model/Zvnutils.h"
#include "platform/Classes.h"
#include "tests/support/TempDir.h"

TEST(Helpers, SizeToTextAcrossTheUnitBoundaries) {
    const int64_t K = 1024, M = K * K, G = M * K;
    struct { int64_t n; const char* text; } rows[] = {
        {0, "0  B"}, {-5, "-5  B"}, {1024, "1024  B"}, {1025, "1 kB"}, {2047, "1 kB"},
        {M, "1024 kB"}, {M + 1, "1.00 MB"}, {M + M / 2, "1.50 MB"}, {G, "1024.00 MB"},
        {G + 1, "1.00 GB"}, {G + G / 2, "1.50 GB"}, {2 * G, "2.00 GB"},
        {0x7FFFFFFF, "2.00 GB"}, {3 * G + G / 4, "3.25 GB"}, {100 * G, "100.00 GB"},
    };
    for (const auto& r : rows) EXPECT_EQ(SizeToText(r.n), r.text) << r.n;
}

TEST(Helpers, PrefixSplitAndClamp) {
    const String text = "D:\\Data\\Letters\\a.doc";
    EXPECT_TRUE(StartsWith(text, "D:\\Data\\"));
    EXPECT_FALSE(StartsWith(text, "d:\\data\\"));
    EXPECT_TRUE(StartsWith(text, ""));
    EXPECT_FALSE(StartsWith("ab", "abc"));
    String longText(300, 'q');
    EXPECT_TRUE(StartsWith(longText + "tail", longText));

    struct { const char* path; const char* head; const char* rest; } rows[] = {
        {"D:\\a\\b", "D:", "a\\b"}, {"plain", "plain", ""}, {"\\x", "", "x"}, {"", "", ""},
    };
    for (const auto& r : rows) {
        String head = "?", rest = "?";
        SplitFirstFolder(r.path, head, rest);
        EXPECT_EQ(head, r.head) << r.path;
        EXPECT_EQ(rest, r.rest) << r.path;
    }
    for (auto v : {std::make_pair(-1, 0), std::make_pair(0, 0), std::make_pair(254, 254), std::make_pair(255, 255),
                   std::make_pair(1000, 255)})
        EXPECT_EQ(ClampToByte(v.first), v.second);
}

TEST(Helpers, IsFileFreeWhenNobodyHoldsIt) {
    TempDir dir;
    String path = dir.Write("f.bin", "x");
    EXPECT_TRUE(IsFileFree(path));
    {
        TFileStream other(path, fmOpenRead | fmShareDenyNone);
        EXPECT_FALSE(IsFileFree(path));
    }
    EXPECT_TRUE(IsFileFree(path));
    EXPECT_FALSE(IsFileFree(dir / "missing.bin"));
}

TEST(Helpers, IsDriveReadyProbesTheDriveRoot) {
    TempDir dir;
    EXPECT_TRUE(IsDriveReady("C:\\no\\such\\file.txt"));
    EXPECT_TRUE(IsDriveReady(dir.Path()));
    // A drive letter nothing is mapped to (other tests map letters from M: up).
    EXPECT_FALSE(IsDriveReady("B:\\x.doc"));
    EXPECT_FALSE(IsDriveReady("\\\\server\\share\\x"));
    // The drive's current folder plays no part.
    String empty = dir / "empty";
    ASSERT_TRUE(CreateDir(empty));
    String before = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDirectoryA(empty.c_str()));
    EXPECT_TRUE(IsDriveReady(empty.substr(0, 2) + "x.doc"));
    SetCurrentDirectoryA(before.c_str());
}

// Set for the whole process, whatever the mode was, keeping what was set.
TEST(Helpers, CriticalErrorsFailQuietlyForTheWholeProcess) {
    const UINT saved = GetErrorMode();
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    QuietCriticalErrorsForProcess();
    const UINT mode = GetErrorMode();
    SetErrorMode(saved);
    EXPECT_TRUE(mode & SEM_FAILCRITICALERRORS);
    EXPECT_TRUE(mode & SEM_NOOPENFILEERRORBOX);
    EXPECT_TRUE(mode & SEM_NOGPFAULTERRORBOX);
}

TEST(Helpers, ProgramPaths) {
    String folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(GetMaskListPath(), folder + "mask.list");
    EXPECT_EQ(GetFilterListPath(), folder + "filt.list");
}
