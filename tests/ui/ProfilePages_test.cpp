// The profile pages of the main window over a program folder of their own: the preview of a
// chosen name, Next, the description's Save, the editor's OK and Cancel and a new name.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>

#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/backup.h"
#include "platform/FileSearch.h"
#include "tests/support/FileHolder.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/TempDir.h"
#include "sessions/UpdateProfiles.h"
#include "tests/ui/DialogDriver.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/NewProfileDlg.h"
#include "ui/RecoveryDlg.h"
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

// A dialog the main window reaches through its global, made for one test and freed before the
// window it serves.
template <class T>
struct TOwnDialog {
    explicit TOwnDialog(T*& global) : Global(global) { Global = CreateForm<T>(Application); }
    ~TOwnDialog() {
        Global->Free();
        Global = nullptr;
    }
    T*& Global;
};

// The main window on its backup profile page, over a fresh program folder; `stored` adds to
// what the registry holds at the start.
struct Pages {
    explicit Pages(const char* name, const std::function<void(GlobalVariables&)>& stored = nullptr)
        : W(name, [&stored](GlobalVariables& g) {
              StoredReady(g);
              if (stored) stored(g);
          }) {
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
        guitest::PostClickOnLine(list->Handle(), i);
        Pump();
    }
    void ClickButton(TControl* c) {
        harness::Click(c);
        Pump();
    }
    static void Pump() { guitest::PumpUntil([] { return false; }, 150); }
    // Clicks a profile in the list and "Go To Next Step", as the user chooses a backup profile.
    void ChooseProfile(const String& name) {
        ClickProfile(F->AvailableProfilesListBox, name);
        ClickButton(F->SelProNextButton);
    }
    // The recovery guide's profile page, reached as the user does: no encryption, Next.
    void OpenRecoveryPage() {
        ClickButton(F->RecoverSpeedButton);
        ASSERT_EQ(F->ActionPageControl->ActivePage(), F->RecoverEncryptionPage);
        ClickButton(F->RecoverNoneRadioButton);
        ClickButton(F->RecEncNextButton);
        ASSERT_EQ(F->ActionPageControl->ActivePage(), F->RecoverSelectProfilePage);
    }
    static std::vector<String> Texts(std::initializer_list<TEdit*> boxes) {
        std::vector<String> v;
        for (TEdit* b : boxes) v.push_back(b->Text());
        return v;
    }
    std::vector<String> BackupRecent() const {
        return Texts({F->LastProfile0Box, F->LastProfile1Box, F->LastProfile2Box});
    }
    std::vector<String> RecoveryRecent() const {
        return Texts({F->RecLastProfile0Box, F->RecLastProfile1Box, F->RecLastProfile2Box});
    }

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

    // Back on the profile page another name is clicked: the edit step waits for Next; with the
    // loaded name clicked again it opens on that profile.
    p.ClickButton(p.F->BUSelectProfileButton);
    p.ClickProfile(p.F->AvailableProfilesListBox, "Other");
    EXPECT_FALSE(p.F->BUEditProfileButton->Enabled());
    p.ClickProfile(p.F->AvailableProfilesListBox, "Good");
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

// Names that cannot be profiles: they would lead out of the folder, name a device, lose their
// blank or dot at either end to the file system or the server, or, like "my docs", fail the
// page's character check while the file could exist.
const char* const kUnsafeNames[] = {"..\\x_", "a\\b_", "CON.x", " x_", "x_.", "my docs"};

// A typed name that cannot be a file name is no profile: nothing previewed, Next does nothing even
// when the step gates have enabled it, no file anywhere.
TEST(ProfilePages, TypedNamesThatCannotBeFileNamesAreNoProfiles) {
    Pages p("ProfileUnsafeTyped");
    p.WriteProfile("Good", "words");
    Boxes boxes;
    p.OpenBackupPage();
    p.ChooseProfile("Good");
    p.ClickButton(p.F->BUSelectProfileButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->SelectProfilePage);
    const std::vector<String> recent = p.BackupRecent();
    for (const char* name : kUnsafeNames) {
        SCOPED_TRACE(name);
        guitest::TypeOver(p.F->CurrentProfileBox, name);
        Pages::Pump();
        ASSERT_EQ(p.F->CurrentProfileBox->Text(), name);
        EXPECT_FALSE(p.F->SelProNextButton->Enabled());
        EXPECT_EQ(p.F->BUDisplayRichEdit->Text(), "");
        p.ClickButton(p.F->BUSummaryButton);
        // Any saved settings page runs the gates, which open Next for the current profile.
        p.F->UpdateStepAvailability();
        ASSERT_TRUE(p.F->SelProNextButton->Enabled());
        p.ClickButton(p.F->SelProNextButton);
        EXPECT_EQ(p.F->ActionPageControl->ActivePage(), p.F->SelectProfilePage);
        EXPECT_EQ(p.F->FSettings->CurrentProfile, "Good");
        EXPECT_EQ(p.BackupRecent(), recent);
    }
    EXPECT_TRUE(boxes.Shown.empty());
    // The edit page saves the loaded profile only.
    p.ClickButton(p.F->BUEditProfileButton);
    p.F->ProfileDescriptionRichEdit->SetFocus();
    harness::Type(p.F->ProfileDescriptionRichEdit, "more ");
    Pages::Pump();
    p.ClickButton(p.F->EditProOKButton);
    EXPECT_TRUE(boxes.Shown.empty());
    std::vector<String> files;
    TSearchRec sr;
    for (int r = FindFirst(p.Path("*"), faAnyFile, sr); r == 0; r = FindNext(sr))
        if (sr.Name != "." && sr.Name != "..") files.push_back(sr.Name);
    FindClose(sr);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<String>{"Good.bup", "marker.txt"}));
    EXPECT_FALSE(Exists(p.Path("..\\x_.bup")));
}

