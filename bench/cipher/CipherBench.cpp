// Throughput of the block function in memory against the whole-file cipher on a
// file of the same size, enciphering and deciphering. Last line: the figures.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <windows.h>

#include "engine/cipher/QbProc.h"
#include "engine/cipher/Qbcipher.h"
#include "platform/Classes.h"

namespace {

const int64_t kSize = int64_t(64) << 20;
const int kRepeats = 5;

double Seconds() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

double Mbps(int64_t bytes, double seconds) { return double(bytes) / 1e6 / seconds; }

void WriteWholeFile(const String& path, const std::vector<uint8_t>& data) {
    TFileStream f(path, fmCreate);
    f.WriteBuffer(data.data(), int32_t(data.size()));
}

bool SameFile(const String& path, const std::vector<uint8_t>& data) {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    if (f.Size() != int64_t(data.size())) return false;
    std::vector<uint8_t> got(data.size());
    f.ReadBuffer(got.data(), int32_t(got.size()));
    return got == data;
}

// The same traffic without the cipher: one piece read, then written.
void PlainCopy(const String& from, const String& to) {
    TFileStream in(from, fmOpenRead | fmShareDenyWrite);
    TFileStream out(to, fmCreate);
    std::vector<uint8_t> piece(size_t(1) << 20);
    for (int32_t n; (n = in.Read(piece.data(), int32_t(piece.size()))) > 0;) out.WriteBuffer(piece.data(), n);
}

double ProcessCpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto s = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return s(kernel) + s(user);
}

}  // namespace

int main() {
    uint8_t key[16];
    GenerateQMDKey(key, 16, "benchmark password");
    std::vector<uint8_t> data(static_cast<size_t>(kSize));
    std::mt19937 rng(1);
    for (auto& b : data) b = uint8_t(rng());

    char tempDir[MAX_PATH];
    GetTempPathA(MAX_PATH, tempDir);
    const String plain = String(tempDir) + "qv_bench_cipher.plain";
    const String enc = String(tempDir) + "qv_bench_cipher.enc";
    const String dec = String(tempDir) + "qv_bench_cipher.dec";
    WriteWholeFile(plain, data);

    // The program's own round count (1, which runs as 4). The three timings take
    // turns, so a busy machine slows them alike; the best of each run counts.
    // The file runs encipher and decipher, so the memory figure does both too:
    // the deciphering schedule need not run at the enciphering one's speed.
    TQBCContext ctx, dctx;
    InitEncryptQBC(key, ctx, 1, true);
    InitEncryptQBC(key, dctx, 1, false);
    std::vector<uint8_t> work = data;
    double memoryBest = 1e30, memoryDecBest = 1e30, encBest = 1e30, decBest = 1e30, copyBest = 1e30;
    double fileCpu = 0, fileWall = 0;
    for (int r = 0; r < kRepeats; ++r) {
        double t0 = Seconds();
        for (int64_t at = 0; at < kSize; at += 16) EncryptQBC(ctx, work.data() + at);
        memoryBest = std::min(memoryBest, Seconds() - t0);
        t0 = Seconds();
        for (int64_t at = 0; at < kSize; at += 16) EncryptQBC(dctx, work.data() + at);
        memoryDecBest = std::min(memoryDecBest, Seconds() - t0);
        t0 = Seconds();
        double c0 = ProcessCpuSeconds();
        QBCEncryptFile(plain, enc, key, 1, true);
        encBest = std::min(encBest, Seconds() - t0);
        const double t1 = Seconds();
        QBCEncryptFile(enc, dec, key, 1, false);
        decBest = std::min(decBest, Seconds() - t1);
        fileCpu += ProcessCpuSeconds() - c0;
        fileWall += Seconds() - t0;
        t0 = Seconds();
        PlainCopy(plain, dec);
        copyBest = std::min(copyBest, Seconds() - t0);
    }
    const double memoryMbps = Mbps(2 * kSize, memoryBest + memoryDecBest);
    std::printf("memory: QBC block function over %lld MiB: encipher %.1f MB/s, decipher %.1f MB/s, both %.1f MB/s"
                " (checksum %02x)\n",
                static_cast<long long>(kSize >> 20), Mbps(kSize, memoryBest), Mbps(kSize, memoryDecBest), memoryMbps,
                work[12345]);
    QBCEncryptFile(enc, dec, key, 1, false);
    const bool same = SameFile(dec, data);
    DeleteFileA(plain.c_str());
    DeleteFileA(enc.c_str());
    DeleteFileA(dec.c_str());
    if (!same) {
        std::printf("deciphered file differs from the input\n");
        return 1;
    }
    const double fileMbps = Mbps(2 * kSize, encBest + decBest);
    std::printf("file: QBCEncryptFile encipher %.1f MB/s, decipher %.1f MB/s, both %.1f MB/s\n",
                Mbps(kSize, encBest), Mbps(kSize, decBest), fileMbps);
    // Without spare cores the three stages take turns: then the file rate is
    // bounded by the cipher and the copy one after the other.
    const double copyMbps = Mbps(kSize, copyBest);
    std::printf("plain copy (read and write, no cipher) %.1f MB/s; one after the other the bound would be %.1f MB/s\n",
                copyMbps, 1.0 / (1.0 / memoryMbps + 1.0 / copyMbps));
    std::printf("file runs used %.2f s of processor over %.2f s of wall time (overlap %.2f cores)\n", fileCpu,
                fileWall, fileCpu / fileWall);
    std::printf("ratio file/memory: %.3f (goal at least 0.95)\n", fileMbps / memoryMbps);
    std::printf("cipher memory_mbps=%.1f file_mbps=%.1f ratio=%.3f\n", memoryMbps, fileMbps,
                fileMbps / memoryMbps);
    return 0;
}
