// A native stand-in for the few Windows calls the archive reader's code
// paths compile against, so they build with clang's fuzzer and sanitizers
// on Linux. Every file, folder and system call fails or does nothing: the
// fuzz targets work on memory streams only.
#pragma once
#include <cctype>
#include <cstdint>
#include <cstring>

// Each Windows type name maps to a fixed-width type from <cstdint>, so DWORD stays 32 bits and
// ULONGLONG 64 bits on Linux just as on Windows, and BOOL is a plain int that carries TRUE or
// FALSE.
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef int32_t LONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
typedef void* HANDLE;
typedef void* HWND;
typedef void* HLOCAL;
typedef void* LPVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef int32_t LCID;

#define WINAPI
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// The handle built from -1 is all ones and differs from nullptr, so code that compares against
// this value, rather than against null, sees every file open below fail.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_HIDDEN 0x02
#define FILE_ATTRIBUTE_SYSTEM 0x04
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_ATTRIBUTE_TEMPORARY 0x100
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_WRITE_ATTRIBUTES 0x100
#define FILE_SHARE_READ 1
#define FILE_SHARE_WRITE 2
#define FILE_SHARE_DELETE 4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 1
#define MOVEFILE_WRITE_THROUGH 8
#define ERROR_ACCESS_DENIED 5
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_NO_MORE_FILES 18
#define ERROR_HANDLE_EOF 38
#define WAIT_OBJECT_0 0
#define WAIT_ABANDONED 0x80
#define WAIT_TIMEOUT 258
#define WAIT_FAILED 0xFFFFFFFFu
#define QS_ALLINPUT 0x04FF
#define MWMO_INPUTAVAILABLE 0x0004
#define PM_NOREMOVE 0
#define PM_REMOVE 1
#define PM_NOREMOVE 0
#define WM_QUIT 0x0012
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SDECIMAL 0x0E
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x1000
#define SEM_FAILCRITICALERRORS 1
#define SEM_NOOPENFILEERRORBOX 0x8000
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1

