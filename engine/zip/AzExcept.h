// The zip engine's exception family. Each class carries a numeric code and
// takes its text by that code from the engine's message table (AzMessageTable.h).
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

// The kind of failure AzConvertException reports; the shown code sets every value except
// ecCabError.
enum TAzErrorClass : uint8_t {
    ecEngine = 0, ecInOutError = 1, ecFilerError = 2, ecFileCreateError = 3,
    ecFileOpenError = 4, ecCabError = 5, ecOther = 6,
};

// Message codes of the table; the exception classes below use these.
enum : int32_t {
    // These must match codes in the message table. The exception macros use number literals rather
    // than these names, so a change here has to be mirrored by hand in both macro lists. The
    // numbering has gaps, for example 11, 12 and 14.
    AzZipVersionError = 1, AzZipInvalidMethodError = 2, AzZipNoExtractionError = 3,
    AzZipInvalidPasswordError = 4, AzZipNoInsertionError = 5, AzZipInvalidFactorError = 6,
    AzDuplicateNameError = 7, AzZipUnsupportedError = 8, AzUserAbortError = 9,
    AzArchiveBusyError = 10, AzZipBadSpanStreamError = 13, AzZipSpanOverwriteError = 15,
    AzZipStreamFullError = 18, AzNoSuchDirectoryError = 19, AzZipInflateBlockError = 20,
    AzBadStreamError = 21, AzZipTruncateError = 22, AzZipBadCRCError = 23,
    AzZipInvalidStubError = 24, AzFileNotFoundError = 25, AzZipInvalidLFHError = 26,
    AzNoArchiveError = 27, AzZipInvalidError = 28, AzReadErrorError = 29,
    AzInvalidIndexError = 30, AzInvalidSpanningThresholdError = 31,
    AzBBSReadTooManyBytesError = 40, AzBBSSeekOutsideBufferError = 41,
    AzBBSInvalidOriginError = 42, AzBBSWriteTooManyBytesError = 43,
    AzVMSReadTooManyBytesError = 200, AzVMSInvalidOriginError = 201,
    AzVMSErrorOpenSwapError = 202, AzVMSSeekFailError = 203, AzVMSReadFailError = 204,
    AzVMSWriteFailError = 205, AzVMSWriteTooManyBytesError = 206,
};

// The table's text for code; a text naming the code when the table lacks it.
String AzLoadStr(int32_t code);

// Root of the family: a handler for EAzException catches every engine error, including those not
// derived from EAzZipException.
class EAzException : public Exception {
public:
    // Text given directly, so ErrorCode stays 0 and AzConvertException reports such an exception
    // as ecEngine with code 0.
    explicit EAzException(const String& message) : Exception(message) {}
    // Public and writable; AzConvertException copies it out as the failure code.
    int32_t ErrorCode = 0;
protected:
    // The text of code, with the arguments put in its placeholders.
    EAzException(int32_t code, const String& message) : Exception(message), ErrorCode(code) {}
};

// Inherits both constructors with their access, so the protected code-and-text one stays available
// to subclasses such as EAzBBSReadTooManyBytes.
class EAzZipException : public EAzException {
public:
    using EAzException::EAzException;
};
// Among the shown classes, nothing derives from this one.
class EAzCabException : public EAzException {
public:
    using EAzException::EAzException;
};

// One class per code, each with the constructor its text needs.
#define QV_AZ_ERROR(Name, Parent, Code) \
    class Name : public Parent { public: Name(); }
