// The format-independent archive model: items, the hashed item list, and the
// archive with its status, lock, pending actions and callbacks. A format (the
// zip archive) supplies reading, writing, item creation and extraction.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/zip/AzExcept.h"
#include "engine/zip/AzUtils.h"
#include "platform/Classes.h"

enum TAzArchiveAction : uint8_t {
    aaFailed = 0, aaNone = 1, aaAdd = 2, aaDelete = 3, aaFreshen = 4, aaMove = 5, aaReplace = 6,
};
enum TAzArchiveStatus : uint8_t { asInvalid = 0, asIdle = 1, asBusy = 2 };
enum TAzProcessType : uint8_t {
    ptAdd = 0, ptDelete = 1, ptExtract = 2, ptFreshen = 3, ptMove = 4, ptReplace = 5,
};
enum TAzStoreOption : uint8_t {
    soStripDrive = 0, soStripPath = 1, soRemoveDots = 2, soRecurse = 3, soFreshen = 4, soReplace = 5,
};
enum TAzExtractOption : uint8_t { eoCreateDirs = 0, eoRestorePath = 1 };
enum TAzLogType : uint8_t { ltAdd, ltDelete, ltExtract, ltFreshen, ltMove, ltReplace, ltStart };

// A set of up to eight enumeration values, held in one byte.
template <typename E>
class TAzSet {
public:
    constexpr TAzSet() = default;
    constexpr TAzSet(std::initializer_list<E> values) {
        for (E v : values) FBits = static_cast<uint8_t>(FBits | Bit(v));
    }
    constexpr bool Contains(E v) const { return (FBits & Bit(v)) != 0; }
    void Include(E v) { FBits = static_cast<uint8_t>(FBits | Bit(v)); }
    void Exclude(E v) { FBits = static_cast<uint8_t>(FBits & ~Bit(v)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool operator==(const TAzSet& o) const { return FBits == o.FBits; }
    constexpr bool operator!=(const TAzSet& o) const { return FBits != o.FBits; }
private:
    static constexpr uint8_t Bit(E v) { return static_cast<uint8_t>(1u << static_cast<unsigned>(v)); }
    uint8_t FBits = 0;
};
using TAzStoreOptions = TAzSet<TAzStoreOption>;
using TAzExtractOptions = TAzSet<TAzExtractOption>;

class TAzArchiveItem;

// Callbacks: each is a callable bound to whatever object handles it.
using TAzArchiveItemFailureEvent = std::function<void(TObject* Sender, TAzArchiveItem* Item,
    TAzProcessType ProcessType, TAzErrorClass ErrorClass, int32_t ErrorCode)>;
using TAzArchiveProgressEvent = std::function<void(TObject* Sender, uint8_t Progress, bool& Abort)>;
using TAzArchiveItemProgressEvent =
    std::function<void(TObject* Sender, TAzArchiveItem* Item, uint8_t Progress, bool& Abort)>;
using TAzArchiveItemConfirmEvent =
    std::function<void(TObject* Sender, TAzArchiveItem* Item, TAzProcessType ProcessType, bool& Confirm)>;
using TAzArchiveConfirmEvent = std::function<void(TObject* Sender, bool& Confirm)>;
using TAzArchiveEvent = std::function<void(TObject* Sender)>;
using TAzConfirmOverwriteEvent = std::function<void(String& Name, bool& Confirm)>;
using TAzNeedPasswordEvent = std::function<void(TObject* Sender, String& NewPassword)>;

class TAzArchiveItem : public TObject {
public:
    TAzArchiveItem() = default;
    ~TAzArchiveItem() override = default;
    TAzArchiveItem(const TAzArchiveItem&) = delete;
    TAzArchiveItem& operator=(const TAzArchiveItem&) = delete;

    virtual int32_t GetCompressedSize();
    virtual uint32_t GetCRC32();
    virtual uint32_t GetExternalFileAttributes();
    virtual String GetFileName();
    virtual bool GetIsEncrypted();
    virtual uint16_t GetLastModFileDate();
    virtual uint16_t GetLastModFileTime();
    virtual int32_t GetUncompressedSize();
    virtual void SetCompressedSize(int32_t value);
    virtual void SetCRC32(uint32_t value);
    virtual void SetExternalFileAttributes(uint32_t value);
    virtual void SetFileName(const String& value);
    virtual void SetIsEncrypted(bool value);
    virtual void SetLastModFileDate(uint16_t value);
    virtual void SetLastModFileTime(uint16_t value);
    virtual void SetUncompressedSize(int32_t value);

    String GetDiskPath();      // folder part of the disk name, with its backslash
    String GetStoredPath();    // folder part of the stored name
    bool MatchesDiskName(const String& mask);
    bool MatchesStoredName(const String& mask);

    TAzArchiveAction Action() const { return FAction; }
    void SetAction(TAzArchiveAction a) { FAction = a; }
    // The file on disk the item comes from or goes to, in the ANSI code page.
    const String& DiskFileName() const { return FDiskFileName; }
    void SetDiskFileName(const String& name) { FDiskFileName = name; }
    bool Tagged() const { return FTagged; }
    void SetTagged(bool t) { FTagged = t; }
    // Deleted items count as absent for every operation but the save that drops them.
    bool IsActive() const { return FAction != aaDelete; }

    TAzArchiveItem* NextItem = nullptr;    // hash chain link, kept by the item list

protected:
    TAzArchiveAction FAction = aaNone;
    int32_t FCompressedSize = 0;
    uint32_t FCRC32 = 0;
    String FDiskFileName;
    uint32_t FExternalFileAttributes = 0;
    String FFileName;
    bool FIsEncrypted = false;
    uint16_t FLastModFileTime = 0;
    uint16_t FLastModFileDate = 0;
    bool FTagged = false;
    int32_t FUncompressedSize = 0;
};

// The items of one archive in load and insertion order, with 1021 hash buckets
// over their names. The archive owns the items; Delete and Put free them.
class TAzArchiveList {
public:
    static constexpr int32_t BucketCount = 1021;
    TAzArchiveList() { FBuckets.fill(nullptr); }
    TAzArchiveList(const TAzArchiveList&) = delete;
    TAzArchiveList& operator=(const TAzArchiveList&) = delete;

    int32_t Add(TAzArchiveItem* item);
    void Clear();                                  // forgets the items without freeing them
    void Delete(int32_t index);                    // unlinks and frees
    int32_t Find(const String& name) const;        // an active item of that name, or -1
    static int32_t GenerateHash(const String& name);
    TAzArchiveItem* Get(int32_t index) const;      // EListError outside the list
    int32_t GetCount() const { return static_cast<int32_t>(FList.size()); }
    bool IsActiveDupe(const String& name) const;
    void Put(int32_t index, TAzArchiveItem* item); // frees the item it replaces
    // Files an item that changed its name under its new name.
    void Rehash(TAzArchiveItem* item);
    int32_t IndexOf(const TAzArchiveItem* item) const;

private:
    void Link(TAzArchiveItem* item);
    void Unlink(TAzArchiveItem* item);
    void CheckIndex(int32_t index) const;
    std::vector<TAzArchiveItem*> FList;
    std::array<TAzArchiveItem*, BucketCount> FBuckets;
};

class TAzArchive : public TObject {
public:
    // Opens (or with fmCreate creates) the file itself; the platform's file
    // error leaves the call and no archive object remains.
    TAzArchive(const String& fileName, uint32_t mode);
    // Works on the caller's stream, which it does not free.
    TAzArchive(TStream* stream, const String& archiveName);
    ~TAzArchive() override;
    TAzArchive(const TAzArchive&) = delete;
    TAzArchive& operator=(const TAzArchive&) = delete;

    virtual void Add(TAzArchiveItem* item);
    void AddFiles(const String& fileMask, int32_t searchAttr);
    void AddFilesEx(const String& fileMask, const String& exclusionMask, int32_t searchAttr);
    void Delete(TAzArchiveItem* item);
    void DeleteAt(int32_t index);
    void DeleteFiles(const String& fileMask);
    void DeleteFilesEx(const String& fileMask, const String& exclusionMask);
    void DeleteTaggedItems();
    void Extract(TAzArchiveItem* item, const String& newName);
    void ExtractAt(int32_t index, const String& newName);
    void ExtractFiles(const String& fileMask);
    void ExtractFilesEx(const String& fileMask, const String& exclusionMask);
    void ExtractTaggedItems();
    void ExtractToStream(const String& fileName, TStream* stream);
    void TestTaggedItems();
    void Freshen(TAzArchiveItem* item);
    void FreshenAt(int32_t index);
    void FreshenFiles(const String& fileMask);
    void FreshenFilesEx(const String& fileMask, const String& exclusionMask);
    void FreshenTaggedItems();
    virtual void Move(TAzArchiveItem* item, const String& newName);
    void Replace(TAzArchiveItem* item);
    void ReplaceAt(int32_t index);
    virtual void Load();
    virtual void Save();
    int32_t FindFile(const String& fileName);
    int32_t FindItem(const TAzArchiveItem* item);    // by identity; never touches the item
    int32_t GetItemCount() const;
    void TagItems(const String& fileMask);
    void UnTagItems(const String& fileMask);
    void ClearTags();
    // EAzNoSuchDirectory for a folder that does not exist; the old value stays.
    void SetBaseDirectory(const String& folder);

    const String& ArchiveName() const { return FArchiveName; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool v) { FAutoSave = v; }
    const String& BaseDirectory() const { return FBaseDirectory; }
    TAzArchiveItem* CurrentItem() const { return FCurrentItem; }
    bool DOSMode() const { return FDOSMode; }
    void SetDOSMode(bool v) { FDOSMode = v; }
    TAzExtractOptions ExtractOptions() const { return FExtractOptions; }
    void SetExtractOptions(TAzExtractOptions v) { FExtractOptions = v; }
    bool IsDirty() const { return FIsDirty; }
    void SetIsDirty(bool v) { FIsDirty = v; }
    TAzArchiveList* ItemList() const { return FItemList.get(); }
    uint32_t Mode() const { return FMode; }
    TAzArchiveStatus Status() const { return FStatus; }
    void SetStatus(TAzArchiveStatus s) { FStatus = s; }
    TAzStoreOptions StoreOptions() const { return FStoreOptions; }
    void SetStoreOptions(TAzStoreOptions v) { FStoreOptions = v; }
    TStream* Stream() const { return FStream; }
    const String& TempDirectory() const { return FTempDirectory; }
    void SetTempDirectory(const String& v) { FTempDirectory = v; }

    TAzArchiveItemFailureEvent OnProcessItemFailure;
    TAzArchiveProgressEvent OnArchiveProgress;
    TAzArchiveItemProgressEvent OnArchiveItemProgress;
    TAzArchiveItemConfirmEvent OnConfirmProcessItem;
    TAzConfirmOverwriteEvent OnConfirmOverwrite;
    TAzArchiveConfirmEvent OnConfirmSave;
    TAzArchiveEvent OnLoad;
    // Per-item progress of the compressor and decompressor; bound to DoProgress.
    TAzArchiveProgressEvent OnProgress;
    TAzArchiveEvent OnSave;

    // Callback frames: defaults first, then the bound callback, if any.
    virtual void DoProcessItemFailure(TAzArchiveItem* item, TAzProcessType processType,
                                      TAzErrorClass errorClass, int32_t errorCode);
    virtual void DoArchiveProgress(uint8_t progress, bool& abort);
    virtual void DoArchiveItemProgress(TAzArchiveItem* item, uint8_t progress, bool& abort);
    virtual void DoConfirmProcessItem(TAzArchiveItem* item, TAzProcessType processType, bool& confirm);
    virtual void DoConfirmSave(bool& confirm);
    virtual void DoLoad();
    virtual void DoProgress(uint8_t progress, bool& abort);
    virtual void DoSave();

protected:
    virtual TAzArchiveItem* CreateItem(const String& fileSpec) = 0;
    virtual void ExtractItemAt(int32_t index, const String& newName) = 0;
    virtual void ExtractItemToStreamAt(int32_t index, TStream* stream) = 0;
    virtual void LoadArchive() = 0;
    virtual void SaveArchive() = 0;
    virtual void TestItemAt(int32_t index) = 0;
    virtual String FixName(const String& fileSpec);
    // The two steps of FixName: the short form in DOS mode, then the drive,
    // leading "\\", path and dots stripped as the store options say.
    String DOSModeName(const String& fileSpec);
    String TrimStoredName(String name);

    void CheckValid();
    void Lock();
    void Unlock();
    void Init();
    void SaveIfNeeded(TAzArchiveItem* item);
    // Saves pending changes before a walk over indices, so the walk's indices
    // keep naming the same items (a save drops deleted items).
    void SavePending();
    // Marks the archive changed and saves it at once when it auto-saves.
    void MarkChanged();
    void SetPendingAction(TAzArchiveItem* item, TAzArchiveAction action);
    void GetFreshenTarget(TAzArchiveItem* item);
    bool FreshenRequired(TAzArchiveItem* item);
    void MakeLogEntry(const String& name, TAzLogType logType);
    // Frees every item and empties the list.
    void FreeItems();
    void SetCurrentItem(TAzArchiveItem* item) { FCurrentItem = item; }

    // Takes the lock for a scope, also when the scope is left by an exception.
    class LockScope {
    public:
        explicit LockScope(TAzArchive& a) : FArchive(a) { FArchive.Lock(); }
        ~LockScope() { FArchive.Unlock(); }
        LockScope(const LockScope&) = delete;
        LockScope& operator=(const LockScope&) = delete;
    private:
        TAzArchive& FArchive;
    };

    String FArchiveName;
    bool FAutoSave = false;
    String FBaseDirectory;
    TAzArchiveItem* FCurrentItem = nullptr;
    bool FDOSMode = false;
    TAzExtractOptions FExtractOptions;
    bool FIsDirty = false;
    std::unique_ptr<TAzArchiveList> FItemList;
    uint32_t FMode = 0;
    bool FOwnsStream = false;
    std::unique_ptr<TAzPadLock> FPadLock;
    TAzArchiveStatus FStatus = asInvalid;
    TAzStoreOptions FStoreOptions;
    TStream* FStream = nullptr;
    String FTempDirectory;

private:
    bool MatchesMasks(TAzArchiveItem* item, const String& fileMask, const String& exclusionMask);
    TAzArchiveItem* ActiveItemAt(int32_t index);
    static bool IsActiveTagged(TAzArchiveItem* item);
    void ActOnItem(TAzArchiveItem* item, void (TAzArchive::*act)(int32_t));
    void ActOnConfirmedAt(int32_t index, TAzProcessType processType, const std::function<void(TAzArchiveItem*)>& act);
    void RenewAt(int32_t index, bool onlyWhenChanged);
    void ActOnEachFromLast(const std::function<bool(TAzArchiveItem*)>& selects, void (TAzArchive::*act)(int32_t));
    void ExtractEach(const std::function<bool(TAzArchiveItem*)>& selects);
    void ReportItemFailure(TAzArchiveItem* item, TAzProcessType processType, const std::exception& e);
};
