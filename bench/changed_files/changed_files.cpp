// How much the new/changed-file search costs over a bare directory walk of the
// same tree: 100,000 small files in 1,000 folders, a history of one entry per
// file, nothing changed and then 1% of the files touched.
#include <windows.h>

#include <cstdio>

#include "model/backup.h"
#include "platform/FileSearch.h"

namespace {

const char kRoot[] = "C:\\qv_bench_changed";
const int kFolders = 1000, kFilesPerFolder = 100;

double Seconds() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

String FolderName(int i) { return String(kRoot) + "\\g" + IntToStr(i / 100) + "\\d" + IntToStr(i); }

void MakeTree() {
    String marker = String(kRoot) + "\\complete";
    if (FileExists(marker)) return;
    std::printf("building the tree in %s ...\n", kRoot);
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

}  // namespace

int main() {
    MakeTree();
    CBuFiltList master;
    CBuFilt* all = new CBuFilt("All files");
    all->GetMaskList().Add("*.*");
    master.Add(all);
    CBuProfile profile;
    profile.GetDirs().AddPath(kRoot, true)->AddFilterName("All files");
    TStringList l1, l2, l3, l4;

    int64_t files = BareWalk(kRoot);   // warms the caches
    double walk = Best(3, [&] { files = BareWalk(kRoot); });

    CBuFileList& all_files = profile.BuildChangedList(false, master, l1, l2, l3, l4);
    for (int32_t i = 0; i < all_files.GetCount(); ++i) profile.AddToHistory(*all_files.GetAt(i));
    int32_t changed = -1;
    double unchanged = Best(3, [&] { changed = profile.BuildChangedList(true, master, l1, l2, l3, l4).GetCount(); });
    std::printf("files %lld, history %d, unchanged run found %d\n", static_cast<long long>(files),
                profile.GetHistory().GetCount(), changed);

    // Touch 1%: a new date-time for every hundredth file.
    int32_t stamp = static_cast<int32_t>((30u << 25) | (1u << 21) | (1u << 16));
    for (int i = 0; i < kFolders; ++i) FileSetDate(FolderName(i) + "\\file7.dat", stamp);
    double touched = Best(3, [&] { changed = profile.BuildChangedList(true, master, l1, l2, l3, l4).GetCount(); });
    std::printf("touched run found %d\n", changed);
    for (int i = 0; i < kFolders; ++i) FileSetDate(FolderName(i) + "\\file7.dat", stamp + 1);   // differs next time too

    std::printf("bare walk %.3f s, unchanged search %.3f s, touched search %.3f s\n", walk, unchanged, touched);
    std::printf("changed_files unchanged_ratio=%.2f touched_ratio=%.2f\n", unchanged / walk, touched / walk);
    return 0;
}
