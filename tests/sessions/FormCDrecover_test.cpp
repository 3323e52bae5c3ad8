// The CD recovery form driven as a user drives it: clicks and typing through
// its own modal loop, over a CD folder and drives the driver script laid out.
// Environment (set by FormCDrecover_test.py):
//   QV_PF    program folder        QV_CD    the CD's profile file
//   QV_PASS  password typed        QV_ALT   alternate folder typed ("" = original folders)
//   QV_VERIFY  password typed into the re-entry dialog (default: QV_PASS)
//   QV_END   how the Windows session ends during a run: "agreed" or "stray"
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "model/Gvariables.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "platform/ExtCtrls.h"
#include "platform/Gauge.h"
#include "platform/StdCtrls.h"
#include "sessions/FormCDrecover.h"
#include "sessions/SessionSummary.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TempDir.h"

namespace {

using driver::Env;

using guitest::Click;

void Type(TControl* edit, const String& text) {
    edit->SetFocus();
    guitest::PostKey(edit->Handle(), VK_END);
    for (unsigned char ch : text) PostMessageA(edit->Handle(), WM_CHAR, ch, 1);
}

bool Pump(const std::function<bool()>& done, unsigned ms = 20000) { return guitest::PumpUntil(done, ms); }
void Settle() { guitest::PumpUntil([] { return false; }, 150); }

// The user's hand while a run holds the form's thread: made on that thread,
// used from any other. Each action is a message to the form that becomes, when the form's
// thread reads it, what the mouse or keyboard would deliver at that moment:
// a click goes to the window under the middle of the control (a disabled
// window, or a group box, lets it through to what lies below), a key to the
// window that then has the focus.
class UserHand {
public:
    explicit UserHand(TForm* form) : FForm(form->Handle()) {
        Self() = this;
        FHook = SetWindowsHookExA(WH_GETMESSAGE, &UserHand::OnGetMessage, nullptr, GetCurrentThreadId());
    }
    ~UserHand() {
        UnhookWindowsHookEx(FHook);
        Self() = nullptr;
    }
    UserHand(const UserHand&) = delete;
    UserHand& operator=(const UserHand&) = delete;

