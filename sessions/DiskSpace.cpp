/*
 * Measures free drive space and the total size of a folder's files in kilobytes, for the sessions'
 * reserve checks.
 */
#include "sessions/DiskSpace.h"

#include <cctype>

#include "platform/FileSearch.h"

double DriveFreeKB(const String& path) {
    if (path.empty()) return 0;
    // Only the first character is taken as the drive letter: "c:\data" gives the root "C:\".
    const String root = String(1, static_cast<char>(toupper(static_cast<unsigned char>(path[0])))) + ":\\";
    const int64_t bytes = DiskFree(root);
    return bytes < 0 ? 0 : static_cast<double>(bytes) / 1024.0;
}

double FolderSizeKB(const String& folder) {
    TSearchRec rec;
    double bytes = 0;
    if (FindFirst(folder + "\\*.*", faAnyFile, rec) == 0) {
        do {
            // Subfolder entries add their reported size; their contents are not searched.
            if (rec.Name != "." && rec.Name != "..") bytes += static_cast<double>(rec.Size64);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    return bytes / 1024.0;
}
