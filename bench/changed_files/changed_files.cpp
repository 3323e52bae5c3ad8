// How much the new/changed-file search costs over a bare directory walk of the
// same tree: by default 100,000 small files in 1,000 folders, a history of one
// entry per file, nothing changed and then 1% of the files touched. Given a
// tree (bench_changed_files ROOT FOLDERS FILES_PER_FOLDER, made beforehand by
// run.sh), it also saves, loads and searches with a profile of that history
// and prints the memory it takes.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "model/backup.h"
#include "platform/FileSearch.h"

namespace {

String kRoot = "C:\\qv_bench_changed";
int kFolders = 1000, kFilesPerFolder = 100;

double Seconds() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

String FolderName(int i) { return String(kRoot) + "\\g" + IntToStr(i / 100) + "\\d" + IntToStr(i); }

double WorkingSetMB(bool peak) {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return static_cast<double>(peak ? pmc.PeakWorkingSetSize : pmc.WorkingSetSize) / (1024.0 * 1024.0);
}

void MakeTree() {
    String marker = String(kRoot) + "\\complete";
    if (FileExists(marker)) return;
    std::printf("building the tree in %s ...\n", kRoot.c_str());
    CreateDir(kRoot);
    for (int i = 0; i < kFolders; ++i) {
        CreateDir(String(kRoot) + "\\g" + IntToStr(i / 100));
        CreateDir(FolderName(i));
        for (int j = 0; j < kFilesPerFolder; ++j) {
            TFileStream f(FolderName(i) + "\\file" + IntToStr(j) + ".dat", fmCreate);
            f.WriteBuffer("x", 1);
        }
    }
    TFileStream done(marker, fmCreate);
}

int64_t BareWalk(const String& folder) {
    int64_t files = 0;
    TSearchRec rec;
    if (FindFirst(folder + "\\*.*", faAnyFile, rec) != 0) return 0;
    do {
        if (rec.Attr & faDirectory) {
            if (rec.Name != "." && rec.Name != "..") files += BareWalk(folder + "\\" + rec.Name);
        } else {
            ++files;
        }
    } while (FindNext(rec) == 0);
    FindClose(rec);
    return files;
}

template <class F>
double Best(int runs, F f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        double t0 = Seconds();
        f();
        best = std::min(best, Seconds() - t0);
    }
    return best;
}

// A history of one entry per file of the tree, saved where the measuring run loads it.
bool PrepareProfile(const CBuFiltList& master, const String& profilePath) {
    CBuProfile profile;
    profile.GetDirs().AddPath(kRoot, true)->AddFilterName("All files");
    TStringList l1, l2, l3, l4;
    CBuFileList& all_files = profile.BuildChangedList(false, master, l1, l2, l3, l4);
    for (int32_t i = 0; i < all_files.GetCount(); ++i) profile.AddToHistory(*all_files.GetAt(i));
    all_files.Clear();
    const double t0 = Seconds();
    if (!profile.SaveToFile(profilePath, master)) {
        std::printf("the profile could not be saved to %s\n", profilePath.c_str());
        return false;
    }
    std::printf("profile of %d entries saved in %.3f s\n", profile.GetHistory().GetCount(), Seconds() - t0);
    return true;
}

}  // namespace

// bench_changed_files [ROOT FOLDERS FILES_PER_FOLDER prepare|measure]: with a
// tree given, "prepare" saves its profile and "measure" runs in a process of
// its own, so that its peak memory is that of loading, searching and saving.
int main(int argc, char** argv) {
    const bool given = argc >= 5;
    if (given) {
        kRoot = argv[1];
        kFolders = std::atoi(argv[2]);
        kFilesPerFolder = std::atoi(argv[3]);
    } else {
        MakeTree();
    }
    CBuFiltList master;
    CBuFilt* all = new CBuFilt("All files");
    all->GetMaskList().Add("*.*");
    master.Add(all);
    TStringList l1, l2, l3, l4;
    // The profile a session meets: saved, then loaded into a fresh document.
    const String profilePath = String(kRoot) + ".bup";   // beside the tree, outside the search
    const String mode = given ? String(argv[4]) : String();
    if (mode == "prepare") return PrepareProfile(master, profilePath) ? 0 : 1;
    if (!given && !PrepareProfile(master, profilePath)) return 1;

    int64_t files = BareWalk(kRoot);   // warms the caches
    double walk = Best(3, [&] { files = BareWalk(kRoot); });

    double t0 = 0;
    const double before = WorkingSetMB(false);
    CBuProfile loaded;
    t0 = Seconds();
    if (!loaded.LoadFromFile(profilePath)) {
        std::printf("the profile could not be loaded from %s\n", profilePath.c_str());
        return 1;
    }
    const double load = Seconds() - t0;
    const double grown = WorkingSetMB(false) - before;
    const int32_t entries = loaded.GetHistory().GetCount();

    int32_t changed = -1;
    double unchanged = Best(3, [&] { changed = loaded.BuildChangedList(true, master, l1, l2, l3, l4).GetCount(); });
    std::printf("files %lld, history %d, unchanged run found %d\n", static_cast<long long>(files), entries, changed);

    // Touch 1%: a new date-time for every hundredth file.
    int32_t stamp = static_cast<int32_t>((30u << 25) | (1u << 21) | (1u << 16));
    for (int i = 0; i < kFolders; ++i) FileSetDate(FolderName(i) + "\\file7.dat", stamp);
    double touched = Best(3, [&] { changed = loaded.BuildChangedList(true, master, l1, l2, l3, l4).GetCount(); });
    std::printf("touched run found %d\n", changed);
    for (int i = 0; i < kFolders; ++i) FileSetDate(FolderName(i) + "\\file7.dat", stamp + 1);   // differs next time too
    t0 = Seconds();
    loaded.SaveToFile(profilePath, master);
    const double save = Seconds() - t0;
    DeleteFileA(profilePath.c_str());

    std::printf("bare walk %.3f s, unchanged search %.3f s, touched search %.3f s\n", walk, unchanged, touched);
    std::printf("profile of %d entries: load %.3f s, save after the search %.3f s; "
                "the loaded history takes %.1f MB, %.0f bytes per entry\n",
                entries, load, save, grown, entries ? grown * 1048576.0 / entries : 0.0);
    std::printf("changed_files files=%lld unchanged_ratio=%.2f touched_ratio=%.2f load_s=%.3f save_s=%.3f "
                "peak_mb=%.1f bytes_per_entry=%.0f\n",
                static_cast<long long>(files), unchanged / walk, touched / walk, load, save, WorkingSetMB(true),
                entries ? grown * 1048576.0 / entries : 0.0);
    return 0;
}
