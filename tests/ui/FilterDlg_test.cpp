// The filter dialog and the two name dialogs over mask.list and filt.list beside the program.
// FilterDlg_test.py runs each case from a program folder of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <fstream>
#include <memory>

#include "model/Miscunit.h"
#include "model/backup.h"
#include "tests/support/FileHolder.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TempDir.h"
#include "ui/CreateFilterDlg.h"
#include "ui/CreateMaskDlg.h"
#include "ui/FilterDlg.h"
#include "ui/ProfileEditDlg.h"

namespace {

// Writes the two master lists as the program would.
void Store(const std::vector<std::pair<String, std::vector<String>>>& filters, const std::vector<String>& masks) {
    // Store builds the filter list with FindOrAdd, one entry per name, and puts each mask into
    // that filter's own list; the master mask list is built apart, so a mask can sit in a filter
    // without being in the master list.
    CBuFiltList f;
    for (const auto& [name, ms] : filters) {
        CBuFilt* filt = f.FindOrAdd(name);
        for (const String& m : ms) filt->GetMaskList().Add(m);
    }
    CBuMaskList m;
    for (const String& s : masks) m.Add(s);
    // An ASSERT in a helper returns only from Store: a failed write is recorded as fatal, but the
    // calling test goes on.
    ASSERT_TRUE(SaveObjectToFile(GetFilterListPath(), f));
    ASSERT_TRUE(SaveObjectToFile(GetMaskListPath(), m));
}

// A folder has attributes too, so this is also true where a folder stands in a list file's place.
bool Exists(const String& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Mask texts in list order, so comparing them with a vector also checks the order.
std::vector<String> Masks(const CBuMaskList& l) {
    std::vector<String> out;
    for (int32_t i = 0; i < l.GetCount(); ++i) out.push_back(l.GetAt(i)->GetMask());
    return out;
}

// The texts of the checked lines in list-box order, which is how a selected filter's masks show.
std::vector<String> Checked(const TFilterDlg& d) {
    std::vector<String> out;
    for (int i = 0; i < d.mMaskListBox->Count(); ++i)
        if (d.mMaskListBox->Checked(i)) out.push_back(d.mMaskListBox->Item(i));
    return out;
}

// Answers message boxes from a queue (OK when empty) and the name dialogs with a text.
struct Answers {
    // While Scope lives, each request is answered here. A form request gets mrNone unless it is a
    // name-entry dialog; such a dialog gets the front of Names (an empty text when Names is empty)
    // and always mrOk. Any other kind also gets mrNone.
    Answers()
        : Scope([this](const TMessageRequest& r) -> int32_t {
              if (r.Kind == TMessageRequest::mkForm) {
                  auto* entry = dynamic_cast<TNameEntryDlg*>(r.Form);
                  if (!entry) return mrNone;
                  entry->Edit1->SetText(Names.empty() ? String() : Names.front());
                  if (!Names.empty()) Names.pop_front();
                  return mrOk;
              }
              if (r.Kind != TMessageRequest::mkMessageBox) return mrNone;
              // Every box is recorded before it is answered, even when the reply queue is empty
              // and OK is returned.
              Shown.push_back(r.Text);
              if (Replies.empty()) return mrOk;
              const int32_t a = Replies.front();
              Replies.pop_front();
              return a;
          }) {}
    std::deque<String> Names;
    std::deque<int32_t> Replies;
    std::vector<String> Shown;
    // Members are built in the order they are declared, so Scope comes last: the queues exist
    // before the hook can call the lambda, and they are destroyed only after Scope is.
    guitest::HookScope Scope;
};

class FilterDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Both list files are removed before each test, so Open shows the defaults unless the test
        // wrote them first with Store.
        DeleteFileA(GetMaskListPath().c_str());
        DeleteFileA(GetFilterListPath().c_str());
        FilterDlg = CreateForm<TFilterDlg>(nullptr);
    }
    void TearDown() override {
        FilterDlg->Free();
        FilterDlg = nullptr;
    }
    TFilterDlg* Open() {
        // FormShow is called without showing the window, so the lists are loaded as on a real
        // show; calling Open again reloads them from the files.
        FilterDlg->FormShow(nullptr);
        return FilterDlg;
    }
    void Select(const String& filter) {
        TListItem* item = FilterDlg->mFiltListBox->FindCaption(filter);
        // As in Store, a failed ASSERT here returns only from Select.
        ASSERT_NE(nullptr, item) << filter;
        item->SetSelected(true);
    }
};

}  // namespace

