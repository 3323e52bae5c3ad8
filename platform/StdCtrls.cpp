/*
 * Implements the standard controls as thin wrappers over the Win32 window classes. Nearly every
 * property read or write is a message to the native handle, so the window holds the state.
 * TItemsControl carries a table of message codes, so one set of item methods serves both combo
 * boxes and list boxes. Notifications arrive through CommandNotify, which returns true when it
 * handled the code. Edits remember their last text so OnChange fires once per real change, whether
 * the text came from code or from typing.
 */
#include "platform/StdCtrls.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/Forms.h"

static int CompareNoCase(const String& a, const String& b) {
    // lstrcmpiA compares without regard to case, using the user's locale.
    return lstrcmpiA(a.c_str(), b.c_str());
}

// ---------------------------------------------------------------- items

int TItemsControl::Add(const String& s) {
    // A linear scan finds the first item greater than s, so equal items go after existing ones;
    // e.g. with "a","c", adding "B" inserts at 1.
    if (FSorted) {
        int n = Count(), i = 0;
        while (i < n && CompareNoCase(Item(i), s) <= 0) ++i;
        Insert(i, s);
        return i;
    }
    // Unsorted items are appended, and the control's returned index (or error value) is passed
    // back.
    return static_cast<int>(SendMessageA(FHandle, FMsg.add, 0, reinterpret_cast<LPARAM>(s.c_str())));
}
void TItemsControl::Insert(int index, const String& s) {
    SendMessageA(FHandle, FMsg.insert, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str()));
}
void TItemsControl::Delete(int index) { SendMessageA(FHandle, FMsg.del, static_cast<WPARAM>(index), 0); }
void TItemsControl::Clear() { SendMessageA(FHandle, FMsg.reset, 0, 0); }
int TItemsControl::Count() const { return static_cast<int>(SendMessageA(FHandle, FMsg.count, 0, 0)); }
String TItemsControl::Item(int index) const {
    LRESULT n = SendMessageA(FHandle, FMsg.getTextLen, static_cast<WPARAM>(index), 0);
    // The error value or a negative length gives "". One extra char leaves room for the terminator
    // the control writes.
    if (n == FMsg.err || n < 0) return String();
    String s(static_cast<size_t>(n) + 1, '\0');
    n = SendMessageA(FHandle, FMsg.getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&s[0]));
    // The string is cut to the length actually returned, which drops the terminator slot.
    s.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return s;
}
int TItemsControl::IndexOf(const String& s) const {
    // The match ignores case and the first one wins.
    for (int i = 0, n = Count(); i < n; ++i)
        if (CompareNoCase(Item(i), s) == 0) return i;
    return -1;
}
std::vector<String> TItemsControl::Items() const {
    std::vector<String> v;
    for (int i = 0, n = Count(); i < n; ++i) v.push_back(Item(i));
    return v;
}
void TItemsControl::SetItems(const std::vector<String>& items) {
    Clear();
    for (const String& s : items) Add(s);
}
int TItemsControl::ItemIndex() const {
    LRESULT r = SendMessageA(FHandle, FMsg.getCur, 0, 0);
    // The error value, e.g. when nothing is selected, becomes -1.
    return r == FMsg.err ? -1 : static_cast<int>(r);
}
void TItemsControl::SetItemIndex(int index) { SendMessageA(FHandle, FMsg.setCur, static_cast<WPARAM>(index), 0); }
void TItemsControl::SetSorted(bool on) {
    FSorted = on;
    // Turning sorting on re-adds every item in sorted order; turning it off keeps the current
    // order.
    if (on) SetItems(Items());
}

// ---------------------------------------------------------------- label

TLabel::TLabel(TControl* parent) : TControl(parent) {
    // The label takes its parent's color, so it blends in by default.
    if (parent) SetColor(parent->Color());
    CreateHandle("STATIC", SS_LEFT | SS_NOTIFY | SS_LEFTNOWORDWRAP, 0, 0, 0, 0, 0);
}