    void Click(TControl* c) {
        PostMessageA(FForm, Marker(), reinterpret_cast<WPARAM>(c->Handle()), kButtonDown);
        PostMessageA(FForm, Marker(), 0, kButtonUp);
    }
    void Key(WORD vk) {
        PostMessageA(FForm, Marker(), vk, kKeyDown);
        PostMessageA(FForm, Marker(), vk, kKeyUp);
    }
    void Type(const String& text) {
        for (unsigned char ch : text) PostMessageA(FForm, Marker(), ch, kChar);
    }

private:
    enum Kind : LPARAM { kButtonDown = 1, kButtonUp, kKeyDown, kKeyUp, kChar };
    static UINT Marker() {
        static const UINT id = RegisterWindowMessageA("QvCDTestUserHand");
        return id;
    }
    static UserHand*& Self() {
        static UserHand* self = nullptr;
        return self;
    }
    static bool IsGroupBox(HWND h) {
        char cls[16] = {};
        GetClassNameA(h, cls, sizeof cls);
        return lstrcmpiA(cls, "Button") == 0 && (GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
    }
    HWND WindowUnder(POINT screen) const {
        HWND at = FForm;
        for (;;) {
            POINT p = screen;
            ScreenToClient(at, &p);
            HWND child = ChildWindowFromPointEx(at, p, CWP_SKIPDISABLED | CWP_SKIPINVISIBLE);
            if (!child || child == at) break;
            at = child;
        }
        while (at != FForm && IsGroupBox(at)) at = GetParent(at);
        return at;
    }
    // The button goes up where it went down.
    void Deliver(MSG& m) {
        switch (m.lParam) {
            case kButtonDown: {
                RECT r{};
                GetWindowRect(reinterpret_cast<HWND>(m.wParam), &r);
                POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                FPressed = WindowUnder(p);
                ScreenToClient(FPressed, &p);
                FPressedAt = MAKELPARAM(p.x, p.y);
                m = MSG{FPressed, WM_LBUTTONDOWN, MK_LBUTTON, FPressedAt, m.time, m.pt};
                break;
            }
            case kButtonUp:
                m = MSG{FPressed, WM_LBUTTONUP, 0, FPressedAt, m.time, m.pt};
                break;
            case kKeyDown:
                m = MSG{GetFocus(), WM_KEYDOWN, m.wParam, 1, m.time, m.pt};
                break;
            case kKeyUp:
                m = MSG{GetFocus(), WM_KEYUP, m.wParam, static_cast<LPARAM>(0xC0000001u), m.time, m.pt};
                break;
            default:
                m = MSG{GetFocus(), WM_CHAR, m.wParam, 1, m.time, m.pt};
                break;
        }
    }
    static LRESULT CALLBACK OnGetMessage(int code, WPARAM removing, LPARAM lp) {
        MSG* m = reinterpret_cast<MSG*>(lp);
        if (code == HC_ACTION && removing == PM_REMOVE && Self() && m->message == Marker()) Self()->Deliver(*m);
        return CallNextHookEx(nullptr, code, removing, lp);
    }

    HWND FForm;
    HHOOK FHook = nullptr;
    HWND FPressed = nullptr;
    LPARAM FPressedAt = 0;
};

// The form over a program folder, with the dialogs it opens answered as a
// user would answer them and every message box recorded.
struct Fixture {
    GlobalVariables settings;
    CBuFiltList filters;
    TCDRecoverForm* form;
    std::vector<String> messages;
    String openFile = Env("QV_CD");
    String verify = Env("QV_VERIFY", Env("QV_PASS"));
    CBuFileList dialogSelection;   // the version dialog's own list, emptied each time it is set up
    int versionsOffered = 0;
    std::unique_ptr<guitest::HookScope> hook;

    Fixture() {
        settings.ProductName = "QuorvelTests";
        settings.ProgramFolder = Env("QV_PF");
        if (!SynchronizeFilterDlg) SynchronizeFilterDlg = CreateForm<TSynchronizeFilterDlg>(nullptr);
        form = CreateForm<TCDRecoverForm>(nullptr);
        CDRecoveryInput in;
        in.ProgramFolder = settings.ProgramFolder;
        in.FilterList = &filters;
        in.Settings = &settings;
        form->SetInput(in);
        CDRecoverDialogs().ChooseVersions = [this](CBuFileList& history, const String&, CBuFileList& chosen) {
            dialogSelection.Clear();
            for (int32_t i = 0; i < history.GetCount(); ++i) dialogSelection.AddCopy(*history.GetAt(i), false);
            versionsOffered = history.GetCount();
            for (int32_t i = 0; i < dialogSelection.GetCount(); ++i) chosen.AddCopy(*dialogSelection.GetAt(i), false);
            return static_cast<int>(mrOk);
        };
        CDRecoverDialogs().ReenterPassword = [this] { return verify; };
        hook = std::make_unique<guitest::HookScope>([this](const TMessageRequest& r) -> int32_t {
            if (r.Kind == TMessageRequest::mkOpenDialog) {
                if (openFile.empty()) return mrCancel;
                *r.FileName = openFile;
                return mrOk;
            }
            if (r.Kind == TMessageRequest::mkMessageBox) {
                messages.push_back(r.Caption + "|" + r.Text);
                return mrOk;
            }
            return mrNone;
        });
    }
    ~Fixture() {
        hook.reset();
        CDRecoverDialogs() = TCDRecoverDialogs();
        form->Free();
    }

