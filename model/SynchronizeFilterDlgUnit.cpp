/*
 * A modal question about a filter that has the same name in the profile and the master list but
 * different masks. It asks which side should be updated. Ask fills in the labels and turns the
 * button pressed into true or false, and AskWhichFilterWins maps that to a settlement for
 * SynchronizeFilterLists. TFilterAnswers remembers each answer per profile, filter and pair of
 * mask texts, so the same conflict is asked only once. The global dialog must exist before any of
 * these run.
 */
#include "model/SynchronizeFilterDlgUnit.h"

#include "model/Assertion.h"
#include "model/backup.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

// Stays null until the dialog is created. AskWhichFilterWins uses it without a check.
TSynchronizeFilterDlg* SynchronizeFilterDlg = nullptr;

TSynchronizeFilterDlg::TSynchronizeFilterDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Filter Inconsistency Warning!", 472, 262);

    mFilterNameLabel = MakeFixedLabel(this, 16, 12, 440, 22);
    mFilterNameLabel->SetFontStyle(fsBold);
    mFilterNameLabel->SetFontSize(12);
    Memo1 = Make<TMemo>(this, 16, 42, 440, 72);
    Memo1->SetColor(clWhite);
    Memo1->SetReadOnly(true);
    Memo1->SetLines({"This filter exists in both the current profile and the master list on your computer ",
                     "but has different masks selected. You have two options, either update the ",
                     "profile with the version in the master list or update the master list with the ",
                     "version in the profile."});
    Label1 = MakeFixedLabel(this, 16, 128, 110, 16, "Profile Filter :");
    Label1->SetFontStyle(fsBold);
    mProfileFilterLabel = MakeFixedLabel(this, 130, 128, 326, 16);
    Label2 = MakeFixedLabel(this, 16, 156, 110, 16, "Master Filter :");
    Label2->SetFontStyle(fsBold);
    mMasterFilterLabel = MakeFixedLabel(this, 130, 156, 326, 16);
    Button1 = Make<TButton>(this, 70, 210, 150, 28, "Update Master Filter");
    // "Update Master Filter" returns mrNo, so Ask gives false and the master takes the profile's
    // masks. "Update Profile Filter" returns mrYes and is the default button for Enter.
    Button1->SetModalResult(mrNo);
    Button2 = Make<TButton>(this, 252, 210, 150, 28, "Update Profile Filter");
    Button2->SetModalResult(mrYes);
    Button2->SetDefault(true);
}

TSynchronizeFilterDlg::~TSynchronizeFilterDlg() = default;

bool TSynchronizeFilterDlg::Ask(CBuFilt* pProfileFilter, CBuFilt* pMasterFilter) {
    // Ask requires both filters to have the same name.
    QV_REQUIRE(pProfileFilter->GetName() == pMasterFilter->GetName());
    mFilterNameLabel->SetCaption(pProfileFilter->GetName());
    mProfileFilterLabel->SetCaption(pProfileFilter->GetMaskList().ToText());
    mMasterFilterLabel->SetCaption(pMasterFilter->GetMaskList().ToText());
    // Any other result, such as a window closed some other way, shows the question again. The loop
    // ends only on an answer, a program shutting down, or mrNone.
    for (;;) {
        int result = ShowModal();
        if (result == mrYes) return true;
        if (result == mrNo) return false;
        // The program ends (tray Exit, end of the Windows session): no answer will come, and
        // the question ends with it, leaving both filters as they are.
        if (Application->Terminated()) throw EAbort("The filter question ended with the program.");
        // The same question is open already (another run asks it): that one is answered first.
        if (result == mrNone) throw EInvalidOperation("The filter question is already open.");
    }
}

TFilterSettlement AskWhichFilterWins(CBuFilt& profileFilter, CBuFilt& masterFilter) {
    return SynchronizeFilterDlg->Ask(&profileFilter, &masterFilter) ? TFilterSettlement::SourceTakesTarget
                                                                    : TFilterSettlement::TargetTakesSource;
}

void SynchronizeFilterLists(CBuFiltList* pProfileFiltList, CBuFiltList* pMasterFiltList) {
    SynchronizeFilterLists(pProfileFiltList, pMasterFiltList, AskWhichFilterWins);
}

void TFilterAnswers::Synchronize(const String& profileName, CBuFiltList& profileFilters, CBuFiltList& master) {
    // The profile name is upper-cased, so the same profile written in another case finds its
    // earlier answers.
    const String profile = AnsiUpperCase(profileName);
    SynchronizeFilterLists(&profileFilters, &master, [this, &profile](CBuFilt& ours, CBuFilt& theirs) {
        // The key holds both mask texts. If either filter changes, the pair is new and the user is
        // asked again.
        auto key = std::make_tuple(profile, ours.GetName(), ours.GetMaskList().ToText(), theirs.GetMaskList().ToText());
        auto known = FAnswers.find(key);
        if (known != FAnswers.end()) return known->second;
        const TFilterSettlement answer = AskWhichFilterWins(ours, theirs);
        FAnswers.emplace(std::move(key), answer);
        return answer;
    });
}