// The signed 64-bit QuadPart shares storage with a low unsigned half and a high signed half; on a
// little-endian target LowPart reads the low 32 bits of QuadPart.
typedef union {
    struct { DWORD LowPart; LONG HighPart; };
    LONGLONG QuadPart;
} LARGE_INTEGER;
typedef union {
    struct { DWORD LowPart; DWORD HighPart; };
    ULONGLONG QuadPart;
} ULARGE_INTEGER;
typedef struct { DWORD dwLowDateTime, dwHighDateTime; } FILETIME;
typedef struct { WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds; } SYSTEMTIME;
typedef struct {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow, dwReserved0, dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
} WIN32_FIND_DATAA;
typedef struct {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow, dwReserved0, dwReserved1;
    wchar_t cFileName[MAX_PATH];
    wchar_t cAlternateFileName[14];
} WIN32_FIND_DATAW;
typedef struct {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;
typedef struct { DWORD dwLowDateTime; } BY_HANDLE_FILE_INFORMATION;
typedef enum { GetFileExInfoStandard } GET_FILEEX_INFO_LEVELS;
// The structure holds one int that nothing reads, and the four section calls below do nothing with
// it, so locking code compiles and runs without ever waiting.
typedef struct { int dummy; } CRITICAL_SECTION;
typedef struct { HWND hwnd; UINT message; WPARAM wParam; LPARAM lParam; DWORD time; } MSG;

// Every failure reports error 2, which is ERROR_FILE_NOT_FOUND, and SetLastError discards its
// value, so code that maps error codes treats any failed call as a missing file.
inline DWORD GetLastError() { return 2; }
inline void SetLastError(DWORD) {}
inline BOOL CloseHandle(HANDLE) { return TRUE; }
// Every name yields INVALID_HANDLE_VALUE, and the handle-based read, write, seek, size and time
// calls return FALSE with zero counts, so any path that reaches a real file fails at its first
// call.
inline HANDLE CreateFileA(LPCSTR, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }
inline BOOL ReadFile(HANDLE, void*, DWORD, DWORD* n, void*) { if (n) *n = 0; return FALSE; }
inline BOOL WriteFile(HANDLE, const void*, DWORD, DWORD* n, void*) { if (n) *n = 0; return FALSE; }
inline BOOL SetFilePointerEx(HANDLE, LARGE_INTEGER, LARGE_INTEGER*, DWORD) { return FALSE; }
inline BOOL GetFileSizeEx(HANDLE, LARGE_INTEGER*) { return FALSE; }
inline BOOL SetEndOfFile(HANDLE) { return FALSE; }
inline BOOL FlushFileBuffers(HANDLE) { return FALSE; }
inline BOOL GetFileTime(HANDLE, FILETIME*, FILETIME*, FILETIME*) { return FALSE; }
inline BOOL SetFileTime(HANDLE, const FILETIME*, const FILETIME*, const FILETIME*) { return FALSE; }
inline BOOL DeleteFileA(LPCSTR) { return FALSE; }
inline BOOL MoveFileA(LPCSTR, LPCSTR) { return FALSE; }
inline BOOL MoveFileExA(LPCSTR, LPCSTR, DWORD) { return FALSE; }
inline BOOL CopyFileA(LPCSTR, LPCSTR, BOOL) { return FALSE; }
inline BOOL CreateDirectoryA(LPCSTR, void*) { return FALSE; }
inline BOOL RemoveDirectoryA(LPCSTR) { return FALSE; }
// INVALID_FILE_ATTRIBUTES means the name exists neither as a file nor as a folder, so existence
// checks come out false.
inline DWORD GetFileAttributesA(LPCSTR) { return INVALID_FILE_ATTRIBUTES; }
inline BOOL SetFileAttributesA(LPCSTR, DWORD) { return FALSE; }
inline BOOL GetFileAttributesExA(LPCSTR, GET_FILEEX_INFO_LEVELS, void*) { return FALSE; }
inline HANDLE FindFirstFileA(LPCSTR, WIN32_FIND_DATAA*) { return INVALID_HANDLE_VALUE; }
inline BOOL FindNextFileA(HANDLE, WIN32_FIND_DATAA*) { return FALSE; }
inline HANDLE FindFirstFileW(const wchar_t*, WIN32_FIND_DATAW*) { return INVALID_HANDLE_VALUE; }
inline BOOL FindNextFileW(HANDLE, WIN32_FIND_DATAW*) { return FALSE; }
inline BOOL FindClose(HANDLE) { return TRUE; }
inline UINT GetTempFileNameA(LPCSTR, LPCSTR, UINT, LPSTR) { return 0; }
inline DWORD GetTempPathA(DWORD, LPSTR) { return 0; }
// The name is copied unchanged when it fits. For "a.zip" with size 10, six bytes including the
// terminator are copied and 5 is returned. With size 5 nothing is written and 6 is returned, the
// room needed, because a return above size asks the caller for a larger buffer.
inline DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buf, LPSTR* part) {
    size_t n = std::strlen(name);
    if (n + 1 > size) return static_cast<DWORD>(n + 1);
    std::memcpy(buf, name, n + 1);
    if (part) *part = nullptr;
    return static_cast<DWORD>(n);
}
inline DWORD GetShortPathNameA(LPCSTR, LPSTR, DWORD) { return 0; }
inline DWORD GetCurrentDirectoryA(DWORD, LPSTR) { return 0; }
// Seventeen bytes are copied, the 16-character path plus its terminator, and 16 is returned; a
// buffer smaller than 17 receives nothing and the call returns 0.
inline DWORD GetModuleFileNameA(void*, LPSTR buf, DWORD size) {
    const char* p = "C:\\fuzz\\fuzz.exe";
    if (size < 17) return 0;
    std::memcpy(buf, p, 17);
    return 16;
}
inline BOOL GetDiskFreeSpaceA(LPCSTR, DWORD*, DWORD*, DWORD*, DWORD*) { return FALSE; }
inline BOOL GetDiskFreeSpaceExA(LPCSTR, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*) { return FALSE; }
// Every path reports DRIVE_NO_ROOT_DIR, so drive checks find no usable root.
inline UINT GetDriveTypeA(LPCSTR) { return DRIVE_NO_ROOT_DIR; }
inline UINT SetErrorMode(UINT) { return 0; }
inline DWORD GetVersion() { return 0x23F00206; }
inline DWORD GetCurrentProcessId() { return 1; }
inline DWORD GetCurrentThreadId() { return 1; }
inline ULONGLONG GetTickCount64() { return 0; }
inline DWORD GetTickCount() { return 0; }
inline void Sleep(DWORD) {}
// Local and universal times are copied across unchanged, so no time-zone shift enters the results.
inline BOOL FileTimeToLocalFileTime(const FILETIME* a, FILETIME* b) { *b = *a; return TRUE; }
inline BOOL LocalFileTimeToFileTime(const FILETIME* a, FILETIME* b) { *b = *a; return TRUE; }
// The remaining time conversions succeed with fixed results whatever they are given, so the same
// input decodes the same way on every run.
inline BOOL FileTimeToDosDateTime(const FILETIME*, WORD* d, WORD* t) { *d = 0x21; *t = 0; return TRUE; }
inline BOOL DosDateTimeToFileTime(WORD, WORD, FILETIME* f) { f->dwLowDateTime = f->dwHighDateTime = 0; return TRUE; }
inline BOOL FileTimeToSystemTime(const FILETIME*, SYSTEMTIME* s) { std::memset(s, 0, sizeof *s); return TRUE; }
inline BOOL SystemTimeToFileTime(const SYSTEMTIME*, FILETIME* f) { f->dwLowDateTime = f->dwHighDateTime = 0; return TRUE; }
inline void GetLocalTime(SYSTEMTIME* s) { std::memset(s, 0, sizeof *s); s->wYear = 2020; s->wMonth = 1; s->wDay = 1; }
inline void GetSystemTime(SYSTEMTIME* s) { GetLocalTime(s); }
inline void GetSystemTimeAsFileTime(FILETIME* f) { f->dwLowDateTime = f->dwHighDateTime = 0; }
inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION*) {}
inline void LeaveCriticalSection(CRITICAL_SECTION*) {}
// Events are null handles, yet setting them succeeds, and both waits return WAIT_OBJECT_0 at once,
// so no wait ever blocks.
inline HANDLE CreateEventA(void*, BOOL, BOOL, LPCSTR) { return nullptr; }
inline BOOL SetEvent(HANDLE) { return TRUE; }
inline BOOL ResetEvent(HANDLE) { return TRUE; }
inline DWORD WaitForSingleObject(HANDLE, DWORD) { return WAIT_OBJECT_0; }
inline DWORD MsgWaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD, DWORD) { return WAIT_OBJECT_0; }
inline DWORD MsgWaitForMultipleObjectsEx(DWORD, const HANDLE*, DWORD, DWORD, DWORD) { return WAIT_OBJECT_0; }
// No message is ever pending, so a message loop ends its pass at once and never meets WM_QUIT.
inline BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) { return FALSE; }
inline BOOL TranslateMessage(const MSG*) { return FALSE; }
inline LPARAM DispatchMessageA(const MSG*) { return 0; }
inline void PostQuitMessage(int) {}
inline HLOCAL LocalFree(HLOCAL) { return nullptr; }
inline DWORD FormatMessageA(DWORD, const void*, DWORD, DWORD, LPSTR, DWORD, void*) { return 0; }
// The decimal separator is always "." and the return is 2, its length with the terminator; a
// buffer smaller than 2 is left untouched, but 2 is still returned.
inline int GetLocaleInfoA(LCID, DWORD, LPSTR buf, int size) {
    if (size < 2) return 2;
    buf[0] = '.';
    buf[1] = 0;
    return 2;
}
// Code pages: plain ASCII rules stand in for the ANSI and OEM tables.
inline DWORD CharUpperBuffA(LPSTR s, DWORD n) {
    // Each char is cast to unsigned char before std::toupper, because passing a negative value
    // other than EOF is undefined behaviour; bytes above 127 change only if the current C locale
    // maps them.
    for (DWORD i = 0; i < n; ++i) s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return n;
}
inline DWORD CharLowerBuffA(LPSTR s, DWORD n) {
    for (DWORD i = 0; i < n; ++i) s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return n;
}
// The OEM and ANSI forms are treated as the same bytes, and memmove allows the source and
// destination to be one buffer for an in-place conversion.
inline BOOL CharToOemBuffA(LPCSTR a, LPSTR b, DWORD n) { std::memmove(b, a, n); return TRUE; }
inline BOOL OemToCharBuffA(LPCSTR a, LPSTR b, DWORD n) { std::memmove(b, a, n); return TRUE; }
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
inline UINT GetACP() { return 1252; }
#define WC_NO_BEST_FIT_CHARS 0x400
// Latin-1 both ways: enough for the reader, which never writes names.
inline int MultiByteToWideChar(UINT, DWORD, LPCSTR a, int n, wchar_t* w, int room) {
    // Each byte widens to the Latin-1 code point of equal value. With no buffer or zero room the
    // call returns n, one wide char per byte, as the size needed. Otherwise it copies min(n, room)
    // and returns that count, so n 5 with room 3 copies and returns 3.
    if (!w || room == 0) return n;
    for (int i = 0; i < n && i < room; ++i) w[i] = static_cast<unsigned char>(a[i]);
    return n < room ? n : room;
}
// Each wide char keeps only its low 8 bits, the count copied is min(n, room), and *lost is always
// set to FALSE.
inline int WideCharToMultiByte(UINT, DWORD, const wchar_t* w, int n, LPSTR a, int room, LPCSTR, BOOL* lost) {
    if (lost) *lost = FALSE;
    int i = 0;
    for (; i < n && i < room; ++i) a[i] = static_cast<char>(w[i]);
    return i;
}
// Resources: no module holds any, so the engine falls back to its plain texts.
typedef void* HMODULE;
typedef void* HRSRC;
typedef void* HGLOBAL;
// The numeric resource type 10 travels through the pointer-typed name parameter, as Windows passes
// integer resource identifiers.
#define RT_RCDATA (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(10)))
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 2
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 4
// The module lookup fails with a null handle, and resource finding, loading, locking and sizing
// return null or zero, so every resource lookup misses.
inline BOOL GetModuleHandleExA(DWORD, LPCSTR, HMODULE* m) { *m = nullptr; return FALSE; }
inline HRSRC FindResourceA(HMODULE, LPCSTR, LPCSTR) { return nullptr; }
inline HGLOBAL LoadResource(HMODULE, HRSRC) { return nullptr; }
inline LPVOID LockResource(HGLOBAL) { return nullptr; }
inline DWORD SizeofResource(HMODULE, HRSRC) { return 0; }
