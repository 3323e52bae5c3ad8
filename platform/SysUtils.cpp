/*
 * Implements string, number, path and file helpers over the C library and the ANSI Win32 calls.
 * Number-to-text and text-to-number conversions both go through the user's locale decimal
 * separator, so FloatToStr output reads back through TryStrToFloat. StrToInt, StrToIntDef and the
 * float pair share one Try routine and differ only in what they do on failure. Path helpers split
 * on the last backslash or colon. File helpers report failure as false or -1 rather than throwing.
 */
#include "platform/SysUtils.h"
#include "platform/FileSearch.h"

#include <windows.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

String IntToStr(int64_t value) { return std::to_string(value); }

String IntToHex(uint64_t value, int digits) {
    char buf[32];
    // "%0*llX" pads with zeros to at least `digits` characters but never cuts: IntToHex(255, 4)
    // gives "00FF", and IntToHex(0x12345, 2) gives "12345".
    snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

// Accepts a trimmed decimal number or '$' followed by hex digits ("$FF" gives 255); on failure
// `value` is left untouched.
bool TryStrToInt(const String& text, int32_t& value) {
    String t = Trim(text);
    if (t.empty()) return false;
    const char* begin = t.c_str();
    char* end = nullptr;
    errno = 0;
    long long v;
    // The size check sends a lone "$" down the decimal path, where it fails because strtoll reads
    // nothing from it.
    if (t.size() > 1 && t[0] == '$') v = strtoll(begin + 1, &end, 16);
    else v = strtoll(begin, &end, 10);
    // The end pointer rejects trailing junk such as "12a". errno catches long long overflow, and
    // the range check rejects values strtoll accepted but int32 cannot hold, such as "3000000000".
    if (errno != 0 || end != begin + t.size() || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const String& text) {
    int32_t v;
    if (!TryStrToInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

int32_t StrToIntDef(const String& text, int32_t def) {
    int32_t v;
    return TryStrToInt(text, v) ? v : def;
}

char DecimalSeparator() {
    char buf[8] = {0};
    // Only the first character of the locale's separator string is used; '.' stands in when the
    // query fails or returns an empty string.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 0 && buf[0]) return buf[0];
    return '.';
}

String FloatToStr(double value) {
    // 15 significant digits as the class library writes them, more only when
    // needed to read the same double back.
    char buf[64];
    // %G drops trailing zeros, so 0.1+0.2 prints "0.3" at 15 and 16 digits, which reads back
    // unequal, and ends as "0.30000000000000004" at 17.
    for (int prec = 15; prec <= 17; ++prec) {
        snprintf(buf, sizeof buf, "%.*G", prec, value);
        if (strtod(buf, nullptr) == value) break;
    }
    String s = buf;
    char sep = DecimalSeparator();
    for (char& c : s) if (c == '.') c = sep;
    return s;
}

bool TryStrToFloat(const String& text, double& value) {
    String t = Trim(text);
    if (t.empty()) return false;
    char sep = DecimalSeparator();
    // This reverses FloatToStr's substitution before strtod. The isfinite check also turns away
    // overflow such as "1e999".
    for (char& c : t) if (c == sep) c = '.';
    const char* begin = t.c_str();
    char* end = nullptr;
    double v = strtod(begin, &end);
    if (end != begin + t.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double StrToFloat(const String& text) {
    double v;
    if (!TryStrToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

String FloatToStrF(double value, int precision, int decimals) {
    // One rounding, to whichever is fewer: `precision` significant digits or `decimals` places.
    int places = decimals;
    if (value != 0 && std::isfinite(value)) {
        // Counts the digits before the decimal point: 123.456 gives floor(2.09)+1 = 3, so
        // precision 5 and decimals 4 give places 2 and "123.4600". 0.00123 gives -2, allowing
        // precision+2 places.
        int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
        places = std::min(decimals, precision - magnitude);
    }
    double scale = std::pow(10.0, places);
    // Rounding happens only here; the %f below merely pads or prints to `decimals` places.
    value = std::round(value * scale) / scale;
    char buf[64];
    snprintf(buf, sizeof buf, "%.*f", decimals, value);
    String s = buf;
    char sep = DecimalSeparator();
    for (char& c : s) if (c == '.') c = sep;
    return s;
}

// Spaces and every control byte count as blank; the unsigned cast keeps bytes of 128 and above
// from counting.
static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

String TrimLeft(const String& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}
String TrimRight(const String& s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}
String Trim(const String& s) { return TrimLeft(TrimRight(s)); }

// Only ASCII letters change here; the Ansi variants below leave the mapping to CharUpperBuffA and
// CharLowerBuffA.
String UpperCase(const String& s) {
    String r = s;
    for (char& c : r) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}
String LowerCase(const String& s) {
    String r = s;
    for (char& c : r) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

String AnsiUpperCase(const String& s) {
    String r = s;
    if (!r.empty()) CharUpperBuffA(&r[0], static_cast<DWORD>(r.size()));
    return r;
}
String AnsiLowerCase(const String& s) {
    String r = s;
    if (!r.empty()) CharLowerBuffA(&r[0], static_cast<DWORD>(r.size()));
    return r;
}

int CompareStr(const String& a, const String& b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Case is ignored by upper-casing copies of both strings and comparing them bytewise, giving -1, 0
// or 1.
int AnsiCompareText(const String& a, const String& b) { return CompareStr(AnsiUpperCase(a), AnsiUpperCase(b)); }
bool SameText(const String& a, const String& b) { return a.size() == b.size() && AnsiCompareText(a, b) == 0; }

String StringReplaceAll(const String& s, const String& from, const String& to) {
    // An empty `from` would otherwise match at every position; the string comes back unchanged.
    if (from.empty()) return s;
    String r;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == String::npos) break;
        r.append(s, pos, hit - pos);
        r += to;
        // The search resumes after the match, so inserted text is never scanned again: replacing
        // "a" with "aa" in "aa" gives "aaaa".
        pos = hit + from.size();
    }
    r.append(s, pos, String::npos);
    return r;
}

String SysErrorMessage(uint32_t code) {
    char* buf = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&buf), 0, nullptr);
    // The buffer comes from FormatMessageA's own allocation and must go back through LocalFree.
    // System texts end in a line break, which TrimRight removes.
    String r = n && buf ? String(buf, n) : "System error " + IntToStr(code);
    if (buf) LocalFree(buf);
    return TrimRight(r);
}

String Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    // A null buffer only measures the output. The copy is needed because the measuring pass
    // consumes the argument list. A negative count from a format error gives an empty string.
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    String r(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // n + 1 lets vsnprintf write its terminator into the slot std::string keeps after its n
    // characters.
    if (n > 0) vsnprintf(&r[0], static_cast<size_t>(n) + 1, fmt, ap);
    va_end(ap);
    return r;
}

// ---- paths ----------------------------------------------------------------
static size_t LastDelimiter(const String& path) { return path.find_last_of("\\:"); }

String ExtractFilePath(const String& path) {
    size_t i = LastDelimiter(path);
    return i == String::npos ? String() : path.substr(0, i + 1);
}
String ExtractFileDir(const String& path) {
    size_t i = LastDelimiter(path);
    if (i == String::npos) return String();
    // The trailing backslash is dropped except after a drive colon or another backslash:
    // "C:\dir\f.txt" gives "C:\dir", but "C:\f.txt" gives "C:\".
    if (i > 0 && path[i] == '\\' && path[i - 1] != ':' && path[i - 1] != '\\') return path.substr(0, i);
    return path.substr(0, i + 1);
}
String ExtractFileName(const String& path) {
    size_t i = LastDelimiter(path);
    return i == String::npos ? path : path.substr(i + 1);
}
String ExtractFileExt(const String& path) {
    // A dot counts only after the last delimiter, so "C:\a.b\file" has no extension; a found
    // extension keeps its dot.
    size_t i = path.find_last_of(".\\:");
    return (i != String::npos && path[i] == '.') ? path.substr(i) : String();
}
String ChangeFileExt(const String& path, const String& ext) {
    size_t i = path.find_last_of(".\\:");
    // Without an extension `ext` is appended as given: ChangeFileExt("readme", ".txt") gives
    // "readme.txt".
    if (i == String::npos || path[i] != '.') return path + ext;
    return path.substr(0, i) + ext;
}
String IncludeTrailingBackslash(const String& path) {
    return (!path.empty() && path.back() == '\\') ? path : path + "\\";
}
String ExcludeTrailingBackslash(const String& path) {
    return (!path.empty() && path.back() == '\\') ? path.substr(0, path.size() - 1) : path;
}
bool IsDeviceName(const String& part) {
    // Only the part before the first dot matters, upper-cased and without trailing spaces, so
    // "nul.txt" and "CON " match NUL and CON.
    String base = UpperCase(part.substr(0, part.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : fixed)
        if (base == d) return true;
    // COM and LPT names need exactly one more character: a digit or one of the three byte values
    // listed below.
    if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
    const unsigned char c = static_cast<unsigned char>(base[3]);
    return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

String ExpandFileName(const String& path) {
    char buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    // Returns the path unchanged when the call fails or its result would not fit the buffer.
    return (n == 0 || n >= sizeof buf) ? path : String(buf, n);
}
String GetModulePath() {
    std::vector<char> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return String();
        // A result equal to the buffer size means it was cut short, so the buffer doubles and the
        // call repeats.
        if (n < buf.size()) return String(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}
String GetModuleFolder() { return ExtractFilePath(GetModulePath()); }
String GetTempFolder() {
    char buf[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buf, buf);
    // Falls back to "C:\" when the call fails or overflows; either way the result ends with one
    // backslash.
    return IncludeTrailingBackslash(n && n < sizeof buf ? String(buf, n) : String("C:\\"));
}
String GetCurrentDir() {
    char buf[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    return (n && n < sizeof buf) ? String(buf, n) : String();
}

// ---- files and folders ----------------------------------------------------
bool FileExists(const String& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // A missing path and a folder both give false here; DirectoryExists is the mirror case.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool DirectoryExists(const String& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool CreateDir(const String& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }
bool RemoveDir(const String& path) { return RemoveDirectoryA(path.c_str()) != 0; }
bool FileDelete(const String& path) { return DeleteFileA(path.c_str()) != 0; }
bool RenameFile(const String& from, const String& to) { return MoveFileA(from.c_str(), to.c_str()) != 0; }
bool FileCopy(const String& from, const String& to, bool failIfExists) {
    return CopyFileA(from.c_str(), to.c_str(), failIfExists) != 0;
}
int32_t FileGetAttr(const String& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int32_t>(a);
}
bool FileSetAttr(const String& path, int32_t attr) {
    return SetFileAttributesA(path.c_str(), static_cast<DWORD>(attr)) != 0;
}
int32_t FileAge(const String& path) {
    WIN32_FIND_DATAA fd;
    // A directory search reads the last write time without opening the file. Missing paths give
    // -1, and so do folders, checked below.
    HANDLE h = FindFirstFileA(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    FindClose(h);
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return FileTimeToDosTime((static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) |
                             fd.ftLastWriteTime.dwLowDateTime);
}
bool FileSetDate(const String& path, int32_t dosDateTime) {
    FILETIME local, utc;
    uint32_t v = static_cast<uint32_t>(dosDateTime);
    // The packed value holds the DOS date in its high 16 bits and the time in its low 16; it is
    // read as local time and converted to UTC.
    if (!DosDateTimeToFileTime(static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF), &local) ||
        !LocalFileTimeToFileTime(&local, &utc))
        return false;
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // Null creation and access times leave those untouched, so only the last write time changes.
    BOOL ok = SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    return ok != 0;
}
int64_t FileSize64(const String& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // The two 32-bit halves are combined; a missing path or a folder gives -1.
    return (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}
int64_t DiskFree(const String& path) {
    ULARGE_INTEGER avail;
    String dir = ExtractFilePath(ExpandFileName(path));
    // Uses the folder of the expanded path, or the path itself when it has none. The result is the
    // space free to the caller, or -1 on failure.
    if (dir.empty()) dir = path;
    if (!GetDiskFreeSpaceExA(dir.c_str(), &avail, nullptr, nullptr)) return -1;
    return static_cast<int64_t>(avail.QuadPart);
}