// Such a name held by the registry as a recent profile or a schedule row, with a file of that
// name where one can exist, is no profile on any page.
TEST(ProfilePages, StoredNamesThatCannotBeFileNamesAreNoProfiles) {
    for (const char* name : kUnsafeNames) {
        SCOPED_TRACE(name);
        Pages p("ProfileUnsafeStored", [name](GlobalVariables& g) {
            g.RecentProfiles[0] = name;
            g.RecentProfiles[1] = "Good";
            g.SessionProfile[0] = name;
            g.SessionProfile[1] = "Good";
        });
        p.WriteProfile("Good", "words");
        if (String(name).find_first_of("\\:") == String::npos && String(name) != "CON.x")
            p.Dir.Write(String(name) + ".bup", Bytes(p.Path("Good.bup")));
        p.OpenBackupPage();
        EXPECT_EQ(p.F->AvailableProfilesListBox->Count(), 1);
        EXPECT_EQ(p.BackupRecent(), (std::vector<String>{"Good", "", ""}));
        p.OpenRecoveryPage();
        EXPECT_EQ(p.F->RecProfilesListBox->Count(), 1);
        EXPECT_EQ(p.RecoveryRecent(), (std::vector<String>{"Good", "", ""}));
        p.ClickButton(p.F->AutomaticSpeedButton);
        ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->AutoSchedulePage);
        EXPECT_EQ(p.F->ABSProfile[0]->ItemIndex(), -1);
        EXPECT_EQ(p.F->ABSProfile[0]->Count(), 1);
        ASSERT_GE(p.F->ABSProfile[1]->ItemIndex(), 0);
        EXPECT_EQ(p.F->ABSProfile[1]->Item(p.F->ABSProfile[1]->ItemIndex()), "Good");
    }
}

