// The folder, new-profile, web-link, modem, proxy, password and about dialogs, driven through
// their own modal loops with keys and clicks.
#include <gtest/gtest.h>
#include <windows.h>

#include "model/Gvariables.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogDriver.h"
#include "ui/AboutDlg.h"
#include "ui/DirSelectDlg.h"
#include "ui/InternetDlg.h"
#include "ui/MainForm.h"
#include "ui/ModemConfigDlg.h"
#include "ui/NewProfileDlg.h"
#include "ui/PasswordDlg.h"
#include "ui/ProxyConfigDlg.h"

using namespace dialogdriver;

namespace {

// Gives each test a fresh GlobalVariables. The product name comes back as the caption of every
// message box, and the extra profile "Work2" is what the new-profile test collides with when it
// types "work2".
struct Settings {
    Settings() {
        g.ProductName = "QuorvelTests";
        g.Profiles->Add("Work2");
    }
    GlobalVariables g;
};

// Creates the dialog with no owner and hands it the settings before ShowModal. The dialog's checks
// then see this test's profile list and product name, and show that name as the box caption.
template <class T>
T* Open(GlobalVariables* settings) {
    T* d = CreateForm<T>(nullptr);
    d->FSettings = settings;
    return d;
}

}  // namespace

// The table states the naming rules. Names of letters and digits pass on their own, and other
// characters need a "_" or "$" somewhere. At most 64 characters are allowed: 64 'a's pass and 65
// fail.
TEST(NewProfileDlg, NameRules) {
    struct Case {
        String name;
        bool valid;
    } cases[] = {
        {"Work", true},
        {"Photos2026", true},
        {"", false},
        {"my profile", false},    // a blank and no mark
        {"my profile_x", true},   // the mark makes it valid, wherever it stands
        {"_my profile", true},
        {"a$b c", true},
        {"notes.old", false},     // a full stop is no mark
        {"me@home", false},
        {"a_b.c", true},
        {String(64, 'a'), true},
        {String(65, 'a'), false},
        {"a_b\\c", false},         // separators, wildcards, quotes, control characters
        {"a_b/c", false},
        {"a_b:c", false},
        {"a_*", false},
        {"a_?", false},
        {"a_\"", false},
        {"a_<>", false},
        {"a_|", false},
        {"a_\tb", false},
        {"a_..b", false},          // no ".." anywhere
        {"_.", false},             // no trailing dot or blank, no leading one
        {"_ ", false},
        {" _a", false},
        {".a_", false},
        {"CON", false},            // letters only, but a device name
        {"nul_", true},            // not a device name
        {"com1_", true},
        {"LPT1", false},
        {"Aux", false},
        {"My_Docs~2", true},       // whether a "~" name is another file's alias, the folder says
        {"LO_P~EIX", true},
    };
    // The name is streamed in quotes, so a failing row shows exactly which text, blanks included,
    // broke the rule.
    for (const Case& c : cases) EXPECT_EQ(c.valid, TNewProfileDlg::IsValidProfileName(c.name)) << "\"" << c.name << "\"";
}

