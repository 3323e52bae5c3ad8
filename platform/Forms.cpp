/*
 * Provides the program's form and application layer over Win32. A TForm wraps a top-level window
 * owned by the application's hidden window. It derives the window style from its border settings,
 * centres itself on first show and puts focus on the first input. It moves the default-button
 * frame with the focus and answers the dialog manager's default-button queries. ShowModal disables
 * the thread's other windows and pumps messages through TApplication until a result is set; a
 * scope guard undoes all of that on exit. TApplication owns the hidden window, which runs timer
 * callbacks and menu commands. It also pumps messages, passing form messages through
 * IsDialogMessage, and reports exceptions in a message box. Release posts a registered message, so
 * a form is freed only after the current message finishes.
 */
#include "platform/Forms.h"

#include <map>

#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "platform/WindowsSessionEnd.h"

// As static objects, Application and Screen are usable from start-up on. gApplication's destructor
// frees any remaining components and its window.
static TApplication gApplication;
static TScreen gScreen;
TApplication* Application = &gApplication;
TScreen* Screen = &gScreen;

static TCursor gScreenCursor = crDefault;
TCursor ScreenCursor() { return gScreenCursor; }
// crDefault is shown as the arrow, but the stored value stays crDefault, so ScreenCursor reports
// what was asked.
void SetScreenCursor(TCursor c) {
    gScreenCursor = c;
    ::SetCursor(CursorHandle(c == crDefault ? crArrow : c));
}

// Call this only while an exception is being handled, because HandleException rethrows it in order
// to classify it.
void HandleWindowException() { Application->HandleException(); }


static UINT ReleaseMessage() {
    // Registered once per process, on the first call.
    static UINT m = RegisterWindowMessageA("QvFormRelease");
    return m;
}

// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* owner) : TControl(owner, nullptr) {
    // The form starts hidden and owned by the application window, so it gets no taskbar button of
    // its own.
    FVisible = false;
    HWND ownerWnd = Application->Handle();
    CreateHandle(kQvFormClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, CW_USEDEFAULT, CW_USEDEFAULT, 400, 300,
                 ownerWnd);
    // Replaces the creation style with the one the default border settings give.
    ApplyStyle();
}

// Lets the application clear its main-form pointer and run any callback set with ClearOnFree for
// this form.
TForm::~TForm() { Application->FormGone(this); }

void TForm::BeforeDestruction() {
    // The guards here and in Created make OnDestroy and OnCreate run at most once, however often
    // they are reached. Both SetVisible and ShowModal call Created.
    if (FDestroyRun) return;
    FDestroyRun = true;
    if (OnDestroy) OnDestroy(this);
}

void TForm::Created() {
    if (FCreatedRun) return;
    FCreatedRun = true;
    if (OnCreate) OnCreate(this);
}

