// Ownership and the small event types every form and control uses.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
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

// Win32 message as handed to TControl::Dispatch.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// Binds a member function as an event handler: Button->OnClick = Bind(this, &TMyForm::ButtonClick).
template <class C, class R, class... A>
std::function<R(A...)> Bind(C* self, R (C::*fn)(A...)) {
    return [self, fn](A... a) { return (self->*fn)(a...); };
}
