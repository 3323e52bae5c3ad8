// Folders of a profile, the folder list and the string-list merge.
#include <cctype>
#include <unordered_set>

#include "model/Miscunit.h"
#include "model/backup.h"
#include "model/backup_lists.h"

namespace {

// The key under which the string lists compare "ignoring case".
String Folded(const String& s) { return AnsiUpperCase(s); }

}  // namespace

// Walks the components after "X:\" one backslash at a time.
bool IsSafeProfilePath(const String& path) {
    if (path.size() < 2 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return false;
    if (path.size() == 2) return true;   // the whole drive
    // "C:\" alone is refused, as is a drive followed by anything other than a backslash.
    if (path[2] != '\\' || path.size() == 3) return false;
    size_t start = 3;
    // "<=" also visits the empty piece after a trailing backslash, so "C:\Data\" is refused just
    // as "C:\a\\b" is.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == String::npos) end = path.size();
        String part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || IsDeviceName(part)) return false;
        for (unsigned char c : part)
            if (c < 32 || c == 127 || String("<>:\"/|?*").find(static_cast<char>(c)) != String::npos) return false;
        start = end + 1;
    }
    return true;
}

// ---- CBuDir -------------------------------------------------------------------

CBuDir::CBuDir(const CBuDir& other) : CBase(), Path(other.Path), Recurse(other.Recurse) {
    // Masks is left empty here; ResolveMasks fills it from the filter names when it is needed.
    FilterNames.Assign(other.FilterNames);
}

CBuDir::CBuDir(const String& path, bool recurse) : Path(path), Recurse(recurse ? 1 : 0) {}

// Only the path, the recurse byte and the filter names are stored; the masks are always rebuilt
// from the filters.
void CBuDir::Serialize(CFile& ar) {
    ar.SerializeString(Path);
    ar.SerializeByte(Recurse);
    ar.SerializeStringList(FilterNames);
}

// Rebuilds Masks from scratch on every call. A filter name missing from filters is logged and
// deleted from this folder; i does not move on after a deletion, so the next name is not skipped.
CBuMaskList& CBuDir::ResolveMasks(const CBuFiltList& filters) {
    Masks.Clear();
    for (int32_t i = 0; i < FilterNames.Count();) {
        const CBuFilt* f = filters.Find(FilterNames.Get(i));
        if (f) {
            Masks.AddMasksOfFilter(*f);
            ++i;
        } else {
            WriteLogLine(FilterNames.Get(i) + " could not be found in the filter list, so is being removed from " + Path);
            FilterNames.Delete(i);
        }
    }
    return Masks;
}

bool CBuDir::Includes(const CBuFiltList& filters, const String& file) {
    size_t slash = file.rfind('\\');
    // The folder part keeps its final backslash. A file name with no backslash gives an empty
    // folder and is never included.
    String folder = slash == String::npos ? String() : file.substr(0, slash + 1);
    // Path and a backslash, so that D:\Database is not taken for part of D:\Data.
    String own = Path + "\\";
    if (!StartsWith(folder, own)) return false;
    // Without recurse, only files directly in the folder count: for Path "D:\Data",
    // "D:\Data\x\y.txt" has folder "D:\Data\x\" and is refused.
    if (!GetRecurse() && folder != own) return false;
    // Resolving the masks may delete unknown filter names from this folder as a side effect.
    CBuMaskList& masks = ResolveMasks(filters);
    for (int32_t i = 0; i < masks.GetCount(); ++i)
        if (masks.GetAt(i)->Matches(file)) return true;
    return false;
}

void CBuDir::Synchronize(CBuDir& other, bool twoWay) {
    // The paths must be exactly equal; a self-sync passes this check and then does nothing.
    if (Path != other.Path) throw Exception("Directories to be synchronized have to have the same name");
    if (&other == this) return;
    // Recurse spreads as an OR: one-way, only other can gain it; two-way, both end with recurse if
    // either had it.
    if (GetRecurse()) other.SetRecurse(true);
    if (twoWay && other.GetRecurse()) SetRecurse(true);
    MergeStringLists(FilterNames, other.FilterNames, twoWay);
}

// ---- CBuDirList ---------------------------------------------------------------

void CBuDirList::Serialize(CFile& ar) {
    if (ar.IsStoring()) {
        Elements.Serialize(ar);
        return;
    }
    // Reading replaces the list. Append indexes each folder as read, without the replacement that
    // Add does.
    Clear();
    ReadObjectList<CBuDir>(ar, [this](CBuDir* d) { Append(d); });
}

void CBuDirList::Append(CBuDir* dir) {
    Elements.Add(dir);
    FByPath.Add(dir->GetPath(), dir);
}

