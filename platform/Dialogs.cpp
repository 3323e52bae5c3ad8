#include "platform/Dialogs.h"

#include <windows.h>

#include <mutex>

namespace {
std::mutex gHookLock;
TMessageHook gHook;
String gTitle;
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
    return MessageBoxA(owner, text.c_str(), caption.c_str(), flags | MB_SETFOREGROUND);
}

const String& ApplicationTitle() {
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
    if ((buttons & (mbYes | mbNo | mbCancel)) == (mbYes | mbNo | mbCancel)) flags |= MB_YESNOCANCEL;
    else if ((buttons & (mbYes | mbNo)) == (mbYes | mbNo)) flags |= MB_YESNO;
    else if ((buttons & (mbOK | mbCancel)) == (mbOK | mbCancel)) flags |= MB_OKCANCEL;
    else if ((buttons & (mbRetry | mbCancel)) == (mbRetry | mbCancel)) flags |= MB_RETRYCANCEL;
    else if (buttons & mbAbort) flags |= MB_ABORTRETRYIGNORE;
    else flags |= MB_OK;
    return ShowMessageBox(text, type == mtCustom ? ApplicationTitle() : String(kCaptions[type]), flags);
}
