// Helpers for tests that create windows (they run under Xvfb).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/Forms.h"

namespace guitest {

// Ends the process with a message when a test has not finished in time: a hang is a failure,
// not a stuck run.
void StartWatchdog(unsigned seconds);

// Installs a message hook (boxes, modal forms, file dialogs) for the lifetime of the object and
// puts the previous one back.
class HookScope {
public:
    explicit HookScope(TMessageHook hook) : FOld(SetMessageHook(std::move(hook))) {}
    ~HookScope() { SetMessageHook(std::move(FOld)); }

private:
    TMessageHook FOld;
};

// Records every message box (text and caption) and answers it; lets modal forms run. The
// answer may change between boxes.
class BoxRecorder {
public:
    explicit BoxRecorder(int32_t answer = mrOk)
        : Answer(answer), FScope([this](const TMessageRequest& r) {
              if (r.Kind != TMessageRequest::mkMessageBox) return static_cast<int32_t>(mrNone);
              Shown.push_back(r.Text);
              Captions.push_back(r.Caption);
              return Answer;
          }) {}
    std::vector<String> Shown;
    std::vector<String> Captions;
    int32_t Answer;

private:
    HookScope FScope;
};

// Handles messages until the condition holds or the time runs out; returns the condition.
bool PumpUntil(const std::function<bool()>& done, unsigned milliseconds = 5000);

// Posts a key press (down and up) to a window, as the keyboard would deliver it.
void PostKey(HWND target, WORD key);

// The control of the form that holds the keyboard focus. Tests run side by side on one display:
// when another program took the activation, the form is activated again first, which gives the
// focus back to the control that held it.
HWND FocusIn(TForm* form);

// The modal form of this thread that the user answers (a nested one disables those below it),
// or null. Unlike the active window, it is there also while another program's window holds the
// activation.
TForm* AnsweringForm();

// The visible message box of this thread, or null.
HWND VisibleBox();

// Whether `upper` lies above `lower` in the order of the desktop's windows.
bool Above(HWND upper, HWND lower);

// Runs `step` once from the message loop, after the current message has been handled.
void Later(std::function<void()> step);

// The message by which the program's main window starts an automatic session (posted by its
// schedule while any other window may be open).
constexpr UINT WM_RUNAUTO = WM_APP + 0xB2;

// The message by which the tray icon reports the mouse to the program's main window.
constexpr UINT WM_TRAYNOTIFY = WM_APP + 0xB0;

// Stands in for the program's main window where a test of the platform needs one: captioned
// "Main", it hands WM_RUNAUTO to OnRunAuto and every other message to the form.
class MainWindowStandIn : public TForm {
public:
    explicit MainWindowStandIn(TComponent* owner) : TForm(owner) { SetCaption("Main"); }
    void Dispatch(TMessage& msg) override {
        if (msg.Msg == WM_RUNAUTO) {
            if (OnRunAuto) OnRunAuto();
            msg.Result = 0;
            return;
        }
        TForm::Dispatch(msg);
    }
    std::function<void()> OnRunAuto;
};

// A test over one plain form, shown for each case and freed after it, under the watchdog.
class ShownFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartWatchdog(120);
        Form = CreateForm<TForm>(nullptr);
        Form->SetBounds(20, 20, 400, 300);
        Form->Show();
    }
    void TearDown() override { Form->Free(); }
    TForm* Form = nullptr;
};

}  // namespace guitest