TEST_F(FilterDialog, BothFilesMissingGiveTheDefaults) {
    TFilterDlg* d = Open();
    // With neither file present, the defaults are one filter, "All files", and one mask, "*.*".
    ASSERT_EQ(1, d->mFiltListBox->Count());
    EXPECT_EQ("All files", d->mFiltListBox->Item(0)->Caption());
    ASSERT_EQ(1, d->mMaskListBox->Count());
    EXPECT_EQ("*.*", d->mMaskListBox->Item(0));
    EXPECT_TRUE(Checked(*d).empty()) << "no filter is selected after the show";
    Select("All files");
    EXPECT_EQ((std::vector<String>{"*.*"}), Checked(*d));
    EXPECT_EQ("Masks associated with All files", d->mMaskLabel->Caption());
}

TEST_F(FilterDialog, AMaskOnlyAFilterNamesIsListedAndChecked) {
    Store({{"Docs", {"*.doc", "*.txt"}}, {"Pictures", {"*.jpg"}}}, {"*.txt", "*.jpg"});
    TFilterDlg* d = Open();
    // The master list holds two masks, but Docs also names *.doc: 2 stored plus 1 named only by a
    // filter gives 3 lines.
    EXPECT_EQ(3, d->mMaskListBox->Count());
    Select("Docs");
    EXPECT_EQ((std::vector<String>{"*.doc", "*.txt"}), Checked(*d));
    Select("Pictures");
    EXPECT_EQ((std::vector<String>{"*.jpg"}), Checked(*d));
}

// Names as typed: an exact duplicate is refused, a case variant is a new filter, and names that
// would be paths (or nothing) are refused before anything is added.
TEST_F(FilterDialog, CreatingFiltersAndMasks) {
    Store({{"Docs", {"*.doc"}}}, {"*.doc", "*.txt"});
    TFilterDlg* d = Open();
    Select("Docs");
    Answers a;
    const struct {
        bool filter;
        const char* typed;
        const char* message;  // "" when added
    } cases[] = {
        {true, "Docs", "Docs already exists"},
        {true, "docs", ""},
        {true, "", "Invalid filter name!  A filter name cannot be empty or hold \\, /, : or .."},
        {true, "a\\b", "Invalid filter name!  A filter name cannot be empty or hold \\, /, : or .."},
        {true, "a/b", "Invalid filter name!  A filter name cannot be empty or hold \\, /, : or .."},
        {true, "c:x", "Invalid filter name!  A filter name cannot be empty or hold \\, /, : or .."},
        {true, "..", "Invalid filter name!  A filter name cannot be empty or hold \\, /, : or .."},
        {false, "*.txt", "*.txt already exists"},
        {false, "*.TXT", ""},
        {false, "..\\*.*", "Invalid mask!  A mask cannot be empty or hold \\, /, : or .."},
        {false, "", "Invalid mask!  A mask cannot be empty or hold \\, /, : or .."},
    };
    // The counts are taken once and raised only for cases that add. For example, "docs" takes the
    // filters from 1 to 2, and "*.TXT" takes the masks from 2 to 3.
    int filters = d->mFiltListBox->Count(), masks = d->mMaskListBox->Count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        a.Shown.clear();
        // Each case queues one name, which the name dialog opened by the click takes from the
        // front.
        a.Names.push_back(c.typed);
        if (c.filter)
            d->mCreateFilterButton->Click();
        else
            d->mCreateMaskButton->Click();
        // An empty expected message marks a case that adds.
        const bool added = *c.message == 0;
        EXPECT_EQ(added ? 0u : 1u, a.Shown.size());
        // The guard keeps index 0 from being read when the size check above has already failed.
        if (!added && !a.Shown.empty()) {
            EXPECT_EQ(c.message, a.Shown[0]);
        }
        if (c.filter) filters += added;
        if (!c.filter) masks += added;
        EXPECT_EQ(filters, d->mFiltListBox->Count());
        EXPECT_EQ(masks, d->mMaskListBox->Count());
    }
    // The new filter was selected: no mask is checked; the new mask belongs to no filter.
    EXPECT_EQ("docs", d->mFiltListBox->Selected()->Caption());
    EXPECT_TRUE(Checked(*d).empty());
    // The new filter starts with no masks, so the new mask "*.TXT" is in no filter.
    EXPECT_EQ(0, d->FFilterList.Find("docs")->GetMaskList().GetCount());
}

