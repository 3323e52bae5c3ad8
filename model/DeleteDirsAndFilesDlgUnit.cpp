/*
 * Builds the question shown before a missing folder or file leaves a profile, records which of its
 * four buttons was pressed, and walks a profile's folder and file lists, removing the entries the
 * user agrees to drop. PruneMissingEntries passes each missing path through ShouldRemove to Ask.
 * One answer variable serves both lists, so a to-all answer given for a folder also settles the
 * files.
 */
#include "model/DeleteDirsAndFilesDlgUnit.h"

#include "model/Miscunit.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"
#include "model/backup.h"
#include "platform/SysUtils.h"

TDeleteDirsAndFilesDlg* DeleteDirsAndFilesDlg = nullptr;

TDeleteDirsAndFilesDlg::TDeleteDirsAndFilesDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Delete Directories and Files", 536, 132);

    Label1 = MakeFixedLabel(this, 16, 14, 504, 18);
    Label1->SetFontStyle(fsBold);
    Label2 = MakeFixedLabel(this, 16, 42, 504, 18, "does not exist event though the drive is available, delete?");
    Label2->SetFontStyle(fsBold);
    mYes = Make<TButton>(this, 40, 86, 108, 28, "&Yes");
    mYes->OnClick = Bind(this, &TDeleteDirsAndFilesDlg::mYesClick);
    mNo = Make<TButton>(this, 158, 86, 108, 28, "&No");
    mNo->OnClick = Bind(this, &TDeleteDirsAndFilesDlg::mNoClick);
    // No is the default button, so pressing Enter keeps the entry.
    mNo->SetDefault(true);
    mYesToAll = Make<TButton>(this, 276, 86, 108, 28, "Y&es to all");
    mYesToAll->OnClick = Bind(this, &TDeleteDirsAndFilesDlg::mYesToAllClick);
    mNoToAll = Make<TButton>(this, 394, 86, 108, 28, "N&o to all");
    mNoToAll->OnClick = Bind(this, &TDeleteDirsAndFilesDlg::mNoToAllClick);
}

TDeleteDirsAndFilesDlg::~TDeleteDirsAndFilesDlg() = default;

// Each button stores its answer and closes with mrOk, the only result that Ask takes as answered.
void TDeleteDirsAndFilesDlg::mYesClick(TObject*) {
    FAnswer = AnswerYes;
    SetModalResult(mrOk);
}
void TDeleteDirsAndFilesDlg::mNoClick(TObject*) {
    FAnswer = AnswerNo;
    SetModalResult(mrOk);
}
void TDeleteDirsAndFilesDlg::mYesToAllClick(TObject*) {
    FAnswer = AnswerYesToAll;
    SetModalResult(mrOk);
}
void TDeleteDirsAndFilesDlg::mNoToAllClick(TObject*) {
    FAnswer = AnswerNoToAll;
    SetModalResult(mrOk);
}

int TDeleteDirsAndFilesDlg::Ask(const String& path) {
    Label1->SetCaption(path);
    // Starts at No for each question.
    FAnswer = AnswerNo;
    // Loops until a button answers. Any other close shows a hint and opens the same question
    // again.
    for (int result; (result = ShowModal()) != mrOk;) {
        // The same question is open already (another run asks it): that one is answered first.
        if (result == mrNone) throw EInvalidOperation("The question about a missing folder or file is already open.");
        // The program ends (tray Exit, end of the Windows session): no answer will come, and
        // nothing is removed.
        if (Application->Terminated())
            throw EAbort("The question about a missing folder or file ended with the program.");
        ShowMsg("Please press one of the buttons!");
    }
    return FAnswer;
}

namespace {
using Answer = TDeleteDirsAndFilesDlg;

// Asks unless an earlier "to all" answer holds; true when the entry is to go.
bool ShouldRemove(const String& path, int& answer) {
    // A plain Yes or No covers only the current path, so the next path is asked again. Only a
    // to-all answer skips the dialog.
    if (answer != Answer::AnswerYesToAll && answer != Answer::AnswerNoToAll)
        answer = DeleteDirsAndFilesDlg->Ask(path);
    return answer == Answer::AnswerYes || answer == Answer::AnswerYesToAll;
}
}  // namespace

void PruneMissingEntries(CBuProfile* profile) {
    TQuietDriveErrors quiet;
    // Shared by both loops: "Yes to all" given on a folder also removes missing files without
    // asking.
    int answer = Answer::AnswerNo;
    CBuDirList& dirs = profile->GetDirs();
    // Walks backwards so that RemoveAt only shifts entries already visited.
    for (int32_t i = dirs.GetCount() - 1; i >= 0; --i) {
        const String path = dirs.GetAt(i)->GetPath();
        // An entry stays without a question when it exists or when its drive is not ready.
        if (DirectoryExists(path) || !IsDriveReady(path)) continue;
        if (ShouldRemove(path, answer)) dirs.RemoveAt(i);
    }
    TStringList& files = profile->GetFiles();
    for (int32_t i = files.Count() - 1; i >= 0; --i) {
        const String path = files.Get(i);
        if (FileExists(path) || !IsDriveReady(path)) continue;
        if (ShouldRemove(path, answer)) files.Delete(i);
    }
}
