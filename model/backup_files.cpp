// File versions and the file-version list.
#include <unordered_set>

#include "model/Filesearch.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "model/backup_lists.h"
#include "platform/FileSearch.h"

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

void CBuFileList::Append(CBuFile* entry) {
    Elements.Add(entry);
    FByPath[entry->GetPath()].push_back(entry);
}

void CBuFileList::Unindex(CBuFile* entry) {
    auto it = FByPath.find(entry->GetPath());
    if (it == FByPath.end()) return;
    std::vector<CBuFile*>& v = it->second;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == entry) {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (v.empty()) FByPath.erase(it);
}

bool CBuFileList::Holds(const CBuFile* entry) const {
    auto it = FByPath.find(entry->GetPath());
    if (it == FByPath.end()) return false;
    for (const CBuFile* e : it->second)
        if (e == entry) return true;
    return false;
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

CBuFile* CBuFileList::Find(const String& path) const {
    auto it = FByPath.find(path);
    return it == FByPath.end() ? nullptr : it->second.front();
}

int32_t CBuFileList::IndexOf(const String& path) const {
    CBuFile* e = Find(path);
    return e ? Elements.IndexOf(e) : -1;
}

int32_t CBuFileList::IndexOfVersion(const String& tag) const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetAt(i)->GetVersion() == tag) return i;
    return -1;
}

const CBuFile* CBuFileList::FindSame(const CBuFile& entry) const {
    auto it = FByPath.find(entry.GetPath());
    if (it == FByPath.end()) return nullptr;
    for (const CBuFile* e : it->second)
        if (!e->Differs(entry)) return e;
    return nullptr;
}

int32_t CBuFileList::IndexOfSame(const CBuFile& entry) const {
    const CBuFile* e = FindSame(entry);
    return e ? Elements.IndexOf(e) : -1;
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
    Elements.Clear();
    FByPath.clear();
    for (CBuFile* e : keep) Append(e);
    for (size_t i = drop.size(); i-- > 0;) delete drop[i];
}

void CBuFileList::RemoveFolder(const String& folder) {
    RemoveIf([&folder](const CBuFile& e) { return e.GetPath() == folder || e.IsInFolder(folder); });
}

bool CBuFileList::IsNewest(const CBuFile& entry) const {
    auto it = FByPath.find(entry.GetPath());
    if (it == FByPath.end()) return true;
    for (const CBuFile* e : it->second)
        if (entry.IsOlderThan(*e)) return false;
    return true;
}

int64_t CBuFileList::GetTotalSize() const {
    int64_t total = 0;
    for (int32_t i = 0; i < GetCount(); ++i) total += GetAt(i)->GetSize();
    return total;
}

void CBuFileList::Clear() {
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
    std::unordered_set<String> taken;
    if (history)
        for (int32_t i = 0; i < history->GetCount(); ++i) taken.insert(history->GetAt(i)->GetVersion());
    String prefix;
    for (int64_t step = 0;; ++step) {
        // Half a millisecond in, so the whole second never rounds down.
        TDateTime at = base + (static_cast<double>(step) + 0.5 / 1000.0) / SecsPerDay;
        prefix = FormatDateTime("yyyymmddhhnnss", at);
        bool clash = false;
        if (!taken.empty())
            for (int32_t i = 0; i < GetCount() && !clash; ++i) clash = taken.count(prefix + IntToStr(i)) != 0;
        if (!clash) break;
    }
    for (int32_t i = 0; i < GetCount(); ++i) GetAt(i)->SetVersion(prefix + IntToStr(i));
}

// ---- the folder walk ----------------------------------------------------------

void CBuFileList::AddFolderMask(const String& folder, const String& mask, bool unique) {
    CFileSearch search(folder + "\\", mask);
    for (int32_t i = 0; i < search.GetCount(); ++i) {
        const String& path = search.GetAt(i);
        if (unique && Contains(path)) continue;
        // The date-time and size the search reported, rather than a second
        // search per file.
        Append(new CBuFile(path, search.GetTime(i), search.GetSize(i)));
    }
}

void CBuFileList::AddFolder(CBuMaskList& masks, bool recurse, const String& folder, bool unique) {
    std::vector<std::pair<uint64_t, uint64_t>> onWalk;
    uint64_t volume = 0, id = 0;
    if (recurse && GetFolderIdentity(folder, volume, id) && id != 0) onWalk.emplace_back(volume, id);
    Walk(masks, recurse, folder, unique, onWalk);
}

void CBuFileList::Walk(CBuMaskList& masks, bool recurse, const String& folder, bool unique,
                       std::vector<std::pair<uint64_t, uint64_t>>& onWalk) {
    for (int32_t i = 0; i < masks.GetCount(); ++i) AddFolderMask(folder, masks.GetAt(i)->GetMask(), unique);
    if (!recurse) return;
    CFolderSearch subfolders(folder + "\\");
    for (int32_t i = 0; i < subfolders.GetCount(); ++i) {
        const String& sub = subfolders.GetAt(i);
        // A link that leads back to a folder on the way down is not entered.
        uint64_t volume = 0, id = 0;
        bool known = GetFolderIdentity(sub, volume, id) && id != 0;
        if (known) {
            bool loops = false;
            for (const auto& v : onWalk) loops = loops || (v.first == volume && v.second == id);
            if (loops) continue;
            onWalk.emplace_back(volume, id);
        }
        Walk(masks, true, sub, unique, onWalk);
        if (known) onWalk.pop_back();
    }
}
