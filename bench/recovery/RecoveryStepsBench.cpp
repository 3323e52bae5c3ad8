// The recovery worker's cost per archive, step by step, without the network:
// every corpus file is zipped and enciphered as a backup does (not timed),
// then, for each one, the archive is put in the queue (not timed) and taken
// through the worker's steps: the hand-over check, deciphering it into the
// temporary zip, restoring its file, deleting both. Done twice: into an empty
// folder (new files) and again over the files just restored (each replaces
// an old copy).
//   bench_recovery_steps.exe CORPUS WORKFOLDER
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/CorpusFiles.h"
#include "engine/cipher/QbProc.h"
#include "engine/zip/AzZipKit.h"
#include "model/Zvnutils.h"
#include "sessions/ArchiveKey.h"
#include "sessions/ArchiveRestore.h"

namespace {

constexpr int32_t kLevel = 2;
const char* const kKey = "bench key";

bool MakeArchive(TAzZipKit& kit, const String& source, const String& zipPath, const String& enciphered) {
    FileDelete(zipPath);
    kit.SetFileName(zipPath);
    kit.AddFiles(source, 0);
    const bool one = kit.GetCount() == 1;
    if (one) kit.Save();
    kit.SetFileName("");
    if (!one) return false;
    uint8_t key[ArchiveKeySize];
    MakeArchiveKey(kLevel, kKey, key);
    QBCEncryptFile(zipPath, enciphered, key, 1, true);
    return true;
}

struct StepTimes {
    double handOver = 0, decipher = 0, restore = 0, remove = 0;
    int32_t restored = 0;
    double Total() const { return handOver + decipher + restore + remove; }
};

// Each file goes back to its own folder below outFolder, as a recovery into an
// alternate folder that keeps the folders.
StepTimes RunWorkerSteps(TAzZipKit& kit, const std::vector<String>& archives, const std::vector<String>& relative,
                         const String& queue, const String& tempZip, const String& outFolder) {
    StepTimes t;
    for (size_t i = 0; i < archives.size(); ++i) {
        const String source = queue + "\\" + ExtractFileName(archives[i]);
        CopyFileA(archives[i].c_str(), source.c_str(), FALSE);
        const LARGE_INTEGER t0 = bench::Tick();
        const bool free = IsFileFree(source);
        FileDelete(tempZip);
        const LARGE_INTEGER t1 = bench::Tick();
        const bool plain = free && DecipherArchive(kLevel, kKey, source, tempZip);
        const LARGE_INTEGER t2 = bench::Tick();
        if (plain && RestoreSingleFile(kit, tempZip, ExtractFileDir(outFolder + relative[i]),
                                       ExtractFileName(relative[i]), TExistingCopy::Replace) == TRestoreResult::Restored)
            ++t.restored;
        const LARGE_INTEGER t3 = bench::Tick();
        FileDelete(source);
        FileDelete(tempZip);
        const LARGE_INTEGER t4 = bench::Tick();
        t.handOver += bench::Seconds(t0, t1);
        t.decipher += bench::Seconds(t1, t2);
        t.restore += bench::Seconds(t2, t3);
        t.remove += bench::Seconds(t3, t4);
    }
    return t;
}

void Print(const char* label, const StepTimes& t, size_t n) {
    const double per = 1000.0 / static_cast<double>(n);
    std::printf("%s: %d of %d restored, %.2f ms an archive: hand-over check %.2f, decipher %.2f, restore %.2f, "
                "delete both %.2f\n",
                label, static_cast<int>(t.restored), static_cast<int>(n), t.Total() * per, t.handOver * per,
                t.decipher * per, t.restore * per, t.remove * per);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_recovery_steps CORPUS WORKFOLDER\n");
        return 2;
    }
    const std::vector<std::string> files = CorpusFiles(argv[1]);
    const String work = argv[2];
    const String prepared = work + "\\prepared", queue = work + "\\Archives", out = work + "\\restored";
    for (const String& d : {prepared, queue, out}) CreateDirectoryA(d.c_str(), nullptr);

    TAzZipKit kit(nullptr);
    kit.SetDeflationOption(doMaximum);
    kit.SetStoreOptions(TAzStoreOptions());
    std::vector<String> archives, relative;
    const size_t corpusLength = std::strlen(argv[1]);
    for (size_t i = 0; i < files.size(); ++i) {
        const String archive = prepared + "\\" + Format("%05d.qv", static_cast<int>(i));
        if (!MakeArchive(kit, files[i], work + "\\prep.zip", archive)) continue;
        archives.push_back(archive);
        relative.push_back(files[i].substr(corpusLength));
    }
    FileDelete(work + "\\prep.zip");
    if (archives.empty()) {
        std::fprintf(stderr, "no archive could be made from %s\n", argv[1]);
        return 1;
    }
    TAzZipKit restoreKit(nullptr);
    const StepTimes fresh = RunWorkerSteps(restoreKit, archives, relative, queue, work + "\\Rtmp.zip", out);
    const StepTimes again = RunWorkerSteps(restoreKit, archives, relative, queue, work + "\\Rtmp.zip", out);
    Print("new files", fresh, archives.size());
    Print("replacing old copies", again, archives.size());
    std::printf("recovery_steps new_ms=%.2f replace_ms=%.2f\n", fresh.Total() * 1000.0 / archives.size(),
                again.Total() * 1000.0 / archives.size());
    return fresh.restored == static_cast<int32_t>(archives.size()) &&
                   again.restored == static_cast<int32_t>(archives.size())
               ? 0
               : 1;
}
