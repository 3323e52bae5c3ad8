// Run from a folder of its own by ProgramFolder_test.py.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "model/ProgramFolderLayout.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/Dialogs.h"
#include "platform/FileSearch.h"
#include "tests/support/TempDir.h"

namespace {

// Collects the texts of message boxes instead of showing them.
class Boxes {
public:
    // Installs a message hook for the object's lifetime that records each box's text and returns
    // FAnswer, so no dialog appears and the code under test receives the chosen button; the
    // previous hook is kept in FOld.
    Boxes() {
        FOld = SetMessageHook([this](const TMessageRequest& r) {
            Texts.push_back(r.Text);
            return static_cast<int32_t>(FAnswer);
        });
    }
    // Puts back the hook that was active before construction, so later tests and outer Boxes
    // objects get their own handler again.
    ~Boxes() { SetMessageHook(FOld); }
    void Answer(int32_t a) { FAnswer = a; }
    std::vector<String> Texts;
private:
    TMessageHook FOld;
    // Button returned for every box until Answer() changes it; mrOk suits plain notices.
    int32_t FAnswer = mrOk;
};

// Replaces the file at path with the given bytes; the marker "<missing>" leaves it deleted.
// Attributes are cleared first so that a read-only file left by an earlier step can be deleted.
void Put(const String& path, const String& bytes) {
    FileSetAttr(path, 0);
    FileDelete(path);
    if (bytes != "<missing>") {
        TFileStream f(path, fmCreate);
        f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
}

String Read(const String& path) { return ReadWholeFile(path); }

// Flattens a filter list to "name:masks|" per filter, so one string comparison checks names, masks
// and order together; an empty list gives "".
String FiltText(const CBuFiltList& l) {
    String s;
    for (int32_t i = 0; i < l.GetCount(); ++i) s += l.GetAt(i)->GetName() + ":" + l.GetAt(i)->GetMaskList().ToText() + "|";
    return s;
}

// Saved forms that the "good" rows expect to load as the single mask "*.doc" and the single filter
// Docs holding it; the explicit lengths keep the embedded zero bytes inside the String.
const String kOneMask("\x01\x05\0\0\0*.doc\x00", 11);
const String kOneFilt("\x01\x04\0\0\0Docs\x01\x05\0\0\0*.doc\x00\x00", 21);

}  // namespace

// Both master list files get the same bytes in each row. Missing, empty or damaged files give the
// one default entry, a single zero byte gives an empty list, and no row may show a box. The
// "stale" entries must be gone afterwards, so a load replaces the list instead of appending to it.
TEST(ProgramFolder, MasterListsLoadTheirDefaultsQuietly) {
    struct { const char* what; String bytes; const char* masks; const char* filters; } rows[] = {
        {"missing", "<missing>", "*.*; ", "All files:*.*; |"},
        {"empty", "", "*.*; ", "All files:*.*; |"},
        {"one zero byte", String(1, '\0'), "", ""},
        {"damaged", String("\x01\x05\0\0", 4), "*.*; ", "All files:*.*; |"},
        {"good", "<good>", "*.doc; ", "Docs:*.doc; |"},
    };
    for (const auto& r : rows) {
        Boxes boxes;
        // "<good>" is swapped for each file's own saved form, since one byte string cannot suit
        // both files.
        Put(GetMaskListPath(), r.bytes == "<good>" ? kOneMask : r.bytes);
        Put(GetFilterListPath(), r.bytes == "<good>" ? kOneFilt : r.bytes);
        CBuMaskList masks;
        masks.Add("stale");
        masks.LoadMasterList();
        EXPECT_EQ(masks.ToText(), r.masks) << r.what;
        CBuFiltList filters;
        filters.AddCopy(CBuFilt("stale"));
        filters.LoadMasterList();
        EXPECT_EQ(FiltText(filters), r.filters) << r.what;
        EXPECT_TRUE(boxes.Texts.empty()) << r.what;
    }
}

// A master list held open by another process past the short wait is
// reported, never overwritten with the defaults, and stops the search that
// needs it; one released within the wait loads.
TEST(ProgramFolder, MasterListsHeldElsewhereAreReportedAndKept) {
    Boxes boxes;
    Put(GetMaskListPath(), kOneMask);
    Put(GetFilterListPath(), kOneFilt);
    {
        // These streams stay open until the closing brace, so every load and save inside the block
        // meets files held by another handle.
        TFileStream holdMasks(GetMaskListPath(), fmOpenRead | fmShareDenyNone);
        TFileStream holdFilters(GetFilterListPath(), fmOpenRead | fmShareDenyNone);
        CBuMaskList masks;
        EXPECT_FALSE(masks.LoadMasterList());
        EXPECT_EQ(masks.ToText(), "*.*; ");
        // After the failed read the list carries the defaults but remembers that the master file
        // was not read, which is what makes the saves below refuse to overwrite it.
        EXPECT_TRUE(masks.IsMasterUnread());
        CBuFiltList filters;
        EXPECT_FALSE(filters.LoadMasterList());
        EXPECT_EQ(FiltText(filters), "All files:*.*; |");
        masks.SaveMasterList();
        filters.SaveMasterList();

        CBuProfile profile;
        profile.GetDirs().AddPath(GetProgramFolder() + "docs", true)->AddFilterName("Docs");
        TStringList a, b, c, d;
        // The folder names the filter Docs, which only the unread master list holds; building the
        // changed list throws instead of going on with the defaults, and the folder keeps its
        // filter name.
        EXPECT_THROW(profile.BuildChangedList(true, filters, a, b, c, d), Exception);
        EXPECT_EQ(profile.GetDirs().GetAt(0)->GetFilterCount(), 1) << "no filter name dropped";
    }
    // Read after the holders are closed: both refused saves left the files byte for byte as they
    // were.
    EXPECT_EQ(Read(GetMaskListPath()), kOneMask);
    EXPECT_EQ(Read(GetFilterListPath()), kOneFilt);
    const std::vector<String> want = {
        "Couldn't read the mask list from " + GetMaskListPath() +
            ". It is left as it is; the defaults are used until it can be read.",
        "Couldn't read the filter list from " + GetFilterListPath() +
            ". It is left as it is; the defaults are used until it can be read.",
        "Couldn't save the mask list to " + GetMaskListPath() + ": the list there could not be read.",
        "Couldn't save the filter list to " + GetFilterListPath() + ": the list there could not be read.",
    };
    EXPECT_EQ(boxes.Texts, want);
    const String log = Read(GetProgramFolder() + "backup.log");
    // Each text shown in a box is also written to backup.log with the "Internal Error : " prefix.
    for (const String& text : want) EXPECT_NE(log.find("Internal Error : " + text), String::npos) << text;

    // Released during the wait, at its first pause: read as it is, nothing reported.
    boxes.Texts.clear();
    CBuFiltList filters;
    {
        // Held through a unique_ptr so that the pause callback can close the file with reset()
        // while the load is waiting.
        auto holder = std::make_unique<TFileStream>(GetFilterListPath(), fmOpenRead | fmShareDenyNone);
        int pauses = 0;
        // Installs the loader's pause callback for this block only; the destructor clears it so
        // later loads use the normal wait.
        struct PauseScope {
            explicit PauseScope(TMasterListPause pause) { SetMasterListPause(std::move(pause)); }
            ~PauseScope() { SetMasterListPause(nullptr); }
        } scope([&](uint32_t) {
            ++pauses;
            holder.reset();
        });
        EXPECT_TRUE(filters.LoadMasterList());
        EXPECT_EQ(pauses, 1) << "the first read meets the held list, the one after the pause reads it";
    }
    EXPECT_EQ(FiltText(filters), "Docs:*.doc; |");
    EXPECT_FALSE(filters.IsMasterUnread());
    EXPECT_TRUE(boxes.Texts.empty());
}

// Each failed save or load names its file in a box and leaves the file on disk unchanged; once the
// obstacles are gone the same saves succeed without a box.
TEST(ProgramFolder, FailedSavesSayWhereAndKeepTheOldFile) {
    Boxes boxes;
    Put(GetMaskListPath(), "<missing>");
    Put(GetFilterListPath(), "<missing>");
    CBuFiltList filters;
    filters.LoadMasterList();
    CBuMaskList masks;
    masks.LoadMasterList();

    Put(GetMaskListPath(), "old mask list");
    // A read-only file makes the master save fail; the attribute is cleared again so that Put and
    // the later saves can replace the file.
    FileSetAttr(GetMaskListPath(), faReadOnly);
    masks.SaveMasterList();
    EXPECT_EQ(Read(GetMaskListPath()), "old mask list");
    FileSetAttr(GetMaskListPath(), 0);

    Put(GetFilterListPath(), "old filter list");
    {
        // An exclusive hold makes both the master save and the explicit SaveToFile fail, each
        // reported with its own wording, "to" versus "as".
        TFileStream holder(GetFilterListPath(), fmOpenRead | fmShareExclusive);
        filters.SaveMasterList();
        filters.SaveToFile(GetFilterListPath());
    }
    EXPECT_EQ(Read(GetFilterListPath()), "old filter list");
    String missing = GetProgramFolder() + "nowhere\\f.list";
    // Loading from a folder that does not exist shows a box and leaves the list as it was.
    filters.LoadFromFile(missing);
    EXPECT_EQ(FiltText(filters), "All files:*.*; |");   // untouched: no default put in place

    std::vector<String> want = {
        "Couldn't save the mask list to " + GetMaskListPath(),
        "Couldn't save the filter list to " + GetFilterListPath(),
        "Couldn't save the filter list as " + GetFilterListPath(),
        "Couldn't load this filter list from " + missing,
    };
    EXPECT_EQ(boxes.Texts, want);

    boxes.Texts.clear();
    masks.SaveMasterList();
    filters.SaveMasterList();
    EXPECT_TRUE(boxes.Texts.empty());
    // With nothing in the way the saved default filter list is exactly these bytes.
    EXPECT_EQ(Read(GetFilterListPath()), String("\x01\x09\0\0\0All files\x01\x03\0\0\0*.*\x00\x00", 24));

    // A damaged import keeps what was read before the damage.
    Put(GetFilterListPath(), kOneFilt.substr(0, 20) + String("\x01\x02\0\0\0", 5));
    // The file holds the first 20 bytes of the good list followed by a broken tail: the filter
    // read before the break stays in the list, and one box is shown.
    filters.LoadFromFile(GetFilterListPath());
    EXPECT_EQ(FiltText(filters), "Docs:*.doc; |");
    EXPECT_EQ(boxes.Texts.size(), 1u);
}

// AskYesNo returns true for mrYes and false for mrNo; plain notices and questions pass through the
// same hook in the order they are made.
TEST(ProgramFolder, MessageHelpersAskThroughTheBoxes) {
    Boxes boxes;
    ShowMsg("hello");
    boxes.Answer(mrYes);
    EXPECT_TRUE(AskYesNo("sure?"));
    boxes.Answer(mrNo);
    EXPECT_FALSE(AskYesNo("really?"));
    EXPECT_EQ(boxes.Texts, (std::vector<String>{"hello", "sure?", "really?"}));
}

// LogInternalError adds the "Internal Error : " prefix, and asking a missing CBuFile for its size
// gives 0 and logs a not-found line; every line ends in CR LF.
TEST(ProgramFolder, LogLinesAreAppendedWithCrLf) {
    String log = TProgramFolderLayout(GetProgramFolder()).LogFile();
    Put(log, "<missing>");
    WriteLogLine("first");
    LogInternalError("second");
    CBuFile missing(GetProgramFolder() + "gone.txt");
    EXPECT_EQ(missing.GetSize(), 0);
    EXPECT_EQ(Read(log), "first\r\nInternal Error : second\r\nInternal Error : Couldn't find file " +
                             GetProgramFolder() + "gone.txt\r\n");
    // A log that cannot be opened loses the line, nothing more.
    {
        // An exclusive hold keeps WriteLogLine from opening the log; the test only requires that
        // the line is absent afterwards and that nothing throws.
        TFileStream holder(log, fmOpenRead | fmShareExclusive);
        WriteLogLine("lost");
    }
    EXPECT_EQ(Read(log).find("lost"), String::npos);
}

// "known" is logged as not found and removed even though the list holds "Known", while HasFilter
// still finds the kept name when it is spelled in capitals; only the known filter's masks are
// resolved.
TEST(ProgramFolder, UnknownFilterNamesAreLoggedAndDropped) {
    String log = TProgramFolderLayout(GetProgramFolder()).LogFile();
    Put(log, "<missing>");
    CBuFiltList filters;
    CBuFilt* known = new CBuFilt("Known");
    known->GetMaskList().Add("*.a");
    known->GetMaskList().Add("*.b");
    filters.Add(known);
    CBuDir dir("C:\\Data", true);
    for (const char* n : {"Unknown1", "known", "Known", "Unknown2"}) dir.AddFilterName(n);
    EXPECT_EQ(dir.ResolveMasks(filters).ToText(), "*.a; *.b; ");
    ASSERT_EQ(dir.GetFilterCount(), 1);
    EXPECT_EQ(dir.GetFilterName(0), "Known");
    EXPECT_TRUE(dir.HasFilter("KNOWN"));
    const String tail = " could not be found in the filter list, so is being removed from C:\\Data\r\n";
    EXPECT_EQ(Read(log), "Unknown1" + tail + "known" + tail + "Unknown2" + tail);
}
