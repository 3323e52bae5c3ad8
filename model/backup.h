// The profile document model and its two-way serialisation: one Serialize per
// class both writes and reads, so every format is read in the order written.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/KeyIndex.h"
#include "platform/Classes.h"
#include "platform/DateUtils.h"
#include "platform/SafeFile.h"

class CFile;

// Root of the persistent classes. Owners delete elements through their
// concrete class, so there is no virtual destructor.
class CBase {
public:
    virtual void Serialize(CFile& ar) = 0;
protected:
    CBase() = default;
    CBase(const CBase&) = default;
    CBase& operator=(const CBase&) = default;
    ~CBase() = default;
};

// An archive on one file, opened once in one direction. Writing goes to a
// temporary beside the file: nothing replaces the file until Commit, so a
// failed or interrupted save leaves the old copy as it was.
class CFile {
public:
    explicit CFile(const String& path);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool OpenForWrite();
    bool OpenForRead();
    bool IsStoring() const { return Storing; }
    const String& GetPath() const { return Path; }

    void SerializeInt(int32_t& value);
    void SerializeByte(uint8_t& value);
    void SerializeBytes(void* buffer, int32_t count);
    void SerializeString(String& value);
    void SerializeStringList(TStringList& list);

    // Writing only: puts everything written in place of the file. Raises the
    // write error, with the old file untouched, when that fails or when an
    // earlier write failed.
    void Commit();

private:
    void Put(const void* data, int32_t count);
    void Get(void* data, int32_t count);
    void FlushBuffer();
    int64_t BytesLeft() const { return FSize - FPos; }

    TStream* Stream = nullptr;     // the open file; null until an open succeeds
    bool Storing = false;
    String Path;

    std::unique_ptr<TSafeFileWriter> FWriter;
    std::unique_ptr<TFileStream> FReader;
    std::vector<uint8_t> FBuffer;
    size_t FBufPos = 0, FBufLen = 0;
    int64_t FSize = 0, FPos = 0;   // reading: file size and logical position
    bool FFailed = false;
};

// The pointer sequence of an owning list; never deletes an element.
class CList {
public:
    void Add(CBase* element) { Elements.Add(element); }
    int32_t GetCount() const { return Elements.Count(); }
    CBase* GetAt(int32_t index) const { return static_cast<CBase*>(Elements.Get(index)); }
    void RemoveAt(int32_t index) { Elements.Delete(index); }
    void Clear() { Elements.Clear(); }
    int32_t IndexOf(const CBase* element) const { return Elements.IndexOf(element); }
    // Writes: byte 1 and the element, for each element; then byte 0.
    void Serialize(CFile& ar);
private:
    TList Elements;
};

bool SaveObjectToFile(const String& path, CBase& object);
// The two halves of SaveObjectToFile, for a save of several files that must all be written
// before any of them takes its file's place: the object written beside the file, then put in
// its place. Each is false, with nothing replaced, on any failure.
bool WriteObjectAside(CFile& ar, CBase& object);
bool CommitObjectFile(CFile& ar);
bool LoadObjectFromFile(const String& path, CBase& object);

// ---- file versions ----------------------------------------------------------

class CBuFile final : public CBase {
public:
    CBuFile();
    CBuFile(const CBuFile& other) = default;
    // Looks the file up for its date-time and size; a file that is not found
    // is logged as an internal error and gets date-time and size 0.
    explicit CBuFile(const String& path);
    // From a directory entry already read.
    CBuFile(const String& path, int32_t time, int32_t size);
    ~CBuFile() = default;

    void Serialize(CFile& ar) override;

    const String& GetPath() const { return Path; }
    int32_t GetTime() const { return Time; }
    int32_t GetSize() const { return Size; }
    const String& GetVersion() const { return Version; }
    void SetVersion(const String& version) { Version = version; }

    bool Differs(const CBuFile& other) const;
    bool IsOlderThan(const CBuFile& other) const { return Time < other.Time; }
    // The folder part of Path lies in folder (folder followed by a backslash
    // starts it, so D:\Database is not in D:\Data).
    bool IsInFolder(const String& folder) const;

private:
    int32_t Time;   // local DOS date-time
    int32_t Size;   // low 32 bits of the size
    String Path;
    String Version;
};

class CBuMaskList;

// An ordered, owning list of file versions, indexed by path so that look-ups
// and unique adds stay cheap on histories of many thousands of entries.
class CBuFileList final : public CBase {
public:
    CBuFileList() = default;
    CBuFileList(const CBuFileList&) = delete;
    CBuFileList& operator=(const CBuFileList&) = delete;
    ~CBuFileList() { Clear(); }

    void Serialize(CFile& ar) override;

