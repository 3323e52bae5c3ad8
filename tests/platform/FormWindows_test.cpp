// Windows and their handles: a form made at start-up keeps its window when it was shown over a
// one-use dialog, a form that is already open is not shown twice, and a failed painting gives
// its device context back.
#include <gtest/gtest.h>

#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "tests/support/GuiTest.h"

using guitest::Later;

namespace {

TForm* MakeDialog(const String& caption) {
    auto* f = CreateForm<TForm>(nullptr);
    f->SetCaption(caption);
    f->SetBorderStyle(bsDialog);
    f->SetPosition(poScreenCenter);
    f->SetClientSize(260, 90);
    auto* ok = Make<TButton>(f, 90, 50, 75, 25, "OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    return f;
}

// Enter to the control that holds the focus of the form, once the form is up.
void AnswerWithEnter(TForm* f) {
    guitest::PumpUntil([f] { return f->Showing(); }, 2000);
    guitest::PostKey(guitest::FocusIn(f), VK_RETURN);
}

TEST(FormWindows, AStartUpDialogShownOverAOneUseDialogKeepsItsWindow) {
    guitest::StartWatchdog(120);
    TForm* startUp = MakeDialog("Made at start-up");
    HWND startUpWindow = startUp->Handle();
    HWND ownerBefore = GetWindow(startUpWindow, GW_OWNER);
    TForm* oneUse = MakeDialog("One use");
    int inner = -1;
    oneUse->OnShow = [&](TObject*) {
        Later([&] {
            startUp->OnShow = [&](TObject*) { Later([&] { AnswerWithEnter(startUp); }); };
            inner = startUp->ShowModal();
            AnswerWithEnter(oneUse);
        });
    };
    EXPECT_EQ(oneUse->ShowModal(), mrOk);
    EXPECT_EQ(inner, mrOk);
    EXPECT_EQ(GetWindow(startUpWindow, GW_OWNER), ownerBefore) << "its own owner is back";
    oneUse->Free();
    ASSERT_TRUE(IsWindow(startUpWindow)) << "freeing the one-use dialog left the start-up one whole";
    bool visibleWhenShownAgain = false;
    startUp->OnShow = [&](TObject*) {
        Later([&] {
            visibleWhenShownAgain = IsWindowVisible(startUp->Handle()) != 0;
            AnswerWithEnter(startUp);
        });
    };
    EXPECT_EQ(startUp->ShowModal(), mrOk);
    EXPECT_TRUE(visibleWhenShownAgain);
    startUp->Free();
}

TEST(FormWindows, AFormAlreadyOpenIsNotShownASecondTime) {
    guitest::StartWatchdog(120);
    TForm* question = MakeDialog("Filter Inconsistency Warning!");
    int second = -1;
    bool stillOpen = false;
    question->OnShow = [&](TObject*) {
        Later([&] {
            question->OnShow = nullptr;
            second = question->ShowModal();  // another caller asks while it is open
            stillOpen = question->Modal() && question->Showing();
            AnswerWithEnter(question);
        });
    };
    EXPECT_EQ(question->ShowModal(), mrOk) << "the open one is answered as usual";
    EXPECT_EQ(second, mrNone) << "the second caller is told at once";
    EXPECT_TRUE(stillOpen);
    // A form shown without being modal cannot become modal.
    question->Show();
    EXPECT_THROW(question->ShowModal(), EInvalidOperation);
    question->Hide();
    question->Free();
}

class PaintingPanel : public TPanel {
public:
    using TPanel::TPanel;
    bool Fail = false;
    std::vector<HDC> Contexts;

protected:
    void Paint(HDC dc, const RECT& client) override {
        Contexts.push_back(dc);
        if (Fail) throw Exception("Cannot draw the logo");
        TPanel::Paint(dc, client);
    }
};

TEST(FormWindows, APaintingThatThrowsIsShownAndGivesItsContextBack) {
    guitest::StartWatchdog(120);
    std::vector<String> shown;
    guitest::HookScope hook([&](const TMessageRequest& r) {
        shown.push_back(r.Text);
        return static_cast<int32_t>(mrOk);
    });
    auto* f = CreateForm<TForm>(nullptr);
    f->SetBounds(30, 30, 300, 200);
    auto* panel = Make<PaintingPanel>(f, 10, 10, 200, 100);
    f->Show();
    panel->Repaint();
    for (int i = 0; i < 20; ++i) {
        panel->Fail = true;
        panel->Repaint();
    }
    panel->Fail = false;
    panel->Repaint();
    ASSERT_EQ(panel->Contexts.size(), 22u);
    EXPECT_EQ(shown.size(), 20u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "Cannot draw the logo.");
    // Each painting got the context the one before had given back.
    for (HDC dc : panel->Contexts) EXPECT_EQ(dc, panel->Contexts[0]);
    f->Free();
}

}  // namespace
