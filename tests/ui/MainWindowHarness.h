// The main window over a registry area and a program folder of its own, with the tray quiet,
// for the tests of its pages and of the automatic runner.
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

class Window {
public:
    explicit Window(const char* name, const std::function<void(GlobalVariables&)>& stored = nullptr) : FArea(name) {
        GlobalVariables g;
        Point(g);
        if (stored) stored(g);
        g.WriteSettings();
        SetSettingsFactory([this] {
            auto* s = new GlobalVariables();
            Point(*s);
            return s;
        });
        SetShellNotify(&QuietTray);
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
