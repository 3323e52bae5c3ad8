// The ownership half of the component: no window types, so that code outside
// the forms layer (the zip engine's components) can build on it without
// taking in windows.h.
#pragma once
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

// A component frees what it owns, the last-created first, when it is freed.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Component(int i) const { return FComponents.at(static_cast<size_t>(i)); }

    // Runs the pre-destruction step (a form's OnDestroy) while the object is whole, then deletes it.
    void Free();
    // Frees every owned component, last first.
    void DestroyComponents();

    String Name;
    int Tag = 0;

protected:
    virtual void BeforeDestruction() {}

private:
    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
    bool FFreeing = false;
};
