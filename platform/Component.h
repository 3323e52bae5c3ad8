// Ownership and the small event types every form and control uses.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/ComponentCore.h"
#include "platform/SysUtils.h"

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
