/*
 * Keeps each item's check state in the list box item data (1 or 0) and draws the box and text
 * itself. Dispatch turns mouse presses and Space into toggles and clicks. CommandNotify swallows
 * the list box's own selection notifications, so each press raises OnClick only once.
 */
#include "platform/CheckLst.h"

#include <windowsx.h>

TCheckListBox::TCheckListBox(TControl* parent) : TListBox(parent, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, false) {
    SendMessageA(FHandle, LB_SETITEMHEIGHT, 0, 16);
}

bool TCheckListBox::Checked(int index) const {
    LRESULT d = SendMessageA(FHandle, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    // LB_ERR, returned for an index outside the list, reads as unchecked.
    return d != LB_ERR && d != 0;
}

void TCheckListBox::SetChecked(int index, bool on) {
    SendMessageA(FHandle, LB_SETITEMDATA, static_cast<WPARAM>(index), on ? 1 : 0);
    RECT r;
    // Only the item's rectangle is invalidated so its box is redrawn. An invalid index returns
    // LB_ERR and nothing is invalidated.
    if (SendMessageA(FHandle, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
        InvalidateRect(FHandle, &r, TRUE);
}

int TCheckListBox::CountChecked() const {
    int n = 0;
    for (int i = 0, c = Count(); i < c; ++i)
        if (Checked(i)) ++n;
    return n;
}

void TCheckListBox::Toggle(int index) {
    SetChecked(index, !Checked(index));
    if (OnClickCheck) OnClickCheck(this);
}

bool TCheckListBox::CommandNotify(WORD code) {
    // Clicks are raised from the mouse and key messages themselves, once per press.
    return code == LBN_SELCHANGE || code == LBN_DBLCLK;
}

void TCheckListBox::Dispatch(TMessage& msg) {
    switch (msg.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            int x = GET_X_LPARAM(msg.LParam), y = GET_Y_LPARAM(msg.LParam);
            // The item under the press is found before the default handling runs, which moves the
            // selection and may take mouse capture; capture is released at once. A press below the
            // last item gives -1 and raises no toggle or click.
            int index = ItemAtPos(x, y);
            bool dbl = msg.Msg == WM_LBUTTONDBLCLK;
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
            if (GetCapture() == FHandle) ReleaseCapture();
            // Only presses within the first CheckAreaWidth (14) pixels toggle: a press at x = 20
            // selects the item and fires OnClick only.
            if (index >= 0 && x < CheckAreaWidth) Toggle(index);
            if (index >= 0) Click();
            if (dbl && OnDblClick) OnDblClick(this);
            if (OnMouseDown) OnMouseDown(this, mbLeft, ShiftFromKeys(msg.WParam), x, y);
            return;
        }
        case WM_KEYDOWN: {
            int before = ItemIndex();
            if (msg.WParam == VK_SPACE) {
                if (before >= 0) {
                    Toggle(before);
                    Click();
                }
                msg.Result = 0;
                return;
            }
            TListBox::Dispatch(msg);
            // Other keys go to the list box; one that moves the selection, such as an arrow, then
            // raises a single Click.
            if (ItemIndex() != before) Click();
            return;
        }
        case WM_CHAR:
            // The space character is consumed so the list box's own handling of it does not run
            // after the toggle done on WM_KEYDOWN.
            if (msg.WParam == ' ') {
                msg.Result = 0;
                return;
            }
            break;
    }
    TListBox::Dispatch(msg);
}

bool TCheckListBox::MeasureItem(MEASUREITEMSTRUCT* mis) {
    mis->itemHeight = 16;
    return true;
}

bool TCheckListBox::DrawItem(DRAWITEMSTRUCT* dis) {
    // itemID -1 comes when there is no item to draw, and nothing is drawn.
    if (dis->itemID == static_cast<UINT>(-1)) return true;
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    bool enabled = IsWindowEnabled(FHandle) && !(dis->itemState & ODS_DISABLED);
    bool selected = enabled && (dis->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // A 13-pixel box centred vertically. With 16-pixel items, top is r.top + 1 and the box spans x
    // from left+1 to left+14.
    RECT box{r.left + 1, r.top + (r.bottom - r.top - 13) / 2, r.left + 14, 0};
    box.bottom = box.top + 13;
    FillRect(dc, &box, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (Checked(static_cast<int>(dis->itemID)) ? DFCS_CHECKED : 0) |
                         (enabled ? 0 : DFCS_INACTIVE));
    String s = Item(static_cast<int>(dis->itemID));
    // Text starts 4 pixels after the check area, at left + 18.
    RECT tr{r.left + CheckAreaWidth + 4, r.top, r.right, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextA(dc, s.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (enabled && (dis->itemState & ODS_FOCUS)) DrawFocusRect(dc, &r);
    return true;
}
