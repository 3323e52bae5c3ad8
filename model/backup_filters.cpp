// Masks, filters and the master lists.
#include <windows.h>

#include <memory>
#include <utility>

#include "model/Miscunit.h"
#include "model/backup.h"
#include "model/backup_lists.h"
#include "model/Zvnutils.h"
#include "platform/FileSearch.h"

namespace {

// When set, LoadMasterFile calls this with 100 between read attempts instead of the Windows Sleep;
// SetMasterListPause replaces it, and an empty hook means Sleep is used.
TMasterListPause gMasterListPause;

// Loads a master list file. False for a missing or damaged file (the caller
// puts the defaults in place) and, with unreadable set, for one that exists
// but stays held by another process (a virus scanner right after a save) or
// closed to us for the whole short wait.
bool LoadMasterFile(const String& path, CBase& list, bool& unreadable) {
    // Cleared first so that a missing or damaged file returns false with unreadable false, which
    // callers treat as "use the defaults and allow saving over them".
    unreadable = false;
    // Attempts 0 to 10 make up to 11 read rounds with 10 pauses of 100 between them; the break at
    // attempt 10 skips the last pause.
    for (int attempt = 0;; ++attempt) {
        // A file that disappears during the wait counts as missing, not unreadable.
        if (!FileExists(path)) return false;
        if (LoadObjectFromFile(path, list)) return true;
        // The holder may have let go between the failed read and this test;
        // only a read that fails while the file is free means damage.
        if (IsFileFree(path)) {
            // A second read is made once the file is free, because the first may have failed only
            // while it was still held.
            if (LoadObjectFromFile(path, list)) return true;
            // Damage is reported only when this read fails and the file is still free; if it is
            // held again, the loop goes on waiting.
            if (IsFileFree(path)) return false;
        }
        if (attempt == 10) break;
        if (gMasterListPause) gMasterListPause(100);
        else Sleep(100);
    }
    // Reached only when the file existed in every round and no read succeeded; the flag then
    // blocks saving over the file.
    unreadable = true;
    return false;
}

// With tell false the text is only logged; CBuFiltList::LoadMasterList passes its own tell here.
void ReportUnreadable(const String& what, const String& path, bool tell = true) {
    const String text = "Couldn't read the " + what + " from " + path +
                        ". It is left as it is; the defaults are used until it can be read.";
    LogInternalError(text);
    if (tell) ShowMsg(text);
}

// Writing the defaults would replace the user's list on disk.
void RefuseSaveOverUnread(const String& what, const String& path, const String& more = String()) {
    // more is appended after the sentence, for example the " Neither list was saved." text from
    // SaveMasterLists.
    const String text = "Couldn't save the " + what + " to " + path + ": the list there could not be read." + more;
    LogInternalError(text);
    ShowMsg(text);
}

// A file's bytes as they are now, to be put back if a change that goes with it fails.
class TOldCopy {
public:
    // Whether the file exists is taken at construction, before any commit, so PutBack knows
    // whether to rewrite the old bytes or delete the new file.
    explicit TOldCopy(const String& path) : FPath(path), FExisted(FileExists(path)) {}
    // There is nothing to keep for a file that did not exist; a read exception becomes false.
    bool Read() {
        if (!FExisted) return true;
        try {
            FBytes.LoadFromFile(FPath);
            return true;
        } catch (const Exception&) {
            return false;
        }
    }
    bool PutBack() {
        // With no earlier file, putting back means removing the one the commit created;
        // DeleteFileA returns nonzero on success.
        if (!FExisted) return DeleteFileA(FPath.c_str()) != 0;
        try {
            FBytes.SaveToFile(FPath);
            return true;
        } catch (const Exception&) {
            return false;
        }
    }

private:
    String FPath;
    bool FExisted;
    TMemoryStream FBytes;
};

}  // namespace

void SetMasterListPause(TMasterListPause pause) { gMasterListPause = std::move(pause); }

