// The zip component with the compressor and decompressor installed: the call
// sequences of the sessions, the component's own rules, the compressor's
// item fields, and a job runner the driver uses with archives of real peers.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/zip/AzSafeName.h"
#include "engine/zip/AzUnZPrc.h"
#include "engine/zip/AzUtils.h"
#include "engine/zip/AzZipHelper.h"
#include "engine/zip/AzZipKit.h"
#include "engine/zip/AzZipPrc.h"
#include "platform/DateUtils.h"
#include "tests/support/BackupArchive.h"
#include "tests/support/TempDir.h"

namespace {

String RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    String s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

String TextBytes(size_t n) {
    const String line = "Backup profile line with some words, numbers 12345 and more text.\r\n";
    String s;
    while (s.size() < n) s += line.substr(0, 1 + s.size() % line.size());
    s.resize(n);
    return s;
}

struct Failure {
    int count = 0;
    TAzErrorClass cls = ecOther;
    int32_t code = 0;
};

// The recovery worker's sequence, with the failure event bound to see items fail.
Failure RecoverAll(const String& archive, const String& folder) {
    Failure f;
    TAzZipKit kit;
    kit.OnProcessItemFailure = [&](TObject*, TAzArchiveItem*, TAzProcessType t, TAzErrorClass c, int32_t e) {
        EXPECT_EQ(t, ptExtract);
        ++f.count;
        f.cls = c;
        f.code = e;
    };
    kit.SetFileName(archive);
    kit.SetBaseDirectory(folder);
    kit.ExtractFiles("*");
    kit.SetFileName("");
    return f;
}

}  // namespace

TEST(ZipKit, BackupAndRecoveryRoundTrip) {
    TempDir dir;
    struct Case {
        const char* name;
        String data;
        uint16_t method;
        uint16_t internal;
    } cases[] = {
        {"empty.txt", "", 0, 1},
        {"one.bin", "x", 0, 1},
        {"abc.txt", "abc", 0, 1},
        {"text.txt", TextBytes(200000), 8, 1},
        {"noise.bin", RandomBytes(70000, 1), 0, 0},
        {"runs.bin", String(100000, '\0'), 8, 0},
    };
    CreateDir(dir / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String src = dir.Write(c.name, c.data);
        String arc = dir / (String(c.name) + ".zip");
        BackupOne(src, arc);
        int32_t dosTime = 0;
        {
            TAzZipKit kit;
            kit.SetFileName(arc);
            ASSERT_EQ(kit.GetCount(), 1);
            TAzZipItem* item = kit.GetItem(0);
            EXPECT_EQ(item->GetCompressionMethod(), c.method);
            EXPECT_EQ(item->GetVersionNeededToExtract(), c.method == 8 ? 20 : 10);
            EXPECT_EQ(item->GetInternalFileAttributes(), c.internal);
            EXPECT_EQ(item->GetUncompressedSize(), static_cast<int32_t>(c.data.size()));
            dosTime = static_cast<int32_t>((uint32_t(item->GetLastModFileDate()) << 16) | item->GetLastModFileTime());
            EXPECT_LE(std::abs(FileDateToDateTime(dosTime) - FileDateToDateTime(FileAge(src))), 2.5 / 86400);
            if (c.method == 0) {
                EXPECT_EQ(item->GetCompressedSize(), static_cast<int32_t>(c.data.size()));
            }
            // Whole file: headers, names twice, data.
            const int32_t n = static_cast<int32_t>(item->GetFileName().size());
            EXPECT_EQ(FileSize64(arc), 98 + 2 * n + item->GetCompressedSize());
        }
        Failure f = RecoverAll(arc, dir / "out");
        EXPECT_EQ(f.count, 0) << "code " << f.code;
        EXPECT_EQ(ReadWholeFile(dir / "out\\" + c.name), c.data);
        EXPECT_EQ(FileAge(dir / "out\\" + c.name), dosTime) << "the item's DOS time";
    }
}

