/*
 * Tests TAzVirtualMemoryStream, which keeps data in memory pages and spills to a swap file in a
 * chosen folder once it grows large: 100000 bytes stay in memory and 300000 make one swap file. A
 * byte-vector model runs the same random operations and must agree on every read, position and
 * size. Other tests cover the swap-file threshold, zeros after a shrink and in gaps, the
 * bad-origin error, and that a killed process leaves no swap file, using a child run of the same
 * program.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/zip/AzExcept.h"
#include "engine/zip/AzVMStrm.h"
#include "tests/support/TempDir.h"

namespace {

// The pattern is appended directly to the folder, so the folder must end with a backslash.
int CountSwapFiles(const String& folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "VMS*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return n;
}

// The stream's plain model: a byte vector and a position.
struct Model {
    std::vector<uint8_t> Data;
    int64_t Pos = 0;
    int32_t Read(uint8_t* out, int32_t n) {
        const int64_t avail = static_cast<int64_t>(Data.size()) - Pos;
        // The count is clamped to the bytes left, and to 0 when a seek has put Pos past the end.
        if (n > avail) n = static_cast<int32_t>(avail < 0 ? 0 : avail);
        std::copy(Data.begin() + Pos, Data.begin() + Pos + n, out);
        Pos += n;
        return n;
    }
    void Write(const uint8_t* in, int32_t n) {
        // Writing past the end zero-fills the gap, as the stream does.
        if (static_cast<int64_t>(Data.size()) < Pos + n) Data.resize(static_cast<size_t>(Pos + n), 0);
        std::copy(in, in + n, Data.begin() + Pos);
        Pos += n;
    }
    void SetSize(int64_t n) {
        Data.resize(static_cast<size_t>(n), 0);
        // Shrinking below the position pulls the position back to the new end.
        if (Pos > n) Pos = n;
    }
};

void ExpectSameContent(TAzVirtualMemoryStream& s, const Model& m) {
    ASSERT_EQ(s.Size(), static_cast<int64_t>(m.Data.size()));
    // One spare byte, so a Read that runs past the size returns too many and fails.
    std::vector<uint8_t> all(m.Data.size() + 1);
    const int64_t keep = s.Position();
    s.SetPosition(0);
    ASSERT_EQ(s.Read(all.data(), static_cast<int32_t>(all.size())), static_cast<int32_t>(m.Data.size()));
    all.pop_back();
    EXPECT_TRUE(all == m.Data);
    // Restores the position so the model's Pos still matches the stream.
    s.SetPosition(keep);
}

}  // namespace

// Random write/seek/read/SetSize sequences across the in-memory limit behave
// exactly like a byte vector, and leave no swap file behind.
TEST(VMStream, MatchesAByteVectorOverRandomOperations) {
    TempDir dir;
    // Each seed uses a fresh stream in an inner scope, destroyed before the swap folder is
    // counted.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rnd(seed);
        auto pick = [&rnd](int64_t lo, int64_t hi) {
            return std::uniform_int_distribution<int64_t>(lo, hi)(rnd);
        };
        {
            TAzVirtualMemoryStream s;
            s.SetSwapFileDirectory(dir.Path());
            Model m;
            std::vector<uint8_t> buf;
            for (int op = 0; op < 400; ++op) {
                switch (pick(0, 9)) {
                    case 0: case 1: case 2: case 3: {    // write
                        // Bytes are 1..255, so zero-filled gaps can never pass for written data.
                        buf.resize(static_cast<size_t>(pick(1, 30000)));
                        for (auto& b : buf) b = static_cast<uint8_t>(pick(1, 255));
                        ASSERT_EQ(s.Write(buf.data(), static_cast<int32_t>(buf.size())),
                                  static_cast<int32_t>(buf.size()));
                        m.Write(buf.data(), static_cast<int32_t>(buf.size()));
                        break;
                    }
                    case 4: case 5: {    // seek, sometimes past the end
                        const int64_t to = pick(0, static_cast<int64_t>(m.Data.size()) + 20000);
                        const int origin = static_cast<int>(pick(0, 2));
                        // The offset is taken relative to the chosen origin so that all three
                        // origins land on the same absolute position, which Seek returns.
                        const int64_t base = origin == 0 ? 0 : origin == 1 ? m.Pos : static_cast<int64_t>(m.Data.size());
                        ASSERT_EQ(s.Seek(to - base, static_cast<TSeekOrigin>(origin)), to);
                        m.Pos = to;
                        break;
                    }
                    case 6: case 7: {    // read
                        // Reads of 0 to 40000 bytes, which often run past the end.
                        const int32_t n = static_cast<int32_t>(pick(0, 40000));
                        std::vector<uint8_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
                        const int32_t got = s.Read(a.data(), n);
                        ASSERT_EQ(got, m.Read(b.data(), n)) << "seed " << seed << " op " << op;
                        // Only the bytes actually read are compared.
                        ASSERT_TRUE(std::equal(a.begin(), a.begin() + got, b.begin())) << "seed " << seed << " op " << op;
                        break;
                    }
                    case 8: {    // SetSize, mostly smaller
                        const int64_t n = pick(0, static_cast<int64_t>(m.Data.size()) + 50000);
                        s.SetSize(n);
                        m.SetSize(n);
                        break;
                    }
                    default:
                        ASSERT_EQ(s.Position(), m.Pos);
                        ASSERT_EQ(s.Size(), static_cast<int64_t>(m.Data.size()));
                }
                // The page count must stay at 25 or fewer at any size, so larger data goes to the
                // swap file.
                ASSERT_LE(s.PageCount(), 25);
            }
            ExpectSameContent(s, m);
        }
        EXPECT_EQ(CountSwapFiles(dir.Path()), 0) << "seed " << seed;
    }
}

TEST(VMStream, SwapFileOnlyBeyondTheLimitAndGoneAfterwards) {
    TempDir dir;
    struct Case { int32_t Bytes; int SwapFiles; };
    for (const Case& c : {Case{100000, 0}, Case{300000, 1}}) {
        std::vector<uint8_t> data(static_cast<size_t>(c.Bytes));
        // The value changes with each byte and each 4096-byte block, so a misplaced page shows up.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        {
            TAzVirtualMemoryStream s;
            s.SetSwapFileDirectory(dir.Path());
            s.WriteBuffer(data.data(), c.Bytes);
            s.SetPosition(0);
            std::vector<uint8_t> back(data.size());
            s.ReadBuffer(back.data(), c.Bytes);
            EXPECT_TRUE(back == data) << c.Bytes;
            EXPECT_EQ(CountSwapFiles(dir.Path()), c.SwapFiles) << c.Bytes;
        }
        EXPECT_EQ(CountSwapFiles(dir.Path()), 0) << c.Bytes;
    }
}

// Bytes cut off by SetSize and then grown again read as zeros, also when they
// had gone to the swap file.
TEST(VMStream, ShrinkThenGrowReadsZeros) {
    TempDir dir;
    TAzVirtualMemoryStream s;
    s.SetSwapFileDirectory(dir.Path());
    // 300000 bytes force a swap file, so the cut-off bytes were swapped out.
    const std::vector<uint8_t> ones(300000, 0xAB);
    s.WriteBuffer(ones.data(), static_cast<int32_t>(ones.size()));
    s.SetSize(5000);
    // After growing back, the first 5000 bytes keep 0xAB and the rest must read as zero.
    s.SetSize(300000);
    s.SetPosition(0);
    std::vector<uint8_t> back(300000);
    s.ReadBuffer(back.data(), 300000);
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], i < 5000 ? 0xAB : 0) << "at " << i;

    // Shrinking to zero also moves the position to 0.
    s.SetSize(0);
    EXPECT_EQ(s.Position(), 0);
    uint8_t b;
    EXPECT_EQ(s.Read(&b, 1), 0);
    s.WriteBuffer("xyz", 3);
    s.SetPosition(0);
    char three[3];
    s.ReadBuffer(three, 3);
    EXPECT_EQ(String(three, 3), "xyz");
}

TEST(VMStream, GapsReadAsZerosAndReadsStopAtTheEnd) {
    TAzVirtualMemoryStream s;
    // A seek past the end of an empty stream; the write then leaves 10000 zero bytes before "end".
    s.Seek(10000, soBeginning);
    s.WriteBuffer("end", 3);
    EXPECT_EQ(s.Size(), 10003);
    s.SetPosition(9990);
    uint8_t buf[64];
    // From 9990 only 13 bytes remain.
    EXPECT_EQ(s.Read(buf, 64), 13);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], 0);
    EXPECT_EQ(String(reinterpret_cast<char*>(buf) + 10, 3), "end");
    EXPECT_EQ(s.Read(buf, 64), 0);
}

TEST(VMStream, BadSeekOriginNamesIt) {
    TAzVirtualMemoryStream s;
    try {
        s.Seek(0, static_cast<TSeekOrigin>(3));
        FAIL();
    } catch (const EAzVMSInvalidOrigin& e) {
        EXPECT_EQ(e.ErrorCode, 201);
        EXPECT_EQ(e.Message(), "VMS: invalid origin 3, should be 0, 1, 2");
    }
}

// The swap file is opened delete-on-close: a process that dies while holding
// one leaves nothing behind.
TEST(VMStreamDriver, DieHoldingASwapFile) {
    const char* folder = std::getenv("QV_VMS_CRASH_DIR");
    if (!folder) GTEST_SKIP() << "child of VMStream.KilledProcessLeavesNoSwapFile";
    // Allocated and never freed, so no destructor runs and only delete-on-close can remove the
    // file.
    TAzVirtualMemoryStream* s = new TAzVirtualMemoryStream;
    s->SetSwapFileDirectory(folder);
    const std::vector<uint8_t> data(300000, 0x5A);
    s->WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    // Exit code 2 tells "no swap file made" apart from the termination code 7.
    if (CountSwapFiles(folder) != 1) ExitProcess(2);
    TerminateProcess(GetCurrentProcess(), 7);
}

TEST(VMStream, KilledProcessLeavesNoSwapFile) {
    TempDir dir;
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The child inherits the variable; clearing it right after the start keeps this process's own
    // driver test skipping.
    SetEnvironmentVariableA("QV_VMS_CRASH_DIR", dir.Path().c_str());
    String cmd = String("\"") + exe + "\" --gtest_filter=VMStreamDriver.DieHoldingASwapFile";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableA("QV_VMS_CRASH_DIR", nullptr);
    // Waits up to 60 seconds for the child.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 7u);
    // Gives the system up to 5 seconds (50 × 100 ms) to remove the file after the child's handles
    // close.
    for (int i = 0; i < 50 && CountSwapFiles(dir.Path()) != 0; ++i) Sleep(100);
    EXPECT_EQ(CountSwapFiles(dir.Path()), 0);
}
