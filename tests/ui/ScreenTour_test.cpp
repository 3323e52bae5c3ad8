// Walks every page of the three guides and the two questions and checks what a user sees:
// no control sticks out of its parent, no two shown controls overlap, no caption is cut.
// With QV_SCREENSHOT_DIR set (tools/screenshots.sh does that) each view is also announced as
// <name>.req in that folder and the walk waits for <name>.png before it goes on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "model/DeleteDirsAndFilesDlgUnit.h"
#include "model/Gvariables.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScratchRegistry.h"
#include "sessions/UpdateProfiles.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TempDir.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/CreateFilterDlg.h"
#include "ui/CreateMaskDlg.h"
#include "ui/FilterDlg.h"
#include "ui/MainForm.h"
#include "ui/AboutDlg.h"
#include "ui/DirSelectDlg.h"
#include "ui/InternetDlg.h"
#include "ui/ModemConfigDlg.h"
#include "ui/NewProfileDlg.h"
#include "ui/PasswordDlg.h"
#include "ui/ProxyConfigDlg.h"
#include "ui/ReadLogDlg.h"
#include "ui/RecoveryDlg.h"
#include "ui/SummaryDlg.h"
#include "ui/ProfileEditDlg.h"

namespace {

// Returns an empty string when QV_SCREENSHOT_DIR is unset. An empty folder is what makes Shot only
// pump messages and skip the screenshot handshake.
String ShotDir() {
    const char* d = std::getenv("QV_SCREENSHOT_DIR");
    return d ? String(d) : String();
}

// Compares the signed difference of the two unsigned tick counts, so the loop still ends if
// GetTickCount wraps around during the wait. Processing messages is what lets timers fire and
// windows paint while the test waits; the 20 ms sleep keeps it from spinning.
void Pump(DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        Application->ProcessMessages();
        Sleep(20);
    }
}

