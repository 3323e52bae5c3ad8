// Directory search as the class library gives it: name, attributes, 32-bit
// size and the local DOS packed date-time of each entry.
//
// Names come in the ANSI code page. A character the page lacks stands as "?",
// never as a look-alike: an "a" with a macron shown as a plain "a" would name
// another file.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

enum : int32_t {
    faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08,
    faDirectory = 0x10, faArchive = 0x20, faAnyFile = 0x3F,
};

struct TSearchRec {
    int32_t Time = 0;       // local DOS date-time (date in the high 16 bits)
    int32_t Size = 0;       // low 32 bits of the size
    int64_t Size64 = 0;
    int32_t Attr = 0;
    uint32_t FindAttr = 0;  // every attribute the system reported (reparse point etc.)
    String Name;            // see NameOutsideCodePage
    // internal
    int32_t ExcludeAttr = 0;
    void* FindHandle = nullptr;
};

// Entries with a hidden, system or directory attribute are listed only when
// attr includes it; plain files always are. 0 on success, else the system's
// error code (FindClose is then not needed).
int32_t FindFirst(const String& path, int32_t attr, TSearchRec& rec);
int32_t FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// No file name holds a "?": a name or path with one is what the search gave for
// characters outside the ANSI code page, and names no file the program can open
// or keep.
constexpr char OutsideCodePageMark = '?';
inline bool NameOutsideCodePage(const String& nameOrPath) {
    return nameOrPath.find(OutsideCodePageMark) != String::npos;
}

// Helpers for the DOS packed date-time.
// A time before 1980 or after 2107 takes the nearest one the form can hold
// (1980-01-01 00:00:00, 2107-12-31 23:59:58), as zip tools do.
int32_t FileTimeToDosTime(uint64_t utcFileTime);
constexpr int32_t DosTimeFirst = 0x00210000;
constexpr int32_t DosTimeLast = static_cast<int32_t>(0xFF9FBF7Du);
