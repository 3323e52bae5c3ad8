/*
 * Ties each window of the forms layer to its TControl and routes every message through Dispatch.
 * Windows of the layer's two classes are bound at WM_NCCREATE through the create parameter. Native
 * controls are bound after creation and subclassed, with their old procedure kept in FOldProc for
 * CallDefault. DefaultHandler hands parent notifications back to the child they concern, lays out
 * aligned children on resize and unbinds at WM_NCDESTROY. Fonts and solid brushes are created once
 * per key and cached for the life of the process.
 */
#include "platform/Control.h"

#include <commctrl.h>
#include <windowsx.h>

#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/Forms.h"
#include "platform/Menus.h"

const char* const kQvWindowClass = "QvWindow";
const char* const kQvFormClass = "QvForm";

namespace {
// Which control each window of this process belongs to. Window properties would do, but each
// look-up of one is a call into the window server here, and every message makes one.
std::mutex gWindowsLock;
// An entry is added at WM_NCCREATE or in CreateHandle and removed in Detach; a window not in the
// map goes to DefWindowProcA.
std::unordered_map<HWND, TControl*> gWindows;

void Bind(HWND h, TControl* c) {
    std::lock_guard<std::mutex> g(gWindowsLock);
    gWindows[h] = c;
}
void Unbind(HWND h) {
    std::lock_guard<std::mutex> g(gWindowsLock);
    gWindows.erase(h);
}
}  // namespace

// Only three cursors have their own stock shape; every other value, crDefault and crArrow
// included, gives the arrow.
HCURSOR CursorHandle(TCursor c) {
    switch (c) {
        case crHourGlass: return LoadCursorA(nullptr, IDC_WAIT);
        case crHandPoint: return LoadCursorA(nullptr, IDC_HAND);
        case crIBeam: return LoadCursorA(nullptr, IDC_IBEAM);
        default: return LoadCursorA(nullptr, IDC_ARROW);
    }
}

COLORREF ColorToRGB(TColor c) {
    // A set high bit marks a system colour whose low byte is the index, so clBtnFace yields the
    // current GetSysColor(COLOR_BTNFACE).
    if (c & clSystemColor) return GetSysColor(c & 0xFF);
    return static_cast<COLORREF>(c);
}

HBRUSH ColorBrush(TColor c) {
    // System brushes belong to the system; other colours get one brush each, kept in the cache for
    // the life of the process.
    if (c & clSystemColor) return GetSysColorBrush(c & 0xFF);
    static std::map<TColor, HBRUSH> cache;
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(c));
    cache[c] = b;
    return b;
}

HFONT TFont::Handle() const {
    static std::map<String, HFONT> cache;
    // Colour is left out of the key because it does not change the GDI font, so fonts differing
    // only in colour share one HFONT.
    String key = Name + "|" + std::to_string(Size) + "|" + std::to_string(Style);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    HDC dc = GetDC(nullptr);
    // Points to pixels at the screen's vertical resolution: 8 points at 96 per inch gives
    // MulDiv(8, 96, 72) = 11, negated so GDI matches the character height rather than the cell
    // height.
    int height = -MulDiv(Size, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    HFONT f = CreateFontA(height, 0, 0, 0, (Style & fsBold) ? FW_BOLD : FW_NORMAL, (Style & fsItalic) != 0,
                          (Style & fsUnderline) != 0, (Style & fsStrikeOut) != 0, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          Name.c_str());
    cache[key] = f;
    return f;
}

int NextControlId() {
    // Identifiers run from 100 to 32767 and then start again at 100, clear of IDOK and IDCANCEL
    // and within the 16-bit LOWORD that WM_COMMAND carries.
    static int next = 100;
    int id = next++;
    if (next > 0x7FFF) next = 100;
    return id;
}

LRESULT CALLBACK ControlWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The layer's own classes receive their TControl as the create parameter (see CreateHandle),
    // so the window is bound here and this and later creation messages reach Dispatch; any message
    // before it finds no control.
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
        auto* c = static_cast<TControl*>(cs->lpCreateParams);
        if (c) {
            c->FHandle = h;
            Bind(h, c);
        }
    }
    TControl* c = TControl::FromHandle(h);
    if (!c) return DefWindowProcA(h, m, w, l);
    TMessage msg{m, w, l, 0};
    try {
        c->Dispatch(msg);
    } catch (...) {
        // An event handler's failure must not unwind through the system's frames.
        HandleWindowException();
        msg.Result = 0;
    }
    return msg.Result;
}

