// The rules that bring one filter list in step with another: a filter the other side lacks is
// copied over, and two filters of one name whose masks differ are settled by a decision that
// the caller passes in (the user's answer, or a fixed rule).
#pragma once
#include <functional>

class CBuFilt;
class CBuFiltList;
class CBuProfile;

// How two filters of one name whose masks differ are settled.
enum class TFilterSettlement {
    SourceTakesTarget,   // the source's filter takes the target's masks
    TargetTakesSource,   // the target's filter takes the source's masks
    TargetGainsSource,   // the target's filter gains the source's masks it lacks
};
using TSettleFilter = std::function<TFilterSettlement(CBuFilt& source, CBuFilt& target)>;

// Walks the source's filters from the last to the first: a filter the target lacks is
// copied to it when addMissing is set; a namesake with other masks is settled by settle.
// Equal filters, and target filters the source lacks, are left alone.
void MergeFilterLists(CBuFiltList& source, CBuFiltList& target, const TSettleFilter& settle, bool addMissing);

// A profile's filter copies and the master list made to agree: every profile filter the
// master lacks is copied into it, and settle decides between namesakes that differ.
void SynchronizeFilterLists(CBuFiltList* pProfileFiltList, CBuFiltList* pMasterFiltList,
                            const TSettleFilter& settle);

// The source profile's filters brought into the target's without asking: a differing filter
// gains the masks it lacks (merge) or takes the source's masks; with add, a missing filter
// is copied.
void MergeProfileFilters(CBuProfile* pSource, CBuProfile* pTarget, bool merge, bool add);
