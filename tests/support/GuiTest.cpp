#include "GuiTest.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace guitest {

// Without a window manager, Wine waits up to a second for each managed window to be withdrawn
// when it is hidden. Test windows need no window manager: make them unmanaged for this program
// (Wine's per-program settings, read when the program starts). The first run in a fresh prefix
// sets it and runs the program again.
static void UseUnmanagedWindows() {
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = strrchr(path, '\\') ? strrchr(path, '\\') + 1 : path;
    String key = String("Software\\Wine\\AppDefaults\\") + name + "\\X11 Driver";
    HKEY h;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &h,
                        nullptr) != 0)
        return;
    char value[8] = {};
    DWORD size = sizeof(value) - 1;
    bool set = RegQueryValueExA(h, "Managed", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == 0 &&
               value[0] == 'N';
    if (!set) RegSetValueExA(h, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(h);
    if (set) return;
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    String cmd = GetCommandLineA();
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    std::fflush(stdout);
    ExitProcess(code);
}

// Runs before the test framework starts, in every program that uses these helpers.
static const bool kUnmanaged = (UseUnmanagedWindows(), true);

namespace {
// Each test may ask for more time than the ones before it: the deadline only moves out.
std::atomic<ULONGLONG> watchdogDeadline{0};
std::atomic<unsigned> watchdogLimit{0};

// A named WINAPI function: on 32-bit a thread routine is stdcall, which a lambda is not.
DWORD WINAPI WatchdogThread(LPVOID) {
    for (;;) {
        const ULONGLONG now = GetTickCount64(), deadline = watchdogDeadline.load();
        if (now >= deadline) break;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 1000)));
    }
    std::fprintf(stderr, "watchdog: the test did not finish within %u s (a modal loop hangs)\n",
                 watchdogLimit.load());
    std::fflush(stderr);
    ExitProcess(3);
}
}  // namespace

void StartWatchdog(unsigned seconds) {
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(seconds) * 1000;
    const bool first = watchdogDeadline.load() == 0;
    if (deadline <= watchdogDeadline.load()) return;
    watchdogDeadline = deadline;
    watchdogLimit = seconds;
    if (!first) return;
    HANDLE t = CreateThread(nullptr, 0, WatchdogThread, nullptr, 0, nullptr);
    CloseHandle(t);
}

bool PumpUntil(const std::function<bool()>& done, unsigned milliseconds) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > milliseconds) return false;
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void PostKey(HWND target, WORD key) {
    UINT scan = MapVirtualKeyA(key, 0);
    PostMessageA(target, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
}

HWND FocusIn(TForm* form) {
    HWND f = GetFocus();
    if (!f || !IsChild(form->Handle(), f)) {
        SetActiveWindow(form->Handle());
        f = GetFocus();
    }
    return f;
}

namespace {
// Named WINAPI functions: on 32-bit an enumeration callback is stdcall, which a lambda is not.
BOOL CALLBACK FindAnsweringForm(HWND window, LPARAM found) {
    auto* form = dynamic_cast<TForm*>(TControl::FromHandle(window));
    if (!form || !form->Modal() || form->ModalResult() != mrNone || !IsWindowVisible(window) ||
        !IsWindowEnabled(window))
        return TRUE;
    *reinterpret_cast<TForm**>(found) = form;
    return FALSE;
}
BOOL CALLBACK FindVisibleBox(HWND window, LPARAM found) {
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof(cls));
    if (strcmp(cls, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}
}  // namespace

bool Above(HWND upper, HWND lower) {
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == upper) return true;
        if (h == lower) return false;
    }
    return false;
}

HWND VisibleBox() {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisibleBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

TForm* AnsweringForm() {
    TForm* found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindAnsweringForm, reinterpret_cast<LPARAM>(&found));
    return found;
}

void Later(std::function<void()> step) {
    // A one-shot timer: stops itself before running the step.
    auto id = std::make_shared<UINT_PTR>(0);
    auto fn = std::make_shared<std::function<void()>>(std::move(step));
    *id = Application->StartTimer(1, [id, fn]() {
        Application->StopTimer(*id);
        (*fn)();
    });
}

}  // namespace guitest