void RegisterQvClasses() {
    // Every TControl constructor calls this, so both classes exist before the first CreateHandle.
    static bool done = false;
    if (done) return;
    done = true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // CS_DBLCLKS is what lets these windows receive WM_LBUTTONDBLCLK for OnDblClick.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ControlWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kQvWindowClass;
    RegisterClassExA(&wc);
    wc.lpszClassName = kQvFormClass;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    RegisterClassExA(&wc);
}

TControl* TControl::FromHandle(HWND h) {
    if (!h) return nullptr;
    std::lock_guard<std::mutex> g(gWindowsLock);
    auto it = gWindows.find(h);
    return it == gWindows.end() ? nullptr : it->second;
}

TControl::TControl(TComponent* owner, TControl* parent) : TComponent(owner), FParent(parent) {
    RegisterQvClasses();
    // A child joins its parent's control list, which is separate from the owner's component list,
    // and starts with a copy of the parent's font.
    if (FParent) {
        FParent->FControls.push_back(this);
        FFont = FParent->FFont;
    }
}

TControl::~TControl() {
    // The form is told first, while this control is still whole and in its parent's list.
    if (FParent)
        if (TForm* f = ParentForm()) f->ControlGone(this);
    // Owned components are freed here rather than in ~TComponent, so their destructors still find
    // this object a TControl with its window and control list, which they use to leave the list
    // and realign.
    DestroyComponents();
    if (FParent) {
        auto& list = FParent->FControls;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == this) {
                list.erase(list.begin() + static_cast<long>(i));
                break;
            }
    }
    if (FTooltip) DestroyWindow(FTooltip);
    if (FHandle) {
        HWND h = FHandle;
        // Detaching before DestroyWindow means the destruction messages find no control and never
        // reach this half-destroyed object. If WM_NCDESTROY already detached, FHandle is null and
        // this step is skipped.
        Detach();
        DestroyWindow(h);
    }
    // An aligned control gave up a strip of the parent's client area, so its siblings are laid out
    // again.
    if (FParent && FAlign != alNone) FParent->AlignControls();
}

void TControl::Detach() {
    if (!FHandle) return;
    if (FOldProc) SetWindowLongPtrA(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOldProc));
    Unbind(FHandle);
    FHandle = nullptr;
}

void TControl::CreateHandle(const char* className, DWORD style, DWORD exStyle, int left, int top, int width,
                            int height, HWND owner) {
    // own decides both the create parameter and whether the window is subclassed afterwards.
    bool own = strcmp(className, kQvWindowClass) == 0 || strcmp(className, kQvFormClass) == 0;
    HWND parentWnd = FParent ? FParent->FHandle : owner;
    HMENU id = nullptr;
    // Children get a fresh identifier, which is what WM_MEASUREITEM is later resolved by; a
    // top-level window uses the owner argument instead.
    if (FParent) {
        style |= WS_CHILD | WS_CLIPSIBLINGS;
        id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId()));
    }
    if (FVisible && FParent) style |= WS_VISIBLE;
    HWND h = CreateWindowExA(exStyle, className, "", style, left, top, width, height, parentWnd, id,
                             GetModuleHandleA(nullptr), own ? this : nullptr);
    if (!h) throw std::runtime_error(String("Cannot create window of class ") + className);
    // Native windows are bound only after creation, so their creation messages bypass Dispatch.
    // The returned previous procedure becomes FOldProc, which makes OwnClass false.
    if (!own) {
        FHandle = h;
        Bind(h, this);
        FOldProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWindowProc)));
    }
    SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), FALSE);
}

LRESULT TControl::CallDefault(UINT m, WPARAM w, LPARAM l) {
    // Subclassed windows go to their native procedure, and the layer's classes go to
    // DefWindowProcA.
    if (!FHandle) return 0;
    if (FOldProc) return CallWindowProcA(FOldProc, FHandle, m, w, l);
    return DefWindowProcA(FHandle, m, w, l);
}

