// Keys and focus as a user meets them in a dialog: Escape and Tab in memos on panels and group
// boxes, where the focus is when a dialog opens, the default frame that follows the focus, and
// Enter in a folder list. Keys are posted to the focused control and go through the form's own
// modal loop.
#include <gtest/gtest.h>

#include "platform/ExtCtrls.h"
#include "platform/FileCtrl.h"
#include "platform/Forms.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"
#include "tests/support/GuiTest.h"

using guitest::Later;

namespace {

// Holds Shift down for the keys posted while it lives, as the thread's key state says.
class ShiftDown {
public:
    // Setting the high bit of a key's entry in the thread's keyboard state marks that key as down.
    // Posted keys then read Shift as held, so a Tab is handled as Shift+Tab. The destructor clears
    // the same entries, so the next case starts with Shift up.
    ShiftDown() { Set(0x80); }
    ~ShiftDown() { Set(0); }

private:
    // Both VK_SHIFT and VK_LSHIFT are set, so a check of either the generic or the left-hand Shift
    // sees the same state. The other entries of the 256-entry table are read first and written
    // back unchanged.
    static void Set(BYTE v) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = v;
        SetKeyboardState(keys);
    }
};

// The memos and the rich edit sit in three kinds of container: a panel, a tab sheet of a page
// control, and a group box. This lets Escape and Tab be checked in each one against the same
// dialog.
struct MemoDialog {
    TForm* form;
    TEdit* name;
    TPanel* panel;
    TMemo* memo;
    TPageControl* pages;
    TTabSheet* sheet;
    TRichEdit* rich;
    TGroupBox* group;
    TMemo* groupMemo;
    TButton* ok;
    TButton* cancel;
    int cancelClicks = 0;
};

// Creates the controls in the order the Tab cases step through them: name edit, panel memo, rich
// edit on the page, group memo, then the buttons. OK is always the default button and gives mrOk.
// Cancel gives mrCancel and exists only when withCancel is set.
MemoDialog MakeMemoDialog(bool withCancel) {
    // Value-initialisation leaves every pointer null, so d.cancel stays null when withCancel is
    // false.
    MemoDialog d{};
    d.form = CreateForm<TForm>(nullptr);
    d.form->SetCaption("Memos");
    d.form->SetBorderStyle(bsDialog);
    d.form->SetPosition(poScreenCenter);
    d.form->SetClientSize(420, 330);
    d.name = Make<TEdit>(d.form, 10, 10, 150, 21);
    d.panel = Make<TPanel>(d.form, 10, 40, 400, 70);
    d.memo = Make<TMemo>(d.panel, 5, 5, 200, 60);
    d.pages = Make<TPageControl>(d.form, 10, 115, 400, 70);
    d.sheet = new TTabSheet(d.pages);
    // The sheet is made the active page so the rich edit placed on it is on the page in view,
    // which the cases that focus it rely on.
    d.pages->SetActivePage(d.sheet);
    d.rich = Make<TRichEdit>(d.sheet, 5, 5, 200, 60);
    d.group = Make<TGroupBox>(d.form, 10, 190, 400, 90, "Notes");
    d.groupMemo = Make<TMemo>(d.group, 10, 20, 200, 60);
    d.ok = Make<TButton>(d.form, 120, 295, 75, 25, "OK");
    d.ok->SetDefault(true);
    d.ok->SetModalResult(mrOk);
    if (withCancel) {
        d.cancel = Make<TButton>(d.form, 210, 295, 75, 25, "Cancel");
        d.cancel->SetCancel(true);
        d.cancel->SetModalResult(mrCancel);
    }
    return d;
}