// A profile file whose own name holds a "~" is a profile on every page, its stored names kept;
// the short alias the system gives another profile's file is no name: typed, it previews nothing
// and Next goes nowhere; as a new name it is refused. A "~" name that opens no file is a new
// profile, listed once saved.
TEST(ProfilePages, AShortAliasIsNoNameButATildeInAFilesOwnNameIs) {
    Pages p("ProfileTilde", [](GlobalVariables& g) {
        g.RecentProfiles[0] = "My_Docs~2";
        g.SessionProfile[0] = "My_Docs~2";
    });
    p.WriteProfile("My_Docs~2", "words with a tilde");
    p.WriteProfile("lo_profile", "another profile");
    const String alias = ShortStem(p.Path("lo_profile.bup"));
    ASSERT_FALSE(SameText(alias, "lo_profile")) << "no short name here";
    const String other = Bytes(p.Path("lo_profile.bup"));
    Boxes boxes;
    p.OpenBackupPage();
    EXPECT_EQ(p.BackupRecent(), (std::vector<String>{"My_Docs~2", "", ""}));
    p.ChooseProfile("My_Docs~2");
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
    EXPECT_EQ(p.F->ProfileDescriptionRichEdit->Text(), "words with a tilde");
    p.ClickButton(p.F->BUSelectProfileButton);

    guitest::TypeOver(p.F->CurrentProfileBox, alias);
    Pages::Pump();
    EXPECT_FALSE(p.F->SelProNextButton->Enabled()) << alias;
    EXPECT_EQ(p.F->BUDisplayRichEdit->Text(), "");
    p.F->UpdateStepAvailability();  // the gates open Next for the current profile
    ASSERT_TRUE(p.F->SelProNextButton->Enabled());
    p.ClickButton(p.F->SelProNextButton);
    EXPECT_EQ(p.F->ActionPageControl->ActivePage(), p.F->SelectProfilePage);
    EXPECT_EQ(p.F->FSettings->CurrentProfile, "My_Docs~2");

    auto newNameDialog = [] { return dynamic_cast<TNewProfileDlg*>(guitest::AnsweringForm()); };
    auto typeAndEnter = [&](const String& name) {
        return guitest::Do([&, name] {
            harness::Type(newNameDialog()->Edit1, name);
            guitest::PostKey(newNameDialog()->Edit1->Handle(), VK_RETURN);
        });
    };
    guitest::RunSteps({
        guitest::WaitFor([&] { return newNameDialog() && newNameDialog()->Visible(); }),
        typeAndEnter(alias),
        guitest::WaitFor([&] { return boxes.Shown.size() == 1 && newNameDialog()->Edit1->Text().empty(); }),
        typeAndEnter("NEW_P~1"),
    });
    p.ClickButton(p.F->BUNewProfileButton);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !newNameDialog(); }, 5000));
    EXPECT_EQ(boxes.Shown, std::vector<String>{"Sorry, that's an invalid profile name!"});
    EXPECT_EQ(p.F->FSettings->CurrentProfile, "NEW_P~1");
    p.ClickButton(p.F->SelProNextButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
    p.F->ProfileDescriptionRichEdit->SetFocus();
    harness::Type(p.F->ProfileDescriptionRichEdit, "new");
    Pages::Pump();
    p.ClickButton(p.F->EditProOKButton);
    p.ClickButton(p.F->BUSelectProfileButton);
    EXPECT_GE(p.F->AvailableProfilesListBox->IndexOf("NEW_P~1"), 0);
    EXPECT_EQ(Bytes(p.Path("lo_profile.bup")), other) << "the alias never reached the other profile's file";

    p.OpenRecoveryPage();
    p.ClickProfile(p.F->RecProfilesListBox, "My_Docs~2");
    EXPECT_EQ(p.F->FSettings->RecoveryProfile, "My_Docs~2");
    EXPECT_EQ(p.F->RecoverDisplayRichEdit->Text(), "words with a tilde");
    p.ClickButton(p.F->AutomaticSpeedButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->AutoSchedulePage);
    ASSERT_GE(p.F->ABSProfile[0]->ItemIndex(), 0);
    EXPECT_EQ(p.F->ABSProfile[0]->Item(p.F->ABSProfile[0]->ItemIndex()), "My_Docs~2");
    EXPECT_EQ(boxes.Shown, std::vector<String>{"Sorry, that's an invalid profile name!"});
}

// Text the program puts into the description never enters the edit state: after a new name the
// user still moves freely, by the mode buttons and the guide's steps.
TEST(ProfilePages, ANewNameLeavesTheNavigationFree) {
    Pages p("ProfileNewFree");
    p.WriteProfile("Good", "first words");
    Boxes boxes;
    p.OpenBackupPage();
    p.ChooseProfile("Good");
    ASSERT_EQ(p.F->ProfileDescriptionRichEdit->Text(), "first words");
    p.ClickButton(p.F->BUSelectProfileButton);
    auto newNameDialog = [] { return dynamic_cast<TNewProfileDlg*>(guitest::AnsweringForm()); };
    guitest::RunSteps({
        guitest::WaitFor([&] { return newNameDialog() && newNameDialog()->Visible(); }),
        guitest::Do([&] { harness::Type(newNameDialog()->Edit1, "Fresh"); }),
        guitest::Do([&] { guitest::PostKey(newNameDialog()->Edit1->Handle(), VK_RETURN); }),
    });
    p.ClickButton(p.F->BUNewProfileButton);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !newNameDialog(); }, 5000));
    Pages::Pump();
    EXPECT_EQ(p.F->CurrentProfileBox->Text(), "Fresh");
    EXPECT_EQ(p.F->ProfileDescriptionRichEdit->Text(), "");
    EXPECT_FALSE(p.F->AnyPageInEditMode());
    EXPECT_TRUE(p.F->EditProfileButton->Enabled());
    p.ClickButton(p.F->BUEditProfileButton);
    EXPECT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
    EXPECT_TRUE(p.F->EditProNextButton->Visible());
    p.ClickButton(p.F->RecoverSpeedButton);
    EXPECT_EQ(p.F->GuidePageControl->ActivePage(), p.F->RecoverTabSheet);
    EXPECT_TRUE(boxes.Shown.empty());
}