void TControl::Dispatch(TMessage& msg) { DefaultHandler(msg); }

TShiftState TControl::ShiftFromKeys(WPARAM w) const {
    TShiftState s = 0;
    if (w & MK_SHIFT) s |= ssShift;
    if (w & MK_CONTROL) s |= ssCtrl;
    if (w & MK_LBUTTON) s |= ssLeft;
    if (w & MK_RBUTTON) s |= ssRight;
    if (w & MK_MBUTTON) s |= ssMiddle;
    // Mouse messages carry no Alt flag, so the key state is read; a negative value means the key
    // is down.
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

bool TControl::HandleMouse(TMessage& msg) {
    // The sign is kept, so a captured mouse left of or above the window gives negative client
    // coordinates.
    int x = GET_X_LPARAM(msg.LParam), y = GET_Y_LPARAM(msg.LParam);
    TShiftState shift = ShiftFromKeys(msg.WParam);
    switch (msg.Msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            TMouseButton b = msg.Msg == WM_LBUTTONDOWN ? mbLeft : msg.Msg == WM_RBUTTONDOWN ? mbRight : mbMiddle;
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
            // Capture makes the release arrive even off the window, which is how a click is told
            // apart below.
            if (OwnClass() && b == mbLeft && FHandle) SetCapture(FHandle);
            if (OnMouseDown) OnMouseDown(this, b, shift, x, y);
            return true;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            TMouseButton b = msg.Msg == WM_LBUTTONUP ? mbLeft : msg.Msg == WM_RBUTTONUP ? mbRight : mbMiddle;
            bool clicked = OwnClass() && b == mbLeft && GetCapture() == FHandle;
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
            // A click needs a captured left press released inside the client area. If the user
            // presses, drags off and releases, OnMouseUp fires but Click does not.
            if (clicked) {
                ReleaseCapture();
                RECT r;
                GetClientRect(FHandle, &r);
                POINT p{x, y};
                if (!PtInRect(&r, p)) clicked = false;
            }
            if (OnMouseUp) OnMouseUp(this, b, shift, x, y);
            if (clicked) Click();
            return true;
        }
        case WM_LBUTTONDBLCLK:
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
            if (OnDblClick) OnDblClick(this);
            return true;
        case WM_MOUSEMOVE:
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
            if (OnMouseMove) OnMouseMove(this, shift, x, y);
            return true;
    }
    // Other mouse messages, such as the wheel, fall through to the default procedure.
    return false;
}