void TLabel::AdjustSize() {
    // Sizing happens only with AutoSize on and a window present.
    if (!FAutoSize || !FHandle) return;
    String s = Caption();
    HDC dc = GetDC(FHandle);
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    // A right edge of 0 lets a single line measure its full width; with word wrap the current
    // width is kept and only the height is measured.
    RECT r{0, 0, FWordWrap ? Width() : 0, 0};
    UINT flags = DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE) | (FShowAccelChar ? 0 : DT_NOPREFIX);
    // An empty caption still gets the height of one text line, with zero width.
    if (s.empty()) {
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        r.right = 0;
        r.bottom = tm.tmHeight;
    } else {
        DrawTextA(dc, s.c_str(), -1, &r, flags);
    }
    SelectObject(dc, old);
    ReleaseDC(FHandle, dc);
    // A single-line label gets one extra pixel of width; a wrapping label keeps its width and
    // takes the measured height.
    SetWindowPos(FHandle, nullptr, 0, 0, FWordWrap ? Width() : r.right + 1, r.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::SetCaption(const String& s) {
    TControl::SetCaption(s);
    AdjustSize();
    Invalidate();
}
void TLabel::SetShowAccelChar(bool on) {
    FShowAccelChar = on;
    // SS_NOPREFIX is set when accelerators are hidden, so '&' is drawn as itself.
    SetStyleBits(SS_NOPREFIX, !on);
    AdjustSize();
    Invalidate();
}
void TLabel::SetAutoSize(bool on) {
    FAutoSize = on;
    AdjustSize();
}
void TLabel::SetWordWrap(bool on) {
    FWordWrap = on;
    // The flag is cleared first and set again only without wrapping; wrapping labels then fall
    // back to the plain left style.
    SetStyleBits(SS_LEFTNOWORDWRAP, false);
    if (!on) SetStyleBits(SS_LEFTNOWORDWRAP, true);
    AdjustSize();
}
void TLabel::SetAlignment(TAlignment a) {
    // SS_LEFTNOWORDWRAP is cleared with the others, so the new alignment replaces any earlier one.
    SetStyleBits(SS_LEFTNOWORDWRAP | SS_CENTER | SS_RIGHT, false);
    SetStyleBits(a == taCenter ? SS_CENTER : a == taRightJustify ? SS_RIGHT : (FWordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP),
                 true);
    Invalidate();
}
bool TLabel::CommandNotify(WORD code) {
    if (code == STN_CLICKED) {
        Click();
        return true;
    }
    // A double click is reported as handled without doing anything here.
    return code == STN_DBLCLK;  // OnDblClick comes from the mouse message itself
}
HBRUSH TLabel::CtlColor(HDC dc) {
    // A transparent label paints its background in the parent's color; disabled text uses
    // clGrayText.
    TColor back = FTransparent && FParent ? FParent->Color() : Color();
    SetTextColor(dc, ColorToRGB(Enabled() ? Font().Color : clGrayText));
    SetBkColor(dc, ColorToRGB(back));
    return ColorBrush(back);
}

// ---------------------------------------------------------------- button

TButton::TButton(TControl* parent) : TButton(parent, BS_PUSHBUTTON | WS_TABSTOP) {}
TButton::TButton(TControl* parent, DWORD style) : TControl(parent) { CreateHandle("BUTTON", style, 0, 0, 0, 75, 25); }

void TButton::SetDefault(bool on) {
    FDefault = on;
    TForm* f = ParentForm();
    if (on) {
        // Another default button on the same form is switched off first; its SetDefault(false)
        // clears the form's default, which this button then takes.
        if (f && f->DefaultButton() && f->DefaultButton() != this)
            if (auto* b = dynamic_cast<TButton*>(f->DefaultButton())) b->SetDefault(false);
        if (f) f->SetDefaultButton(this);
    } else if (f && f->DefaultButton() == this) {
        f->SetDefaultButton(nullptr);
    }
    // On a form, the form frames the default button (or the focused push button).
    LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE) & 0x0F;
    // The BS_DEFPUSHBUTTON frame is set directly only outside a form.
    if (!f && (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON))
        SendMessageA(FHandle, BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::SetCancel(bool on) {
    FCancel = on;
    TForm* f = ParentForm();
    if (!f) return;
    if (on) f->SetCancelButton(this);
    else if (f->CancelButton() == this) f->SetCancelButton(nullptr);
}

void TButton::Click() {
    // The form's modal result is set before TControl::Click runs the click handlers.
    if (FModalResult != mrNone)
        if (TForm* f = ParentForm()) f->SetModalResult(FModalResult);
    TControl::Click();
}

bool TButton::CommandNotify(WORD code) {
    if (code == BN_CLICKED) {
        Click();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- edits

TCustomEdit::TCustomEdit(TControl* parent, DWORD style) : TControl(parent) {
    SetColor(clWindow);
    CreateHandle("EDIT", style | WS_TABSTOP, WS_EX_CLIENTEDGE, 0, 0, 121, 21);
}

void TCustomEdit::SetCaption(const String& s) {
    // Unchanged text is skipped. FSettingText makes the EN_CHANGE sent during SetWindowText be
    // ignored, so CheckTextChanged runs once afterwards.
    if (s == Caption()) return;
    FSettingText = true;
    SetWindowTextA(FHandle, s.c_str());
    FSettingText = false;
    CheckTextChanged();
}

void TCustomEdit::CheckTextChanged() {
    String now = Caption();
    // OnChange fires only when the text differs from the last text seen; e.g. setting "ab" twice
    // fires it once.
    if (now == FLastText) return;
    FLastText = now;
    Change();
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

bool TCustomEdit::CommandNotify(WORD code) {
    if (code == EN_CHANGE) {
        if (!FSettingText) CheckTextChanged();
        return true;
    }
    return false;
}


bool TCustomEdit::ReadOnly() const { return (GetWindowLongPtrA(FHandle, GWL_STYLE) & ES_READONLY) != 0; }
void TCustomEdit::SetReadOnly(bool on) { SendMessageA(FHandle, EM_SETREADONLY, on, 0); }
// Per the edit control's rules, 0 lifts the limit to the system maximum.
void TCustomEdit::SetMaxLength(int n) { SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(n), 0); }
void TCustomEdit::SelectAll() { SendMessageA(FHandle, EM_SETSEL, 0, -1); }

TEdit::TEdit(TControl* parent) : TCustomEdit(parent, ES_AUTOHSCROLL) {}

void TEdit::SetPasswordChar(char c) {
    // Casting through unsigned char keeps a byte above 127 from being sign-extended.
    SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    // The style is what keeps other programs from reading the text; make sure it is there.
    SetStyleBits(ES_PASSWORD, c != 0);
    Invalidate();
}
char TEdit::PasswordChar() const { return static_cast<char>(SendMessageA(FHandle, EM_GETPASSWORDCHAR, 0, 0)); }

TMemo::TMemo(TControl* parent) : TCustomEdit(parent, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL) {
    // A zero limit lifts the edit's small default text limit.
    SendMessageA(FHandle, EM_LIMITTEXT, 0, 0);
}

void TMemo::Dispatch(TMessage& msg) {
    if (msg.Msg == WM_GETDLGCODE && msg.LParam) {
        // A multi-line edit asks for every key, then posts WM_CLOSE to its parent on Escape and
        // sends Tab to a dialog procedure that our containers lack.
        const MSG* key = reinterpret_cast<const MSG*>(msg.LParam);
        if (key->message == WM_KEYDOWN && (key->wParam == VK_ESCAPE || key->wParam == VK_TAB)) {
            // For Escape and Tab, the edit's own dialog codes are kept except the flags that claim
            // those keys, so the keys go to the containing window instead.
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
            return;
        }
    }
    TCustomEdit::Dispatch(msg);
}

static String ToCrLf(const String& s) {
    String out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A bare '\n' gets a '\r' in front: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

void TMemo::SetCaption(const String& s) { TCustomEdit::SetCaption(ToCrLf(s)); }

int TMemo::LineCount() const {
    // Empty text gives 0 without reading the caption.
    if (GetWindowTextLengthA(FHandle) == 0) return 0;
    return static_cast<int>(Lines().size());
}

std::vector<String> TMemo::Lines() const {
    std::vector<String> v;
    String text = Caption();
    if (text.empty()) return v;
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        if (end == String::npos) {
            // A trailing CRLF gives no empty last line: "a\r\nb\r\n" and "a\r\nb" both give
            // {"a","b"}.
            if (start < text.size()) v.push_back(text.substr(start));
            break;
        }
        v.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return v;
}

String TMemo::Line(int index) const {
    std::vector<String> v = Lines();
    return index >= 0 && static_cast<size_t>(index) < v.size() ? v[static_cast<size_t>(index)] : String();
}

void TMemo::SetLines(const std::vector<String>& lines) {
    String text;
    // Each line ends with CRLF, including the last, which Lines does not turn into an extra empty
    // line.
    for (const String& s : lines) text += s + "\r\n";
    SetCaption(text);
}

void TMemo::AddLine(const String& s) {
    String text = Caption();
    if (!text.empty() && text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
    SetCaption(text + s + "\r\n");
}

bool TMemo::LoadFromFile(const String& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    // The whole file is read in binary; SetCaption then turns bare line feeds into CRLF.
    buf << in.rdbuf();
    SetCaption(buf.str());
    return true;
}

// ---------------------------------------------------------------- check box, radio button, group box

TCheckBox::TCheckBox(TControl* parent) : TControl(parent) {
    if (parent) SetColor(parent->Color());
    CreateHandle("BUTTON", BS_CHECKBOX | WS_TABSTOP, 0, 0, 0, 97, 17);
}
// An indeterminate state counts as unchecked.
bool TCheckBox::Checked() const { return SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TCheckBox::SetChecked(bool on) {
    // Only a real change sets the state and fires Click, so OnClick sees the new state.
    if (on == Checked()) return;
    SetCheckedSilently(on);
    Click();
}
void TCheckBox::SetCheckedSilently(bool on) { SendMessageA(FHandle, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
bool TCheckBox::CommandNotify(WORD code) {
    if (code == BN_CLICKED) {
        // BS_CHECKBOX does not toggle itself, so the click toggles it here and fires Click through
        // SetChecked.
        SetChecked(!Checked());
        return true;
    }
    return false;
}

TRadioButton::TRadioButton(TControl* parent) : TControl(parent) {
    if (parent) SetColor(parent->Color());
    CreateHandle("BUTTON", BS_RADIOBUTTON | WS_TABSTOP, 0, 0, 0, 113, 17);
}
bool TRadioButton::Checked() const { return SendMessageA(FHandle, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TRadioButton::SetChecked(bool on) {
    if (on == Checked()) return;
    SetCheckedSilently(on);
    // Unchecking never fires Click.
    if (on) Click();
}
void TRadioButton::SetCheckedSilently(bool on) {
    SendMessageA(FHandle, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    // BS_RADIOBUTTON does not check itself, so every other radio button under the same parent is
    // unchecked by hand; one parent forms one group.
    if (!on || !FParent) return;
    for (int i = 0; i < FParent->ControlCount(); ++i) {
        auto* sibling = dynamic_cast<TRadioButton*>(FParent->Controls(i));
        if (sibling && sibling != this) SendMessageA(sibling->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    }
}
bool TRadioButton::CommandNotify(WORD code) {
    if (code == BN_CLICKED || code == BN_DOUBLECLICKED) {
        SetChecked(true);
        return true;
    }
    return false;
}

TGroupBox::TGroupBox(TControl* parent) : TControl(parent) {
    if (parent) SetColor(parent->Color());
    CreateHandle("BUTTON", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 0, 185, 105);
}
void TGroupBox::Dispatch(TMessage& msg) {
    // The whole client area is filled with the box's color, and 1 reports the background as
    // erased.
    if (msg.Msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(FHandle, &r);
        FillRect(reinterpret_cast<HDC>(msg.WParam), &r, ColorBrush(Color()));
        msg.Result = 1;
        return;
    }
    TControl::Dispatch(msg);
}

// ---------------------------------------------------------------- combo box, list box

static const TItemsControl::Messages kComboMessages{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING,
                                                    CB_RESETCONTENT, CB_GETCOUNT, CB_GETLBTEXT,
                                                    CB_GETLBTEXTLEN, CB_GETCURSEL, CB_SETCURSEL, CB_ERR};
static const TItemsControl::Messages kListMessages{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING,
                                                   LB_RESETCONTENT, LB_GETCOUNT, LB_GETTEXT,
                                                   LB_GETTEXTLEN, LB_GETCURSEL, LB_SETCURSEL, LB_ERR};

TComboBox::TComboBox(TControl* parent, TComboBoxStyle style) : TItemsControl(parent, kComboMessages) {
    SetColor(clWindow);
    DWORD s = (style == csDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL) | WS_VSCROLL | WS_TABSTOP;
    CreateHandle("COMBOBOX", s, 0, 0, 0, 145, 200);
}
void TComboBox::SetBounds(int left, int top, int width, int /*height*/) {
    // The height of a combo box is that of its drop-down list; the field sizes itself.
    MoveWindow(FHandle, left, top, width, 220, TRUE);
}
int TComboBox::Height() const { return TControl::Height(); }
bool TComboBox::CommandNotify(WORD code) {
    // Choosing from the list and typing in the field both fire OnChange.
    if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) {
        if (OnChange) OnChange(this);
        return true;
    }
    return false;
}

TListBox::TListBox(TControl* parent, bool multiSelect) : TListBox(parent, 0, multiSelect) {}
TListBox::TListBox(TControl* parent, DWORD extraStyle, bool multiSelect)
    : TItemsControl(parent, kListMessages), FMultiSelect(multiSelect) {
    SetColor(clWindow);
    DWORD s = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | extraStyle;
    if (multiSelect) s |= LBS_EXTENDEDSEL;
    CreateHandle("LISTBOX", s, WS_EX_CLIENTEDGE, 0, 0, 121, 97);
}
bool TListBox::Selected(int index) const {
    // Without multi-select, only the current index counts as selected, and -1 never does.
    if (!FMultiSelect) return index >= 0 && index == ItemIndex();
    return SendMessageA(FHandle, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}
void TListBox::SetSelected(int index, bool on) {
    if (!FMultiSelect) {
        // Without multi-select, deselecting any index clears the current selection.
        SetItemIndex(on ? index : -1);
        return;
    }
    // LB_SETSEL takes the flag in wParam and the index in lParam; an index of -1 applies to every
    // item.
    SendMessageA(FHandle, LB_SETSEL, on, index);
}
int TListBox::TopIndex() const { return static_cast<int>(SendMessageA(FHandle, LB_GETTOPINDEX, 0, 0)); }
void TListBox::SetTopIndex(int index) { SendMessageA(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0); }
int TListBox::ItemAtPos(int x, int y) const {
    LRESULT r = SendMessageA(FHandle, LB_ITEMFROMPOINT, 0, MAKELPARAM(x, y));
    // A non-zero high word means the point lies outside the client area.
    if (HIWORD(r) != 0) return -1;
    return LOWORD(r);
}
void TListBox::AddAndShow(const String& s) {
    int i = Add(s);
    // The new item is scrolled to the top, so it is in view.
    SetTopIndex(i);
    Repaint();
}
bool TListBox::CommandNotify(WORD code) {
    if (code == LBN_SELCHANGE) {
        Click();
        return true;
    }
    // A double click is reported as handled without doing anything here.
    return code == LBN_DBLCLK;
}
