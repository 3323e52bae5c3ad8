/*
 * Components join their owner's list when built; Free runs BeforeDestruction, then deletion frees
 * owned components last first and leaves the owner's list.
 */
#include "platform/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) {
        auto& list = FOwner->FComponents;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void TComponent::Free() {
    if (FFreeing) return;
    FFreeing = true;
    BeforeDestruction();
    delete this;
}

// Each child's destructor removes it from this list, which ends the loop.
void TComponent::DestroyComponents() {
    while (!FComponents.empty()) FComponents.back()->Free();
}
