/*
 * Checks TRegIniFile and TRegistry against a ScratchRegistry area, each test in its own named
 * area. Values written through the classes are read back raw with area.Read, and values planted
 * raw with area.Write or WriteText are read through the classes. TRegIniFile keeps numbers and
 * flags as REG_SZ text and turns a section path into nested keys, while TRegistry works on one
 * open key and stores integers as REG_DWORD. Wrong kinds, failed binary reads and writes with no
 * open key raise ERegistryException; plain reads of missing values give the default instead.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/ScratchRegistry.h"

namespace {

// Gives the value as a native-order number only when it is exactly four bytes long, and 0
// otherwise; a REG_DWORD of 7 gives 7.
uint32_t Dword(const ScratchRegistry::Value& v) {
    uint32_t x = 0;
    if (v.Data.size() == 4) memcpy(&x, v.Data.data(), 4);
    return x;
}

}  // namespace

// What TRegIniFile writes, read back raw: the kinds and the exact bytes other
// builds and older settings rely on.
TEST(Registry, IniFileWritesStringValuesIntoNestedSections) {
    ScratchRegistry area("RegIniWrite");
    {
        // The writer is destroyed at the end of the block, before anything is read back raw.
        TRegIniFile reg(area.Path());
        reg.WriteString("S", "Text", "abc");
        // Integers and flags become text: -42 is stored as "-42", true as "1" and false as "0".
        reg.WriteInteger("S", "Int", -42);
        reg.WriteBool("S", "On", true);
        reg.WriteBool("S", "Off", false);
        reg.WriteString("Outer\\Inner", "Deep", "x");
        const uint8_t bytes[3] = {0, 7, 255};
        reg.WriteBinaryData("S", "Bin", bytes, 3);
        // A length of 0 still makes a REG_BINARY value, only with no data.
        reg.WriteBinaryData("S", "Empty", bytes, 0);
    }
    struct Case {
        const char* Key;
        const char* Name;
        DWORD Type;
        std::string Text;
    } cases[] = {
        {"S", "Text", REG_SZ, "abc"}, {"S", "Int", REG_SZ, "-42"}, {"S", "On", REG_SZ, "1"},
        {"S", "Off", REG_SZ, "0"},    {"Outer\\Inner", "Deep", REG_SZ, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchRegistry::Value v = area.Read(c.Key, c.Name);
        ASSERT_TRUE(v.Exists);
        EXPECT_EQ(v.Type, c.Type);
        EXPECT_EQ(v.Text(), c.Text);
        // So "abc" takes four bytes, and "-42" takes four as well.
        EXPECT_EQ(v.Data.size(), c.Text.size() + 1) << "string values end with one zero byte";
    }
    ScratchRegistry::Value bin = area.Read("S", "Bin");
    EXPECT_EQ(bin.Type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(bin.Data, (std::vector<uint8_t>{0, 7, 255}));
    ScratchRegistry::Value empty = area.Read("S", "Empty");
    EXPECT_TRUE(empty.Exists);
    EXPECT_EQ(empty.Type, static_cast<DWORD>(REG_BINARY));
    EXPECT_TRUE(empty.Data.empty());
    EXPECT_FALSE(area.Read("Outer", "Deep").Exists) << "a section path is a key inside a key";
}

// ReadInteger takes REG_DWORD values, or REG_SZ text that is a whole decimal int32. Empty text,
// stray characters and anything outside the int32 range give the default: "2147483648" is one past
// the maximum and yields 77. A missing section also gives the default, but a REG_BINARY value
// throws.
TEST(Registry, IniFileReadsNumbersAndFallsBackToDefaults) {
    ScratchRegistry area("RegIniRead");
    const DWORD five = 5;
    area.Write("S", "Dword", REG_DWORD, &five, 4);
    const uint8_t bin[2] = {1, 2};
    area.Write("S", "Binary", REG_BINARY, bin, 2);
    struct Case {
        const char* Stored;  // null: no such value
        int32_t Expected;    // with default 77
    } cases[] = {
        {"12", 12},          {"-3", -3},        {"0", 0},   {"", 77},           {"x1", 77},
        {"1x", 77},          {"2147483647", 2147483647},   {"2147483648", 77}, {"-2147483648", INT32_MIN},
        {"99999999999", 77}, {nullptr, 77},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "V" + std::to_string(n++);
        if (c.Stored) area.WriteText("S", name, c.Stored);
        TRegIniFile reg(area.Path());
        EXPECT_EQ(reg.ReadInteger("S", name, 77), c.Expected) << (c.Stored ? c.Stored : "(missing)");
    }
    TRegIniFile reg(area.Path());
    EXPECT_EQ(reg.ReadInteger("S", "Dword", 77), 5);
    EXPECT_EQ(reg.ReadInteger("Missing\\Section", "V0", 77), 77);
    EXPECT_THROW(reg.ReadInteger("S", "Binary", 77), ERegistryException);
    EXPECT_THROW(reg.ReadString("S", "Binary", "d"), ERegistryException);
    EXPECT_EQ(reg.ReadString("S", "Nothing", "d"), "d");
    EXPECT_EQ(reg.ReadString("No\\Such", "Nothing", "d"), "d");

    // ReadBool reads the text as an integer, so any non-zero number is true ("-7" gives true);
    // text that is no number, such as "yes" or "", gives the default.
    struct BoolCase {
        const char* Stored;
        bool Default;
        bool Expected;
    } bools[] = {{"1", false, true}, {"0", true, false}, {"-7", false, true}, {"yes", true, true},
                 {"yes", false, false}, {"", true, true}};
    for (const BoolCase& c : bools) {
        area.WriteText("B", "b", c.Stored);
        EXPECT_EQ(reg.ReadBool("B", "b", c.Default), c.Expected) << "'" << c.Stored << "' default " << c.Default;
    }
    // Reads never create sections.
    EXPECT_FALSE(area.KeyExists("Missing"));
}

// ReadBinaryData copies only when the buffer is at least as large as the value, and returns the
// byte count. The 0xEE fill shows byte 10 untouched after a 10-byte read, and shows that a 9-byte
// buffer gets nothing before the throw.
TEST(Registry, BinaryValuesReadOnlyWhenTheyFit) {
    ScratchRegistry area("RegBinary");
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    area.Write("S", "Ten", REG_BINARY, ten, 10);
    area.WriteText("S", "Text", "abc");
    TRegIniFile reg(area.Path());
    uint8_t buffer[12];
    memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(reg.ReadBinaryData("S", "Ten", buffer, 10), 10);
    EXPECT_EQ(memcmp(buffer, ten, 10), 0);
    EXPECT_EQ(buffer[10], 0xEE);
    memset(buffer, 0xEE, sizeof buffer);
    EXPECT_THROW(reg.ReadBinaryData("S", "Ten", buffer, 9), ERegistryException);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE) << "nothing is copied when the value does not fit";
    // A string value and a missing value both throw rather than return 0.
    EXPECT_THROW(reg.ReadBinaryData("S", "Text", buffer, 12), ERegistryException);
    EXPECT_THROW(reg.ReadBinaryData("S", "Missing", buffer, 12), ERegistryException);

    // GetDataInfo reports kind and size, and returns false for a missing value or section instead
    // of throwing.
    TRegDataInfo info;
    ASSERT_TRUE(reg.GetDataInfo("S", "Ten", info));
    EXPECT_EQ(info.RegData, rdBinary);
    EXPECT_EQ(info.DataSize, 10);
    ASSERT_TRUE(reg.GetDataInfo("S", "Text", info));
    EXPECT_EQ(info.RegData, rdString);
    EXPECT_FALSE(reg.GetDataInfo("S", "Missing", info));
    EXPECT_FALSE(reg.GetDataInfo("Nope", "Ten", info));
}

// Writing binary data under an existing string name replaces that value, kind included.
TEST(Registry, BinaryValueReplacesStringValueOfTheSameName) {
    ScratchRegistry area("RegReplace");
    area.WriteText("S", "P", "plain");
    {
        TRegIniFile reg(area.Path());
        const uint8_t b[2] = {9, 8};
        reg.WriteBinaryData("S", "P", b, 2);
    }
    ScratchRegistry::Value v = area.Read("S", "P");
    EXPECT_EQ(v.Type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(v.Data, (std::vector<uint8_t>{9, 8}));
}

TEST(Registry, OpenKeyRelativeAbsoluteAndDeleteTree) {
    ScratchRegistry area("RegKeys");
    TRegistry reg;
    // A fresh TRegistry starts at HKEY_CURRENT_USER, so area.Path() is taken relative to it.
    EXPECT_EQ(reg.GetRootKey(), HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey(area.Path() + "\\A", false)) << "opening without create must not create";
    EXPECT_FALSE(area.KeyExists("A"));
    ASSERT_TRUE(reg.OpenKey(area.Path() + "\\A", true));
    ASSERT_TRUE(reg.OpenKey("B\\C", true)) << "relative to the open key";
    EXPECT_EQ(reg.CurrentPath(), area.Path() + "\\A\\B\\C");
    reg.WriteInteger("N", 7);
    reg.WriteString("T", "t");
    EXPECT_EQ(Dword(area.Read("A\\B\\C", "N")), 7u);
    EXPECT_EQ(area.Read("A\\B\\C", "N").Type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(reg.ReadInteger("N"), 7);
    // Unlike TRegIniFile, this ReadInteger does not parse text: a REG_SZ value throws.
    EXPECT_THROW(reg.ReadInteger("T"), ERegistryException);
    // The size counts the terminating zero, so "t" is two bytes; a missing value gives -1 rather
    // than an exception.
    EXPECT_EQ(reg.GetDataSize("T"), 2);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
    EXPECT_EQ(reg.GetDataType("N"), rdInteger);
    EXPECT_TRUE(reg.DeleteValue("T"));
    EXPECT_FALSE(reg.ValueExists("T"));
    ASSERT_TRUE(reg.OpenKey("\\" + area.Path(), false)) << "a leading backslash starts at the root";
    EXPECT_EQ(reg.CurrentPath(), area.Path());
    EXPECT_TRUE(reg.KeyExists("A\\B\\C"));
    EXPECT_TRUE(reg.DeleteKey("A"));
    EXPECT_FALSE(area.KeyExists("A")) << "subkeys and values go with the key";
    // An empty name deletes nothing and returns false.
    EXPECT_FALSE(reg.DeleteKey(""));
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_THROW(reg.WriteString("X", "x"), ERegistryException) << "writing with no open key fails loudly";
}