void TControl::DefaultHandler(TMessage& msg) {
    // The control a notification from a child window is handed back to; never this one.
    auto reflectTo = [this](HWND from) {
        TControl* c = FromHandle(from);
        return c == this ? nullptr : c;
    };
    switch (msg.Msg) {
        case WM_COMMAND:
            // A menu item sends no window and notification code 0; accelerators (code 1) and
            // control notifications go on to reflection.
            if (msg.LParam == 0 && HIWORD(msg.WParam) == 0 && DispatchMenuCommand(LOWORD(msg.WParam))) {
                msg.Result = 0;
                return;
            }
            if (TControl* c = reflectTo(reinterpret_cast<HWND>(msg.LParam));
                c && c->CommandNotify(HIWORD(msg.WParam))) {
                msg.Result = 0;
                return;
            }
            break;
        case WM_NOTIFY: {
            auto* hdr = reinterpret_cast<NMHDR*>(msg.LParam);
            TControl* c = reflectTo(hdr->hwndFrom);
            LRESULT r = 0;
            if (c && c->Notify(hdr, r)) {
                msg.Result = r;
                return;
            }
            break;
        }
        case WM_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
            // For a menu item hwndItem is not a window, so menu drawing is left to the default.
            TControl* c = dis->CtlType == ODT_MENU ? nullptr : FromHandle(dis->hwndItem);
            if (c && c->DrawItem(dis)) {
                msg.Result = TRUE;
                return;
            }
            break;
        }
        case WM_MEASUREITEM: {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
            // The structure carries no window, so the child is found by the identifier
            // CreateHandle gave it.
            TControl* c = mis->CtlType == ODT_MENU ? nullptr : FromHandle(GetDlgItem(FHandle, mis->CtlID));
            if (c && c->MeasureItem(mis)) {
                msg.Result = TRUE;
                return;
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN: {
            // LParam is the child and WParam its device context; a null brush keeps the system
            // colours.
            TControl* c = FromHandle(reinterpret_cast<HWND>(msg.LParam));
            HBRUSH b = c ? c->CtlColor(reinterpret_cast<HDC>(msg.WParam)) : nullptr;
            if (b) {
                msg.Result = reinterpret_cast<LRESULT>(b);
                return;
            }
            break;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            // A window's own scroll bars send LParam 0, which finds no control.
            if (TControl* c = reflectTo(reinterpret_cast<HWND>(msg.LParam)); c && c->Scrolled(LOWORD(msg.WParam))) {
                msg.Result = 0;
                return;
            }
            break;
        case WM_SIZE:
            // The children are laid out first, so OnResize already sees them placed.
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
            AlignControls();
            if (OnResize) OnResize(this);
            return;
        case WM_SETCURSOR:
            // The screen cursor overrides every window in every hit-test area; a control's own
            // cursor applies only over its client area.
            if (ScreenCursor() != crDefault) {
                ::SetCursor(CursorHandle(ScreenCursor()));
                msg.Result = TRUE;
                return;
            }
            if (LOWORD(msg.LParam) == HTCLIENT && FCursor != crDefault) {
                ::SetCursor(CursorHandle(FCursor));
                msg.Result = TRUE;
                return;
            }
            break;
        case WM_CONTEXTMENU:
            if (FPopupMenu) {
                POINT p{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)};
                // -1, -1 marks a menu opened from the keyboard, which then opens at the control's
                // top-left corner.
                if (p.x == -1 && p.y == -1) p = ClientToScreen(POINT{0, 0});
                FPopupMenu->Popup(p.x, p.y);
                msg.Result = 0;
                return;
            }
            break;
        case WM_KEYDOWN:
            if (OnKeyDown) {
                WORD key = static_cast<WORD>(msg.WParam);
                TShiftState s = 0;
                if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
                if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
                // The handler may change Key: 0 swallows the key, and any other value is passed to
                // the default procedure in its place.
                OnKeyDown(this, key, s);
                if (key == 0) {
                    msg.Result = 0;
                    return;
                }
                msg.WParam = key;
            }
            break;
        case WM_ERASEBKGND:
            // Native controls erase themselves; the layer's windows are filled with Color, and 1
            // tells the system the background is done.
            if (OwnClass()) {
                RECT r;
                GetClientRect(FHandle, &r);
                FillRect(reinterpret_cast<HDC>(msg.WParam), &r, ColorBrush(FColor));
                msg.Result = 1;
                return;
            }
            break;
        case WM_PAINT:
            if (OwnClass()) {
                // EndPaint also when the painting fails: it gives the device context back.
                struct Painting {
                    HWND h;
                    PAINTSTRUCT ps;
                    HDC dc;
                    explicit Painting(HWND w) : h(w), ps{}, dc(BeginPaint(w, &ps)) {}
                    ~Painting() { EndPaint(h, &ps); }
                } painting(FHandle);
                RECT r;
                GetClientRect(FHandle, &r);
                // Paint receives the whole client rectangle, not only the invalid part.
                Paint(painting.dc, r);
                msg.Result = 0;
                return;
            }
            break;
        case WM_CLOSE:
            // A child window is freed by its owner only; a key must never take a page away.
            if (FParent) {
                msg.Result = 0;
                return;
            }
            break;
        case WM_NEXTDLGCTL:
            if (FParent) {
                // The top-level window moves focus between controls, so a child forwards the
                // request there and returns its result.
                msg.Result = SendMessageA(GetAncestor(FHandle, GA_ROOT), msg.Msg, msg.WParam, msg.LParam);
                return;
            }
            break;
        case WM_SETFOCUS:
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
            // The window already has focus when the form is told; a form receiving focus tells
            // nobody.
            if (TForm* f = ParentForm(); f && f != this) f->FocusMovedTo(this);
            return;
        case WM_NCDESTROY: {
            // This is the last message of a window. The handle and old procedure are saved before
            // Detach clears them, and the destructor later finds FHandle null.
            HWND h = FHandle;
            WNDPROC old = FOldProc;
            Detach();
            msg.Result = old ? CallWindowProcA(old, h, msg.Msg, msg.WParam, msg.LParam)
                             : DefWindowProcA(h, msg.Msg, msg.WParam, msg.LParam);
            return;
        }
        default:
            if (msg.Msg >= WM_MOUSEFIRST && msg.Msg <= WM_MOUSELAST && HandleMouse(msg)) return;
            break;
    }
    msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam);
}

