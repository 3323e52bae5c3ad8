// The profile document: its file format, the new/changed-file search and the
// merges of two copies of a profile.
#include <unordered_set>
#include <vector>

#include "model/Assertion.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/DateUtils.h"

namespace {

bool AcceptArrivingPath(const String& path) {
    if (IsSafeProfilePath(path)) return true;
    LogInternalError("Path left out of the profile merge: " + Printable(path));
    return false;
}

}  // namespace

// One routine both writes and reads, following the archive's direction. Storing writes
// ProfileFormatTag; loading replaces tag with the one read. The fields after it are chosen by that
// tag's format number: 100 holds history, folders and files, 101 adds the description, and 102
// adds the filters too.
void CBuProfile::Serialize(CFile& ar) {
    String tag = ProfileFormatTag;
    ar.SerializeString(tag);
    int format = ParseFormatVersion(tag);
    if (format < 100 || format > 102) throw Exception("Not a valid profile");
    // Cleared before loading so that a format-100 file, which holds no description, leaves it
    // empty instead of keeping the previous one.
    if (!ar.IsStoring()) Description.clear();
    if (format >= 101) ar.SerializeString(Description);
    if (format == 102) Filters.Serialize(ar);
    History.Serialize(ar);
    Dirs.Serialize(ar);
    ar.SerializeStringList(Files);
}

void CBuProfile::Clear() {
    Dirs.Clear();
    Files.Clear();
    History.Clear();
    ChangedFiles.Clear();
    Filters.Clear();
    Description.clear();
    FIncomplete = false;
}

void CBuProfile::Save(CFile& ar, const CBuFiltList& master) {
    // A document that did not load completely must never replace a good file.
    if (FIncomplete) throw Exception("The profile did not load completely and is not saved");
    // Filters are rebuilt from the master list just before writing, so the saved copies match the
    // filters the folders name at this moment.
    RebuildFilters(master);
    Serialize(ar);
    ar.Commit();
}

void CBuProfile::Load(CFile& ar) {
    // Marked incomplete first: if Serialize throws partway, the flag stays set and Save refuses to
    // write this half-read document over a file.
    FIncomplete = true;
    Serialize(ar);
    FIncomplete = false;
}

