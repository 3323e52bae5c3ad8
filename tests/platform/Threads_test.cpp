#include <gtest/gtest.h>
#include <windows.h>

#include "platform/Dialogs.h"
#include "platform/SyncObjs.h"
#include "platform/Threads.h"
#include "tests/support/GuiTest.h"

namespace {
class Worker : public TThread {
public:
    std::vector<DWORD> SyncThreads;
    int Steps = 0;
protected:
    void Execute() override {
        for (int i = 0; i < 3; ++i) Synchronize([this] { SyncThreads.push_back(GetCurrentThreadId()); });
        while (!Terminated() && Steps < 1000000) {
            ++Steps;
            Sleep(1);
        }
    }
};
}  // namespace

TEST(Threads, SynchronizeAndOnTerminateRunOnTheMainThread) {
    Worker w;
    DWORD terminatedOn = 0;
    w.OnTerminate = [&](TObject*) { terminatedOn = GetCurrentThreadId(); };
    w.Start();
    WaitWithMessages(nullptr, 100);
    w.Terminate();
    w.WaitFor();
    EXPECT_TRUE(w.Finished());
    ASSERT_EQ(w.SyncThreads.size(), 3u);
    for (DWORD id : w.SyncThreads) EXPECT_EQ(id, GetCurrentThreadId());
    EXPECT_EQ(terminatedOn, GetCurrentThreadId());
}

// A synchronised call that throws, served by the GUI thread's message loop (and by a wait on
// the GUI thread): the worker gets the exception back, the loop goes on.
class ThrowingCaller : public TThread {
public:
    String Caught;
    bool AfterCall = false;
    bool InLoop = true;

protected:
    void Execute() override {
        try {
            Synchronize([] { throw Exception("Settings cannot be written"); });
            AfterCall = true;
        } catch (const Exception& e) {
            Caught = e.Message();
        }
        try {
            Synchronize([] { throw std::runtime_error("standard failure"); });
        } catch (const std::exception& e) {
            Caught += String(" / ") + e.what();
        }
    }
};

TEST(Threads, ASynchronisedCallThatThrowsReturnsTheFailureToTheWorker) {
    guitest::StartWatchdog(60);
    for (bool servedByLoop : {true, false}) {
        SCOPED_TRACE(servedByLoop ? "served by the message loop" : "served by WaitFor");
        ThrowingCaller w;
        w.Start();
        if (servedByLoop) {
            EXPECT_TRUE(guitest::PumpUntil([&] { return w.Finished(); }, 20000)) << "the worker ends";
        }
        w.WaitFor();
        EXPECT_EQ(w.Caught, "Settings cannot be written / standard failure");
        EXPECT_FALSE(w.AfterCall);
        EXPECT_EQ(w.FatalMessage(), "");
    }
}

// Says whether Execute ran in a flag that outlives the thread object.
class RunRecorder : public TThread {
public:
    explicit RunRecorder(bool& ran) : FRan(ran) {}

protected:
    void Execute() override { FRan = true; }

private:
    bool& FRan;
};

TEST(Threads, NeverStartedThreadIsFreedCleanly) {
    bool ran = false;
    delete new RunRecorder(ran);   // returns once the thread has ended
    EXPECT_FALSE(ran) << "Execute of a thread that was never started";
}

TEST(Waits, EventAndTimeoutWithMessagesFlowing) {
    TEvent ev(true, false);
    ULONGLONG t0 = GetTickCount64();
    EXPECT_FALSE(WaitWithMessages(ev.Handle(), 50));
    EXPECT_GE(GetTickCount64() - t0, 45u);
    ev.SetEvent();
    EXPECT_TRUE(WaitWithMessages(ev.Handle(), 5000));
    EXPECT_EQ(ev.WaitFor(0), wrSignaled);
}

// A worker's termination call queued while the main thread looked into its
// queue (QuitRequested) is still served by the next wait, and no quit is seen.
TEST(Waits, QueuedMessagesAreServedAfterALookIntoTheQueue) {
    for (int round = 0; round < 3; ++round) {
        Worker* w = new Worker;
        bool released = false;
        w->OnTerminate = [&released](TObject*) { released = true; };
        // Whatever earlier waits left in this thread's queue goes first: the posted message
        // waited for below is the worker's.
        MSG stale;
        while (PeekMessageA(&stale, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&stale);
        w->Terminate();
        w->Start();
        // The worker's termination call is queued before the look below.
        bool queued = false;
        for (int i = 0; i < 50 && !queued; ++i) {
            queued = (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0;
            if (!queued) MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_POSTMESSAGE);
        }
        ASSERT_TRUE(queued) << "the worker's termination call never reached the queue, round " << round;
        // As the session's wait for its worker does (bounded here: 5 s).
        for (int i = 0; i < 25 && !released && WaitForSingleObject(w->Handle(), 0) != WAIT_OBJECT_0; ++i) {
            EXPECT_FALSE(QuitRequested());
            WaitWithMessages(w->Handle(), 200);
        }
        EXPECT_TRUE(released) << round;
        w->WaitFor();
        delete w;
    }
}

TEST(Dialogs, HookSeesEveryBoxAndAnswers) {
    std::vector<TMessageRequest> seen;
    TMessageHook old = SetMessageHook([&](const TMessageRequest& r) { seen.push_back(r); return int32_t(mrYes); });
    SetApplicationTitle("Quorvel");
    ShowMessage("Hello");
    EXPECT_EQ(MessageDlg("Sure?", mtConfirmation, mbYes | mbNo), mrYes);
    SetMessageHook(old);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Caption, "Quorvel");
    EXPECT_EQ(seen[0].Flags & 0xF, unsigned(MB_OK));
    EXPECT_EQ(seen[1].Text, "Sure?");
    EXPECT_EQ(seen[1].Flags & 0xF, unsigned(MB_YESNO));
}