// A refused name empties the edit and keeps the dialog open; an existing name in other letter
// case is refused, and so is the short alias of another file of the program folder; a good one
// closes with OK and stays in the edit.
TEST(NewProfileDlg, RefusesUntilAcceptableWithKeys) {
    guitest::StartWatchdog(120);
    Settings s;
    TempDir folder;
    // A file in the program folder whose short-name stem becomes a name the dialog must refuse,
    // though the name itself obeys the rules.
    folder.Write("lo_profile.bup", "another profile's file");
    s.g.ProgramFolder = ExcludeTrailingBackslash(folder.Path());
    const String alias = ShortStem(folder / "lo_profile.bup");
    TNewProfileDlg* d = Open<TNewProfileDlg>(&s.g);
    // Collects the text and caption of each message box in the order shown, so the test can check
    // the three refusals after the modal loop ends.
    BoxRecorder boxes;
    bool focused = false;
    String afterRefusal = "unset";
    // Each script step runs after the previous step's keys have taken effect. That is why step two
    // sees the edit as the refusal left it.
    d->OnShow = [&](TObject*) {
        Script(d, {[&] {
                    focused = d->Edit1->Focused();
                    Type("my profile");
                    // Enter acts as OK, and "my profile" has a blank but no mark, so it is
                    // refused.
                    Key(VK_RETURN);
                },
                [&] {
                    afterRefusal = d->Edit1->Text();
                    // Differs from the stored "Work2" only in letter case, which still counts as
                    // an existing profile.
                    Type("work2");
                    Key(VK_RETURN);
                },
                [&] {
                    Type(alias);
                    Key(VK_RETURN);
                },
                [&] {
                    Type("Fresh_1");
                    Key(VK_RETURN);
                }});
    };
    // Only the fourth name, "Fresh_1", ends the loop, so exactly three boxes precede mrOk.
    EXPECT_EQ(mrOk, d->ShowModal());
    EXPECT_TRUE(focused) << "the edit has the focus when shown";
    EXPECT_EQ("", afterRefusal);
    ASSERT_EQ(3u, boxes.Shown.size()) << alias;
    EXPECT_EQ("Sorry, that's an invalid profile name!", boxes.Shown[0]);
    EXPECT_EQ("A profile with that name exists already!", boxes.Shown[1]);
    EXPECT_EQ("Sorry, that's an invalid profile name!", boxes.Shown[2]) << alias;
    EXPECT_EQ("QuorvelTests", boxes.Captions[0]);
    EXPECT_EQ("Fresh_1", d->Edit1->Text());
    d->Free();
}

TEST(NewProfileDlg, EscapeAndCancelEmptyTheEdit) {
    guitest::StartWatchdog(120);
    Settings s;
    // The pass with viaClick at 0 cancels by Escape and the pass at 1 by the Cancel button. Each
    // pass uses a new dialog, so no text carries over.
    for (int viaClick = 0; viaClick < 2; ++viaClick) {
        TNewProfileDlg* d = Open<TNewProfileDlg>(&s.g);
        d->OnShow = [&](TObject*) {
            Script(d, {[&] { Type("Half"); }, [&] {
                        if (viaClick)
                            Click(d->CancelBtn);
                        else
                            Key(VK_ESCAPE);
                    }});
        };
        EXPECT_EQ(mrCancel, d->ShowModal()) << viaClick;
        EXPECT_EQ("", d->Edit1->Text()) << viaClick;
        d->Free();
    }
}

// Mismatched passwords empty both edits; a password too long to be stored is refused; any
// name and number pass once the two agree. The password edits hide what is typed.
TEST(ModemConfigDlg, PasswordsMustAgreeAndFit) {
    guitest::StartWatchdog(120);
    Settings s;
    TModemConfigDlg* d = Open<TModemConfigDlg>(&s.g);
    // ES_PASSWORD makes the edit show mask characters instead of the typed letters.
    for (TEdit* e : {d->Password1Edit, d->Password2Edit})
        EXPECT_NE(0, GetWindowLongA(e->Handle(), GWL_STYLE) & ES_PASSWORD);
    BoxRecorder boxes;
    String p1 = "unset", p2 = "unset";
    // These are the boundary pair: one character past MaxPasswordLength must be refused, and
    // exactly MaxPasswordLength must pass.
    const String tooLong(GlobalVariables::MaxPasswordLength + 1, 'p');
    const String longest(GlobalVariables::MaxPasswordLength, 'q');
    d->OnShow = [&](TObject*) {
        Script(d, {[&] {
                    d->Password1Edit->SetFocus();
                    Type("abc");
                    Key(VK_TAB);  // to the confirmation
                },
                [&] {
                    // "abC" differs from "abc" only in case, so the comparison is case-sensitive
                    // and the mismatch box appears.
                    Type("abC");
                    Key(VK_RETURN);
                },
                [&] {
                    p1 = d->Password1Edit->Text();
                    p2 = d->Password2Edit->Text();
                    // Both edits agree here, so the only refusal left is the length, which gives
                    // the second box.
                    d->Password1Edit->SetText(tooLong);
                    d->Password2Edit->SetText(tooLong);
                    Click(d->OKBtn);
                },
                [&] {
                    d->Password1Edit->SetText(longest);
                    d->Password2Edit->SetText(longest);
                    d->NumberEdit->SetFocus();
                    // The "x" is dropped by the number edit; the expectation below is "5550100".
                    Type("555x0100");
                    Key(VK_RETURN);
                }});
    };
    EXPECT_EQ(mrOk, d->ShowModal());
    EXPECT_EQ("", p1);
    EXPECT_EQ("", p2);
    ASSERT_EQ(2u, boxes.Shown.size());
    EXPECT_EQ("Passwords do not match!  Please try again.", boxes.Shown[0]);
    EXPECT_NE(String::npos, boxes.Shown[1].find("39 characters"));
    EXPECT_EQ("QuorvelTests", boxes.Captions[1]);
    EXPECT_EQ("5550100", d->NumberEdit->Text()) << "digits only";
    EXPECT_EQ("", d->NameEdit->Text()) << "an empty user name passes";
    d->Free();
}

