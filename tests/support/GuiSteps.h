// A script of user actions run from a window's own modal loop: each step posts its key and
// mouse messages, which are handled before the next step starts.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>

#include "tests/support/GuiTest.h"

namespace guitest {

// A step returns false to be tried again a little later (waiting for a state), true when done.
using TStep = std::function<bool()>;

inline TStep Do(std::function<void()> action) {
    return [action = std::move(action)] {
        action();
        return true;
    };
}

inline TStep WaitFor(std::function<bool()> condition) { return condition; }

inline void RunSteps(std::deque<TStep> steps) {
    auto queue = std::make_shared<std::deque<TStep>>(std::move(steps));
    auto next = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = next;
    *next = [queue, self] {
        auto again = self.lock();
        if (queue->empty() || !again) return;
        if (queue->front()()) queue->pop_front();
        Later(*again);
    };
    // The queue keeps the chain alive until its last step ran.
    auto keep = std::make_shared<std::shared_ptr<std::function<void()>>>(next);
    queue->push_back([keep] {
        keep->reset();
        return true;
    });
    Later(*next);
}

// Actions that wait for nothing, one step each.
inline void RunActions(std::deque<std::function<void()>> actions) {
    std::deque<TStep> steps;
    for (auto& a : actions) steps.push_back(Do(std::move(a)));
    RunSteps(std::move(steps));
}

inline void PostClick(HWND window, int x, int y) {
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

inline void PostDoubleClick(HWND window, int x, int y) {
    PostClick(window, x, y);
    PostMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A click, or a double click, on a line of a list box, x pixels into the line.
inline void PostClickOnLine(HWND list, int index, int x = 10) {
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    PostClick(list, r.left + x, (r.top + r.bottom) / 2);
}
inline void PostDoubleClickOnLine(HWND list, int index, int x = 10) {
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    PostDoubleClick(list, r.left + x, (r.top + r.bottom) / 2);
}

// The middle of a control, in its own client co-ordinates.
inline void PostClickMiddle(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    PostClick(window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
inline void Click(TControl* c) { PostClickMiddle(c->Handle()); }

// Types over what an edit holds as the keyboard does: the edit focused, all of it selected, a
// Delete press and one character message per character, all posted; the caller's own wait
// lets the loop handle them.
inline void TypeOver(TControl* edit, const String& text) {
    edit->SetFocus();
    SendMessageA(edit->Handle(), EM_SETSEL, 0, -1);
    PostKey(edit->Handle(), VK_DELETE);
    for (unsigned char c : text) PostMessageA(edit->Handle(), WM_CHAR, c, 1);
}

}  // namespace guitest