// The steps past the profile page act on the loaded profile: while the page names another,
// they stay closed, until Next loads the named one, whose own spelling it takes.
TEST(ProfilePages, StepsPastTheChoiceWaitUntilNextLoadsTheNamedProfile) {
    Pages p("ProfileStepsWait");
    p.WriteProfile("Alpha", "words of Alpha");
    p.WriteProfile("Beta", "words of Beta");
    Boxes boxes;
    ProfEditDlg = CreateForm<TProfEditDlg>(nullptr);
    p.OpenBackupPage();
    p.ChooseProfile("Alpha");
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
    p.ClickButton(p.F->BUSelectProfileButton);
    auto stepsOpen = [&] { return p.F->BUEditProfileButton->Enabled() && p.F->BUStartBackupButton->Enabled(); };
    EXPECT_TRUE(stepsOpen());

    p.ClickProfile(p.F->AvailableProfilesListBox, "Beta");
    EXPECT_EQ(p.F->BUDisplayRichEdit->Text(), "words of Beta");
    EXPECT_FALSE(p.F->BUEditProfileButton->Enabled());
    EXPECT_FALSE(p.F->BUStartBackupButton->Enabled());
    EXPECT_TRUE(p.F->SelProNextButton->Enabled());
    p.ClickProfile(p.F->AvailableProfilesListBox, "Alpha");
    EXPECT_TRUE(stepsOpen()) << "the box names the loaded profile again";
    // A name the rule refuses, and the loaded one in another spelling, close them too.
    for (const char* typed : {"a..b", "beta"}) {
        guitest::TypeOver(p.F->CurrentProfileBox, typed);
        Pages::Pump();
        EXPECT_FALSE(stepsOpen()) << typed;
    }

    // Next loads Beta under its own spelling: the edit page, the editor, the recent list and
    // the run all name it.
    p.ClickButton(p.F->SelProNextButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
    EXPECT_EQ(p.F->FSettings->CurrentProfile, "Beta");
    EXPECT_EQ(p.F->CurrentProfileBox->Text(), "Beta");
    EXPECT_EQ(p.F->ProfileDescriptionRichEdit->Text(), "words of Beta");
    EXPECT_EQ(p.BackupRecent(), (std::vector<String>{"Alpha", "", ""}));
    EXPECT_TRUE(stepsOpen());
    String caption;
    guitest::RunSteps({
        guitest::WaitFor([] { return ProfEditDlg->Visible(); }),
        guitest::Do([&] {
            caption = ProfEditDlg->Caption();
            guitest::PostKey(ProfEditDlg->mApplyButton->Handle(), VK_ESCAPE);
        }),
    });
    p.ClickButton(p.F->EditProfileButton);
    guitest::PumpUntil([] { return !ProfEditDlg->Visible(); }, 5000);
    EXPECT_EQ(caption, "Editing Profile 'Beta'");
    EXPECT_TRUE(boxes.Shown.empty());
    ProfEditDlg->Free();  // which says goodbye
    ProfEditDlg = nullptr;
}

// The same for the recovery guide: a profile whose preview failed leaves the page naming it
// while the recovery still holds the one before; the file choice waits.
TEST(ProfilePages, RecoveryFilesWaitForTheProfileThePageNames) {
    Pages p("ProfileRecoveryWait");
    p.WriteProfile("Alpha", "words of Alpha");
    p.WriteProfile("Beta", "words of Beta");
    Boxes boxes;
    p.OpenRecoveryPage();
    p.ClickProfile(p.F->RecProfilesListBox, "Alpha");
    EXPECT_EQ(p.F->FSettings->RecoveryProfile, "Alpha");
    EXPECT_TRUE(p.F->RecoverSelectFilesButton->Enabled());
    {
        Holder held(p.Path("Beta.bup"));
        p.ClickProfile(p.F->RecProfilesListBox, "Beta");
    }
    EXPECT_EQ(boxes.Shown, std::vector<String>{"Unable to open profile Beta"});
    EXPECT_EQ(p.F->RecCurrentProfileBox->Text(), "Beta");
    EXPECT_EQ(p.F->FSettings->RecoveryProfile, "Alpha");
    EXPECT_FALSE(p.F->RecoverSelectFilesButton->Enabled());
    EXPECT_FALSE(p.F->RecoverStartRecoveryButton->Enabled());
    p.ClickProfile(p.F->RecProfilesListBox, "Alpha");
    EXPECT_TRUE(p.F->RecoverSelectFilesButton->Enabled());
    p.ClickProfile(p.F->RecProfilesListBox, "Beta");
    EXPECT_EQ(p.F->FSettings->RecoveryProfile, "Beta");
    EXPECT_TRUE(p.F->RecoverSelectFilesButton->Enabled());
}

// "Last three profiles used for backup." begins with the profile chosen for backup; a double
// click on a box chooses that profile.
TEST(ProfilePages, RecoveryPageListsTheProfilesUsedForBackup) {
    Pages p("ProfileRecentRecovery", [](GlobalVariables& g) { g.RecentProfiles[0] = "Docs"; });
    p.WriteProfile("Docs", "the documents");
    p.WriteProfile("Other", "the rest");
    const struct {
        const char* chosen;
        std::vector<String> backupBefore;  // the backup page's boxes before Next
        std::vector<String> recovery;
    } steps[] = {
        {"Docs", {"Docs", "", ""}, {"Docs", "", ""}},
        {"Other", {"", "", ""}, {"Other", "Docs", ""}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.chosen);
        p.ClickButton(p.F->BackupSpeedButton);
        ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->SelectProfilePage);
        EXPECT_EQ(p.BackupRecent(), s.backupBefore);
        p.ChooseProfile(s.chosen);
        p.OpenRecoveryPage();
        EXPECT_EQ(p.RecoveryRecent(), s.recovery);
    }
    guitest::PostDoubleClick(p.F->RecLastProfile1Box->Handle(), 5, 5);
    Pages::Pump();
    EXPECT_EQ(p.F->RecCurrentProfileBox->Text(), "Docs");
    EXPECT_EQ(p.F->RecoverDisplayRichEdit->Text(), "the documents");
    EXPECT_TRUE(p.F->RecSelProNextButton->Enabled());
}

