// The profile pages of the main window over a program folder of their own: the preview of a
// chosen name, Next, the description's Save, the editor's OK and Cancel and a new name.
#include <memory>

#include "model/Miscunit.h"
#include "model/backup.h"
#include "tests/support/FileHolder.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/TempDir.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/NewProfileDlg.h"
#include "ui/ProfileEditDlg.h"
#include "ui/SummaryDlg.h"

namespace {

using harness::Boxes;
using harness::Window;

using Holder = TFileHolder;   // holds the file with no sharing: another process has the profile open

String Bytes(const String& path) { return ReadWholeFile(path); }

bool Exists(const String& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void StoredReady(GlobalVariables& g) {
    g.UseModem = false;
    g.UserName = "alice01";
    g.AccountPassword = "secret77";
    g.EncryptionLevel = 2;
    g.EncryptionPassword = "cipher99";
    g.RecoveryEncryptionLevel = 0;
}

// The main window on its backup profile page, over a fresh program folder.
struct Pages {
    explicit Pages(const char* name) : W(name, StoredReady) {
        guitest::StartWatchdog(300);
        F = W.Form;
        PF = Dir.Path().substr(0, Dir.Path().size() - 1);
        F->FProgramFolder = PF;
        F->FSettings->ProgramFolder = PF;
        Dir.Write("marker.txt", "a file the profiles hold");
        F->Show();
    }
    String Path(const String& name) const { return PF + "\\" + name; }
    void WriteProfile(const String& name, const String& description) {
        CBuProfile p;
        p.SetDescription(description);
        p.GetFiles().Add(Path("marker.txt"));
        ASSERT_TRUE(p.SaveToFile(Path(name + ".bup"), F->FFilterList));
    }
    void OpenBackupPage() {
        F->BackupSpeedButtonClick(nullptr);
        F->ShowPage(F->SelectProfilePage);
        Pump();
    }
    void ClickProfile(TListBox* list, const String& name) {
        const int i = list->IndexOf(name);
        ASSERT_GE(i, 0) << name;
        RECT r{};
        SendMessageA(list->Handle(), LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        guitest::PostClick(list->Handle(), r.left + 10, (r.top + r.bottom) / 2);
        Pump();
    }
    void ClickButton(TControl* c) {
        harness::Click(c);
        Pump();
    }
    static void Pump() { guitest::PumpUntil([] { return false; }, 150); }

    TempDir Dir;
    Window W;
    TForm1* F;
    String PF;
};

TEST(ProfilePages, PreviewOfEachKindOfProfileFile) {
    Pages p("ProfilePreview");
    p.WriteProfile("Good", "the good one");
    p.WriteProfile("Held", "in use elsewhere");
    const String good = Bytes(p.Path("Good.bup"));
    p.Dir.Write("Trunc.bup", good.substr(0, good.size() / 2));
    p.Dir.Write("Twice.bup", good.substr(0, 20));
    p.Dir.Write("Twice.bu1", "an older copy moved aside before");
    String newer = good;
    newer.replace(newer.find("CBuProfile102"), 13, "CBuProfile103");
    p.Dir.Write("Newer.bup", newer);
    Holder holder(p.Path("Held.bup"));
    Boxes boxes;
    p.OpenBackupPage();

    const struct {
        const char* name;
        bool typed;  // typed into the box, else clicked in the list
        const char* message;
        bool next;
        const char* description;
        bool movedAside;
    } cases[] = {
        {"Good", false, "", true, "the good one", false},
        {"Trunc", false, "Trunc is not a valid profile file (possibly corrupted).", false, "", true},
        {"Newer", false, "Newer is not a valid profile file (possibly corrupted).", false, "", true},
        {"Held", false, "Unable to open profile Held", false, "", false},
        {"Twice", false, "Twice is not a valid profile file (possibly corrupted).", false, "", false},
        {"Brandnew", true, "", true, "", false},
        {"two words", true, "", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Shown.clear();
        if (c.typed) {
            p.F->CurrentProfileBox->SetText("");
            p.F->CurrentProfileBox->SetFocus();
            harness::Type(p.F->CurrentProfileBox, c.name);
            Pages::Pump();
        } else {
            p.ClickProfile(p.F->AvailableProfilesListBox, c.name);
        }
        const std::vector<String> expected = *c.message ? std::vector<String>{c.message} : std::vector<String>{};
        EXPECT_EQ(boxes.Shown, expected);
        EXPECT_EQ(p.F->SelProNextButton->Enabled(), c.next);
        EXPECT_EQ(p.F->BUDisplayRichEdit->Text(), c.description);
        EXPECT_EQ(Exists(p.Path(String(c.name) + ".bu1")), c.movedAside || String(c.name) == "Twice");
        const bool listed = p.F->AvailableProfilesListBox->IndexOf(c.name) >= 0;
        if (!c.typed) {
            EXPECT_EQ(listed, !c.movedAside);
        }
    }
    // The damaged file whose older copy is already aside stays, and is reported again.
    EXPECT_TRUE(Exists(p.Path("Twice.bup")));
    EXPECT_EQ(Bytes(p.Path("Twice.bu1")), "an older copy moved aside before");
    boxes.Shown.clear();
    p.ClickProfile(p.F->AvailableProfilesListBox, "Twice");
    EXPECT_EQ(boxes.Shown, std::vector<String>{"Twice is not a valid profile file (possibly corrupted)."});
    // The profile in use was neither moved nor changed.
    holder.Release();
    EXPECT_TRUE(Exists(p.Path("Held.bup")));
    EXPECT_FALSE(Exists(p.Path("Held.bu1")));
    // The notice of a damaged file is captioned with the product name.
    EXPECT_EQ(boxes.Captions.back(), "QuorvelTests");
}

TEST(ProfilePages, SaveGoesToTheLoadedProfileAndNeverOverAnUnreadOne) {
    Pages p("ProfileSave");
    p.WriteProfile("Good", "first words");
    p.WriteProfile("Other", "other words");
    const String other = Bytes(p.Path("Other.bup"));
    Boxes boxes;
    p.OpenBackupPage();
    p.ClickProfile(p.F->AvailableProfilesListBox, "Good");
    p.ClickButton(p.F->SelProNextButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
    EXPECT_EQ(p.F->ProfileDescriptionRichEdit->Text(), "first words");

    // Back on the profile page another name is clicked, then the edit step is opened again.
    p.ClickButton(p.F->BUSelectProfileButton);
    p.ClickProfile(p.F->AvailableProfilesListBox, "Other");
    p.ClickButton(p.F->BUEditProfileButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
    p.F->ProfileDescriptionRichEdit->SetFocus();
    guitest::PostKey(p.F->ProfileDescriptionRichEdit->Handle(), VK_END);
    harness::Type(p.F->ProfileDescriptionRichEdit, " and more");
    Pages::Pump();
    EXPECT_TRUE(p.F->EditProOKButton->Visible());
    p.ClickButton(p.F->EditProOKButton);
    CBuProfile saved;
    ASSERT_TRUE(saved.LoadFromFile(p.Path("Good.bup")));
    EXPECT_EQ(saved.GetDescription(), "first words and more");
    EXPECT_EQ(Bytes(p.Path("Other.bup")), other);
    EXPECT_TRUE(boxes.Shown.empty());

    // A file that became unreadable after its preview is never saved over.
    const struct {
        const char* name;
        bool hold;  // held by another process, else damaged
        const char* message;
    } cases[] = {
        {"Held", true, "Unable to save profile to Held"},
        {"Broken", false, "Failed to save the profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.WriteProfile(c.name, "words");
        p.ClickButton(p.F->BUSelectProfileButton);
        p.ClickProfile(p.F->AvailableProfilesListBox, c.name);
        const String path = p.Path(String(c.name) + ".bup");
        std::unique_ptr<Holder> holder;
        if (c.hold) {
            holder = std::make_unique<Holder>(path);
        } else {
            const String whole = Bytes(path);
            p.Dir.Write(String(c.name) + ".bup", whole.substr(0, whole.size() - 6));
        }
        const String before = Bytes(path);
        boxes.Shown.clear();
        p.ClickButton(p.F->SelProNextButton);
        if (holder) holder->Release();
        p.F->ProfileDescriptionRichEdit->SetFocus();
        harness::Type(p.F->ProfileDescriptionRichEdit, "x");
        Pages::Pump();
        p.ClickButton(p.F->EditProOKButton);
        EXPECT_EQ(boxes.Shown.back(), c.message);
        if (!c.hold) {
            EXPECT_EQ(Bytes(path), before);
        }
        EXPECT_FALSE(Exists(p.Path(String(c.name) + ".bu1")));
    }
}

TEST(ProfilePages, EditorCancelLeavesTheFileAndOkSavesTheSelection) {
    Pages p("ProfileEditor");
    p.WriteProfile("Good", "words");
    Boxes boxes;
    ProfEditDlg = CreateForm<TProfEditDlg>(nullptr);
    p.OpenBackupPage();
    p.ClickProfile(p.F->AvailableProfilesListBox, "Good");
    p.ClickButton(p.F->SelProNextButton);
    const String before = Bytes(p.Path("Good.bup"));
    const String folder = p.PF;
    String caption;
    for (WORD key : {VK_ESCAPE, VK_RETURN}) {
        guitest::RunSteps({
            guitest::WaitFor([] { return ProfEditDlg->Visible(); }),
            guitest::Do([&] {
                caption = ProfEditDlg->Caption();
                // The program folder's own files: one of them becomes a single file.
                ProfEditDlg->GetProfile()->GetFiles().Add(folder + "\\Good.bup");
                guitest::PostKey(ProfEditDlg->mApplyButton->Handle(), key);
            }),
        });
        p.ClickButton(p.F->EditProfileButton);
        guitest::PumpUntil([] { return !ProfEditDlg->Visible(); }, 5000);
        Pages::Pump();
        if (key == VK_ESCAPE) {
            EXPECT_EQ(Bytes(p.Path("Good.bup")), before);
        }
    }
    EXPECT_EQ(caption, "Editing Profile 'Good'");

    // The summary of the saved profile opens the summary dialog on it.
    SummaryDlg = CreateForm<TSummaryDlg>(nullptr);
    p.ClickButton(p.F->BUSelectProfileButton);
    bool summaryShown = false;
    guitest::RunSteps({
        guitest::WaitFor([] { return SummaryDlg->Visible(); }),
        guitest::Do([&] {
            summaryShown = true;
            guitest::PostClickMiddle(SummaryDlg->BitBtn1->Handle());
        }),
        guitest::WaitFor([] { return !SummaryDlg->Visible(); }),
    });
    p.ClickButton(p.F->BUSummaryButton);
    guitest::PumpUntil([] { return !SummaryDlg->Visible(); }, 5000);
    if (SummaryDlg->Visible()) SummaryDlg->SetModalResult(mrCancel);
    Pages::Pump();
    EXPECT_TRUE(summaryShown);
    SummaryDlg->Free();
    SummaryDlg = nullptr;
    CBuProfile saved;
    ASSERT_TRUE(saved.LoadFromFile(p.Path("Good.bup")));
    EXPECT_GE(saved.GetFiles().IndexOf(folder + "\\Good.bup"), 0);
    EXPECT_EQ(saved.GetDescription(), "words");

    // At the end of the Windows session the editor leaves without a box; at a plain end it
    // says goodbye.
    boxes.Shown.clear();
    SendMessageA(ProfEditDlg->Handle(), WM_QUERYENDSESSION, 0, 0);
    SendMessageA(ProfEditDlg->Handle(), WM_ENDSESSION, TRUE, 0);
    ProfEditDlg->Free();
    EXPECT_TRUE(boxes.Shown.empty());
    ProfEditDlg = CreateForm<TProfEditDlg>(nullptr);
    // A session end that was called off changes nothing.
    SendMessageA(ProfEditDlg->Handle(), WM_QUERYENDSESSION, 0, 0);
    SendMessageA(ProfEditDlg->Handle(), WM_ENDSESSION, FALSE, 0);
    ProfEditDlg->Free();
    ProfEditDlg = nullptr;
    EXPECT_EQ(boxes.Shown, std::vector<String>{"Goodbye"});
}

TEST(ProfilePages, ANewNameHasNoFileUntilItsFirstSave) {
    Pages p("ProfileNew");
    Boxes boxes;
    p.OpenBackupPage();
    auto newNameDialog = [] { return dynamic_cast<TNewProfileDlg*>(guitest::AnsweringForm()); };
    guitest::RunSteps({
        guitest::WaitFor([&] { return newNameDialog() && newNameDialog()->Visible(); }),
        guitest::Do([&] {
            TNewProfileDlg* d = newNameDialog();
            d->Edit1->SetFocus();
            harness::Type(d->Edit1, "Fresh");
        }),
        guitest::Do([&] { guitest::PostKey(newNameDialog()->Edit1->Handle(), VK_RETURN); }),
    });
    p.ClickButton(p.F->BUNewProfileButton);
    guitest::PumpUntil([&] { return !newNameDialog(); }, 5000);
    EXPECT_EQ(p.F->CurrentProfileBox->Text(), "Fresh");
    EXPECT_TRUE(p.F->SelProNextButton->Enabled());
    EXPECT_EQ(p.F->FSettings->CurrentProfile, "Fresh");
    EXPECT_FALSE(Exists(p.Path("Fresh.bup")));
    // The summary of a name without a file, and of an empty profile.
    p.ClickButton(p.F->BUSummaryButton);
    EXPECT_EQ(boxes.Shown, std::vector<String>{"The profile is empty"});
    p.ClickButton(p.F->SelProNextButton);
    p.F->ProfileDescriptionRichEdit->SetFocus();
    harness::Type(p.F->ProfileDescriptionRichEdit, "new");
    Pages::Pump();
    p.ClickButton(p.F->EditProOKButton);
    CBuProfile saved;
    ASSERT_TRUE(saved.LoadFromFile(p.Path("Fresh.bup")));
    EXPECT_EQ(saved.GetDescription(), "new");
    // Double-clicking an empty recent box changes nothing.
    p.ClickButton(p.F->BUSelectProfileButton);
    p.F->LastProfile2Box->SetText("");
    PostMessageA(p.F->LastProfile2Box->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    Pages::Pump();
    EXPECT_EQ(p.F->CurrentProfileBox->Text(), "Fresh");
}

}  // namespace
