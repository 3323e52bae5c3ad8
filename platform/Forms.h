// Forms, the application object with its message loop, and the screen.
#pragma once
#include <functional>
#include <map>
#include <memory>

#include "platform/Control.h"
#include "platform/Dialogs.h"

using TModalResult = int32_t;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderIcons = unsigned;
constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4;
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle s);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition p) { FPosition = p; FPositioned = false; }
    void SetFormStyle(TFormStyle s);
    void SetClientSize(int width, int height);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState s);

    // Showing from code fires OnShow each time; restoring a minimised window does not.
    void SetVisible(bool v) override;
    // Modal: ends the modal loop with mrCancel. Otherwise OnClose decides; the main form ends
    // the application.
    void Close();
    // The main form, when a close is asked of the program from outside (taskkill sends WM_CLOSE
    // to the application window): Close() unless the form knows better.
    virtual void CloseAskedFromOutside() { Close(); }
    // Frees the form once the message that called this has been handled.
    void Release();
    // Asks the message hook first (see Dialogs.h: a hook that answers mrNone lets the form run).
    // Runs a modal loop until this form's ModalResult is set; nests to any depth. Disables the
    // visible top-level windows of the thread and re-enables exactly those. Owned by the window
    // it is shown over while it is shown; its own owner comes back afterwards.
    // A form that is already showing modally is brought to the front and mrNone returned at once.
    // A form shown without being modal throws EInvalidOperation.
    int ShowModal();
    bool Modal() const { return FModal; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int r);
    TControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TControl* c);
    TControl* DefaultButton() const { return FDefaultButton; }
    TControl* CancelButton() const { return FCancelButton; }
    void SetDefaultButton(TControl* button);  // Enter clicks it (set by TButton::SetDefault)
    void SetCancelButton(TControl* button);   // Escape clicks it (set by TButton::SetCancel)

    void Dispatch(TMessage& msg) override;
    // Called by a control of this form that got the focus: a focused push button wears the
    // default frame (Enter presses it); any other control gives it back to the default button.
    void FocusMovedTo(TControl* control);
    // Called by a control of this form that is being freed: the form forgets it.
    void ControlGone(TControl* control);
    // Runs OnCreate once; CreateForm and Application->CreateForm call it after construction.
    void Created();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;  // runs in Free(), before any destructor
    TCloseEvent OnClose;

protected:
    void BeforeDestruction() override;

private:
    void ApplyStyle();
    void PlaceOnScreen();
    void ShowWindowNow();
    void FocusFirst();
    void FrameButton(TControl* button);

    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition FPosition = poDesigned;
    bool FPositioned = false;
    bool FModal = false;
    int FModalResult = mrNone;
    bool FCreatedRun = false;
    bool FDestroyRun = false;
    TControl* FActiveControl = nullptr;
    TControl* FDefaultButton = nullptr;
    TControl* FCancelButton = nullptr;
    TControl* FFramedButton = nullptr;
    HWND FSavedFocus = nullptr;
    TFormStyle FFormStyle = fsNormal;
};

// Creates a form and runs its OnCreate once it is fully constructed.
template <class T, class... A>
T* CreateForm(TComponent* owner, A&&... args) {
    T* f = new T(owner, std::forward<A>(args)...);
    f->Created();
    return f;
}