// Always pumps first: 30 ms without a folder, just enough for the view to paint before the layout
// checks, or 400 ms when a screenshot will be taken. Any older .png is deleted before the empty
// .req is written, so a file left from an earlier run is not taken as the answer. The wait then
// gives up after 600 × 50 ms, about 30 s, and goes on without failing.
void Shot(const String& name) {
    const String dir = ShotDir();
    Pump(dir.empty() ? 30 : 400);
    if (dir.empty()) return;
    const String png = dir + "\\" + name + ".png";
    DeleteFileA(png.c_str());
    if (FILE* f = std::fopen((dir + "\\" + name + ".req").c_str(), "wb")) std::fclose(f);
    for (int i = 0; i < 600 && GetFileAttributesA(png.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Pump(50);
}

// A control that has no window handle counts as not shown. IsWindowVisible is also false when any
// parent window is hidden.
bool Shown(TControl* c) { return c->Handle() && IsWindowVisible(c->Handle()); }

// Measures in pixels with the font set on the control's window. When WM_GETFONT returns none, the
// system font is used. The previous object is selected back before the device context is released.
int TextWidth(TControl* c, const String& text) {
    HDC dc = GetDC(c->Handle());
    // The font the window really paints with.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(c->Handle(), WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(c->Handle(), dc);
    return size.cx;
}

// Drops every '&', so "&Next" becomes "Next", the text that is actually drawn.
String Plain(String s) {  // without the & of accelerators
    String out;
    for (char ch : s)
        if (ch != '&') out += ch;
    return out;
}

// Collects layout faults of the shown controls below c.
void CheckLayout(TControl* c, const String& where, std::vector<String>& faults) {
    // Only the direct children that are visible are checked here; the recursion at the end reaches
    // the deeper levels.
    std::vector<TControl*> shown;
    for (int i = 0; i < c->ControlCount(); ++i)
        if (Shown(c->Controls(i))) shown.push_back(c->Controls(i));
    // The children of a page control are its tab sheets. They share one area, so the stick-out and
    // overlap checks are skipped for them.
    const bool pages = dynamic_cast<TPageControl*>(c) != nullptr;
    for (TControl* k : shown) {
        // Falls back to the caption when the control has no Name, so the fault text still says
        // which control is meant.
        const String name = where + "/" + (k->Name.empty() ? Plain(k->Caption()) : k->Name);
        // Page controls sit a little outside their panels on purpose, so that their frame hides.
        if (!pages && !dynamic_cast<TPageControl*>(k) &&
            (k->Left() < 0 || k->Top() < 0 || k->Left() + k->Width() > c->ClientWidth() ||
             k->Top() + k->Height() > c->ClientHeight()))
            faults.push_back(name + " sticks out of its parent");
        const String caption = Plain(k->Caption());
        // The room left for a caption is the width less a margin: 8 px for a button, 4 for a label
        // and 20 for the box of a check box or radio button. A 75-px button, for example, has 67
        // px for its text.
        int room = k->Width();
        if (dynamic_cast<TButton*>(k)) room -= 8;
        if (dynamic_cast<TLabel*>(k)) room -= 4;  // a static paints its last glyph a little wide
        if (dynamic_cast<TCheckBox*>(k) || dynamic_cast<TRadioButton*>(k)) room -= 20;
        const bool captioned = dynamic_cast<TButton*>(k) || dynamic_cast<TLabel*>(k) ||
                               dynamic_cast<TCheckBox*>(k) || dynamic_cast<TRadioButton*>(k);
        // Only buttons, labels, check boxes and radio buttons are measured. An empty caption is
        // never counted as cut.
        if (captioned && !caption.empty() && TextWidth(k, caption) > room)
            faults.push_back(name + " cuts its caption \"" + caption + "\"");
        if (dynamic_cast<TButton*>(k) && caption.empty()) faults.push_back(name + " has no caption");
    }
    if (!pages)
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                TControl *a = shown[i], *b = shown[j];
                // When both controls have an Align value, the alignment sets their places, so
                // their overlap is not judged.
                if (a->Align() != alNone && b->Align() != alNone) continue;
                // A bevel is a frame drawn around the controls it groups.
                if (dynamic_cast<TBevel*>(a) || dynamic_cast<TBevel*>(b)) continue;
                // Both rectangles are in the parent's client coordinates. IntersectRect returns
                // nonzero only for a non-empty intersection, so two controls that only share an
                // edge do not count as overlapping.
                RECT ra{a->Left(), a->Top(), a->Left() + a->Width(), a->Top() + a->Height()};
                RECT rb{b->Left(), b->Top(), b->Left() + b->Width(), b->Top() + b->Height()};
                RECT x;
                if (IntersectRect(&x, &ra, &rb))
                    faults.push_back(where + ": " + Plain(a->Caption()) + " overlaps " + Plain(b->Caption()));
            }
    // Unnamed children get "?" in the path for the next level down.
    for (TControl* k : shown) CheckLayout(k, where + "/" + (k->Name.empty() ? String("?") : k->Name), faults);
}

// Each fault becomes its own non-fatal failure, so one run lists every fault of the view instead
// of stopping at the first.
void ExpectClean(TControl* root, const String& view) {
    std::vector<String> faults;
    CheckLayout(root, view, faults);
    for (const String& f : faults) ADD_FAILURE() << f;
}

// A dialog opens with the keyboard focus on one of its own controls, shown and enabled, so that
// it can be answered from the keyboard. Call it from the timer that sees the dialog shown.
void ExpectOpensWithFocus(TForm* dialog, const String& view) {
    // When FocusIn finds no window, the first expectation fails and the later ones are skipped,
    // since they need a window to look at.
    HWND focus = guitest::FocusIn(dialog);
    EXPECT_TRUE(focus && IsChild(dialog->Handle(), focus)) << view << ": no control of it has the focus";
    if (!focus) return;
    EXPECT_TRUE(IsWindowVisible(focus) && IsWindowEnabled(focus)) << view << ": the focus is on a control that is off";
    // 32 characters are enough for the class name "Edit". The comparison ignores case. Only an
    // edit with ES_READONLY in its style is rejected.
    char cls[32] = {};
    GetClassNameA(focus, cls, sizeof cls);
    EXPECT_FALSE(lstrcmpiA(cls, "Edit") == 0 && (GetWindowLongA(focus, GWL_STYLE) & ES_READONLY))
        << view << ": the focus is on a read-only text";
}

}  // namespace

