/*
 * Format-independent archive behaviour: item accessors and name matching, a hashed item list, and
 * the archive's operations built on them. The list keeps items in a vector in order, plus 1021
 * chained buckets keyed by the upper-cased name, so look-up by name is quick and look-up by
 * pointer is a linear scan. Each archive operation checks validity, saves first if there are
 * pending changes, takes the lock through LockScope and asks the confirm callback. It then either
 * marks the item with a pending action for the format's SaveArchive or calls a format hook such as
 * ExtractItemAt. MarkChanged can save at once when auto-save is on, and a save drops deleted
 * items, so code that walks indices saves first or runs from the last item down.
 */
#include "engine/zip/AzArcTyp.h"

#include <windows.h>

#include "platform/FileSearch.h"

namespace {

// Used on both the name and the mask before a match, so both sides are in the same form when
// AzFileMatch compares them.
void ToBackslashes(String& s) { AzUnfixName(s); }

// The folder part of a name whose separators may be "/" or "\".
String FolderPart(const String& name) {
    // The colon counts as a separator too, so "C:a.txt" gives "C:"; "docs/a.txt" cuts at 4 and
    // gives "docs/", and a name with no separator gives "".
    const size_t cut = name.find_last_of("/\\:");
    return cut == String::npos ? String() : name.substr(0, cut + 1);
}

bool IsWildcard(const String& mask) { return mask.find_first_of("*?") != String::npos; }

// Only a..z are folded to upper case; every other byte, including letters above 127, must match
// exactly.
bool SameAsciiText(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Subtracting 32 maps 'a' (97) to 'A' (65), and likewise for the rest of the lowercase
        // range.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// ---- item ---------------------------------------------------------------------

int32_t TAzArchiveItem::GetCompressedSize() { return FCompressedSize; }
uint32_t TAzArchiveItem::GetCRC32() { return FCRC32; }
uint32_t TAzArchiveItem::GetExternalFileAttributes() { return FExternalFileAttributes; }
String TAzArchiveItem::GetFileName() { return FFileName; }
bool TAzArchiveItem::GetIsEncrypted() { return FIsEncrypted; }
uint16_t TAzArchiveItem::GetLastModFileDate() { return FLastModFileDate; }
uint16_t TAzArchiveItem::GetLastModFileTime() { return FLastModFileTime; }
int32_t TAzArchiveItem::GetUncompressedSize() { return FUncompressedSize; }
void TAzArchiveItem::SetCompressedSize(int32_t value) { FCompressedSize = value; }
void TAzArchiveItem::SetCRC32(uint32_t value) { FCRC32 = value; }
void TAzArchiveItem::SetExternalFileAttributes(uint32_t value) { FExternalFileAttributes = value; }
void TAzArchiveItem::SetFileName(const String& value) { FFileName = value; }
void TAzArchiveItem::SetIsEncrypted(bool value) { FIsEncrypted = value; }
void TAzArchiveItem::SetLastModFileDate(uint16_t value) { FLastModFileDate = value; }
void TAzArchiveItem::SetLastModFileTime(uint16_t value) { FLastModFileTime = value; }
void TAzArchiveItem::SetUncompressedSize(int32_t value) { FUncompressedSize = value; }

String TAzArchiveItem::GetDiskPath() { return FolderPart(FDiskFileName); }
String TAzArchiveItem::GetStoredPath() { return FolderPart(GetFileName()); }

// Copies are converted, so FDiskFileName and the caller's mask are left unchanged.
bool TAzArchiveItem::MatchesDiskName(const String& mask) {
    String name = FDiskFileName, m = mask;
    ToBackslashes(name);
    ToBackslashes(m);
    return AzFileMatch(name, m);
}

// Only the folder and file parts of the mask are used; the drive part that AzParseFileName returns
// is dropped, because stored names carry no drive.
bool TAzArchiveItem::MatchesStoredName(const String& mask) {
    String drive, folder, file;
    AzParseFileName(mask, drive, folder, file);
    String name = GetFileName();
    ToBackslashes(name);
    return AzFileMatch(name, folder + file);
}

// ---- item list ----------------------------------------------------------------

int32_t TAzArchiveList::GenerateHash(const String& name) {
    // Hashing the upper-cased name puts names that differ only in case into the same bucket, which
    // lets Find's case-insensitive compare see them. Example: "AB" gives h = (65 << 4) + 66 =
    // 1106, and 1106 % 1021 = 85.
    const String upper = AnsiUpperCase(name);
    uint32_t h = 0;
    for (unsigned char b : upper) {
        h = (h << 4) + b;
        const uint32_t g = h & 0xF0000000u;
        // Bits 28..31 are folded back into bits 4..7 before they are cleared, so long names still
        // mix their early bytes into the result.
        if (g != 0) h ^= g >> 24;
        // Clearing the top nibble keeps h below 2^28, so the next shift by 4 loses nothing.
        h &= ~g;
    }
    // The result is always in 0..1020, a valid index into FBuckets.
    return static_cast<int32_t>(h % BucketCount);
}

// The item is pushed at the head of its chain, so the newest item of a bucket is found first.
void TAzArchiveList::Link(TAzArchiveItem* item) {
    const int32_t b = GenerateHash(item->GetFileName());
    item->NextItem = FBuckets[b];
    FBuckets[b] = item;
}

void TAzArchiveList::Unlink(TAzArchiveItem* item) {
    // The bucket of its name first; every bucket when the name was changed behind our back.
    auto unlinkFrom = [item](TAzArchiveItem*& head) {
        // Walking pointer-to-pointer unlinks a head item and a middle item by the same code. An
        // item found in no bucket is passed over without error.
        for (TAzArchiveItem** link = &head; *link; link = &(*link)->NextItem) {
            if (*link == item) {
                *link = item->NextItem;
                // Cleared so that the unlinked item no longer points into a chain.
                item->NextItem = nullptr;
                return true;
            }
        }
        return false;
    };
    if (unlinkFrom(FBuckets[GenerateHash(item->GetFileName())])) return;
    for (auto& head : FBuckets)
        if (unlinkFrom(head)) return;
}

void TAzArchiveList::CheckIndex(int32_t index) const {
    // Any index outside 0..count-1 throws through ThrowListIndexError.
    if (index < 0 || index >= GetCount()) ThrowListIndexError(index);
}

// The returned index is the item's position in FList; the list now owns the item.
int32_t TAzArchiveList::Add(TAzArchiveItem* item) {
    Link(item);
    FList.push_back(item);
    return GetCount() - 1;
}

// Every bucket head is reset as well as the vector, so no chain keeps pointing at items the caller
// is about to free.
void TAzArchiveList::Clear() {
    FList.clear();
    FBuckets.fill(nullptr);
}

// Unlink runs before delete because it reads the item's name and NextItem. Erasing shifts every
// later index down by one.
void TAzArchiveList::Delete(int32_t index) {
    CheckIndex(index);
    TAzArchiveItem* item = FList[static_cast<size_t>(index)];
    Unlink(item);
    FList.erase(FList.begin() + index);
    delete item;
}

// Inactive items are skipped, so an item marked for deletion does not block a new item with the
// same name.
int32_t TAzArchiveList::Find(const String& name) const {
    for (TAzArchiveItem* p = FBuckets[GenerateHash(name)]; p; p = p->NextItem)
        if (p->IsActive() && SameAsciiText(p->GetFileName(), name)) return IndexOf(p);
    return -1;
}

TAzArchiveItem* TAzArchiveList::Get(int32_t index) const {
    CheckIndex(index);
    return FList[static_cast<size_t>(index)];
}

bool TAzArchiveList::IsActiveDupe(const String& name) const { return Find(name) >= 0; }

// Returning early on the same pointer matters: without it the item would be freed and then stored
// again.
void TAzArchiveList::Put(int32_t index, TAzArchiveItem* item) {
    CheckIndex(index);
    TAzArchiveItem* old = FList[static_cast<size_t>(index)];
    if (old == item) return;
    Unlink(old);
    delete old;
    Link(item);
    FList[static_cast<size_t>(index)] = item;
}

// Unlink falls back to scanning all buckets when the name has changed, so the item leaves its old
// chain and Link files it under the new hash.
void TAzArchiveList::Rehash(TAzArchiveItem* item) {
    Unlink(item);
    Link(item);
}

// Compares pointers only and never dereferences them, so a stale pointer just gives -1.
int32_t TAzArchiveList::IndexOf(const TAzArchiveItem* item) const {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i] == item) return static_cast<int32_t>(i);
    return -1;
}

