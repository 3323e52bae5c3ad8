#include "engine/zip/AzExcept.h"

#include <initializer_list>

namespace {

struct MessageEntry {
    int32_t Code;
    const char* Text;
};

// The engine's message table (English). Only the texts this engine can show
// are held; spanning prompts, cabinet and dialog captions are never shown.
const MessageEntry kMessages[] = {
    {1, "Cannot extract file - newer version required"},
    {2, "Cannot extract file - unsupported compression method"},
    {3, "Cannot extract file - no extraction support provided"},
    {4, "Cannot extract file - invalid password"},
    {5, "Cannot insert file - no insertion support provided"},
    {6, "Invalid Reduce Factor"},
    {7, "Cannot insert file - duplicates stored name"},
    {8, "Cannot insert file - unsupported compression method"},
    {9, "Process aborted by user"},
    {10, "Archive is busy - cannot process new requests"},
    {13, "Spanned archives must be opened as file streams"},
    {15, "Cannot update an existing spanned disk set"},
    {18, "Stream write error"},
    {19, "Directory does not exist"},
    {20, "Cannot inflate block"},
    {21, "Cannot truncate this type of stream"},
    {22, "Error truncating Zip File"},
    {23, "Failed CRC Check"},
    {24, "Stub must be an executable"},
    {25, "File not found"},
    {26, "Invalid Local File Header entry"},
    {27, "Archive does not exist - FileName is blank"},
    {28, "Invalid file - not a PKZip file"},
    {29, "Error reading archive"},
    {30, "Invalid archive item index"},
    {31, "Invalid archive size threshold"},
    {40, "BBS: request to read too many bytes [%d]"},
    {41, "BBS: New position is outside the buffer"},
    {42, "BBS: Invalid Origin value"},
    {43, "BBS: request to write too many bytes [%d]"},
    {200, "VMS: request to read too many bytes [%d]"},
    {201, "VMS: invalid origin %d, should be 0, 1, 2"},
    {202, "VMS: Cannot open swap file %s"},
    {203, "VMS: Failed to seek in swap file %s"},
    {204, "VMS: Failed to read %d bytes from swap file %s"},
    {205, "VMS: Failed to write %d bytes to swap file %s"},
    {206, "VMS: request to write too many bytes [%d]"},
    {310, " added "},
    {311, " deleted "},
    {312, " extracted "},
    {313, " freshened "},
    {314, " moved "},
    {315, " replaced "},
    {316, " logging "},
};

// One argument of a message: an integer for %d or a text for %s.
struct Arg {
    bool IsText;
    int32_t Number;
    String Text;
};
Arg Num(int32_t n) { return {false, n, String()}; }
Arg Txt(const String& s) { return {true, 0, s}; }

// Puts the arguments, in order, in place of the text's %d and %s marks.
// The texts are ours, so no printf is run on anything outside.
String FormatMessage(int32_t code, std::initializer_list<Arg> args) {
    const String text = AzLoadStr(code);
    String out;
    auto next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's') &&
            next != args.end()) {
            out += next->IsText ? next->Text : IntToStr(next->Number);
            ++next;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

String AzLoadStr(int32_t code) {
    for (const auto& m : kMessages)
        if (m.Code == code) return m.Text;
    return String();
}

#define QV_AZ_ERROR_BODY(Name, Parent, Code) \
    Name::Name() : Parent(Code, AzLoadStr(Code)) {}
QV_AZ_ERROR_BODY(EAzZipVersion, EAzZipException, 1)
QV_AZ_ERROR_BODY(EAzZipInvalidMethod, EAzZipException, 2)
QV_AZ_ERROR_BODY(EAzZipNoExtraction, EAzZipException, 3)
QV_AZ_ERROR_BODY(EAzZipInvalidPassword, EAzZipException, 4)
QV_AZ_ERROR_BODY(EAzZipNoInsertion, EAzZipException, 5)
QV_AZ_ERROR_BODY(EAzZipInvalidFactor, EAzZipException, 6)
QV_AZ_ERROR_BODY(EAzDuplicateName, EAzException, 7)
QV_AZ_ERROR_BODY(EAzZipUnsupported, EAzZipException, 8)
QV_AZ_ERROR_BODY(EAzUserAbort, EAzException, 9)
QV_AZ_ERROR_BODY(EAzArchiveBusy, EAzException, 10)
QV_AZ_ERROR_BODY(EAzZipBadSpanStream, EAzZipException, 13)
QV_AZ_ERROR_BODY(EAzZipSpanOverwrite, EAzZipException, 15)
QV_AZ_ERROR_BODY(EAzZipStreamFull, EAzZipException, 18)
QV_AZ_ERROR_BODY(EAzNoSuchDirectory, EAzException, 19)
QV_AZ_ERROR_BODY(EAzZipInflateBlock, EAzZipException, 20)
QV_AZ_ERROR_BODY(EAzBadStream, EAzException, 21)
QV_AZ_ERROR_BODY(EAzZipTruncate, EAzZipException, 22)
QV_AZ_ERROR_BODY(EAzZipBadCRC, EAzZipException, 23)
QV_AZ_ERROR_BODY(EAzZipInvalidStub, EAzZipException, 24)
QV_AZ_ERROR_BODY(EAzFileNotFound, EAzException, 25)
QV_AZ_ERROR_BODY(EAzZipInvalidLFH, EAzZipException, 26)
QV_AZ_ERROR_BODY(EAzNoArchive, EAzException, 27)
QV_AZ_ERROR_BODY(EAzZipInvalid, EAzZipException, 28)
QV_AZ_ERROR_BODY(EAzReadError, EAzZipException, 29)
QV_AZ_ERROR_BODY(EAzInvalidIndex, EAzZipException, 30)
QV_AZ_ERROR_BODY(EAzInvalidSpanningThreshold, EAzException, 31)
QV_AZ_ERROR_BODY(EAzBBSSeekOutsideBuffer, EAzZipException, 41)
QV_AZ_ERROR_BODY(EAzBBSInvalidOrigin, EAzZipException, 42)
#undef QV_AZ_ERROR_BODY

EAzBBSReadTooManyBytes::EAzBBSReadTooManyBytes(int32_t count)
    : EAzZipException(40, FormatMessage(40, {Num(count)})) {}
EAzBBSWriteTooManyBytes::EAzBBSWriteTooManyBytes(int32_t count)
    : EAzZipException(43, FormatMessage(43, {Num(count)})) {}
EAzVMSReadTooManyBytes::EAzVMSReadTooManyBytes(int32_t count)
    : EAzZipException(200, FormatMessage(200, {Num(count)})) {}
EAzVMSInvalidOrigin::EAzVMSInvalidOrigin(int32_t origin)
    : EAzZipException(201, FormatMessage(201, {Num(origin)})) {}
EAzVMSErrorOpenSwap::EAzVMSErrorOpenSwap(const String& fileName)
    : EAzZipException(202, FormatMessage(202, {Txt(fileName)})) {}
EAzVMSSeekFail::EAzVMSSeekFail(const String& fileName)
    : EAzZipException(203, FormatMessage(203, {Txt(fileName)})) {}
EAzVMSReadFail::EAzVMSReadFail(int32_t count, const String& fileName)
    : EAzZipException(204, FormatMessage(204, {Num(count), Txt(fileName)})) {}
EAzVMSWriteFail::EAzVMSWriteFail(int32_t count, const String& fileName)
    : EAzZipException(205, FormatMessage(205, {Num(count), Txt(fileName)})) {}
EAzVMSWriteTooManyBytes::EAzVMSWriteTooManyBytes(int32_t count)
    : EAzZipException(206, FormatMessage(206, {Num(count)})) {}

void AzConvertException(const std::exception& e, TAzErrorClass& errorClass, int32_t& errorCode) {
    errorClass = ecOther;
    errorCode = 0;
    if (auto* az = dynamic_cast<const EAzException*>(&e)) {
        errorClass = ecEngine;
        errorCode = az->ErrorCode;
    } else if (auto* io = dynamic_cast<const EInOutError*>(&e)) {
        errorClass = ecInOutError;
        errorCode = io->ErrorCode;
    } else if (dynamic_cast<const EFilerError*>(&e)) {
        errorClass = ecFilerError;
    } else if (dynamic_cast<const EFOpenError*>(&e)) {
        errorClass = ecFileOpenError;
    } else if (dynamic_cast<const EFCreateError*>(&e)) {
        errorClass = ecFileCreateError;
    }
}
