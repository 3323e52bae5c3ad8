/*
 * Exercises the stream, file-search and safe-save helpers on real files in a TempDir. Errors
 * surface as typed exceptions with fixed texts, and share flags decide whether a second handle may
 * open a file. FindFirst and FindNext filter by attribute, and a safe save touches the target only
 * once the whole write is committed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/Classes.h"
#include "platform/FileSearch.h"
#include "platform/SafeFile.h"
#include "tests/support/TempDir.h"

TEST(Streams, ShortReadAndFailedWriteRaiseTheirTexts) {
    TMemoryStream m;
    m.WriteBuffer("abc", 3);
    // After position 1 only two bytes remain, so asking for three is a short read and raises
    // EReadError.
    m.SetPosition(1);
    char buf[4];
    try {
        m.ReadBuffer(buf, 3);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
    TempDir dir;
    String path = dir.Write("ro.bin", "x");
    // The file is opened for reading only, so any write raises EWriteError.
    TFileStream ro(path, fmOpenRead | fmShareDenyNone);
    try {
        ro.WriteBuffer("y", 1);
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
}

TEST(Streams, MemoryStreamSeekWriteBeyondEndAndSetSize) {
    TMemoryStream m;
    // Writing at 5 grows the stream to 6 bytes with a zeroed gap. SetSize(2) then pulls the
    // position back to 2, and 1000 more bytes make the size 1002.
    m.Seek(5, soBeginning);
    m.WriteBuffer("z", 1);
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(m.Memory()[0], 0);
    m.SetSize(2);
    EXPECT_EQ(m.Position(), 2);
    String s(1000, 'q');
    m.WriteBuffer(s.data(), 1000);
    TMemoryStream copy;
    // A count of 0 copies the whole source from its start even though its position is at the end,
    // hence 1002.
    EXPECT_EQ(copy.CopyFrom(m, 0), 1002);
    EXPECT_EQ(copy.Size(), 1002);
}

TEST(FileStream, ShareModesHoldBetweenHandles) {
    TempDir dir;
    String path = dir.Write("f.bin", "hello");
    // Each row keeps a first handle open while a second is tried. A second handle is refused with
    // EFOpenError when the first handle's share flags deny its access, or when the second's share
    // flags clash with the first handle's access.
    struct { uint32_t first; uint32_t second; bool opens; } rows[] = {
        {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
        {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false},
    };
    for (auto& r : rows) {
        TFileStream a(path, r.first);
        bool opened = true;
        try {
            TFileStream b(path, r.second);
        } catch (const EFOpenError&) {
            opened = false;
        }
        EXPECT_EQ(opened, r.opens) << std::hex << r.first << " then " << r.second;
    }
    EXPECT_THROW(TFileStream(dir / "missing", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir / "no\\such\\dir\\x", fmCreate), EFCreateError);
    {
        // fmCreate on an existing file truncates it to nothing.
        TFileStream c(path, fmCreate);
        EXPECT_EQ(c.Size(), 0);
    }
}

TEST(FileSearch, ReportsNameSizeTimeAndFiltersAttributes) {
    TempDir dir;
    dir.Write("a.txt", "12345");
    String hidden = dir.Write("h.txt", "1");
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA((dir / "sub").c_str(), nullptr);
    // The packed date-time value set here must come back unchanged in sr.Time below.
    ASSERT_TRUE(FileSetDate(dir / "a.txt", (44 << 25) | (6 << 21) | (15 << 16) | (13 << 11) | (30 << 5) | 10));

    // Lists the directory under one attribute filter, marking directories with a trailing slash,
    // and sorts the names so the order on disk does not matter.
    auto list = [&](int32_t attr) {
        std::vector<String> names;
        TSearchRec sr;
        if (FindFirst(dir / "*.*", attr, sr) == 0) {
            do names.push_back(sr.Name + (sr.Attr & faDirectory ? "/" : ""));
            while (FindNext(sr) == 0);
            FindClose(sr);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // Filter 0 gives only plain files. faDirectory adds the directories, "." and ".." included,
    // and the hidden file appears only with faAnyFile.
    EXPECT_EQ(list(0), (std::vector<String>{"a.txt"}));
    EXPECT_EQ(list(faDirectory), (std::vector<String>{"../", "./", "a.txt", "sub/"}));
    EXPECT_EQ(list(faAnyFile), (std::vector<String>{"../", "./", "a.txt", "h.txt", "sub/"}));

    TSearchRec sr;
    ASSERT_EQ(FindFirst(dir / "a.txt", faAnyFile, sr), 0);
    EXPECT_EQ(sr.Size, 5);
    EXPECT_EQ(sr.Time, (44 << 25) | (6 << 21) | (15 << 16) | (13 << 11) | (30 << 5) | 10);
    FindClose(sr);
    EXPECT_NE(FindFirst(dir / "nothing*", faAnyFile, sr), 0);
}

TEST(SafeFile, ReplacesOnlyAfterACompleteWrite) {
    TempDir dir;
    String target = dir.Write("list.dat", "old");
    {
        TSafeFileWriter w(target);
        w.Stream().WriteBuffer("new-but-unfinished", 18);
        // no Commit: as when the writer fails part-way
    }
    // The uncommitted content never reaches the target, and no ".~new" file is left beside it.
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_FALSE(FileExists(target + ".~new"));

    SaveBytesSafely(target, "new", 3);
    EXPECT_EQ(ReadWholeFile(target), "new");

    // A target held open without sharing, or read-only, keeps its content.
    {
        TFileStream hold(target, fmOpenRead | fmShareExclusive);
        // The exclusive hold makes the replacement fail with EStreamError; the read-only attribute
        // below does the same.
        EXPECT_THROW(SaveBytesSafely(target, "x", 1), EStreamError);
    }
    EXPECT_EQ(ReadWholeFile(target), "new");
    ASSERT_TRUE(FileSetAttr(target, faReadOnly));
    EXPECT_THROW(SaveBytesSafely(target, "x", 1), EStreamError);
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_FALSE(FileExists(target + ".~new"));
    FileSetAttr(target, 0);
    // A target in a directory that does not exist fails at creation with EFCreateError.
    EXPECT_THROW(SaveBytesSafely(dir / "missing\\f", "x", 1), EFCreateError);
}
