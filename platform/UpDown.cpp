/*
 * Drives a Win32 up-down control whose position shows as text in an associated edit. The setters
 * send the matching UDM_ messages. A user's step arrives in Notify as UDN_DELTAPOS, which asks
 * OnChanging, then computes the new position itself, with optional wrap, and applies it through
 * SetPosition.
 */
#include "platform/UpDown.h"

#include <commctrl.h>

TUpDown::TUpDown(TControl* parent) : TControl(parent) {
    CreateHandle(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 17, 21);
}

void TUpDown::SetAssociate(TCustomEdit* edit) {
    FAssociate = edit;
    // A null edit unbinds the control from any edit.
    SendMessageA(FHandle, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit ? edit->Handle() : nullptr), 0);
}
void TUpDown::SetRange(int min, int max) { SendMessageA(FHandle, UDM_SETRANGE32, static_cast<WPARAM>(min), max); }
void TUpDown::SetIncrement(int step) {
    // A single acceleration entry from second zero, so every step moves by the same amount however
    // long an arrow is held.
    UDACCEL accel{0, static_cast<UINT>(step)};
    SendMessageA(FHandle, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
}
int TUpDown::Position() const { return static_cast<int>(SendMessageA(FHandle, UDM_GETPOS32, 0, 0)); }
void TUpDown::SetPosition(int p) {
    SendMessageA(FHandle, UDM_SETPOS32, 0, p);
    if (FAssociate) FAssociate->CheckTextChanged();
}

bool TUpDown::Notify(NMHDR* hdr, LRESULT& result) {
    if (hdr->code != UDN_DELTAPOS) return false;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (allow) {
        // The step is made here: a wrap lands exactly on the other end of the range.
        auto* nm = reinterpret_cast<NMUPDOWN*>(hdr);
        int min = 0, max = 0;
        SendMessageA(FHandle, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&min), reinterpret_cast<LPARAM>(&max));
        // Summed in 64 bits so that iPos plus iDelta cannot overflow int. With range 0..10 and
        // wrap on, 10 + 1 gives 0, but 8 + 5 first stops at 10.
        int64_t next = static_cast<int64_t>(nm->iPos) + nm->iDelta;
        if (next > max) next = FWrap && nm->iPos >= max ? min : max;
        if (next < min) next = FWrap && nm->iPos <= min ? max : min;
        SetPosition(static_cast<int>(next));
    }
    // A nonzero result keeps the control from applying the step itself, including when OnChanging
    // refused it.
    result = TRUE;
    return true;
}

bool TUpDown::Scrolled(WORD /*code*/) {
    // The control has written its number into the edit by now.
    if (FAssociate) FAssociate->CheckTextChanged();
    return true;
}
