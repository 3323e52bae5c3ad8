/*
 * Brings one filter list in step with another by name. MergeFilterLists does the walk, and a
 * settle callback decides between namesakes that differ. SynchronizeFilterLists passes the
 * caller's decision, while MergeProfileFilters passes a fixed rule.
 */
#include "model/FilterMerge.h"

#include "model/Assertion.h"
#include "model/backup.h"

void MergeFilterLists(CBuFiltList& source, CBuFiltList& target, const TSettleFilter& settle, bool addMissing) {
    for (int32_t i = source.GetCount() - 1; i >= 0; --i) {
        CBuFilt* s = source.GetAt(i);
        CBuFilt* t = target.Find(s->GetName());
        if (!t) {
            if (addMissing) target.AddCopy(*s);
            continue;
        }
        // settle is only asked about namesakes whose filters differ.
        if (s->IsEqual(*t)) continue;
        switch (settle(*s, *t)) {
            case TFilterSettlement::SourceTakesTarget: s->CopyFrom(*t); break;
            case TFilterSettlement::TargetTakesSource: t->CopyFrom(*s); break;
            case TFilterSettlement::TargetGainsSource: t->Merge(*s); break;
        }
    }
}

void SynchronizeFilterLists(CBuFiltList* pProfileFiltList, CBuFiltList* pMasterFiltList,
                            const TSettleFilter& settle) {
    QV_REQUIRE(pProfileFiltList != NULL);
    QV_REQUIRE(pMasterFiltList != NULL);
    // The profile is the source, so the master gains missing filters. SourceTakesTarget rewrites
    // the profile's own copy.
    MergeFilterLists(*pProfileFiltList, *pMasterFiltList, settle, true);
}

void MergeProfileFilters(CBuProfile* pSource, CBuProfile* pTarget, bool merge, bool add) {
    // SourceTakesTarget is never chosen here, so the source profile's filters stay as they were.
    const TFilterSettlement rule = merge ? TFilterSettlement::TargetGainsSource : TFilterSettlement::TargetTakesSource;
    MergeFilterLists(pSource->GetFilters(), pTarget->GetFilters(),
                     [rule](CBuFilt&, CBuFilt&) { return rule; }, add);
}
