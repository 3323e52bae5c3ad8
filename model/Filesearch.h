// Short-lived directory searches: the files of a folder that match a mask,
// and the subfolders of a folder, as full paths in search order.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Classes.h"

class CFileSearch {
public:
    explicit CFileSearch(const String& folder);                  // mask "*.*"
    CFileSearch(const String& folder, const String& mask);       // folder ends with a backslash
    void Search(const String& folder, const String& mask);
    int32_t GetCount() const { return Entries.Count(); }
    const String& GetAt(int32_t index) const { return Entries.Get(index); }
    // What the search reported with each entry: local DOS date-time and the
    // low 32 bits of the size.
    int32_t GetTime(int32_t index) const { return FInfo.at(static_cast<size_t>(index)).Time; }
    int32_t GetSize(int32_t index) const { return FInfo.at(static_cast<size_t>(index)).Size; }
private:
    struct Info { int32_t Time; int32_t Size; };
    TStringList Entries;
    std::vector<Info> FInfo;
};

class CFolderSearch {
public:
    explicit CFolderSearch(const String& folder);                // ends with a backslash
    int32_t GetCount() const { return Entries.Count(); }
    const String& GetAt(int32_t index) const { return Entries.Get(index); }
private:
    TStringList Entries;
};

// Whether the folder (ending with a backslash) holds a sub-folder: the search stops at the
// first one.
bool HasSubFolders(const String& folder);

// The volume and file id of a folder, which stay the same through every link
// that leads to it; false when they cannot be read.
bool GetFolderIdentity(const String& folder, uint64_t& volume, uint64_t& fileId);
