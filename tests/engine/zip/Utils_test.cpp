/*
 * Exercises the zip engine's helpers: wildcard and file-mask matching, path splitting and
 * cleaning, percentage and bit reversal, the CRC-32 routines, folder creation, file search,
 * temporary names and free-space queries. The two driver tests run only when an outside script
 * sets the environment variables that name their inputs; otherwise they skip.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/zip/AzExcept.h"
#include "engine/zip/AzUtils.h"
#include "platform/FileSearch.h"
#include "tests/support/TempDir.h"

// AzPatternMatch is case-sensitive ("ABC" against "abc" fails). A lone "*" does not match empty
// text, yet a star inside a pattern may match nothing ("read*me"). "?" needs exactly one
// character, so "read*?me" fails on "readme".
TEST(AzUtils, PatternMatchTable) {
    struct Case { const char* Text; const char* Pattern; bool Match; };
    const Case cases[] = {
        {"ab", "*a*b", true}, {"ab", "a*", true}, {"ab", "?b", true}, {"a", "??", false},
        {"", "*", false}, {"", "", true}, {"x", "", false}, {"ABC", "abc", false}, {"abc", "abc", true},
        {"abc", "*", true}, {"abc", "*.*", true}, {"abc", "a?c", true}, {"ac", "a?c", false},
        {"file.txt", "*.txt", true}, {"file.txt", "*.tx", false}, {"a.b.c", "*.c", true},
        {"aaab", "*a*a*b", true}, {"abab", "*b*b", true}, {"ab", "*b*b", false},
        {"readme", "read*me", true}, {"readme", "read*?me", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AzPatternMatch(c.Text, 1, c.Pattern, 1), c.Match) << c.Text << " ~ " << c.Pattern;
}

// Unlike AzPatternMatch, case is ignored here. A mask without a folder tests only the name, a mask
// on another drive fails, and an empty mask matches nothing.
TEST(AzUtils, FileMatchTable) {
    struct Case { const char* Name; const char* Mask; bool Match; };
    const Case cases[] = {
        {"E:\\DIR\\FILE.TXT", "*.txt", true},
        {"E:\\DIR\\FILE.TXT", "D:\\OTHER\\*.*", false},
        {"E:\\DIR\\FILE.TXT", "E:\\dir\\*.*", true},
        {"E:\\DIR\\FILE.TXT", "*\\file.txt", true},
        {"ABC", "abc", true},
        {"dir\\sub\\x.bin", "dir\\*\\x.*", true},
        {"x.bin", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AzFileMatch(c.Name, c.Mask), c.Match) << c.Name << " ~ " << c.Mask;
}

// A UNC drive is "\\server\share", forward slashes become backslashes, and the folder keeps its
// trailing backslash. A leading single backslash stays in the folder because there is no drive.
TEST(AzUtils, ParseFileNameTable) {
    struct Case { const char* Path; const char* Drive; const char* Folder; const char* Name; };
    const Case cases[] = {
        {"\\\\SERVER\\SHARE\\DIR\\F.TXT", "\\\\SERVER\\SHARE", "DIR\\", "F.TXT"},
        {"E:\\DIR\\F.TXT", "E:", "DIR\\", "F.TXT"},
        {"E:/DIR/SUB/F.TXT", "E:", "DIR\\SUB\\", "F.TXT"},
        {"D:\\F.TXT", "D:", "", "F.TXT"},
        {"DIR\\F.TXT", "", "DIR\\", "F.TXT"},
        {"F.TXT", "", "", "F.TXT"},
        {"\\ROOT\\F.TXT", "", "\\ROOT\\", "F.TXT"},
        {"\\\\SERVER\\SHARE\\F.TXT", "\\\\SERVER\\SHARE", "", "F.TXT"},
    };
    for (const Case& c : cases) {
        String drive, folder, name;
        AzParseFileName(c.Path, drive, folder, name);
        EXPECT_EQ(drive, c.Drive) << c.Path;
        EXPECT_EQ(folder, c.Folder) << c.Path;
        EXPECT_EQ(name, c.Name) << c.Path;
        String stripped = c.Path;
        AzStripDrive(stripped);
        // AzStripDrive must remove exactly the part AzParseFileName calls the drive.
        EXPECT_EQ(stripped, String(c.Folder) + c.Name) << c.Path;
    }
    std::vector<String> parts;
    // A trailing separator adds no empty last part.
    AzParsePath("A\\BB\\C\\", parts);
    EXPECT_EQ(parts, (std::vector<String>{"A", "BB", "C"}));
    parts.clear();
    AzParsePath("", parts);
    EXPECT_TRUE(parts.empty());
}

TEST(AzUtils, SmallPathHelpers) {
    struct TypeCase { const char* Text; TAzPathType Type; };
    // A bare name is ptNone and any separator makes a path relative. A drive letter or a UNC start
    // makes it absolute, but a lone leading backslash stays relative.
    for (const TypeCase& c : {TypeCase{"a.txt", ptNone}, TypeCase{"d\\a.txt", ptRelative},
                              TypeCase{"d/a.txt", ptRelative}, TypeCase{"C:a.txt", ptAbsolute},
                              TypeCase{"\\\\s\\x", ptAbsolute}, TypeCase{"\\a", ptRelative}})
        EXPECT_EQ(AzGetPathType(c.Text), c.Type) << c.Text;
    struct SlashCase { const char* In; const char* Out; };
    // An empty string and a bare "C:" are left alone, so no root is made out of them.
    for (const SlashCase& c : {SlashCase{"", ""}, SlashCase{"C:", "C:"}, SlashCase{"C:\\", "C:\\"},
                               SlashCase{"C:\\a", "C:\\a\\"}, SlashCase{"a", "a\\"}})
        EXPECT_EQ(AzAddBackSlash(c.In), c.Out) << c.In;
    // In "\\S\SH\D" the fourth backslash sits at index 6. With too few slashes the string's length
    // comes back: 2 for "ab", 0 for "".
    EXPECT_EQ(AzFindNthSlash("\\\\S\\SH\\D", 4), 6);
    EXPECT_EQ(AzFindNthSlash("ab", 1), 2);
    EXPECT_EQ(AzFindNthSlash("", 3), 0);
    String dots = "..\\..\\a\\..\\b";
    // Only the leading "..\" parts go; the inner "..\" stays.
    AzStripDots(dots);
    EXPECT_EQ(dots, "a\\..\\b");
    String slashes = "a/b/c";
    AzUnfixName(slashes);
    EXPECT_EQ(slashes, "a\\b\\c");
}

TEST(AzUtils, PercentageAndBits) {
    struct Case { int32_t Part, Whole; uint8_t Percent; };
    // A zero whole gives 0, and a part above the whole is capped at 100. 1/3 truncates to 33.
    // 2e9/2.1e9 gives 95 without the 32-bit overflow of 2e9*100. A negative part gives 0.
    for (const Case& c : {Case{50, 0, 0}, Case{5, 4, 100}, Case{1, 3, 33}, Case{10000000, 20000000, 50},
                          Case{0, 10, 0}, Case{2000000000, 2100000000, 95}, Case{-5, 10, 0}})
        EXPECT_EQ(AzPercentage(c.Part, c.Whole), c.Percent) << c.Part << "/" << c.Whole;
    struct BitCase { uint16_t Code; int32_t Length; uint16_t Reversed; };
    // Only the low Length bits are reversed: 0x6 is 110 over 3 bits and becomes 011 = 0x3, while
    // 0x1 over 9 bits becomes 0x100.
    for (const BitCase& c : {BitCase{1, 1, 1}, BitCase{0x6, 3, 0x3}, BitCase{0x1, 8, 0x80},
                             BitCase{0x1, 9, 0x100}, BitCase{0x1234, 16, 0x2C48}, BitCase{0x0F, 7, 0x78}})
        EXPECT_EQ(AbdBitReverse(c.Code, c.Length), c.Reversed) << c.Code << "/" << c.Length;
    uint16_t w = 0x8001;
    // All 16 bits are reversed in place: 0x00FF becomes 0xFF00, and 0x8001 maps to itself.
    AzReverseBits(w);
    EXPECT_EQ(w, 0x8001);
    w = 0x00FF;
    AzReverseBits(w);
    EXPECT_EQ(w, 0xFF00);
    EXPECT_EQ(AbdMax(-3, 2), 2);
    EXPECT_EQ(AbdMin(0xFFFFFFFFu, 1u), 1u);
}

TEST(AzUtils, CRC32CheckValue) {
    // The register starts at all ones and the result is complemented. 0xCBF43926 is the standard
    // CRC-32 check value for "123456789".
    uint32_t crc = 0xFFFFFFFFu;
    AzUpdateCRC(crc, "123456789", 9);
    EXPECT_EQ(~crc, 0xCBF43926u);
    uint32_t bytewise = 0xFFFFFFFFu;
    // The byte routine takes and returns the raw register, without the final complement, and must
    // reach the block routine's register.
    for (char c : String("123456789")) bytewise = AzUpdateCRC32(static_cast<uint8_t>(c), bytewise);
    EXPECT_EQ(bytewise, crc);

    // Every start alignment and every length around the sixteen-byte step
    // against the byte-at-a-time register.
    std::vector<uint8_t> data(96);
    std::mt19937 rnd(5);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rnd());
    for (int32_t from = 0; from < 16; ++from)
        for (int32_t length = 0; length <= 64; ++length) {
            // An arbitrary start value shows the block routine adds no starting value or
            // complement of its own.
            uint32_t sliced = 0x12345678u, one = 0x12345678u;
            AzUpdateCRC(sliced, data.data() + from, length);
            for (int32_t i = 0; i < length; ++i) one = AzUpdateCRC32(data[static_cast<size_t>(from + i)], one);
            ASSERT_EQ(sliced, one) << "from " << from << " length " << length;
        }
}

TEST(AzUtils, FoldersTempNamesAndSearch) {
    TempDir dir;
    const String deep = dir / "a\\b\\c";
    AzCreateDirectory(deep);
    EXPECT_TRUE(AzDirectoryExists(deep));
    // A wildcard path is not reported as an existing folder.
    EXPECT_FALSE(AzDirectoryExists(dir / "a\\*"));
    AzCreateDirectory(deep);    // exists: nothing happens
    dir.Write("a\\one.txt", "1");
    dir.Write("a\\b\\two.txt", "2");
    dir.Write("a\\b\\c\\three.dat", "3");
    // Creating a folder beneath a file raises EInOutError.
    EXPECT_THROW(AzCreateDirectory(dir / "a\\one.txt\\sub"), EInOutError);

    std::vector<String> found;
    // True descends into subfolders: both .txt files are found and three.dat is not.
    AzFindFiles(dir / "a\\*.txt", 0, found, true);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<String>{dir / "a\\b\\two.txt", dir / "a\\one.txt"}));
    found.clear();
    // False searches only the top folder, and folders themselves are not listed.
    AzFindFiles(dir / "a\\*.*", 0, found, false);
    EXPECT_EQ(found, (std::vector<String>{dir / "a\\one.txt"}));

    const String made = AzCreateTempFile(dir.Path());
    EXPECT_EQ(ExtractFilePath(made), dir.Path());
    EXPECT_EQ(ExtractFileName(made).substr(0, 3), "VMS");
    EXPECT_TRUE(FileExists(made));
    // With false, a name is made but no file is created.
    const String named = AzGetTempFile(dir.Path(), false);
    EXPECT_EQ(ExtractFileName(named).substr(0, 3), "VMS");
    EXPECT_FALSE(FileExists(named));
    // A missing folder falls back to the system temp folder.
    EXPECT_EQ(ExtractFilePath(AzGetTempFile(dir / "missing", false)), GetTempFolder());

    // A missing file in an existing folder raises EAzFileNotFound, while a missing folder raises
    // the base class with code 0.
    EXPECT_THROW(AzGetShortFileSpec(dir / "a\\nothing.txt"), EAzFileNotFound);
    try {
        AzGetShortFileSpec(dir / "nofolder\\x.txt");
        FAIL();
    } catch (const EAzException& e) {
        EXPECT_EQ(e.Message(), "Path not found");
        EXPECT_EQ(e.ErrorCode, 0);
    }
    EXPECT_TRUE(FileExists(AzGetShortFileSpec(dir / "a\\b\\two.txt")));
}

TEST(AzUtils, FreeSpaceUnknownWithoutADriveLetter) {
    // A UNC path has no drive letter, so the unknown marker comes back.
    EXPECT_EQ(AzGetDriveFreeSpace("\\\\server\\share\\x.zip"), AzUnknownFreeSpace);
    EXPECT_GT(AzGetDriveFreeSpace(GetTempFolder()), 0);
}

// Driven by Utils_test.py.
TEST(AzUtilsDriver, CRCOfFilesInPieces) {
    const char* folder = std::getenv("QV_CRC_DIR");
    if (!folder) GTEST_SKIP() << "run by Utils_test.py";
    TSearchRec rec;
    int files = 0;
    std::mt19937 rnd(3);
    ASSERT_EQ(FindFirst(String(folder) + "\\*.bin", 0, rec), 0);
    do {
        const String data = ReadWholeFile(String(folder) + "\\" + rec.Name);
        uint32_t crc = 0xFFFFFFFFu;
        size_t at = 0;
        while (at < data.size()) {    // pieces of random size up to the largest a call takes
            // Pieces are 0 to 65535 bytes, zero-length ones included, and are cut to what remains.
            const size_t n = std::min<size_t>(data.size() - at, std::uniform_int_distribution<size_t>(0, 65535)(rnd));
            AzUpdateCRC(crc, data.data() + at, static_cast<int32_t>(n));
            at += n;
        }
        // The expected CRC is the hex text before the first underscore of the file name, compared
        // in upper case as 8 digits.
        const String expected = rec.Name.substr(0, rec.Name.find('_'));
        EXPECT_EQ(IntToHex(~crc, 8), AnsiUpperCase(expected)) << rec.Name;
        ++files;
    } while (FindNext(rec) == 0);
    FindClose(rec);
    EXPECT_GT(files, 0);
}

TEST(AzUtilsDriver, FreeSpaceOfAFolder) {
    const char* path = std::getenv("QV_FREE_PATH");
    if (!path) GTEST_SKIP() << "run by Utils_test.py";
    const double expected = std::atof(std::getenv("QV_FREE_BYTES"));
    const double got = static_cast<double>(AzGetDriveFreeSpace(path));
    // Allows 2% plus 64 MiB, since free space can change between the script's measurement and this
    // call.
    EXPECT_NEAR(got, expected, expected * 0.02 + 64.0 * 1024 * 1024);
}