// ---- archive ------------------------------------------------------------------

TAzArchive::TAzArchive(const String& fileName, uint32_t mode) {
    // The archive stays asInvalid until Init sets asIdle.
    FStatus = asInvalid;
    FStream = new TFileStream(fileName, mode);
    FOwnsStream = true;
    FArchiveName = fileName;
    FMode = mode;
    // Binds the per-item progress of the compressor to DoProgress, which reports it as progress of
    // FCurrentItem.
    OnProgress = [this](TObject*, uint8_t progress, bool& abort) { DoProgress(progress, abort); };
    Init();
    // No destructor runs for an object whose constructor throws, so the owned stream is freed here
    // before EAzNoSuchDirectory or another error is rethrown.
    try {
        SetBaseDirectory(GetModuleFolder());
    } catch (...) {
        delete FStream;
        throw;
    }
}

// FOwnsStream keeps its default of false, so the destructor leaves the caller's stream alone.
TAzArchive::TAzArchive(TStream* stream, const String& archiveName) {
    FStatus = asInvalid;
    FArchiveName = archiveName;
    FStream = stream;
    FMode = 0;
    OnProgress = [this](TObject*, uint8_t progress, bool& abort) { DoProgress(progress, abort); };
    Init();
}

TAzArchive::~TAzArchive() {
    // Items are freed before the stream they were read from.
    FreeItems();
    if (FOwnsStream) delete FStream;
}