// A form made for one use (a dialog shown once and freed): the pointer frees it when it goes
// out of scope, also when showing it throws.
struct TFormFree {
    void operator()(TForm* f) const {
        if (f) f->Free();
    }
};
template <class T>
using TOneUseForm = std::unique_ptr<T, TFormFree>;
template <class T, class... A>
TOneUseForm<T> MakeOneUseForm(TComponent* owner, A&&... args) {
    return TOneUseForm<T>(CreateForm<T>(owner, std::forward<A>(args)...));
}

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    // Creates a form owned by the application; the first one becomes the main form.
    template <class T>
    void CreateForm(T*& reference) {
        T* f = new T(this);
        reference = f;
        KeepReference(f, reference);
        if (!FMainForm) FMainForm = f;
        f->Created();
    }
    // The reference is cleared when the form is freed (while the forms are freed at the end,
    // nothing may reach one already gone), unless it names another form by then.
    template <class T>
    void KeepReference(T* form, T*& reference) {
        ClearOnFree(form, [form, &reference] {
            if (reference == form) reference = nullptr;
        });
    }
    TForm* MainForm() const { return FMainForm; }
    bool ShowMainForm() const { return FShowMainForm; }
    void SetShowMainForm(bool v) { FShowMainForm = v; }
    // Runs the message loop until the application terminates, then frees its forms.
    void Run();
    void Terminate();  // posts WM_QUIT, once
    bool Terminated() const { return FTerminated; }
    // Handles every waiting message and returns; never blocks. A WM_QUIT sets Terminated.
    void ProcessMessages();
    // For a long task on this thread: handles the waiting messages of this form and its
    // controls (clicks, keys, painting), and paints every other window. Everything else stays
    // waiting, in order, for the next full loop: timers, messages posted to other windows (an
    // automatic session, a tray command), the quit message. Never blocks.
    void ProcessMessagesOf(TForm* form);
    // Paints the windows of this thread that wait for it (a bounded round) and handles nothing
    // else. Never blocks.
    void PaintWaitingWindows();
    // Waits for one message and handles it.
    void HandleMessage();
    void Minimize();
    void Restore();

    String Title() const { return ApplicationTitle(); }
    void SetTitle(const String& title) { SetApplicationTitle(title); }
    HWND Handle();  // the hidden application window: owner of forms, timers and menus
    String ExeName() const;

    // A message box over the active form, through the message hook.
    int MessageBox(const String& text, const String& caption, UINT flags);
    // The standard exception display: the message in a stop box captioned with the title.
    void ShowException(const String& message);
    void HandleException();  // inside a catch block; silent for EAbort

    // Timers on the application window; they tick in every modal loop.
    UINT_PTR StartTimer(UINT milliseconds, std::function<void()> tick);
    void StopTimer(UINT_PTR id);

    // Used by modal loops: disables the visible, enabled top-level windows of this thread
    // other than `except` and returns them.
    std::vector<HWND> DisableTaskWindows(HWND except);
    void EnableTaskWindows(const std::vector<HWND>& windows);

private:
    friend LRESULT CALLBACK ApplicationWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend class TForm;
    bool ProcessMessage(MSG& msg);
    void FormGone(TForm* form);
    void ClearOnFree(TForm* form, std::function<void()> clear);
    std::map<TForm*, std::function<void()>> FReferences;

    TForm* FMainForm = nullptr;
    bool FShowMainForm = true;
    bool FTerminated = false;
    bool FQuitPosted = false;
    HWND FHandle = nullptr;
};
extern TApplication* Application;

// A dialog the program makes at start-up and shows again and again; where it was not made (a
// window tried on its own), it is made now, owned by the application, and kept for later uses.
template <class T>
T* StartUpInstance(T*& instance) {
    if (!instance) {
        instance = CreateForm<T>(Application);
        Application->KeepReference(instance, instance);
    }
    return instance;
}

class TScreen {
public:
    TCursor Cursor() const { return ScreenCursor(); }
    void SetCursor(TCursor c) { SetScreenCursor(c); }
    int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
    TForm* ActiveForm() const;
};
extern TScreen* Screen;

// Shows the hour-glass for a scope and puts back the cursor that was shown before, also when
// an exception passes.
class THourGlass {
public:
    THourGlass() : FSaved(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
    ~THourGlass() { Screen->SetCursor(FSaved); }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

private:
    TCursor FSaved;
};

// For a long fill on this thread (a tree of many thousand nodes): Tick, called as the fill goes,
// paints the windows that wait for it every tenth of a second, so that the program keeps
// answering and showing itself while the hour-glass stays. Nothing else is handled meanwhile:
// no click or key reaches a window in the middle of its fill.
class TPaintDuringFill {
public:
    TPaintDuringFill();
    void Tick();

private:
    uint32_t FLast;
};

// Sets a flag for a scope and clears it at the scope's end, also when an exception passes.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};
