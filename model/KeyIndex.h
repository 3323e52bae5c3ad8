// The elements of an owning list by their key text, kept beside the list so that look-ups and
// adds do not scan it. Keys compare exactly, case included.
#pragma once
#include <unordered_map>
#include <vector>

#include "platform/SysUtils.h"

template <class T>
class TKeyIndex {
public:
    // A key may stand for several elements (a list read from a file may hold it twice):
    // they are kept in list order, and the first answers a look-up. The element joins
    // behind those already held, as callers add only at the list's end.
    void Add(const String& key, T* element) {
        auto r = FSlots.try_emplace(key, TSlot{element, {}});
        if (!r.second) r.first->second.Rest.push_back(element);
    }

    void Remove(const String& key, const T* element) {
        auto it = FSlots.find(key);
        if (it == FSlots.end()) return;
        TSlot& slot = it->second;
        if (slot.First != element) {
            for (auto r = slot.Rest.begin(); r != slot.Rest.end(); ++r) {
                if (*r != element) continue;
                slot.Rest.erase(r);
                break;
            }
            return;
        }
        if (slot.Rest.empty()) {
            FSlots.erase(it);
            return;
        }
        slot.First = slot.Rest.front();
        slot.Rest.erase(slot.Rest.begin());
    }

    T* Find(const String& key) const {
        auto it = FSlots.find(key);
        return it == FSlots.end() ? nullptr : it->second.First;
    }

    T* Last(const String& key) const {
        auto it = FSlots.find(key);
        if (it == FSlots.end()) return nullptr;
        return it->second.Rest.empty() ? it->second.First : it->second.Rest.back();
    }

    bool Contains(const String& key) const { return FSlots.count(key) != 0; }

    // Every element of the key, in list order.
    std::vector<T*> AllOf(const String& key) const {
        auto it = FSlots.find(key);
        if (it == FSlots.end()) return {};
        std::vector<T*> all{it->second.First};
        all.insert(all.end(), it->second.Rest.begin(), it->second.Rest.end());
        return all;
    }

    void Clear() { FSlots.clear(); }

private:
    struct TSlot {
        T* First;
        std::vector<T*> Rest;
    };
    std::unordered_map<String, TSlot> FSlots;
};
