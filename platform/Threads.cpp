/*
 * Runs worker threads and carries calls from them over to the main thread. A worker's Synchronize
 * puts a call record on a mutex-guarded queue, sets a shared event and posts a message to a hidden
 * message-only window. The main thread empties the queue in CheckSynchronize, either from that
 * window's procedure or while it waits in WaitFor. Whichever thread first calls InitThreadSync
 * becomes the main thread, and the first TThread constructor makes that call itself. Each thread
 * is created suspended; ThreadProc runs Execute, then OnTerminate through Synchronize, then frees
 * the object when FreeOnTerminate is set.
 */
#include "platform/Threads.h"

#include <windows.h>

#include <deque>
#include <exception>
#include <mutex>

namespace {
// All three pointers point into the worker's stack frame. They stay valid because the worker
// blocks on Done until the main thread has run the call.
struct SyncCall {
    const std::function<void()>* Method;
    HANDLE Done;
    std::exception_ptr* Error;  // what the method threw, for the worker to rethrow
};

const UINT WM_SYNC = WM_USER + 0x51;
std::mutex gQueueLock;
std::deque<SyncCall> gQueue;
DWORD gMainThread = 0;
HWND gSyncWindow = nullptr;
// This event is auto-reset, so one set wakes one wait. Several calls queued under one set are not
// lost, because CheckSynchronize empties the whole queue.
HANDLE gSyncSignal = nullptr;   // set whenever a call is queued

LRESULT CALLBACK SyncWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SYNC) {
        CheckSynchronize();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
}  // namespace

void InitThreadSync() {
    if (gMainThread) return;
    gMainThread = GetCurrentThreadId();
    gSyncSignal = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SyncWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvThreadSync";
    RegisterClassA(&wc);
    // May fail without a display; waits on the main thread still serve the queue.
    gSyncWindow = CreateWindowA("QvThreadSync", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

bool IsMainThread() { return gMainThread == GetCurrentThreadId(); }

void CheckSynchronize() {
    // From a worker this returns at once, so queued methods only ever run on the main thread.
    if (!IsMainThread()) return;
    for (;;) {
        SyncCall call;
        {
            std::lock_guard<std::mutex> g(gQueueLock);
            if (gQueue.empty()) return;
            // The record is copied out under the lock and run outside it, so workers can keep
            // queueing while a method runs.
            call = gQueue.front();
            gQueue.pop_front();
        }
        // A failure belongs to the worker that asked for the call: it must neither unwind
        // through the message loop nor leave the worker waiting for ever.
        try {
            (*call.Method)();
        } catch (...) {
            *call.Error = std::current_exception();
        }
        // Once this is set, the worker may return and its stack record goes away, so the call must
        // not be touched afterwards.
        SetEvent(call.Done);
    }
}

TThread::TThread() {
    InitThreadSync();
    DWORD id = 0;
    FHandle = CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, &id);
    if (!FHandle) throw EOSError("Thread creation error: " + SysErrorMessage(GetLastError()), GetLastError());
    FThreadID = id;
}

TThread::~TThread() {
    // When the thread frees itself through FreeOnTerminate, this runs on that same thread; waiting
    // there would never end, so only the handle is closed.
    if (GetCurrentThreadId() != FThreadID) {
        // A thread that was never started is resumed already terminated: ThreadProc skips Execute
        // but still runs OnTerminate and sets FFinished.
        if (!FStarted) {
            FTerminated = true;
            Start();    // Execute is skipped for a thread terminated before it ran
        }
        if (!FFinished) {
            Terminate();
            WaitFor();
        }
    }
    CloseHandle(FHandle);
}

void TThread::Start() {
    if (FStarted) return;
    FStarted = true;
    ResumeThread(FHandle);
}

int32_t TThread::WaitFor() {
    if (!IsMainThread()) {
        WaitForSingleObject(FHandle, INFINITE);
    } else {
        // Waiting on the sync signal as well lets a worker that is blocked in Synchronize, for
        // example for OnTerminate, get served instead of waiting on the main thread for ever.
        HANDLE hs[2] = {FHandle, gSyncSignal};
        for (;;) {
            DWORD r = WaitForMultipleObjects(2, hs, FALSE, INFINITE);
            if (r == WAIT_OBJECT_0 + 1) { CheckSynchronize(); continue; }
            break;
        }
        // Serves calls that were queued after the last wake-up.
        CheckSynchronize();
    }
    return ReturnValue;
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> g(gQueueLock);
        gQueue.push_back(SyncCall{&method, done, &error});
    }
    SetEvent(gSyncSignal);
    // The posted message reaches a main thread sitting in a message loop; the signal reaches one
    // sitting in WaitFor.
    if (gSyncWindow) PostMessageA(gSyncWindow, WM_SYNC, 0, 0);
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
    if (error) std::rethrow_exception(error);
}

unsigned long __stdcall TThread::ThreadProc(void* param) {
    TThread* self = static_cast<TThread*>(param);
    if (!self->FTerminated) {
        try {
            self->Execute();
        } catch (const std::exception& e) {
            self->FFatalMessage = e.what();
        } catch (...) {
            self->FFatalMessage = "Unknown exception in thread";
        }
    }
    if (self->OnTerminate) {
        try {
            self->Synchronize([self] { self->OnTerminate(self); });
        } catch (const std::exception& e) {
            if (self->FFatalMessage.empty()) self->FFatalMessage = e.what();
        } catch (...) {
            if (self->FFatalMessage.empty()) self->FFatalMessage = "Unknown exception in thread";
        }
    }
    // This is read before FFinished is set, because once FFinished is set a destructor on another
    // thread stops waiting and may free the object.
    bool freeIt = self->FreeOnTerminate;
    self->FFinished = true;
    if (freeIt) delete self;
    return 0;
}
