// The question asked when a profile's copy of a filter and the master filter of the same
// name hold different masks, and the rules that bring filter lists in step.
#pragma once
#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class CBuFilt;
class CBuFiltList;
class CBuProfile;

class TSynchronizeFilterDlg : public TForm {
public:
    explicit TSynchronizeFilterDlg(TComponent* owner);
    ~TSynchronizeFilterDlg() override;

    // True when the user chose "Update Profile Filter", false for "Update Master Filter".
    // Closing the dialog any other way asks again: the master filter is never overwritten
    // without an answer.
    bool Ask(CBuFilt* pProfileFilter, CBuFilt* pMasterFilter);

    TLabel* mFilterNameLabel;
    TMemo* Memo1;
    TLabel* Label1;
    TLabel* mProfileFilterLabel;
    TLabel* Label2;
    TLabel* mMasterFilterLabel;
    TButton* Button1;  // "Update Master Filter"
    TButton* Button2;  // "Update Profile Filter"
};

extern TSynchronizeFilterDlg* SynchronizeFilterDlg;

// Every profile filter the master list lacks is copied into it; where both hold a filter of
// the same name with different masks, the dialog decides which side takes the other's masks.
void SynchronizeFilterLists(CBuFiltList* pProfileFiltList, CBuFiltList* pMasterFiltList);

// Brings the source profile's filters into the target's without asking: a differing filter
// gains the masks it lacks (merge) or takes the source's masks; with add, a missing filter
// is copied.
void MergeProfileFilters(CBuProfile* pSource, CBuProfile* pTarget, bool merge, bool add);

// Ends the program, naming the broken precondition.
[[noreturn]] void PreconditionFailed(const char* expression);
#define QV_REQUIRE(expr) ((expr) ? (void)0 : PreconditionFailed(#expr))
