/*
 * Sends every message box through one replaceable hook, and runs non-blocking notices on threads
 * of their own. The hook and the notice record are globals, each guarded by its own mutex. Readers
 * copy the hook under the lock and call it outside it. A notice thread owns its text and shows a
 * system box, which a CBT hook makes topmost. When the box closes, the thread clears the record
 * unless a newer notice has replaced it.
 */
#include "platform/Dialogs.h"

#include <windows.h>

#include <memory>
#include <mutex>

namespace {
std::mutex gHookLock;
TMessageHook gHook;
String gTitle;

struct TNotice {
    String Text;
    String Caption;
};
std::mutex gNoticeLock;
// This and gNoticeText are read and written only while gNoticeLock is held.
DWORD gNoticeThread = 0;   // the thread whose notice box is open, or 0
String gNoticeText;        // and what it says

// Not every system honours MB_TOPMOST: the box is made topmost as it is first activated.
LRESULT CALLBACK MakeTopmost(int code, WPARAM w, LPARAM l) {
    // For HCBT_ACTIVATE, w is the window being activated. The hook is installed for the notice
    // thread alone, so it affects only that thread's box.
    if (code == HCBT_ACTIVATE)
        SetWindowPos(reinterpret_cast<HWND>(w), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return CallNextHookEx(nullptr, code, w, l);
}

DWORD WINAPI NoticeThread(void* p) {
    // The thread takes ownership of the TNotice that ShowNotice released, and frees it when the
    // box closes.
    const std::unique_ptr<TNotice> notice(static_cast<TNotice*>(p));
    HHOOK hook = SetWindowsHookExA(WH_CBT, MakeTopmost, nullptr, GetCurrentThreadId());
    // Owned by no window: a box owned by one of the program's would disable it.
    MessageBoxA(nullptr, notice->Text.c_str(), notice->Caption.c_str(), MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
    if (hook) UnhookWindowsHookEx(hook);
    std::lock_guard<std::mutex> g(gNoticeLock);
    if (gNoticeThread == GetCurrentThreadId()) gNoticeThread = 0;   // not when replaced meanwhile
    return 0;
}

BOOL CALLBACK BringForward(HWND h, LPARAM) {
    if (!IsWindowVisible(h)) return TRUE;
    SetForegroundWindow(h);
    // Returning FALSE stops the enumeration at the first visible window of the notice thread.
    return FALSE;
}

BOOL CALLBACK CloseBox(HWND h, LPARAM) {
    // Posting does not wait for the other thread, so ShowNotice goes on while the old box closes.
    PostMessageA(h, WM_CLOSE, 0, 0);
    return TRUE;
}
}  // namespace

TMessageHook SetMessageHook(TMessageHook hook) {
    std::lock_guard<std::mutex> g(gHookLock);
    TMessageHook old = std::move(gHook);
    gHook = std::move(hook);
    return old;
}

int32_t AskMessageHook(const TMessageRequest& request) {
    TMessageHook hook;
    {
        std::lock_guard<std::mutex> g(gHookLock);
        // The hook is copied under the lock and called outside it, so a hook may call
        // SetMessageHook without blocking on the non-recursive mutex.
        hook = gHook;
    }
    return hook ? hook(request) : mrNone;
}

int32_t ShowMessageBox(const String& text, const String& caption, uint32_t flags) {
    return ShowMessageBox(nullptr, text, caption, flags);
}

int32_t ShowMessageBox(HWND owner, const String& text, const String& caption, uint32_t flags) {
    if (!owner) owner = GetActiveWindow();
    TMessageHook hook;
    {
        std::lock_guard<std::mutex> g(gHookLock);
        hook = gHook;
    }
    TMessageRequest request{text, caption, flags};
    request.Owner = owner;
    if (hook) return hook(request);
    // Without a hook, MessageBoxA's IDOK..IDNO results have the same values as mrOk..mrNo.
    return MessageBoxA(owner, text.c_str(), caption.c_str(), flags | MB_SETFOREGROUND);
}

void ShowNotice(const String& text, const String& caption) {
    TMessageRequest request{text, caption, MB_OK};
    // Any answer other than mrNone means the hook handled the notice, so no box is shown.
    if (AskMessageHook(request) != mrNone) return;
    std::unique_lock<std::mutex> g(gNoticeLock);
    // The same text already open is only brought forward. The lock is released first because
    // NoticeToFront takes it too.
    if (gNoticeThread && gNoticeText == text) {
        g.unlock();
        NoticeToFront();
        return;
    }
    // Another notice is open: the new one takes its place.
    if (gNoticeThread) EnumThreadWindows(gNoticeThread, CloseBox, 0);
    auto notice = std::make_unique<TNotice>(TNotice{text, caption});
    DWORD id = 0;
    // The thread is created suspended and resumed only after its id and text are recorded. The
    // notice is released only once creation has succeeded, so the failure path still frees it.
    HANDLE thread = CreateThread(nullptr, 0, NoticeThread, notice.get(), CREATE_SUSPENDED, &id);
    if (!thread) {
        g.unlock();
        // No thread for it: the box is shown here, holding this thread up as a plain box does.
        ShowMessageBox(text, caption, MB_OK);
        return;
    }
    notice.release();
    gNoticeThread = id;
    gNoticeText = text;
    ResumeThread(thread);
    CloseHandle(thread);
}

bool NoticeToFront() {
    DWORD open = 0;
    {
        std::lock_guard<std::mutex> g(gNoticeLock);
        open = gNoticeThread;
    }
    if (!open) return false;
    EnumThreadWindows(open, BringForward, 0);
    return true;
}

const String& ApplicationTitle() {
    // The title is computed lazily from the program file name without its extension (Viewer.exe
    // gives "Viewer"). Setting an empty title makes the next call compute it again.
    if (gTitle.empty()) {
        String name = ExtractFileName(GetModulePath());
        gTitle = ChangeFileExt(name, "");
    }
    return gTitle;
}
void SetApplicationTitle(const String& title) { gTitle = title; }

void ShowMessage(const String& text) { ShowMessageBox(text, ApplicationTitle(), MB_OK); }
void ShowMessage(HWND owner, const String& text) { ShowMessageBox(owner, text, ApplicationTitle(), MB_OK); }

int32_t MessageDlg(const String& text, TMsgDlgType type, uint32_t buttons) {
    static const char* kCaptions[] = {"Warning", "Error", "Information", "Confirm", ""};
    static const UINT kIcons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION, 0};
    UINT flags = kIcons[type];
    // Larger button sets are checked first: mbYes|mbNo|mbCancel gives Yes/No/Cancel even when mbOK
    // is also set. mbIgnore alone falls through to a plain OK.
    if ((buttons & (mbYes | mbNo | mbCancel)) == (mbYes | mbNo | mbCancel)) flags |= MB_YESNOCANCEL;
    else if ((buttons & (mbYes | mbNo)) == (mbYes | mbNo)) flags |= MB_YESNO;
    else if ((buttons & (mbOK | mbCancel)) == (mbOK | mbCancel)) flags |= MB_OKCANCEL;
    else if ((buttons & (mbRetry | mbCancel)) == (mbRetry | mbCancel)) flags |= MB_RETRYCANCEL;
    else if (buttons & mbAbort) flags |= MB_ABORTRETRYIGNORE;
    else flags |= MB_OK;
    // The mtCustom caption is empty, so custom dialogs take the application title instead.
    return ShowMessageBox(text, type == mtCustom ? ApplicationTitle() : String(kCaptions[type]), flags);
}
