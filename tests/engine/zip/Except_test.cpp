#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "engine/zip/AzExcept.h"

TEST(AzExcept, PlaceholdersTakeTheArgumentsInOrder) {
    EAzVMSReadFail read(4096, "C:\\TEMP\\VMS1A.tmp");
    EXPECT_EQ(read.Message(), "VMS: Failed to read 4096 bytes from swap file C:\\TEMP\\VMS1A.tmp");
    EXPECT_EQ(read.ErrorCode, 204);
    EAzVMSInvalidOrigin origin(7);
    EXPECT_EQ(origin.Message(), "VMS: invalid origin 7, should be 0, 1, 2");
    EXPECT_EQ(origin.ErrorCode, 201);
    // A file name holding a percent sign is taken as text, not as a mark.
    EXPECT_EQ(EAzVMSWriteFail(4096, "a%sb%d").Message(), "VMS: Failed to write 4096 bytes to swap file a%sb%d");
    EXPECT_EQ(EAzBBSReadTooManyBytes(12).Message(), "BBS: request to read too many bytes [12]");
}

TEST(AzExcept, EachClassHasItsCodeAndText) {
    struct Case { EAzException E; int32_t Code; const char* Text; };
    const Case cases[] = {
        {EAzZipVersion(), 1, "Cannot extract file - newer version required"},
        {EAzZipNoExtraction(), 3, "Cannot extract file - no extraction support provided"},
        {EAzZipNoInsertion(), 5, "Cannot insert file - no insertion support provided"},
        {EAzUserAbort(), 9, "Process aborted by user"},
        {EAzZipStreamFull(), 18, "Stream write error"},
        {EAzNoSuchDirectory(), 19, "Directory does not exist"},
        {EAzZipInflateBlock(), 20, "Cannot inflate block"},
        {EAzZipBadCRC(), 23, "Failed CRC Check"},
        {EAzFileNotFound(), 25, "File not found"},
        {EAzNoArchive(), 27, "Archive does not exist - FileName is blank"},
        {EAzZipInvalid(), 28, "Invalid file - not a PKZip file"},
        {EAzReadError(), 29, "Error reading archive"},
        {EAzVMSErrorOpenSwap("x"), 202, "VMS: Cannot open swap file x"},
        {EAzVMSSeekFail("y"), 203, "VMS: Failed to seek in swap file y"},
        {EAzException("Path not found"), 0, "Path not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.E.ErrorCode, c.Code) << c.Text;
        EXPECT_EQ(c.E.Message(), c.Text);
    }
    EXPECT_EQ(AzLoadStr(AzLogExtracted), " extracted ");
}

TEST(AzExcept, ConvertExceptionMapsKindsToClassAndCode) {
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
            TAzErrorClass cls = ecCabError;
            int32_t code = -1;
            AzConvertException(e, cls, code);
            EXPECT_EQ(cls, c.Class) << e.what();
            EXPECT_EQ(code, c.Code) << e.what();
        }
    }
}
