// Every message box, modal form and file dialog passes the one message hook, so tests can read
// the question and answer it; failures of handlers go to the standard exception display.
#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "platform/OpenDialog.h"
#include "platform/StdCtrls.h"
#include "tests/support/GuiTest.h"
#include "tests/support/UnexpectedBoxes.h"

namespace {

// The visible message boxes of this process that other threads show.
std::vector<HWND> OtherThreadsBoxes() {
    // The vector is wrapped in a struct so that a pointer to it can pass through EnumWindows'
    // LPARAM into the lambda, which captures nothing.
    struct Search {
        std::vector<HWND> found;
    } search;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            char cls[32] = {};
            GetClassNameA(h, cls, sizeof cls);
            DWORD pid = 0;
            const DWORD thread = GetWindowThreadProcessId(h, &pid);
            // Keeps visible windows of this process that belong to another thread and have the
            // standard dialog class "#32770". A box shown by the test's own thread is never
            // counted.
            if (pid == GetCurrentProcessId() && thread != GetCurrentThreadId() && IsWindowVisible(h) &&
                String(cls) == "#32770")
                reinterpret_cast<Search*>(p)->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A notice (a session's "please wait") holds nothing up: the caller's thread goes on serving its
// messages while the box waits, the box stays in front of the window brought forward after it,
// and asked for again while open it comes forward instead of a second one. Tests read its text
// through the hook, as they read every box.
TEST(ModalHook, ANoticeHoldsNothingUpAndStaysInFront) {
    // Under a hook, the notice only reaches the hook as "Caption|Text", and no real box appears on
    // any other thread.
    guitest::StartWatchdog(120);
    {
        std::vector<String> seen;
        guitest::HookScope hook([&](const TMessageRequest& r) -> int32_t {
            seen.push_back(r.Caption + "|" + r.Text);
            return mrOk;
        });
        ShowNotice("Please wait.", "Quorvel");
        EXPECT_EQ(seen, std::vector<String>{"Quorvel|Please wait."});
        EXPECT_TRUE(OtherThreadsBoxes().empty());
    }
    // From here the notice is expected to open a real box, found on a thread other than the
    // test's.
    guitest::RealBoxes real;
    auto* window = CreateForm<TForm>(nullptr);
    window->SetCaption("Backing up");
    window->SetBounds(40, 40, 400, 300);
    window->Show();
    ShowNotice("Please wait.", "Quorvel");
    std::vector<HWND> boxes;
    ASSERT_TRUE(guitest::PumpUntil([&] { return (boxes = OtherThreadsBoxes()).size() == 1; }))
        << "the box of a thread of its own";
    bool served = false;
    // Later queues work on this thread. served turning true while the box is open proves this
    // thread still pumps its messages.
    guitest::Later([&] { served = true; });
    EXPECT_TRUE(guitest::PumpUntil([&] { return served; })) << "this thread goes on while the box is open";
    SetForegroundWindow(window->Handle());
    BringWindowToTop(window->Handle());
    // The predicate is never true, so this simply pumps for a fixed time to let the window order
    // settle.
    guitest::PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(guitest::Above(boxes[0], window->Handle())) << "in front of the window brought forward after it";
    // The same text and caption again must leave the very same window handle open.
    ShowNotice("Please wait.", "Quorvel");
    guitest::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(OtherThreadsBoxes(), boxes) << "asked again: the same box, no second one";
    // A different text must replace the box with a new handle, and still only one box may be open.
    ShowNotice("Please exit later.", "Quorvel");
    HWND replaced = nullptr;
    EXPECT_TRUE(guitest::PumpUntil([&] {
        const std::vector<HWND> now = OtherThreadsBoxes();
        replaced = now.size() == 1 && now[0] != boxes[0] ? now[0] : nullptr;
        return replaced != nullptr;
    })) << "another text takes the open box's place";
    // Answering with IDOK through WM_COMMAND closes it; the list of boxes then empties.
    PostMessageA(replaced, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(guitest::PumpUntil([] { return OtherThreadsBoxes().empty(); })) << "answered, it goes";
    window->Free();
}

TEST(ModalHook, SeesMessageBoxesFormsAndFileDialogsAndAnswersThem) {
    guitest::StartWatchdog(120);
    auto* dialog = CreateForm<TForm>(nullptr);
    dialog->SetCaption("Password Verification");
    auto* password = Make<TEdit>(dialog, 10, 10, 100, 21);
    // Clears the edit, so "left over" must be gone by the time the hook sees the form.
    dialog->OnShow = [&](TObject*) { password->SetText(""); };  // as the dialog clears its edit
    password->SetText("left over");

    std::vector<TMessageRequest> asked;
    // The hook answers by kind. A message box gets IDNO only for "Delete?". A form is checked to
    // be cleared by OnShow and not yet visible, then gets the text "typed" as if the user typed
    // it. The file dialog gets its file name written through the FileName pointer.
    guitest::HookScope hook([&](const TMessageRequest& r) -> int32_t {
        asked.push_back(r);
        switch (r.Kind) {
            case TMessageRequest::mkMessageBox: return r.Text == "Delete?" ? IDNO : IDOK;
            case TMessageRequest::mkForm:
                EXPECT_EQ(password->Text(), "") << "OnShow ran before the hook";
                EXPECT_FALSE(IsWindowVisible(r.Form->Handle()));
                password->SetText("typed");
                return mrOk;
            case TMessageRequest::mkOpenDialog: *r.FileName = "D:\\profiles\\Home.bup"; return mrOk;
        }
        return mrNone;
    });
    EXPECT_EQ(Application->MessageBox("Delete?", "Quorvel", MB_YESNO), IDNO);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(password->Text(), "typed");
    TOpenDialog open(nullptr);
    open.Title = "Open";
    open.Filter = "Profiles|*.bup";
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, "D:\\profiles\\Home.bup");

    // Each of the three calls passes the hook exactly once. For the file dialog, the filter
    // arrives as Text and the title as Caption.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Kind, TMessageRequest::mkMessageBox);
    EXPECT_EQ(asked[0].Caption, "Quorvel");
    EXPECT_EQ(asked[0].Flags & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(asked[1].Kind, TMessageRequest::mkForm);
    EXPECT_EQ(asked[1].Form, dialog);
    EXPECT_EQ(asked[1].Caption, "Password Verification");
    EXPECT_EQ(asked[2].Kind, TMessageRequest::mkOpenDialog);
    EXPECT_EQ(asked[2].Text, "Profiles|*.bup");
    EXPECT_EQ(asked[2].Caption, "Open");
    dialog->Free();
}

TEST(ModalHook, AHookThatPassesLetsTheFormRunForReal) {
    guitest::StartWatchdog(120);
    auto* dialog = CreateForm<TForm>(nullptr);
    int seen = 0;
    // Returning mrNone lets the form run its real modal loop. The hook is still asked once, the
    // form becomes visible, and the result comes from SetModalResult inside that loop.
    guitest::HookScope hook([&](const TMessageRequest&) -> int32_t {
        ++seen;
        return mrNone;
    });
    bool wasVisible = false;
    dialog->OnShow = [&](TObject*) {
        // OnShow runs before the loop, so reading the visibility and setting the result wait until
        // the loop is pumping.
        guitest::Later([&] {
            wasVisible = IsWindowVisible(dialog->Handle()) != 0;
            dialog->SetModalResult(mrYes);
        });
    };
    EXPECT_EQ(dialog->ShowModal(), mrYes);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(wasVisible);
    dialog->Free();
}

// An exception from a handler reached through the window procedure is shown with the application
// title as caption. A full stop is added to the message unless it already ends in "." or "!", as
// the three cases show.
TEST(ModalHook, AFailingHandlerIsShownByTheStandardDisplayAndTheLoopGoesOn) {
    guitest::StartWatchdog(120);
    auto* form = CreateForm<TForm>(nullptr);
    form->Show();
    auto* button = Make<TButton>(form, 10, 10, 75, 25, "Go");
    std::vector<String> shown;
    Application->SetTitle("Quorvel");
    guitest::HookScope hook([&](const TMessageRequest& r) -> int32_t {
        shown.push_back(r.Caption + "|" + r.Text);
        return IDOK;
    });
    const struct {
        const char* message;
        const char* displayed;
    } cases[] = {
        {"Unable to open profile", "Unable to open profile."},
        {"already ends with a full stop.", "already ends with a full stop."},
        {"Passwords do not match!", "Passwords do not match!"},
    };
    for (const auto& c : cases) {
        button->OnClick = [&](TObject*) { throw std::runtime_error(c.message); };
        // SendMessageA runs the handler before returning, so each exception has been shown before
        // the next case starts.
        SendMessageA(button->Handle(), BM_CLICK, 0, 0);  // through the window procedure
    }
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(shown[i], String("Quorvel|") + cases[i].displayed);
    // From code the exception reaches the caller.
    EXPECT_THROW(button->Click(), std::runtime_error);
    form->Free();
}

TEST(ModalHook, TheHourGlassIsRestoredToWhatWasShownBeforeAlsoOnFailure) {
    EXPECT_EQ(Screen->Cursor(), crDefault);
    {
        // Each THourGlass shows the hourglass and restores the cursor that was shown when it was
        // made. inner was made after the cursor was set to crHandPoint, so unwinding it through
        // the exception brings crHandPoint back, and outer then brings back crDefault.
        THourGlass outer;
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        Screen->SetCursor(crHandPoint);
        try {
            THourGlass inner;
            EXPECT_EQ(Screen->Cursor(), crHourGlass);
            throw std::runtime_error("stop");
        } catch (const std::exception&) {
        }
        EXPECT_EQ(Screen->Cursor(), crHandPoint);
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

}  // namespace
