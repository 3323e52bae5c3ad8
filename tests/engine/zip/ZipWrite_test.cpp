// Driven by ZipWrite_test.py: packs one source file the way a backup does and
// reports what Windows says about the source, for the script to check the
// archive against (field by field, and with unzip and zipinfo).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/zip/AzStore.h"
#include "engine/zip/AzZipTyp.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/TempDir.h"

namespace {

using driver::Env;

std::unique_ptr<TAzZipArchive> NewArchive(const String& path) {
    std::unique_ptr<TAzZipArchive> a(new TAzZipArchive(path, fmCreate));
    a->InsertHelper = AzStoreItem;
    return a;
}

}  // namespace

TEST(ZipWriteDriver, PackOneSource) {
    const String src = Env("QV_SRC"), zip = Env("QV_ZIP");
    if (src.empty() || zip.empty()) GTEST_SKIP() << "run by ZipWrite_test.py";
    {
        auto archive = NewArchive(zip);
        archive->SetStoreOptions(TAzStoreOptions());    // as the backup worker sets them
        archive->AddFiles(src, 0);
        ASSERT_EQ(archive->GetItemCount(), 1);
        archive->Save();
        EXPECT_FALSE(archive->IsDirty());
    }
    HANDLE h = CreateFileA(src.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft, local;
    WORD date = 0, time = 0;
    GetFileTime(h, nullptr, nullptr, &ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToDosDateTime(&local, &date, &time);
    CloseHandle(h);
    std::printf("QVRESULT {\"attr\": %lu, \"date\": %u, \"time\": %u, \"version\": %lu}\n",
                static_cast<unsigned long>(GetFileAttributesA(src.c_str())), date, time,
                static_cast<unsigned long>(GetVersion()));
}

// An archive object that never got an item leaves its new file empty, and an
// empty file loads as an archive without items.
TEST(ZipWrite, ArchiveWithoutItemsStaysEmpty) {
    TempDir dir;
    const String path = dir / "empty.zip";
    {
        auto archive = NewArchive(path);
        archive->SetIsDirty(true);
        archive->Save();
    }
    EXPECT_EQ(FileSize64(path), 0);
    TAzZipArchive reread(path, fmOpenReadWrite | fmShareDenyWrite);
    reread.Load();
    EXPECT_EQ(reread.GetItemCount(), 0);
    EXPECT_EQ(reread.Status(), asIdle);
}

// A save that cannot read its source fails, writes nothing, and stays pending
// so a later save tries again.
TEST(ZipWrite, FailedSaveKeepsTheChangeForARetry) {
    TempDir dir;
    const String path = dir / "retry.zip";
    const String src = dir.Write("later.txt", "hello");
    auto archive = NewArchive(path);
    archive->AddFiles(src, 0);
    HANDLE lock = CreateFileA(src.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_THROW(archive->Save(), EFOpenError);
    CloseHandle(lock);
    EXPECT_TRUE(archive->IsDirty());
    EXPECT_EQ(FileSize64(path), 0);
    archive->Save();
    EXPECT_FALSE(archive->IsDirty());
    EXPECT_EQ(FileSize64(path), 98 + 2 * static_cast<int64_t>(archive->GetItem(0)->GetFileName().size()) + 5);
}

// Without an insert helper a save fails with its code and leaves the file alone.
TEST(ZipWrite, SaveWithoutInsertHelperFails) {
    TempDir dir;
    const String src = dir.Write("a.txt", "abc");
    TAzZipArchive archive(dir / "none.zip", fmCreate);
    archive.AddFiles(src, 0);
    try {
        archive.Save();
        FAIL();
    } catch (const EAzZipNoInsertion& e) {
        EXPECT_EQ(e.ErrorCode, 5);
    }
    EXPECT_TRUE(archive.IsDirty());
    EXPECT_EQ(FileSize64(dir / "none.zip"), 0);
}

// An abort answered during the final copy is never a good save.
TEST(ZipWrite, AbortedFinalCopyRaisesAndStaysChanged) {
    TempDir dir;
    const String src = dir.Write("a.txt", String(100000, 'x'));
    auto archive = NewArchive(dir / "abort.zip");
    archive->AddFiles(src, 0);
    // The item loop reports 90; the first report after it comes from the copy.
    bool copying = false;
    int copyReports = 0;
    archive->OnArchiveProgress = [&](TObject*, uint8_t progress, bool& abort) {
        if (copying) {
            ++copyReports;
            abort = true;
        }
        if (progress == 90) copying = true;
    };
    EXPECT_THROW(archive->Save(), EAzUserAbort);
    EXPECT_EQ(copyReports, 1);
    EXPECT_TRUE(archive->IsDirty());
    archive->OnArchiveProgress = nullptr;
    archive->Save();
    EXPECT_FALSE(archive->IsDirty());
}

// The name used to open the source keeps its ANSI form; the stored name is OEM.
TEST(ZipWrite, SourceNameOutsideTheOemPageStillOpens) {
    TempDir dir;
    const String name = "caf\xE9 \x80uro.txt";    // e-acute maps to OEM, the euro sign does not
    const String src = dir.Write(name, "payload");
    auto archive = NewArchive(dir / "ansi.zip");
    archive->AddFiles(src, 0);
    ASSERT_EQ(archive->GetItemCount(), 1);
    EXPECT_EQ(archive->GetItem(0)->DiskFileName(), src);
    archive->Save();
    EXPECT_EQ(archive->GetItem(0)->GetUncompressedSize(), 7);
    EXPECT_NE(archive->GetItem(0)->ItemInfo()->FileName.find("caf\x82 "), String::npos);
}

namespace {

// Every item's stored data, found through its local header, matches its CRC-32.
void ExpectItemsIntact(const String& path) {
    TAzZipArchive archive(path, fmOpenRead | fmShareDenyWrite);
    archive.Load();
    for (int32_t i = 0; i < archive.GetItemCount(); ++i) {
        TAzZipItem* item = archive.GetItem(i);
        archive.Stream()->SetPosition(item->GetRelativeOffset());
        TAzZipLocalFileHeader lfh;
        lfh.LoadFromStream(*archive.Stream());
        String data(static_cast<size_t>(item->GetCompressedSize()), '\0');
        if (!data.empty()) archive.Stream()->ReadBuffer(&data[0], static_cast<int32_t>(data.size()));
        uint32_t crc = 0xFFFFFFFFu;
        AzUpdateCRC(crc, data.data(), static_cast<int32_t>(data.size()));
        EXPECT_EQ(~crc, item->GetCRC32()) << item->GetFileName();
    }
}

}  // namespace

// A loaded archive whose save fails keeps its items' old places, so the retry
// copies their data from where it really is.
TEST(ZipWrite, RetriedSaveOfALoadedArchiveKeepsOldItems) {
    TempDir dir;
    const String path = dir / "loaded.zip";
    {
        auto archive = NewArchive(path);
        archive->AddFiles(dir.Write("one.txt", String(5000, '1')), 0);
        archive->AddFiles(dir.Write("two.txt", String(7000, '2')), 0);
        archive->Save();
    }
    const String late = dir.Write("late.txt", "late");
    {
        TAzZipArchive archive(path, fmOpenReadWrite | fmShareDenyWrite);
        archive.InsertHelper = AzStoreItem;
        archive.Load();
        archive.Move(archive.GetItem(0), "a/much/longer/name/one.txt");    // shifts the second
        archive.AddFiles(late, 0);
        HANDLE lock = CreateFileA(late.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_THROW(archive.Save(), EFOpenError);
        CloseHandle(lock);
        archive.Save();
        EXPECT_EQ(archive.GetItemCount(), 3);
    }
    ExpectItemsIntact(path);
}

namespace {

// A file-like stream in memory on a disk that holds at most Capacity bytes:
// a write that would grow it further is refused, as a full disk does.
class BudgetStream : public TStream {
public:
    explicit BudgetStream(String bytes) : FBytes(std::move(bytes)) {}
    int64_t Capacity = -1;    // -1 without a limit
    const String& Bytes() const { return FBytes; }
    int32_t Read(void* buffer, int32_t count) override {
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(FBytes.size()) - FAt));
        std::memcpy(buffer, FBytes.data() + FAt, static_cast<size_t>(n));
        FAt += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void* buffer, int32_t count) override {
        if (Capacity >= 0 && FAt + count > Capacity) return 0;
        if (FAt + count > static_cast<int64_t>(FBytes.size())) FBytes.resize(static_cast<size_t>(FAt + count));
        std::memcpy(&FBytes[static_cast<size_t>(FAt)], buffer, static_cast<size_t>(count));
        FAt += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        FAt = origin == soBeginning ? offset : origin == soCurrent ? FAt + offset : static_cast<int64_t>(FBytes.size()) + offset;
        return FAt;
    }
    int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }
    void SetSize(int64_t n) override { FBytes.resize(static_cast<size_t>(n)); }
private:
    String FBytes;
    int64_t FAt = 0;
};

String Noise(size_t n, uint32_t seed) {
    String s(n, '\0');
    for (char& c : s) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return s;
}

}  // namespace

// A final copy that fails part-way (an abort, a full disk) puts the old file
// back and leaves the items where their data is, so a retry writes every
// item's own bytes.
TEST(ZipWrite, FailedFinalCopyPutsTheOldArchiveBack) {
    enum Failure { Abort, DiskFull };
    for (const Failure failure : {Abort, DiskFull}) {
        SCOPED_TRACE(failure == Abort ? "abort" : "disk full");
        TempDir dir;
        const String path = dir / "loaded.zip";
        {
            auto archive = NewArchive(path);
            archive->AddFiles(dir.Write("one.bin", Noise(40000, 1)), 0);
            archive->AddFiles(dir.Write("two.bin", Noise(50000, 2)), 0);
            archive->Save();
        }
        const String before = ReadWholeFile(path);
        const String late = dir.Write("late.txt", "late");
        BudgetStream stream(before);
        {
            TAzZipArchive archive(&stream, path);
            archive.InsertHelper = AzStoreItem;
            archive.Load();
            archive.Move(archive.GetItem(0), "a/much/longer/name/one.bin");    // shifts every byte
            archive.AddFiles(late, 0);
            const uint32_t second = archive.GetItem(1)->GetRelativeOffset();
            bool copying = false;
            if (failure == Abort)
                archive.OnArchiveProgress = [&](TObject*, uint8_t progress, bool& abort) {
                    if (copying) abort = true;
                    if (progress == 90) copying = true;
                };
            else
                stream.Capacity = stream.Size() + 16;    // fails in the last chunk of the copy
            EXPECT_THROW(archive.Save(), Exception);
            EXPECT_TRUE(stream.Bytes() == before) << "the old archive is back";
            EXPECT_TRUE(archive.IsDirty());
            EXPECT_EQ(archive.GetItem(1)->GetRelativeOffset(), second);
            archive.OnArchiveProgress = nullptr;
            stream.Capacity = -1;
            archive.Save();
            EXPECT_FALSE(archive.IsDirty());
        }
        {
            TFileStream out(path, fmCreate);
            out.WriteBuffer(stream.Bytes().data(), static_cast<int32_t>(stream.Bytes().size()));
        }
        ExpectItemsIntact(path);
    }
}

// Free space that cannot be told (no drive letter) sets no limit.
TEST(ZipWrite, SaveWithoutAKnownDriveHasNoLimit) {
    TempDir dir;
    const String src = dir.Write("a.txt", "abc");
    TFileStream file(dir / "unc.zip", fmCreate);
    TAzZipArchive archive(&file, "\\\\server\\share\\unc.zip");
    archive.InsertHelper = AzStoreItem;
    archive.AddFiles(src, 0);
    archive.Save();
    EXPECT_EQ(file.Size(), 98 + 2 * static_cast<int64_t>(src.size() - 3) + 3);
}