void TAzArchive::Init() {
    FIsDirty = false;
    FAutoSave = false;
    // A fresh list and padlock each time, with default store and extract options.
    FItemList.reset(new TAzArchiveList);
    FPadLock.reset(new TAzPadLock);
    FStoreOptions = TAzStoreOptions();
    FExtractOptions = TAzExtractOptions();
    FStatus = asIdle;
}

// FCurrentItem is cleared first so it never points at a freed item.
void TAzArchive::FreeItems() {
    FCurrentItem = nullptr;
    if (!FItemList) return;
    // Deleting from the last index means each erase happens at the end, so the indices still to
    // come stay valid.
    for (int32_t i = FItemList->GetCount() - 1; i >= 0; --i) FItemList->Delete(i);
    FItemList->Clear();
}

void TAzArchive::CheckValid() {
    if (FStatus == asInvalid) throw EAzNoArchive();
}

// Lock and Unlock pair through LockScope.
void TAzArchive::Lock() {
    FPadLock->SetLocked(true);
    FStatus = asBusy;
}

void TAzArchive::Unlock() {
    // Only asBusy goes back to asIdle, so a status set inside the locked scope, such as asInvalid
    // after a failed Load, survives the unlock.
    if (FStatus == asBusy) FStatus = asIdle;
    FPadLock->SetLocked(false);
}

TAzArchiveItem* TAzArchive::ActiveItemAt(int32_t index) {
    // Get throws for a bad index; an item marked for deletion gives nullptr instead.
    TAzArchiveItem* item = FItemList->Get(index);
    return item->IsActive() ? item : nullptr;
}

// ---- callback frames ----------------------------------------------------------

void TAzArchive::DoConfirmProcessItem(TAzArchiveItem* item, TAzProcessType processType, bool& confirm) {
    // Confirmation defaults to yes when no callback is bound.
    confirm = true;
    if (OnConfirmProcessItem) OnConfirmProcessItem(this, item, processType, confirm);
    // The cast relies on TAzProcessType and TAzLogType listing Add, Delete, Extract, Freshen, Move
    // and Replace in the same order, 0 to 5.
    if (confirm) MakeLogEntry(item->GetFileName(), static_cast<TAzLogType>(processType));
}

void TAzArchive::DoConfirmSave(bool& confirm) {
    confirm = true;
    if (OnConfirmSave) OnConfirmSave(this, confirm);
}

void TAzArchive::DoArchiveProgress(uint8_t progress, bool& abort) {
    abort = false;
    if (OnArchiveProgress) OnArchiveProgress(this, progress, abort);
}