void TForm::ApplyStyle() {
    // The style is rebuilt from scratch on every call, so bits left over from the old border style
    // do not survive.
    DWORD style = WS_CLIPCHILDREN;
    DWORD ex = WS_EX_CONTROLPARENT;
    switch (FBorderStyle) {
        case bsNone: style |= WS_POPUP; break;
        case bsSingle: style |= WS_CAPTION | WS_BORDER; break;
        case bsSizeable: style |= WS_CAPTION | WS_THICKFRAME; break;
        case bsDialog: style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME; ex |= WS_EX_DLGMODALFRAME; break;
        case bsToolWindow: style |= WS_CAPTION; ex |= WS_EX_TOOLWINDOW; break;
        case bsSizeToolWin: style |= WS_CAPTION | WS_THICKFRAME; ex |= WS_EX_TOOLWINDOW; break;
    }
    // Dialog and tool-window frames get a system menu but never a minimize or maximize box, and
    // bsNone gets no system menu. For example, bsSizeable with biSystemMenu and biMaximize gives
    // WS_SYSMENU and WS_MAXIMIZEBOX.
    if (FBorderStyle != bsNone && (FBorderIcons & biSystemMenu)) {
        style |= WS_SYSMENU;
        if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
            if (FBorderIcons & biMinimize) style |= WS_MINIMIZEBOX;
            if (FBorderIcons & biMaximize) style |= WS_MAXIMIZEBOX;
        }
    }
    if (FFormStyle == fsStayOnTop) ex |= WS_EX_TOPMOST;
    LONG_PTR old = GetWindowLongPtrA(FHandle, GWL_STYLE);
    // Keeps the state bits from the old style, so restyling does not hide, enable or restore a
    // window.
    style |= static_cast<DWORD>(old) & (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowLongPtrA(FHandle, GWL_EXSTYLE, static_cast<LONG_PTR>(ex));
    // SWP_FRAMECHANGED makes Windows recompute the frame for the new bits. HWND_NOTOPMOST takes
    // the window out of the topmost band when fsStayOnTop is dropped.
    SetWindowPos(FHandle, FFormStyle == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetBorderStyle(TFormBorderStyle s) {
    FBorderStyle = s;
    ApplyStyle();
}
void TForm::SetBorderIcons(TBorderIcons icons) {
    FBorderIcons = icons;
    ApplyStyle();
}
void TForm::SetFormStyle(TFormStyle s) {
    FFormStyle = s;
    ApplyStyle();
}

void TForm::SetClientSize(int width, int height) {
    RECT r{0, 0, width, height};
    // The frame is measured from the current style, so set the border style first. For example, a
    // frame that adds 16 across and 39 down turns a 300x200 client into a 316x239 window.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(FHandle, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(FHandle, GWL_EXSTYLE)));
    SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

TWindowState TForm::WindowState() const {
    if (IsIconic(FHandle)) return wsMinimized;
    if (IsZoomed(FHandle)) return wsMaximized;
    return wsNormal;
}
void TForm::SetWindowState(TWindowState s) {
    int cmd = s == wsMinimized ? SW_MINIMIZE : s == wsMaximized ? SW_MAXIMIZE : SW_RESTORE;
    // While the form is hidden, nothing is shown. The placement's show command becomes SW_HIDE,
    // and only wsMinimized leaves a mark, the WS_MINIMIZE style bit.
    if (FVisible) {
        ShowWindow(FHandle, cmd);
    } else {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof(wp);
        GetWindowPlacement(FHandle, &wp);
        wp.showCmd = SW_HIDE;
        wp.flags = 0;
        SetWindowPlacement(FHandle, &wp);
        if (s == wsMinimized) SetStyleBits(WS_MINIMIZE, true);
    }
}

void TForm::PlaceOnScreen() {
    // Placement runs only once per form, on its first show. poDesigned leaves the window where it
    // is.
    if (FPositioned) return;
    FPositioned = true;
    if (FPosition == poDesigned) return;
    RECT area;
    TForm* main = Application->MainForm();
    // The form is centred over the main form only when that is another form that is showing;
    // otherwise it is centred on the desktop work area. For example, a work area from 0 to 1920
    // and a width of 400 give x = 760. A form larger than the area is pinned to 0.
    if (FPosition == poMainFormCenter && main && main != this && main->Showing()) {
        GetWindowRect(main->Handle(), &area);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    int w = Width(), h = Height();
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    SetWindowPos(FHandle, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

static bool IsPushButton(HWND h) {
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    // The low four bits of a button's style give its type, so check boxes and radio buttons, which
    // share the Button class, do not count.
    LONG style = GetWindowLongA(h, GWL_STYLE) & 0x0F;
    return lstrcmpiA(cls, "Button") == 0 && (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON);
}

static bool IsReadOnlyEdit(HWND h) {
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    // Longer class names are cut short by the 16-char buffer and then do not match "Edit".
    return lstrcmpiA(cls, "Edit") == 0 && (GetWindowLongA(h, GWL_STYLE) & ES_READONLY);
}

// The control of the form's choice; else the first enabled input in tab order (a read-only text
// is no input); else the default button; else the first control that takes the focus.
void TForm::FocusFirst() {
    if (FActiveControl && FActiveControl->CanFocus()) {
        FActiveControl->SetFocus();
        return;
    }
    // Walks the tab order at most once round, stopping at the first control that is neither a push
    // button nor a read-only edit, or when the walk wraps back to the start.
    HWND first = GetNextDlgTabItem(FHandle, nullptr, FALSE);
    HWND input = nullptr;
    for (HWND h = first; h && !input;) {
        if (!IsPushButton(h) && !IsReadOnlyEdit(h)) input = h;
        h = GetNextDlgTabItem(FHandle, h, FALSE);
        if (h == first) break;
    }
    if (!input && FDefaultButton && FDefaultButton->CanFocus()) input = FDefaultButton->Handle();
    if (!input) input = first;
    if (input) ::SetFocus(input);
}

void TForm::FrameButton(TControl* button) {
    // The old framed push button goes back to BS_PUSHBUTTON and the new one gets BS_DEFPUSHBUTTON.
    // A control that is not a push button is recorded but not restyled.
    if (button == FFramedButton) return;
    if (FFramedButton && FFramedButton->Handle() && IsPushButton(FFramedButton->Handle()))
        SendMessageA(FFramedButton->Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    FFramedButton = button;
    if (button && button->Handle() && IsPushButton(button->Handle()))
        SendMessageA(button->Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void TForm::ControlGone(TControl* control) {
    // Clears every pointer the form keeps to this control, so none is left pointing at it.
    if (FFramedButton == control) FFramedButton = nullptr;
    if (FDefaultButton == control) FDefaultButton = nullptr;
    if (FCancelButton == control) FCancelButton = nullptr;
    if (FActiveControl == control) FActiveControl = nullptr;
}

void TForm::FocusMovedTo(TControl* control) {
    // Focus on a push button frames that button; focus anywhere else puts the frame back on the
    // default button.
    FrameButton(control && IsPushButton(control->Handle()) ? control : FDefaultButton);
}

void TForm::ShowWindowNow() {
    PlaceOnScreen();
    FVisible = true;
    // A minimized window is restored rather than shown minimized.
    ShowWindow(FHandle, IsIconic(FHandle) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(FHandle);
    FocusFirst();
}

void TForm::SetVisible(bool v) {
    // OnShow runs before the window appears. OnHide runs only if the form was visible, so hiding a
    // hidden form fires nothing.
    if (v) {
        Created();
        if (OnShow) OnShow(this);
        ShowWindowNow();
    } else {
        bool was = FVisible;
        FVisible = false;
        ShowWindow(FHandle, SW_HIDE);
        if (was && OnHide) OnHide(this);
    }
}

void TForm::SetActiveControl(TControl* c) {
    FActiveControl = c;
    // The choice is kept even when focus cannot move now, and FocusFirst uses it on the next show.
    if (c && Showing() && c->CanFocus()) c->SetFocus();
}

void TForm::SetDefaultButton(TControl* button) {
    // The frame follows the new default only if it sat on the old default or on nothing; a focused
    // push button keeps the frame.
    bool framedWasDefault = FFramedButton == FDefaultButton;
    FDefaultButton = button;
    if (framedWasDefault || !FFramedButton) FrameButton(button);
}
void TForm::SetCancelButton(TControl* button) { FCancelButton = button; }

void TForm::SetModalResult(int r) {
    FModalResult = r;
    // Wake a modal loop that waits in GetMessage.
    if (FModal) PostMessageA(FHandle, WM_NULL, 0, 0);
}

void TForm::Close() {
    // During a modal showing, Close only sets mrCancel, and ShowModal's loop then runs OnClose.
    // Otherwise caNone keeps the form, and the main form ends the program whatever the action. Any
    // action other than caHide or caMinimize releases the form.
    if (FModal) {
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (Application->MainForm() == this) {
        Application->Terminate();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        SetWindowState(wsMinimized);
    } else {
        Release();
    }
}

// Freeing is posted rather than done here, so a form may close itself from inside its own handler.
void TForm::Release() { PostMessageA(FHandle, ReleaseMessage(), 0, 0); }

int TForm::ShowModal() {
    if (FModal) {
        // Already open (another caller asked the same question): that window stays the one the
        // user answers; this call shows nothing and tells its caller so.
        if (FHandle) SetForegroundWindow(FHandle);
        return mrNone;
    }
    // A form already shown modelessly cannot become modal.
    if (FVisible) throw EInvalidOperation("Cannot make a visible window modal");
    Created();
    FModalResult = mrNone;
    if (OnShow) OnShow(this);
    TMessageRequest request{"", Caption(), 0};
    request.Kind = TMessageRequest::mkForm;
    request.Form = this;
    // If AskMessageHook gives any answer other than mrNone, that answer is the result and no
    // window is shown. OnShow has already run by then.
    int answer = AskMessageHook(request);
    if (answer != mrNone) {
        FModalResult = answer;
        return answer;
    }

    FModal = true;
    HWND active = GetActiveWindow();
    TControl* activeControl = TControl::FromHandle(active);
    // The form is shown over the active window when that is another of our forms; otherwise it is
    // shown over the application window.
    HWND owner = (activeControl && dynamic_cast<TForm*>(activeControl) && active != FHandle) ? active
                                                                                             : Application->Handle();
    // Owned by the window it is shown over, for this showing only: Windows frees owned windows
    // with their owner, and this form outlives a one-use dialog it may be shown over.
    HWND formerOwner = reinterpret_cast<HWND>(GetWindowLongPtrA(FHandle, GWLP_HWNDPARENT));
    SetWindowLongPtrA(FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // Every other visible, enabled top-level window of this thread is disabled. The list is kept
    // so that only these windows are enabled again.
    std::vector<HWND> disabled = Application->DisableTaskWindows(FHandle);
    // The guard undoes the showing on every exit from this function, including an exception that
    // escapes the loop.
    struct Restore {
        TForm* form;
        std::vector<HWND>& disabled;
        HWND active;
        HWND formerOwner;
        ~Restore() {
            // Re-enable before hiding, so that activation returns to our window.
            Application->EnableTaskWindows(disabled);
            if (active && IsWindow(active) && IsWindowVisible(active)) SetActiveWindow(active);
            form->FVisible = false;
            ShowWindow(form->FHandle, SW_HIDE);
            SetWindowLongPtrA(form->FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(formerOwner));
            form->FModal = false;
        }
    } restore{this, disabled, active, formerOwner};
    ShowWindowNow();
    for (;;) {
        // Pumps one message per pass until a result is set, and skips the wait when a result is
        // already present. Termination forces mrCancel. If OnClose answers caNone, the result is
        // reset and the form stays open.
        if (FModalResult == mrNone) Application->HandleMessage();
        if (Application->Terminated()) {
            FModalResult = mrCancel;
            break;
        }
        if (FModalResult != mrNone) {
            TCloseAction action = caHide;
            if (OnClose) OnClose(this, action);
            if (action != caNone) break;
            FModalResult = mrNone;
        }
    }
    return FModalResult;
}

void TForm::Dispatch(TMessage& msg) {
    switch (msg.Msg) {
        case WM_CLOSE:
            Close();
            msg.Result = 0;
            return;
        case WM_QUERYENDSESSION:
            msg.Result = WindowsSessionEnd::Agree();
            return;
        case DM_GETDEFID: {
            // The button that wears the frame: the focused push button, else the default one.
            TControl* b = FFramedButton ? FFramedButton : FDefaultButton;
            if (b && b->Showing() && b->Enabled()) {
                msg.Result = MAKELRESULT(GetDlgCtrlID(b->Handle()), DC_HASDEFID);
            } else {
                msg.Result = 0;
            }
            return;
        }
        case DM_SETDEFID:
            msg.Result = TRUE;  // the default button is the form's own choice
            return;
        case WM_NEXTDLGCTL: {
            // A nonzero lParam means wParam is the target window. Otherwise a nonzero wParam means
            // moving to the previous tab stop.
            HWND to = msg.LParam ? reinterpret_cast<HWND>(msg.WParam)
                                 : GetNextDlgTabItem(FHandle, GetFocus(), msg.WParam != 0);
            if (to) ::SetFocus(to);
            msg.Result = 0;
            return;
        }
        case WM_COMMAND:
            // An lParam of 0 means the command did not come from a child control. IDCANCEL clicks
            // the cancel button when it is showing and enabled, while IDOK is consumed with no
            // action.
            if (msg.LParam == 0 && HIWORD(msg.WParam) <= 1) {
                WORD id = LOWORD(msg.WParam);
                if (id == IDCANCEL) {
                    if (FCancelButton && FCancelButton->Showing() && FCancelButton->Enabled()) FCancelButton->Click();
                    msg.Result = 0;
                    return;
                }
                if (id == IDOK) {
                    msg.Result = 0;
                    return;
                }
            }
            break;
        case WM_ACTIVATE:
            // On deactivation the focused child is remembered. On reactivation focus goes back to
            // it, if it still exists, belongs to the form and is enabled and visible; otherwise
            // default handling applies.
            if (LOWORD(msg.WParam) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (f && IsChild(FHandle, f)) FSavedFocus = f;
            } else if (FSavedFocus && IsWindow(FSavedFocus) && IsChild(FHandle, FSavedFocus) &&
                       IsWindowEnabled(FSavedFocus) && IsWindowVisible(FSavedFocus)) {
                ::SetFocus(FSavedFocus);
                msg.Result = 0;
                return;
            }
            break;
        default:
            if (msg.Msg == ReleaseMessage()) {
                msg.Result = 0;
                // Free runs inside the form's own dispatch, and nothing of the form is used after
                // it.
                Free();
                return;
            }
            break;
    }
    TControl::Dispatch(msg);
}

// ---------------------------------------------------------------- TApplication

static std::map<UINT_PTR, std::function<void()>>& Timers() {
    static std::map<UINT_PTR, std::function<void()>> timers;
    return timers;
}

// Handles the application window's messages. Any exception is caught and reported here, so none
// leaves the window procedure; the message then returns 0.
LRESULT CALLBACK ApplicationWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    try {
        if (m == WM_TIMER) {
            auto it = Timers().find(w);
            if (it != Timers().end()) {
                std::function<void()> tick = it->second;  // the handler may stop its own timer
                tick();
            }
            return 0;
        }
        // Menu commands that DispatchMenuCommand does not recognise fall through to default
        // handling.
        if (m == WM_COMMAND && l == 0 && DispatchMenuCommand(LOWORD(w))) return 0;
        if (m == WM_CLOSE) {
            // A close asked of the program (taskkill sends one to every top-level window): the
            // main form decides as for its own close. This window never goes by itself, as
            // every form is owned by it.
            if (TForm* main = Application->MainForm()) main->CloseAskedFromOutside();
            return 0;
        }
        if (m == WM_QUERYENDSESSION) return WindowsSessionEnd::Agree();
    } catch (...) {
        Application->HandleException();
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    // Components are freed before the window, so forms go while their owner window still exists.
    DestroyComponents();
    if (FHandle) DestroyWindow(FHandle);
}

void TApplication::Initialize() {
    RegisterQvClasses();
    // Creates the application window at once, so forms created afterwards have an owner.
    Handle();
}

HWND TApplication::Handle() {
    if (FHandle) return FHandle;
    RegisterQvClasses();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ApplicationWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvApplication";
    RegisterClassExA(&wc);
    // A hidden popup tool window of zero size: it only owns forms and receives timers, menu
    // commands and close requests.
    FHandle = CreateWindowExA(WS_EX_TOOLWINDOW, "QvApplication", Title().c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    return FHandle;
}

String TApplication::ExeName() const {
    char buf[MAX_PATH + 1] = {};
    // The returned count excludes the terminator, so the string holds exactly the path; a path
    // longer than MAX_PATH is cut short.
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return String(buf, n);
}

bool TApplication::ProcessMessage(MSG& msg) {
    // Returning false stops ProcessMessages at the quit message.
    if (msg.message == WM_QUIT) {
        FTerminated = true;
        return false;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        // Enter on a focused push button clicks that button, not the default one.
        if (auto* b = dynamic_cast<TButton*>(TControl::FromHandle(msg.hwnd))) {
            // A disabled button still swallows Enter instead of passing it on.
            if (b->Enabled()) b->Click();
            return true;
        }
    }
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // Messages for windows inside a form go through the dialog manager for Tab, arrow keys, Enter
    // and Esc. The rest, and any it declines, are translated and dispatched.
    if (root && dynamic_cast<TForm*>(TControl::FromHandle(root)) && IsDialogMessageA(root, &msg)) return true;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

void TApplication::HandleMessage() {
    MSG msg;
    BOOL r = GetMessageA(&msg, nullptr, 0, 0);
    // GetMessage returns 0 for WM_QUIT and -1 on error. An error is skipped without marking the
    // program as terminated.
    if (r == 0) {
        FTerminated = true;
        return;
    }
    if (r < 0) return;
    ProcessMessage(msg);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!ProcessMessage(msg)) break;
    }
}

void TApplication::ProcessMessagesOf(TForm* form) {
    MSG msg;
    while (form && form->Handle() && PeekMessageA(&msg, form->Handle(), 0, 0, PM_REMOVE)) ProcessMessage(msg);
    PaintWaitingWindows();
}

void TApplication::PaintWaitingWindows() {
    MSG msg;
    // A window whose painting fails stays invalid; a bounded round keeps this from spinning.
    for (int i = 0; i < 256 && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) DispatchMessageA(&msg);
}

TPaintDuringFill::TPaintDuringFill() : FLast(GetTickCount()) {}

void TPaintDuringFill::Tick() {
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when GetTickCount wraps: FLast 0xFFFFFFF0 and now 0x50 give
    // 0x60, that is 96, which is under 100. FLast is read again after painting, so painting time
    // does not count.
    if (now - FLast < 100) return;
    Application->PaintWaitingWindows();
    FLast = GetTickCount();
}

void TApplication::Run() {
    // The main form is shown unless FShowMainForm is off. Components are freed after the loop,
    // while the application window still exists.
    if (FMainForm && FShowMainForm) FMainForm->Show();
    while (!FTerminated) HandleMessage();
    DestroyComponents();
}

// A second quit message would end the first modal loop that runs after the main one, such as a
// message box shown while the forms are freed.
void TApplication::Terminate() {
    // Repeated calls post at most one quit message.
    if (FQuitPosted || FTerminated) return;
    FQuitPosted = true;
    PostQuitMessage(0);
}

void TApplication::FormGone(TForm* form) {
    if (FMainForm == form) FMainForm = nullptr;
    auto it = FReferences.find(form);
    if (it == FReferences.end()) return;
    // The callback is moved out and erased before it runs, so it may call ClearOnFree or free
    // other forms without breaking the iterator.
    const std::function<void()> clear = std::move(it->second);
    FReferences.erase(it);
    clear();
}

// Each form keeps one callback, and a later call replaces the earlier one.
void TApplication::ClearOnFree(TForm* form, std::function<void()> clear) { FReferences[form] = std::move(clear); }

void TApplication::Minimize() {
    if (FMainForm) ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
}
void TApplication::Restore() {
    if (FMainForm) ShowWindow(FMainForm->Handle(), SW_RESTORE);
}

namespace {
struct TaskWindows {
    HWND except;
    std::vector<HWND> list;
};
BOOL CALLBACK CollectTaskWindow(HWND h, LPARAM p) {
    auto* c = reinterpret_cast<TaskWindows*>(p);
    // Windows that are invisible or already disabled are skipped, so a window disabled by other
    // code stays disabled afterwards.
    if (h != c->except && IsWindowVisible(h) && IsWindowEnabled(h)) c->list.push_back(h);
    return TRUE;
}
}  // namespace

std::vector<HWND> TApplication::DisableTaskWindows(HWND except) {
    TaskWindows ctx{except, {}};
    // EnumThreadWindows visits only this thread's top-level windows, not child controls.
    EnumThreadWindows(GetCurrentThreadId(), CollectTaskWindow, reinterpret_cast<LPARAM>(&ctx));
    for (HWND h : ctx.list) EnableWindow(h, FALSE);
    return ctx.list;
}

void TApplication::EnableTaskWindows(const std::vector<HWND>& windows) {
    // Windows destroyed during the modal showing are skipped.
    for (HWND h : windows)
        if (IsWindow(h)) EnableWindow(h, TRUE);
}

int TApplication::MessageBox(const String& text, const String& caption, UINT flags) {
    return ShowMessageBox(text, caption, flags);
}

void TApplication::ShowException(const String& message) {
    String text = message;
    // A full stop is added unless the last byte sorts at or below '.'. For example, "File not
    // found" becomes "File not found.", while "Done!" is left as it is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    MessageBox(text, Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException() {
    try {
        // EAbort is reported silently; other exceptions show their message, or "Unknown exception"
        // when none can be read.
        throw;
    } catch (const EAbort&) {
        // Nothing to tell.
    } catch (const Exception& e) {
        ShowException(e.Message());
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
}

UINT_PTR TApplication::StartTimer(UINT milliseconds, std::function<void()> tick) {
    // Ids count up from 1, so 0 can stand for no timer, and StopTimer ignores 0.
    static UINT_PTR next = 1;
    UINT_PTR id = next++;
    // The handler is stored before SetTimer is called, so the first tick finds it.
    Timers()[id] = std::move(tick);
    SetTimer(Handle(), id, milliseconds, nullptr);
    return id;
}

void TApplication::StopTimer(UINT_PTR id) {
    if (!id) return;
    if (FHandle) KillTimer(FHandle, id);
    // The handler entry is erased even if the window is already gone. A handler may stop its own
    // timer, since each tick runs a copy.
    Timers().erase(id);
}

// Returns null when the active window does not belong to one of our forms.
TForm* TScreen::ActiveForm() const { return dynamic_cast<TForm*>(TControl::FromHandle(GetActiveWindow())); }
