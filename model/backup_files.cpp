// File versions and the file-version list.
#include <unordered_set>

#include "model/Filesearch.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "model/backup_lists.h"
#include "platform/FileSearch.h"

#include <windows.h>

// ---- CBuFile ------------------------------------------------------------------

CBuFile::CBuFile() : Time(0), Size(0) {}

CBuFile::CBuFile(const String& path) : Time(0), Size(0), Path(path) {
    TSearchRec rec;
    if (FindFirst(path, faAnyFile, rec) == 0) {
        Time = rec.Time;
        Size = rec.Size;
        FindClose(rec);
    } else {
        LogInternalError("Couldn't find file " + path);
    }
}

CBuFile::CBuFile(const String& path, int32_t time, int32_t size) : Time(time), Size(size), Path(path) {}

void CBuFile::Serialize(CFile& ar) {
    ar.SerializeString(Path);
    ar.SerializeInt(Size);
    ar.SerializeInt(Time);
    ar.SerializeString(Version);
}

bool CBuFile::Differs(const CBuFile& other) const {
    return !(Path == other.Path && Time == other.Time && Size == other.Size);
}

bool CBuFile::IsInFolder(const String& folder) const {
    size_t slash = Path.rfind('\\');
    String part = slash == String::npos ? String() : Path.substr(0, slash + 1);
    if (folder.empty()) return true;
    return StartsWith(part, folder.back() == '\\' ? folder : folder + "\\");
}

// ---- CBuFileList --------------------------------------------------------------

void CBuFileList::Serialize(CFile& ar) {
    if (ar.IsStoring()) {
        Elements.Serialize(ar);
        return;
    }
    Clear();
    ReadObjectList<CBuFile>(ar, [this](CBuFile* e) { Append(e); });
}

template <class F>
bool CBuFileList::AnyOfPath(const String& path, F f) const {
    auto it = FByPath.find(std::string_view(path));
    if (it == FByPath.end()) return false;
    if (f(it->second.First)) return true;
    for (CBuFile* e : it->second.Rest)
        if (f(e)) return true;
    return false;
}

int32_t CBuFileList::PositionOf(const CBuFile* entry) const {
    if (!FPositionsValid) {
        FPositions.clear();
        for (int32_t i = 0; i < GetCount(); ++i) FPositions.emplace(GetAt(i), i);
        FPositionsValid = true;
    }
    auto it = FPositions.find(entry);
    return it == FPositions.end() ? -1 : it->second;
}

void CBuFileList::Append(CBuFile* entry) {
    FPositionsValid = false;
    Elements.Add(entry);
    auto r = FByPath.try_emplace(std::string_view(entry->GetPath()), TSlot{entry, {}});
    if (!r.second) r.first->second.Rest.push_back(entry);
}

