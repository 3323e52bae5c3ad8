/*
 * Turns the FindFirst/FindNext search into lists of full paths. CFileSearch keeps the files that
 * match a mask, with each file's time and size in a vector in the same order. CFolderSearch keeps
 * the subfolders, leaving out "." and "..". Each path is the folder text joined straight to the
 * found name, so the folder must end with a backslash.
 */
#include "model/Filesearch.h"

#include <windows.h>

#include "platform/FileSearch.h"

CFileSearch::CFileSearch(const String& folder) { Search(folder, "*.*"); }

CFileSearch::CFileSearch(const String& folder, const String& mask) { Search(folder, mask); }

void CFileSearch::Search(const String& folder, const String& mask) {
    // Clearing both lists keeps Entries and FInfo index for index when a search runs again.
    Entries.Clear();
    FInfo.clear();
    TSearchRec rec;
    if (FindFirst(folder + mask, faAnyFile, rec) != 0) return;
    do {
        // A continue in a do-while still evaluates FindNext, so skipping a directory still moves
        // the search on.
        if (rec.Attr & faDirectory) continue;
        Entries.Add(folder + rec.Name);
        FInfo.push_back(Info{rec.Time, rec.Size});
    } while (FindNext(rec) == 0);
    FindClose(rec);
}

CFolderSearch::CFolderSearch(const String& folder) {
    TSearchRec rec;
    if (FindFirst(folder + "*.*", faAnyFile, rec) != 0) return;
    do {
        if ((rec.Attr & faDirectory) && rec.Name != "." && rec.Name != "..") Entries.Add(folder + rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
}

bool HasSubFolders(const String& folder) {
    TSearchRec rec;
    if (FindFirst(folder + "*.*", faAnyFile, rec) != 0) return false;
    bool found = false;
    do {
        // Once found is true the loop condition stops before FindNext, so found leaves the loop
        // still true.
        found = (rec.Attr & faDirectory) && rec.Name != "." && rec.Name != "..";
    } while (!found && FindNext(rec) == 0);
    FindClose(rec);
    return found;
}

bool GetFolderIdentity(const String& folder, uint64_t& volume, uint64_t& fileId) {
    // Access 0 asks only for metadata, and FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA
    // open a folder at all.
    HANDLE h = CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return false;
    volume = info.dwVolumeSerialNumber;
    // For example, high 1 and low 2 give 0x100000002.
    fileId = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}