TEST_F(FilterDialog, DeletingNeedsOneLeftAndASelection) {
    // With no files there is one filter and one mask, so both deletions are refused before any
    // selection is checked.
    TFilterDlg* d = Open();
    Answers a;
    d->mDeleteFilterButton->Click();
    d->mDeleteMaskButton->Click();
    EXPECT_EQ((std::vector<String>{"There has to be at least one filter", "There has to be at least one mask"}),
              a.Shown);

    // Open reloads two filters and two masks with nothing selected, so both buttons ask for a
    // selection.
    Store({{"Docs", {"*.doc", "*.txt"}}, {"Text", {"*.txt"}}}, {"*.doc", "*.txt"});
    Open();
    a.Shown.clear();
    d->mDeleteFilterButton->Click();
    d->mDeleteMaskButton->Click();
    EXPECT_EQ((std::vector<String>{"You have to select a filter to delete first",
                                   "You have to select a mask to delete first"}),
              a.Shown);
    Select("Text");
    a.Shown.clear();
    // No keeps the filter; the Yes queued next lets the same click delete it.
    a.Replies = {mrNo};
    d->mDeleteFilterButton->Click();
    EXPECT_EQ((std::vector<String>{"Are you sure you want to delete filter Text?"}), a.Shown);
    EXPECT_EQ(2, d->mFiltListBox->Count()) << "No keeps it";
    a.Replies = {mrYes};
    d->mDeleteFilterButton->Click();
    EXPECT_EQ(1, d->mFiltListBox->Count());
    EXPECT_EQ(nullptr, d->FFilterList.Find("Text"));
}

// A deleted mask leaves every filter; after Save neither file names it. A filter without masks
// is stored as it is.
TEST_F(FilterDialog, SaveWritesWhatWasEdited) {
    Store({{"Docs", {"*.doc", "*.txt"}}, {"Text", {"*.txt"}}, {"Other", {"*.doc"}}}, {"*.doc", "*.txt"});
    TFilterDlg* d = Open();
    Answers a;
    // Deleting *.txt from the master list takes it out of Docs and Text as well, leaving one mask.
    d->mMaskListBox->SetSelected(d->mMaskListBox->IndexOf("*.txt"), true);
    a.Replies = {mrYes};
    d->mDeleteMaskButton->Click();
    EXPECT_EQ(1, d->mMaskListBox->Count());
    Select("Other");
    // The check is cleared, then the click handler is run as a user's click would run it, so Other
    // loses *.doc in memory.
    d->mMaskListBox->SetChecked(0, false);
    d->mMaskListBox->OnClick(d->mMaskListBox);
    EXPECT_EQ(0, d->FFilterList.Find("Other")->GetMaskList().GetCount());
    // The only reply was used by the delete question, so this save must show no box of its own.
    d->mApplyButtonClick(nullptr);
    EXPECT_TRUE(a.Shown.size() == 1) << "only the question";

    CBuMaskList masks;
    ASSERT_TRUE(LoadObjectFromFile(GetMaskListPath(), masks));
    EXPECT_EQ((std::vector<String>{"*.doc"}), Masks(masks));
    CBuFiltList filters;
    ASSERT_TRUE(LoadObjectFromFile(GetFilterListPath(), filters));
    // Text and Other have no masks left but are still stored: three filters.
    ASSERT_EQ(3, filters.GetCount());
    EXPECT_EQ((std::vector<String>{"*.doc"}), Masks(filters.Find("Docs")->GetMaskList()));
    EXPECT_TRUE(Masks(filters.Find("Text")->GetMaskList()).empty());
    EXPECT_TRUE(Masks(filters.Find("Other")->GetMaskList()).empty());
}

