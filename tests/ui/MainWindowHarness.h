// The main window over a registry area and a program folder of its own, with the tray quiet
// (or in a test's hands), for the tests of the window, its pages and the automatic runner.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <vector>

#include "model/Gvariables.h"
#include "platform/Dialogs.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScratchRegistry.h"
#include "ui/MainForm.h"

namespace harness {

// How often the tray icon was added (each change of its image adds it again).
inline int& TrayAdds() {
    static int adds = 0;
    return adds;
}

inline BOOL WINAPI QuietTray(DWORD message, NOTIFYICONDATAA*) {
    if (message == NIM_ADD) ++TrayAdds();
    return TRUE;
}

// The settings objects the program makes from now on read and write the area, under the
// tests' product name.
inline void PointSettingsAt(const ScratchRegistry& area) {
    SetSettingsFactory([&area] {
        auto* g = new GlobalVariables();
        g->ProductName = "QuorvelTests";
        g->VersionKey = area.Leaf();
        return g;
    });
}

// What a test stores when it names nothing: the defaults.
inline void DefaultSettings(GlobalVariables&) {}

class Window {
public:
    // stored: what the registry area holds when the window opens, written over the defaults;
    // null leaves the area empty, as at the program's first start. tray: the shell call behind
    // the tray icon.
    explicit Window(const char* name, const std::function<void(GlobalVariables&)>& stored = DefaultSettings,
                    TShellNotifyFn tray = &QuietTray)
        : FArea(name) {
        if (stored) {
            GlobalVariables g;
            Point(g);
            stored(g);
            g.WriteSettings();
        }
        PointSettingsAt(FArea);
        SetShellNotify(tray);
        Form = CreateForm<TForm1>(nullptr);
    }
    ~Window() {
        Form->Free();
        SetSettingsFactory(nullptr);
        SetShellNotify(nullptr);
    }
    // What the registry holds now, read by a settings object of its own.
    void Stored(const std::function<void(GlobalVariables&)>& look) {
        GlobalVariables g;
        Point(g);
        g.ReadSettings();
        look(g);
    }
    const ScratchRegistry& Area() const { return FArea; }
    TForm1* Form;

private:
    void Point(GlobalVariables& g) {
        g.ProductName = "QuorvelTests";
        g.VersionKey = FArea.Leaf();
    }
    ScratchRegistry FArea;
};

using Boxes = guitest::BoxRecorder;

using guitest::VisibleBox;

// The text of a message box's message.
inline String BoxText(HWND box) {
    char text[512] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
}

// Types text into a control as the keyboard would, one character message at a time.
inline void Type(TControl* c, const String& text) {
    for (unsigned char ch : text) PostMessageA(c->Handle(), WM_CHAR, ch, 1);
}

using guitest::Click;

}  // namespace harness