// The download merged a newer copy into the recovery guide's profile: the versions chosen from
// the old copy are forgotten and the guide holds the merged file, so that no later run saves
// the old copy over it.
TEST(ProfilePages, DownloadForgetsTheRecoveryChoiceAndReadsTheProfileAgain) {
    Pages p("DownloadRereads");
    const TOwnDialog<TRecoveryDlg> selector(RecoveryDlg);  // the File Selector's
    auto save = [&](std::initializer_list<const char*> tags) {
        CBuProfile work;
        work.GetFiles().Add(p.Path("marker.txt"));
        for (const char* tag : tags) {
            CBuFile v(p.Path("marker.txt"), 100, 24);
            v.SetVersion(tag);
            work.AddToHistory(v);
        }
        ASSERT_TRUE(work.SaveToFile(p.Path("Work.bup"), p.F->FFilterList));
    };
    save({"20260101120000000"});
    guitest::HookScope hook([&](const TMessageRequest& r) -> int32_t {
        if (r.Kind == TMessageRequest::mkMessageBox) {
            ADD_FAILURE() << "unexpected box: " << r.Text;
            return mrOk;
        }
        if (auto* dlg = dynamic_cast<TRecoveryDlg*>(r.Form)) {
            dlg->GetSelection()->AddCopy(*dlg->FHistory->GetAt(0), false);
            return mrOk;
        }
        if (dynamic_cast<TUpdateProfilesDlg*>(r.Form)) {
            save({"20260101120000000", "20260201120000000"});  // what the merge writes
            return mrOk;
        }
        return mrNone;
    });
    p.OpenRecoveryPage();
    p.ClickProfile(p.F->RecProfilesListBox, "Work");
    p.ClickButton(p.F->RecSelProNextButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->RecoverSelectFilesPage);
    p.ClickButton(p.F->SelectRecoverFilesButton);
    ASSERT_TRUE(p.F->RecoverNowButton->Enabled()) << "one version chosen";
    ASSERT_EQ(1, p.F->FRecoveryProfile.GetHistory().GetCount());

    p.ClickButton(p.F->RecSelLastButton);
    ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->RecoverSelectProfilePage);
    p.ClickButton(p.F->ServerProfileButton);
    EXPECT_FALSE(p.F->RecoverNowButton->Enabled());
    EXPECT_EQ(0, p.F->FRecoverySelection->GetCount());
    EXPECT_FALSE(p.F->FSettings->RecoveryFilesChosen);
    EXPECT_EQ(2, p.F->FRecoveryProfile.GetHistory().GetCount()) << "the merged file, read again";
    EXPECT_EQ("Work", p.F->RecCurrentProfileBox->Text());
}

