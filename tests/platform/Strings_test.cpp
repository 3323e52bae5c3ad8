/*
 * Table-driven checks of the SysUtils and Classes helpers. They cover number parsing and printing,
 * path splitting, device-name detection and case-insensitive comparison. They also cover the list
 * classes' sorting, duplicate handling and index errors, which raise exceptions with fixed texts.
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

TEST(Conversions, IntegersAndFloats) {
    // TryStrToInt trims blanks and reads "$" as a hexadecimal prefix ("$1F" is 31). It rejects
    // empty text, trailing characters and values past the int32 range.
    struct { const char* text; bool ok; int32_t value; } ints[] = {
        {"0", true, 0}, {" 42 ", true, 42}, {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},
        {"$1F", true, 31}, {"12a", false, 0}, {"", false, 0},
    };
    for (auto& c : ints) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToInt("x"), EConvertError);
    // FloatToStr must keep enough digits for StrToFloat to give back exactly the same double.
    for (double d : {0.0, 1.5, 44000.123456789, -3.25e-7, 45123.99999999999}) {
        EXPECT_EQ(StrToFloat(FloatToStr(d)), d) << FloatToStr(d);
    }
    EXPECT_THROW(StrToFloat("1.2.3"), EConvertError);
    EXPECT_EQ(FloatToStrF(1024.0, 4, 2), "1024.00");
    EXPECT_EQ(FloatToStrF(1.23456, 4, 2), "1.23");
    EXPECT_EQ(FloatToStrF(1.5, 4, 2), "1.50");
    // Rounding can carry into a new digit: 999.996 becomes "1000.00".
    EXPECT_EQ(FloatToStrF(999.996, 4, 2), "1000.00");
}

TEST(Paths, SplittingTable) {
    // ExtractFilePath keeps the trailing backslash and ExtractFileDir drops it, except at a drive
    // root ("C:\\"). The extension comes from the last dot of the name alone, so a dot in a folder
    // name yields none.
    struct { const char* path; const char* dir; const char* folder; const char* name; const char* ext; } rows[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "C:\\a", "b.txt", ".txt"},
        {"C:\\b", "C:\\", "C:\\", "b", ""},
        {"b.tar.gz", "", "", "b.tar.gz", ".gz"},
        {"C:\\dir.x\\file", "C:\\dir.x\\", "C:\\dir.x", "file", ""},
        {"D:name", "D:", "D:", "name", ""},
    };
    for (auto& r : rows) {
        EXPECT_EQ(ExtractFilePath(r.path), r.dir) << r.path;
        EXPECT_EQ(ExtractFileDir(r.path), r.folder) << r.path;
        EXPECT_EQ(ExtractFileName(r.path), r.name) << r.path;
        EXPECT_EQ(ExtractFileExt(r.path), r.ext) << r.path;
    }
    EXPECT_EQ(ChangeFileExt("C:\\x\\p.bup", ".bu1"), "C:\\x\\p.bu1");
    // When the name has no extension, ChangeFileExt appends one and ignores the dot in the folder.
    EXPECT_EQ(ChangeFileExt("C:\\x.y\\p", ".bu1"), "C:\\x.y\\p.bu1");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\a\\"), "C:\\a");
}

// Windows opens the device for these names whatever extension follows; the superscript
// digits are code page 1252's bytes.
TEST(Paths, DeviceNames) {
    struct { const char* part; bool device; } rows[] = {
        {"CON", true},       {"con", true},          {"Nul ", true},        {"aux.tar.gz", true},
        {"PRN .txt", true},  {"CONIN$", true},       {"conout$.x", true},   {"CLOCK$", true},
        {"COM0", true},      {"lpt9.log", true},     {"COM\xB9", true},     {"com\xB2.txt", true},
        {"LPT\xB3", true},   {"lpt\xB9.a.b", true},  {"COM10", false},      {"console", false},
        {"aux1", false},     {"COM\xB4", false},     {"LPT\xBC", false},    {"COM", false},
        {"", false},         {"x.CON", false},       {"CO\xB9", false},
    };
    // Only the part before the first dot counts, with trailing blanks ignored and case folded. COM
    // and LPT need exactly one digit or one of the listed superscript bytes, so "COM10", "COM" and
    // "x.CON" are not devices.
    for (auto& r : rows) EXPECT_EQ(IsDeviceName(r.part), r.device) << r.part;
}

TEST(CaseFolding, OneRuleForAnsiText) {
    EXPECT_TRUE(SameText("Readme.TXT", "readme.txt"));
    EXPECT_TRUE(SameText("\xC4rger", "\xE4RGER"));   // A/a with diaeresis in code page 1252
    EXPECT_FALSE(SameText("a", "a "));
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_EQ(UpperCase("\xE4x"), "\xE4X");            // the ASCII-only form leaves others alone
}

TEST(StringList, SortedDuplicatesAndFind) {
    TStringList l;
    // A sorted list ignores duplicates by default and compares without case, so "APPLE" is dropped
    // and the first spelling stays.
    l.SetSorted(true);
    for (const char* s : {"pear", "Apple", "banana", "APPLE"}) l.Add(s);
    ASSERT_EQ(l.Count(), 3);   // dupIgnore, ignoring case
    EXPECT_EQ(l[0], "Apple");
    EXPECT_EQ(l[1], "banana");
    int32_t i;
    EXPECT_TRUE(l.Find("PEAR", i));
    EXPECT_EQ(i, 2);
    // A failed Find still sets the index to where the text would go: "cherry" sorts before "pear",
    // at 2.
    EXPECT_FALSE(l.Find("cherry", i));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(l.IndexOf("BANANA"), 1);

    l.SetDuplicates(dupError);
    EXPECT_THROW(l.Add("apple"), EStringListError);
    EXPECT_EQ(l.Count(), 3);
    l.SetDuplicates(dupAccept);
    l.Add("apple");
    EXPECT_EQ(l.Count(), 4);
    // Inserting at a chosen index is refused on a sorted list. Index 4 is one past the end after
    // the fourth Add.
    EXPECT_THROW(l.Insert(0, "x"), EStringListError);
    EXPECT_THROW(l.Get(4), EListError);
    EXPECT_THROW(l.Delete(-1), EListError);

    TStringList exact;
    exact.SetCaseSensitive(true);
    exact.Add("A");
    EXPECT_EQ(exact.IndexOf("a"), -1);
}

TEST(StringList, TextSplitsEveryLineBreakKind) {
    TStringList l;
    // Lines split on CRLF, LF or a lone CR; Text joins them with CRLF and ends the last line with
    // one as well.
    l.SetText("a\r\nb\nc\rd");
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l[3], "d");
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
}

TEST(List, IndexErrorsNameTheIndex) {
    TList l;
    int a = 0;
    l.Add(&a);
    EXPECT_EQ(l.Get(0), &a);
    try {
        l.Get(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (3)");
    }
    // Remove returns the index the item had.
    EXPECT_EQ(l.Remove(&a), 0);
    EXPECT_EQ(l.Count(), 0);
}