void TAzArchive::DoArchiveItemProgress(TAzArchiveItem* item, uint8_t progress, bool& abort) {
    abort = false;
    if (OnArchiveItemProgress) OnArchiveItemProgress(this, item, progress, abort);
}

void TAzArchive::DoProgress(uint8_t progress, bool& abort) {
    // FCurrentItem is set only during extraction and testing, so progress at other times is
    // reported with a null item.
    abort = false;
    DoArchiveItemProgress(FCurrentItem, progress, abort);
}

void TAzArchive::DoProcessItemFailure(TAzArchiveItem* item, TAzProcessType processType,
                                      TAzErrorClass errorClass, int32_t errorCode) {
    if (OnProcessItemFailure) OnProcessItemFailure(this, item, processType, errorClass, errorCode);
}

void TAzArchive::ReportItemFailure(TAzArchiveItem* item, TAzProcessType processType, const std::exception& e) {
    TAzErrorClass errorClass;
    int32_t errorCode;
    // The exception becomes an error class and code, and callers then swallow it, so a batch goes
    // on after one failed item.
    AzConvertException(e, errorClass, errorCode);
    DoProcessItemFailure(item, processType, errorClass, errorCode);
}

void TAzArchive::DoLoad() {
    if (OnLoad) OnLoad(this);
}

void TAzArchive::DoSave() {
    if (OnSave) OnSave(this);
}

// The engine keeps no operation log: nothing ever opens one.
void TAzArchive::MakeLogEntry(const String&, TAzLogType) {}

// ---- adding -------------------------------------------------------------------

void TAzArchive::Add(TAzArchiveItem* raw) {
    // Owning the item from the start frees it on every path that does not hand it to the list,
    // including a throw from CheckValid and the duplicate branch.
    std::unique_ptr<TAzArchiveItem> item(raw);
    CheckValid();
    const int32_t dupe = FItemList->Find(item->GetFileName());
    if (dupe >= 0) {
        TAzArchiveItem* stored = FItemList->Get(dupe);
        // soFreshen wins over soReplace; either way the new item is freed and the stored one is
        // renewed instead.
        if (FStoreOptions.Contains(soFreshen)) Freshen(stored);
        else if (FStoreOptions.Contains(soReplace)) Replace(stored);
        else DoProcessItemFailure(item.get(), ptAdd, ecEngine, AzDuplicateNameError);
        return;
    }
    bool confirm;
    DoConfirmProcessItem(item.get(), ptAdd, confirm);
    if (!confirm) return;
    LockScope lock(*this);
    item->SetAction(aaAdd);
    // The pointer is released only after the list holds it.
    FItemList->Add(item.release());
    // With auto-save on, the archive is written right here.
    MarkChanged();
}

void TAzArchive::AddFiles(const String& fileMask, int32_t searchAttr) {
    AddFilesEx(fileMask, String(), searchAttr);
}

void TAzArchive::AddFilesEx(const String& fileMask, const String& exclusionMask, int32_t searchAttr) {
    CheckValid();
    const bool wildcard = IsWildcard(fileMask);
    const TAzPathType pathType = AzGetPathType(fileMask);
    String mask = fileMask, exclusion = exclusionMask;
    AzUnfixName(mask);
    AzUnfixName(exclusion);

    bool recurse = false;
    String root;    // folder the found paths are relative to; "" for absolute masks
    // Relative masks are searched below the base directory, or the current directory when no base
    // is set. Recursion applies only to a bare name (ptNone) with soRecurse.
    if (pathType != ptAbsolute) {
        root = AzAddBackSlash(FBaseDirectory.empty() ? GetCurrentDir() : FBaseDirectory);
        recurse = pathType == ptNone && FStoreOptions.Contains(soRecurse);
    }
    auto search = [&](const String& m, int32_t attr, std::vector<String>& out) {
        std::vector<String> found;
        AzFindFiles(root + m, attr, found, recurse);
        // Strips the root so items carry relative paths. Example: root "C:\base\" and found
        // "C:\base\sub\a.txt" give "sub\a.txt".
        for (String& f : found) out.push_back(root.empty() ? f : f.substr(root.size()));
    };
    std::vector<String> excluded;
    // The exclusion search uses searchAttr with the faDirectory bit cleared.
    if (!exclusion.empty()) search(exclusion, searchAttr & ~faDirectory, excluded);
    auto isExcluded = [&excluded](const String& path) {
        for (const String& e : excluded)
            if (SameText(e, path)) return true;
        return false;
    };
    auto isArchiveItself = [this](const String& path) {
        // Skips the archive's own file, whether the path is its name as given or the base
        // directory joined to the path.
        return path == FArchiveName || AzAddBackSlash(FBaseDirectory) + path == FArchiveName;
    };

    if (wildcard || recurse) {
        std::vector<String> files;
        search(mask, searchAttr, files);
        for (const String& path : files) {
            if (isExcluded(path) || isArchiveItself(path)) continue;
            Add(CreateItem(path));
        }
    } else if (!isExcluded(mask) && !isArchiveItself(mask)) {
        Add(CreateItem(mask));
    }
}