// A profile whose copy of a filter differs from the master's: the question comes when the
// profile is chosen, answered through its own window, and that one answer settles it also at
// "Go To Next Step" and on the recovery guide's profile page and File Selector, where the
// profile is read again.
TEST(ProfilePages, OneAnswerToTheFilterQuestionHoldsWhereverTheProfileIsReadAgain) {
    const struct {
        const char* answer;
        bool profileFilterWins;  // "Update Profile Filter", the default button, by Enter
        const char* masks;       // of the profile's copy after Next and of the master list
    } cases[] = {
        {"Update Profile Filter", true, "*.mp3; *.wav; "},
        {"Update Master Filter", false, "*.mp3; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Pages p("FilterAnsweredOnce");
        const TOwnDialog<TSynchronizeFilterDlg> question(SynchronizeFilterDlg);
        const TOwnDialog<TRecoveryDlg> selector(RecoveryDlg);
        p.F->FFilterList.Clear();
        auto* music = new CBuFilt("Music");
        music->GetMaskList().Add("*.mp3");
        music->GetMaskList().Add("*.wav");
        p.F->FFilterList.Add(music);
        {
            // The file holds a copy of the filter as another computer's master list had it.
            CBuFiltList elsewhere;
            auto* old = new CBuFilt("Music");
            old->GetMaskList().Add("*.mp3");
            elsewhere.Add(old);
            CBuProfile tunes;
            tunes.GetDirs().AddPath(p.Path("music"), true)->AddFilterName("Music");
            CBuFile v(p.Path("marker.txt"), 100, 24);
            v.SetVersion("20260101120000000");
            tunes.AddToHistory(v);
            ASSERT_TRUE(tunes.SaveToFile(p.Path("Tunes.bup"), elsewhere));
        }
        int asked = 0;
        SynchronizeFilterDlg->OnShow = [&](TObject*) {
            ++asked;
            dialogdriver::Script(SynchronizeFilterDlg, {[&] {
                                     if (c.profileFilterWins)
                                         dialogdriver::Key(VK_RETURN);
                                     else
                                         guitest::Click(SynchronizeFilterDlg->Button1);
                                 }});
        };
        guitest::HookScope hook([&](const TMessageRequest& r) -> int32_t {
            if (r.Kind == TMessageRequest::mkMessageBox) {
                ADD_FAILURE() << "unexpected box: " << r.Text;
                return mrOk;
            }
            if (dynamic_cast<TRecoveryDlg*>(r.Form)) return mrCancel;
            return mrNone;  // the filter question is answered in its own window
        });
        auto answered = [&] { return asked > 0 && !SynchronizeFilterDlg->Modal(); };

        p.OpenBackupPage();
        p.ClickProfile(p.F->AvailableProfilesListBox, "Tunes");
        ASSERT_TRUE(guitest::PumpUntil(answered, 20000));
        EXPECT_EQ(asked, 1);
        p.ClickButton(p.F->SelProNextButton);
        ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->EditProfilePage);
        EXPECT_EQ(asked, 1) << "asked again at Next";
        ASSERT_NE(p.F->FCurrentProfile->GetFilters().Find("Music"), nullptr);
        EXPECT_EQ(p.F->FCurrentProfile->GetFilters().Find("Music")->GetMaskList().ToText(), c.masks);
        EXPECT_EQ(p.F->FFilterList.Find("Music")->GetMaskList().ToText(), c.masks);

        p.OpenRecoveryPage();
        p.ClickProfile(p.F->RecProfilesListBox, "Tunes");
        p.ClickButton(p.F->RecSelProNextButton);
        ASSERT_EQ(p.F->ActionPageControl->ActivePage(), p.F->RecoverSelectFilesPage);
        p.ClickButton(p.F->SelectRecoverFilesButton);
        EXPECT_EQ(asked, 1) << "asked again on the recovery guide";
        SynchronizeFilterDlg->OnShow = nullptr;
    }
}

}  // namespace
