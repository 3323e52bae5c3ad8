/*
 * Tests the filter-synchronising and missing-entry questions by replacing the message hook.
 * ScriptedAnswers pops a scripted answer for each question and records the question, and for the
 * delete dialog it presses the chosen button. The Dialogs fixture creates both dialog forms in
 * SetUp and frees them in TearDown, so the shared SynchronizeFilterDlg and DeleteDirsAndFilesDlg
 * pointers are set during every test. The tests check which questions are asked, in what order,
 * and which masks or profile entries remain. Some tests run only when a driver script supplies
 * environment variables, and the keyboard tests go through the dialogs' own modal loop with posted
 * keys.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "model/ProgramFolderLayout.h"
#include "model/DeleteDirsAndFilesDlgUnit.h"
#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/backup.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TempDir.h"

namespace {

// Answers every question from a script and records what was asked: dialogs by the text of
// their first label, message boxes by their text.
class ScriptedAnswers {
public:
    // For the filter question: mrYes, mrNo or mrCancel (closed without a button). For the prune
    // question: the button to press (1 to 4) or 0 to close it without one.
    explicit ScriptedAnswers(std::deque<int> answers) : FAnswers(std::move(answers)) {
        // Saves the hook that was installed before, so the destructor can put it back. The lambda
        // captures this, so the script must stay where it is while the hook is in place.
        FOld = SetMessageHook([this](const TMessageRequest& r) { return Answer(r); });
    }
    // Restoring the saved hook means nested scripts must end in the reverse order of their
    // creation, as the inner block of the memory test does.
    ~ScriptedAnswers() { SetMessageHook(FOld); }
    std::vector<String> Asked;
    bool Exhausted() const { return FAnswers.empty(); }

private:
    // A message box is answered mrOk without using up an answer and is recorded with the prefix
    // "message: ". Any other question takes the next answer. When the script is empty, the test is
    // marked as failed and mrCancel is returned. The filter dialog gets the answer as its modal
    // result. The delete dialog gets the matching button clicked, and whatever ModalResult that
    // click set is returned.
    int32_t Answer(const TMessageRequest& r) {
        if (r.Kind == TMessageRequest::mkMessageBox) {
            Asked.push_back("message: " + r.Text);
            return mrOk;
        }
        if (FAnswers.empty()) {
            ADD_FAILURE() << "unexpected question " << r.Caption;
            return mrCancel;
        }
        const int a = FAnswers.front();
        FAnswers.pop_front();
        if (auto* d = dynamic_cast<TSynchronizeFilterDlg*>(r.Form)) {
            Asked.push_back("filter: " + d->mFilterNameLabel->Caption() + " | " + d->mProfileFilterLabel->Caption() +
                            " | " + d->mMasterFilterLabel->Caption());
            return a;
        }
        if (auto* d = dynamic_cast<TDeleteDirsAndFilesDlg*>(r.Form)) {
            Asked.push_back("delete: " + d->Label1->Caption());
            // Slot 0 is empty so that answers 1 to 4 index the buttons directly. Answer 0 returns
            // mrCancel before the array is used, which acts as closing the window.
            TButton* buttons[] = {nullptr, d->mYes, d->mNo, d->mYesToAll, d->mNoToAll};
            if (a == 0) return mrCancel;
            buttons[a]->Click();
            return d->ModalResult();
        }
        ADD_FAILURE() << "unknown dialog " << r.Caption;
        return mrCancel;
    }
    std::deque<int> FAnswers;
    TMessageHook FOld;
};

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        SynchronizeFilterDlg = CreateForm<TSynchronizeFilterDlg>(nullptr);
        DeleteDirsAndFilesDlg = CreateForm<TDeleteDirsAndFilesDlg>(nullptr);
    }
    void TearDown() override {
        SynchronizeFilterDlg->Free();
        DeleteDirsAndFilesDlg->Free();
        SynchronizeFilterDlg = nullptr;
        DeleteDirsAndFilesDlg = nullptr;
    }
};

// Returns the list's own entry for the name after the add, which is what later look-ups will see,
// instead of the pointer that was just created.
CBuFilt* AddFilter(CBuFiltList& list, const String& name, std::initializer_list<const char*> masks) {
    auto* f = new CBuFilt(name);
    for (const char* m : masks) f->GetMaskList().Add(m);
    list.Add(f);
    return list.Find(name);
}

// ToText writes each mask followed by "; ". A missing filter gives "(none)", so absence can be
// compared as a string.
String Masks(const CBuFiltList& list, const String& name) {
    CBuFilt* f = list.Find(name);
    return f ? f->GetMaskList().ToText() : "(none)";
}

}  // namespace

// Only Music differs between the two lists. mrYes copies the master's masks into the profile, and
// mrNo copies the profile's masks into the master. mrCancel leaves the question open, so the same
// question is asked again and the following mrYes settles it. Each recorded question shows the
// name, the profile's masks and the master's masks.
TEST_F(Dialogs, FilterListsComeInStep) {
    struct Case {
        const char* what;
        std::deque<int> answers;
        std::vector<String> asked;
        const char* profileMusic;
        const char* masterMusic;
    } cases[] = {
        {"update profile", {mrYes}, {"filter: Music | *.mp3;  | *.mp3; *.wav; "}, "*.mp3; *.wav; ", "*.mp3; *.wav; "},
        {"update master", {mrNo}, {"filter: Music | *.mp3;  | *.mp3; *.wav; "}, "*.mp3; ", "*.mp3; "},
        {"closed, then asked again",
         {mrCancel, mrYes},
         {"filter: Music | *.mp3;  | *.mp3; *.wav; ", "filter: Music | *.mp3;  | *.mp3; *.wav; "},
         "*.mp3; *.wav; ",
         "*.mp3; *.wav; "},
    };
    for (const Case& k : cases) {
        // The lists are built fresh for each case because synchronising changes both of them.
        CBuFiltList profile, master;
        AddFilter(profile, "Documents", {"*.doc", "*.txt"});
        AddFilter(master, "Documents", {"*.txt", "*.doc"});
        AddFilter(profile, "Pictures", {"*.jpg"});
        AddFilter(profile, "Music", {"*.mp3"});
        AddFilter(master, "Music", {"*.mp3", "*.wav"});
        AddFilter(master, "Video", {"*.avi"});
        ScriptedAnswers script(k.answers);
        SynchronizeFilterLists(&profile, &master);
        EXPECT_EQ(k.asked, script.Asked) << k.what;
        EXPECT_TRUE(script.Exhausted()) << k.what;
        EXPECT_EQ(k.profileMusic, Masks(profile, "Music")) << k.what;
        EXPECT_EQ(k.masterMusic, Masks(master, "Music")) << k.what;
        // Equal filters and master filters the profile lacks are left alone; missing ones are copied.
        EXPECT_EQ("*.doc; *.txt; ", Masks(profile, "Documents")) << k.what;
        // Masks in another order count as equal: Documents raises no question, and each side keeps
        // its own order.
        EXPECT_EQ("*.txt; *.doc; ", Masks(master, "Documents")) << k.what;
        EXPECT_EQ("*.jpg; ", Masks(master, "Pictures")) << k.what;
        EXPECT_EQ("(none)", Masks(profile, "Video")) << k.what;
    }
}

// All three namesakes differ, and they are asked from the last to the first. Yes to C gives the
// profile the master's "*.b", and no to B gives the master the profile's "*.a".
TEST_F(Dialogs, FilterQuestionsComeLastFirst) {
    CBuFiltList profile, master;
    for (const char* name : {"A", "B", "C"}) {
        AddFilter(profile, name, {"*.a"});
        AddFilter(master, name, {"*.b"});
    }
    ScriptedAnswers script({mrYes, mrNo, mrYes});
    SynchronizeFilterLists(&profile, &master);
    ASSERT_EQ(3u, script.Asked.size());
    // A find result of 0 means the recorded question begins with that filter's name.
    EXPECT_EQ(0u, script.Asked[0].find("filter: C "));
    EXPECT_EQ(0u, script.Asked[1].find("filter: B "));
    EXPECT_EQ(0u, script.Asked[2].find("filter: A "));
    EXPECT_EQ("*.b; ", Masks(profile, "C"));
    EXPECT_EQ("*.a; ", Masks(master, "B"));
}

// A profile read again holds the same copy of the filter it held when the user answered: the
// answer settles it again without asking; another profile, or other masks on either side, ask.
TEST_F(Dialogs, AnAnswerSettlesTheSamePairAgainWithoutAsking) {
    const struct {
        const char* what;
        const char* profile;  // the second reading's profile name
        const char* profileMask;
        const char* masterMask;
        bool asked;
    } cases[] = {
        {"the same profile read again", "Tunes", "*.mp3", "*.wav", false},
        {"its name in other letters", "TUNES", "*.mp3", "*.wav", false},
        {"another profile", "Songs", "*.mp3", "*.wav", true},
        {"its copy changed meanwhile", "Tunes", "*.ogg", "*.wav", true},
        {"the master changed meanwhile", "Tunes", "*.mp3", "*.flac", true},
    };
    for (const auto& c : cases) {
        // One answer memory is kept across both readings of a case, and the second call depends on
        // it alone.
        TFilterAnswers answers;
        CBuFiltList first, master;
        AddFilter(first, "Music", {"*.mp3"});
        AddFilter(master, "Music", {"*.wav"});
        {
            ScriptedAnswers script({mrYes});  // "Update Profile Filter"
            answers.Synchronize("Tunes", first, master);
            EXPECT_EQ(1u, script.Asked.size()) << c.what;
        }
        EXPECT_EQ("*.wav; ", Masks(first, "Music")) << c.what;
        CBuFiltList again, master2;
        AddFilter(again, "Music", {c.profileMask});
        AddFilter(master2, "Music", {c.masterMask});
        // The second script holds one answer, and whether that answer was used shows whether a
        // question was asked.
        ScriptedAnswers script({mrYes});
        answers.Synchronize(c.profile, again, master2);
        EXPECT_EQ(c.asked, script.Asked.size() == 1) << c.what;
        // In every case both lists end up with the master's masks, either through the remembered
        // answer or through the new mrYes.
        EXPECT_EQ(String(c.masterMask) + "; ", Masks(again, "Music")) << c.what;
        EXPECT_EQ(String(c.masterMask) + "; ", Masks(master2, "Music")) << c.what;
    }
}

// With both flags true, the target's Docs gains the source's mask after its own, and New is copied
// in. With both flags false, the target's Docs takes the source's masks and New is not copied.
// Neither call asks a question.
TEST_F(Dialogs, MergeProfileFiltersWithoutAsking) {
    CBuProfile source, target;
    AddFilter(source.GetFilters(), "Docs", {"*.txt"});
    AddFilter(source.GetFilters(), "New", {"*.new"});
    AddFilter(target.GetFilters(), "Docs", {"*.doc"});
    ScriptedAnswers script({});
    MergeProfileFilters(&source, &target, true, true);
    EXPECT_EQ("*.doc; *.txt; ", Masks(target.GetFilters(), "Docs"));
    EXPECT_EQ("*.new; ", Masks(target.GetFilters(), "New"));

    CBuProfile replaced;
    AddFilter(replaced.GetFilters(), "Docs", {"*.doc"});
    MergeProfileFilters(&source, &replaced, false, false);
    EXPECT_EQ("*.txt; ", Masks(replaced.GetFilters(), "Docs"));
    EXPECT_EQ("(none)", Masks(replaced.GetFilters(), "New"));
    EXPECT_TRUE(script.Asked.empty());
}

// Only "kept" and "kept.txt" exist on disk. Folders are asked about last to first (gone2, then
// gone1), then the file. Answers 1 to 4 are Yes, No, Yes to all and No to all. Yes to all also
// covers the files without asking, as the first and fourth cases show.
TEST_F(Dialogs, PruneAsksFoldersThenFilesLastFirst) {
    TempDir dir;
    const String base = dir.Path();
    CreateDir(base + "kept");
    dir.Write("kept.txt", "x");
    const String gone1 = base + "gone1", gone2 = base + "gone2", goneFile = base + "gone.txt";
    struct Case {
        const char* what;
        std::deque<int> answers;
        std::vector<String> asked;
        int dirsLeft, filesLeft;
    } cases[] = {
        {"yes to all at the first", {3}, {"delete: " + gone2}, 1, 1},
        {"no each time", {2, 2, 2}, {"delete: " + gone2, "delete: " + gone1, "delete: " + goneFile}, 3, 2},
        {"yes, then no to all", {1, 4}, {"delete: " + gone2, "delete: " + gone1}, 2, 2},
        {"no, then yes to all across files", {2, 3}, {"delete: " + gone2, "delete: " + gone1}, 2, 1},
        {"closed without a button",
         {0, 1, 2, 2},
         {"delete: " + gone2, "message: Please press one of the buttons!", "delete: " + gone2, "delete: " + gone1,
          "delete: " + goneFile},
         2,
         2},
    };
    for (const Case& k : cases) {
        CBuProfile profile;
        profile.GetDirs().AddPath(base + "kept", true);
        profile.GetDirs().AddPath(gone1, true);
        profile.GetDirs().AddPath(gone2, false);
        profile.GetFiles().Add(base + "kept.txt");
        profile.GetFiles().Add(goneFile);
        ScriptedAnswers script(k.answers);
        PruneMissingEntries(&profile);
        EXPECT_EQ(k.asked, script.Asked) << k.what;
        EXPECT_TRUE(script.Exhausted()) << k.what;
        EXPECT_EQ(k.dirsLeft, profile.GetDirs().GetCount()) << k.what;
        EXPECT_EQ(k.filesLeft, profile.GetFiles().Count()) << k.what;
        EXPECT_NE(nullptr, profile.GetDirs().Find(base + "kept")) << k.what;
    }
}

// A broken precondition of the rules or of the question names itself and its unit in the log
// and on the error stream, and ends the program.
TEST_F(Dialogs, ABrokenPreconditionEndsTheProgramNamingIt) {
    // The log file lies in the layout built from the program folder, and the death case's
    // assertion text is searched for there.
    const String logPath = TProgramFolderLayout(GetProgramFolder()).LogFile();
    CBuFilt music("Music"), video("Video");
    CBuFiltList master;
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { SynchronizeFilterLists(nullptr, &master); }, "pProfileFiltList != NULL (FilterMerge)"},
        {[&] { SynchronizeFilterDlg->Ask(&music, &video); },
         "pProfileFilter->GetName() == pMasterFilter->GetName() (SynchronizeFilterDlgUnit)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t logBefore = ReadWholeFile(logPath).size();
        String pattern;
        // EXPECT_DEATH takes a regular expression, so the metacharacters in the expected text are
        // escaped; for example "(FilterMerge)" becomes "\(FilterMerge\)".
        for (const char ch : String("Assertion failed: ") + c.text) {
            if (std::strchr("()*.[]\\", ch)) pattern += '\\';
            pattern += ch;
        }
        EXPECT_DEATH(
            {
                SetMessageHook([](const TMessageRequest&) { return static_cast<int32_t>(mrOk); });
                c.call();
            },
            pattern.c_str());
        // Only what was appended after the earlier size is searched, so an entry left by a
        // previous run cannot satisfy the check. The entry must end with CR LF.
        EXPECT_NE(ReadWholeFile(logPath).substr(logBefore).find(String("Internal Error : Assertion failed: ") + c.text +
                                                                "\r\n"),
                  String::npos);
    }
}

// A profile file holding five filters of one name whose masks differ from the master's
// namesake (written by FilterDialogs_test.py into QV_FIX): one question, whichever the answer,
// and the files written afterwards (read back by the script) hold that name once.
TEST_F(Dialogs, FiltersOfOneNameInAProfileFileAreAskedAboutOnce) {
    const char* fix = std::getenv("QV_FIX");
    const char* out = std::getenv("QV_OUT");
    // Both folders come from the driver script, so the test is skipped unless both are set.
    if (!fix || !out) GTEST_SKIP() << "run through FilterDialogs_test.py";
    const String united = "*.doc; *.txt; *.xls; *.pdf; *.bmp; ";
    const struct {
        const char* answer;
        int button;
        String profileAfter;
    } cases[] = {
        {"master", mrNo, united},
        {"profile", mrYes, "*.*; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        CBuProfile profile;
        ASSERT_TRUE(profile.LoadFromFile(String(fix) + "same_name.bup"));
        CBuFiltList master;
        ASSERT_TRUE(LoadObjectFromFile(String(fix) + "master.list", master));
        // An answer for each namesake, so that asking again shows as more questions.
        ScriptedAnswers script(std::deque<int>(5, c.button));
        SynchronizeFilterLists(&profile.GetFilters(), &master);
        // The five namesakes are read as one filter holding the united masks, against the master's
        // "*.*". Whichever answer is given, only one question is recorded.
        EXPECT_EQ(script.Asked, std::vector<String>{"filter: All files | " + united + " | *.*; "});
        // mrNo updates the master and leaves the profile united, while mrYes gives the profile the
        // master's "*.*".
        EXPECT_EQ(Masks(profile.GetFilters(), "All files"), c.profileAfter);
        EXPECT_TRUE(profile.SaveToFile(String(out) + "same_name_" + c.answer + ".bup", master));
        EXPECT_TRUE(SaveObjectToFile(String(out) + "same_name_" + c.answer + ".list", master));
    }
}

// QV_DEAD_DRIVE names a drive letter whose target the driver removed: it does not answer.
TEST_F(Dialogs, PruneLeavesEntriesOnADriveThatDoesNotAnswer) {
    const char* drive = std::getenv("QV_DEAD_DRIVE");
    // Both entries on the silent drive are kept and no question is asked, so a drive that does not
    // answer is not treated as a missing folder or file.
    if (!drive || !*drive) GTEST_SKIP() << "run through FilterDialogs_test.py";
    CBuProfile profile;
    profile.GetDirs().AddPath(String(drive) + "\\Photos", true);
    profile.GetFiles().Add(String(drive) + "\\notes.txt");
    ScriptedAnswers script({});
    PruneMissingEntries(&profile);
    EXPECT_TRUE(script.Asked.empty());
    EXPECT_EQ(1, profile.GetDirs().GetCount());
    EXPECT_EQ(1, profile.GetFiles().Count());
}

// Both questions answered from the keyboard, as a user meets them: keys go to whatever holds the
// focus when the window is shown, through the dialog's own loop.
TEST_F(Dialogs, BothQuestionsAnswerFromTheKeyboard) {
    guitest::StartWatchdog(120);
    struct Case {
        const char* what;
        bool filterQuestion;
        std::vector<std::pair<WORD, bool>> keys;  // key, with Shift
        int answer;  // filter: 1 update profile, 0 update master; prune: the answer
    };
    const Case cases[] = {
        {"filter: Enter takes the framed default", true, {{VK_RETURN, false}}, 1},
        {"filter: Shift+Tab, Enter takes the other button", true, {{VK_TAB, true}, {VK_RETURN, false}}, 0},
        {"prune: Enter takes the framed default No", false, {{VK_RETURN, false}}, TDeleteDirsAndFilesDlg::AnswerNo},
        {"prune: Tab, Enter takes Yes to all", false, {{VK_TAB, false}, {VK_RETURN, false}},
         TDeleteDirsAndFilesDlg::AnswerYesToAll},
        {"prune: Shift+Tab, Enter takes Yes", false, {{VK_TAB, true}, {VK_RETURN, false}},
         TDeleteDirsAndFilesDlg::AnswerYes},
    };
    // Sets the Shift down bit (0x80) in this thread's keyboard state, for both the generic and the
    // left key, so a posted Tab is read as Shift+Tab. It is cleared after each key.
    auto setShift = [](bool down) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = keys[VK_LSHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm* dlg = c.filterQuestion ? static_cast<TForm*>(SynchronizeFilterDlg) : DeleteDirsAndFilesDlg;
        HWND focusAtOpen = nullptr;
        // OnShow runs before the modal loop, so Later postpones the work until the loop is
        // running. The focus is recorded at that moment, and each key goes to whichever control
        // holds the focus then.
        dlg->OnShow = [&](TObject*) {
            guitest::Later([&] {
                focusAtOpen = guitest::FocusIn(dlg);
                for (const auto& [key, shift] : c.keys) {
                    setShift(shift);
                    guitest::PostKey(guitest::FocusIn(dlg), key);
                    // The condition is never true, so messages are pumped for the whole limit,
                    // giving the focus time to move before the next key.
                    guitest::PumpUntil([] { return false; }, 60);
                    setShift(false);
                }
            });
        };
        int answer;
        if (c.filterQuestion) {
            CBuFilt profile("Music"), master("Music");
            profile.GetMaskList().Add("*.mp3");
            master.GetMaskList().Add("*.wav");
            // Ask returns true for updating the profile, which this test maps to 1.
            answer = SynchronizeFilterDlg->Ask(&profile, &master) ? 1 : 0;
            EXPECT_EQ(focusAtOpen, SynchronizeFilterDlg->Button2->Handle()) << "not the read-only memo";
        } else {
            answer = DeleteDirsAndFilesDlg->Ask("C:\\Gone");
            EXPECT_EQ(focusAtOpen, DeleteDirsAndFilesDlg->mNo->Handle()) << "the default, framed button";
        }
        EXPECT_EQ(answer, c.answer);
        // The handler captures locals of this pass by reference, so it is removed before they go.
        dlg->OnShow = nullptr;
    }
}

// A run that asks a question while the same question is open is told so; the open one stays
// and is answered as usual.
TEST_F(Dialogs, AQuestionAskedWhileItIsOpenIsRefused) {
    guitest::StartWatchdog(120);
    CBuFilt profile("Music"), master("Music");
    profile.GetMaskList().Add("*.mp3");
    master.GetMaskList().Add("*.wav");
    String filterRefusal, pruneRefusal;
    // A handler must not clear itself: that frees the closure the posted step still reads.
    bool filterAsked = false, pruneAsked = false;
    // The flag makes the handler act on the first showing only. The nested Ask is refused with
    // EInvalidOperation, and then Enter answers the open question with its default.
    SynchronizeFilterDlg->OnShow = [&](TObject*) {
        if (filterAsked) return;
        filterAsked = true;
        guitest::Later([&] {
            try {
                SynchronizeFilterDlg->Ask(&profile, &master);
            } catch (const EInvalidOperation& e) {
                filterRefusal = e.Message();
            }
            guitest::PostKey(guitest::FocusIn(SynchronizeFilterDlg), VK_RETURN);
        });
    };
    // Enter on the filter question's default gives true, the profile update, as in the keyboard
    // test.
    EXPECT_TRUE(SynchronizeFilterDlg->Ask(&profile, &master));
    EXPECT_EQ(filterRefusal, "The filter question is already open.");

    DeleteDirsAndFilesDlg->OnShow = [&](TObject*) {
        if (pruneAsked) return;
        pruneAsked = true;
        guitest::Later([&] {
            try {
                DeleteDirsAndFilesDlg->Ask("C:\\Other");
            } catch (const EInvalidOperation& e) {
                pruneRefusal = e.Message();
            }
            guitest::PostKey(guitest::FocusIn(DeleteDirsAndFilesDlg), VK_RETURN);
        });
    };
    // Enter on the prune question takes its default, No.
    EXPECT_EQ(DeleteDirsAndFilesDlg->Ask("C:\\Gone"), TDeleteDirsAndFilesDlg::AnswerNo);
    EXPECT_EQ(pruneRefusal, "The question about a missing folder or file is already open.");
    SynchronizeFilterDlg->OnShow = nullptr;
    DeleteDirsAndFilesDlg->OnShow = nullptr;
}