    void Add(CBuFile* entry, bool unique);
    void AddPath(const String& path, bool unique);
    void AddCopy(const CBuFile& entry, bool unique);
    // Becomes a copy of other, entry by entry, in its order.
    void CopyFrom(const CBuFileList& other);
    CBuFile* Find(const String& path) const;
    int32_t IndexOf(const String& path) const;
    int32_t IndexOfVersion(const String& tag) const;
    int32_t IndexOfSame(const CBuFile& entry) const;
    bool HasSame(const CBuFile& entry) const { return FindSame(entry) != nullptr; }
    bool Contains(const String& path) const { return FByPath.count(std::string_view(path)) != 0; }
    CBuFile* GetAt(int32_t index) const { return static_cast<CBuFile*>(Elements.GetAt(index)); }
    int32_t GetCount() const { return Elements.GetCount(); }
    bool Remove(const String& path);
    void RemoveAt(int32_t index);
    void RemoveVersion(const String& tag);
    void RemoveFolder(const String& folder);
    bool IsNewest(const CBuFile& entry) const;
    int64_t GetTotalSize() const;
    void Clear();
    // Drops every entry that an earlier entry matches in path and date-time.
    void RemoveDuplicates();
    // Deletes, in one pass, every entry for which remove is true; the others
    // keep their order.
    void RemoveIf(const std::function<bool(const CBuFile&)>& remove);

    // Tags every entry with the run's instant and its index. With a history,
    // the instant moves on by whole seconds until no tag of the run repeats
    // one the history already holds.
    void StampVersions(const CBuFileList* history = nullptr);
    void StampVersionsAt(TDateTime now, const CBuFileList* history);

    void AddFolderMask(const String& folder, const String& mask, bool unique);
    // Subfolders are walked too; a link that leads back to a folder on the way
    // down is not entered again.
    void AddFolder(CBuMaskList& masks, bool recurse, const String& folder, bool unique);

    struct TWalkStep;

private:
    void Append(CBuFile* entry);
    void Unindex(CBuFile* entry);
    const CBuFile* FindSame(const CBuFile& entry) const;
    bool Holds(const CBuFile* entry) const;
    void Walk(CBuMaskList& masks, bool recurse, const String& folder, bool unique, std::vector<TWalkStep>& onWalk);
    int32_t CountOf(const String& path) const;
    class TListingCount;

    CList Elements;
    // Every entry of a path, in list order. The key views the Path of the
    // slot's first entry, which the list owns.
    struct TSlot {
        CBuFile* First;
        std::vector<CBuFile*> Rest;
    };
    std::unordered_map<std::string_view, TSlot> FByPath;
    template <class F> bool AnyOfPath(const String& path, F f) const;
    // Index of each entry, rebuilt on the first look-up after a change.
    int32_t PositionOf(const CBuFile* entry) const;
    mutable std::unordered_map<const CBuFile*, int32_t> FPositions;
    mutable bool FPositionsValid = false;
};

// ---- masks and filters ------------------------------------------------------

class CBuMask final : public CBase {
public:
    CBuMask() = default;
    explicit CBuMask(const String& mask) : Mask(mask) {}
    ~CBuMask() = default;
    void Serialize(CFile& ar) override;
    const String& GetMask() const { return Mask; }
    // The directory search's own wildcard rules decide.
    bool Matches(const String& path) const;
private:
    String Mask;
};

class CBuFilt;
class CBuFiltList;

class CBuMaskList final : public CBase {
public:
    CBuMaskList() = default;
    CBuMaskList(const CBuMaskList&) = delete;
    CBuMaskList& operator=(const CBuMaskList&) = delete;
    ~CBuMaskList() { Clear(); }

    void Serialize(CFile& ar) override;

    void Add(const String& mask);
    bool Remove(const String& mask);
    CBuMask* Find(const String& mask) const;
    int32_t IndexOf(const String& mask) const;
    CBuMask* GetAt(int32_t index) const { return static_cast<CBuMask*>(Elements.GetAt(index)); }
    int32_t GetCount() const { return Elements.GetCount(); }
    void Clear();
    void AddMasksOfFilter(const CBuFilt& filter);
    void AddMasksOfFilters(const CBuFiltList& filters);
    String ToText() const;
    // Same set of masks, both ways; order and repeats do not count.
    bool IsEqual(const CBuMaskList& other) const;
    void Merge(const CBuMaskList& other);

    // False when the file exists but cannot be read (reported; the defaults
    // stand in and SaveMasterList refuses to write them over the file).
    bool LoadMasterList();
    void SaveMasterList();
    bool IsMasterUnread() const { return FMasterUnread; }

private:
    void Append(CBuMask* mask);

    CList Elements;
    TKeyIndex<CBuMask> FByText;
    bool FMasterUnread = false;
};