// The layout is planned for these faces; a substitute of other widths cuts or crowds captions.
TEST(ScreenTour, TheFacesTheWindowsAskForAreTheOnesDrawn) {
    // Selects a font of each face into a screen device context and asks GDI which face it really
    // used. When a face is missing, the font mapper puts in another one and the name differs.
    for (const char* face : {"MS Sans Serif", "Tahoma"}) {
        TFont font;
        font.Name = face;
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font.Handle());
        char drawn[LF_FACESIZE] = {0};
        GetTextFaceA(dc, LF_FACESIZE, drawn);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        EXPECT_STREQ(face, drawn) << "the face is not installed in this Wine prefix (tools/prefix.sh installs it)";
    }
}

// Walks the main window, its guides, the two questions and the dialogs, and checks each view's
// layout.
TEST(ScreenTour, EveryViewIsLaidOutCleanly) {
    ScratchRegistry area("ScreenTour");
    harness::PointSettingsAt(area);
    TForm1* f = CreateForm<TForm1>(nullptr);
    // The product name is set before SetProductCaptions, so the captions are built from it.
    f->FSettings->ProductName = "Quorvel";  // the captions a user sees
    f->SetProductCaptions();
    f->SetCaption("Quorvel");
    f->NetSpeedButton->SetCaption("Quorvel Online");
    SynchronizeFilterDlg = CreateForm<TSynchronizeFilterDlg>(nullptr);
    DeleteDirsAndFilesDlg = CreateForm<TDeleteDirsAndFilesDlg>(nullptr);

    // Opened from the tray, as the user does.
    SendMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP);
    ASSERT_TRUE(Shown(f));
    Shot("00-start");
    ExpectClean(f, "start");

    // One entry per guide: the button that switches to it, its step array and how many of the
    // steps are walked.
    struct Guide {
        const char* name;
        TSpeedButton* mode;
        TGuideStep* steps;
        int count;
    } guides[] = {{"backup", f->BackupSpeedButton, f->BackupSteps, 6},
                  {"recovery", f->RecoverSpeedButton, f->RecoverySteps, 6},
                  {"automatic", f->AutomaticSpeedButton, f->AutomaticSteps, 4}};
    // Numbers the views of all guides in a row: the six backup steps take 01–06 and the recovery
    // steps begin at 07.
    int n = 1;
    for (const Guide& g : guides) {
        // The mode button goes first, so that the step buttons clicked next belong to the guide
        // shown.
        g.mode->Click();
        for (int i = 0; i < g.count; ++i) {
            g.steps[i].Button->Click();
            char name[64];
            // For example, the first recovery step gives "07-recovery-step1".
            std::snprintf(name, sizeof name, "%02d-%s-step%d", n++, g.name, i + 1);
            Shot(name);
            ExpectClean(f, name);
            EXPECT_TRUE(Shown(g.steps[i].Panel)) << name;
        }
    }

    // The master filter has *.wav and the profile's filter does not, so the question has a
    // difference to show.
    CBuFilt profileFilter("Music"), masterFilter("Music");
    profileFilter.GetMaskList().Add("*.mp3");
    masterFilter.GetMaskList().Add("*.mp3");
    masterFilter.GetMaskList().Add("*.wav");
    bool seen = false;
    // Ask is modal and blocks, so the checks run from a timer inside its message loop. The seen
    // flag limits them to one pass, and clicking Button2 ends the dialog.
    UINT_PTR timer = Application->StartTimer(200, [&] {
        if (seen || !Shown(SynchronizeFilterDlg)) return;
        seen = true;
        Shot("20-filter-question");
        ExpectClean(SynchronizeFilterDlg, "filter question");
        ExpectOpensWithFocus(SynchronizeFilterDlg, "filter question");
        SynchronizeFilterDlg->Button2->Click();
    });
    EXPECT_TRUE(SynchronizeFilterDlg->Ask(&profileFilter, &masterFilter));
    Application->StopTimer(timer);

    seen = false;
    timer = Application->StartTimer(200, [&] {
        if (seen || !Shown(DeleteDirsAndFilesDlg)) return;
        seen = true;
        Shot("21-delete-question");
        ExpectClean(DeleteDirsAndFilesDlg, "delete question");
        ExpectOpensWithFocus(DeleteDirsAndFilesDlg, "delete question");
        DeleteDirsAndFilesDlg->mNoToAll->Click();
    });
    // The test expects Ask to return 4 once mNoToAll is clicked.
    EXPECT_EQ(4, DeleteDirsAndFilesDlg->Ask("C:\\Documents and Settings\\alice\\My Documents\\Old Projects"));
    Application->StopTimer(timer);

    // The filter dialog with a filter chosen, and its two name dialogs.
    {
        TFilterDlg* filters = CreateForm<TFilterDlg>(nullptr);
        TCreateFilterDlg* newFilter = CreateForm<TCreateFilterDlg>(nullptr);
        TCreateMaskDlg* newMask = CreateForm<TCreateMaskDlg>(nullptr);
        const struct {
            const char* name;
            TForm* form;
        } views[] = {{"22-filter-dialog", filters}, {"23-create-filter", newFilter}, {"24-create-mask", newMask}};
        for (const auto& v : views) {
            v.form->Show();
            // The first filter is selected only when the list has any, so an empty list still gets
            // its view checked.
            if (v.form == filters && filters->mFiltListBox->Count() > 0) filters->mFiltListBox->Item(0)->SetSelected(true);
            Shot(v.name);
            ExpectClean(v.form, v.name);
            v.form->Hide();
        }
        // The three dialogs are freed in the reverse order of their creation.
        newMask->Free();
        newFilter->Free();
        filters->Free();
    }

    // The profile editor over a profile with a folder and a file of the current drive.
    {
        char cwd[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, cwd);
        String here = cwd;
        // A trailing backslash, as in a drive root like C:\, is removed before the folder is
        // added.
        if (!here.empty() && here.back() == '\\') here.pop_back();
        CBuProfile profile;
        profile.GetDirs().AddPath(here, true)->AddFilterName("All files");
        CBuFiltList master;
        auto* all = new CBuFilt("All files");
        all->GetMaskList().Add("*.*");
        master.Add(all);
        auto* text = new CBuFilt("Text");
        text->GetMaskList().Add("*.txt");
        master.Add(text);
        TProfEditDlg* editor = CreateForm<TProfEditDlg>(nullptr);
        editor->SetProfile(&profile, &master, true);
        editor->SetCaption("Editing Profile 'Documents'");
        seen = false;
        timer = Application->StartTimer(200, [&] {
            if (seen || !Shown(editor)) return;
            seen = true;
            Shot("25-profile-editor");
            ExpectClean(editor, "profile editor");
            editor->mCancelButton->Click();
        });
        // Cancel is clicked from the timer, so ShowModal must report mrCancel.
        EXPECT_EQ(editor->ShowModal(), mrCancel);
        Application->StopTimer(timer);
        std::vector<String> boxes;
        {
            // Message boxes are answered with OK and recorded while the editor is freed. The test
            // expects exactly one box, "Goodbye".
            guitest::HookScope answer([&boxes](const TMessageRequest& r) {
                if (r.Kind == TMessageRequest::mkMessageBox) boxes.push_back(r.Text);
                return static_cast<int32_t>(r.Kind == TMessageRequest::mkMessageBox ? mrOk : mrNone);
            });
            editor->Free();
        }
        EXPECT_EQ(boxes, std::vector<String>{"Goodbye"});
    }
    // The profile download, before anything was listed.
    {
        TempDir folder;
        GlobalVariables settings;
        settings.ProductName = "Quorvel";
        // Drops the last character of the temporary path, its trailing backslash, so the program
        // folder is kept without one.
        settings.ProgramFolder = folder.Path().substr(0, folder.Path().size() - 1);
        TUpdateProfilesDlg* download = CreateForm<TUpdateProfilesDlg>(nullptr);
        ProfileDownloadInput input;
        input.Settings = &settings;
        download->SetInput(input);
        download->Label83->SetCaption("- The 'List Available Profiles' button will connect to the Quorvel");
        seen = false;
        timer = Application->StartTimer(200, [&] {
            if (seen || !Shown(download)) return;
            seen = true;
            Shot("26-profile-download");
            ExpectClean(download, "profile download");
            download->CancelBtn->Click();
        });
        EXPECT_EQ(download->ShowModal(), mrCancel);
        Application->StopTimer(timer);
        download->Free();
    }

    // The version choice, summary, password, log, folder, new-profile, web-link, dial-up,
    // proxy and about dialogs, each as it opens.
    {
        TempDir folder;
        folder.Write("backup.log", "\r\n\r\n===================================================\r\nSummary:\r\n");
        GlobalVariables settings;
        settings.ProductName = "Quorvel";
        char cwd[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, cwd);
        String here = cwd;
        if (!here.empty() && here.back() == '\\') here.pop_back();
        CBuFiltList master;
        auto* all = new CBuFilt("All files");
        all->GetMaskList().Add("*.*");
        master.Add(all);
        CBuProfile profile;
        profile.GetDirs().AddPath(here, false)->AddFilterName("All files");
        profile.RebuildFilters(master);
        CBuFileList history;
        // Two versions of the same file with different tags give the version choice more than one
        // line.
        for (const char* tag : {"202601021200000", "202601031200001"}) {
            CBuFile e(here + "\\report.txt", 100, 4);
            e.SetVersion(tag);
            history.AddCopy(e, false);
        }
        struct View {
            const char* name;
            std::function<TForm*()> make;
        };
        // Each entry builds its dialog on demand, so a dialog exists only while its own view is
        // checked.
        const View views[] = {
            {"24-version-choice", [&]() -> TForm* {
                 auto* d = CreateForm<TRecoveryDlg>(nullptr);
                 d->SetSource(&history, "Documents");
                 return d;
             }},
            {"25-profile-summary", [&]() -> TForm* {
                 auto* d = CreateForm<TSummaryDlg>(nullptr);
                 d->SetProfile(&profile, master);
                 return d;
             }},
            {"26-password", [&]() -> TForm* { return CreateForm<TPasswordDlg>(nullptr); }},
            {"27-log-viewer", [&]() -> TForm* {
                 auto* d = CreateForm<TReadLogDlg>(nullptr);
                 d->FSettings = &settings;
                 d->FProgramFolder = folder.Path().substr(0, folder.Path().size() - 1);
                 return d;
             }},
            {"28-folder", [&]() -> TForm* { return CreateForm<TDirSelectDlg>(nullptr); }},
            {"29-new-profile", [&]() -> TForm* {
                 auto* d = CreateForm<TNewProfileDlg>(nullptr);
                 d->FSettings = &settings;
                 return d;
             }},
            {"30-web-links", [&]() -> TForm* {
                 auto* d = CreateForm<TInternetDlg>(nullptr);
                 d->FSettings = &settings;
                 return d;
             }},
            {"31-dial-up", [&]() -> TForm* {
                 auto* d = CreateForm<TModemConfigDlg>(nullptr);
                 d->FSettings = &settings;
                 return d;
             }},
            {"32-proxy", [&]() -> TForm* {
                 auto* d = CreateForm<TProxyConfigDlg>(nullptr);
                 d->FSettings = &settings;
                 d->Label8->SetCaption("Quorvel, use the Passive Connection Mode.");
                 return d;
             }},
            {"33-about", [&]() -> TForm* {
                 auto* d = CreateForm<TAboutDlg>(nullptr);
                 d->FSettings = &settings;
                 return d;
             }},
        };
        // A dialog that never becomes shown leaves seen false, and its view fails. SetModalResult
        // with mrCancel ends ShowModal once the checks have run.
        for (const View& v : views) {
            TForm* d = v.make();
            seen = false;
            timer = Application->StartTimer(200, [&] {
                if (seen || !Shown(d)) return;
                seen = true;
                Shot(v.name);
                ExpectClean(d, v.name);
                d->SetModalResult(mrCancel);
            });
            d->ShowModal();
            Application->StopTimer(timer);
            EXPECT_TRUE(seen) << v.name;
            d->Free();
        }
    }

    // The global dialog pointers are freed and set back to nullptr, so nothing later can reach the
    // freed forms through them.
    SynchronizeFilterDlg->Free();
    DeleteDirsAndFilesDlg->Free();
    SynchronizeFilterDlg = nullptr;
    DeleteDirsAndFilesDlg = nullptr;
    f->Free();
    // Resets the settings factory to none after the main window is freed.
    SetSettingsFactory(nullptr);
}
