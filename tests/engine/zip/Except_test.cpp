/*
 * Checks the archive engine's exception family against its message table. Each class must raise
 * with a fixed code, take its text from the table, format any arguments into that text, and either
 * sit under the zip branch or not. The table is read twice: once by hand, straight from the
 * program's RCDATA resource, and once through the engine's reader. A table in the same layout is
 * built by hand and damaged in several ways, and the reader must then give no text for it. A last
 * test checks how AzConvertException sorts other exception kinds into an error class and a code.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <new>
#include <vector>

#include "engine/zip/AzExcept.h"
#include "engine/zip/AzMessageTable.h"

namespace {

// Every class of the family: its code, whether it is of the zip branch, the
// table's text for the code, and the message made with these arguments.
struct ClassCase {
    // The ErrorCode the raised object must carry, and also the key looked up in the table.
    int32_t Code;
    // True when the raised object must derive from EAzZipException, which the test checks with
    // dynamic_cast.
    bool ZipBranch;
    const char* TableText;
    // Throws one instance. The arguments are chosen so that the formatted message can be written
    // out in full below.
    std::function<void()> Raise;
    const char* Message;  // nullptr: the table's text unchanged
};

// Built once, on the first call, and shared by all tests. Its size must equal the resource's entry
// count, so each code in the resource has exactly one case here.
const std::vector<ClassCase>& ClassCases() {
    static const std::vector<ClassCase> cases = {
        {1, true, "Cannot extract file - newer version required", [] { throw EAzZipVersion(); }, nullptr},
        {2, true, "Cannot extract file - unsupported compression method", [] { throw EAzZipInvalidMethod(); }, nullptr},
        {3, true, "Cannot extract file - no extraction support provided", [] { throw EAzZipNoExtraction(); }, nullptr},
        {4, true, "Cannot extract file - invalid password", [] { throw EAzZipInvalidPassword(); }, nullptr},
        {5, true, "Cannot insert file - no insertion support provided", [] { throw EAzZipNoInsertion(); }, nullptr},
        {6, true, "Invalid Reduce Factor", [] { throw EAzZipInvalidFactor(); }, nullptr},
        {7, false, "Cannot insert file - duplicates stored name", [] { throw EAzDuplicateName(); }, nullptr},
        {8, true, "Cannot insert file - unsupported compression method", [] { throw EAzZipUnsupported(); }, nullptr},
        {9, false, "Process aborted by user", [] { throw EAzUserAbort(); }, nullptr},
        {10, false, "Archive is busy - cannot process new requests", [] { throw EAzArchiveBusy(); }, nullptr},
        {13, true, "Spanned archives must be opened as file streams", [] { throw EAzZipBadSpanStream(); }, nullptr},
        {15, true, "Cannot update an existing spanned disk set", [] { throw EAzZipSpanOverwrite(); }, nullptr},
        {18, true, "Stream write error", [] { throw EAzZipStreamFull(); }, nullptr},
        {19, false, "Directory does not exist", [] { throw EAzNoSuchDirectory(); }, nullptr},
        {20, true, "Cannot inflate block", [] { throw EAzZipInflateBlock(); }, nullptr},
        {21, false, "Cannot truncate this type of stream", [] { throw EAzBadStream(); }, nullptr},
        {22, true, "Error truncating Zip File", [] { throw EAzZipTruncate(); }, nullptr},
        {23, true, "Failed CRC Check", [] { throw EAzZipBadCRC(); }, nullptr},
        {24, true, "Stub must be an executable", [] { throw EAzZipInvalidStub(); }, nullptr},
        {25, false, "File not found", [] { throw EAzFileNotFound(); }, nullptr},
        {26, true, "Invalid Local File Header entry", [] { throw EAzZipInvalidLFH(); }, nullptr},
        {27, false, "Archive does not exist - FileName is blank", [] { throw EAzNoArchive(); }, nullptr},
        {28, true, "Invalid file - not a PKZip file", [] { throw EAzZipInvalid(); }, nullptr},
        {29, true, "Error reading archive", [] { throw EAzReadError(); }, nullptr},
        {30, true, "Invalid archive item index", [] { throw EAzInvalidIndex(); }, nullptr},
        {31, false, "Invalid archive size threshold", [] { throw EAzInvalidSpanningThreshold(); }, nullptr},
        {40, true, "BBS: request to read too many bytes [%d]", [] { throw EAzBBSReadTooManyBytes(12); },
         "BBS: request to read too many bytes [12]"},
        {41, true, "BBS: New position is outside the buffer", [] { throw EAzBBSSeekOutsideBuffer(); }, nullptr},
        {42, true, "BBS: Invalid Origin value", [] { throw EAzBBSInvalidOrigin(); }, nullptr},
        {43, true, "BBS: request to write too many bytes [%d]", [] { throw EAzBBSWriteTooManyBytes(-3); },
         "BBS: request to write too many bytes [-3]"},
        {200, true, "VMS: request to read too many bytes [%d]", [] { throw EAzVMSReadTooManyBytes(65536); },
         "VMS: request to read too many bytes [65536]"},
        {201, true, "VMS: invalid origin %d, should be 0, 1, 2", [] { throw EAzVMSInvalidOrigin(7); },
         "VMS: invalid origin 7, should be 0, 1, 2"},
        {202, true, "VMS: Cannot open swap file %s", [] { throw EAzVMSErrorOpenSwap("C:\\TEMP\\VMS1.tmp"); },
         "VMS: Cannot open swap file C:\\TEMP\\VMS1.tmp"},
        {203, true, "VMS: Failed to seek in swap file %s", [] { throw EAzVMSSeekFail("y"); },
         "VMS: Failed to seek in swap file y"},
        {204, true, "VMS: Failed to read %d bytes from swap file %s",
         [] { throw EAzVMSReadFail(4096, "C:\\TEMP\\VMS1A.tmp"); },
         "VMS: Failed to read 4096 bytes from swap file C:\\TEMP\\VMS1A.tmp"},
        // A file name holding marks is put in as text, not read for marks.
        {205, true, "VMS: Failed to write %d bytes to swap file %s", [] { throw EAzVMSWriteFail(4096, "a%sb%d"); },
         "VMS: Failed to write 4096 bytes to swap file a%sb%d"},
        {206, true, "VMS: request to write too many bytes [%d]", [] { throw EAzVMSWriteTooManyBytes(0); },
         "VMS: request to write too many bytes [0]"},
    };
    return cases;
}

// Reads four bytes as little-endian: the bytes 01 02 03 04 give 0x04030201.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Appends v low byte first, the inverse of U32.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A table in the resource's layout, made here by hand.
std::vector<uint8_t> MakeTable(const std::vector<std::pair<int32_t, std::string>>& entries) {
    // The layout is a 4-byte mark and a 4-byte count, then 12 bytes per entry (code, byte offset
    // of the text, length in 16-bit units), then the texts.
    std::vector<uint8_t> b = {'S', 'T', 'R', '0'};
    PutU32(b, static_cast<uint32_t>(entries.size()));
    // The first text starts just past the entries. With two entries that is 8 + 24 = 32.
    uint32_t offset = 8 + 12 * static_cast<uint32_t>(entries.size());
    for (const auto& e : entries) {
        PutU32(b, static_cast<uint32_t>(e.first));
        PutU32(b, offset);
        PutU32(b, static_cast<uint32_t>(e.second.size()));
        // The offset advances two bytes per character. "abc" at 32 puts the next text at 38.
        offset += 2 * static_cast<uint32_t>(e.second.size());
    }
    for (const auto& e : entries)
        for (char c : e.second) {
            // Each char becomes a low byte and a zero high byte, so only ASCII texts come back
            // unchanged.
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(0);
        }
    return b;
}

}  // namespace

TEST(AzExcept, ProgramTableHoldsTheTextsInItsFormat) {
    // Read the resource by its own route, not through the engine's reader.
    HRSRC found = FindResourceA(nullptr, "AB_STRINGS_ENGLISH", RT_RCDATA);
    ASSERT_NE(found, nullptr);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    const uint32_t size = SizeofResource(nullptr, found);
    ASSERT_NE(data, nullptr);
    // The mark and the count must both be present before the count is read.
    ASSERT_GE(size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "STR0");
    const uint32_t count = U32(data + 4);
    // Ties the resource to the case list: an extra or a missing code fails here.
    ASSERT_EQ(count, ClassCases().size());
    const uint32_t textsStart = 8 + 12 * count;
    // The entry array must fit inside the resource before any entry is read.
    ASSERT_LE(textsStart, size);

    std::map<int32_t, std::string> texts;
    uint32_t expectedOffset = textsStart;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + 8 + 12 * i;
        const int32_t code = static_cast<int32_t>(U32(entry));
        const uint32_t offset = U32(entry + 4);
        const uint32_t length = U32(entry + 8);
        // The texts follow the entries one after another, in entry order.
        EXPECT_EQ(offset, expectedOffset) << "code " << code;
        // Widened to 64 bits so that offset plus twice the length cannot wrap past 4 GB and pass
        // falsely.
        ASSERT_LE(uint64_t{offset} + 2 * uint64_t{length}, size) << "code " << code;
        std::string text;
        for (uint32_t c = 0; c < length; ++c) {
            const uint16_t unit = static_cast<uint16_t>(data[offset + 2 * c] | data[offset + 2 * c + 1] << 8);
            // Every unit must be below 0x80, so narrowing it to char keeps the text exactly.
            ASSERT_LT(unit, 0x80u) << "code " << code;
            text += static_cast<char>(unit);
        }
        // emplace returns false for a code already seen, which flags a duplicate entry.
        EXPECT_TRUE(texts.emplace(code, text).second) << "code " << code << " twice";
        expectedOffset = offset + 2 * length;
    }
    // No bytes may follow the last text.
    EXPECT_EQ(expectedOffset, size);

    for (const ClassCase& c : ClassCases()) {
        auto it = texts.find(c.Code);
        ASSERT_NE(it, texts.end()) << "code " << c.Code;
        EXPECT_EQ(it->second, c.TableText);
    }
    // The engine's own reader must see the same number of entries.
    EXPECT_EQ(TAzMessageTable::Engine().Count(), count);
}

TEST(AzExcept, EachClassHasItsCodeAndText) {
    for (const ClassCase& c : ClassCases()) {
        try {
            c.Raise();
            // Reached only if Raise returned without throwing.
            ADD_FAILURE() << "code " << c.Code << " not raised";
        } catch (const EAzException& e) {
            EXPECT_EQ(e.ErrorCode, c.Code);
            // A case with arguments expects the formatted message; otherwise it expects the
            // table's text as it stands.
            EXPECT_EQ(e.Message(), c.Message ? c.Message : c.TableText) << "code " << c.Code;
            EXPECT_EQ(dynamic_cast<const EAzZipException*>(&e) != nullptr, c.ZipBranch) << "code " << c.Code;
        }
    }
    // A base exception built from text alone keeps that text and has code 0, with no table lookup.
    const EAzException direct("Path not found");
    EXPECT_EQ(direct.ErrorCode, 0);
    EXPECT_EQ(direct.Message(), "Path not found");
}

TEST(AzExcept, DamagedOrMissingTableGivesNoText) {
    // Every damage below must make both lookups fail, so the reader must reject the whole table
    // rather than single entries.
    const std::vector<uint8_t> good = MakeTable({{3, "abc"}, {40, "n [%d]"}});
    struct Case { const char* What; std::function<void(std::vector<uint8_t>&)> Damage; };
    const Case cases[] = {
        {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(7); }},
        {"another mark", [](std::vector<uint8_t>& b) { b[3] = '1'; }},
        {"count beyond the entries", [](std::vector<uint8_t>& b) { b[4] = 200; }},
        {"cut inside the entries", [](std::vector<uint8_t>& b) { b.resize(8 + 12 + 6); }},
        {"offset into the entries", [](std::vector<uint8_t>& b) { b[8 + 4] = 8; b[8 + 12 + 4] = 8; }},
        {"length past the end", [](std::vector<uint8_t>& b) { b[8 + 8] = 0xFF; b[8 + 12 + 8] = 0xFF; }},
        {"offset near 4 GB", [](std::vector<uint8_t>& b) {
             // Sets the top three bytes of both offsets to 0xFF, giving 0xFFFFFF20 and 0xFFFFFF26,
             // where offset plus length would wrap around 32 bits.
             for (int i : {8 + 4, 8 + 12 + 4}) b[i + 1] = b[i + 2] = b[i + 3] = 0xFF;
         }},
    };
    String text;
    const TAzMessageTable whole(good.data(), static_cast<uint32_t>(good.size()));
    ASSERT_TRUE(whole.Find(40, text));
    EXPECT_EQ(text, "n [%d]");
    ASSERT_TRUE(whole.Find(3, text));
    EXPECT_EQ(text, "abc");
    // A code the table lacks gives false, even though the table is sound.
    EXPECT_FALSE(whole.Find(4, text));
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damages never add up.
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        const TAzMessageTable table(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_FALSE(table.Find(3, text)) << c.What;
        EXPECT_FALSE(table.Find(40, text)) << c.What;
    }
    // A module without the resource gives an empty table.
    EXPECT_EQ(TAzMessageTable::FromModule(GetModuleHandleA("kernel32.dll")).Count(), 0u);
    // Null data gives an empty table, whatever size is passed.
    EXPECT_EQ(TAzMessageTable(nullptr, 100).Count(), 0u);
    // A code the table does not hold still names the failure.
    EXPECT_EQ(AzLoadStr(11), "Archive engine error 11 (message text missing)");
}

TEST(AzExcept, ConvertExceptionMapsKindsToClassAndCode) {
    // Class is the expected error class and Code is the expected code that AzConvertException must
    // report.
    struct Case { std::function<void()> Raise; TAzErrorClass Class; int32_t Code; };
    const Case cases[] = {
        {[] { throw EAzZipBadCRC(); }, ecEngine, 23},
        {[] { throw EAzException("Path not found"); }, ecEngine, 0},
        {[] { throw EInOutError("io", 112); }, ecInOutError, 112},
        {[] { throw EReadError(); }, ecFilerError, 0},
        {[] { throw EFOpenError("open"); }, ecFileOpenError, 0},
        {[] { throw EFCreateError("create"); }, ecFileCreateError, 0},
        {[] { throw Exception("plain"); }, ecOther, 0},
        {[] { throw std::bad_alloc(); }, ecOther, 0},
    };
    for (const Case& c : cases) {
        try {
            c.Raise();
            FAIL();
        } catch (const std::exception& e) {
            // Both are preset to values no case expects, so a converter that leaves an output
            // untouched fails.
            TAzErrorClass cls = ecCabError;
            int32_t code = -1;
            AzConvertException(e, cls, code);
            EXPECT_EQ(cls, c.Class) << e.what();
            EXPECT_EQ(code, c.Code) << e.what();
        }
    }
}
