// Enter and Escape reach the default and cancel buttons through the dialog manager.
#include <gtest/gtest.h>

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "tests/support/GuiTest.h"

namespace {

// Builds one dialog for the key tests: OK is the default button with mrOk, Cancel is the cancel
// button with mrCancel, Other only carries mrRetry, and the edit is the active control. Each test
// shows the dialog modally and, from OnShow, uses guitest::Later to set focus and post keys, so
// they arrive inside the modal loop. The result ShowModal returns and the click counters in Dialog
// show which button the key reached.
struct Dialog {
    TForm* form;
    TEdit* edit;
    TMemo* memo;
    TButton* ok;
    TButton* cancel;
    TButton* other;
    int okClicks = 0, cancelClicks = 0, otherClicks = 0;
};

Dialog MakeDialog() {
    Dialog d{};
    d.form = CreateForm<TForm>(nullptr);
    d.form->SetCaption("Keys");
    d.form->SetBorderStyle(bsDialog);
    d.form->SetBorderIcons(0);
    d.form->SetPosition(poScreenCenter);
    d.form->SetClientSize(300, 160);
    d.edit = Make<TEdit>(d.form, 10, 10, 150, 21);
    d.memo = Make<TMemo>(d.form, 10, 40, 150, 60);
    d.ok = Make<TButton>(d.form, 30, 120, 75, 25, "OK");
    d.ok->SetDefault(true);
    d.ok->SetModalResult(mrOk);
    d.cancel = Make<TButton>(d.form, 120, 120, 75, 25, "Cancel");
    d.cancel->SetCancel(true);
    d.cancel->SetModalResult(mrCancel);
    d.other = Make<TButton>(d.form, 210, 120, 75, 25, "Other");
    d.other->SetModalResult(mrRetry);
    d.form->SetActiveControl(d.edit);
    return d;
}

TEST(DialogKeys, EnterAndEscapeReachTheDefaultAndCancelButtons) {
    guitest::StartWatchdog(120);
    struct Case {
        const char* what;
        std::function<TControl*(Dialog&)> focus;
        WORD key;
        int result;
        int ok, cancel, other;
    };
    const Case cases[] = {
        {"Enter in an edit: the default button", [](Dialog& d) -> TControl* { return d.edit; }, VK_RETURN,
         mrOk, 1, 0, 0},
        {"Escape in an edit: the cancel button", [](Dialog& d) -> TControl* { return d.edit; }, VK_ESCAPE,
         mrCancel, 0, 1, 0},
        {"Enter on another button: that button", [](Dialog& d) -> TControl* { return d.other; }, VK_RETURN,
         mrRetry, 0, 0, 1},
        {"Escape on another button: the cancel button", [](Dialog& d) -> TControl* { return d.other; },
         VK_ESCAPE, mrCancel, 0, 1, 0},
    };
    // A fresh dialog per row, freed at the end, so counters and results never carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog d = MakeDialog();
        d.ok->OnClick = [&d](TObject*) { ++d.okClicks; };
        d.cancel->OnClick = [&d](TObject*) { ++d.cancelClicks; };
        d.other->OnClick = [&d](TObject*) { ++d.otherClicks; };
        TControl* focus = c.focus(d);
        // OnShow captures focus and c by reference; they stay alive because ShowModal returns
        // before this iteration ends.
        d.form->OnShow = [&](TObject*) {
            guitest::Later([&] {
                focus->SetFocus();
                guitest::PostKey(focus->Handle(), c.key);
            });
        };
        EXPECT_EQ(d.form->ShowModal(), c.result);
        EXPECT_EQ(d.okClicks, c.ok);
        EXPECT_EQ(d.cancelClicks, c.cancel);
        EXPECT_EQ(d.otherClicks, c.other);
        d.form->Free();
    }
}

TEST(DialogKeys, EnterInAMemoStaysInTheMemo) {
    guitest::StartWatchdog(120);
    Dialog d = MakeDialog();
    d.form->OnShow = [&](TObject*) {
        guitest::Later([&] {
            d.memo->SetFocus();
            guitest::PostKey(d.memo->Handle(), VK_RETURN);
            // A result set only after Enter has been handled. mrIgnore coming back shows Enter did
            // not close the dialog first.
            guitest::Later([&] { d.form->SetModalResult(mrIgnore); });
        });
    };
    EXPECT_EQ(d.form->ShowModal(), mrIgnore) << "Enter did not close the dialog";
    d.form->Free();
}

TEST(DialogKeys, ADisabledOrMissingCancelButtonLeavesEscapeWithoutEffect) {
    guitest::StartWatchdog(120);
    Dialog d = MakeDialog();
    // Cancel is disabled, so Escape has no button to reach.
    d.cancel->SetEnabled(false);
    d.form->OnShow = [&](TObject*) {
        guitest::Later([&] {
            d.edit->SetFocus();
            guitest::PostKey(d.edit->Handle(), VK_ESCAPE);
            // Two levels of Later place the closing result after the Escape has been handled.
            guitest::Later([&] { guitest::Later([&] { d.form->SetModalResult(mrIgnore); }); });
        });
    };
    EXPECT_EQ(d.form->ShowModal(), mrIgnore);
    d.form->Free();
}

TEST(DialogKeys, AButtonsOnClickCanKeepTheDialogOpen) {
    guitest::StartWatchdog(120);
    Dialog d = MakeDialog();
    int attempts = 0;
    // The handler runs after the button has set the form's result, and may take it back.
    d.ok->OnClick = [&](TObject*) {
        // The first two presses take the result back and keep the dialog open. The third leaves
        // mrOk, so ShowModal returns mrOk with attempts at 3.
        if (++attempts < 3) d.form->SetModalResult(mrNone);
    };
    d.form->OnShow = [&](TObject*) {
        guitest::Later([&] {
            // All three Enters are posted at once. Each one reaches OK only if the dialog is still
            // open when it arrives.
            for (int i = 0; i < 3; ++i) guitest::PostKey(d.edit->Handle(), VK_RETURN);
        });
    };
    d.form->SetActiveControl(d.edit);
    EXPECT_EQ(d.form->ShowModal(), mrOk);
    EXPECT_EQ(attempts, 3);
    d.form->Free();
}

}  // namespace