TEST(FocusKeys, EscapeAndTabInMemosDoWhatTheyDoInADialogAndNoContainerGoes) {
    guitest::StartWatchdog(120);
    // Each case names the control to focus, the key to post, whether Shift is held, the expected
    // modal result and where the focus should end. A null focusAfter skips the focus check, as in
    // the cases where the dialog closes.
    struct Case {
        const char* what;
        bool withCancel;
        std::function<TControl*(MemoDialog&)> focus;
        WORD key;
        bool shift;
        int result;  // mrNone: the dialog stays open
        std::function<TControl*(MemoDialog&)> focusAfter;
    };
    auto memo = [](MemoDialog& d) -> TControl* { return d.memo; };
    auto rich = [](MemoDialog& d) -> TControl* { return d.rich; };
    auto groupMemo = [](MemoDialog& d) -> TControl* { return d.groupMemo; };
    const Case cases[] = {
        {"Escape in a memo on a panel: the Cancel button", true, memo, VK_ESCAPE, false, mrCancel, nullptr},
        {"Escape in a memo on a panel without Cancel: nothing", false, memo, VK_ESCAPE, false, mrNone, memo},
        {"Escape in a rich edit on a page without Cancel: nothing", false, rich, VK_ESCAPE, false, mrNone, rich},
        {"Escape in a memo in a group box: the Cancel button", true, groupMemo, VK_ESCAPE, false, mrCancel, nullptr},
        {"Tab in a memo on a panel: the next control", false, memo, VK_TAB, false, mrNone, rich},
        {"Shift+Tab in a memo: the control before", false, memo, VK_TAB, true, mrNone,
         [](MemoDialog& d) -> TControl* { return d.name; }},
        {"Tab in a rich edit on a page: on to the group's memo", true, rich, VK_TAB, false, mrNone, groupMemo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoDialog d = MakeMemoDialog(c.withCancel);
        // The container handles are taken before the dialog runs. If a key closed or destroyed a
        // container, its old HWND would then fail IsWindow or IsWindowVisible.
        HWND containers[] = {d.panel->Handle(), d.pages->Handle(), d.sheet->Handle(), d.group->Handle()};
        TControl* focus = c.focus(d);
        bool containersAlive = false;
        HWND focusAfter = nullptr;
        // The work runs through Later from OnShow, once ShowModal's loop is running. The posted
        // key therefore goes through the form's own modal loop, as a real key press would.
        d.form->OnShow = [&](TObject*) {
            Later([&] {
                focus->SetFocus();
                // The unique_ptr holds a ShiftDown only in Shift cases. It is destroyed at the end
                // of this lambda, after the pump below, so Shift is still down while the posted
                // Tab is handled.
                std::unique_ptr<ShiftDown> shift(c.shift ? new ShiftDown : nullptr);
                guitest::PostKey(focus->Handle(), c.key);
                // The predicate is never true, so this just runs messages for 150 ms. That is time
                // for the key to be handled and for any close it causes to happen.
                guitest::PumpUntil([] { return false; }, 150);
                focusAfter = guitest::FocusIn(d.form);
                containersAlive = true;
                // A container counts only if it is still a window and still visible; a single
                // failure turns the flag false.
                for (HWND h : containers) containersAlive = containersAlive && IsWindow(h) && IsWindowVisible(h);
                // When the key did not end the dialog, mrIgnore closes it so ShowModal returns. A
                // result the key already set is left as is. For example, Escape without Cancel
                // returns mrIgnore, while Escape with Cancel returns mrCancel.
                if (d.form->ModalResult() == mrNone) d.form->SetModalResult(mrIgnore);
            });
        };
        int result = d.form->ShowModal();
        // mrNone in the table means "stayed open", which shows up as the mrIgnore set from the
        // timer.
        EXPECT_EQ(result, c.result == mrNone ? mrIgnore : c.result);
        EXPECT_TRUE(containersAlive) << "panels, pages and group boxes stay";
        if (c.focusAfter) {
            EXPECT_EQ(focusAfter, c.focusAfter(d)->Handle());
        }
        // Each case frees its form, so the next case builds a fresh dialog with a fresh focus.
        d.form->Free();
    }
}

// Shown without ShowModal there is no modal loop for Escape to end. The form, the panel and the
// memo must all outlive the key.
TEST(FocusKeys, EscapeInAMemoOfAWindowThatIsNotModalLeavesEverythingInPlace) {
    guitest::StartWatchdog(120);
    MemoDialog d = MakeMemoDialog(false);
    d.form->Show();
    d.memo->SetFocus();
    guitest::PostKey(d.memo->Handle(), VK_ESCAPE);
    guitest::PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(IsWindow(d.panel->Handle()));
    EXPECT_TRUE(IsWindow(d.memo->Handle()));
    EXPECT_TRUE(d.form->Showing());
    // A container that is asked to close by anyone stays as well.
    SendMessageA(d.group->Handle(), WM_CLOSE, 0, 0);
    // WM_CLOSE is sent directly to the group box, outside any key handling; the group box must
    // still be a window after it.
    EXPECT_TRUE(IsWindow(d.group->Handle()));
    d.form->Free();
}

TEST(FocusKeys, ADialogOpensWithTheFocusWhereTheUserExpectsIt) {
    guitest::StartWatchdog(120);
    struct Case {
        const char* what;
        // Builds the dialog's controls and returns the one that should hold the focus.
        std::function<TControl*(TForm*)> build;
    };
    // In order: a read-only memo gives way to the default button, a read-only memo gives way to an
    // editable edit, a disabled edit is skipped, the default button wins even when it is not
    // first, and an explicit active control beats the first edit.
    const Case cases[] = {
        {"a read-only memo and two buttons: the default button",
         [](TForm* f) -> TControl* {
             auto* m = Make<TMemo>(f, 10, 10, 200, 60, "Read this first.");
             m->SetReadOnly(true);
             Make<TButton>(f, 10, 80, 75, 25, "Update Master");
             auto* b = Make<TButton>(f, 100, 80, 75, 25, "Update Profile");
             b->SetDefault(true);
             return b;
         }},
        {"a read-only memo before an edit: the edit",
         [](TForm* f) -> TControl* {
             auto* m = Make<TMemo>(f, 10, 10, 200, 60, "Read this first.");
             m->SetReadOnly(true);
             auto* e = Make<TEdit>(f, 10, 80, 100, 21);
             Make<TButton>(f, 120, 80, 75, 25, "OK")->SetDefault(true);
             return e;
         }},
        {"a disabled edit, then a check box: the check box",
         [](TForm* f) -> TControl* {
             Make<TEdit>(f, 10, 10, 100, 21)->SetEnabled(false);
             auto* c = Make<TCheckBox>(f, 10, 40, 100, 17, "Use Proxy");
             Make<TButton>(f, 120, 80, 75, 25, "OK")->SetDefault(true);
             return c;
         }},
        {"buttons only, the default one last: the default button",
         [](TForm* f) -> TControl* {
             Make<TButton>(f, 10, 80, 75, 25, "&Yes");
             auto* no = Make<TButton>(f, 100, 80, 75, 25, "&No");
             no->SetDefault(true);
             Make<TButton>(f, 190, 80, 75, 25, "Y&es to all");
             return no;
         }},
        {"a chosen active control wins",
         [](TForm* f) -> TControl* {
             Make<TEdit>(f, 10, 10, 100, 21);
             auto* e = Make<TEdit>(f, 10, 40, 100, 21);
             f->SetActiveControl(e);
             return e;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass creates, shows and frees a new form with the same build, so the rule must hold
        // on every creation, not just once.
        for (int showing = 0; showing < 2; ++showing) {
            SCOPED_TRACE(showing ? "shown again" : "first showing");
            auto* f = CreateForm<TForm>(nullptr);
            f->SetClientSize(300, 120);
            TControl* want = c.build(f);
            HWND focused = nullptr;
            // The focus is read after the show has settled, and mrOk then ends the modal loop so
            // ShowModal returns.
            f->OnShow = [&](TObject*) {
                Later([&] {
                    focused = guitest::FocusIn(f);
                    f->SetModalResult(mrOk);
                });
            };
            f->ShowModal();
            EXPECT_EQ(focused, want->Handle());
            f->Free();
        }
    }
}

// Masking the window style with 0x0F keeps the button-type bits. The thick default frame is
// therefore read from what the window itself shows, not from the component's Default property.
bool Framed(TButton* b) { return (GetWindowLongA(b->Handle(), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON; }

TEST(FocusKeys, TheDefaultFrameFollowsTheFocusAndEnterPressesTheFramedButton) {
    guitest::StartWatchdog(120);
    struct Case {
        const char* what;
        int focus;  // 0 edit, 1 Yes, 2 No (the default)
        bool yesFramed, noFramed;
        int result;
    };
    // For example, focus 1 means one Tab from the edit to Yes. Yes then carries the frame instead
    // of No, and Enter gives mrYes. On the edit, Enter presses the framed default No.
    const Case cases[] = {
        {"focus in the edit: the default button is framed", 0, false, true, mrNo},
        {"focus on Yes: Yes is framed instead", 1, true, false, mrYes},
        {"focus on the default button", 2, false, true, mrNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* f = CreateForm<TForm>(nullptr);
        f->SetClientSize(300, 100);
        auto* edit = Make<TEdit>(f, 10, 10, 100, 21);
        auto* yes = Make<TButton>(f, 10, 60, 75, 25, "&Yes");
        yes->SetModalResult(mrYes);
        auto* no = Make<TButton>(f, 100, 60, 75, 25, "&No");
        no->SetModalResult(mrNo);
        no->SetDefault(true);
        TControl* targets[] = {edit, yes, no};
        bool yesFramed = false, noFramed = false, backToDefault = false;
        f->OnShow = [&](TObject*) {
            Later([&] {
                // Focus goes there by the keyboard, from the edit, as a user moves it.
                edit->SetFocus();
                // Each Tab goes to whichever control holds the focus at that moment, with 30 ms of
                // pumping so the move is done before the next Tab.
                for (int i = 0; i < c.focus; ++i) {
                    guitest::PostKey(guitest::FocusIn(f), VK_TAB);
                    guitest::PumpUntil([] { return false; }, 30);
                }
                // This waits up to 1000 ms for the focus to reach the target, so the frames are
                // read only once focus has arrived.
                guitest::PumpUntil([&] { return guitest::FocusIn(f) == targets[c.focus]->Handle(); }, 1000);
                yesFramed = Framed(yes);
                noFramed = Framed(no);
                // Leaving the buttons gives the frame back to the default one.
                edit->SetFocus();
                backToDefault = Framed(no) && !Framed(yes);
                // The focus is put back on the case's target before Enter, so Enter meets the
                // button framed in that case.
                targets[c.focus]->SetFocus();
                guitest::PostKey(guitest::FocusIn(f), VK_RETURN);
            });
        };
        EXPECT_EQ(f->ShowModal(), c.result);
        EXPECT_EQ(yesFramed, c.yesFramed);
        EXPECT_EQ(noFramed, c.noFramed);
        EXPECT_TRUE(backToDefault);
        f->Free();
    }
}

TEST(FocusKeys, EnterInAFolderListOpensTheFolderThenAcceptsIt) {
    guitest::StartWatchdog(120);
    // One byte beyond MAX_PATH, zero-filled, so the path stays terminated whatever length
    // GetWindowsDirectoryA writes.
    char windows[MAX_PATH + 1] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    auto* f = CreateForm<TForm>(nullptr);
    f->SetClientSize(300, 260);
    auto* list = Make<TDirectoryListBox>(f, 10, 10, 280, 200);
    // The first three characters of a path such as C:\Windows give its drive root C:\, so the list
    // opens on the root.
    list->SetDirectory(String(windows).substr(0, 3));
    auto* ok = Make<TButton>(f, 10, 220, 75, 25, "OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    int wanted = -1;
    // The loop keeps the last matching index. The assertion then rejects both -1 (not found) and
    // 0, so at least one Down is needed to reach the folder.
    for (int i = 0; i < list->Count(); ++i)
        if (lstrcmpiA(list->ItemPath(i).c_str(), windows) == 0) wanted = i;
    ASSERT_GT(wanted, 0) << "the drive's root lists the Windows folder";
    String opened;
    bool stayedOpen = false;
    f->OnShow = [&](TObject*) {
        Later([&] {
            list->SetFocus();
            // One Down is posted per line from the current ItemIndex to wanted. For example, going
            // from 0 to 3 posts three Downs.
            for (int i = list->ItemIndex(); i < wanted; ++i) guitest::PostKey(list->Handle(), VK_DOWN);
            guitest::PostKey(list->Handle(), VK_RETURN);
            guitest::PumpUntil([] { return false; }, 200);
            opened = list->Directory();
            // This is true only if the first Enter set no modal result, meaning it opened the
            // folder rather than pressing OK.
            stayedOpen = f->ModalResult() == mrNone;
            // On the open folder's line a second Enter is the dialog's: OK takes that folder.
            guitest::PostKey(list->Handle(), VK_RETURN);
        });
    };
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_TRUE(stayedOpen) << "the first Enter did not press OK";
    EXPECT_EQ(lstrcmpiA(opened.c_str(), windows), 0) << opened;
    f->Free();
}

}  // namespace
