// Strings, the exception family, number and text conversions, file and folder
// functions: the bottom of our small class library over Win32.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

// 8-bit text in the ANSI code page; may hold NUL bytes.
using String = std::string;

class Exception : public std::exception {
public:
    explicit Exception(String message) : FMessage(std::move(message)) {}
    const String& Message() const noexcept { return FMessage; }
    void SetMessage(const String& message) { FMessage = message; }
    const char* what() const noexcept override { return FMessage.c_str(); }
private:
    String FMessage;
};

// Declares a subclass that keeps its parent's constructors.
#define QV_EXCEPTION(Name, Parent) \
    class Name : public Parent { public: using Parent::Parent; }

QV_EXCEPTION(EStreamError, Exception);
QV_EXCEPTION(EFilerError, EStreamError);
QV_EXCEPTION(EFOpenError, EStreamError);
QV_EXCEPTION(EFCreateError, EStreamError);
QV_EXCEPTION(EConvertError, Exception);
QV_EXCEPTION(EListError, Exception);
QV_EXCEPTION(EStringListError, Exception);
QV_EXCEPTION(EOutOfMemory, Exception);
QV_EXCEPTION(EInvalidOperation, Exception);
// Ends a step without a word: the standard exception display shows nothing for it (a question
// left unanswered because the program ends).
QV_EXCEPTION(EAbort, Exception);

class EReadError : public EFilerError {
public:
    EReadError() : EFilerError("Stream read error") {}
    using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
public:
    EWriteError() : EFilerError("Stream write error") {}
    using EFilerError::EFilerError;
};

// A failed operating-system call, with the system's error code.
class EOSError : public Exception {
public:
    EOSError(String message, uint32_t code) : Exception(std::move(message)), ErrorCode(code) {}
    uint32_t ErrorCode;
};

// A failed file input/output operation, with its error code.
class EInOutError : public Exception {
public:
    EInOutError(String message, int32_t code) : Exception(std::move(message)), ErrorCode(code) {}
    int32_t ErrorCode;
};

// ---- text -----------------------------------------------------------------
String IntToStr(int64_t value);
String IntToHex(uint64_t value, int digits);
int32_t StrToInt(const String& text);                 // EConvertError when not a number
int32_t StrToIntDef(const String& text, int32_t def);
bool TryStrToInt(const String& text, int32_t& value);
// Floats use the user's decimal separator, as the class library does.
char DecimalSeparator();
String FloatToStr(double value);                      // shortest text that reads back exactly
double StrToFloat(const String& text);                // EConvertError when not a number
bool TryStrToFloat(const String& text, double& value);
// Fixed-point text with the given number of decimals, at most `precision`
// significant digits, with the user's decimal separator.
String FloatToStrF(double value, int precision, int decimals);
String Trim(const String& s);
String TrimLeft(const String& s);
String TrimRight(const String& s);
String UpperCase(const String& s);   // ASCII letters only
String LowerCase(const String& s);   // ASCII letters only
// The one case-folding rule of the program, wherever text is compared
// "ignoring case": each character is mapped with the ANSI code page's
// upper-case mapping (CharUpperBuff), then the bytes are compared in order.
String AnsiUpperCase(const String& s);
String AnsiLowerCase(const String& s);
int AnsiCompareText(const String& a, const String& b);   // <0, 0, >0
bool SameText(const String& a, const String& b);
int CompareStr(const String& a, const String& b);        // exact, byte order
String StringReplaceAll(const String& s, const String& from, const String& to);
String SysErrorMessage(uint32_t code);
// "..." with the arguments of printf; for messages, not for stored data.
String Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- paths ----------------------------------------------------------------
String ExtractFilePath(const String& path);   // up to and including the last '\' or ':'
String ExtractFileDir(const String& path);    // the same without a trailing '\' (except a root)
String ExtractFileName(const String& path);
String ExtractFileExt(const String& path);    // with its dot; "" when none
String ChangeFileExt(const String& path, const String& ext);
String IncludeTrailingBackslash(const String& path);
String ExcludeTrailingBackslash(const String& path);
String ExpandFileName(const String& path);
String GetModulePath();                       // full path of the running program
String GetModuleFolder();                     // its folder with a trailing backslash
String GetTempFolder();                       // with a trailing backslash
String GetCurrentDir();
// Whether one part of a path names a device (CON, NUL, COM1, LPT with a superscript 1, ...):
// Windows opens the device whatever extension follows, and ignores blanks before the dot. The
// superscript digits are the ANSI code page's bytes 0xB9, 0xB2 and 0xB3.
bool IsDeviceName(const String& part);

// ---- files and folders ----------------------------------------------------
bool FileExists(const String& path);          // an existing file (not a folder)
bool DirectoryExists(const String& path);
bool CreateDir(const String& path);
bool RemoveDir(const String& path);
bool FileDelete(const String& path);          // (windows.h takes the name DeleteFile)
bool RenameFile(const String& from, const String& to);   // never replaces an existing file
bool FileCopy(const String& from, const String& to, bool failIfExists);
int32_t FileGetAttr(const String& path);      // -1 when it fails
bool FileSetAttr(const String& path, int32_t attr);
int32_t FileAge(const String& path);          // local DOS date-time; -1 when missing
bool FileSetDate(const String& path, int32_t dosDateTime);
int64_t FileSize64(const String& path);       // -1 when missing
// Free bytes for this user on the volume holding path; -1 when it cannot be told.
int64_t DiskFree(const String& path);