void CBuFileList::Unindex(CBuFile* entry) {
    auto it = FByPath.find(std::string_view(entry->GetPath()));
    if (it == FByPath.end()) return;
    TSlot& slot = it->second;
    if (slot.First != entry) {
        for (size_t i = 0; i < slot.Rest.size(); ++i) {
            if (slot.Rest[i] == entry) {
                slot.Rest.erase(slot.Rest.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        return;
    }
    if (slot.Rest.empty()) {
        FByPath.erase(it);
        return;
    }
    // The key views the leaving entry's text: it moves to the next entry's.
    auto node = FByPath.extract(it);
    node.mapped().First = node.mapped().Rest.front();
    node.mapped().Rest.erase(node.mapped().Rest.begin());
    node.key() = std::string_view(node.mapped().First->GetPath());
    FByPath.insert(std::move(node));
}

bool CBuFileList::Holds(const CBuFile* entry) const {
    return AnyOfPath(entry->GetPath(), [entry](const CBuFile* e) { return e == entry; });
}

void CBuFileList::Add(CBuFile* entry, bool unique) {
    // An entry that is already ours stays where it is (and is not deleted).
    if (Holds(entry)) return;
    if (unique && Contains(entry->GetPath())) {
        delete entry;
        return;
    }
    Append(entry);
}

void CBuFileList::AddPath(const String& path, bool unique) { Add(new CBuFile(path), unique); }

void CBuFileList::AddCopy(const CBuFile& entry, bool unique) {
    if (unique && Contains(entry.GetPath())) return;
    Append(new CBuFile(entry));
}

void CBuFileList::CopyFrom(const CBuFileList& other) {
    if (&other == this) return;
    Clear();
    for (int32_t i = 0; i < other.GetCount(); ++i) AddCopy(*other.GetAt(i), false);
}

CBuFile* CBuFileList::Find(const String& path) const {
    auto it = FByPath.find(std::string_view(path));
    return it == FByPath.end() ? nullptr : it->second.First;
}

int32_t CBuFileList::IndexOf(const String& path) const {
    CBuFile* e = Find(path);
    return e ? PositionOf(e) : -1;
}

int32_t CBuFileList::IndexOfVersion(const String& tag) const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetAt(i)->GetVersion() == tag) return i;
    return -1;
}

const CBuFile* CBuFileList::FindSame(const CBuFile& entry) const {
    const CBuFile* same = nullptr;
    AnyOfPath(entry.GetPath(), [&](const CBuFile* e) { return !e->Differs(entry) && (same = e) != nullptr; });
    return same;
}

int32_t CBuFileList::IndexOfSame(const CBuFile& entry) const {
    const CBuFile* e = FindSame(entry);
    return e ? PositionOf(e) : -1;
}

bool CBuFileList::Remove(const String& path) {
    int32_t i = IndexOf(path);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
}

void CBuFileList::RemoveAt(int32_t index) {
    CBuFile* e = GetAt(index);   // the list-index error for a bad index
    Unindex(e);
    FPositionsValid = false;
    Elements.RemoveAt(index);
    delete e;
}

void CBuFileList::RemoveVersion(const String& tag) {
    int32_t i = IndexOfVersion(tag);
    if (i >= 0) RemoveAt(i);
}

void CBuFileList::RemoveIf(const std::function<bool(const CBuFile&)>& remove) {
    std::vector<CBuFile*> keep;
    std::vector<CBuFile*> drop;
    keep.reserve(static_cast<size_t>(GetCount()));
    for (int32_t i = 0; i < GetCount(); ++i) {
        CBuFile* e = GetAt(i);
        (remove(*e) ? drop : keep).push_back(e);
    }
    if (drop.empty()) return;
    FPositionsValid = false;
    Elements.Clear();
    FByPath.clear();
    for (CBuFile* e : keep) Append(e);
    for (size_t i = drop.size(); i-- > 0;) delete drop[i];
}

void CBuFileList::RemoveFolder(const String& folder) {
    RemoveIf([&folder](const CBuFile& e) { return e.GetPath() == folder || e.IsInFolder(folder); });
}

bool CBuFileList::IsNewest(const CBuFile& entry) const {
    return !AnyOfPath(entry.GetPath(), [&entry](const CBuFile* e) { return entry.IsOlderThan(*e); });
}

int64_t CBuFileList::GetTotalSize() const {
    int64_t total = 0;
    // The format keeps 32 bits; files of 2 to 4 GB must not count as negative.
    for (int32_t i = 0; i < GetCount(); ++i) total += static_cast<uint32_t>(GetAt(i)->GetSize());
    return total;
}

void CBuFileList::Clear() {
    FPositionsValid = false;
    DeleteAll<CBuFile>(Elements);
    FByPath.clear();
}

void CBuFileList::RemoveDuplicates() {
    // Keeps the first of every path and date-time.
    std::unordered_map<String, std::unordered_set<int32_t>> seen;
    RemoveIf([&seen](const CBuFile& e) { return !seen[e.GetPath()].insert(e.GetTime()).second; });
}

// ---- version tags -------------------------------------------------------------

void CBuFileList::StampVersions(const CBuFileList* history) { StampVersionsAt(Now(), history); }

void CBuFileList::StampVersionsAt(TDateTime now, const CBuFileList* history) {
    if (GetCount() == 0) return;
    int year, month, day, hour, minute, second, msec;
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, msec);
    TDateTime base = EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
    String prefix;
    std::vector<String> tags(static_cast<size_t>(GetCount()));
    for (int64_t step = 0;; ++step) {
        // Half a millisecond in, so the whole second never rounds down.
        TDateTime at = base + (static_cast<double>(step) + 0.5 / 1000.0) / SecsPerDay;
        prefix = FormatDateTime("yyyymmddhhnnss", at);
        if (!history) break;
        // The run's tags as a set, against which the history is scanned once.
        std::unordered_set<std::string_view> run;
        for (int32_t i = 0; i < GetCount(); ++i) {
            tags[static_cast<size_t>(i)] = prefix + IntToStr(i);
            run.insert(tags[static_cast<size_t>(i)]);
        }
        bool clash = false;
        for (int32_t i = 0; i < history->GetCount() && !clash; ++i) clash = run.count(history->GetAt(i)->GetVersion()) != 0;
        if (!clash) break;
    }
    for (int32_t i = 0; i < GetCount(); ++i) GetAt(i)->SetVersion(prefix + IntToStr(i));
}

// ---- the folder walk ----------------------------------------------------------

int32_t CBuFileList::CountOf(const String& path) const {
    auto it = FByPath.find(std::string_view(path));
    return it == FByPath.end() ? 0 : 1 + static_cast<int32_t>(it->second.Rest.size());
}

