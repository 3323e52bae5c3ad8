// The profile editor's file list for one folder of many files: the folder is made in the
// temporary folder, a filter of the profile's folder entry matches half of its files, and the
// folder is selected in the editor's tree as a click would. Prints the time the list took to
// fill; the last line holds the figures.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "bench/BenchClock.h"
#include "bench/EditorTree.h"
#include "model/DialogHelpers.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/Forms.h"
#include "ui/ProfileEditDlg.h"

using bench::Seconds;
using bench::Tick;

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    String folder = String(temp) + "qv_editor_bench";
    if (folder.size() > 3 && folder[folder.size() - 1] == '\\') folder.pop_back();
    ForceFolderPath(folder);
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "\\document-%05d.%s", i, i % 2 ? "txt" : "doc");
        HANDLE h = CreateFileA((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }

    Application->Initialize();
    CBuFiltList master;
    auto* text = new CBuFilt("Text");
    text->GetMaskList().Add("*.txt");
    master.Add(text);
    CBuProfile profile;
    profile.GetDirs().AddPath(folder, false)->AddFilterName("Text");
    TProfEditDlg* dlg = CreateForm<TProfEditDlg>(nullptr);
    dlg->SetProfile(&profile, &master, true);
    SetCurrentDirectoryA((folder.substr(0, 2) + "\\").c_str());
    dlg->Show();

    // Down the tree to the folder, each level expanded as the user's click would.
    TTreeNode* node = bench::EditorNodeOf(*dlg, folder, [dlg](TTreeNode* level) { dlg->ExpandFolder(level); });
    if (!node) {
        std::printf("the folder %s is not in the tree\n", folder.c_str());
        return 1;
    }
    LARGE_INTEGER t0 = Tick();
    dlg->mDirTreeView->SetSelected(node);
    LARGE_INTEGER t1 = Tick();
    Application->ProcessMessages();
    int filtered = 0;
    for (int i = 0; i < dlg->mFileListView->Count(); ++i)
        if (dlg->mFileListView->Item(i)->StateIndex() == FileStateFiltered) ++filtered;
    std::printf("files=%d listed=%d filtered=%d fill_s=%.3f\n", files, dlg->mFileListView->Count(), filtered,
                Seconds(t0, t1));
    SetMessageHook([](const TMessageRequest&) { return static_cast<int32_t>(mrOk); });  // the goodbye
    dlg->Free();
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "\\document-%05d.%s", i, i % 2 ? "txt" : "doc");
        DeleteFileA((folder + name).c_str());
    }
    RemoveDirectoryA(folder.c_str());
    return filtered == files / 2 ? 0 : 1;
}
