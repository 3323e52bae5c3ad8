// The profile summary over real files and the activity log viewer, each through its modal loop.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdlib>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/Zvnutils.h"
#include "model/backup.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogDriver.h"
#include "ui/ReadLogDlg.h"
#include "ui/SummaryDlg.h"

using namespace dialogdriver;

namespace {
bool MakeSparse(const String& path, int64_t size) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD ignored = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = size;
    const bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}
}  // namespace

// Counts and the total over every selected file (a sparse one above 2 GiB among them), the
// missing folders and files marked, and the files of a folder with their states.
TEST(SummaryDlg, CountsTotalsAndMarks) {
    guitest::StartWatchdog(180);
    TempDir dir;
    const String root = ExcludeTrailingBackslash(dir.Path());
    CreateDirectoryA((dir / "data").c_str(), nullptr);
    dir.Write("data\\a.txt", String(1000, 'a'));
    dir.Write("data\\b.dat", String(24, 'b'));
    const int64_t big = (int64_t(5) << 29);  // 2.5 GiB
    ASSERT_TRUE(MakeSparse(dir / "data\\big.bin", big));
    const String single = dir.Write("single.txt", String(100, 's'));
    dir.Write("other.txt", "not chosen");

    CBuFiltList master;
    auto* all = new CBuFilt("All");
    all->GetMaskList().Add("*.*");
    master.Add(all);
    CBuProfile profile;
    profile.GetDirs().AddPath(dir / "data", true)->GetFilterNames().Add("All");
    profile.GetDirs().AddPath(dir / "gone", true)->GetFilterNames().Add("All");
    profile.GetFiles().Add(single);
    profile.GetFiles().Add(dir / "nofile.txt");
    profile.RebuildFilters(master);

    TSummaryDlg* d = CreateForm<TSummaryDlg>(nullptr);
    // An earlier profile's missing entries do not stay.
    CBuProfile earlier;
    earlier.GetFiles().Add("Q:\\never\\there.txt");
    d->SetProfile(&earlier, master);
    d->SetProfile(&profile, master);

    std::vector<String> dataFiles, rootFiles;
    std::vector<int> dataStates, rootStates;
    auto list = [&](std::vector<String>& names, std::vector<int>& states) {
        for (int i = 0; i < d->ListView1->Count(); ++i) {
            names.push_back(d->ListView1->Item(i)->Caption());
            states.push_back(d->ListView1->Item(i)->StateIndex());
        }
    };
    d->OnShow = [&](TObject* s) {
        d->FormShow(s);
        Script(d, {[&] {
                       d->TreeView1->SetSelected(NodeAt(d->TreeView1, dir / "data"));
                       list(dataFiles, dataStates);
                       d->TreeView1->SetSelected(NodeAt(d->TreeView1, root));
                       list(rootFiles, rootStates);
                   },
                   [&] { Key(VK_RETURN); }});
    };
    EXPECT_EQ(mrOk, d->ShowModal());
    EXPECT_EQ("4", d->mNumberOfFilesLabel->Caption());
    EXPECT_EQ(SizeToText(big + 1000 + 24 + 100), d->mSizeOfFilesLabel->Caption());
    EXPECT_EQ("2.50 GB", d->mSizeOfFilesLabel->Caption());

    EXPECT_EQ(FolderImageFiltered, NodeAt(d->TreeView1, dir / "data")->ImageIndex());
    EXPECT_EQ(FolderImageMissing, NodeAt(d->TreeView1, dir / "gone")->ImageIndex());
    EXPECT_EQ(FolderImageChosen, NodeAt(d->TreeView1, root)->ImageIndex()) << "holds a single file";
    EXPECT_EQ(nullptr, NodeAt(d->TreeView1, "Q:")) << "only this profile's missing entries";

    std::sort(dataFiles.begin(), dataFiles.end());
    EXPECT_EQ((std::vector<String>{"a.txt", "b.dat", "big.bin"}), dataFiles);
    for (int s : dataStates) EXPECT_EQ(FileStateFiltered, s);
    ASSERT_EQ(1u, rootFiles.size()) << "the data folder does not recurse upwards";
    EXPECT_EQ("single.txt", rootFiles[0]);
    EXPECT_EQ(FileStateChosen, rootStates[0]);
    d->Free();
}