class CBuFilt final : public CBase {
public:
    CBuFilt() = default;
    explicit CBuFilt(const String& name) : Name(name) {}
    CBuFilt(const CBuFilt& other) : CBase() { CopyFrom(other); }
    CBuFilt& operator=(const CBuFilt&) = delete;
    ~CBuFilt() = default;

    void Serialize(CFile& ar) override;

    // Takes the other's name too: a list that holds this filter finds it by name, so callers
    // copy between namesakes there.
    void CopyFrom(const CBuFilt& other);
    const String& GetName() const { return Name; }
    CBuMaskList& GetMaskList() { return Masks; }
    const CBuMaskList& GetMaskList() const { return Masks; }
    bool IsEqual(const CBuFilt& other) const;
    void Merge(const CBuFilt& other) { Masks.Merge(other.Masks); }
    void Synchronize(CBuFilt& other, bool twoWay);

private:
    String Name;
    CBuMaskList Masks;
};

class CBuFiltList final : public CBase {
public:
    CBuFiltList() = default;
    CBuFiltList(const CBuFiltList&) = delete;
    CBuFiltList& operator=(const CBuFiltList&) = delete;
    ~CBuFiltList() { Clear(); }

    // Reading makes filters of one name one filter, at the first one's place, with the masks
    // of all of them: one name asks the filter question once.
    void Serialize(CFile& ar) override;

    void Add(CBuFilt* filter);
    void AddCopy(const CBuFilt& filter);
    CBuFilt* FindOrAdd(const String& name);
    bool Remove(const String& name);
    CBuFilt* Find(const String& name) const;
    int32_t IndexOf(const String& name) const;
    CBuFilt* GetAt(int32_t index) const { return static_cast<CBuFilt*>(Elements.GetAt(index)); }
    int32_t GetCount() const { return Elements.GetCount(); }
    void Clear();
    void RemoveMask(const String& mask);
    void CopyFrom(const CBuFiltList& other);
    void AddMissingTo(CBuFiltList& other) const;
    void SynchronizeCommon(CBuFiltList& other, bool twoWay);
    void Synchronize(CBuFiltList& other, bool twoWay);

    // False when the file exists but cannot be read (reported, with a box when tell is set;
    // the defaults stand in and SaveMasterList refuses to write them over the file).
    bool LoadMasterList(bool tell = true);
    void SaveMasterList();
    bool IsMasterUnread() const { return FMasterUnread; }
    // Becomes the list that has just been saved to filt.list, without reading the file again
    // (another program may hold it straight after the write).
    void TakeSavedMasterList(const CBuFiltList& saved);
    void LoadFromFile(const String& path);
    void SaveToFile(const String& path);

private:
    void Append(CBuFilt* filter);

    CList Elements;
    TKeyIndex<CBuFilt> FByName;
    bool FMasterUnread = false;
};

// Saves mask.list and filt.list as one change: a list whose file could not be read is never
// written over, and a failure leaves both files as they were. False after a failure, which
// has been reported; the rare failure that cannot put the mask list back says so.
bool SaveMasterLists(CBuMaskList& masks, CBuFiltList& filters);

// The pause between two reads of a master list that another program holds, replaceable for
// tests (an empty function restores the plain pause).
using TMasterListPause = std::function<void(uint32_t milliseconds)>;
void SetMasterListPause(TMasterListPause pause);

// ---- folders ----------------------------------------------------------------

// True for a path that may enter a profile from another copy of it: drive-
// absolute (X:\... or the drive X: itself), without "." or ".." components,
// empty components, device names, control characters or characters that no
// file name may hold.
bool IsSafeProfilePath(const String& path);
using TPathFilter = std::function<bool(const String&)>;

class CBuDir final : public CBase {
public:
    CBuDir() = default;
    CBuDir(const CBuDir& other);
    CBuDir(const String& path, bool recurse);
    CBuDir& operator=(const CBuDir&) = delete;
    ~CBuDir() = default;

    void Serialize(CFile& ar) override;

    const String& GetPath() const { return Path; }
    bool GetRecurse() const { return Recurse != 0; }
    void SetRecurse(bool recurse) { Recurse = recurse ? 1 : 0; }
    void AddFilterName(const String& name) { FilterNames.Add(name); }
    bool HasFilter(const String& name) const { return FilterNames.IndexOf(name) >= 0; }
    TStringList& GetFilterNames() { return FilterNames; }
    int32_t GetFilterCount() const { return FilterNames.Count(); }
    const String& GetFilterName(int32_t index) const { return FilterNames.Get(index); }

    CBuMaskList& ResolveMasks(const CBuFiltList& filters);
    bool Includes(const CBuFiltList& filters, const String& file);
    void Synchronize(CBuDir& other, bool twoWay);

private:
    String Path;
    uint8_t Recurse = 0;
    TStringList FilterNames;
    CBuMaskList Masks;
};

