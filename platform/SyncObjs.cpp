/*
 * Wraps Win32 critical sections and events, and provides waits that keep this thread's window
 * messages flowing. TCriticalSection keeps the OS structure inside its own 64-byte member, and the
 * four methods cast that buffer back to a CRITICAL_SECTION. WaitWithMessages loops on
 * MsgWaitForMultipleObjectsEx and hands queued input to PumpPendingMessages. PumpPendingMessages
 * and QuitRequested both leave WM_QUIT in the queue for the outer message loop.
 */
#include "platform/SyncObjs.h"

#include <windows.h>

// The header reserves 64 bytes for the OS structure; this stops the build if the platform's
// CRITICAL_SECTION would not fit in them.
static_assert(sizeof(CRITICAL_SECTION) <= 64, "critical section storage");

TCriticalSection::TCriticalSection() { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(FSection)); }
TCriticalSection::~TCriticalSection() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(FSection)); }
void TCriticalSection::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(FSection)); }
void TCriticalSection::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(FSection)); }

// CreateEventA may return null; the destructor then skips CloseHandle, and WaitFor on it fails,
// which the default branch reports as wrError.
TEvent::TEvent(bool manualReset, bool initialState) : FHandle(CreateEventA(nullptr, manualReset, initialState, nullptr)) {}
TEvent::~TEvent() { if (FHandle) CloseHandle(FHandle); }
void TEvent::SetEvent() { ::SetEvent(FHandle); }
void TEvent::ResetEvent() { ::ResetEvent(FHandle); }
TWaitResult TEvent::WaitFor(uint32_t timeoutMs) {
    switch (WaitForSingleObject(FHandle, timeoutMs)) {
    case WAIT_OBJECT_0: return wrSignaled;
    case WAIT_TIMEOUT: return wrTimeout;
    case WAIT_ABANDONED: return wrAbandoned;
    default: return wrError;
    }
}

bool PumpPendingMessages() {
    MSG msg;
    // On WM_QUIT it posts the quit again and stops, so the outer loop still sees it and any
    // messages after it stay queued.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

bool QuitRequested() {
    MSG msg;
    // PM_NOREMOVE, with WM_QUIT as both filter bounds, only looks, so the message stays for the
    // loop that ends the program.
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

bool WaitWithMessages(void* handle, uint32_t timeoutMs) {
    // The remaining time is recomputed on each pass from this start, so time spent dispatching
    // messages counts: with timeoutMs 500 and 320 ms spent, left is 180.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE_WAIT) {
            ULONGLONG spent = GetTickCount64() - start;
            // Out of time: one last zero-length poll lets a handle that was signalled during the
            // final message pass still count; with a null handle the result is false.
            if (spent >= timeoutMs) return handle && WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
            left = static_cast<DWORD>(timeoutMs - spent);
        }
        DWORD n = handle ? 1 : 0;
        HANDLE h = static_cast<HANDLE>(handle);
        // Messages already queued count too: a look into the queue (such as
        // QuitRequested) must not leave them waiting for a newer one.
        DWORD r = MsgWaitForMultipleObjectsEx(n, n ? &h : nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (n && r == WAIT_OBJECT_0) return true;
        // The input index follows the handles, so it is WAIT_OBJECT_0 + 1 with a handle and
        // WAIT_OBJECT_0 itself when only messages are awaited.
        if (r == WAIT_OBJECT_0 + n) {
            if (!PumpPendingMessages()) return false;
            continue;
        }
        if (r == WAIT_FAILED) return false;
        // WAIT_TIMEOUT: the loop head decides.
    }
}
