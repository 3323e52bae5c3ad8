// The three windows that show trees, each at a size and at ten times that size, through the
// dialogs themselves:
// - summary: "See Profile Summary" of a profile of N folders under one folder (each holding one
//   file), from SetProfile until the shown dialog has painted its tree;
// - editor: the first expansion of a folder that holds N sub-folders on disk, as a click on its
//   expand button asks for it, until the tree has painted;
// - selector: the File Selector on a history of N entries, 10 versions of each of N/10 files in
//   N/1,000 folders, from its showing until the tree has painted.
// Each ratio is the time at 10N over the time at N: a window that grows linearly shows 10, one
// that walks the siblings for every node shows 100. The folders are made in the temporary folder
// and removed at the end. Usage: bench_trees [RUNS] (the best of RUNS, 3 by default; a size
// whose run takes over 20 s is run once).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/EditorTree.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "ui/ProfileEditDlg.h"
#include "ui/RecoveryDlg.h"
#include "ui/SummaryDlg.h"

namespace {

String Numbered(const char* stem, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%05d", stem, i);
    return name;
}

// The folder of n sub-folders, each holding one file, made once.
String MakeFolders(const String& base, int n) {
    const String folder = base + "\\" + IntToStr(n) + " folders";
    ForceFolderPath(folder);
    for (int i = 0; i < n; ++i) {
        const String sub = folder + "\\" + Numbered("day ", i);
        CreateDirectoryA(sub.c_str(), nullptr);
        HANDLE h = CreateFileA((sub + "\\photo.jpg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    return folder;
}

void RemoveFolders(const String& folder, int n) {
    for (int i = 0; i < n; ++i) {
        const String sub = folder + "\\" + Numbered("day ", i);
        DeleteFileA((sub + "\\photo.jpg").c_str());
        RemoveDirectoryA(sub.c_str());
    }
    RemoveDirectoryA(folder.c_str());
}

// Paints what waits to be painted, as the message loop would next.
void Settle() { Application->ProcessMessages(); }

double Elapsed(const std::function<void()>& step) {
    const LARGE_INTEGER t0 = bench::Tick();
    step();
    return bench::Seconds(t0, bench::Tick());
}

double Best(int runs, const std::function<double()>& once) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const double t = once();
        best = t < best ? t : best;
        if (t > 20) break;
    }
    return best;
}

CBuFiltList& Master() {
    static CBuFiltList master;
    if (master.GetCount() == 0) {
        auto* photos = new CBuFilt("Photos");
        photos->GetMaskList().Add("*.jpg");
        master.Add(photos);
    }
    return master;
}

double Summary(const String& folder, int n) {
    CBuProfile profile;
    for (int i = 0; i < n; ++i)
        profile.GetDirs().AddPath(folder + "\\" + Numbered("day ", i), false)->AddFilterName("Photos");
    profile.RebuildFilters(Master());
    TSummaryDlg* dlg = CreateForm<TSummaryDlg>(nullptr);
    const double t = Elapsed([&] {
        dlg->SetProfile(&profile, Master());
        dlg->Show();
        Settle();
    });
    if (dlg->mNumberOfFilesLabel->Caption() != IntToStr(n))
        std::printf("summary of %d folders: %s files\n", n, dlg->mNumberOfFilesLabel->Caption().c_str());
    dlg->Free();
    return t;
}

double Editor(const String& folder) {
    CBuProfile profile;
    TProfEditDlg* dlg = CreateForm<TProfEditDlg>(nullptr);
    dlg->SetProfile(&profile, &Master(), true);
    SetCurrentDirectoryA((folder.substr(0, 2) + "\\").c_str());
    dlg->Show();
    // Down to the folder, each level above it expanded as the user would.
    TTreeNode* node = bench::EditorNodeOf(*dlg, folder, [](TTreeNode* level) { level->Expand(false); });
    Settle();
    double t = -1;
    if (node) {
        t = Elapsed([&] {
            node->Expand(false);
            Settle();
        });
    } else {
        std::printf("the folder %s is not in the tree\n", folder.c_str());
    }
    SetMessageHook([](const TMessageRequest&) { return static_cast<int32_t>(mrOk); });  // the goodbye
    dlg->Free();
    SetMessageHook(nullptr);
    return t;
}

double Selector(int n) {
    CBuFileList history;
    const int files = n / 10, folders = n / 1000 > 0 ? n / 1000 : 1;
    for (int v = 0; v < 10; ++v)  // each run of the backup adds a version of every file
        for (int f = 0; f < files; ++f) {
            auto* e = new CBuFile("C:\\Users\\Ann\\Pictures\\" + Numbered("album ", f % folders) + "\\" +
                                      Numbered("photo ", f) + ".jpg",
                                  1000 + v, 4096);
            char tag[32];
            std::snprintf(tag, sizeof tag, "202401%02d120000%d", 1 + v, f);
            e->SetVersion(tag);
            history.Add(e, false);
        }
    TRecoveryDlg* dlg = CreateForm<TRecoveryDlg>(nullptr);
    dlg->SetSource(&history, "Pictures");
    const double t = Elapsed([&] {
        dlg->Show();
        Settle();
    });
    dlg->Free();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
    Application->Initialize();
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const String base = ExcludeTrailingBackslash(temp) + "\\qv_trees_bench";
    const int small = 1000, large = 10000;
    const String smallFolder = MakeFolders(base, small), largeFolder = MakeFolders(base, large);

    struct TFigure {
        const char* name;
        std::function<double()> once;
        double t = 0;
    } figures[] = {
        {"summary_1k_s", [&] { return Summary(smallFolder, small); }},
        {"summary_10k_s", [&] { return Summary(largeFolder, large); }},
        {"editor_1k_s", [&] { return Editor(smallFolder); }},
        {"editor_10k_s", [&] { return Editor(largeFolder); }},
        {"selector_10k_s", [&] { return Selector(10000); }},
        {"selector_100k_s", [&] { return Selector(100000); }},
    };
    for (TFigure& f : figures) {
        f.t = Best(runs, f.once);
        std::printf("%-16s %.3f\n", f.name, f.t);
        std::fflush(stdout);
    }
    RemoveFolders(smallFolder, small);
    RemoveFolders(largeFolder, large);
    RemoveDirectoryA(base.c_str());

    auto ratio = [](double a, double b) { return a > 0 ? b / a : 0.0; };
    std::printf("timed alike: each window in one process at both sizes through the dialog itself, best of %d runs "
                "(one where a run passes 20 s), from the call that fills the tree until its painting is done; "
                "the folders made and removed outside the timing; ratio = time at 10N / time at N "
                "(linear 10, quadratic 100)\n",
                runs);
    std::printf("trees summary_1k_s=%.3f summary_10k_s=%.3f editor_1k_s=%.3f editor_10k_s=%.3f selector_10k_s=%.3f "
                "selector_100k_s=%.3f summary_ratio=%.1f editor_ratio=%.1f selector_ratio=%.1f\n",
                figures[0].t, figures[1].t, figures[2].t, figures[3].t, figures[4].t, figures[5].t,
                ratio(figures[0].t, figures[1].t), ratio(figures[2].t, figures[3].t),
                ratio(figures[4].t, figures[5].t));
    return 0;
}
