/*
 * Builds the text of each engine exception from the message table and maps any exception to an
 * error class and code. Fixed-text classes get their constructors from one macro. That macro
 * passes the same number as both ErrorCode and the lookup key. Classes whose text takes values run
 * it through FillPlaceholders. AzLoadStr is the single lookup point and falls back to a text
 * naming the code. AzConvertException goes the other way and is used when an item failure is
 * reported.
 */
#include "engine/zip/AzExcept.h"

#include <initializer_list>

#include "engine/zip/AzMessageTable.h"

namespace {

// One argument of a message: an integer for %d or a text for %s.
struct Arg {
    // Selects which of Number or Text is used; the other field is ignored.
    bool IsText;
    int32_t Number;
    String Text;
};
Arg Num(int32_t n) { return {false, n, String()}; }
Arg Txt(const String& s) { return {true, 0, s}; }

// Puts the arguments, in order, in place of the text's %d and %s marks.
// The texts are ours, so no printf is run on anything outside.
String FillPlaceholders(int32_t code, std::initializer_list<Arg> args) {
    // A code missing from the table yields the fallback text, which has no marks, so the arguments
    // are dropped.
    const String text = AzLoadStr(code);
    String out;
    auto next = args.begin();
    // Example: a text "wrote %d of %s" with {Num(5), Txt("a.zip")} gives "wrote 5 of a.zip". A
    // final '%', a '%' before another letter, or a mark met after the arguments run out is copied
    // unchanged, and leftover arguments are ignored.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 'd' || text[i + 1] == 's') &&
            next != args.end()) {
            out += next->IsText ? next->Text : IntToStr(next->Number);
            ++next;
            // Skips the mark's letter so it is not copied into the output.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// For a code such as 99 absent from the table, the result is "Archive engine error 99 (message
// text missing)".
String AzLoadStr(int32_t code) {
    String text;
    if (TAzMessageTable::Engine().Find(code, text)) return text;
    // A table left out of a build must still say which failure this was.
    return "Archive engine error " + IntToStr(code) + " (message text missing)";
}

// Each constructor uses Code both for ErrorCode and for the text lookup, so one class cannot carry
// a text from another code.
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
    : EAzZipException(40, FillPlaceholders(40, {Num(count)})) {}
EAzBBSWriteTooManyBytes::EAzBBSWriteTooManyBytes(int32_t count)
    : EAzZipException(43, FillPlaceholders(43, {Num(count)})) {}
EAzVMSReadTooManyBytes::EAzVMSReadTooManyBytes(int32_t count)
    : EAzZipException(200, FillPlaceholders(200, {Num(count)})) {}
EAzVMSInvalidOrigin::EAzVMSInvalidOrigin(int32_t origin)
    : EAzZipException(201, FillPlaceholders(201, {Num(origin)})) {}
EAzVMSErrorOpenSwap::EAzVMSErrorOpenSwap(const String& fileName)
    : EAzZipException(202, FillPlaceholders(202, {Txt(fileName)})) {}
EAzVMSSeekFail::EAzVMSSeekFail(const String& fileName)
    : EAzZipException(203, FillPlaceholders(203, {Txt(fileName)})) {}
EAzVMSReadFail::EAzVMSReadFail(int32_t count, const String& fileName)
    : EAzZipException(204, FillPlaceholders(204, {Num(count), Txt(fileName)})) {}
EAzVMSWriteFail::EAzVMSWriteFail(int32_t count, const String& fileName)
    : EAzZipException(205, FillPlaceholders(205, {Num(count), Txt(fileName)})) {}
EAzVMSWriteTooManyBytes::EAzVMSWriteTooManyBytes(int32_t count)
    : EAzZipException(206, FillPlaceholders(206, {Num(count)})) {}

// Starts from ecOther with code 0, which is what an unrecognised exception reports.
void AzConvertException(const std::exception& e, TAzErrorClass& errorClass, int32_t& errorCode) {
    errorClass = ecOther;
    errorCode = 0;
    // Checks run in order and the first matching type wins; an engine exception is reported as
    // ecEngine with its own ErrorCode.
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