    // Steps 1 to 3 as a user takes them: profile, password, versions.
    void ChooseAll(const String& password) {
        Click(form->GetProfileButton);
        ASSERT_TRUE(Pump([&] { return !form->ProfileBox->Text().empty() || !messages.empty(); }));
        if (!password.empty()) {
            Click(form->EncryptionCheckBox);
            ASSERT_TRUE(Pump([&] { return form->PasswordBox->Enabled(); }));
            Type(form->PasswordBox, password);
            ASSERT_TRUE(Pump([&] { return form->PasswordBox->Text() == password; }));
            Click(form->VerifyPasswordButton);
            ASSERT_TRUE(Pump([&] { return form->FileSelectButton->Enabled() || !messages.empty(); }));
        }
        Click(form->FileSelectButton);
        ASSERT_TRUE(Pump([&] { return form->CDRecoverNowButton->Enabled(); }));
    }

    void ChooseAlternate(const String& folder) {
        Click(form->RenameFileRadioButton);
        ASSERT_TRUE(Pump([&] { return form->AltDirEdit->Enabled(); }));
        guitest::TypeOver(form->AltDirEdit, folder);
        ASSERT_TRUE(Pump([&] { return form->AltDirEdit->Text() == folder; }));
    }

    // Steps 1 to 4 from the driver's environment: its password, its alternate folder.
    void ChooseFromEnvironment() {
        ChooseAll(Env("QV_PASS"));
        const String alt = Env("QV_ALT");
        if (!alt.empty()) ChooseAlternate(alt);
    }

    void RecoverNow() {
        // The whole run happens inside the click; it ends with "Recover Now!" disabled.
        Click(form->CDRecoverNowButton);
        ASSERT_TRUE(Pump([&] { return !form->CDRecoverNowButton->Enabled() && form->OKButton->Visible(); }, 120000))
            << "the run did not end";
    }

    void PrintStatuses() {
        for (int32_t i = 0; i < form->FSelection.GetCount(); ++i)
            std::printf("STATUS %s|%s\n", form->FSelection.GetAt(i)->GetPath().c_str(),
                        CDStatusText(form->FStatus[static_cast<size_t>(i)]).c_str());
        for (const String& m : messages) std::printf("MESSAGE %s\n", m.c_str());
        std::fflush(stdout);
    }

