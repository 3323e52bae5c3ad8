#include "platform/FileSearch.h"

#include <windows.h>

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

static bool Fill(TSearchRec& rec, const WIN32_FIND_DATAA& fd) {
    int32_t attr = static_cast<int32_t>(fd.dwFileAttributes) & faAnyFile;
    if (attr & rec.ExcludeAttr) return false;
    uint64_t ft = (static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime;
    rec.Time = FileTimeToDosTime(ft);
    rec.Size64 = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    rec.Size = static_cast<int32_t>(fd.nFileSizeLow);
    rec.Attr = attr;
    rec.FindAttr = static_cast<uint32_t>(fd.dwFileAttributes);
    rec.Name = fd.cFileName;
    return true;
}

static int32_t Advance(TSearchRec& rec) {
    WIN32_FIND_DATAA fd;
    while (FindNextFileA(static_cast<HANDLE>(rec.FindHandle), &fd))
        if (Fill(rec, fd)) return 0;
    return static_cast<int32_t>(GetLastError());
}

int32_t FindFirst(const String& path, int32_t attr, TSearchRec& rec) {
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        rec.FindHandle = nullptr;
        return static_cast<int32_t>(GetLastError());
    }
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