HBRUSH TControl::CtlColor(HDC dc) {
    // The returned brush is the cached one, so it is never deleted.
    SetTextColor(dc, ColorToRGB(FFont.Color));
    SetBkColor(dc, ColorToRGB(FColor));
    return ColorBrush(FColor);
}

TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->FParent) c = c->FParent;
    // Climbs to the topmost parent; if that is not a TForm the result is nullptr.
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

static RECT WindowRectInParent(HWND h, HWND parent) {
    RECT r{};
    GetWindowRect(h, &r);
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int TControl::Left() const { return WindowRectInParent(FHandle, FParent ? FParent->FHandle : nullptr).left; }
int TControl::Top() const { return WindowRectInParent(FHandle, FParent ? FParent->FHandle : nullptr).top; }
int TControl::Width() const {
    RECT r{};
    GetWindowRect(FHandle, &r);
    return r.right - r.left;
}
int TControl::Height() const {
    RECT r{};
    GetWindowRect(FHandle, &r);
    return r.bottom - r.top;
}
int TControl::ClientWidth() const {
    RECT r{};
    GetClientRect(FHandle, &r);
    return r.right;
}
int TControl::ClientHeight() const {
    RECT r{};
    GetClientRect(FHandle, &r);
    return r.bottom;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    MoveWindow(FHandle, left, top, width, height, TRUE);
    // An aligned control is put back by AlignControls: an alTop control given SetBounds(5, 5, 50,
    // 30) ends at the parent's top edge at full width, keeping only its height of 30.
    if (FParent && FAlign != alNone) FParent->AlignControls();
}

void TControl::SetAlign(TAlign a) {
    FAlign = a;
    // The parent realigns even for alNone, so siblings take over the space this control leaves.
    if (FParent) FParent->AlignControls();
}

void TControl::AlignControls() {
    RECT r;
    GetClientRect(FHandle, &r);
    // Each pass claims a strip of what remains. In a 400 by 300 client area, an alTop of height
    // 30, an alBottom of height 20 and an alLeft of width 100 leave 100, 30, 300 by 250 for
    // alClient. Several alClient children all get that rectangle.
    static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign a : order) {
        for (TControl* c : FControls) {
            // Hidden controls take no space; FVisible is checked, not the window's visibility.
            if (c->FAlign != a || !c->FVisible) continue;
            int w = c->Width(), h = c->Height();
            switch (a) {
                case alTop:
                    MoveWindow(c->FHandle, r.left, r.top, r.right - r.left, h, TRUE);
                    r.top += h;
                    break;
                case alBottom:
                    MoveWindow(c->FHandle, r.left, r.bottom - h, r.right - r.left, h, TRUE);
                    r.bottom -= h;
                    break;
                case alLeft:
                    MoveWindow(c->FHandle, r.left, r.top, w, r.bottom - r.top, TRUE);
                    r.left += w;
                    break;
                case alRight:
                    MoveWindow(c->FHandle, r.right - w, r.top, w, r.bottom - r.top, TRUE);
                    r.right -= w;
                    break;
                default:
                    MoveWindow(c->FHandle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
                    break;
            }
        }
    }
}

void TControl::SetVisible(bool v) {
    FVisible = v;
    ShowWindow(FHandle, v ? SW_SHOWNA : SW_HIDE);
    if (FParent && FAlign != alNone) FParent->AlignControls();
}

bool TControl::Showing() const { return FHandle && IsWindowVisible(FHandle); }
bool TControl::Enabled() const { return FHandle && IsWindowEnabled(FHandle); }
void TControl::SetEnabled(bool v) {
    EnableWindow(FHandle, v);
    Invalidate();
}

String TControl::Caption() const {
    // The length can exceed the text, so the buffer holds a terminator and is cut to the count
    // actually copied.
    int n = GetWindowTextLengthA(FHandle);
    String s(static_cast<size_t>(n) + 1, '\0');
    n = GetWindowTextA(FHandle, &s[0], n + 1);
    s.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return s;
}

void TControl::SetCaption(const String& s) {
    SetWindowTextA(FHandle, s.c_str());
    if (OwnClass()) Invalidate();
}

void TControl::SetFont(const TFont& f) {
    FFont = f;
    SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), TRUE);
    FontChanged();
    Invalidate();
}
void TControl::SetFontStyle(TFontStyles s) {
    // Each setter changes one field of a copy and passes the whole font to SetFont; a colour
    // change keeps the same cached HFONT.
    TFont f = FFont;
    f.Style = s;
    SetFont(f);
}
void TControl::SetFontSize(int points) {
    TFont f = FFont;
    f.Size = points;
    SetFont(f);
}
void TControl::SetFontColor(TColor c) {
    TFont f = FFont;
    f.Color = c;
    SetFont(f);
}
void TControl::SetColor(TColor c) {
    FColor = c;
    Invalidate();
}

