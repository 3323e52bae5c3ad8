// Where the backup worker's time per file goes: the steps it takes for each
// file (the same calls, in the same order), each timed on its own over every
// file below a folder, beside the bare deflate of the same data in memory.
//   bench_backup_steps.exe SOURCEFOLDER WORKFOLDER LEVEL KEY
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/CorpusFiles.h"
#include "engine/cipher/QbProc.h"
#include "engine/zip/AzUtils.h"
#include "engine/zip/AzZipKit.h"
#include "engine/zip/deflate/DeflateIO.h"
#include "model/Zvnutils.h"
#include "sessions/ArchiveKey.h"
#include "sessions/DiskSpace.h"

namespace {

// Feeds a byte vector to the codec in pieces. It keeps only a reference, so the vector must
// outlive it. Each Read copies the smaller of count and the bytes left, then advances FAt. For
// example, 100 bytes read 64 at a time come back as 64, then 36, then 0, which marks the end. FAt
// never passes the end.
class MemorySource : public codec::ByteSource {
public:
    explicit MemorySource(const std::vector<uint8_t>& d) : FData(d) {}
    size_t Read(uint8_t* buffer, size_t count) override {
        const size_t n = std::min(count, FData.size() - FAt);
        std::copy(FData.begin() + static_cast<std::ptrdiff_t>(FAt), FData.begin() + static_cast<std::ptrdiff_t>(FAt + n), buffer);
        FAt += n;
        return n;
    }
private:
    const std::vector<uint8_t>& FData;
    size_t FAt = 0;
};

// Throws the compressed output away and only adds up its length, so the in-memory deflate timing
// includes no copying or storing of output.
class CountingSink : public codec::ByteSink {
public:
    void Write(const uint8_t*, size_t count) override { Bytes += count; }
    uint64_t Bytes = 0;
};

// Reads the whole file. An empty file gives an empty vector without calling ReadBuffer.
std::vector<uint8_t> ReadAll(const String& path) {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    std::vector<uint8_t> data(static_cast<size_t>(f.Size()));
    if (!data.empty()) f.ReadBuffer(data.data(), static_cast<int32_t>(data.size()));
    return data;
}

// Indexes both t and kStepNames, so the two lists must stay in the same order. sStepCount is the
// number of steps and sizes both arrays.
enum Step {
    sDeleteTemp, sExclusiveProbe, sSizes, sDriveFree, sKitOpen, sKitAdd, sKitSave, sKitClose, sKey,
    sCipher, sMoveIntoQueue, sDeleteAfter, sStepCount
};
const char* const kStepNames[sStepCount] = {
    "delete leftover temp zip", "exclusive open probe", "file size", "drive free space",
    "kit: create archive file", "kit: add (search, item)", "kit: save (deflate, scratch, copy)",
    "kit: close", "archive key", "cipher (read zip, write staging)", "move into the queue",
    "delete temp zip after"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_backup_steps SOURCEFOLDER WORKFOLDER LEVEL KEY\n");
        return 2;
    }
    TStringList files;
    AddTree(ExcludeTrailingBackslash(argv[1]), files);
    const String work = ExcludeTrailingBackslash(argv[2]);
    const String queue = work + "\\queue";
    CreateDir(queue);
    const String tempZip = work + "\\Btmp.zip";
    const String staging = work + "\\Btmp.qbc";
    const int32_t level = StrToInt(argv[3]);
    const String password = argv[4];

    // One kit serves every file. Each round opens it on the temp zip with SetFileName(tempZip) and
    // closes it with an empty name, so those two calls must stay paired within each iteration.
    TAzZipKit kit(nullptr);
    kit.SetDeflationOption(doMaximum);
    kit.SetStoreOptions(TAzStoreOptions());