bool CBuProfile::LoadFromFile(const String& path) {
    CFile ar(path);
    if (!ar.OpenForRead()) {
        // A file that cannot be opened also marks the document incomplete, so a later Save throws
        // instead of writing an empty profile.
        FIncomplete = true;
        return false;
    }
    try {
        Load(ar);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool CBuProfile::SaveToFile(const String& path, const CBuFiltList& master) {
    CFile ar(path);
    if (!ar.OpenForWrite()) return false;
    try {
        Save(ar, master);
        return true;
    } catch (const Exception&) {
        // Every exception from Save comes back as false, including the refusal for an incomplete
        // document.
        return false;
    }
}

int CBuProfile::ParseFormatVersion(const String& text) {
    // Only the first 10 characters must match the built-in tag, and the next 3 are read as the
    // format number. A mismatch yields 0, which Serialize rejects as outside 100..102.
    if (text.compare(0, 10, ProfileFormatTag, 10) != 0) return 0;
    return StrToInt(text.substr(10, 3));
}

void CBuProfile::RebuildFilters(const CBuFiltList& master) {
    // Each named filter in the order of its last mention, as a copy added at every mention
    // would leave it, but copied once: thousands of folders may name one large filter.
    std::vector<const CBuFilt*> named;
    std::unordered_set<const CBuFilt*> seen;
    // Scanning backwards and keeping the first time each filter is seen keeps its last mention.
    // For example, folders naming A, B, A give named = [A, B], and reversing that gives B, A, the
    // order of last mentions. Names the master does not have are skipped.
    for (int32_t i = Dirs.GetCount() - 1; i >= 0; --i) {
        CBuDir* d = Dirs.GetAt(i);
        for (int32_t j = d->GetFilterCount() - 1; j >= 0; --j) {
            const CBuFilt* f = master.Find(d->GetFilterName(j));
            if (f && seen.insert(f).second) named.push_back(f);
        }
    }
    // Built aside first, so that passing our own copies as the master is harmless.
    CBuFiltList rebuilt;
    // Reversed back into forward order of last mention.
    for (auto f = named.rbegin(); f != named.rend(); ++f) rebuilt.AddCopy(**f);
    Filters.CopyFrom(rebuilt);
}

// Convenience form that discards the four missing-path lists and has no per-folder callback.
CBuFileList& CBuProfile::BuildChangedList(bool onlyChanged, const CBuFiltList& master) {
    TStringList missingDirsNoDrive, missingFilesNoDrive, missingDirs, missingFiles;
    return BuildChangedList(onlyChanged, master, missingDirsNoDrive, missingFilesNoDrive, missingDirs, missingFiles);
}

CBuFileList& CBuProfile::BuildChangedList(bool onlyChanged, const CBuFiltList& master, TStringList& missingDirsNoDrive,
                                          TStringList& missingFilesNoDrive, TStringList& missingDirs,
                                          TStringList& missingFiles,
                                          const std::function<void()>& afterEachFolder) {
    // With the defaults standing in for an unreadable list, the search would
    // drop every other filter from the folders and back up less.
    if (master.IsMasterUnread())
        throw Exception("Couldn't read the filter list from " + GetFilterListPath() +
                        ", so the files to back up cannot be found. Please try again.");
    RebuildFilters(master);
    ChangedFiles.Clear();
    TQuietDriveErrors quiet;
    // Folders are walked from last to first. A folder that does not exist is recorded as missing,
    // split by whether its drive is ready, and the scan goes on.
    for (int32_t i = Dirs.GetCount() - 1; i >= 0; --i) {
        CBuDir* d = Dirs.GetAt(i);
        if (DirectoryExists(d->GetPath())) {
            ChangedFiles.AddFolder(d->ResolveMasks(Filters), d->GetRecurse(), d->GetPath(), true);
        } else {
            (IsDriveReady(d->GetPath()) ? missingDirs : missingDirsNoDrive).Add(d->GetPath());
        }
        // Runs after every folder, present or missing, so a caller can count progress against
        // Dirs.GetCount().
        if (afterEachFolder) afterEachFolder();
    }
    for (int32_t i = Files.Count() - 1; i >= 0; --i) {
        String path = Files.Get(i);
        if (FileExists(path)) ChangedFiles.AddPath(path, true);
        else (IsDriveReady(path) ? missingFiles : missingFilesNoDrive).Add(path);
    }
    // When only changes are wanted, entries that History reports as the same are dropped before
    // versions are stamped.
    if (onlyChanged) ChangedFiles.RemoveIf([this](const CBuFile& e) { return History.HasSame(e); });
    ChangedFiles.StampVersions(&History);
    // A reference to the member list: its contents hold until the next search or Clear empties it.
    return ChangedFiles;
}

// Merges backup history by version tag. A two-way merge first copies into ours each entry of the
// other whose version and path ours both lack. Then each entry of ours whose version the other
// lacks is copied to the other. Paths refused by AcceptArrivingPath are skipped in both
// directions.
void CBuProfile::SyncHistory(CBuProfile& other, bool twoWay) {
    if (&other == this) return;
    if (twoWay) {
        std::unordered_set<String> ours;
        for (int32_t i = 0; i < History.GetCount(); ++i) ours.insert(History.GetAt(i)->GetVersion());
        CBuFileList& theirs = other.History;
        for (int32_t i = 0; i < theirs.GetCount(); ++i) {
            const CBuFile& e = *theirs.GetAt(i);
            if (ours.count(e.GetVersion()) || History.Contains(e.GetPath())) continue;
            if (!AcceptArrivingPath(e.GetPath())) continue;
            History.AddCopy(e, true);
            // The set grows as entries are copied, so of two incoming entries with one version
            // only the first is taken.
            ours.insert(e.GetVersion());
        }
    }
    // Entries just copied in from the other carry versions the other already has, so this pass
    // does not send them back.
    std::unordered_set<String> theirs;
    for (int32_t i = 0; i < other.History.GetCount(); ++i) theirs.insert(other.History.GetAt(i)->GetVersion());
    for (int32_t i = 0; i < History.GetCount(); ++i) {
        const CBuFile& e = *History.GetAt(i);
        if (theirs.count(e.GetVersion())) continue;
        if (!AcceptArrivingPath(e.GetPath())) continue;
        other.History.AddCopy(e, false);
        theirs.insert(e.GetVersion());
    }
}

void CBuProfile::SyncSelection(CBuProfile& other, bool twoWay) {
    if (&other == this) return;
    Dirs.Synchronize(other.Dirs, twoWay, AcceptArrivingPath);
    MergeStringLists(Files, other.Files, twoWay, AcceptArrivingPath);
}

// Keeps only history entries whose version tag is among tags, with both sides upper-cased so case
// does not matter. An empty tags list empties History.
void CBuProfile::PruneHistory(const TStringList& tags) {
    std::unordered_set<String> keep;
    for (int32_t i = 0; i < tags.Count(); ++i) keep.insert(AnsiUpperCase(tags.Get(i)));
    History.RemoveIf([&keep](const CBuFile& e) { return keep.count(AnsiUpperCase(e.GetVersion())) == 0; });
}

void CBuProfile::CopySelectionFrom(const CBuProfile& other) {
    if (&other == this) return;
    // Replaces folders, files and filters; History and the changed-file list are left as they are.
    Dirs.CopyFrom(other.Dirs);
    Files.Clear();
    Files.AddStrings(other.Files);
    Filters.CopyFrom(other.Filters);
}

bool CBuProfile::HasFileInFolder(const String& folder) const {
    // The set of folders holding listed files is cached and rebuilt only when Files.Changes() has
    // moved since it was made, so repeated queries cost one hash lookup.
    if (!FFileFoldersKnown || FFileFoldersAt != Files.Changes()) {
        FFileFolders.clear();
        for (int32_t i = 0; i < Files.Count(); ++i) {
            const String& f = Files.Get(i);
            // Each folder is kept with its trailing backslash: "C:\Data\a.txt" gives "C:\Data\". A
            // path without a backslash adds nothing.
            const size_t slash = f.rfind('\\');
            if (slash != String::npos) FFileFolders.insert(f.substr(0, slash + 1));
        }
        FFileFoldersKnown = true;
        FFileFoldersAt = Files.Changes();
    }
    // The query folder comes without the trailing backslash, so "C:\Data" matches. Files in
    // subfolders, such as "C:\Data\Sub\b.txt", do not count.
    return FFileFolders.count(folder + "\\") != 0;
}

bool CBuProfile::HasFileInDriveRoot(const String& sDrive) const {
    // A drive such as "C:" is looked up as "C:\", matching only files directly in the root.
    QV_REQUIRE(sDrive.length() == 2);
    return HasFileInFolder(sDrive);
}

// ---- version tags -------------------------------------------------------------

TDateTime VersionToDateTime(const String& tag) {
    auto bad = [&tag]() { return EConvertError("'" + tag + "' is not a valid version"); };
    // The first 14 characters must all be digits, read as year (4), then month, day, hour, minute
    // and second (2 each). Anything after them is ignored.
    if (tag.size() < 14) throw bad();
    int v[14];
    for (int i = 0; i < 14; ++i) {
        if (tag[i] < '0' || tag[i] > '9') throw bad();
        v[i] = tag[i] - '0';
    }
    auto num = [&v](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) n = n * 10 + v[i];
        return n;
    };
    TDateTime date, time;
    // All-digit but impossible values, such as month 13 or hour 25, are refused here with the same
    // error.
    if (!TryEncodeDate(num(0, 4), num(4, 2), num(6, 2), date) ||
        !TryEncodeTime(num(8, 2), num(10, 2), num(12, 2), 0, time))
        throw bad();
    return date + time;
}

String VersionToText(const String& tag) { return FormatDateTime("yyyy mmm dd hh:nn ampm", VersionToDateTime(tag)); }