// ---- deleting -----------------------------------------------------------------

// Items that are not in this archive are passed over.
void TAzArchive::ActOnItem(TAzArchiveItem* item, void (TAzArchive::*act)(int32_t)) {
    CheckValid();
    // The item is found by identity, so a pointer from another archive does nothing.
    const int32_t index = FindItem(item);
    if (index >= 0) (this->*act)(index);
}

void TAzArchive::Delete(TAzArchiveItem* item) { ActOnItem(item, &TAzArchive::DeleteAt); }

// An inactive item is passed over; a pending change of the item is saved
// first, and act runs under the lock once the confirmation lets it.
void TAzArchive::ActOnConfirmedAt(int32_t index, TAzProcessType processType,
                                  const std::function<void(TAzArchiveItem*)>& act) {
    CheckValid();
    TAzArchiveItem* item = ActiveItemAt(index);
    if (!item) return;
    // Saving here can drop deleted items and shift this one, which is why act receives the item
    // and not its index.
    SaveIfNeeded(item);
    LockScope lock(*this);
    bool confirm;
    DoConfirmProcessItem(item, processType, confirm);
    if (confirm) act(item);
}

void TAzArchive::DeleteAt(int32_t index) {
    // Only marks the item; it stays in the list, inactive, until a save drops it.
    ActOnConfirmedAt(index, ptDelete, [this](TAzArchiveItem* item) { SetPendingAction(item, aaDelete); });
}

void TAzArchive::DeleteFiles(const String& fileMask) { DeleteFilesEx(fileMask, String()); }

bool TAzArchive::MatchesMasks(TAzArchiveItem* item, const String& fileMask, const String& exclusionMask) {
    // Inactive items never match.
    return item->IsActive() && item->MatchesStoredName(fileMask) && !item->MatchesStoredName(exclusionMask);
}

bool TAzArchive::IsActiveTagged(TAzArchiveItem* item) { return item->IsActive() && item->Tagged(); }

// From the last item down, so that an auto-save dropping an item cannot shift
// the ones still to come.
void TAzArchive::ActOnEachFromLast(const std::function<bool(TAzArchiveItem*)>& selects,
                                   void (TAzArchive::*act)(int32_t)) {
    CheckValid();
    // Pending deletions are dropped before the walk begins, so the count it starts from is
    // current.
    SavePending();
    for (int32_t i = GetItemCount() - 1; i >= 0; --i) {
        // An auto-save inside act can shrink the list by more than one item. Example: with 5
        // items, act at index 4 saves and drops two, leaving 3, so index 3 is skipped.
        if (i >= GetItemCount()) continue;
        if (selects(FItemList->Get(i))) (this->*act)(i);
    }
}

void TAzArchive::DeleteFilesEx(const String& fileMask, const String& exclusionMask) {
    ActOnEachFromLast([&](TAzArchiveItem* item) { return MatchesMasks(item, fileMask, exclusionMask); },
                      &TAzArchive::DeleteAt);
}

void TAzArchive::DeleteTaggedItems() { ActOnEachFromLast(IsActiveTagged, &TAzArchive::DeleteAt); }

// ---- extracting ---------------------------------------------------------------

void TAzArchive::Extract(TAzArchiveItem* item, const String& newName) {
    CheckValid();
    const int32_t index = FindItem(item);
    if (index >= 0) ExtractAt(index, newName);
}

