// The question asked when a profile's copy of a filter and the master filter of the same
// name hold different masks.
#pragma once
#include <map>
#include <tuple>

#include "model/FilterMerge.h"
#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TSynchronizeFilterDlg : public TForm {
public:
    explicit TSynchronizeFilterDlg(TComponent* owner);
    ~TSynchronizeFilterDlg() override;

    // True when the user chose "Update Profile Filter", false for "Update Master Filter".
    // Closing the dialog any other way asks again: the master filter is never overwritten
    // without an answer. When the program ends meanwhile, throws EAbort.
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

// The user's answer to the question, as the filter rules take it: "Update Profile Filter"
// makes the profile's filter (the source) take the master's masks.
TFilterSettlement AskWhichFilterWins(CBuFilt& profileFilter, CBuFilt& masterFilter);

// The filter rules with the question asked through the dialog.
void SynchronizeFilterLists(CBuFiltList* pProfileFiltList, CBuFiltList* pMasterFiltList);

// The user's answers to the question, so that one choice asks once: a profile read again (the
// preview's copy is thrown away, and the file keeps its own filters until it is saved) meets
// the same two filters, and they are settled as the user settled them before.
class TFilterAnswers {
public:
    // The filter rules for the named profile (its name in any letter case), with the question
    // asked only where this profile's filter and the master filter were not answered before.
    void Synchronize(const String& profileName, CBuFiltList& profileFilters, CBuFiltList& master);

private:
    // By profile, filter name, the profile filter's masks and the master filter's masks.
    std::map<std::tuple<String, String, String, String>, TFilterSettlement> FAnswers;
};
