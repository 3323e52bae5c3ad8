/*
 * Tests the archive item list and the zip archive object through their public calls. The fixture
 * opens an archive in a temporary folder; its extract helper records each name or, for a name
 * containing "bad", throws, and its callbacks store every failure and progress value for the tests
 * to check afterwards. Most tests add files and call Save before acting on them, and reopening
 * through Open and Load shows what was written.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "engine/zip/AzStore.h"
#include "engine/zip/AzZipTyp.h"
#include "tests/support/TempDir.h"

namespace {

// Records one OnProcessItemFailure call, e.g. code 7 for a name already in use or 23 for the
// helper's EAzZipBadCRC.
struct Failure {
    String Name;
    TAzProcessType Process;
    TAzErrorClass Class;
    int32_t Code;
};

// An archive in a temporary folder with the store helper, a recording extract
// helper and a recording failure callback.
struct Fixture {
    TempDir Dir;
    std::unique_ptr<TAzZipArchive> Archive;
    std::vector<String> Extracted;
    std::vector<Failure> Failures;
    std::vector<int> Progress;

    // A new archive is created with fmCreate; tests reopen the same file through Open with
    // fmOpenReadWrite.
    explicit Fixture(const String& name = "model.zip") { Open(name, fmCreate); }
    void Open(const String& name, uint32_t mode) {
        Archive.reset();    // closes the file before it is opened again
        Archive.reset(new TAzZipArchive(Dir / name, mode));
        Archive->InsertHelper = AzStoreItem;
        Archive->ExtractHelper = [this](TAzZipArchive*, TAzZipItem* item, const String& newName) {
            if (newName.find("bad") != String::npos) throw EAzZipBadCRC();
            Extracted.push_back(newName + "=" + item->GetFileName());
        };
        Archive->OnProcessItemFailure = [this](TObject*, TAzArchiveItem* item, TAzProcessType p,
                                               TAzErrorClass c, int32_t code) {
            Failures.push_back({item->GetFileName(), p, c, code});
        };
        Archive->OnArchiveProgress = [this](TObject*, uint8_t p, bool&) { Progress.push_back(p); };
    }
    // Writes the file in the temporary folder and adds it by its full path, which it returns for
    // Stored.
    String AddFile(const String& name, const String& bytes = "data") {
        const String path = Dir.Write(name, bytes);
        Archive->AddFiles(path, 0);
        return path;
    }
    // Drops the first three characters and turns backslashes into slashes, e.g. C:\t\a.txt gives
    // t/a.txt.
    String Stored(const String& path) {    // the stored name of a full path
        String s = path.substr(3);
        for (char& c : s)
            if (c == '\\') c = '/';
        return s;
    }
};

}  // namespace

// Lookups ignore ASCII case, hashes fall in 0..1020 whatever the case, and deleting, removing and
// replacing items all change what Find returns.
TEST(ArchiveList, FindIgnoresAsciiCaseAndDeletedItems) {
    TAzArchiveList list;
    const char* names[] = {"dir/One.txt", "dir/two.txt", "THREE", "x/y/z.bin"};
    for (const char* n : names) {
        auto* item = new TAzArchiveItem;
        item->SetFileName(n);
        list.Add(item);
    }
    struct Case { const char* Name; int32_t Index; };
    for (const Case& c : {Case{"dir/one.TXT", 0}, Case{"DIR/TWO.TXT", 1}, Case{"three", 2},
                          Case{"x/y/z.bin", 3}, Case{"dir/one.txt2", -1}, Case{"", -1}})
        EXPECT_EQ(list.Find(c.Name), c.Index) << c.Name;
    for (const char* n : names) {
        const int32_t h = TAzArchiveList::GenerateHash(n);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 1021);
        EXPECT_EQ(h, TAzArchiveList::GenerateHash(AnsiUpperCase(n)));
    }
    list.Get(1)->SetAction(aaDelete);
    EXPECT_EQ(list.Find("dir/two.txt"), -1);
    EXPECT_FALSE(list.IsActiveDupe("dir/two.txt"));
    // Delete shifts later items down, so THREE moves from index 2 to index 1.
    list.Delete(0);
    EXPECT_EQ(list.Find("THREE"), 1);
    auto* replacement = new TAzArchiveItem;
    replacement->SetFileName("new name");
    // Put replaces the item at index 1, so the old name is no longer found and the new one is
    // found in any case.
    list.Put(1, replacement);
    EXPECT_EQ(list.Find("three"), -1);
    EXPECT_EQ(list.Find("NEW NAME"), 1);
    EXPECT_THROW(list.Get(7), EListError);
    for (int32_t i = list.GetCount() - 1; i >= 0; --i) list.Delete(i);
}

// Adding the same path a second time is refused with code 7 in class ecEngine, and the count stays
// 1.
TEST(Archive, DuplicateNamesAreReportedNotAdded) {
    Fixture f;
    const String path = f.AddFile("a.txt");
    f.Archive->AddFiles(path, 0);
    ASSERT_EQ(f.Failures.size(), 1u);
    EXPECT_EQ(f.Failures[0].Process, ptAdd);
    EXPECT_EQ(f.Failures[0].Class, ecEngine);
    EXPECT_EQ(f.Failures[0].Code, 7);
    EXPECT_EQ(f.Archive->GetItemCount(), 1);

    // Once the holder of the name is marked deleted, the name is free again.
    f.Archive->Save();
    f.Archive->DeleteAt(0);
    f.Archive->AddFiles(path, 0);
    EXPECT_EQ(f.Failures.size(), 1u);
    // The deleted item still counts until Save drops it, which leaves the new item with action
    // aaNone.
    EXPECT_EQ(f.Archive->GetItemCount(), 2);
    f.Archive->Save();
    EXPECT_EQ(f.Archive->GetItemCount(), 1);
    EXPECT_EQ(f.Archive->GetItem(0)->Action(), aaNone);
}

TEST(Archive, MoveRefusesNamesInUseIgnoringCase) {
    Fixture f;
    const String a = f.AddFile("a.txt"), b = f.AddFile("b.txt");
    f.Archive->Save();
    TAzZipItem* first = f.Archive->GetItem(0);
    // Both moves fail with code 7, one to the item's own name and one to another item's name in
    // upper case.
    f.Archive->Move(first, f.Stored(a));                  // its own name
    f.Archive->Move(first, AnsiUpperCase(f.Stored(b)));   // another's, in other case
    ASSERT_EQ(f.Failures.size(), 2u);
    EXPECT_EQ(f.Failures[1].Process, ptMove);
    EXPECT_EQ(f.Failures[1].Code, 7);
    f.Archive->Move(first, "renamed/x.txt");
    EXPECT_EQ(first->GetFileName(), "renamed/x.txt");
    EXPECT_EQ(f.Archive->FindFile("RENAMED/X.TXT"), 0);
    EXPECT_EQ(f.Archive->FindFile(f.Stored(a)), -1);
    f.Archive->Save();
    f.Open("model.zip", fmOpenReadWrite | fmShareDenyWrite);
    f.Archive->Load();
    EXPECT_EQ(f.Archive->FindFile("renamed/x.txt"), 0);
}

TEST(Archive, SetBaseDirectoryTable) {
    Fixture f;
    struct Case { String In; String Out; };
    const String plain = ExcludeTrailingBackslash(f.Dir.Path());
    // A trailing backslash is dropped except from a drive root, and an empty base stays empty.
    for (const Case& c : {Case{f.Dir.Path(), plain}, Case{"C:\\", "C:\\"}, Case{"", ""}, Case{plain, plain}}) {
        f.Archive->SetBaseDirectory(c.In);
        EXPECT_EQ(f.Archive->BaseDirectory(), c.Out) << c.In;
    }
    f.Archive->SetBaseDirectory(plain);
    // A missing folder throws EAzNoSuchDirectory and keeps the previous base.
    EXPECT_THROW(f.Archive->SetBaseDirectory(f.Dir / "missing"), EAzNoSuchDirectory);
    EXPECT_EQ(f.Archive->BaseDirectory(), plain);
}

TEST(Archive, ExtractFilesReportsFailingItemsAndGoesOn) {
    Fixture f;
    f.AddFile("good1.txt");
    f.AddFile("bad.txt");
    f.AddFile("good2.txt");
    f.Archive->Save();
    f.Progress.clear();
    f.Archive->ExtractFiles("*");
    ASSERT_EQ(f.Extracted.size(), 2u);
    ASSERT_EQ(f.Failures.size(), 1u);
    EXPECT_EQ(f.Failures[0].Process, ptExtract);
    EXPECT_EQ(f.Failures[0].Code, 23);
    // Three items report i*100/3 each, i.e. 33, 66 and 100, and then a final 100; the bad item is
    // reported with code 23 and the other two still extract.
    EXPECT_EQ(f.Progress, (std::vector<int>{33, 66, 100, 100}));
}

TEST(Archive, ExtractFilesOfAnEmptyArchiveReportsNothing) {
    Fixture f;
    f.Archive->ExtractFiles("*");
    EXPECT_TRUE(f.Progress.empty());
    EXPECT_TRUE(f.Extracted.empty());
}

// A delete still pending when extraction starts must not shift the walk onto
// freed or wrong items.
TEST(Archive, PendingDeleteIsAbsentForExtraction) {
    Fixture f;
    const String a = f.AddFile("a.txt"), b = f.AddFile("b.txt"), c = f.AddFile("c.txt");
    f.Archive->Save();
    f.Archive->DeleteAt(0);
    EXPECT_EQ(f.Archive->FindFile(f.Stored(a)), -1);
    f.Archive->TagItems("*");
    f.Archive->ExtractFiles("*");
    EXPECT_EQ(f.Extracted, (std::vector<String>{f.Stored(b) + "=" + f.Stored(b), f.Stored(c) + "=" + f.Stored(c)}));
    // Only b and c reach the helper, and the count of 2 shows the deleted item is gone by the end
    // of the walk.
    EXPECT_EQ(f.Archive->GetItemCount(), 2);
    EXPECT_TRUE(f.Failures.empty());
}

TEST(Archive, InvalidArchiveRefusesEveryOperation) {
    TempDir dir;
    const String path = dir.Write("junk.zip", String(300, 'j'));
    TAzZipArchive archive(path, fmOpenReadWrite | fmShareDenyWrite);
    EXPECT_THROW(archive.Load(), EAzZipInvalid);
    EXPECT_EQ(archive.Status(), asInvalid);
    const String src = dir.Write("x.txt", "x");
    // After a failed Load, each operation throws EAzNoArchive, and even Save with the dirty flag
    // set leaves the file's 300 bytes as they were.
    EXPECT_THROW(archive.AddFiles(src, 0), EAzNoArchive);
    EXPECT_THROW(archive.ExtractFiles("*"), EAzNoArchive);
    EXPECT_THROW(archive.DeleteFiles("*"), EAzNoArchive);
    EXPECT_THROW(archive.FreshenFiles("*"), EAzNoArchive);
    EXPECT_THROW(archive.ExtractTaggedItems(), EAzNoArchive);
    archive.SetIsDirty(true);
    archive.Save();
    EXPECT_EQ(ReadWholeFile(path), String(300, 'j'));
}

TEST(Archive, LoadProgressOfThreeHundredItems) {
    Fixture f;
    for (int i = 0; i < 300; ++i) f.AddFile("f" + IntToStr(i) + ".txt", "");
    f.Archive->Save();
    f.Open("model.zip", fmOpenReadWrite | fmShareDenyWrite);
    f.Progress.clear();
    f.Archive->Load();
    ASSERT_EQ(f.Archive->GetItemCount(), 300);
    std::vector<int> expected;
    // Each item reports i*100/300 with integer division, e.g. item 1 gives 0 and item 150 gives
    // 50, and a final 100 follows the 300th.
    for (int i = 1; i <= 300; ++i) expected.push_back(i * 100 / 300);
    expected.push_back(100);
    EXPECT_EQ(f.Progress, expected);
}

TEST(Archive, AbortedLoadLeavesTheArchiveInvalid) {
    Fixture f;
    f.AddFile("a.txt");
    f.AddFile("b.txt");
    f.Archive->Save();
    f.Open("model.zip", fmOpenReadWrite | fmShareDenyWrite);
    // With two items the first report is 1*100/2 = 50, so Load aborts on the first item and must
    // leave no items.
    f.Archive->OnArchiveProgress = [](TObject*, uint8_t p, bool& abort) { abort = p >= 50; };
    EXPECT_THROW(f.Archive->Load(), EAzUserAbort);
    EXPECT_EQ(f.Archive->Status(), asInvalid);
    EXPECT_EQ(f.Archive->GetItemCount(), 0);
}

TEST(Archive, FreshenOnlyWhenTheDiskFileChanged) {
    Fixture f;
    const String path = f.AddFile("fresh.txt", "one");
    f.Archive->Save();
    f.Archive->SetBaseDirectory("C:\\");
    f.Archive->FreshenFiles("*");
    EXPECT_EQ(f.Archive->GetItem(0)->Action(), aaNone);
    EXPECT_FALSE(f.Archive->IsDirty());
    FileSetDate(path, FileAge(path) + (1 << 16));    // one day later
    f.Archive->FreshenFiles("*");
    EXPECT_EQ(f.Archive->GetItem(0)->Action(), aaFreshen);
    f.Archive->Save();
    // After Save, the item's date must be the high 16 bits of FileAge, the half that the date
    // change above moved.
    EXPECT_EQ(f.Archive->GetItem(0)->GetLastModFileDate(), static_cast<uint16_t>(FileAge(path) >> 16));
}
