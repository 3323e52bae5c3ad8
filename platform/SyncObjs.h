// Critical sections and events.
#pragma once
#include <cstdint>

class TCriticalSection {
public:
    TCriticalSection();
    ~TCriticalSection();
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;
    void Enter();       // re-entrant for the owning thread
    void Leave();
    void Acquire() { Enter(); }
    void Release() { Leave(); }
private:
    alignas(8) unsigned char FSection[64];
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TEvent {
public:
    TEvent(bool manualReset, bool initialState);
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;
    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(uint32_t timeoutMs);
    void* Handle() const { return FHandle; }
private:
    void* FHandle;
};

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// Waits for handle until timeoutMs has passed (measured on the tick count, so
// a change of the clock does not stretch it), dispatching this thread's window
// messages meanwhile. True when the handle was signalled. A null handle just
// waits out the time with messages flowing. Stops early, returning false, when
// WM_QUIT arrives (it is posted again for the outer loop).
bool WaitWithMessages(void* handle, uint32_t timeoutMs);
// Dispatches every pending window message of this thread; false after WM_QUIT.
bool PumpPendingMessages();
// True while a WM_QUIT waits in this thread's queue for the outer loop (the
// program is ending): waits that serve messages would return at once.
bool QuitRequested();