TEST(ProxyConfigDlg, PortTexts) {
    // ReadPortText classifies the text and writes value only for a usable port. For example, "
    // 8080 " gives Port and 8080. "$15" reads as hexadecimal and is refused even though it is in
    // range, and "$zz" cannot be read at all, so it is NoNumber.
    const TPortText port = TPortText::Port, none = TPortText::NoNumber, refused = TPortText::Refused;
    struct Case {
        const char* text;
        TPortText kind;
        int32_t value;  // for a port
    } cases[] = {{"21", port, 21},        {"1", port, 1},           {"65535", port, 65535}, {" 8080 ", port, 8080},
                 {"+21", port, 21},       {"00021", port, 21},      {"0", refused, 0},      {"65536", refused, 0},
                 {"-1", refused, 0},      {"-0", refused, 0},       {"99999999999", refused, 0},
                 {"000000000021", port, 21},
                 // hexadecimal, which the integer conversion reads
                 {"$FFFFF", refused, 0},  {"$-1", refused, 0},      {"$15", refused, 0},
                 // no number: the opener's default port
                 {"", none, 0},           {"proxy", none, 0},       {"80a", none, 0},       {"$", none, 0},
                 {"$zz", none, 0}};
    for (const Case& c : cases) {
        // A sentinel that no case produces; it proves the value is left untouched when the kind is
        // not Port.
        int32_t value = -7;
        EXPECT_EQ(c.kind, ReadPortText(c.text, value)) << "\"" << c.text << "\"";
        EXPECT_EQ(c.kind == port ? c.value : -7, value) << "\"" << c.text << "\"";
    }
}