bool SaveMasterLists(CBuMaskList& masks, CBuFiltList& filters) {
    const String maskPath = GetMaskListPath(), filterPath = GetFilterListPath();
    const String neither = " Neither list was saved.";
    auto failed = [&neither](const String& what, const String& path) {
        ShowMsg("Couldn't save the " + what + " to " + path + "." + neither);
        return false;
    };
    // If both lists are unread, only the mask list is named in the message, because it is tested
    // first.
    if (masks.IsMasterUnread() || filters.IsMasterUnread()) {
        const bool maskUnread = masks.IsMasterUnread();
        RefuseSaveOverUnread(maskUnread ? "mask list" : "filter list", maskUnread ? maskPath : filterPath, neither);
        return false;
    }
    // Both are written out before either takes its file's place, so that a full disk or a
    // held file stops the save with nothing changed.
    CFile maskFile(maskPath), filterFile(filterPath);
    TOldCopy oldMasks(maskPath);
    // The old mask bytes are read before any commit, so a failure here stops the save while both
    // files are still unchanged.
    if (!WriteObjectAside(maskFile, masks) || !oldMasks.Read()) return failed("mask list", maskPath);
    if (!WriteObjectAside(filterFile, filters)) return failed("filter list", filterPath);
    // Masks are committed first; if the filter commit then fails, the mask file is restored from
    // oldMasks.
    if (!CommitObjectFile(maskFile)) return failed("mask list", maskPath);
    if (CommitObjectFile(filterFile)) return true;
    // After a successful restore the message says neither list was saved; if restoring fails, the
    // next message says that only the mask list was saved.
    if (oldMasks.PutBack()) return failed("filter list", filterPath);
    ShowMsg("Couldn't save the filter list to " + filterPath + ". Only the mask list was saved, to " + maskPath + ".");
    return false;
}

// ---- CBuMask ------------------------------------------------------------------

void CBuMask::Serialize(CFile& ar) { ar.SerializeString(Mask); }

// Runs a directory search of the path's folder with this mask and checks whether the exact file
// name is among the results, so a file that is not on disk never matches. A path with no backslash
// searches with the bare mask.
bool CBuMask::Matches(const String& path) const {
    size_t slash = path.rfind('\\');
    String folder = slash == String::npos ? String() : path.substr(0, slash + 1);
    String name = slash == String::npos ? path : path.substr(slash + 1);
    TSearchRec rec;
    if (FindFirst(folder + Mask, faAnyFile, rec) != 0) return false;
    bool found = false;
    // The search stops at the first name that is equal.
    do {
        found = rec.Name == name;
    } while (!found && FindNext(rec) == 0);
    FindClose(rec);
    return found;
}

// ---- CBuMaskList --------------------------------------------------------------

void CBuMaskList::Serialize(CFile& ar) {
    if (ar.IsStoring()) {
        Elements.Serialize(ar);
        return;
    }
    // Loading appends each mask without a duplicate check, so a file can yield the same mask
    // twice; Add checks FByText and does not.
    Clear();
    ReadObjectList<CBuMask>(ar, [this](CBuMask* m) { Append(m); });
}

void CBuMaskList::Append(CBuMask* mask) {
    Elements.Add(mask);
    FByText.Add(mask->GetMask(), mask);
}

void CBuMaskList::Add(const String& mask) {
    if (!FByText.Contains(mask)) Append(new CBuMask(mask));
}

bool CBuMaskList::Remove(const String& mask) {
    CBuMask* m = FByText.Find(mask);
    if (!m) return false;
    // DeleteHeld drops the index entry for this element and then deletes the element from
    // Elements.
    DeleteHeld(Elements, FByText, mask, m);
    return true;
}

CBuMask* CBuMaskList::Find(const String& mask) const { return FByText.Find(mask); }

int32_t CBuMaskList::IndexOf(const String& mask) const {
    const CBuMask* m = Find(mask);
    return m ? Elements.IndexOf(m) : -1;
}

void CBuMaskList::Clear() {
    DeleteAll<CBuMask>(Elements);
    FByText.Clear();
}

void CBuMaskList::AddMasksOfFilter(const CBuFilt& filter) {
    const CBuMaskList& masks = filter.GetMaskList();
    // Skipped when the filter's mask list is this list, because adding to a list while walking it
    // would be pointless.
    if (&masks == this) return;
    for (int32_t i = 0; i < masks.GetCount(); ++i) Add(masks.GetAt(i)->GetMask());
}

