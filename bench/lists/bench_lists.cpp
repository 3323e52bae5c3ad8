// Adding, copying, merging and synchronising the model's lists at two sizes (by default
// 10,000 and 100,000 elements): masks of one filter, filters of one mask each, and the folders
// of a profile. Each figure is the time at the large size over the time at the small one, so
// a list that grows linearly shows the size factor (10) and one that scans itself on every
// add shows its square (100). Usage: bench_lists [SMALL LARGE]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchClock.h"
#include "model/FilterMerge.h"
#include "model/backup.h"

namespace {

using TStep = std::function<void()>;
// Makes the inputs for one size and returns the timed step, which owns them.
using TPrepare = std::function<TStep(int n)>;

String MaskText(int i) { return "*.e" + IntToStr(i); }
String FilterName(int i) { return "Filter " + IntToStr(i); }
String FolderPath(int i) { return "C:\\Users\\Bench\\Documents\\Folder " + IntToStr(i); }

// A filter named name with the masks of from..to-1.
CBuFilt* MakeFilter(const String& name, int from, int to) {
    auto* f = new CBuFilt(name);
    for (int i = from; i < to; ++i) f->GetMaskList().Add(MaskText(i));
    return f;
}

// Filters from..to-1, each with one mask of its own, the mask numbers moved by shift.
void FillFilters(CBuFiltList& list, int from, int to, int shift) {
    for (int i = from; i < to; ++i) list.Add(MakeFilter(FilterName(i), i + shift, i + shift + 1));
}

// Folders from..to-1, each naming its own filter; one history entry and one single file each.
void FillProfile(CBuProfile& p, int from, int to, const String& tagPrefix) {
    for (int i = from; i < to; ++i) {
        p.GetDirs().AddPath(FolderPath(i), i % 2 == 0)->AddFilterName(FilterName(i));
        CBuFile entry(FolderPath(i) + "\\file.txt", i, i);
        entry.SetVersion(tagPrefix + IntToStr(i));
        p.AddToHistory(entry);
        p.GetFiles().Add(FolderPath(i) + "\\single.txt");
    }
}

template <class T>
std::shared_ptr<T> Make() { return std::make_shared<T>(); }

struct TCase {
    const char* Name;
    const char* What;
    TPrepare Prepare;
};

const TCase kCases[] = {
    {"masks_add", "masks: add n masks to a filter", [](int n) -> TStep {
         auto texts = std::make_shared<std::vector<String>>();
         for (int i = 0; i < n; ++i) texts->push_back(MaskText(i));
         auto list = Make<CBuMaskList>();
         return [texts, list] { for (const String& t : *texts) list->Add(t); };
     }},
    {"masks_copy", "masks: copy a filter of n masks", [](int n) -> TStep {
         std::shared_ptr<CBuFilt> source(MakeFilter("All files", 0, n));
         auto copy = std::make_shared<std::unique_ptr<CBuFilt>>();
         return [source, copy] { copy->reset(new CBuFilt(*source)); };
     }},
    {"masks_merge", "masks: merge two filters of n masks, half of them shared", [](int n) -> TStep {
         std::shared_ptr<CBuFilt> ours(MakeFilter("All files", 0, n)), theirs(MakeFilter("All files", n / 2, n / 2 + n));
         return [ours, theirs] { ours->Merge(*theirs); };
     }},
    {"masks_sync", "masks: two-way sync of two lists of one filter of n masks, half shared", [](int n) -> TStep {
         auto ours = Make<CBuFiltList>(), theirs = Make<CBuFiltList>();
         ours->Add(MakeFilter("All files", 0, n));
         theirs->Add(MakeFilter("All files", n / 2, n / 2 + n));
         return [ours, theirs] { ours->Synchronize(*theirs, true); };
     }},
    {"filters_add", "filters: add n filters to a list", [](int n) -> TStep {
         auto made = std::make_shared<std::vector<CBuFilt*>>();
         for (int i = 0; i < n; ++i) made->push_back(MakeFilter(FilterName(i), i, i + 1));
         auto list = Make<CBuFiltList>();
         return [made, list] {
             for (CBuFilt* f : *made) list->Add(f);
             made->clear();
         };
     }},
    {"filters_copy", "filters: copy a list of n filters", [](int n) -> TStep {
         auto source = Make<CBuFiltList>(), copy = Make<CBuFiltList>();
         FillFilters(*source, 0, n, 0);
         return [source, copy] { copy->CopyFrom(*source); };
     }},
    {"filters_merge", "filters: a profile's n filters merged into n others, half namesakes", [](int n) -> TStep {
         auto source = Make<CBuFiltList>(), target = Make<CBuFiltList>();
         FillFilters(*source, n / 2, n / 2 + n, 1);
         FillFilters(*target, 0, n, 0);
         return [source, target] {
             MergeFilterLists(*source, *target, [](CBuFilt&, CBuFilt&) { return TFilterSettlement::TargetGainsSource; },
                              true);
         };
     }},
    {"filters_sync", "filters: two-way sync of two lists of n filters, half namesakes", [](int n) -> TStep {
         auto ours = Make<CBuFiltList>(), theirs = Make<CBuFiltList>();
         FillFilters(*ours, 0, n, 0);
         FillFilters(*theirs, n / 2, n / 2 + n, 1);
         return [ours, theirs] { ours->Synchronize(*theirs, true); };
     }},
    {"folders_add", "folders: add n folders to a profile", [](int n) -> TStep {
         auto paths = std::make_shared<std::vector<String>>();
         for (int i = 0; i < n; ++i) paths->push_back(FolderPath(i));
         auto list = Make<CBuDirList>();
         return [paths, list] { for (const String& p : *paths) list->AddPath(p, true); };
     }},
    {"folders_copy", "folders: copy the selection of a profile of n folders", [](int n) -> TStep {
         auto source = Make<CBuProfile>(), copy = Make<CBuProfile>();
         FillProfile(*source, 0, n, "2003051709040");
         FillFilters(source->GetFilters(), 0, n, 0);
         return [source, copy] { copy->CopySelectionFrom(*source); };
     }},
    {"folders_merge", "folders: a server profile of n folders merged into a local one of n, half shared",
     [](int n) -> TStep {
         // The profile download: history, selection and filters one way, then the save's
         // rebuild of the filter copies from the master list.
         auto server = Make<CBuProfile>(), local = Make<CBuProfile>();
         auto master = Make<CBuFiltList>();
         FillProfile(*server, n / 2, n / 2 + n, "2004010100000");
         FillFilters(server->GetFilters(), n / 2, n / 2 + n, 1);
         FillProfile(*local, 0, n, "2003051709040");
         FillFilters(local->GetFilters(), 0, n, 0);
         FillFilters(*master, 0, n / 2 + n, 0);
         return [server, local, master] {
             server->SyncHistory(*local, false);
             server->SyncSelection(*local, false);
             MergeProfileFilters(server.get(), local.get(), true, true);
             local->RebuildFilters(*master);
         };
     }},
    {"folders_sync", "folders: two-way sync of two profiles of n folders, half shared", [](int n) -> TStep {
         // A recovery's merge with the server copy: history and selection both ways.
         auto ours = Make<CBuProfile>(), theirs = Make<CBuProfile>();
         FillProfile(*ours, 0, n, "2003051709040");
         FillProfile(*theirs, n / 2, n / 2 + n, "2004010100000");
         return [ours, theirs] {
             ours->SyncHistory(*theirs, true);
             ours->SyncSelection(*theirs, true);
         };
     }},
};

// Best of up to five runs, each on fresh inputs made outside the timing; a run over a second
// ends the series (the scans that grow with the square take minutes at the large size).
double Time(const TCase& c, int n) {
    double best = 1e30, spent = 0;
    for (int run = 0; run < 5 && spent < 1.0; ++run) {
        TStep step = c.Prepare(n);
        const LARGE_INTEGER t0 = bench::Tick();
        step();
        const double t = bench::Seconds(t0, bench::Tick());
        step = nullptr;   // the inputs go outside the timing too
        best = t < best ? t : best;
        spent += t;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int small = argc > 2 ? std::atoi(argv[1]) : 10000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 100000;
    String figures = "lists";
    for (const TCase& c : kCases) {
        const double a = Time(c, small), b = Time(c, large);
        const double ratio = a > 0 ? b / a : 0;
        std::printf("%-14s %s: %d in %.4f s, %d in %.4f s, ratio %.1f\n", c.Name, c.What, small, a, large, b, ratio);
        std::fflush(stdout);
        char field[64];
        std::snprintf(field, sizeof field, " %s=%.1f", c.Name, ratio);
        figures += field;
    }
    std::printf("timed alike: each operation at %d and at %d elements in one process, best of up to five runs "
                "(fewer once the runs pass a second), inputs made and freed outside the timing; "
                "ratio = large time / small time (linear %.0f, quadratic %.0f)\n",
                small, large, static_cast<double>(large) / small,
                static_cast<double>(large) / small * large / small);
    std::printf("%s\n", figures.c_str());
    return 0;
}