void CBuDirList::Add(CBuDir* dir) { PutLastInPlaceOfKey(Elements, FByPath, dir->GetPath(), dir); }

CBuDir* CBuDirList::AddPath(const String& path, bool recurse) {
    CBuDir* d = new CBuDir(path, recurse);
    Add(d);
    return d;
}

void CBuDirList::CopyFrom(const CBuDirList& other) {
    if (&other == this) return;
    Clear();
    // What adding a copy of each in turn leaves, without moving a folder the other holds
    // twice: one copy, at the place of its last entry.
    for (int32_t i = 0; i < other.GetCount(); ++i) {
        const CBuDir* d = other.GetAt(i);
        // Only the entry that the index gives as the last of its path is copied, so each path
        // appears once.
        if (other.FByPath.Last(d->GetPath()) == d) Append(new CBuDir(*d));
    }
}

CBuDir* CBuDirList::Find(const String& path) const { return FByPath.Find(path); }

int32_t CBuDirList::IndexOf(const String& path) const {
    const CBuDir* d = Find(path);
    // The place of the entry that Find returns, or -1 when the path is absent.
    return d ? Elements.IndexOf(d) : -1;
}

bool CBuDirList::Remove(const String& path) {
    CBuDir* d = Find(path);
    if (!d) return false;
    DeleteHeld(Elements, FByPath, path, d);
    return true;
}

bool CBuDirList::RemoveAt(int32_t index) {
    if (index < 0) return false;
    CBuDir* d = GetAt(index);   // the list-index error for an index past the end
    DeleteHeld(Elements, FByPath, d->GetPath(), d);
    return true;
}

void CBuDirList::Clear() {
    DeleteAll<CBuDir>(Elements);
    FByPath.Clear();
}

bool CBuDirList::Includes(const CBuFiltList& filters, const String& file) {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetAt(i)->Includes(filters, file)) return true;
    return false;
}

void CBuDirList::AddMissingTo(CBuDirList& other, const TPathFilter& accept) const {
    if (&other == this) return;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const CBuDir* d = GetAt(i);
        // Only folders whose path other lacks are copied, and the filter is asked about those
        // alone. A copy carries the filter names but no resolved masks.
        if (other.Find(d->GetPath())) continue;
        if (accept && !accept(d->GetPath())) continue;
        other.AddCopy(*d);
    }
}

void CBuDirList::SynchronizeCommon(CBuDirList& other, bool twoWay, const TPathFilter& accept) {
    if (&other == this) return;
    // Walks other's folders and syncs each with the folder of the same path here. With twoWay, the
    // pair is synced again from theirs to ours.
    for (int32_t i = 0; i < other.GetCount(); ++i) {
        CBuDir* theirs = other.GetAt(i);
        CBuDir* ours = Find(theirs->GetPath());
        if (!ours) continue;
        if (accept && !accept(ours->GetPath())) continue;
        ours->Synchronize(*theirs, twoWay);
        if (twoWay) theirs->Synchronize(*ours, twoWay);
    }
}

void CBuDirList::Synchronize(CBuDirList& other, bool twoWay, const TPathFilter& accept) {
    // The common folders are synced first; folders copied over afterwards arrive as copies and are
    // not synced again.
    SynchronizeCommon(other, twoWay, accept);
    AddMissingTo(other, accept);
    if (twoWay) other.AddMissingTo(*this, accept);
}

// Names compare by their AnsiUpperCase form. Missing ones are appended in order, and a name
// repeated within one list is added once. For first {A,b} and second {B,c}: one-way, second
// becomes {B,c,A}; two-way, first then becomes {A,b,c}.
void MergeStringLists(TStringList& first, TStringList& second, bool twoWay, const TPathFilter& accept) {
    if (&first == &second) return;
    std::unordered_set<String> inSecond;
    for (int32_t i = 0; i < second.Count(); ++i) inSecond.insert(Folded(second.Get(i)));
    for (int32_t i = 0; i < first.Count(); ++i) {
        const String& s = first.Get(i);
        if (inSecond.count(Folded(s)) || (accept && !accept(s))) continue;
        second.Add(s);
        inSecond.insert(Folded(s));
    }
    // The two-way pass sees second after it has taken first's names, so those are not copied back.
    if (!twoWay) return;
    std::unordered_set<String> inFirst;
    for (int32_t i = 0; i < first.Count(); ++i) inFirst.insert(Folded(first.Get(i)));
    for (int32_t i = 0; i < second.Count(); ++i) {
        String s = second.Get(i);
        if (inFirst.count(Folded(s)) || (accept && !accept(s))) continue;
        first.Add(s);
        inFirst.insert(Folded(s));
    }
}