// "Use Proxy" without an address, a port out of range and a password too long are refused in
// turn, each leaving the values; an empty address without "Use Proxy" passes.
TEST(ProxyConfigDlg, RefusesWhatCannotBeUsed) {
    guitest::StartWatchdog(120);
    Settings s;
    TProxyConfigDlg* d = Open<TProxyConfigDlg>(&s.g);
    EXPECT_NE(0, GetWindowLongA(d->Password->Handle(), GWL_STYLE) & ES_PASSWORD);
    // The proxy type list has four entries, the last being "Socks 5".
    ASSERT_EQ(4, d->Type->Count());
    EXPECT_EQ("Socks 5", d->Type->Item(3));
    BoxRecorder boxes;
    bool stillChecked = false;
    d->OnShow = [&](TObject*) {
        Script(d, {[&] {
                    // Checking "Use Proxy" with the address still empty makes the address the
                    // first refusal. The out-of-range port is only reported once an address is
                    // given.
                    Click(d->UseProxyBox);
                    d->Port->SetText("70000");
                    d->OKBtn->SetFocus();
                    Key(VK_RETURN);
                },
                [&] {
                    // Read after the refusal to show the box did not clear the checkbox.
                    stillChecked = d->UseProxyBox->Checked();
                    d->Address->SetFocus();
                    Type("127.0.0.5");
                    Key(VK_RETURN);
                },
                [&] {
                    d->Port->SetText("1080");
                    // Forty characters is past the 39-character limit named in the box.
                    d->Password->SetText(String(40, 'x'));
                    Key(VK_RETURN);
                },
                [&] {
                    d->Password->SetText("pw");
                    // The second click unchecks "Use Proxy", after which an empty address is
                    // accepted.
                    Click(d->UseProxyBox);
                    d->Address->SetText("");
                    Click(d->OKBtn);
                }});
    };
    EXPECT_EQ(mrOk, d->ShowModal());
    EXPECT_TRUE(stillChecked);
    ASSERT_EQ(3u, boxes.Shown.size());
    EXPECT_EQ("Please enter an IP address for the proxy server.", boxes.Shown[0]);
    EXPECT_EQ("Please enter a port number from 1 to 65535.", boxes.Shown[1]);
    EXPECT_NE(String::npos, boxes.Shown[2].find("39 characters"));
    EXPECT_FALSE(d->UseProxyBox->Checked());
    // The port set in step three survives the later refusal and the final OK.
    EXPECT_EQ("1080", d->Port->Text());
    d->Free();
}

