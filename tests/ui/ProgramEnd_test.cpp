// Only the tray menu's Exit ends the program, with one quit message: Alt+F4 on the open main
// window hides it as "X" does, and a second quit message would end the first modal loop that
// runs while the program ends (such as a box telling that the settings could not be written).
#include <gtest/gtest.h>
#include <windows.h>

#include "model/Gvariables.h"
#include "platform/Forms.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/MainForm.h"

namespace {
BOOL WINAPI NoTray(DWORD, PNOTIFYICONDATAA) { return TRUE; }
}  // namespace

TEST(ProgramEnd, AltF4HidesTheMainWindowAndExitAsksForOneQuitMessage) {
    guitest::StartWatchdog(120);
    ScratchRegistry area("ProgramEnd");
    harness::PointSettingsAt(area);
    SetShellNotify(&NoTray);
    Application->CreateForm(Form1);
    ASSERT_EQ(Application->MainForm(), Form1) << "as at start-up: the main window is the main form";

    Form1->OpenZVNClick(nullptr);
    ASSERT_TRUE(Form1->Showing());
    UINT scan = MapVirtualKeyA(VK_F4, 0);
    PostMessageA(Form1->Handle(), WM_SYSKEYDOWN, VK_F4, 1 | (scan << 16) | (1u << 29));
    PostMessageA(Form1->Handle(), WM_SYSKEYUP, VK_F4, 1 | (scan << 16) | (1u << 29) | 0xC0000000u);
    guitest::PumpUntil([] { return !Form1->Showing(); }, 2000);
    EXPECT_FALSE(Form1->Showing()) << "Alt+F4 hides the window";
    EXPECT_FALSE(Application->Terminated()) << "and the program goes on";
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));

    Form1->ExitZVNClick(nullptr);
    int quits = 0;
    while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) ++quits;
    EXPECT_EQ(quits, 1) << "the tray's Exit";
    Application->Terminate();  // asked again while the program ends: still one
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    Form1->Free();
    SetSettingsFactory(nullptr);
    SetShellNotify(nullptr);
}