// Shows the log as it is on disk, also while another handle writes to it, shows it again
// fresh, and empties it only on Yes.
TEST(ReadLogDlg, ShowRefreshAndClear) {
    guitest::StartWatchdog(180);
    TempDir dir;
    const String folder = ExcludeTrailingBackslash(dir.Path());
    const String log = dir / "backup.log";
    GlobalVariables settings;
    settings.ProductName = "QuorvelTests";
    TReadLogDlg* d = CreateForm<TReadLogDlg>(nullptr);
    d->FSettings = &settings;
    d->FProgramFolder = folder;

    struct View {
        std::vector<String> lines;
        bool readOnly;
    };
    auto show = [&](std::function<void()> during, int32_t answer) {
        BoxRecorder boxes(answer);
        View v;
        // The user reads once the whole log is in.
        std::function<void()> whenLoaded = [&] {
            if (d->Loading()) return guitest::Later(whenLoaded);
            Script(d, {[&] {
                           v.lines = d->RichEdit1->Lines();
                           v.readOnly = d->RichEdit1->ReadOnly();
                           if (during) during();
                       },
                       [&] { Key(VK_ESCAPE); }});  // "Finished Viewing" wherever the focus is
        };
        d->OnShow = [&](TObject* s) {
            d->FormShow(s);
            whenLoaded();
        };
        EXPECT_EQ(mrOk, d->ShowModal());
        return v;
    };

    View v = show(nullptr, mrOk);
    ASSERT_EQ(1u, v.lines.size());
    EXPECT_EQ("The log file is empty (or it has been deleted).", v.lines[0]);

    // A writer holds the file open, as a running session does.
    HANDLE writer = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    String text;
    for (int i = 0; i < 60000; ++i) text += "line " + IntToStr(i) + " of the activity log\r\n";  // > 1 MB
    DWORD wrote = 0;
    WriteFile(writer, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    v = show(nullptr, mrOk);
    EXPECT_TRUE(v.readOnly);
    ASSERT_GE(v.lines.size(), 60000u);
    EXPECT_EQ("line 0 of the activity log", v.lines[0]);
    EXPECT_EQ("line 59999 of the activity log", v.lines[59999]) << "the whole log, not a first part";
    const char more[] = "appended meanwhile\r\n";
    WriteFile(writer, more, sizeof more - 1, &wrote, nullptr);
    CloseHandle(writer);
    v = show(nullptr, mrOk);
    ASSERT_GE(v.lines.size(), 60001u);
    EXPECT_EQ("appended meanwhile", v.lines[60000]) << "showing again reads afresh";

    // Clear Log: No keeps file and view, Yes empties both.
    size_t linesAfterNo = 0;
    show([&] { Click(d->ClearLogButton); }, mrNo);
    EXPECT_TRUE(FileExists(log));
    show(
        [&] {
            Click(d->ClearLogButton);
            guitest::Later([&] { linesAfterNo = d->RichEdit1->Lines().size(); });
        },
        mrYes);
    EXPECT_FALSE(FileExists(log));
    EXPECT_EQ(0u, linesAfterNo);
    d->Free();
}

// Where a part of the log is cut: after a line end, never between CR and LF, a too long line at
// the limit, the rest whole.
TEST(ReadLogDlg, PartsEndAtLineEnds) {
    const struct {
        const char* text;
        size_t from, most, end;
    } cases[] = {
        {"ab\r\ncd\r\nef", 0, 9, 8},  // the last line end in reach
        {"ab\r\ncd\r\nef", 4, 5, 8},  // from within the text
        {"abcdefgh", 0, 4, 4},        // one long line: at the limit
        {"abc\r\ndef", 0, 4, 3},      // never between CR and LF
        {"ab\ncd", 0, 3, 3},          // a bare LF ends a line too
        {"ab\r\ncd", 0, 50, 6},       // the rest fits
        {"", 0, 8, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.end, LogPartEnd(c.text, c.from, c.most)) << c.text << " " << c.from;
}

// A log of megabytes: the viewer shows its first part at once and answers a click on
// "Finished Viewing" before the rest is in; left open, it shows the whole file, line ends and
// ANSI letters as they are, from its first line.
TEST(ReadLogDlg, ALargeLogLeavesTheWindowAnswering) {
    guitest::StartWatchdog(600);   // two loads of megabytes into the edit control, slow on a busy machine
    TempDir dir;
    GlobalVariables settings;
    settings.ProductName = "QuorvelTests";
    String text;
    for (int i = 0; i < 100000; ++i) {
        text += "09.12.2026 10:" + IntToStr(i % 60) + " line " + IntToStr(i) + " Gr\xfc\xdf" "e \xe9t\xe9 \xa7";
        text += i % 7 == 0 ? "\n" : "\r\n";  // a few lines end the Unix way
        if (i == 40000) text += String(70000, 'x') + "\r\n";  // a line longer than a part
    }
    text[100] = '\0';  // the zeroed tail of a crash inside the file
    ASSERT_GT(text.size(), 4000000u);
    dir.Write("backup.log", text);
    String expected;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) expected += '\r';
        expected += text[i] ? text[i] : ' ';
    }

    TReadLogDlg* d = CreateForm<TReadLogDlg>(nullptr);
    d->FSettings = &settings;
    d->FProgramFolder = ExcludeTrailingBackslash(dir.Path());
    struct Click {
        bool handled = false, loading = false;
        size_t shown = 0;
    } atClick;
    d->OKBtn->OnClick = [&](TObject*) {
        atClick.handled = true;
        atClick.loading = d->Loading();
        atClick.shown = d->RichEdit1->Text().size();
    };
    d->OnShow = [&](TObject* s) {
        d->FormShow(s);
        Script(d, {[&] { dialogdriver::Click(d->OKBtn); }});
    };
    EXPECT_EQ(mrOk, d->ShowModal());
    EXPECT_TRUE(atClick.handled);
    EXPECT_TRUE(atClick.loading) << "the click waited for the whole log";
    EXPECT_GT(atClick.shown, 0u) << "the first part is shown at once";
    EXPECT_LT(atClick.shown, expected.size());
    EXPECT_TRUE(guitest::PumpUntil([&] { return !d->Loading(); }, 60000));
    EXPECT_LT(d->RichEdit1->Text().size(), expected.size()) << "closing ends the loading";

    // Left open until the whole log is in, then closed by Escape.
    String shown;
    LRESULT firstLine = -1;
    DWORD selStart = 1, selEnd = 1;
    std::function<void()> waitAndClose = [&] {
        if (d->Loading()) {
            guitest::Later(waitAndClose);
            return;
        }
        shown = d->RichEdit1->Text();
        firstLine = SendMessageA(d->RichEdit1->Handle(), EM_GETFIRSTVISIBLELINE, 0, 0);
        SendMessageA(d->RichEdit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                     reinterpret_cast<LPARAM>(&selEnd));
        Key(VK_ESCAPE);
    };
    d->OnShow = [&](TObject* s) {
        d->FormShow(s);
        Script(d, {waitAndClose});
    };
    EXPECT_EQ(mrOk, d->ShowModal());
    EXPECT_EQ(expected.size(), shown.size());
    EXPECT_TRUE(expected == shown) << "the whole log as it is on disk";
    EXPECT_EQ(0, firstLine) << "the view stays at the first line";
    EXPECT_EQ(0u, selStart);
    EXPECT_EQ(0u, selEnd);
    d->Free();
}