void TAzArchive::ExtractAt(int32_t index, const String& newName) {
    ActOnConfirmedAt(index, ptExtract, [&](TAzArchiveItem* item) {
        // An empty newName extracts under the stored name.
        const String name = newName.empty() ? item->GetFileName() : newName;
        // Lets DoProgress report progress for this item.
        FCurrentItem = item;
        try {
            ExtractItemAt(FindItem(item), name);    // a save may have moved the item
        } catch (const std::exception& e) {
            // Extraction failures go to the failure callback and are not rethrown.
            ReportItemFailure(item, ptExtract, e);
        }
        FCurrentItem = nullptr;
    });
}

void TAzArchive::ExtractFiles(const String& fileMask) { ExtractFilesEx(fileMask, String()); }

void TAzArchive::ExtractEach(const std::function<bool(TAzArchiveItem*)>& selects) {
    SavePending();
    const int32_t count = GetItemCount();
    // Both bounds apply: the starting count, and the current count in case a save shrank the list.
    for (int32_t i = 0; i < count && i < GetItemCount(); ++i) {
        if (selects(FItemList->Get(i))) ExtractAt(i, String());
        bool abort;
        // Reports (i + 1) of the current count after each item, selected or not; an abort from the
        // callback throws EAzUserAbort.
        DoArchiveProgress(AzPercentage(i + 1, GetItemCount()), abort);
        if (abort) throw EAzUserAbort();
    }
    bool ignored;
    // The final 100 is always reported, and an abort requested there is ignored.
    DoArchiveProgress(100, ignored);
}

void TAzArchive::ExtractFilesEx(const String& fileMask, const String& exclusionMask) {
    // Re-checks that the base directory still exists and throws EAzNoSuchDirectory before anything
    // is extracted.
    SetBaseDirectory(FBaseDirectory);
    CheckValid();
    // An empty archive returns without any progress callbacks.
    if (GetItemCount() == 0) return;
    ExtractEach([&](TAzArchiveItem* item) { return MatchesMasks(item, fileMask, exclusionMask); });
}

void TAzArchive::ExtractTaggedItems() {
    CheckValid();
    ExtractEach(IsActiveTagged);
}

void TAzArchive::ExtractToStream(const String& fileName, TStream* stream) {
    CheckValid();
    const int32_t index = FindFile(fileName);
    // Only an active item with that name is found; otherwise nothing happens.
    if (index < 0) return;
    TAzArchiveItem* item = FItemList->Get(index);
    SaveIfNeeded(item);
    LockScope lock(*this);
    bool confirm;
    DoConfirmProcessItem(item, ptExtract, confirm);
    if (!confirm) return;
    FCurrentItem = item;
    try {
        // Looked up again because the save above may have moved the item.
        ExtractItemToStreamAt(FindItem(item), stream);
    } catch (const std::exception& e) {
        ReportItemFailure(item, ptExtract, e);
    }
    FCurrentItem = nullptr;
}

// Unlike extraction, there is no confirm callback and no lock here, and a failure from TestItemAt
// propagates to the caller.
void TAzArchive::TestTaggedItems() {
    CheckValid();
    SavePending();
    for (int32_t i = 0; i < GetItemCount(); ++i) {
        TAzArchiveItem* item = FItemList->Get(i);
        if (!item->IsActive() || !item->Tagged()) continue;
        FCurrentItem = item;
        try {
            TestItemAt(i);
        } catch (...) {
            // Cleared before rethrowing so FCurrentItem never outlives the test.
            FCurrentItem = nullptr;
            throw;
        }
        FCurrentItem = nullptr;
    }
}

// ---- freshening and replacing -------------------------------------------------

void TAzArchive::GetFreshenTarget(TAzArchiveItem* item) {
    const String name = item->GetFileName();
    String disk;
    // A bare name with soRecurse is looked for anywhere below the base directory, and the first
    // match wins.
    if (FStoreOptions.Contains(soRecurse) && AzGetPathType(name) == ptNone) {
        const String root = AzAddBackSlash(FBaseDirectory);
        std::vector<String> found;
        AzFindFiles(root + name, 0x2F, found, true);
        // If nothing is found, disk stays empty.
        if (!found.empty()) disk = root + found.front().substr(root.size());
    } else {
        disk = FBaseDirectory + "\\" + name;
    }
    AzUnfixName(disk);
    item->SetDiskFileName(disk);
}

