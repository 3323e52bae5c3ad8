/*
 * Gives the bit button its caption, modal result and default or cancel role from a fixed table
 * chosen by kind. It makes the speed button a push-like, non-automatic check box whose checked
 * state changes only through BM_SETCHECK from this code. That lets a group keep one button down by
 * unchecking the others itself.
 */
#include "platform/Buttons.h"

#include "platform/Forms.h"

TBitBtn::TBitBtn(TControl* parent, TBitBtnKind kind) : TButton(parent) { SetKind(kind); }

void TBitBtn::SetKind(TBitBtnKind kind) {
    FKind = kind;
    struct Row {
        TBitBtnKind kind;
        const char* caption;
        int result;
        bool isDefault, isCancel;
    };
    static const Row rows[] = {
        {bkOK, "OK", mrOk, true, false},         {bkCancel, "Cancel", mrCancel, false, true},
        {bkYes, "&Yes", mrYes, true, false},     {bkNo, "&No", mrNo, false, true},
        {bkClose, "&Close", mrNone, false, false}, {bkAbort, "Abort", mrAbort, false, true},
        {bkRetry, "&Retry", mrRetry, false, false}, {bkIgnore, "&Ignore", mrIgnore, false, false},
        {bkAll, "&All", mrAll, true, false},
    };
    // A kind with no row, such as bkCustom, changes only FKind. Roles are only switched on here,
    // never off.
    for (const Row& r : rows)
        if (r.kind == kind) {
            SetCaption(r.caption);
            SetModalResult(r.result);
            if (r.isDefault) SetDefault(true);
            if (r.isCancel) SetCancel(true);
        }
}

TSpeedButton::TSpeedButton(TControl* parent) : TButton(parent, BS_CHECKBOX | BS_PUSHLIKE) {}

bool TSpeedButton::Down() const { return SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TSpeedButton::SetDown(bool on) {
    // A button outside any group cannot stay down, so Click leaves it up too.
    if (FGroupIndex == 0) on = false;
    // Pressing one button unchecks the other buttons of the same parent and group directly through
    // BM_SETCHECK, so they get no click.
    if (on && FParent)
        for (int i = 0; i < FParent->ControlCount(); ++i) {
            auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
            if (b && b != this && b->FGroupIndex == FGroupIndex)
                SendMessageA(b->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
        }
    SendMessageA(FHandle, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TSpeedButton::ReleaseGroup() {
    if (FGroupIndex == 0 || !FParent) {
        SetDown(false);
        return;
    }
    for (int i = 0; i < FParent->ControlCount(); ++i) {
        auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
        if (b && b->FGroupIndex == FGroupIndex) b->SetDown(false);
    }
}

void TSpeedButton::Click() {
    if (FGroupIndex != 0) {
        if (!Down()) SetDown(true);
        else if (FAllowAllUp) SetDown(false);
    }
    TButton::Click();
}

bool TSpeedButton::CommandNotify(WORD code) {
    if (code == BN_CLICKED) {
        // The system's click notification is routed through Click, so the down state is updated
        // before TButton::Click runs.
        Click();
        return true;
    }
    return false;
}
