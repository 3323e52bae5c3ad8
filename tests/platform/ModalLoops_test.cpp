// Modal loops nest, disable exactly the windows they must, and keep the main window's timer
// and posted messages running: an automatic session may start while any dialog is open.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/GuiTest.h"
#include "tests/support/UnexpectedBoxes.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"

using guitest::Later;
using guitest::WM_RUNAUTO;

namespace {

// The main window's part here: a schedule timer and the automatic-session message.
class MainWindow : public guitest::MainWindowStandIn {
public:
    // Ticks counts the timer's events and Posted counts the automatic-session messages. OnTick and
    // OnPosted, empty by default, let a test act from inside whichever modal loop is running.
    explicit MainWindow(TComponent* owner) : MainWindowStandIn(owner) {
        Timer = new TTimer(this);
        Timer->SetInterval(15);
        Timer->OnTimer = [this](TObject*) {
            ++Ticks;
            if (OnTick) OnTick();
        };
        OnRunAuto = [this] {
            ++Posted;
            if (OnPosted) OnPosted();
        };
    }
    TTimer* Timer;
    int Ticks = 0;
    int Posted = 0;
    std::function<void()> OnTick, OnPosted;
};

// Before each test the main window is shown and its timer enabled. Dialogs made by NewDialog are
// freed in TearDown before the main window.
class ModalLoops : public ::testing::Test {
public:
    void SetUp() override {
        guitest::StartWatchdog(120);
        Main = CreateForm<MainWindow>(nullptr);
        Main->SetBounds(10, 10, 300, 200);
        Main->Show();
        Main->Timer->SetEnabled(true);
    }
    void TearDown() override {
        for (auto* d : Dialogs) d->Free();
        Main->Free();
    }
    // Makes a dialog-bordered form, 240 by 120, centred on the screen and without border icons. It
    // is not shown, and it is kept for freeing in TearDown.
    TForm* NewDialog(const String& caption) {
        auto* d = CreateForm<TForm>(nullptr);
        d->SetCaption(caption);
        d->SetBorderStyle(bsDialog);
        d->SetBorderIcons(0);
        d->SetPosition(poScreenCenter);
        d->SetBounds(0, 0, 240, 120);
        Dialogs.push_back(d);
        return d;
    }
    MainWindow* Main = nullptr;
    std::vector<TForm*> Dialogs;
};

// For each depth a chain of dialogs is built. Each outer dialog opens the next one modally from
// its OnShow and, once that returns, ends itself with 100 + i. The innermost dialog records the
// window states from a timer tick and ends with 100 + depth - 1. Example for depth 2: the inner
// dialog ends with 101, so results[1] = 101, and the outer one then gets 100.
TEST_F(ModalLoops, NestToAnyDepthAndDisableExactlyTheWindowsTheyMust) {
    for (int depth : {1, 2, 5}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        // A form disabled before any dialog opens stays disabled; a hidden one is left alone.
        TForm* alreadyDisabled = NewDialog("disabled before");
        // This form sits at a fixed position, is shown and is disabled before any loop runs. The
        // hidden form is never shown.
        alreadyDisabled->SetPosition(poDesigned);
        alreadyDisabled->SetBounds(400, 10, 100, 80);
        alreadyDisabled->Show();
        EnableWindow(alreadyDisabled->Handle(), FALSE);
        TForm* hidden = NewDialog("hidden");

        std::vector<TForm*> chain;
        for (int i = 0; i < depth; ++i) chain.push_back(NewDialog("level " + std::to_string(i)));
        // Starting at -1 makes a loop that never returned fail the result check.
        std::vector<int> results(static_cast<size_t>(depth), -1);
        // outerDisabled starts true because it is ANDed over the outer dialogs; at depth 1 there
        // are none, so it stays true.
        bool seenInside = false, mainDisabled = false, outerDisabled = true, innerEnabled = false;
        int ticksAtInner = 0;

        for (int i = 0; i < depth; ++i) {
            TForm* self = chain[static_cast<size_t>(i)];
            if (i + 1 < depth) {
                TForm* next = chain[static_cast<size_t>(i) + 1];
                // i, self and next are captured by value because the loop variables move on;
                // results and the flags live for the whole iteration and are captured by
                // reference.
                self->OnShow = [&, i, self, next](TObject*) {
                    Later([&, i, self, next] {
                        results[static_cast<size_t>(i) + 1] = next->ShowModal();
                        self->SetModalResult(100 + i);
                    });
                };
            } else {
                self->OnShow = [&, self](TObject*) {
                    PostMessageA(Main->Handle(), WM_RUNAUTO, 0, 0);
                    ticksAtInner = Main->Ticks;
                    Main->OnTick = [&, self] {
                        // This waits for the posted message and at least 3 ticks after the
                        // innermost show. seenInside makes the checks run once, since the timer
                        // keeps firing until the loop has ended.
                        if (Main->Posted > 0 && Main->Ticks >= ticksAtInner + 3 && !seenInside) {
                            seenInside = true;
                            mainDisabled = !IsWindowEnabled(Main->Handle());
                            for (size_t k = 0; k + 1 < chain.size(); ++k)
                                outerDisabled = outerDisabled && !IsWindowEnabled(chain[k]->Handle());
                            innerEnabled = IsWindowEnabled(self->Handle()) != 0;
                            self->SetModalResult(100 + depth - 1);
                        }
                    };
                };
            }
        }
        // Reset so that the posted count belongs to this depth only.
        Main->Posted = 0;
        results[0] = chain[0]->ShowModal();
        // The handler refers to this iteration's locals, so it must not run again once the
        // iteration ends.
        Main->OnTick = nullptr;

        EXPECT_TRUE(seenInside) << "the timer and the posted message reached the main window";
        EXPECT_TRUE(mainDisabled);
        EXPECT_TRUE(outerDisabled);
        EXPECT_TRUE(innerEnabled);
        for (int i = 0; i < depth; ++i) EXPECT_EQ(results[static_cast<size_t>(i)], 100 + i);
        EXPECT_TRUE(IsWindowEnabled(Main->Handle()));
        for (TForm* d : chain) {
            EXPECT_TRUE(IsWindowEnabled(d->Handle()));
            EXPECT_FALSE(IsWindowVisible(d->Handle()));
            EXPECT_FALSE(d->Modal());
        }
        EXPECT_FALSE(IsWindowEnabled(alreadyDisabled->Handle())) << "was disabled before, must stay so";
        EXPECT_TRUE(IsWindowEnabled(hidden->Handle()));
        alreadyDisabled->Hide();
    }
}

// The outer result is set 2 ticks after the inner dialog shows, while the inner loop runs. The
// outer ShowModal must still return only after the inner loop does, and the inner dialog must stay
// modal and visible until its own mrRetry 6 ticks in.
TEST_F(ModalLoops, AnOuterLoopEndsOnlyOnItsOwnResultAfterTheInnerOneReturns) {
    TForm* outer = NewDialog("outer");
    TForm* inner = NewDialog("inner");
    int innerResult = -1;
    bool innerStillOpen = false;
    outer->OnShow = [&](TObject*) {
        Later([&] {
            innerResult = inner->ShowModal();
            // The outer result was set while the inner loop ran; it ends the outer loop now.
        });
    };
    inner->OnShow = [&](TObject*) {
        int start = Main->Ticks;
        // start is captured by value, so each tick is measured from the moment the inner dialog
        // was shown.
        Main->OnTick = [&, start] {
            if (Main->Ticks == start + 2) outer->SetModalResult(mrAbort);
            if (Main->Ticks == start + 6) {
                innerStillOpen = inner->Modal() && IsWindowVisible(inner->Handle());
                inner->SetModalResult(mrRetry);
            }
        };
    };
    EXPECT_EQ(outer->ShowModal(), mrAbort);
    Main->OnTick = nullptr;
    EXPECT_TRUE(innerStillOpen);
    EXPECT_EQ(innerResult, mrRetry);
}

// Every kind of modal loop the program runs, each closed from the main window's timer once it
// has seen three ticks and the posted message.
TEST_F(ModalLoops, EveryKindOfModalLoopKeepsDispatchingTimerAndPostedMessages) {
    // Each run sets close before entering its loop. The tick handler calls close once 3 ticks have
    // passed and a posted message has arrived. A false answer leaves closeSent false, so the next
    // tick tries again.
    struct Case {
        const char* name;
        // Runs the loop; sets `close` to a step that ends it and answers whether it could.
        std::function<void(ModalLoops&, std::function<bool()>& close)> run;
    };
    bool closed = false;
    const Case cases[] = {
        {"form",
         [](ModalLoops& t, std::function<bool()>& close) {
             TForm* d = t.NewDialog("form loop");
             close = [d] {
                 d->SetModalResult(mrOk);
                 return true;
             };
             EXPECT_EQ(d->ShowModal(), mrOk);
         }},
        {"message box",
         [&](ModalLoops&, std::function<bool()>& close) {
             // Returns false until the box is visible, so the tick retries later instead of giving
             // up.
             close = [&] {
                 HWND box = guitest::VisibleBox();
                 if (box) PostMessageA(box, WM_COMMAND, IDOK, 0);
                 return box != nullptr;
             };
             guitest::RealBoxes real;
             EXPECT_EQ(Application->MessageBox("Waiting", "Box", MB_OK), IDOK);
         }},
        {"popup menu",
         [](ModalLoops& t, std::function<bool()>& close) {
             auto* menu = new TPopupMenu(t.Main);
             menu->Add("First");
             menu->Add("Exit");
             menu->PopupComponent = t.Main;
             bool ended = false;
             // Returns false while this thread is not in menu mode, so a later tick tries again.
             // ended marks that EndMenu closed the menu.
             close = [&ended] {
                 GUITHREADINFO info{};
                 info.cbSize = sizeof(info);
                 // This thread's menu: another program's window may be in front meanwhile.
                 GetGUIThreadInfo(GetCurrentThreadId(), &info);
                 if (!info.hwndMenuOwner && !(info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE))) return false;
                 ended = true;
                 EndMenu();
                 return true;
             };
             // Without a window manager, Wine's menu now and then closes before its loop has run
             // (nothing was dispatched then, so nothing is proven either way): open it again.
             for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
                 SetForegroundWindow(t.Main->Handle());
                 Application->ProcessMessages();
                 menu->Popup(50, 50);
             }
             EXPECT_TRUE(ended) << "closed from a tick while the menu was open";
         }},
        {"wait",
         [&](ModalLoops&, std::function<bool()>& close) {
             // Setting closed ends the PumpUntil loop below.
             close = [&] { return closed = true; };
             EXPECT_TRUE(guitest::PumpUntil([&] { return closed; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closed = false;
        Main->Posted = 0;
        int start = Main->Ticks;
        std::function<bool()> close;
        bool closeSent = false;
        Main->OnTick = [&] {
            if (!closeSent && Main->Posted > 0 && Main->Ticks >= start + 3 && close) closeSent = close();
        };
        // Queued so that the message is posted from inside the loop that run is about to start.
        Later([&] { PostMessageA(Main->Handle(), WM_RUNAUTO, 0, 0); });
        c.run(*this, close);
        Main->OnTick = nullptr;
        EXPECT_TRUE(closeSent);
        // At least, because more messages and ticks may arrive before the loop returns.
        EXPECT_GE(Main->Posted, 1);
        EXPECT_GE(Main->Ticks, start + 3);
    }
}

TEST_F(ModalLoops, ClosingTheWindowGivesCancel) {
    TForm* d = NewDialog("close me");
    // The modal loop handles the posted WM_CLOSE, and closing the window gives mrCancel.
    d->OnShow = [d](TObject*) { PostMessageA(d->Handle(), WM_CLOSE, 0, 0); };
    EXPECT_EQ(d->ShowModal(), mrCancel);
}

TEST_F(ModalLoops, OnShowRunsOnEveryExplicitShowOnly) {
    TForm* d = NewDialog("shown");
    int shows = 0;
    d->OnShow = [&](TObject*) { ++shows; };
    // This replaces the handler above. The result is set through Later because OnShow runs before
    // the modal loop, so each ShowModal counts one show: 2 in all.
    d->OnShow = [&, d](TObject*) {
        ++shows;
        Later([d] { d->SetModalResult(mrOk); });
    };
    d->ShowModal();
    d->ShowModal();
    EXPECT_EQ(shows, 2);
    d->OnShow = [&](TObject*) { ++shows; };
    Main->SetWindowState(wsMinimized);
    Main->SetWindowState(wsNormal);  // restoring is not a show
    d->Show();
    d->Hide();
    // Minimising and restoring the main window does not show d; the explicit Show makes the third.
    EXPECT_EQ(shows, 3);
}

}  // namespace