bool TAzArchive::FreshenRequired(TAzArchiveItem* item) {
    String path = item->DiskFileName();
    if (AzGetPathType(path) != ptAbsolute && !FBaseDirectory.empty())
        path = AzAddBackSlash(FBaseDirectory) + path;
    // Opening throws when the file is missing; RenewAt catches this and reports it.
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    const int32_t dosTime = AzGetFileDosDateTime(file);
    // The packed value holds the date in its high 16 bits and the time in its low 16. Example:
    // 0x12345678 splits into 0x1234 and 0x5678.
    const uint16_t date = static_cast<uint16_t>(static_cast<uint32_t>(dosTime) >> 16);
    const uint16_t time = static_cast<uint16_t>(dosTime & 0xFFFF);
    // A change in either the date or the time makes a freshen required.
    return !(date == item->GetLastModFileDate() && time == item->GetLastModFileTime());
}

void TAzArchive::Freshen(TAzArchiveItem* item) { ActOnItem(item, &TAzArchive::FreshenAt); }

// Freshening marks the item only when its disk file has changed; replacing always.
void TAzArchive::RenewAt(int32_t index, bool onlyWhenChanged) {
    CheckValid();
    TAzArchiveItem* item = ActiveItemAt(index);
    if (!item) return;
    SaveIfNeeded(item);
    LockScope lock(*this);
    // The disk name is set in both modes, before any check.
    GetFreshenTarget(item);
    if (onlyWhenChanged) {
        bool required = false;
        try {
            // A failure reading the disk file is reported, and the item is left unmarked.
            required = FreshenRequired(item);
        } catch (const std::exception& e) {
            ReportItemFailure(item, ptFreshen, e);
        }
        if (!required) return;
    }
    const TAzProcessType processType = onlyWhenChanged ? ptFreshen : ptReplace;
    bool confirm;
    DoConfirmProcessItem(item, processType, confirm);
    if (!confirm) return;
    SetPendingAction(item, onlyWhenChanged ? aaFreshen : aaReplace);
}

void TAzArchive::FreshenAt(int32_t index) { RenewAt(index, true); }

void TAzArchive::FreshenFiles(const String& fileMask) { FreshenFilesEx(fileMask, String()); }

void TAzArchive::FreshenFilesEx(const String& fileMask, const String& exclusionMask) {
    ActOnEachFromLast([&](TAzArchiveItem* item) { return MatchesMasks(item, fileMask, exclusionMask); },
                      &TAzArchive::FreshenAt);
}

void TAzArchive::FreshenTaggedItems() { ActOnEachFromLast(IsActiveTagged, &TAzArchive::FreshenAt); }

void TAzArchive::Replace(TAzArchiveItem* item) { ActOnItem(item, &TAzArchive::ReplaceAt); }

void TAzArchive::ReplaceAt(int32_t index) { RenewAt(index, false); }

// ---- moving -------------------------------------------------------------------

void TAzArchive::Move(TAzArchiveItem* item, const String& newName) {
    CheckValid();
    // Unknown or deleted items are ignored without a callback.
    if (FindItem(item) < 0 || !item->IsActive()) return;
    const String fixed = FixName(newName);
    // Find matches case-insensitively, so a new name that differs from the item's own only in
    // letter case is also reported as a duplicate.
    if (FItemList->IsActiveDupe(fixed)) {
        DoProcessItemFailure(item, ptMove, ecEngine, AzDuplicateNameError);
        return;
    }
    SaveIfNeeded(item);
    LockScope lock(*this);
    bool confirm;
    DoConfirmProcessItem(item, ptMove, confirm);
    if (!confirm) return;
    // The name must change before Rehash, which then finds the item by scanning every bucket.
    item->SetFileName(fixed);
    FItemList->Rehash(item);
    SetPendingAction(item, aaMove);
}

// ---- loading and saving -------------------------------------------------------

