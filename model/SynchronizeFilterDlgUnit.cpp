#include "model/SynchronizeFilterDlgUnit.h"

#include <cstdio>
#include <cstdlib>

#include "model/Miscunit.h"
#include "platform/FixedLabel.h"
#include "model/backup.h"

TSynchronizeFilterDlg* SynchronizeFilterDlg = nullptr;

void PreconditionFailed(const char* expression) {
    String text = String("Assertion failed: ") + expression;
    LogInternalError(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

TSynchronizeFilterDlg::TSynchronizeFilterDlg(TComponent* owner) : TForm(owner) {
    SetCaption("Filter Inconsistency Warning!");
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientSize(472, 262);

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
    Button1->SetModalResult(mrNo);
    Button2 = Make<TButton>(this, 252, 210, 150, 28, "Update Profile Filter");
    Button2->SetModalResult(mrYes);
    Button2->SetDefault(true);
}

TSynchronizeFilterDlg::~TSynchronizeFilterDlg() = default;

bool TSynchronizeFilterDlg::Ask(CBuFilt* pProfileFilter, CBuFilt* pMasterFilter) {
    QV_REQUIRE(pProfileFilter->GetName() == pMasterFilter->GetName());
    mFilterNameLabel->SetCaption(pProfileFilter->GetName());
    mProfileFilterLabel->SetCaption(pProfileFilter->GetMaskList().ToText());
    mMasterFilterLabel->SetCaption(pMasterFilter->GetMaskList().ToText());
    for (;;) {
        int result = ShowModal();
        if (result == mrYes) return true;
        if (result == mrNo) return false;
        // The same question is open already (another run asks it): that one is answered first.
        if (result == mrNone) throw EInvalidOperation("The filter question is already open.");
    }
}

void SynchronizeFilterLists(CBuFiltList* pProfileFiltList, CBuFiltList* pMasterFiltList) {
    QV_REQUIRE(pProfileFiltList != NULL);
    QV_REQUIRE(pMasterFiltList != NULL);
    for (int32_t i = pProfileFiltList->GetCount() - 1; i >= 0; --i) {
        CBuFilt* f = pProfileFiltList->GetAt(i);
        CBuFilt* m = pMasterFiltList->Find(f->GetName());
        if (!m) {
            pMasterFiltList->AddCopy(*f);
        } else if (!f->IsEqual(*m)) {
            if (SynchronizeFilterDlg->Ask(f, m))
                f->CopyFrom(*m);
            else
                m->CopyFrom(*f);
        }
    }
}

void MergeProfileFilters(CBuProfile* pSource, CBuProfile* pTarget, bool merge, bool add) {
    CBuFiltList& source = pSource->GetFilters();
    CBuFiltList& target = pTarget->GetFilters();
    for (int32_t i = source.GetCount() - 1; i >= 0; --i) {
        CBuFilt* f = source.GetAt(i);
        CBuFilt* t = target.Find(f->GetName());
        if (t) {
            if (!t->IsEqual(*f)) {
                if (merge)
                    t->Merge(*f);
                else
                    t->CopyFrom(*f);
            }
        } else if (add) {
            target.AddCopy(*f);
        }
    }
}