// Each class gets only a no-argument constructor. QV_AZ_ERROR_BODY in AzExcept.cpp defines it and
// supplies the code and text, so the numbers in both lists have to agree.
QV_AZ_ERROR(EAzZipVersion, EAzZipException, 1);
QV_AZ_ERROR(EAzZipInvalidMethod, EAzZipException, 2);
QV_AZ_ERROR(EAzZipNoExtraction, EAzZipException, 3);
QV_AZ_ERROR(EAzZipInvalidPassword, EAzZipException, 4);
QV_AZ_ERROR(EAzZipNoInsertion, EAzZipException, 5);
QV_AZ_ERROR(EAzZipInvalidFactor, EAzZipException, 6);
// Derives from EAzException, not EAzZipException, so a handler for EAzZipException misses it. The
// same holds for codes 9, 10, 19, 21, 25, 27 and 31.
QV_AZ_ERROR(EAzDuplicateName, EAzException, 7);
QV_AZ_ERROR(EAzZipUnsupported, EAzZipException, 8);
QV_AZ_ERROR(EAzUserAbort, EAzException, 9);
QV_AZ_ERROR(EAzArchiveBusy, EAzException, 10);
QV_AZ_ERROR(EAzZipBadSpanStream, EAzZipException, 13);
QV_AZ_ERROR(EAzZipSpanOverwrite, EAzZipException, 15);
QV_AZ_ERROR(EAzZipStreamFull, EAzZipException, 18);
QV_AZ_ERROR(EAzNoSuchDirectory, EAzException, 19);
QV_AZ_ERROR(EAzZipInflateBlock, EAzZipException, 20);
QV_AZ_ERROR(EAzBadStream, EAzException, 21);
QV_AZ_ERROR(EAzZipTruncate, EAzZipException, 22);
QV_AZ_ERROR(EAzZipBadCRC, EAzZipException, 23);
QV_AZ_ERROR(EAzZipInvalidStub, EAzZipException, 24);
QV_AZ_ERROR(EAzFileNotFound, EAzException, 25);
QV_AZ_ERROR(EAzZipInvalidLFH, EAzZipException, 26);
QV_AZ_ERROR(EAzNoArchive, EAzException, 27);
QV_AZ_ERROR(EAzZipInvalid, EAzZipException, 28);
QV_AZ_ERROR(EAzReadError, EAzZipException, 29);
QV_AZ_ERROR(EAzInvalidIndex, EAzZipException, 30);
QV_AZ_ERROR(EAzInvalidSpanningThreshold, EAzException, 31);
QV_AZ_ERROR(EAzBBSSeekOutsideBuffer, EAzZipException, 41);
QV_AZ_ERROR(EAzBBSInvalidOrigin, EAzZipException, 42);
#undef QV_AZ_ERROR

// Codes 40, 43 and 200 to 206 put values into their text, so they have explicit constructors
// instead of the macro.
class EAzBBSReadTooManyBytes : public EAzZipException {
public: explicit EAzBBSReadTooManyBytes(int32_t count);
};
class EAzBBSWriteTooManyBytes : public EAzZipException {
public: explicit EAzBBSWriteTooManyBytes(int32_t count);
};
class EAzVMSReadTooManyBytes : public EAzZipException {
public: explicit EAzVMSReadTooManyBytes(int32_t count);
};
class EAzVMSInvalidOrigin : public EAzZipException {
public: explicit EAzVMSInvalidOrigin(int32_t origin);
};
class EAzVMSErrorOpenSwap : public EAzZipException {
public: explicit EAzVMSErrorOpenSwap(const String& fileName);
};
class EAzVMSSeekFail : public EAzZipException {
public: explicit EAzVMSSeekFail(const String& fileName);
};
// Takes two values: the count fills the text's first mark and the file name the second.
class EAzVMSReadFail : public EAzZipException {
public: EAzVMSReadFail(int32_t count, const String& fileName);
};
class EAzVMSWriteFail : public EAzZipException {
public: EAzVMSWriteFail(int32_t count, const String& fileName);
};
class EAzVMSWriteTooManyBytes : public EAzZipException {
public: explicit EAzVMSWriteTooManyBytes(int32_t count);
};

// Turns any exception into an error class and a code, as an item failure is reported.
void AzConvertException(const std::exception& e, TAzErrorClass& errorClass, int32_t& errorCode);