void TAzArchive::Load() {
    LockScope lock(*this);
    try {
        LoadArchive();
        // Set explicitly so that the Unlock at scope end finds asBusy and leaves asIdle.
        FStatus = asIdle;
    } catch (...) {
        // Never left usable with part of the items: a later save would drop the rest.
        FreeItems();
        FStatus = asInvalid;
        // OnLoad fires on failure too, before the exception leaves.
        DoLoad();
        throw;
    }
    DoLoad();
}

void TAzArchive::Save() {
    // An invalid or clean archive returns without any callbacks.
    if (FStatus == asInvalid || !FIsDirty) return;
    LockScope lock(*this);
    bool confirm;
    DoConfirmSave(confirm);
    // A declined save leaves the archive dirty, so a later save tries again.
    if (!confirm) return;
    SaveArchive();
    // Cleared only after SaveArchive returns; if it throws, the archive stays dirty.
    FIsDirty = false;
    DoSave();
}

void TAzArchive::SaveIfNeeded(TAzArchiveItem* item) {
    // Any pending action on the item means the whole archive is saved, not just this item.
    if (item->Action() != aaNone) Save();
}

void TAzArchive::SavePending() {
    if (FIsDirty) Save();
}

void TAzArchive::MarkChanged() {
    FIsDirty = true;
    if (FAutoSave) Save();
}

void TAzArchive::SetPendingAction(TAzArchiveItem* item, TAzArchiveAction action) {
    item->SetAction(action);
    MarkChanged();
}

// ---- look-ups, tags and folders -----------------------------------------------

int32_t TAzArchive::FindFile(const String& fileName) { return FItemList ? FItemList->Find(fileName) : -1; }

int32_t TAzArchive::FindItem(const TAzArchiveItem* item) {
    return FItemList ? FItemList->IndexOf(item) : -1;
}

int32_t TAzArchive::GetItemCount() const { return FItemList ? FItemList->GetCount() : 0; }

void TAzArchive::TagItems(const String& fileMask) {
    for (int32_t i = 0; i < GetItemCount(); ++i) {
        TAzArchiveItem* item = FItemList->Get(i);
        // Only active items get tagged.
        if (item->IsActive() && item->MatchesStoredName(fileMask)) item->SetTagged(true);
    }
}

void TAzArchive::UnTagItems(const String& fileMask) {
    for (int32_t i = 0; i < GetItemCount(); ++i) {
        TAzArchiveItem* item = FItemList->Get(i);
        // Untagging also reaches items marked for deletion.
        if (item->MatchesStoredName(fileMask)) item->SetTagged(false);
    }
}

void TAzArchive::ClearTags() {
    for (int32_t i = 0; i < GetItemCount(); ++i) FItemList->Get(i)->SetTagged(false);
}

void TAzArchive::SetBaseDirectory(const String& folder) {
    String f = folder;
    // Drops one trailing backslash unless it follows a drive colon: "C:\data\" becomes "C:\data",
    // while "C:\" and "\" are kept.
    if (f.size() > 1 && f.back() == '\\' && f[f.size() - 2] != ':') f.pop_back();
    // An empty folder is accepted without a check; AddFilesEx then falls back to the current
    // directory.
    if (!f.empty() && !AzDirectoryExists(f)) throw EAzNoSuchDirectory();
    FBaseDirectory = f;
}

String TAzArchive::FixName(const String& fileSpec) { return TrimStoredName(DOSModeName(fileSpec)); }

String TAzArchive::DOSModeName(const String& fileSpec) {
    String name = fileSpec;
    if (FDOSMode) {
        // In DOS mode, a name with no drive letter and no leading backslash is joined to the base
        // directory before it is shortened.
        if (!FBaseDirectory.empty() && !(name.size() > 1 && name[1] == ':') &&
            !(!name.empty() && name[0] == '\\'))
            name = FBaseDirectory + "\\" + name;
        name = AzGetShortFileSpec(name);
    }
    return name;
}

String TAzArchive::TrimStoredName(String name) {
    // The order matters: the drive goes first, which can expose a leading backslash that the next
    // line then removes.
    if (FStoreOptions.Contains(soStripDrive)) AzStripDrive(name);
    if (!name.empty() && name[0] == '\\') name.erase(0, 1);
    if (FStoreOptions.Contains(soStripPath)) name = ExtractFileName(name);
    if (FStoreOptions.Contains(soRemoveDots)) AzStripDots(name);
    return name;
}
