// Worker threads. A thread is created suspended and runs Execute once Start
// is called, so Execute never sees a half-built object. OnTerminate and
// Synchronize'd calls run on the main (GUI) thread: the thread that made the
// first TThread, or that called InitThreadSync.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/Classes.h"

void InitThreadSync();                 // call on the GUI thread before any window loop
bool IsMainThread();
// Runs every call that workers have queued for the main thread. The message
// loops do this by themselves; waits on the main thread call it.
void CheckSynchronize();

class TThread : public TObject {
public:
    TThread();
    ~TThread() override;               // terminates and waits when still running
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    // Waits for the end of the thread; on the main thread, queued Synchronize
    // calls keep being served meanwhile. Returns ReturnValue.
    int32_t WaitFor();
    void* Handle() const { return FHandle; }
    uint32_t ThreadID() const { return FThreadID; }
    // The message of an exception that escaped Execute ("" when none).
    const String& FatalMessage() const { return FFatalMessage; }

    TNotifyEvent OnTerminate;
    bool FreeOnTerminate = false;

protected:
    virtual void Execute() = 0;
    // Runs method on the main thread and waits until it is done. What the method throws is
    // thrown again here, in the worker.
    void Synchronize(const std::function<void()>& method);
    int32_t ReturnValue = 0;

private:
    static unsigned long __stdcall ThreadProc(void* self);
    void* FHandle = nullptr;
    uint32_t FThreadID = 0;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    bool FStarted = false;
    String FFatalMessage;
};
