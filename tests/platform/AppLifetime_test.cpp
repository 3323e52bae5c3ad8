// The application object: forms in order of creation, the main form, the loop's end on WM_QUIT
// (also inside modal loops), and forms freed with their OnDestroy.
#include <gtest/gtest.h>

#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "tests/support/GuiTest.h"

namespace {

std::vector<String> gEvents;

class LoggedForm : public TForm {
public:
    explicit LoggedForm(TComponent* owner) : TForm(owner) {
        OnCreate = [this](TObject*) { gEvents.push_back(Name + " create"); };
        OnDestroy = [this](TObject*) { gEvents.push_back(Name + " destroy"); };
        gEvents.push_back("construct");
    }
};

class FirstForm : public LoggedForm {
public:
    explicit FirstForm(TComponent* owner) : LoggedForm(owner) { Name = "first"; }
};
class SecondForm : public LoggedForm {
public:
    explicit SecondForm(TComponent* owner) : LoggedForm(owner) { Name = "second"; }
};

TEST(AppLifetime, ProcessMessagesNeverBlocks) {
    guitest::StartWatchdog(120);
    DWORD start = GetTickCount();
    for (int i = 0; i < 100; ++i) Application->ProcessMessages();
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_FALSE(Application->Terminated());
}

TEST(AppLifetime, FreeRunsOnDestroyWhileTheFormIsWholeAndFreesOwnedComponents) {
    gEvents.clear();
    auto* owner = CreateForm<FirstForm>(nullptr);
    auto* owned = CreateForm<SecondForm>(owner);
    auto* panel = new TPanel(owner);
    HWND panelWnd = panel->Handle();
    (void)owned;
    owner->Free();
    EXPECT_EQ(gEvents, (std::vector<String>{"construct", "first create", "construct", "second create", "first destroy",
                                            "second destroy"}));
    EXPECT_FALSE(IsWindow(panelWnd));
}

// Runs last in this program: once WM_QUIT has been seen the application stays terminated.
TEST(AppLifetime, QuitEndsNestedModalLoopsAndRunThenFreesTheFormsInReverse) {
    gEvents.clear();
    FirstForm* first = nullptr;
    SecondForm* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), first) << "the first form created is the main form";
    Application->SetShowMainForm(false);

    auto* outer = CreateForm<TForm>(second);
    auto* inner = CreateForm<TForm>(second);
    int outerResult = -1, innerResult = -1;
    bool pumpedAfterQuit = false;
    outer->OnShow = [&](TObject*) {
        guitest::Later([&] {
            innerResult = inner->ShowModal();
            pumpedAfterQuit = Application->Terminated();
        });
    };
    inner->OnShow = [&](TObject*) { guitest::Later([] { Application->Terminate(); }); };
    guitest::Later([&] { outerResult = outer->ShowModal(); });
    bool mainShown = true;
    guitest::Later([&] { mainShown = IsWindowVisible(first->Handle()) != 0; });
    Application->Run();  // returns once the quit message has gone through

    EXPECT_FALSE(mainShown) << "the main form is not shown at start";
    EXPECT_EQ(innerResult, mrCancel);
    EXPECT_EQ(outerResult, mrCancel);
    EXPECT_TRUE(pumpedAfterQuit);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(gEvents, (std::vector<String>{"construct", "first create", "construct", "second create",
                                            "second destroy", "first destroy"}));
    EXPECT_EQ(Application->ComponentCount(), 0);
    EXPECT_EQ(Application->MainForm(), nullptr) << "no pointer to a freed main form";
}

}  // namespace