    // Seconds added up per step over all files, in Step order.
    double t[sStepCount] = {};
    double deflateInMemory = 0, freeSpaceQuery = 0, tempName = 0;
    // Runs f between two counter reads and adds the elapsed seconds to t[s]. The frequency query
    // inside Seconds happens after the second Tick, so it stays out of the step's time.
    auto timed = [&t](Step s, auto&& f) {
        const LARGE_INTEGER a = bench::Tick();
        f();
        t[s] += bench::Seconds(a, bench::Tick());
    };
    for (int32_t i = 0; i < files.Count(); ++i) {
        const String source = files[i];
        const String output = queue + "\\" + IntToStr(i) + ".qbc";
        // The FileExists check after the delete is part of this step's time.
        timed(sDeleteTemp, [&] { FileDelete(tempZip); (void)FileExists(tempZip); });
        timed(sExclusiveProbe, [&] { (void)IsFileFree(source); });
        timed(sSizes, [&] { (void)FileSize64(source); });
        timed(sDriveFree, [&] { (void)DriveFreeKB(queue); });
        timed(sKitOpen, [&] { kit.SetFileName(tempZip); });
        timed(sKitAdd, [&] { kit.AddFiles(source, 0); });
        timed(sKitSave, [&] { kit.Save(); });
        timed(sKitClose, [&] { kit.SetFileName(""); });
        // The key is rebuilt for every file, so its cost per file is counted under sKey.
        uint8_t key[ArchiveKeySize];
        timed(sKey, [&] { MakeArchiveKey(level, password, key); });
        // Deleting the old staging file counts as part of the cipher step.
        timed(sCipher, [&] {
            FileDelete(staging);
            QBCEncryptFile(tempZip, staging, key, 1, true);
        });
        // Each file gets its own queue name from its index, so a rename never lands on an earlier
        // output.
        timed(sMoveIntoQueue, [&] { RenameFile(staging, output); });
        timed(sDeleteAfter, [&] { FileDelete(tempZip); (void)FileExists(tempZip); });

        // The parts of a save that are not the codec, and the codec alone.
        LARGE_INTEGER a = bench::Tick();
        (void)AzGetDriveFreeSpace(tempZip);
        // b closes the free-space interval and opens the temporary-name one. a is then reused to
        // close that interval.
        LARGE_INTEGER b = bench::Tick();
        freeSpaceQuery += bench::Seconds(a, b);
        (void)AzGetTempFile(work, false);
        a = bench::Tick();
        tempName += bench::Seconds(b, a);
        // The source is read untimed, so the deflate figure covers only the codec working on the
        // same bytes, at level 9.
        const std::vector<uint8_t> data = ReadAll(source);
        MemorySource src(data);
        CountingSink sink;
        a = bench::Tick();
        codec::DeflateStream(src, sink, 9, data.size());
        deflateInMemory += bench::Seconds(a, bench::Tick());
        // Removes this file's queued output so the queue does not fill up over the corpus.
        FileDelete(output);
    }
    double total = 0;
    for (double s : t) total += s;
    // At least 1, so an empty folder prints zeros instead of dividing by zero.
    const double n = files.Count() > 0 ? files.Count() : 1;
    std::printf("%d files, worker steps %.3f s, %.3f ms a file\n", static_cast<int>(files.Count()), total, total * 1000 / n);
    // Each step's share is taken of the sum of all step times; with a total of 0 the share shows
    // 0.
    for (int32_t s = 0; s < sStepCount; ++s)
        std::printf("  %-36s %7.3f s %7.3f ms a file %5.1f %%\n", kStepNames[s], t[s], t[s] * 1000 / n,
                    total > 0 ? 100 * t[s] / total : 0);
    std::printf("inside the save: drive free-space query %.3f ms, temporary name %.3f ms, deflate in memory %.3f ms (a file)\n",
                freeSpaceQuery * 1000 / n, tempName * 1000 / n, deflateInMemory * 1000 / n);
    // The last line holds the figures in key=value form.
    std::printf("backup_steps ms_per_file=%.3f deflate_ms=%.3f\n", total * 1000 / n, deflateInMemory * 1000 / n);
    return 0;
}