void CBuMaskList::AddMasksOfFilters(const CBuFiltList& filters) {
    for (int32_t i = 0; i < filters.GetCount(); ++i) AddMasksOfFilter(*filters.GetAt(i));
}

String CBuMaskList::ToText() const {
    String text;
    // For example masks "*.txt" and "*.doc" give "*.txt; *.doc; ", with the separator after the
    // last mask too.
    for (int32_t i = 0; i < GetCount(); ++i) text += GetAt(i)->GetMask() + "; ";
    return text;
}

bool CBuMaskList::IsEqual(const CBuMaskList& other) const {
    // Both ways: lists read from files may hold a mask twice, so equal counts
    // prove nothing.
    for (int32_t i = 0; i < other.GetCount(); ++i)
        if (!Find(other.GetAt(i)->GetMask())) return false;
    // Compares the lists as sets: {"*.a","*.a"} equals {"*.a"}.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!other.Find(GetAt(i)->GetMask())) return false;
    return true;
}

void CBuMaskList::Merge(const CBuMaskList& other) {
    if (&other == this) return;
    // Masks that are missing are appended in other's order through Add, so duplicates are not
    // added.
    for (int32_t i = 0; i < other.GetCount(); ++i) Add(other.GetAt(i)->GetMask());
}

bool CBuMaskList::LoadMasterList() {
    // A missing, damaged or unreadable file leaves the list holding only "*.*"; FMasterUnread
    // stays set until a successful load and blocks SaveMasterList.
    if (!LoadMasterFile(GetMaskListPath(), *this, FMasterUnread)) {
        Clear();
        Add("*.*");
    }
    if (FMasterUnread) ReportUnreadable("mask list", GetMaskListPath());
    return !FMasterUnread;
}

void CBuMaskList::SaveMasterList() {
    String path = GetMaskListPath();
    if (FMasterUnread) return RefuseSaveOverUnread("mask list", path);
    if (!SaveObjectToFile(path, *this)) ShowMsg("Couldn't save the mask list to " + path);
}

// ---- CBuFilt ------------------------------------------------------------------

void CBuFilt::Serialize(CFile& ar) {
    ar.SerializeString(Name);
    Masks.Serialize(ar);
}

void CBuFilt::CopyFrom(const CBuFilt& other) {
    if (&other == this) return;
    Name = other.Name;
    Masks.Clear();
    // Copies through Add, so a mask that other holds twice appears once here.
    for (int32_t i = 0; i < other.Masks.GetCount(); ++i) Masks.Add(other.Masks.GetAt(i)->GetMask());
}

bool CBuFilt::IsEqual(const CBuFilt& other) const { return Name == other.Name && Masks.IsEqual(other.Masks); }

void CBuFilt::Synchronize(CBuFilt& other, bool twoWay) {
    // A name mismatch throws before any mask changes.
    if (Name != other.Name) throw Exception("Filters to be synchronized have to have the same name");
    // Two-way: other first gains our masks, and then we gain other's, which now include ours. Ours
    // {a} and other {b} end as {a,b} and {b,a}. One-way: only this filter gains masks.
    if (twoWay) other.Masks.Merge(Masks);
    Masks.Merge(other.Masks);
}

// ---- CBuFiltList --------------------------------------------------------------

void CBuFiltList::Serialize(CFile& ar) {
    if (ar.IsStoring()) {
        Elements.Serialize(ar);
        return;
    }
    Clear();
    // A name read again does not make a second filter: the later one is passed to Merge on the
    // first filter with that name and is then deleted by unique_ptr.
    ReadObjectList<CBuFilt>(ar, [this](CBuFilt* f) {
        std::unique_ptr<CBuFilt> read(f);
        if (CBuFilt* first = Find(read->GetName()))
            first->Merge(*read);
        else
            Append(read.release());
    });
}

void CBuFiltList::Append(CBuFilt* filter) {
    Elements.Add(filter);
    FByName.Add(filter->GetName(), filter);
}

