// The application object: forms in order of creation, the main form, the loop's end on WM_QUIT
// (also inside modal loops), a close asked of the application window, and forms freed with
// their OnDestroy and their references cleared.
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

// Runs last in this program: once WM_QUIT has been seen the application stays terminated. The
// quit comes from a close sent to the hidden application window, as taskkill sends one to every
// window of a process: the main form decides, and the window that owns every form stays.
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
    first->OnClose = [](TObject*, TCloseAction&) { gEvents.push_back("first close"); };
    inner->OnShow = [&](TObject*) { PostMessageA(Application->Handle(), WM_CLOSE, 0, 0); };
    bool applicationWindowKept = false;
    second->OnDestroy = [&](TObject*) {
        applicationWindowKept = IsWindow(Application->Handle()) != 0;
        gEvents.push_back("second destroy");
    };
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
                                            "first close", "second destroy", "first destroy"}));
    EXPECT_TRUE(applicationWindowKept) << "the close did not destroy the window that owns the forms";
    EXPECT_EQ(Application->ComponentCount(), 0);
    EXPECT_EQ(Application->MainForm(), nullptr) << "no pointer to a freed main form";
    EXPECT_EQ(first, nullptr) << "the references CreateForm filled are cleared as their forms go";
    EXPECT_EQ(second, nullptr);
}

}  // namespace
