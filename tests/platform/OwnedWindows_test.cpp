// Message boxes over a given window, and the pump of a long task on the GUI thread that lets
// its own form's buttons work while everything else waits until the task is over.
#include <gtest/gtest.h>

#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "tests/support/GuiTest.h"
#include "tests/support/UnexpectedBoxes.h"

namespace {

using guitest::WM_RUNAUTO;

// The main window's part: the automatic-session message and a tray command.
class MainWindow : public guitest::MainWindowStandIn {
public:
    // Both the Exit item and the automatic-session message log an entry tagged by Running, which
    // shows whether it came during the task or after it.
    explicit MainWindow(TComponent* owner) : MainWindowStandIn(owner) {
        Tray = new TPopupMenu(this);
        Exit = Tray->Add("Exit", [this](TObject*) { Log.push_back(Running ? "exit during the run" : "exit"); });
        OnRunAuto = [this] { Log.push_back(Running ? "session during the run" : "session"); };
    }
    TPopupMenu* Tray;
    TMenuItem* Exit;
    bool Running = false;
    std::vector<String> Log;
};

// Returns the last visible "#32770" window of this thread found by the enumeration, or nullptr if
// there is none.
HWND BoxOfThisThread() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
            char cls[16] = {};
            GetClassNameA(h, cls, sizeof cls);
            if (strcmp(cls, "#32770") == 0 && IsWindowVisible(h)) *reinterpret_cast<HWND*>(p) = h;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(OwnedWindows, AMessageBoxIsOwnedByTheWindowItIsShownOver) {
    guitest::StartWatchdog(120);
    auto* owner = CreateForm<TForm>(nullptr);
    owner->SetCaption("Owner");
    owner->SetBounds(20, 20, 300, 200);
    owner->Show();
    auto* other = CreateForm<TForm>(nullptr);
    other->SetCaption("Active");
    other->SetBounds(340, 20, 300, 200);
    other->Show();
    SetActiveWindow(other->Handle());

    HWND boxOwner = nullptr;
    // otherDisabled starts true, so a box that never appears fails the check on the other window.
    bool ownerDisabled = false, otherDisabled = true;
    String text;
    // Runs inside the box's modal loop. It waits for the box, records its owner, both windows'
    // enabled states and its text, then presses Enter on OK. If no box appears, it returns and
    // leaves the defaults to fail.
    guitest::Later([&] {
        guitest::PumpUntil([] { return BoxOfThisThread() != nullptr; }, 3000);
        HWND box = BoxOfThisThread();
        if (!box) return;
        boxOwner = GetWindow(box, GW_OWNER);
        ownerDisabled = !IsWindowEnabled(owner->Handle());
        otherDisabled = !IsWindowEnabled(other->Handle());
        char buf[256] = {};
        GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);
        text = buf;
        guitest::PostKey(GetDlgItem(box, IDOK), VK_RETURN);
    });
    int answer;
    {
        guitest::RealBoxes real;
        answer = ShowMessageBox(owner->Handle(), "Please close the CD Recovery Utility first.", "Quorvel", MB_OK);
    }
    EXPECT_EQ(answer, mrOk) << "Enter answers the box";
    EXPECT_EQ(boxOwner, owner->Handle());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_FALSE(otherDisabled) << "only the owner waits for the box";
    EXPECT_EQ(text, "Please close the CD Recovery Utility first.");
    // The owner is enabled again once the box has closed.
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));

    // The hook is told the owner too.
    HWND told = nullptr;
    {
        // Under the hook, no box appears; r.Owner carries the window handle passed to ShowMessage.
        guitest::HookScope hook([&](const TMessageRequest& r) {
            told = r.Owner;
            return static_cast<int32_t>(mrOk);
        });
        ShowMessage(owner->Handle(), "Please close the Logfile Viewer first.");
    }
    EXPECT_EQ(told, owner->Handle());
    other->Free();
    owner->Free();
}

// The task runs in Start's OnClick, inside the form's modal loop. Each step sleeps and pumps only
// the messages of the form, so the posted Abort click gets through while the timer, the session
// and Exit aimed at the main window wait. Abort arrives at step 3, which keeps stepsDone below 10.
TEST(OwnedWindows, ALongTaskTakesItsAbortButtonWhileTimersSessionsAndExitWait) {
    guitest::StartWatchdog(120);
    auto* main = CreateForm<MainWindow>(nullptr);
    main->SetBounds(10, 10, 300, 200);
    main->Show();
    auto* timer = new TTimer(main);
    timer->SetInterval(10);
    int ticksDuringRun = 0, ticks = 0;
    // Ticks handled while Running is set go to ticksDuringRun, all others to ticks.
    timer->OnTimer = [&](TObject*) { ++(main->Running ? ticksDuringRun : ticks); };
    timer->SetEnabled(true);

    auto* form = CreateForm<TForm>(nullptr);
    form->SetCaption("Recovery From CDROM");
    form->SetPosition(poScreenCenter);
    form->SetClientSize(300, 120);
    auto* start = Make<TButton>(form, 20, 80, 90, 25, "Recover Now!");
    auto* abort = Make<TButton>(form, 180, 80, 90, 25, "Abort");
    auto* ok = Make<TButton>(form, 180, 40, 90, 25, "OK");
    ok->SetModalResult(mrOk);
    bool aborted = false;
    int stepsDone = 0;
    abort->OnClick = [&](TObject*) { aborted = true; };
    start->OnClick = [&](TObject*) {
        main->Running = true;
        for (int step = 0; step < 200 && !aborted; ++step) {
            if (step == 3) {
                // What arrives while the task runs: the schedule, the tray's Exit, then the user's
                // click on Abort.
                PostMessageA(main->Handle(), WM_RUNAUTO, 0, 0);
                // Posts the Exit item's command to the main window as if it had been chosen from
                // the tray menu.
                PostMessageA(main->Handle(), WM_COMMAND, main->Exit->Command(), 0);
                LPARAM at = MAKELPARAM(10, 10);
                PostMessageA(abort->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
                PostMessageA(abort->Handle(), WM_LBUTTONUP, 0, at);
            }
            Sleep(20);
            Application->ProcessMessagesOf(form);
            ++stepsDone;
        }
        // Running is cleared before the held-back messages can reach the main window, so they are
        // logged without "during the run".
        main->Running = false;
        ok->SetFocus();
    };
    form->OnShow = [&](TObject*) {
        // The clicks wait until the modal loop runs. Enter on OK is queued after them, and OK's
        // ModalResult of mrOk then ends the loop.
        guitest::Later([&] {
            LPARAM at = MAKELPARAM(10, 10);
            PostMessageA(start->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageA(start->Handle(), WM_LBUTTONUP, 0, at);
            guitest::Later([&] { guitest::PostKey(ok->Handle(), VK_RETURN); });
        });
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_TRUE(aborted) << "the Abort button works during the task";
    EXPECT_LT(stepsDone, 10);
    EXPECT_EQ(ticksDuringRun, 0) << "no timer tick in the middle of the task";
    // Pumps until both held-back entries are logged and the timer has ticked again, giving up
    // after a fixed time.
    guitest::PumpUntil([&] { return main->Log.size() >= 2 && ticks > 0; }, 3000);
    EXPECT_EQ(main->Log, (std::vector<String>{"session", "exit"})) << "both delivered afterwards, in order";
    EXPECT_GT(ticks, 0) << "the timer runs again";
    form->Free();
    main->Free();
}

}  // namespace
