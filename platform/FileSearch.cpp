#include "platform/FileSearch.h"

#include <windows.h>

#include <string>

int32_t FileTimeToDosTime(uint64_t utcFileTime) {
    FILETIME utc, local;
    utc.dwLowDateTime = static_cast<DWORD>(utcFileTime);
    utc.dwHighDateTime = static_cast<DWORD>(utcFileTime >> 32);
    WORD date = 0, time = 0;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&utc, &local)) return utcFileTime < (1ull << 62) ? DosTimeFirst : DosTimeLast;
    if (!FileTimeToSystemTime(&local, &st) || st.wYear > 2107) return DosTimeLast;
    if (st.wYear < 1980) return DosTimeFirst;
    if (!FileTimeToDosDateTime(&local, &date, &time)) return DosTimeFirst;
    return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

// The wide name in the ANSI code page. Without WC_NO_BEST_FIT_CHARS the system
// writes a look-alike for a character the page lacks, as the ANSI search does.
static String ToAnsiName(const wchar_t* wide) {
    const UINT cp = GetACP();
    // UTF-8 holds every character; it refuses the flag and the default character.
    const bool utf8 = cp == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char markText[] = {OutsideCodePageMark, '\0'};
    const char* mark = utf8 ? nullptr : markText;
    // A found name is at most MAX_PATH wide characters, and no code page needs more than
    // three bytes for one of them.
    char buf[MAX_PATH * 4];
    const int n = WideCharToMultiByte(cp, flags, wide, -1, buf, sizeof buf, mark, nullptr);
    return n > 0 ? String(buf, static_cast<size_t>(n - 1)) : String(1, OutsideCodePageMark);
}

static bool Fill(TSearchRec& rec, const WIN32_FIND_DATAW& fd) {
    int32_t attr = static_cast<int32_t>(fd.dwFileAttributes) & faAnyFile;
    if (attr & rec.ExcludeAttr) return false;
    uint64_t ft = (static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime;
    rec.Time = FileTimeToDosTime(ft);
    rec.Size64 = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    rec.Size = static_cast<int32_t>(fd.nFileSizeLow);
    rec.Attr = attr;
    rec.FindAttr = static_cast<uint32_t>(fd.dwFileAttributes);
    rec.Name = ToAnsiName(fd.cFileName);
    return true;
}

static int32_t Advance(TSearchRec& rec) {
    WIN32_FIND_DATAW fd;
    while (FindNextFileW(static_cast<HANDLE>(rec.FindHandle), &fd))
        if (Fill(rec, fd)) return 0;
    return static_cast<int32_t>(GetLastError());
}

// The wide search, so that each name is converted here, without look-alikes.
int32_t FindFirst(const String& path, int32_t attr, TSearchRec& rec) {
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    rec.FindHandle = nullptr;
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (wideLength <= 0) return static_cast<int32_t>(GetLastError());
    std::wstring widePath(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &widePath[0], wideLength);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(widePath.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return static_cast<int32_t>(GetLastError());
    rec.FindHandle = h;
    if (Fill(rec, fd)) return 0;
    int32_t r = Advance(rec);
    if (r != 0) FindClose(rec);
    return r;
}

int32_t FindNext(TSearchRec& rec) {
    if (!rec.FindHandle) return ERROR_NO_MORE_FILES;
    return Advance(rec);
}

void FindClose(TSearchRec& rec) {
    if (rec.FindHandle) {
        ::FindClose(static_cast<HANDLE>(rec.FindHandle));
        rec.FindHandle = nullptr;
    }
}