// Replaces every held filter with this name and puts this one last; if it is already held, it only
// moves to the end.
void CBuFiltList::Add(CBuFilt* filter) { PutLastInPlaceOfKey(Elements, FByName, filter->GetName(), filter); }

void CBuFiltList::AddCopy(const CBuFilt& filter) { Add(new CBuFilt(filter)); }

CBuFilt* CBuFiltList::FindOrAdd(const String& name) {
    CBuFilt* f = Find(name);
    if (!f) {
        f = new CBuFilt(name);
        // A new name is appended at the end of the list.
        Append(f);
    }
    return f;
}

bool CBuFiltList::Remove(const String& name) {
    CBuFilt* f = Find(name);
    if (!f) return false;
    DeleteHeld(Elements, FByName, name, f);
    return true;
}

CBuFilt* CBuFiltList::Find(const String& name) const { return FByName.Find(name); }

int32_t CBuFiltList::IndexOf(const String& name) const {
    const CBuFilt* f = Find(name);
    return f ? Elements.IndexOf(f) : -1;
}

void CBuFiltList::Clear() {
    DeleteAll<CBuFilt>(Elements);
    FByName.Clear();
}

void CBuFiltList::RemoveMask(const String& mask) {
    // The mask is removed from the mask list of every filter; filters without it are unaffected.
    for (int32_t i = 0; i < GetCount(); ++i) GetAt(i)->GetMaskList().Remove(mask);
}

void CBuFiltList::CopyFrom(const CBuFiltList& other) {
    if (&other == this) return;
    Clear();
    for (int32_t i = 0; i < other.GetCount(); ++i) AddCopy(*other.GetAt(i));
}

void CBuFiltList::AddMissingTo(CBuFiltList& other) const {
    if (&other == this) return;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!other.Find(GetAt(i)->GetName())) other.AddCopy(*GetAt(i));
}

void CBuFiltList::SynchronizeCommon(CBuFiltList& other, bool twoWay) {
    if (&other == this) return;
    for (int32_t i = 0; i < other.GetCount(); ++i) {
        CBuFilt* theirs = other.GetAt(i);
        CBuFilt* ours = Find(theirs->GetName());
        if (!ours) continue;
        // For a name found in both lists, their filter gains our masks, and with twoWay ours gains
        // theirs too. One-way therefore pushes this list into other.
        theirs->Synchronize(*ours, twoWay);
        if (twoWay) ours->Synchronize(*theirs, twoWay);
    }
}

void CBuFiltList::Synchronize(CBuFiltList& other, bool twoWay) {
    SynchronizeCommon(other, twoWay);
    // Runs after the common filters are merged, so copied filters are not merged again.
    AddMissingTo(other);
    if (twoWay) other.AddMissingTo(*this);
}

bool CBuFiltList::LoadMasterList(bool tell) {
    // Falls back to a single "All files" filter with the mask "*.*"; tell decides whether the
    // unreadable message is also shown.
    if (!LoadMasterFile(GetFilterListPath(), *this, FMasterUnread)) {
        Clear();
        CBuFilt* all = new CBuFilt("All files");
        all->GetMaskList().Add("*.*");
        Add(all);
    }
    if (FMasterUnread) ReportUnreadable("filter list", GetFilterListPath(), tell);
    return !FMasterUnread;
}

void CBuFiltList::SaveMasterList() {
    String path = GetFilterListPath();
    // An unread file is never overwritten with the defaults.
    if (FMasterUnread) return RefuseSaveOverUnread("filter list", path);
    if (!SaveObjectToFile(path, *this)) ShowMsg("Couldn't save the filter list to " + path);
}

void CBuFiltList::TakeSavedMasterList(const CBuFiltList& saved) {
    CopyFrom(saved);
    // Clearing the flag lets later SaveMasterList calls write the file again.
    FMasterUnread = false;
}

void CBuFiltList::LoadFromFile(const String& path) {
    // A failed load is only reported to the user.
    if (!LoadObjectFromFile(path, *this)) ShowMsg("Couldn't load this filter list from " + path);
}

void CBuFiltList::SaveToFile(const String& path) {
    if (!SaveObjectToFile(path, *this)) ShowMsg("Couldn't save the filter list as " + path);
}
