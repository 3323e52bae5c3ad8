// Drives a modal dialog as a user does: keys, characters and clicks posted to its windows and
// handled by the dialog's own modal loop, one step at a time.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/ListView.h"
#include "platform/TreeView.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/GuiTest.h"

namespace dialogdriver {

// Where the keyboard delivers: the control of this thread with the focus. While another
// program's window holds the activation (windows of other tests on the same display) there is
// none; then the control the caller names, else the answering form's own choice: the control
// that held the focus when it lost the activation (activating it again), its active control,
// its default button, the form itself.
inline HWND KeyTarget(TControl* named) {
    if (HWND focus = GetFocus()) return focus;
    if (named) return named->Handle();
    TForm* form = guitest::AnsweringForm();
    if (!form) return nullptr;
    HWND focus = guitest::FocusIn(form);
    if (focus && IsChild(form->Handle(), focus)) return focus;
    if (TControl* c = form->ActiveControl()) return c->Handle();
    if (TControl* b = form->DefaultButton()) return b->Handle();
    return form->Handle();
}

// Types text as the keyboard would, one WM_CHAR per character.
inline void Type(const String& text, TControl* named = nullptr) {
    HWND target = KeyTarget(named);
    for (unsigned char c : text) PostMessageA(target, WM_CHAR, c, 1);
}

// A key press as the keyboard would deliver it.
inline void Key(WORD key, TControl* named = nullptr) { guitest::PostKey(KeyTarget(named), key); }

// A left click at a point of a control's client area, as the mouse would deliver it.
inline void ClickAt(TControl* c, int x, int y) { guitest::PostClick(c->Handle(), x, y); }
using guitest::Click;

// Clicks a control and handles messages until the condition holds; false when it never did.
inline bool ClickAndWait(TControl* c, const std::function<bool()>& done, unsigned milliseconds = 5000) {
    guitest::Click(c);
    return guitest::PumpUntil(done, milliseconds);
}

// Runs the steps one after the other from the message loop, each once the messages the one
// before posted have been handled; starts when called (from the form's OnShow, typically).
// Steps left when the form's modal loop has ended are dropped.
inline void Script(TForm* form, std::vector<std::function<void()>> steps) {
    auto all = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [form, all, next](size_t i) {
        if (i >= all->size()) {
            *next = nullptr;  // breaks the cycle
            return;
        }
        guitest::Later([form, all, next, i] {
            if (!form->Modal() || form->ModalResult() != mrNone) {
                *next = nullptr;
                return;
            }
            // The user's window is the one in front: a late focus event of the display must not
            // send the keys nowhere. Activating the form gives the focus back to the control
            // that held it; only a form that had none gets its own choice.
            auto inForm = [form] {
                HWND focus = GetFocus();
                return focus && GetAncestor(focus, GA_ROOT) == form->Handle();
            };
            if (!inForm()) {
                SetForegroundWindow(form->Handle());
                SetActiveWindow(form->Handle());
            }
            if (!inForm()) {
                if (TControl* c = form->ActiveControl())
                    c->SetFocus();
                else
                    SetFocus(form->Handle());
            }
            (*all)[i]();
            (*next)(i + 1);
        });
    };
    (*next)(0);
}

// A double click on a list box line, as the mouse would deliver it.
inline void DoubleClickLine(TControl* list, int index) {
    RECT r{};
    SendMessageA(list->Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageA(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(list->Handle(), WM_LBUTTONUP, 0, at);
    PostMessageA(list->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list->Handle(), WM_LBUTTONUP, 0, at);
}

// Where a click on a line of a list view lands: `dx` pixels into the line.
inline POINT ItemPoint(TListView* list, int index, int dx) {
    RECT r{};
    r.left = LVIR_BOUNDS;
    SendMessageA(list->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + dx, (r.top + r.bottom) / 2};
}

// The node whose texts from the root down, joined with "\\", are path; nullptr when none.
inline TTreeNode* NodeAt(TTreeView* tree, const String& path) {
    for (TTreeNode* n = tree->GetFirstNode(); n; n = n->GetNext()) {
        String p;
        for (const TTreeNode* k = n; k; k = k->Parent()) p = k->Text() + (p.empty() ? "" : "\\" + p);
        if (p == path) return n;
    }
    return nullptr;
}

// A left click on the middle of a node's text, as the mouse would deliver it.
inline void ClickNode(TTreeNode* node) {
    ASSERT_NE(node, nullptr);
    // The message takes the item in the rectangle's place.
    union {
        RECT r;
        HTREEITEM item;
    } u{};
    u.item = node->ItemId();
    SendMessageA(node->TreeView()->Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&u.r));
    guitest::PostClick(node->TreeView()->Handle(), (u.r.left + u.r.right) / 2, (u.r.top + u.r.bottom) / 2);
}

using guitest::BoxRecorder;

}  // namespace dialogdriver