class CBuDirList final : public CBase {
public:
    CBuDirList() = default;
    CBuDirList(const CBuDirList&) = delete;
    CBuDirList& operator=(const CBuDirList&) = delete;
    ~CBuDirList() { Clear(); }

    void Serialize(CFile& ar) override;

    void Add(CBuDir* dir);
    void AddCopy(const CBuDir& dir) { Add(new CBuDir(dir)); }
    CBuDir* AddPath(const String& path, bool recurse);
    void CopyFrom(const CBuDirList& other);
    CBuDir* Find(const String& path) const;
    int32_t IndexOf(const String& path) const;
    CBuDir* GetAt(int32_t index) const { return static_cast<CBuDir*>(Elements.GetAt(index)); }
    int32_t GetCount() const { return Elements.GetCount(); }
    bool Remove(const String& path);
    bool RemoveAt(int32_t index);
    void Clear();
    bool Includes(const CBuFiltList& filters, const String& file);
    // A filter, when given, leaves out every folder whose path it refuses.
    void AddMissingTo(CBuDirList& other, const TPathFilter& accept = nullptr) const;
    void SynchronizeCommon(CBuDirList& other, bool twoWay, const TPathFilter& accept = nullptr);
    void Synchronize(CBuDirList& other, bool twoWay, const TPathFilter& accept = nullptr);

private:
    void Append(CBuDir* dir);

    CList Elements;
    TKeyIndex<CBuDir> FByPath;
};

void MergeStringLists(TStringList& first, TStringList& second, bool twoWay,
                      const TPathFilter& accept = nullptr);

// ---- the profile --------------------------------------------------------------

class CBuProfile final : public CBase {
public:
    CBuProfile() = default;
    CBuProfile(const CBuProfile&) = delete;
    CBuProfile& operator=(const CBuProfile&) = delete;
    ~CBuProfile() = default;

    void Serialize(CFile& ar) override;

    void Clear();
    bool IsEmpty() const { return Dirs.GetCount() == 0 && Files.Count() == 0; }
    CBuDirList& GetDirs() { return Dirs; }
    TStringList& GetFiles() { return Files; }
    CBuFileList& GetHistory() { return History; }
    CBuFiltList& GetFilters() { return Filters; }
    CBuFileList& GetChangedFiles() { return ChangedFiles; }
    const String& GetDescription() const { return Description; }
    void SetDescription(const String& text) { Description = text; }

    // Rebuilds the filter copies from the master list, writes and commits.
    // Refuses a profile whose last load did not complete.
    void Save(CFile& ar, const CBuFiltList& master);
    // Raises what the reading raises; the profile is then marked incomplete
    // (IsIncomplete) until it is cleared or loads completely.
    void Load(CFile& ar);
    bool IsIncomplete() const { return FIncomplete; }
    // Open, load or save, close; false (with nothing overwritten) on any failure.
    bool LoadFromFile(const String& path);
    bool SaveToFile(const String& path, const CBuFiltList& master);

    static int ParseFormatVersion(const String& text);
    void RebuildFilters(const CBuFiltList& master);
    // afterEachFolder, when given, is called after each folder entry is searched (a window keeps
    // itself painted meanwhile).
    CBuFileList& BuildChangedList(bool onlyChanged, const CBuFiltList& master, TStringList& missingDirsNoDrive,
                                  TStringList& missingFilesNoDrive, TStringList& missingDirs,
                                  TStringList& missingFiles, const std::function<void()>& afterEachFolder = nullptr);
    // The same, for a run that has no use for the missing folders and files.
    CBuFileList& BuildChangedList(bool onlyChanged, const CBuFiltList& master);
    void AddToHistory(const CBuFile& entry) { History.AddCopy(entry, false); }
    void SyncHistory(CBuProfile& other, bool twoWay);
    void SyncSelection(CBuProfile& other, bool twoWay);
    void PruneHistory(const TStringList& tags);
    void CopySelectionFrom(const CBuProfile& other);
    // A look-up in the folders that hold single files, made again only after Files changed:
    // a tree asks it for every folder it shows.
    bool HasFileInFolder(const String& folder) const;
    bool HasFileInDriveRoot(const String& sDrive) const;

private:
    CBuDirList Dirs;
    TStringList Files;
    CBuFileList History;
    CBuFileList ChangedFiles;
    String Description;
    CBuFiltList Filters;
    bool FIncomplete = false;
    // The folder part (up to its last backslash) of every single file, as of Files' change
    // count FFileFoldersAt.
    mutable std::unordered_set<String> FFileFolders;
    mutable bool FFileFoldersKnown = false;
    mutable uint32_t FFileFoldersAt = 0;
};

TDateTime VersionToDateTime(const String& tag);
String VersionToText(const String& tag);
