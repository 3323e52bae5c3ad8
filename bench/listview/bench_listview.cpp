// Fills a file list the way the profile editor does for a folder of many files: every file is
// added with its state image, then each file a folder entry's masks match is looked up by its
// caption and given the "included" state. Prints the time of each phase; the last line holds
// the figures.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "bench/BenchClock.h"
#include "model/DialogHelpers.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"

using bench::Seconds;
using bench::Tick;

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    Application->Initialize();
    TForm* form = CreateForm<TForm>(nullptr);
    form->SetClientSize(400, 300);
    auto* states = new TImageList(form);
    for (COLORREF c : {RGB(0, 128, 0), RGB(0, 0, 255), RGB(160, 160, 160)}) states->AddColor(c);
    auto* list = new TListView(form);
    list->SetBounds(0, 0, 400, 300);
    list->SetStateImages(states);
    form->Show();

    char name[64];
    LARGE_INTEGER t0 = Tick();
    list->BeginUpdate();
    list->Clear();
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "document-%05d.txt", (i * 7919) % files);
        list->Add(name)->SetStateIndex(2);
    }
    LARGE_INTEGER t1 = Tick();
    int found = 0;
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "document-%05d.txt", i);
        int at = FindListItem(*list, name);
        if (at < 0) continue;
        TListItem* item = list->Item(at);
        if (item->StateIndex() == 2) item->SetStateIndex(1);
        ++found;
    }
    list->EndUpdate();
    LARGE_INTEGER t2 = Tick();
    Application->ProcessMessages();
    double add = Seconds(t0, t1), mark = Seconds(t1, t2);
    std::printf("files=%d found=%d add_s=%.3f mark_s=%.3f total_s=%.3f\n", files, found, add, mark, add + mark);
    form->Free();
    return found == files ? 0 : 1;
}