TEST(PasswordDlg, StartsEmptyEveryTimeAndHidesTheText) {
    guitest::StartWatchdog(120);
    TPasswordDlg* d = CreateForm<TPasswordDlg>(nullptr);
    EXPECT_NE(0, GetWindowLongA(d->Password->Handle(), GWL_STYLE) & ES_PASSWORD);
    // WS_EX_TOPMOST keeps the password prompt above other windows.
    EXPECT_NE(0, GetWindowLongA(d->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    struct Case {
        WORD key;
        int result;
    } cases[] = {{VK_RETURN, mrOk}, {VK_ESCAPE, mrCancel}};
    for (const Case& c : cases) {
        String seen = "unset";
        // Stale text is placed before each show. seen being empty proves FormShow clears it every
        // time, not only the first.
        d->Password->SetText("left over");
        d->OnShow = [&](TObject* s) {
            // Assigning OnShow replaces the dialog's own handler, so it is called here first.
            d->FormShow(s);
            Script(d, {[&] {
                        seen = d->Password->Text();
                        Type("again42");
                    },
                    [&] { Key(c.key); }});
        };
        EXPECT_EQ(c.result, d->ShowModal());
        EXPECT_EQ("", seen);
        // The typed password survives the close by either key, so the caller can read it
        // afterwards.
        EXPECT_EQ("again42", d->Password->Text());
    }
    d->Free();
}

// The edit follows the folder list; the process's current folder stays where it was.
TEST(DirSelectDlg, EditFollowsTheFolderListAndCurrentFolderStays) {
    guitest::StartWatchdog(120);
    TempDir dir;
    CreateDirectoryA((dir / "inner").c_str(), nullptr);
    char before[MAX_PATH] = {};
    // Recorded so the test can check that browsing in the dialog leaves the process's current
    // folder unchanged.
    GetCurrentDirectoryA(MAX_PATH, before);
    String start = before;
    for (int viaCancel = 0; viaCancel < 2; ++viaCancel) {
        TDirSelectDlg* d = CreateForm<TDirSelectDlg>(nullptr);
        String shown;
        d->OnShow = [&](TObject* s) {
            d->FormShow(s);
            Script(d, {[&] {
                        shown = d->Edit1->Text();
                        // Moving the list to the temporary folder; "inner" is its only subfolder
                        // and so the last line.
                        d->DirectoryListBox1->SetDirectory(dir.Path());
                    },
                    [&] { DoubleClickLine(d->DirectoryListBox1, d->DirectoryListBox1->Count() - 1); },
                    [&] {
                        // Enter in the folder list opens a folder: OK is clicked.
                        if (viaCancel)
                            Key(VK_ESCAPE);
                        else
                            Click(d->OKBtn);
                    }});
        };
        const int r = d->ShowModal();
        char after[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, after);
        EXPECT_EQ(start, String(after));
        // Paths are compared ignoring case, since Windows may report letters differently.
        EXPECT_EQ(0, lstrcmpiA(start.c_str(), shown.c_str())) << shown;
        // The edit holds "inner" after Cancel as well as after OK.
        EXPECT_EQ(0, lstrcmpiA((dir / "inner").c_str(), d->Edit1->Text().c_str())) << d->Edit1->Text();
        EXPECT_EQ(viaCancel ? mrCancel : mrOk, r);
        d->Free();
    }
}

namespace {
std::vector<String> gOpened;
// Stays above 32 by default. ShellExecute treats results of 32 or less as failure, which is what
// the dialog's error box reacts to.
INT_PTR gShellAnswer = 42;
// Installed through SetShellExecute in place of the real shell call. It checks the fixed arguments
// and records the address asked for.
HINSTANCE WINAPI RecordOpen(HWND, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR folder, INT show) {
    EXPECT_STREQ("open", verb);
    EXPECT_EQ(nullptr, params);
    EXPECT_EQ(nullptr, folder);
    EXPECT_EQ(SW_SHOWNORMAL, show);
    gOpened.push_back(file);
    return reinterpret_cast<HINSTANCE>(gShellAnswer);
}
}  // namespace

// Each link opens its page on the service host of the build, over https, and closes the
// dialog; a refused start is told and still closes it.
TEST(InternetDlg, LinksOpenTheirPagesAndClose) {
    guitest::StartWatchdog(120);
    Settings s;
    s.g.SignUpHost = "127.0.0.1";
    // The previous function is kept and put back after the loop, so later tests reach the real
    // shell call.
    TShellExecuteFn old = SetShellExecute(&RecordOpen);
    struct Case {
        // A pointer to a label member, so one loop can click each link in turn.
        TLabel* TInternetDlg::*link;
        const char* address;
        INT_PTR answer;
    } cases[] = {{&TInternetDlg::HomeLabel, "https://127.0.0.1/", 42},
                 {&TInternetDlg::FAQLabel, "https://127.0.0.1/faqs.htm", 42},
                 {&TInternetDlg::TutorialLabel, "https://127.0.0.1/softwaretour.htm", 2}};
    for (const Case& c : cases) {
        TInternetDlg* d = Open<TInternetDlg>(&s.g);
        BoxRecorder boxes;
        gOpened.clear();
        gShellAnswer = c.answer;
        d->OnShow = [&](TObject* sender) {
            d->FormShow(sender);
            Script(d, {[&] { Click(d->*c.link); }});
        };
        EXPECT_EQ(mrOk, d->ShowModal());
        EXPECT_EQ("QuorvelTests Internet Sites", d->Caption());
        EXPECT_EQ("QuorvelTests Home", d->HomeLabel->Caption());
        EXPECT_TRUE(d->TutorialLabel->Visible());
        ASSERT_EQ(1u, gOpened.size());
        EXPECT_EQ(c.address, gOpened[0]);
        // One box is expected exactly when the recorded answer signals failure.
        EXPECT_EQ(c.answer <= 32 ? 1u : 0u, boxes.Shown.size());
        d->Free();
    }
    SetShellExecute(old);
}

TEST(AboutDlg, ShowsNameAndVersion) {
    guitest::StartWatchdog(120);
    Settings s;
    TAboutDlg* d = Open<TAboutDlg>(&s.g);
    // The image is hidden until FormShow runs, as the check after the loop shows.
    EXPECT_FALSE(d->Image1->Visible());
    d->OnShow = [&](TObject* sender) {
        d->FormShow(sender);
        Script(d, {[&] { Key(VK_ESCAPE); }});
    };
    EXPECT_EQ(mrOk, d->ShowModal());
    EXPECT_EQ("QuorvelTests", d->MyProductNameLabel->Caption());
    EXPECT_EQ("2.5", d->MyProductVersionLabel->Caption());
    EXPECT_TRUE(d->Image1->Visible());
    d->Free();
}