// Names outside the code page can stand for several files of one folder under a single
// marked path: each of them is its own file, which the session must report. A folder
// listed again (by another mask or folder) gives the same files again, so a marked path
// joins only as often as one listing holds it.
class CBuFileList::TListingCount {
public:
    explicit TListingCount(const CBuFileList& list) : FList(list) {}
    bool IsNew(const String& path) {
        if (!NameOutsideCodePage(path)) return !FList.Contains(path);
        return FList.CountOf(path) < ++FSeen[path];
    }

private:
    const CBuFileList& FList;
    std::unordered_map<String, int32_t> FSeen;
};

void CBuFileList::AddFolderMask(const String& folder, const String& mask, bool unique) {
    CFileSearch search(folder + "\\", mask);
    TListingCount listed(*this);
    for (int32_t i = 0; i < search.GetCount(); ++i) {
        const String& path = search.GetAt(i);
        if (unique && !listed.IsNew(path)) continue;
        // The date-time and size the search reported, rather than a second
        // search per file.
        Append(new CBuFile(path, search.GetTime(i), search.GetSize(i)));
    }
}

namespace {

// One listing of a folder: its files with what the search reported, and its
// subfolders, each in search order.
struct TFolderListing {
    struct File { String Path; int32_t Time; int32_t Size; };
    struct Sub { String Path; int32_t Time; bool Link; };
    std::vector<File> Files;
    std::vector<Sub> Subs;

    TFolderListing() = default;
    explicit TFolderListing(const String& folder) {
        TSearchRec rec;
        if (FindFirst(folder + "*.*", faAnyFile, rec) != 0) return;
        do {
            if (!(rec.Attr & faDirectory)) Files.push_back(File{folder + rec.Name, rec.Time, rec.Size});
            else if (rec.Name != "." && rec.Name != "..")
                Subs.push_back(Sub{folder + rec.Name, rec.Time, (rec.FindAttr & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
};

}  // namespace

// A folder on the way down, with its volume and file id once they were needed.
struct CBuFileList::TWalkStep {
    String Path;
    bool Known;
    bool Readable;
    uint64_t Volume;
    uint64_t Id;
};

void CBuFileList::AddFolder(CBuMaskList& masks, bool recurse, const String& folder, bool unique) {
    std::vector<TWalkStep> onWalk;
    onWalk.push_back(TWalkStep{folder, false, false, 0, 0});
    Walk(masks, recurse, folder, unique, onWalk);
}

// Only a link can lead back to a folder already on the way down: a plain
// subfolder is a new folder. So identities are read only when a link is met,
// which keeps the walk as cheap as a bare directory listing.
static bool LeadsBack(const String& link, std::vector<CBuFileList::TWalkStep>& onWalk) {
    uint64_t volume = 0, id = 0;
    if (!GetFolderIdentity(link, volume, id) || id == 0) return false;
    for (CBuFileList::TWalkStep& step : onWalk) {
        if (!step.Known) {
            step.Known = true;
            step.Readable = GetFolderIdentity(step.Path.size() == 2 ? step.Path + "\\" : step.Path, step.Volume,
                                              step.Id) && step.Id != 0;
        }
        if (step.Readable && step.Volume == volume && step.Id == id) return true;
    }
    return false;
}

void CBuFileList::Walk(CBuMaskList& masks, bool recurse, const String& folder, bool unique,
                       std::vector<TWalkStep>& onWalk) {
    // The listing for the subfolders serves the mask "*.*" as well: it is the
    // very same search. A folder whose sub-folders are not walked is listed only for that mask.
    bool listAll = recurse;
    for (int32_t i = 0; i < masks.GetCount() && !listAll; ++i) listAll = masks.GetAt(i)->GetMask() == "*.*";
    const TFolderListing listing = listAll ? TFolderListing(folder + "\\") : TFolderListing();
    TListingCount listed(*this);
    bool allListed = false;
    for (int32_t i = 0; i < masks.GetCount(); ++i) {
        const String& mask = masks.GetAt(i)->GetMask();
        if (mask != "*.*") {
            AddFolderMask(folder, mask, unique);
            continue;
        }
        // The counts of this listing hold its files once only.
        if (unique && allListed) continue;
        allListed = true;
        for (const TFolderListing::File& f : listing.Files) {
            if (unique && !listed.IsNew(f.Path)) continue;
            Append(new CBuFile(f.Path, f.Time, f.Size));
        }
    }
    if (!recurse) return;
    for (const TFolderListing::Sub& sub : listing.Subs) {
        if (NameOutsideCodePage(sub.Path)) {
            // Nothing below it can be reached by this name. It joins the list itself, so that
            // the session says why its files are missing instead of leaving them out unsaid.
            if (!unique || listed.IsNew(sub.Path)) Append(new CBuFile(sub.Path, sub.Time, 0));
            continue;
        }
        if (sub.Link && LeadsBack(sub.Path, onWalk)) continue;
        onWalk.push_back(TWalkStep{sub.Path, false, false, 0, 0});
        Walk(masks, true, sub.Path, unique, onWalk);
        onWalk.pop_back();
    }
}
