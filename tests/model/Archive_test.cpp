/*
 * Tests the archive layer that loads model objects from files and saves them back. The checks
 * cover four things: truncated or badly sized files fail without allocating for the sizes they
 * claim; a file held open elsewhere fails to load and leaves the target object as it was; a failed
 * save leaves the old file's contents and no "*.~new" temporary; and each serializing primitive
 * writes an exact byte layout that reads back. A replacement global operator new records the
 * largest single request, so one test can put a bound on memory use.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "model/backup.h"
#include "platform/FileSearch.h"
#include "tests/support/TempDir.h"

namespace {

// The default filter list: "All files" holding "*.*".
const String kDefaultFilt("\x01\x09\0\0\0All files\x01\x03\0\0\0*.*\x00\x00", 24);

// Writes v little-endian over the four bytes from at onward. For example, v = 0x7FFFFFFF at 1 sets
// bytes 1 to 4 to FF FF FF 7F. The copy is returned and the argument is left as it was.
String PutInt(String s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Largest size seen by operator new. A test sets it to zero before the loads it measures.
std::atomic<size_t> gLargestAllocation{0};

// Writes a few bytes, then fails: a save that breaks part-way.
class CBreaksMidway final : public CBase {
public:
    void Serialize(CFile& ar) override {
        String s(100000, 'x');
        ar.SerializeString(s);
        throw Exception("disk gone");
    }
};

// FindFirst returns nonzero when no entry matches. Only a match leaves a search open, so only then
// is FindClose needed.
bool NoTemporaryLeft(const TempDir& dir) {
    TSearchRec rec;
    bool none = FindFirst(dir.Path() + "*.~new", faAnyFile, rec) != 0;
    if (!none) FindClose(rec);
    return none;
}

}  // namespace

// Every allocation of this program passes here, so a test can tell the
// largest one made.
void* operator new(size_t size) {
    size_t seen = gLargestAllocation.load();
    // On failure, compare_exchange_weak reloads seen. The loop stops once the stored maximum is
    // already at least size, or once this thread has stored size.
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {}
    // malloc(0) may return null, so a zero-size request asks for one byte and still gets a
    // distinct pointer.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both delete forms free what malloc gave. The sized form ignores its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

TEST(Archive, EveryCutOfAValidFileFailsAndTheWholeFileLoads) {
    TempDir dir;
    // cut runs up to and including the full length, so each proper prefix must fail and only the
    // whole file loads.
    for (size_t cut = 0; cut <= kDefaultFilt.size(); ++cut) {
        String path = dir.Write("f.list", kDefaultFilt.substr(0, cut));
        CBuFiltList list;
        EXPECT_EQ(LoadObjectFromFile(path, list), cut == kDefaultFilt.size()) << "cut at " << cut;
    }
}

TEST(Archive, BadLengthsFailWithoutAllocatingForThem) {
    TempDir dir;
    gLargestAllocation = 0;
    // Offset 1: the filter name's length; offset 15: the mask's length.
    struct { size_t at; uint32_t value; } rows[] = {
        {1, 0x7FFFFFFFu}, {1, 0xFFFFFFFFu}, {1, 0x80000000u}, {1, 100u},
        {15, 0x7FFFFFFFu}, {15, 0xFFFFFFFFu}, {15, 9u},
    };
    for (const auto& r : rows) {
        // Each row rewrites one length field of an otherwise valid file. Small values such as 100
        // or 9 fail as well, because the bytes that follow no longer fit.
        String path = dir.Write("bad.list", PutInt(kDefaultFilt, r.at, r.value));
        CBuFiltList list;
        EXPECT_FALSE(LoadObjectFromFile(path, list)) << r.at << " " << r.value;
    }
    // A string-list count: negative reads as empty, a huge one runs out of bytes.
    const String dirHead("\x01\x01\0\0\0X\x01", 7);
    CBuDirList dirs;
    EXPECT_TRUE(LoadObjectFromFile(dir.Write("neg.lst", dirHead + String("\xFF\xFF\xFF\xFF\x00", 5)), dirs));
    ASSERT_EQ(dirs.GetCount(), 1);
    EXPECT_EQ(dirs.GetAt(0)->GetFilterCount(), 0);
    EXPECT_FALSE(LoadObjectFromFile(dir.Write("big.lst", dirHead + String("\xFF\xFF\xFF\x7F\x00", 5)), dirs));
    // Staying under 1 MiB shows that no load allocated for lengths like 0x7FFFFFFF.
    EXPECT_LT(gLargestAllocation.load(), size_t(1) << 20);
}

TEST(Archive, AFileHeldOpenElsewhereDoesNotLoadAndTheObjectIsUntouched) {
    TempDir dir;
    String path = dir.Write("f.list", kDefaultFilt);
    // The load must fail under each of these modes, and the list must still hold only "Keep"
    // afterwards.
    for (uint32_t mode : {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, fmOpenReadWrite | fmShareDenyWrite}) {
        TFileStream other(path, mode);
        CBuFiltList list;
        list.AddCopy(CBuFilt("Keep"));
        EXPECT_FALSE(LoadObjectFromFile(path, list)) << mode;
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_EQ(list.GetAt(0)->GetName(), "Keep");
    }
    // The other stream closed at the end of the loop, so the same file now loads.
    CBuFiltList list;
    EXPECT_TRUE(LoadObjectFromFile(path, list));
    EXPECT_FALSE(LoadObjectFromFile(dir / "missing.list", list));
}

TEST(Archive, AFailedSaveLeavesTheOldFileAsItWas) {
    TempDir dir;
    const String old = "old contents";
    CBuFiltList list;
    list.LoadFromFile(dir.Write("src.list", kDefaultFilt));
    ASSERT_EQ(list.GetCount(), 1);


    // Read-only target.
    String ro = dir.Write("ro.list", old);
    ASSERT_TRUE(FileSetAttr(ro, faReadOnly));
    EXPECT_FALSE(SaveObjectToFile(ro, list));
    EXPECT_EQ(ReadWholeFile(ro), old);
    // Clears read-only so the file can be changed and removed again.
    FileSetAttr(ro, 0);

    // Target held by another handle, with and without sharing.
    for (uint32_t mode : {fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive}) {
        String locked = dir.Write("locked.list", old);
        {
            TFileStream other(locked, mode);
            EXPECT_FALSE(SaveObjectToFile(locked, list)) << mode;
        }
        EXPECT_EQ(ReadWholeFile(locked), old);
    }

    // A save that breaks part-way.
    String broken = dir.Write("broken.list", old);
    // CBreaksMidway writes 100000 bytes and then throws, so the failure comes after data has gone
    // out.
    CBreaksMidway breaks;
    EXPECT_FALSE(SaveObjectToFile(broken, breaks));
    EXPECT_EQ(ReadWholeFile(broken), old);

    // A missing folder.
    EXPECT_FALSE(SaveObjectToFile(dir / "no\\such\\f.list", list));
    // None of the failed saves above left a temporary file in the folder.
    EXPECT_TRUE(NoTemporaryLeft(dir));

    // And a save that works replaces the old file.
    String good = dir.Write("good.list", old);
    EXPECT_TRUE(SaveObjectToFile(good, list));
    EXPECT_EQ(ReadWholeFile(good), kDefaultFilt);
    EXPECT_TRUE(NoTemporaryLeft(dir));
}

TEST(Archive, PrimitivesWriteTheirDocumentedBytes) {
    TempDir dir;
    String path = dir / "p.bin";
    {
        CFile ar(path);
        ASSERT_TRUE(ar.OpenForWrite());
        EXPECT_TRUE(ar.IsStoring());
        int32_t i = -2;
        uint8_t b = 0xAB;
        String s("a\0b", 3);
        TStringList l;
        l.Add("x");
        ar.SerializeInt(i);
        ar.SerializeByte(b);
        ar.SerializeString(s);
        ar.SerializeStringList(l);
        ar.SerializeBytes(const_cast<char*>("RAW"), 3);
        // Nothing reaches the path until Commit is called.
        EXPECT_EQ(ReadWholeFile(path), "");   // nothing in place before the commit
        ar.Commit();
    }
    const String expected("\xFE\xFF\xFF\xFF\xAB\x03\0\0\0a\0b\x01\0\0\0\x01\0\0\0xRAW", 24);
    EXPECT_EQ(ReadWholeFile(path), expected);

    CFile ar(path);
    ASSERT_TRUE(ar.OpenForRead());
    EXPECT_FALSE(ar.IsStoring());
    int32_t i = 0;
    uint8_t b = 0;
    String s;
    TStringList l;
    // The "old" entry shows that reading replaces the list's contents: afterwards the count is
    // one.
    l.Add("old");
    char raw[4] = {};
    ar.SerializeInt(i);
    ar.SerializeByte(b);
    ar.SerializeString(s);
    ar.SerializeStringList(l);
    ar.SerializeBytes(raw, 3);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(s, "a");   // a stored zero byte ends the text
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l[0], "x");
    EXPECT_EQ(String(raw), "RAW");
    // All written bytes have been read, so one more read throws.
    EXPECT_THROW(ar.SerializeByte(b), EReadError);
}