// As a user meets it: the dialog shown modally, a click on a mask's check box, Escape cancels
// (nothing written) and Enter saves.
TEST_F(FilterDialog, ChecksByMouseEscapeCancelsEnterSaves) {
    // The watchdog bounds the run if the modal loop never ends.
    guitest::StartWatchdog(120);
    Store({{"Docs", {"*.doc"}}}, {"*.doc", "*.txt"});
    std::ifstream before(GetFilterListPath().c_str(), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    before.close();
    // The same dialog is shown twice. Escape comes first, so the file still holds one mask for
    // Docs; then Enter saves the two.
    for (WORD key : {VK_ESCAPE, VK_RETURN}) {
        SCOPED_TRACE(key == VK_ESCAPE ? "Escape" : "Enter");
        TFilterDlg* d = FilterDlg;
        // The show handler loads as usual, then posts a press and release 6 pixels in from the
        // left edge of the *.txt line once Docs is selected.
        d->OnShow = [d](TObject* s) {
            d->FormShow(s);
            guitest::Later([d] {
                d->mFiltListBox->FindCaption("Docs")->SetSelected(true);
                const int txt = d->mMaskListBox->IndexOf("*.txt");
                RECT r;
                SendMessageA(d->mMaskListBox->Handle(), LB_GETITEMRECT, txt, reinterpret_cast<LPARAM>(&r));
                const LPARAM at = MAKELPARAM(r.left + 6, (r.top + r.bottom) / 2);
                PostMessageA(d->mMaskListBox->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
                PostMessageA(d->mMaskListBox->Handle(), WM_LBUTTONUP, 0, at);
            });
        };
        // Queued before ShowModal, so it runs inside the modal loop. It waits until Docs holds two
        // masks, so the key is posted only after the click was handled.
        guitest::Later([d, key] {
            guitest::PumpUntil([d] { return d->FFilterList.Find("Docs") &&
                                            d->FFilterList.Find("Docs")->GetMaskList().GetCount() == 2; });
            d->mFiltListBox->SetFocus();
            guitest::PostKey(d->mFiltListBox->Handle(), key);
        });
        const int result = d->ShowModal();
        EXPECT_EQ(key == VK_ESCAPE ? mrCancel : mrOk, result);
        // In memory the click counts both times. The file has 1 mask after Escape and 2 after
        // Enter; each show reloads from the file.
        EXPECT_EQ(2, d->FFilterList.Find("Docs")->GetMaskList().GetCount()) << "the click checked *.txt";
        CBuFiltList stored;
        ASSERT_TRUE(LoadObjectFromFile(GetFilterListPath(), stored));
        EXPECT_EQ(key == VK_ESCAPE ? 1 : 2, stored.Find("Docs")->GetMaskList().GetCount());
    }
    (void)original;
}

// A list that cannot be written keeps the dialog open with what was typed; the other file is
// left as it was.
TEST_F(FilterDialog, AFailedSaveKeepsTheDialogOpen) {
    Store({{"Docs", {"*.doc"}}}, {"*.doc"});
    DeleteFileA(GetMaskListPath().c_str());
    // A folder at the mask list's path makes that write fail.
    ASSERT_TRUE(CreateDirectoryA(GetMaskListPath().c_str(), nullptr)) << "a folder where the file should go";
    TFilterDlg* d = Open();
    Answers a;
    a.Names.push_back("New");
    d->mCreateFilterButton->Click();
    d->SetModalResult(mrOk);  // as the button of the OK kind does before its handler
    d->mApplyButtonClick(nullptr);
    // On a failed save the handler puts the modal result back to mrNone.
    EXPECT_EQ(mrNone, d->ModalResult()) << "stays open";
    ASSERT_EQ(1u, a.Shown.size());
    // find returns 0 when the message begins with this text; the path follows it.
    EXPECT_EQ(0u, a.Shown[0].find("Couldn't save the mask list to "));
    CBuFiltList stored;
    ASSERT_TRUE(LoadObjectFromFile(GetFilterListPath(), stored));
    // filt.list still holds only Docs: a failed mask write leaves the filter file unwritten.
    EXPECT_EQ(nullptr, stored.Find("New")) << "filt.list untouched";
    EXPECT_NE(nullptr, d->FFilterList.Find("New")) << "the edit is kept";
    // With the folder gone, the second save succeeds and adds no box, so Shown stays at one.
    RemoveDirectoryA(GetMaskListPath().c_str());
    d->mApplyButtonClick(nullptr);
    EXPECT_EQ(1u, a.Shown.size());
    ASSERT_TRUE(LoadObjectFromFile(GetFilterListPath(), stored));
    EXPECT_NE(nullptr, stored.Find("New"));
    EXPECT_TRUE(Exists(GetMaskListPath()));
}

// Another process holds filt.list while the dialog loads it (a scanner right after the editor
// wrote it): the dialog says so and shows the defaults, and "Save Changes" never writes them over
// the user's filters, also once the holder has let go. Keys go through the dialog's own loop.
TEST_F(FilterDialog, AListHeldWhileLoadingIsNeverSavedOver) {
    guitest::StartWatchdog(180);
    Store({{"Docs", {"*.doc"}}, {"Pictures", {"*.jpg"}}}, {"*.doc", "*.jpg"});
    // The bytes are kept so they can be compared exactly after the refused save.
    const String filters = ReadWholeFile(GetFilterListPath()), masks = ReadWholeFile(GetMaskListPath());
    Answers a;
    TFilterDlg* d = FilterDlg;
    d->OnShow = [&](TObject* s) {
        {
            // The holder exists only while FormShow loads and is released before any key is
            // posted, so the later save is refused even when no one holds the file.
            TFileHolder scanner(GetFilterListPath(), FILE_SHARE_READ);
            d->FormShow(s);
        }
        guitest::Later([&] {
            d->mFiltListBox->SetFocus();
            guitest::PostKey(d->mFiltListBox->Handle(), VK_RETURN);
            // Enter tries to save. The step waits for the second box, the refusal after the load
            // message, before Escape goes to the focused control.
            guitest::PumpUntil([&] { return a.Shown.size() == 2; });
            guitest::PostKey(guitest::FocusIn(d), VK_ESCAPE);
        });
    };
    EXPECT_EQ(mrCancel, d->ShowModal()) << "Save refused, the dialog stayed open for Cancel";
    EXPECT_EQ((std::vector<String>{"Couldn't read the filter list from " + GetFilterListPath() +
                                       ". It is left as it is; the defaults are used until it can be read.",
                                   "Couldn't save the filter list to " + GetFilterListPath() +
                                       ": the list there could not be read. Neither list was saved."}),
              a.Shown);
    // Byte for byte: the defaults shown by the dialog were never written.
    EXPECT_EQ(filters, ReadWholeFile(GetFilterListPath())) << "the user's filters are kept";
    EXPECT_EQ(masks, ReadWholeFile(GetMaskListPath()));
}

// The profile editor takes back what "Save Changes" wrote, also when another program holds
// filt.list straight after the write: its master list holds the user's filters, not the defaults.
TEST_F(FilterDialog, TheEditorKeepsWhatWasSavedWhenTheFileIsHeldAfterTheWrite) {
    guitest::StartWatchdog(180);
    CBuFiltList master;
    master.FindOrAdd("Docs")->GetMaskList().Add("*.doc");
    CBuProfile profile;
    Answers a;
    a.Names = {"Fresh"};
    TProfEditDlg* editor = CreateForm<TProfEditDlg>(nullptr);
    editor->SetProfile(&profile, &master, true);
    TFilterDlg* d = FilterDlg;
    std::unique_ptr<TFileHolder> scanner;
    // The Apply handler is wrapped: right after a successful save (modal result mrOk) filt.list is
    // held, so whatever reads it afterwards finds it held.
    d->mApplyButton->OnClick = [&](TObject* s) {
        d->mApplyButtonClick(s);
        if (d->ModalResult() == mrOk) scanner = std::make_unique<TFileHolder>(GetFilterListPath(), FILE_SHARE_READ);
    };
    d->OnShow = [&](TObject* s) {
        d->FormShow(s);
        guitest::Later([&] {
            // The name dialog takes "Fresh" from a.Names; Enter then saves through the wrapped
            // handler.
            d->mCreateFilterButton->Click();
            d->mFiltListBox->SetFocus();
            guitest::PostKey(d->mFiltListBox->Handle(), VK_RETURN);
        });
    };
    // The test relies on this click returning only after the dialog's modal loop has ended; the
    // ASSERT below checks that the save happened.
    editor->mFilterWizard->Click();
    ASSERT_NE(nullptr, scanner) << "saved with OK";
    // The file is released before the checks, so they cannot depend on it still being held.
    scanner.reset();
    EXPECT_TRUE(a.Shown.empty()) << (a.Shown.empty() ? String() : a.Shown[0]);
    EXPECT_FALSE(master.IsMasterUnread());
    ASSERT_EQ(2, master.GetCount());
    // Docs keeps exactly its one mask, in the "mask; " text form.
    EXPECT_EQ("*.doc; ", master.Find("Docs")->GetMaskList().ToText());
    EXPECT_NE(nullptr, master.Find("Fresh"));
    EXPECT_EQ(2, editor->mFiltListBox->Count()) << "the editor offers both";
    editor->Free();
}

// Whichever of the two files cannot take its new content, both keep what they held: the mask
// list written first is put back when the filter list fails after it.
TEST_F(FilterDialog, AFailedSaveLeavesBothFilesAsTheyWere) {
    const struct {
        bool maskFails;
        const char* message;
    } cases[] = {
        {true, "Couldn't save the mask list to "},
        {false, "Couldn't save the filter list to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case writes both files afresh, so it starts from the same stored state.
        Store({{"Docs", {"*.doc"}}}, {"*.doc"});
        TFilterDlg* d = Open();
        Answers a;
        a.Names = {"New"};
        // A new mask and a new filter, so both lists differ from what was stored.
        d->mCreateMaskButton->Click();
        a.Names = {"Fresh"};
        d->mCreateFilterButton->Click();
        const String failing = c.maskFails ? GetMaskListPath() : GetFilterListPath();
        const String kept = c.maskFails ? GetFilterListPath() : GetMaskListPath();
        // Taken before the failing path becomes a folder, to show the other file is left as it
        // was, whichever was written first.
        const String keptBytes = ReadWholeFile(kept);
        DeleteFileA(failing.c_str());
        ASSERT_TRUE(CreateDirectoryA(failing.c_str(), nullptr)) << "a folder where the file should go";
        d->SetModalResult(mrOk);
        d->mApplyButtonClick(nullptr);
        EXPECT_EQ(mrNone, d->ModalResult()) << "stays open";
        // For example, with the mask list failing: "Couldn't save the mask list to " + its path +
        // ". Neither list was saved."
        EXPECT_EQ((std::vector<String>{c.message + failing + ". Neither list was saved."}), a.Shown);
        EXPECT_EQ(keptBytes, ReadWholeFile(kept));
        EXPECT_FALSE(Exists(failing + ".~new") || Exists(kept + ".~new")) << "nothing left beside them";
        // The folder is removed so the next case's Store can write the file.
        RemoveDirectoryA(failing.c_str());
    }
}

// The name dialogs keep the last text, open with the focus in the edit, and answer Enter and
// Escape.
TEST(NameDialogs, KeysAndTheKeptText) {
    guitest::StartWatchdog(120);
    CreateMaskDlg = CreateForm<TCreateMaskDlg>(nullptr);
    CreateFilterDlg = CreateForm<TCreateFilterDlg>(nullptr);
    // Before any use, the mask dialog holds "*.*" and the filter dialog is empty.
    EXPECT_EQ("*.*", CreateMaskDlg->Edit1->Text());
    EXPECT_EQ("", CreateFilterDlg->Edit1->Text());
    EXPECT_EQ("Create a new mask", CreateMaskDlg->Caption());
    EXPECT_EQ("Create new filter", CreateFilterDlg->Caption());
    // Enter first, then Escape: the text is kept after either key.
    for (WORD key : {VK_RETURN, VK_ESCAPE}) {
        TNameEntryDlg* d = CreateFilterDlg;
        guitest::Later([d, key] {
            // Waiting for the focus before selecting all makes the typed "Work" replace whatever
            // the edit held, also in the second round, when it already holds "Work".
            guitest::PumpUntil([d] { return d->Edit1->Focused(); });
            SendMessageA(d->Edit1->Handle(), EM_SETSEL, 0, -1);
            for (char ch : String("Work")) PostMessageA(d->Edit1->Handle(), WM_CHAR, ch, 1);
            guitest::PumpUntil([d] { return d->Edit1->Text() == "Work"; });
            guitest::PostKey(d->Edit1->Handle(), key);
        });
        EXPECT_EQ(key == VK_RETURN ? mrOk : mrCancel, d->ShowModal());
        EXPECT_EQ("Work", d->Edit1->Text()) << "kept for the next time";
    }
    CreateMaskDlg->Free();
    CreateFilterDlg->Free();
    // The globals are cleared after Free, so no later code reaches the freed dialogs through them.
    CreateMaskDlg = nullptr;
    CreateFilterDlg = nullptr;
}
