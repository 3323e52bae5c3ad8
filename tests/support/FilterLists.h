// Filter lists made and read back by tests.
#pragma once

#include <initializer_list>
#include <set>

#include "model/backup.h"

namespace testfilters {

// Masks are added in the order given, before the filter goes into the list.
inline void AddFilter(CBuFiltList& list, const String& name, std::initializer_list<const char*> masks) {
    auto* f = new CBuFilt(name);
    for (const char* m : masks) f->GetMaskList().Add(m);
    list.Add(f);
}

// A set, so mask order and duplicates do not count; empty when no filter has that name.
inline std::set<String> MasksOf(const CBuFiltList& list, const String& name) {
    std::set<String> out;
    if (CBuFilt* f = list.Find(name))
        for (int32_t i = 0; i < f->GetMaskList().GetCount(); ++i) out.insert(f->GetMaskList().GetAt(i)->GetMask());
    return out;
}

}  // namespace testfilters