namespace {

// Reads the stored name bytes of the local and the central header of a
// one-item archive straight from the file.
struct StoredNames {
    String local, central;
};

StoredNames ReadStoredNames(const String& archive) {
    const String b = ReadWholeFile(archive);
    auto u16 = [&b](size_t at) { return size_t(uint8_t(b[at])) | size_t(uint8_t(b[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    StoredNames n;
    n.local = b.substr(30, u16(26));
    const size_t eocd = b.size() - 22;
    const size_t cdh = u32(eocd + 16);
    n.central = b.substr(cdh + 46, u16(cdh + 28));
    return n;
}

// Runs the item test of the component over every item; raises on a fault.
void TestAll(const String& archive) {
    TAzZipKit kit;
    kit.SetFileName(archive);
    kit.TagItems("*");
    kit.TestTaggedItems();
    kit.SetFileName("");
}

}  // namespace

// Both headers hold the same OEM bytes, so standard tools accept the archive;
// characters the OEM page lacks become a plain look-alike or "_".
TEST(ZipKit, NamesBeyondAsciiAreStoredOnceInTheOemPage) {
    TempDir dir;
    struct Case {
        const char* ansi;      // file name in the ANSI page (1252)
        const char* oem;       // expected stored name (437)
        bool roundTrips;       // the OEM name reads back as the ANSI name
    } cases[] = {
        {"caf\xE9 r\xE9sum\xE9.txt", "caf\x82 r\x82sum\x82.txt", true},
        {"Gr\xF6\xDF" "e \xDF.dat", "Gr\x94\xE1" "e \xE1.dat", true},
        {"na\xEFve.txt", "na\x8Bve.txt", true},
        {"a\x96" "b.txt", "a-b.txt", false},            // en dash: its look-alike
        {"\xC0propos.txt", "Apropos.txt", false},       // A with grave: no such letter in 437
        {"\x80" "5.txt", "_5.txt", false},               // euro sign: no look-alike
        {"\x93q\x94.txt", "_q_.txt", false},            // curly quotes would become '"'
        {"\x8Bx\x9B.txt", "_x_.txt", false},            // single guillemets would become < and >
        {"\x95 \xA7 \xB6.txt", "_ _ _.txt", false},      // would become control characters
        {"\x87.txt", "_.txt", false},                    // a box-drawing byte that reads back as "+"
    };
    CreateDir(dir / "out");
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ansi);
        const String folder = dir / ("n" + IntToStr(i++));
        CreateDir(folder);
        const String src = IncludeTrailingBackslash(folder) + c.ansi;
        {
            TFileStream f(src, fmCreate);
            f.WriteBuffer("payload", 7);
        }
        const String arc = folder + ".zip";
        BackupOne(src, arc);
        const StoredNames n = ReadStoredNames(arc);
        const String expected = folder.substr(3) + "\\" + c.oem;    // drive stripped
        String stored = expected;
        for (char& ch : stored)
            if (ch == '\\') ch = '/';
        EXPECT_EQ(n.central, stored);
        EXPECT_EQ(n.local, n.central);
        EXPECT_NO_THROW(TestAll(arc));

        CreateDir(folder + ".out");
        Failure f = RecoverAll(arc, folder + ".out");
        EXPECT_EQ(f.count, 0) << "code " << f.code;
        const String back = AzOemToAnsi(c.oem);
        EXPECT_EQ(back == c.ansi, c.roundTrips);
        EXPECT_EQ(ReadWholeFile(IncludeTrailingBackslash(folder + ".out") + back), "payload");
    }
}

// Archives written while the local header held the ANSI form of the name
// still pass the item test and still extract.
TEST(ZipKit, ArchivesWithTheAnsiNameInTheLocalHeaderStayReadable) {
    TempDir dir;
    const String src = dir.Write("na\xEFve.txt", "older archive");
    const String arc = dir / "old.zip";
    BackupOne(src, arc);
    String bytes = ReadWholeFile(arc);
    const String oem = "na\x8Bve.txt", ansi = "na\xEFve.txt";
    const size_t at = bytes.find(oem);
    ASSERT_LT(at, size_t(64)) << "the local header's name";
    bytes.replace(at, oem.size(), ansi);
    {
        TFileStream f(arc, fmCreate);
        f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    ASSERT_EQ(ReadStoredNames(arc).local.substr(ReadStoredNames(arc).local.size() - ansi.size()), ansi);
    EXPECT_NO_THROW(TestAll(arc));
    CreateDir(dir / "out");
    EXPECT_EQ(RecoverAll(arc, dir / "out").count, 0);
    EXPECT_EQ(ReadWholeFile(dir / "out\\" + ansi), "older archive");
}

TEST(ZipKit, ComponentRules) {
    TempDir dir;
    TAzZipKit kit;
    EXPECT_EQ(kit.GetVersion(), "2.01");
    kit.SetVersion("9.99");
    EXPECT_EQ(kit.GetVersion(), "2.01");
    EXPECT_EQ(kit.CompressionMethodToUse(), smBestMethod);
    EXPECT_EQ(kit.DeflationOption(), doNormal);
    EXPECT_EQ(kit.StoreOptions(), (TAzStoreOptions{soStripDrive, soRemoveDots}));
    EXPECT_TRUE(kit.ExtractOptions().Empty());
    EXPECT_EQ(kit.PasswordRetries(), 3);

    int changes = 0;
    kit.OnChange = [&](TObject*) { ++changes; };
    EXPECT_NO_THROW(kit.Save());
    EXPECT_THROW(kit.AddFiles("x", 0), EAzNoArchive);
    EXPECT_THROW(kit.ExtractFiles("*"), EAzNoArchive);
    EXPECT_EQ(kit.GetCount(), 0);
    EXPECT_EQ(kit.GetStatus(), asInvalid);
    EXPECT_EQ(kit.FindFile("x"), -1);

    kit.SetFileName("");
    EXPECT_EQ(changes, 1);

    // A missing file is created empty at once, and stays empty when closed.
    String arc = dir / "new.zip";
    kit.SetFileName(arc);
    EXPECT_TRUE(FileExists(arc));
    kit.SetFileName("");
    EXPECT_EQ(FileSize64(arc), 0);

    // A missing base folder is accepted while closed and fails at the next open,
    // which leaves the new archive object open.
    kit.SetBaseDirectory(dir / "missing");
    EXPECT_THROW(kit.SetFileName(arc), EAzNoSuchDirectory);
    EXPECT_NE(kit.GetZipArchive(), nullptr);
    kit.SetBaseDirectory(dir.Path());
    kit.SetFileName("");

    // Not a zip file.
    String junk = dir.Write("junk.zip", String(100, 'j'));
    EXPECT_THROW(kit.SetFileName(junk), EAzZipInvalid);
    kit.SetFileName("");
}

TEST(ZipKit, ExtractionNeverDestroysWhatItWouldReplace) {
    TempDir dir;
    String src = dir.Write("data.txt", TextBytes(50000));
    String arc = dir / "a.zip";
    BackupOne(src, arc);
    // Damage the data inside the archive: the CRC check fails.
    String bytes = ReadWholeFile(arc);
    bytes[200] = static_cast<char>(bytes[200] ^ 0x10);
    String bad = dir.Write("bad.zip", bytes);

    CreateDir(dir / "out");
    String target = dir.Write("out\\data.txt", "the old copy");
    Failure f = RecoverAll(bad, dir / "out");
    EXPECT_EQ(f.count, 1);
    EXPECT_TRUE(f.code == 20 || f.code == 23) << f.code;
    EXPECT_EQ(ReadWholeFile(target), "the old copy");

    // Nothing of ours is left in the folder.
    const auto filesIn = [](const String& folder) {
        WIN32_FIND_DATAA fd;
        int files = 0;
        HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
        do files += (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
        while (FindNextFileA(h, &fd));
        FindClose(h);
        return files;
    };
    EXPECT_EQ(filesIn(dir / "out"), 1);
    // Without an old copy, no part of the file appears under its name either.
    CreateDir(dir / "fresh");
    EXPECT_EQ(RecoverAll(bad, dir / "fresh").count, 1);
    EXPECT_EQ(filesIn(dir / "fresh"), 0);

    // A good archive replaces it.
    EXPECT_EQ(RecoverAll(arc, dir / "out").count, 0);
    EXPECT_EQ(ReadWholeFile(target), TextBytes(50000));

    // A missing target folder is reported as an item failure, not raised...
    TAzZipKit kit;
    int failures = 0;
    int32_t code = 0;
    kit.OnProcessItemFailure = [&](TObject*, TAzArchiveItem*, TAzProcessType, TAzErrorClass, int32_t e) {
        ++failures;
        code = e;
    };
    kit.SetFileName(arc);
    kit.SetExtractOptions({eoRestorePath});
    kit.SetBaseDirectory(dir.Path());
    kit.ExtractFiles("*");
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(code, 19);
    // ...and with eoCreateDirs the folders are made.
    kit.SetExtractOptions({eoRestorePath, eoCreateDirs});
    kit.ExtractFiles("*");
    EXPECT_EQ(failures, 1);
    kit.SetFileName("");
}

// Straight into a file the caller names: the data, date and attributes of
// the item; a damaged item leaves no file, and a name that cannot be opened
// is left to whoever holds it.
TEST(ZipKit, ExtractionStraightIntoAFile) {
    TempDir dir;
    const String src = dir.Write("data.txt", TextBytes(50000));
    FileSetAttr(src, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    const String arc = dir / "a.zip";
    BackupOne(src, arc);
    String bytes = ReadWholeFile(arc);
    bytes[200] = static_cast<char>(bytes[200] ^ 0x10);
    const String bad = dir.Write("bad.zip", bytes);
    struct Case {
        const char* what;
        const String* archive;
        bool held, extracted;
    } cases[] = {
        {"a sound item", &arc, false, true},
        {"a damaged item", &bad, false, false},
        {"a name another program holds", &arc, true, false},
    };
    for (const Case& c : cases) {
        const String out = dir / "out.txt";
        std::unique_ptr<TFileStream> holder;
        if (c.held) {
            dir.Write("out.txt", "someone else's");
            holder = std::make_unique<TFileStream>(out, fmOpenRead | fmShareDenyNone);
        }
        TAzZipKit kit;
        kit.SetFileName(*c.archive);
        bool raised = false;
        try {
            AzUnzipToFile(kit.GetZipArchive(), kit.GetItem(0), out);
        } catch (const std::exception&) {
            raised = true;
        }
        kit.SetFileName("");
        holder.reset();
        EXPECT_EQ(raised, !c.extracted) << c.what;
        if (c.extracted) {
            EXPECT_EQ(ReadWholeFile(out), TextBytes(50000)) << c.what;
            EXPECT_EQ(FileAge(out), FileAge(src)) << c.what;
            EXPECT_EQ(FileGetAttr(out), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE) << c.what;
        } else if (c.held) {
            EXPECT_EQ(ReadWholeFile(out), "someone else's") << c.what;
        } else {
            EXPECT_FALSE(FileExists(out)) << c.what;
        }
        FileSetAttr(out, 0);
        FileDelete(out);
    }
}

// A form that owns a kit frees it with itself, closing its archive; a kit
// freed first leaves its owner.
TEST(ZipKit, OwnerFreesTheKit) {
    TempDir dir;
    const String arc = dir / "owned.zip";
    BackupOne(dir.Write("a.txt", TextBytes(1000)), arc);
    {
        TComponent owner(nullptr);
        auto* kit = new TAzZipKit(&owner);
        EXPECT_EQ(kit->Owner(), &owner);
        EXPECT_EQ(owner.ComponentCount(), 1);
        kit->SetFileName(arc);
        EXPECT_EQ(kit->GetCount(), 1);
        EXPECT_THROW(TFileStream(arc, fmOpenReadWrite | fmShareExclusive), Exception);
    }
    EXPECT_NO_THROW(TFileStream(arc, fmOpenReadWrite | fmShareExclusive));

    TComponent owner(nullptr);
    delete new TAzZipKit(&owner);
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(ZipKit, UnsafeNamesAreRefused) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"file.txt", true}, {"dir\\file.txt", true}, {"a.b.c", true}, {"console.txt", true}, {"COM10", true},
        {"file.txt:stream", false}, {"C:file", false}, {"CON", false}, {"con.txt", false}, {"LPT1", false},
        {"com9.log", false}, {"NUL ", false}, {"aux.tar.gz", false}, {"name.", false}, {"name ", false},
        {"tab\tname", false}, {"new\nline", false}, {"..\\up.txt", false}, {"a\\..\\b", false},
        {"\\rooted", false}, {"", false}, {"dir\\", false}, {"q?.txt", false}, {"pipe|x", false},
        {"COM\xb3.txt", false}, {"dir\\lpt\xb2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AzIsSafeExtractName(c.name), c.safe) << c.name;
}

namespace {

// A stream that claims a size and delivers fewer bytes than that.
class ShortStream : public TStream {
public:
    ShortStream(int64_t size, int32_t delivers) : FSize(size), FLeft(delivers) {}
    int32_t Read(void* buffer, int32_t count) override {
        int32_t n = count < FLeft ? count : FLeft;
        std::memset(buffer, 'a', static_cast<size_t>(n));
        FLeft -= n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t Size() override { return FSize; }
    void SetSize(int64_t) override {}
private:
    int64_t FSize;
    int32_t FLeft;
};

// A stream that refuses every write after the first n bytes.
class FullStream : public TMemoryStream {
public:
    explicit FullStream(int32_t room) : FRoom(room) {}
    int32_t Write(const void* b, int32_t count) override {
        if (Size() + count > FRoom) throw EWriteError();
        return TMemoryStream::Write(b, count);
    }
private:
    int32_t FRoom;
};

}  // namespace

TEST(ZipKit, CompressorErrors) {
    struct Case {
        const char* what;
        uint8_t method;
        int64_t size;
        int32_t delivers;
    } shortReads[] = {
        {"deflate, short read", AzMethodBest, 100000, 50000},
        {"store, short read", AzMethodStored, 100000, 50000},
        {"deflate, nothing read", AzMethodDeflated, 1000, 0},
    };
    for (const Case& c : shortReads) {
        SCOPED_TRACE(c.what);
        ShortStream in(c.size, c.delivers);
        TMemoryStream out;
        TAzZipHelper h(&in, &out);
        h.Method = c.method;
        EXPECT_THROW(h.Execute(), EReadError);
    }
    {
        ShortStream huge(int64_t(1) << 31, 0);
        TMemoryStream out;
        try {
            TAzZipHelper h(&huge, &out);
            ADD_FAILURE() << "2 GiB source accepted";
        } catch (const EAzException& e) {
            EXPECT_NE(String(e.what()).find("2 GB"), String::npos);
        }
    }
    {
        TMemoryStream in;
        String t = TextBytes(100000);
        in.WriteBuffer(t.data(), static_cast<int32_t>(t.size()));
        FullStream out(1000);
        TAzZipHelper h(&in, &out);
        h.Method = AzMethodDeflated;
        EXPECT_THROW(h.Execute(), EAzZipStreamFull);
        TAzZipHelper h2(&in, &out);
        h2.Method = 3;
        EXPECT_THROW(h2.Execute(), EAzZipUnsupported);
    }
    {
        // The stored fallback starts where the deflated attempt started and
        // leaves nothing of the attempt behind.
        TMemoryStream in, out;
        String noise = RandomBytes(5000, 3);
        in.WriteBuffer(noise.data(), 5000);
        out.WriteBuffer("HEAD", 4);
        TAzZipHelper h(&in, &out);
        h.Method = AzMethodBest;
        h.Level = 9;
        h.Execute();
        EXPECT_EQ(h.Method, AzMethodStored);
        EXPECT_EQ(h.CompressedSize, 5000);
        EXPECT_EQ(h.FileType, AzFileBinary);
        EXPECT_EQ(out.Size(), 5004);
        EXPECT_EQ(String(reinterpret_cast<const char*>(out.Memory()) + 4, 5000), noise);
    }
}

// A source just under the item limit that does not compress is stored; only
// a forced deflate that would pass the limit fails, with the clear message.
// (The limit is lowered from 2 GB to keep the data small.)
TEST(ZipKit, IncompressibleSourceNearTheItemLimit) {
    const int64_t limit = 1 << 20;
    struct Case {
        const char* what;
        String data;
        uint8_t method;
        uint8_t used;      // method in the item; 255: refused
    } cases[] = {
        {"noise, best method", RandomBytes(limit - 10, 7), AzMethodBest, AzMethodStored},
        {"noise at the limit, best method", RandomBytes(limit, 8), AzMethodBest, AzMethodStored},
        {"text, best method", TextBytes(limit - 10), AzMethodBest, AzMethodDeflated},
        {"noise, deflate forced", RandomBytes(limit - 10, 9), AzMethodDeflated, 255},
        {"noise, stored", RandomBytes(limit - 10, 10), AzMethodStored, AzMethodStored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream in, out;
        in.WriteBuffer(c.data.data(), static_cast<int32_t>(c.data.size()));
        TAzZipHelper z(&in, &out);
        z.MaxItemSize = limit;
        z.Method = c.method;
        z.Level = 9;
        if (c.used == 255) {
            try {
                z.Execute();
                ADD_FAILURE() << "no error";
            } catch (const EAzException& e) {
                EXPECT_NE(String(e.what()).find("files of 2 GB or more"), String::npos) << e.what();
            }
            EXPECT_LE(out.Size(), limit);
            continue;
        }
        z.Execute();
        EXPECT_EQ(z.Method, c.used);
        uint32_t crc = 0xFFFFFFFFu;
        AzUpdateCRC(crc, c.data.data(), static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(z.CRC32, ~crc);
        EXPECT_EQ(out.Size(), z.CompressedSize);
        if (c.used == AzMethodStored) {
            EXPECT_EQ(z.CompressedSize, static_cast<int32_t>(c.data.size()));
            EXPECT_TRUE(String(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())) == c.data);
        } else {
            EXPECT_LT(z.CompressedSize, static_cast<int32_t>(c.data.size()));
        }
    }
}

TEST(ZipKit, DecompressorErrors) {
    String text = TextBytes(30000);
    TMemoryStream plain, packed;
    plain.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    {
        TAzZipHelper z(&plain, &packed);
        z.Method = AzMethodDeflated;
        z.Execute();
        packed.SetSize(z.CompressedSize / 2);   // the archive ends inside the data
    }
    struct Case {
        const char* what;
        uint8_t method;
        int32_t compressed, uncompressed;
        int32_t code;
    } cases[] = {
        {"stored data runs past the stream", 0, 40000, 40000, 29},
        {"stored sizes disagree", 0, 30000, 20000, 23},
        {"unknown method", 6, 30000, 30000, 2},
        {"deflated data runs past the stream", 8, 40000, 30000, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream& in = c.method == 8 ? packed : plain;
        in.SetPosition(0);
        TMemoryStream out;
        TAzUnzipHelper h(&in, &out);
        h.Method = c.method;
        h.CompressedSize = c.compressed;
        h.UncompressedSize = c.uncompressed;
        try {
            h.Execute();
            ADD_FAILURE() << "no error";
        } catch (const EAzException& e) {
            EXPECT_EQ(e.ErrorCode, c.code) << e.what();
        }
        EXPECT_LE(out.Size(), c.uncompressed);
    }
}

// Reads jobs from the file named by QV_ZIP_JOBS, one per line:
//   backup <source> <archive>       the backup worker's sequence
//   recover <archive> <folder>      the recovery worker's sequence
//   test <archive>                  TestTaggedItems over every item
// and writes one result line per job to QV_ZIP_RESULTS: "ok", or
// "fail <error class> <code>" for each failing item, or "error <text>".
namespace {

// Writes a 32-bit little-endian value into both headers' uncompressed size
// of a one-item archive.
void DeclareSize(String& bytes, uint32_t size) {
    auto put = [&bytes, size](size_t at) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(size >> (8 * i));
    };
    auto u16 = [&bytes](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    const size_t eocd = bytes.size() - 22;
    const size_t cdh = u16(eocd + 16) | u16(eocd + 18) << 16;
    put(22);
    put(cdh + 24);
}

}  // namespace

// The declared size is only a claim: a stream grows with what really comes
// out, a caller's bound stops the decoding, and output shorter than the claim
// fails even when its CRC-32 is right, in a real extraction too.
TEST(ZipKit, DeclaredSizesAreCheckedAgainstTheData) {
    TempDir dir;
    const String text = TextBytes(30000);
    struct Case {
        const char* what;
        uint32_t declared;      // 0: as written
        int64_t limit;
        int32_t code;           // 0: no error
    } cases[] = {
        {"as written", 0, -1, 0},
        {"within a caller's bound", 0, 30000, 0},
        {"past a caller's bound", 0, 10000, 18},
        {"ten bytes more than the data", 30010, -1, 23},
        {"almost 2 GB declared", 0x7FFFFF00u, -1, 23},
        {"almost 2 GB declared, bounded", 0x7FFFFF00u, 1 << 20, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const String src = dir.Write("text.txt", text);
        const String arc = dir / "declared.zip";
        FileDelete(arc);
        BackupOne(src, arc);
        if (c.declared) {
            String bytes = ReadWholeFile(arc);
            DeclareSize(bytes, c.declared);
            TFileStream f(arc, fmCreate);
            f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        int32_t code = 0;
        TMemoryStream out;
        {
            TAzZipArchive archive(arc, fmOpenRead | fmShareDenyWrite);
            archive.Load();
            try {
                AzUnzipToStream(&archive, archive.GetItem(0), &out, c.limit);
            } catch (const EAzException& e) {
                code = e.ErrorCode;
            }
        }
        EXPECT_EQ(code, c.code);
        EXPECT_LE(out.Size(), static_cast<int64_t>(text.size())) << "grown only by the data";
        if (c.limit >= 0) {
            EXPECT_LE(out.Size(), c.limit);
        }
        if (code == 0) {
            EXPECT_TRUE(String(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())) == text);
        }

        // The recovery's extraction: a failing item leaves no file behind.
        RemoveTree(dir / "out");
        CreateDir(dir / "out");
        Failure f = RecoverAll(arc, dir / "out");
        EXPECT_EQ(f.count, c.declared ? 1 : 0);
        EXPECT_EQ(FileExists(dir / "out\\text.txt"), c.declared == 0);
        if (c.declared) {
            EXPECT_EQ(f.code, 23);
        }
    }
}

TEST(ZipKit, DrivenJobs) {
    const char* jobs = std::getenv("QV_ZIP_JOBS");
    const char* results = std::getenv("QV_ZIP_RESULTS");
    if (!jobs || !results) GTEST_SKIP() << "run by the driver";
    std::ifstream in(jobs);
    std::ofstream out(results);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string verb, a, b;
        std::getline(words, verb, '\t');
        std::getline(words, a, '\t');
        std::getline(words, b, '\t');
        try {
            if (verb == "backup") {
                BackupOne(a, b);
                out << "ok\n";
            } else if (verb == "recover") {
                Failure f = RecoverAll(a, b);
                if (f.count) out << "fail " << int(f.cls) << " " << f.code << "\n";
                else out << "ok\n";
            } else if (verb == "test") {
                TAzZipKit kit;
                kit.SetFileName(a);
                kit.TagItems("*");
                kit.TestTaggedItems();
                kit.SetFileName("");
                out << "ok\n";
            } else {
                out << "error unknown job\n";
            }
        } catch (const std::exception& e) {
            out << "error " << e.what() << "\n";
        }
    }
}