    // Runs script inside the form's modal loop; the script ends by pressing OK.
    void Run(const std::function<void()>& script) {
        form->OnShow = [this, script](TObject* s) {
            form->FormShow(s);
            guitest::Later([this, script] {
                script();
                PrintStatuses();
                Click(form->OKButton);
            });
        };
        EXPECT_EQ(form->ShowModal(), mrOk);
    }
};

}  // namespace

// Profile, password, versions and restore folder chosen with the mouse and
// keyboard, then one run; the driver checks the files, the statuses and the log.
TEST(CDRecoverForm, Run) {
    guitest::StartWatchdog(300);
    Fixture f;
    f.Run([&] {
        f.ChooseFromEnvironment();
        // Opening the version dialog again elsewhere empties its list; the
        // form's own copy must not follow.
        f.dialogSelection.Clear();
        f.RecoverNow();
    });
}

// The same choice recovered twice in one showing: the second run starts with
// the abort flag cleared and a restore folder of the first run gone.
TEST(CDRecoverForm, TwoRuns) {
    guitest::StartWatchdog(300);
    Fixture f;
    f.Run([&] {
        f.ChooseFromEnvironment();
        f.form->FAborted = true;   // as left by an aborted run
        f.RecoverNow();
        std::printf("RUN1\n");
        f.PrintStatuses();
        // The driver removes the first run's folders meanwhile.
        std::printf("REMOVE-NOW\n");
        std::fflush(stdout);
        const String flag = Env("QV_PF") + "\\removed.flag";
        ASSERT_TRUE(Pump([&] { return FileExists(flag); }, 60000));
        Click(f.form->FileSelectButton);
        ASSERT_TRUE(Pump([&] { return f.form->CDRecoverNowButton->Enabled(); }));
        f.RecoverNow();
        std::printf("RUN2\n");
    });
}

// Abort pressed while the run goes on: the version in hand is finished and
// the run stops; the schedule timer, an automatic-session message and the
// tray's menu posted meanwhile act only after the run.
TEST(CDRecoverForm, AbortDuringTheRun) {
    guitest::StartWatchdog(300);
    Fixture f;
    int duringRun = 0, afterRun = 0;
    TTimer* timer = new TTimer(f.form);
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject*) { ++(f.form->FRunning ? duringRun : afterRun); };
    struct Receiver {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
            if (m == guitest::WM_RUNAUTO || m == guitest::WM_TRAYNOTIFY) {
                auto* counts = reinterpret_cast<std::pair<TCDRecoverForm*, int*>*>(GetWindowLongPtrA(h, GWLP_USERDATA));
                ++counts->second[counts->first->FRunning ? 0 : 1];
                return 0;
            }
            return DefWindowProcA(h, m, w, l);
        }
    };
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Receiver::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvCDTestReceiver";
    RegisterClassA(&wc);
    HWND receiver = CreateWindowA("QvCDTestReceiver", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    int posted[2] = {0, 0};
    std::pair<TCDRecoverForm*, int*> counts{f.form, posted};
    SetWindowLongPtrA(receiver, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&counts));

    std::atomic<bool> stop{false};
    HWND abortButton = f.form->AbortButton->Handle();
    TCGauge* gauge = f.form->ProgressGauge;
    std::thread presser;
    f.Run([&] {
        f.ChooseAll(Env("QV_PASS"));
        timer->SetEnabled(true);
        // From outside the run, as the user's hand: once the first version is
        // done, press Abort and let the schedule post its messages.
        presser = std::thread([&] {
            while (!stop && gauge->Progress() == 0) Sleep(1);
            PostMessageA(receiver, guitest::WM_RUNAUTO, 0, 0);
            PostMessageA(receiver, guitest::WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
            PostMessageA(abortButton, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            PostMessageA(abortButton, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        });
        f.RecoverNow();
        stop = true;
        presser.join();
        Settle();
        timer->SetEnabled(false);
    });
    EXPECT_TRUE(f.form->FAborted);
    EXPECT_EQ(duringRun, 0) << "the timer ticked in the middle of the run";
    EXPECT_GT(afterRun, 0);
    EXPECT_EQ(posted[0], 0) << "a main-window message was handled in the middle of the run";
    EXPECT_EQ(posted[1], 2);
    DestroyWindow(receiver);
}

// The Windows session ends while a run goes on: once the first version is done, from another
// thread as from Windows, WM_QUERYENDSESSION and then WM_ENDSESSION (QV_END "agreed"), or
// WM_ENDSESSION alone ("stray"). The summaries backup.log holds as the last message returns are
// printed: Windows may end the process at that moment.
TEST(CDRecoverForm, TheWindowsSessionEndsDuringTheRun) {
    guitest::StartWatchdog(300);
    Fixture f;
    const bool agreed = Env("QV_END") == "agreed";
    const String log = Env("QV_PF") + "\\backup.log";
    std::atomic<bool> stop{false};
    HWND form = f.form->Handle();
    TCGauge* gauge = f.form->ProgressGauge;
    std::thread windows;
    f.Run([&] {
        f.ChooseFromEnvironment();
        windows = std::thread([&] {
            while (!stop && gauge->Progress() == 0) Sleep(1);
            if (stop) return;
            DWORD_PTR answer = 0;
            if (agreed) SendMessageTimeoutA(form, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 60000, &answer);
            SendMessageTimeoutA(form, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 60000, &answer);
            const String text = ReadWholeFile(log);
            int summaries = 0;
            const String header = "Recovery from CDROM for the profile:";
            for (size_t at = text.find(header); at != String::npos; at = text.find(header, at + 1)) ++summaries;
            std::printf("AT END SUMMARIES %d\n", summaries);
            std::fflush(stdout);
        });
        f.RecoverNow();
        stop = true;
        windows.join();
    });
}

// Nothing that decides a run changes while it goes on: the user's clicks and
// keys during the run meet disabled controls, only Abort takes them, and
// afterwards every control is as it was before (but "Recover Now!").
TEST(CDRecoverForm, NothingChangesDuringTheRun) {
    guitest::StartWatchdog(300);
    Fixture f;
    TCDRecoverForm* form = f.form;
    int foldersAsked = 0;
    CDRecoverDialogs().ChooseFolder = [&](String& folder) {
        ++foldersAsked;
        folder = Env("QV_PF") + "\\Elsewhere";
        return true;
    };
    const std::vector<std::pair<const char*, TControl*>> controls = {
        {"Select a Profile", form->GetProfileButton},     {"Decryption Required", form->EncryptionCheckBox},
        {"password", form->PasswordBox},                 {"Verify Password", form->VerifyPasswordButton},
        {"Select Files", form->FileSelectButton},         {"Original Folders", form->ReplaceFileRadioButton},
        {"Alternate Folder", form->RenameFileRadioButton}, {"alternate folder", form->AltDirEdit},
        {"Select Alternate Directory", form->AltDirButton}, {"Recover Now!", form->CDRecoverNowButton},
    };
    struct State {
        std::map<String, bool> enabled;
        bool decrypt = false, original = false, alternate = false, unverified = false;
        String password, folder;
    };
    auto now = [&] {
        State st;
        for (const auto& [name, c] : controls) st.enabled[name] = c->Enabled();
        st.decrypt = form->EncryptionCheckBox->Checked();
        st.original = form->ReplaceFileRadioButton->Checked();
        st.alternate = form->RenameFileRadioButton->Checked();
        st.unverified = form->FPasswordUnverified;
        st.password = form->PasswordBox->Text();
        st.folder = form->AltDirEdit->Text();
        return st;
    };
    std::atomic<bool> stop{false};
    std::thread presser;
    State before, after;
    f.Run([&] {
        f.ChooseFromEnvironment();
        before = now();
        before.enabled["Recover Now!"] = false;   // a run always ends with it disabled
        UserHand hand(form);
        TCGauge* gauge = form->ProgressGauge;
        presser = std::thread([&] {
            while (!stop && gauge->Progress() == 0) Sleep(1);
            const int first = gauge->Progress();
            hand.Click(form->PasswordBox);
            hand.Type("zz");
            hand.Click(form->AltDirEdit);
            hand.Key(VK_END);
            hand.Type("zz");
            hand.Click(form->AltDirButton);
            hand.Click(form->ReplaceFileRadioButton);
            hand.Click(form->EncryptionCheckBox);
            hand.Click(form->VerifyPasswordButton);
            hand.Key(VK_TAB);
            hand.Type("zz");
            // Some versions later, which must still go where the run was started to put them.
            while (!stop && gauge->Progress() < first + 10) Sleep(1);
            hand.Click(form->AbortButton);
        });
        f.RecoverNow();
        stop = true;
        presser.join();
        Settle();
        after = now();
    });
    EXPECT_TRUE(form->FAborted) << "the Abort click was not taken during the run";
    EXPECT_EQ(foldersAsked, 0) << "the folder dialog opened during the run";
    EXPECT_EQ(after.password, before.password);
    EXPECT_EQ(after.folder, before.folder);
    EXPECT_EQ(after.decrypt, before.decrypt);
    EXPECT_EQ(after.original, before.original);
    EXPECT_EQ(after.alternate, before.alternate);
    EXPECT_EQ(after.unverified, before.unverified);
    for (const auto& [name, c] : controls) EXPECT_EQ(after.enabled[name], before.enabled[name]) << name;
}

// The steps unlock one another, and the form's messages, as the user meets them.
TEST(CDRecoverForm, StepsAndMessages) {
    guitest::StartWatchdog(300);
    Fixture f;
    f.Run([&] {
        TCDRecoverForm* form = f.form;
        EXPECT_FALSE(form->FileSelectButton->Enabled());
        EXPECT_FALSE(form->CDRecoverNowButton->Enabled());
        EXPECT_FALSE(form->PasswordBox->Enabled());
        EXPECT_EQ(form->AltDirEdit->Text(), Env("QV_PF") + "\\Recovered Files");
        EXPECT_FALSE(form->AltDirEdit->Enabled());

        // A file that is no profile.
        f.openFile = Env("QV_BAD");
        Click(form->GetProfileButton);
        ASSERT_TRUE(Pump([&] { return !f.messages.empty(); }));
        EXPECT_EQ(f.messages.back(), "QuorvelTests|Could not load the profile.");
        EXPECT_EQ(form->ProfileBox->Text(), "");
        EXPECT_FALSE(form->FileSelectButton->Enabled());

        // Another extension loses its last four characters all the same; no history.
        f.messages.clear();
        f.openFile = Env("QV_EMPTY");
        Click(form->GetProfileButton);
        ASSERT_TRUE(Pump([&] { return form->ProfileBox->Text() == "Work"; }));
        EXPECT_TRUE(form->FileSelectButton->Enabled());
        Click(form->FileSelectButton);
        ASSERT_TRUE(Pump([&] { return !f.messages.empty(); }));
        EXPECT_EQ(f.messages.back(), "QuorvelTests|There are no files available to recover in this profile!");
        EXPECT_FALSE(form->CDRecoverNowButton->Enabled());

        // Decryption: an empty password, an unverified one, a mismatch, a match.
        Click(form->EncryptionCheckBox);
        ASSERT_TRUE(Pump([&] { return form->PasswordBox->Enabled(); }));
        EXPECT_EQ(form->FLevel, 2);
        EXPECT_FALSE(form->FileSelectButton->Enabled());
        Type(form->PasswordBox, "secret");
        ASSERT_TRUE(Pump([&] { return form->PasswordBox->Text() == "secret"; }));
        EXPECT_TRUE(form->FPasswordUnverified);
        Click(form->VerifyPasswordButton);   // the re-entry typed differently
        f.messages.clear();
        f.verify = "";
        ASSERT_TRUE(Pump([&] { return !f.messages.empty(); }));
        EXPECT_EQ(f.messages.back(), "QuorvelTests|Passwords do not match!");
        EXPECT_EQ(form->PasswordBox->Text(), "");
        EXPECT_FALSE(form->FileSelectButton->Enabled());
        f.verify = "secret";
        Type(form->PasswordBox, "secret");
        ASSERT_TRUE(Pump([&] { return form->PasswordBox->Text() == "secret"; }));
        EXPECT_FALSE(form->FileSelectButton->Enabled());
        Click(form->VerifyPasswordButton);
        ASSERT_TRUE(Pump([&] { return form->FileSelectButton->Enabled(); }));
        Click(form->EncryptionCheckBox);
        ASSERT_TRUE(Pump([&] { return !form->PasswordBox->Enabled(); }));
        EXPECT_EQ(form->FLevel, 0);

        // A real profile, the versions, then an alternate folder that is no full path.
        f.openFile = Env("QV_CD");
        Click(form->GetProfileButton);
        ASSERT_TRUE(Pump([&] { return form->ProfileBox->Text() == "Plain"; }));
        Click(form->FileSelectButton);
        ASSERT_TRUE(Pump([&] { return form->CDRecoverNowButton->Enabled(); }));
        EXPECT_EQ(form->FStatus.size(), static_cast<size_t>(f.versionsOffered));
        f.messages.clear();
        for (const char* bad : {"Old", "\\Old", "D:Old"}) {
            f.ChooseAlternate(bad);
            Click(form->CDRecoverNowButton);
            ASSERT_TRUE(Pump([&] { return !f.messages.empty(); }));
            EXPECT_EQ(f.messages.back(),
                      "QuorvelTests|Please enter the alternate folder as a full path with its drive, such as "
                      "D:\\Recovered Files.")
                << bad;
            EXPECT_EQ(form->FProcessed.Count(), 0) << bad;
            f.messages.clear();
        }
        Click(form->ReplaceFileRadioButton);
        ASSERT_TRUE(Pump([&] { return !form->AltDirEdit->Enabled(); }));
    });
}