void TControl::SetHint(const String& s) {
    FHint = s;
    UpdateTooltip();
}
void TControl::SetShowHint(bool on) {
    FShowHint = on;
    UpdateTooltip();
}

void TControl::UpdateTooltip() {
    // Without ShowHint, a nonempty hint and a window, an existing tooltip is only deactivated, not
    // destroyed.
    bool want = FShowHint && !FHint.empty() && FHandle;
    if (!want) {
        if (FTooltip) SendMessageA(FTooltip, TTM_ACTIVATE, FALSE, 0);
        return;
    }
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    // TTF_IDISHWND makes uId the control's window, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(FHandle) ? GetParent(FHandle) : FHandle;
    ti.uId = reinterpret_cast<UINT_PTR>(FHandle);
    ti.lpszText = const_cast<char*>(FHint.c_str());
    if (!FTooltip) {
        FTooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetAncestor(FHandle, GA_ROOT), nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        SendMessageA(FTooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    } else {
        SendMessageA(FTooltip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
    }
    SendMessageA(FTooltip, TTM_ACTIVATE, TRUE, 0);
}

void TControl::SetFocus() { ::SetFocus(FHandle); }
bool TControl::Focused() const { return FHandle && GetFocus() == FHandle; }
bool TControl::CanFocus() const { return FHandle && IsWindowVisible(FHandle) && IsWindowEnabled(FHandle); }
void TControl::Invalidate() {
    if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}
void TControl::Repaint() {
    if (FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}
void TControl::BringToFront() { SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

POINT TControl::ClientToScreen(POINT p) const {
    ::ClientToScreen(FHandle, &p);
    return p;
}
POINT TControl::ScreenToClient(POINT p) const {
    ::ScreenToClient(FHandle, &p);
    return p;
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

namespace {
// Sets or clears bits of a window's style (GWL_STYLE or GWL_EXSTYLE) and has the frame redrawn.
void SetWindowStyleBits(HWND h, int which, DWORD bits, bool on) {
    LONG_PTR s = GetWindowLongPtrA(h, which);
    // Only the given bits change; SetStyleBits(WS_BORDER, false), for example, clears the border
    // bit and keeps the rest.
    s = on ? (s | static_cast<LONG_PTR>(bits)) : (s & ~static_cast<LONG_PTR>(bits));
    SetWindowLongPtrA(h, which, s);
    // SWP_FRAMECHANGED makes a changed frame style take effect and be redrawn.
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
}  // namespace

void TControl::SetStyleBits(DWORD bits, bool on) { SetWindowStyleBits(FHandle, GWL_STYLE, bits, on); }
void TControl::SetExStyleBits(DWORD bits, bool on) { SetWindowStyleBits(FHandle, GWL_EXSTYLE, bits, on); }
