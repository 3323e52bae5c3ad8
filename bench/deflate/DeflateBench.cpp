// Compresses and inflates every file of a corpus with this engine (level 9,
// as the backup uses) and with zlib (level 9, raw deflate); then, as the
// program works, adds each file to an archive of its own and extracts it to a
// file again (kit reads, CRC-32, file writes), against zlib's inflate of the
// same data plus a plain write of it to a new file; and times the CRC-32
// against a byte-at-a-time register and zlib's. Last line: the figures, each
// with its goal.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/CorpusFiles.h"
#include "engine/zip/AzUnZPrc.h"
#include "engine/zip/AzUtils.h"
#include "engine/zip/AzZipKit.h"
#include "engine/zip/deflate/DeflateIO.h"
#include "tests/support/BackupArchive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Seconds on the steady clock. Only differences between two calls mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads a whole file. The result is empty when the file cannot be opened or the read comes up
// short, so a failure looks like an empty file.
Bytes ReadFile(const std::string& path) {
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    b.resize(static_cast<size_t>(n));
    if (n > 0 && std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
    std::fclose(f);
    return b;
}

// Same reading pattern as the memory source in the worker benchmark: copies at most what is left
// and advances pos. The referenced vector must outlive it.
struct MemSource : codec::ByteSource {
    const Bytes& data;
    size_t pos = 0;
    explicit MemSource(const Bytes& d) : data(d) {}
    size_t Read(uint8_t* b, size_t n) override {
        n = std::min(n, data.size() - pos);
        if (n) std::memcpy(b, data.data() + pos, n);
        pos += n;
        return n;
    }
};
// Writes into a buffer made beforehand, as zlib is given one.
struct FixedSink : codec::ByteSink {
    Bytes& data;
    size_t pos = 0;
    explicit FixedSink(Bytes& d) : data(d) {}
    // Writes past the end are cut to the space that is left, so pos stops at data.size(). Extra
    // output is lost, and the caller's check that pos equals the input size catches a stream that
    // is too long or too short.
    void Write(const uint8_t* d, size_t n) override {
        if (n > data.size() - pos) n = data.size() - pos;
        std::memcpy(data.data() + pos, d, n);
        pos += n;
    }
};
// Grows to hold the whole output, so its final size is the compressed length.
struct MemSink : codec::ByteSink {
    Bytes data;
    void Write(const uint8_t* d, size_t n) override { data.insert(data.end(), d, d + n); }
};

// Raw deflate (windowBits -15, no zlib header) at level 9 and memLevel 8. The buffer is sized from
// deflateBound plus 16, so a single Z_FINISH call finishes the stream. The buffer is then cut to
// total_out.
Bytes ZlibDeflate(const Bytes& in) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(in.size())) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// out must already have the uncompressed size. Success only when the stream ends within it.
bool ZlibInflate(const Bytes& in, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

// Like ZlibInflate, but takes a pointer and a length. For an empty output, Z_BUF_ERROR also counts
// as success, because there is no room for inflate to make progress.
bool ZlibInflateInto(const uint8_t* in, size_t inSize, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inSize);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END || (out.empty() && r == Z_BUF_ERROR);
}

// CREATE_ALWAYS replaces any existing file. Empty data leaves an empty file behind. Failures are
// only reported on stderr.
void WriteWholeFile(const std::string& path, const Bytes& data) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    if (h == INVALID_HANDLE_VALUE || (!data.empty() && !::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr)))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    CloseHandle(h);
}

// Little-endian reads. The caller checks that the bytes are in range.
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | static_cast<uint32_t>(Le16(b, at + 2)) << 16; }

// One archive as the backup writes it, and its item's data for zlib.
struct Archive {
    // path is the archive and source the file it was made from. method, packed and size come from
    // the item's local header: size is the uncompressed length and packed the compressed bytes.
    std::string path;
    std::string source;
    uint16_t method = 0;
    Bytes packed;
    size_t size = 0;
};

// The item's data straight from the local header (one item per archive).
bool ReadItemData(Archive& a) {
    // Local header fields: signature 0x04034B50 at 0, method at 8, compressed size at 18,
    // uncompressed size at 22, and name and extra lengths at 26 and 28. The data follows the
    // 30-byte header, the name and the extra field. For example, a 5-byte name with no extra field
    // puts the data at offset 35.
    Bytes zip = ReadFile(a.path);
    if (zip.size() < 30 || Le32(zip, 0) != 0x04034B50u) return false;
    a.method = Le16(zip, 8);
    const size_t packed = Le32(zip, 18);
    a.size = Le32(zip, 22);
    const size_t from = 30 + Le16(zip, 26) + Le16(zip, 28);
    // Rejects a compressed size that would run past the end of the archive.
    if (from + packed > zip.size()) return false;
    a.packed.assign(zip.begin() + static_cast<std::ptrdiff_t>(from), zip.begin() + static_cast<std::ptrdiff_t>(from + packed));
    return true;
}

// The old archive is deleted first, so each timed run writes a new file instead of updating one.
void SaveArchive(const std::string& source, const std::string& arc) {
    DeleteFileA(arc.c_str());
    BackupOne(source, arc);
}

// As a recovery extracts a version: open the archive, extract its one item, close.
void ExtractArchive(const std::string& arc, const std::string& folder, const std::string& name) {
    // Setting the file name opens the archive and an empty name closes it, so the timing covers
    // the whole open, extract and close cycle.
    TAzZipKit kit;
    kit.SetBaseDirectory(folder);
    kit.SetFileName(arc);
    kit.ExtractAt(0, name);
    kit.SetFileName("");
}

// Each field is a sum of seconds over all files, except the two counters at the end.
struct ProgramFigures {
    double kitDeflate = 0, zlibDeflate = 0;   // add+save against zlib -9 in memory
    double unzip = 0, zlibWrite = 0;          // extract against zlib inflate + plain write
    // What an extraction does beyond decoding and writing, each step alone:
    // opening and closing the archive, writing the file through to the disk
    // (as a restore must before it may replace an old copy), and the
    // temporary name with its rename.
    double open = 0, writeThrough = 0, tempRename = 0, plainWrite = 0;
    // The extraction without the file system: the archive read and its item
    // decoded with its CRC-32 into memory, against zlib's inflate alone.
    double toMemory = 0, zlibAlone = 0;
    double crcSliced = 0, crcBytewise = 0, crcZlib = 0;
    // stored counts items saved with method 0. bad counts every failed check, and main adds it to
    // its own total.
    uint64_t stored = 0;
    int bad = 0;
};

// Runs in three passes. First it builds one archive per file against zlib deflate. Then it
// extracts each archive three ways and times an extraction's side steps alone. Last it times the
// CRC-32 over the largest files. Archives and outputs are deleted as it goes, and the work folders
// are removed at the end.
ProgramFigures MeasureProgram(const std::vector<std::string>& files) {
    ProgramFigures f;
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string work = std::string(tmp) + "qv_bench_deflate";
    const std::string arcs = work + "\\arc", ours = work + "\\ours", theirs = work + "\\zlib";
    // A folder left over from an earlier run is kept as it is.
    for (const std::string& d : {work, arcs, ours, theirs}) CreateDirectoryA(d.c_str(), nullptr);

    std::vector<Archive> archives;
    for (size_t i = 0; i < files.size(); ++i) {
        Archive a;
        a.source = files[i];
        a.path = arcs + "\\" + std::to_string(i) + ".zip";
        Bytes in = ReadFile(files[i]);
        double best = 1e30, bestZlib = 1e30;
        // Two interleaved runs, keeping the faster of each side. The second SaveArchive deletes
        // the first run's archive.
        for (int r = 0; r < 2; ++r) {
            double t0 = Now();
            SaveArchive(files[i], a.path);
            double t1 = Now();
            Bytes z = ZlibDeflate(in);
            double t2 = Now();
            best = std::min(best, t1 - t0);
            bestZlib = std::min(bestZlib, t2 - t1);
        }
        f.kitDeflate += best;
        f.zlibDeflate += bestZlib;
        // Parsing the header is untimed. A header that fails to parse counts as bad.
        if (!ReadItemData(a)) ++f.bad;
        if (a.method == 0) ++f.stored;
        archives.push_back(std::move(a));
    }

    // Each side twice per file, interleaved, keeping the faster run; the
    // output is removed between runs (untimed), so every write makes a new file.
    for (size_t i = 0; i < archives.size(); ++i) {
        const Archive& a = archives[i];
        const std::string name = std::to_string(i) + ".out";
        // Sized from the header's uncompressed length, which is the buffer zlib fills.
        Bytes out(a.size);
        double best = 1e30, bestZlib = 1e30;
        for (int r = 0; r < 2; ++r) {
            DeleteFileA((ours + "\\" + name).c_str());
            DeleteFileA((theirs + "\\" + name).c_str());
            double t0 = Now();
            ExtractArchive(a.path, ours, name);
            double t1 = Now();
            // A stored item is already plain, so zlib's side copies it instead of inflating. The
            // copy is capped at the smaller length.
            bool ok = a.method == 0 ? (std::memcpy(out.data(), a.packed.data(), std::min(out.size(), a.packed.size())), true)
                                    : ZlibInflateInto(a.packed.data(), a.packed.size(), out);
            WriteWholeFile(theirs + "\\" + name, out);
            double t2 = Now();
            if (!ok) ++f.bad;
            best = std::min(best, t1 - t0);
            bestZlib = std::min(bestZlib, t2 - t1);
        }
        f.unzip += best;
        f.zlibWrite += bestZlib;

        // Second pass: the same archive decoded into memory, with no output file, against zlib's
        // inflate alone.
        best = bestZlib = 1e30;
        for (int r = 0; r < 2; ++r) {
            double t0 = Now();
            TMemoryStream memory;
            {
                // The archive is scoped so its destructor runs before t1, which puts the close
                // inside the timed interval.
                TAzZipArchive archive(a.path, fmOpenRead | fmShareDenyWrite);
                archive.Load();
                AzUnzipToStream(&archive, archive.GetItem(0), &memory);
            }
            double t1 = Now();
            if (a.method == 0) std::memcpy(out.data(), a.packed.data(), std::min(out.size(), a.packed.size()));
            else ZlibInflateInto(a.packed.data(), a.packed.size(), out);
            double t2 = Now();
            // The kit's output in memory must match zlib's byte for byte.
            if (memory.Size() != static_cast<int64_t>(out.size()) ||
                (!out.empty() && std::memcmp(memory.Memory(), out.data(), out.size()) != 0))
                ++f.bad;
            best = std::min(best, t1 - t0);
            bestZlib = std::min(bestZlib, t2 - t1);
        }
        f.toMemory += best;
        f.zlibAlone += bestZlib;

        // Open and close alone: a kit is set on the archive and cleared without extracting
        // anything.
        double t0 = Now();
        {
            TAzZipKit kit;
            kit.SetBaseDirectory(ours);
            kit.SetFileName(a.path);
            kit.SetFileName("");
        }
        double t1 = Now();
        const std::string flushed = theirs + "\\" + name + ".f";
        // The write is flushed before the handle closes, so this interval includes getting the
        // data to the disk.
        HANDLE h = CreateFileA(flushed.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done = 0;
        if (!out.empty()) ::WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &done, nullptr);
        FlushFileBuffers(h);
        CloseHandle(h);
        double t2 = Now();
        char temp[MAX_PATH + 1];
        // GetTempFileNameA creates an empty file. Moving it onto a fixed name with write-through
        // is the rename cost being timed.
        GetTempFileNameA(theirs.c_str(), "qvb", 0, temp);
        const std::string renamed = theirs + "\\" + name + ".r";
        MoveFileExA(temp, renamed.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        double t3 = Now();
        const std::string plain = theirs + "\\" + name + ".p";
        WriteWholeFile(plain, out);
        double t4 = Now();
        f.open += t1 - t0;
        f.writeThrough += t2 - t1;
        f.tempRename += t3 - t2;
        f.plainWrite += t4 - t3;
        for (const std::string& p : {flushed, renamed, plain}) DeleteFileA(p.c_str());
        const Bytes original = ReadFile(a.source);
        // Both the kit's extracted file and zlib's buffer must equal the source file. Either
        // mismatch counts as bad.
        if (ReadFile(ours + "\\" + name) != original || out != original) ++f.bad;
        DeleteFileA((ours + "\\" + name).c_str());
        DeleteFileA((theirs + "\\" + name).c_str());
        DeleteFileA(a.path.c_str());
    }
    for (const std::string& d : {arcs, ours, theirs, work}) RemoveDirectoryA(d.c_str());

    // CRC-32 over the largest files, in the pieces the extraction hands over.
    std::vector<std::pair<size_t, std::string>> bySize;
    // Each file is read again just to get its size. Sorting with reverse iterators puts the
    // largest first.
    for (const std::string& p : files) bySize.push_back({ReadFile(p).size(), p});
    std::sort(bySize.rbegin(), bySize.rend());
    for (size_t i = 0; i < bySize.size() && i < 6; ++i) {
        const Bytes data = ReadFile(bySize[i].second);
        // Pieces of 32768 bytes, the size the extraction hands over. The last piece is shorter.
        const int32_t piece = 32768;
        // Both registers start at all ones and are never inverted. zlib's crc32 starts from 0 and
        // returns the inverted value, so it is compared with ~sliced.
        uint32_t sliced = 0xFFFFFFFFu, bytewise = 0xFFFFFFFFu;
        double t0 = Now();
        for (size_t at = 0; at < data.size(); at += piece)
            AzUpdateCRC(sliced, data.data() + at, static_cast<int32_t>(std::min<size_t>(piece, data.size() - at)));
        double t1 = Now();
        for (uint8_t b : data) bytewise = AzUpdateCRC32(b, bytewise);
        double t2 = Now();
        const uLong z = crc32(0, data.data(), static_cast<uInt>(data.size()));
        double t3 = Now();
        if (sliced != bytewise || ~sliced != z) ++f.bad;
        f.crcSliced += t1 - t0;
        f.crcBytewise += t2 - t1;
        f.crcZlib += t3 - t2;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_deflate CORPUS_FOLDER\n");
        return 2;
    }
    // Sorted paths, so the files run in the same order every time.
    const std::vector<std::string> files = CorpusFiles(argv[1]);
    uint64_t rawTotal = 0, oursTotal = 0, zlibTotal = 0;
    double oursDeflate = 0, zlibDeflate = 0, oursInflate = 0, zlibInflate = 0;
    int bad = 0;
    // Inflate is repeated and the rounds are added up, not the best one kept, so its MB/s
    // multiplies the data size by the number of rounds.
    const int inflateRounds = 3;
    for (const std::string& path : files) {
        Bytes in = ReadFile(path);
        rawTotal += in.size();

        // Each side twice, interleaved, keeping the faster run: the machine is shared.
        MemSink ours;
        Bytes theirs;
        double bestOurs = 1e30, bestZlib = 1e30;
        // The source is rebuilt and the sink cleared in each run, so both runs compress the whole
        // input from the start.
        for (int r = 0; r < 2; ++r) {
            double t0 = Now();
            MemSource src(in);
            ours.data.clear();
            codec::DeflateStream(src, ours, 9);
            double t1 = Now();
            theirs = ZlibDeflate(in);
            double t2 = Now();
            bestOurs = std::min(bestOurs, t1 - t0);
            bestZlib = std::min(bestZlib, t2 - t1);
        }
        oursDeflate += bestOurs;
        zlibDeflate += bestZlib;
        oursTotal += ours.data.size();
        zlibTotal += theirs.size();

        // Both decoders inflate the same stream (this engine's).
        Bytes out(in.size()), mine(in.size());
        // zlib inflates this engine's stream too, so both decoders work on identical input and
        // zlib also checks that the stream is valid.
        double t3 = Now();
        for (int r = 0; r < inflateRounds; ++r) {
            MemSource s(ours.data);
            FixedSink sink(mine);
            codec::InflateStream(s, sink, in.size());
            // Only the first round is checked, so later rounds time nothing but decoding.
            if (r == 0 && (sink.pos != in.size() || mine != in)) ++bad;
        }
        double t4 = Now();
        for (int r = 0; r < inflateRounds; ++r)
            if (!ZlibInflate(ours.data, out) || out != in) ++bad;
        double t5 = Now();
        oursInflate += t4 - t3;
        zlibInflate += t5 - t4;
    }

    // Run after the raw codec loop, on the same file list.
    const ProgramFigures pf = MeasureProgram(files);
    bad += pf.bad;

    // Decimal megabytes, matching Mbps-style rates.
    const double mb = static_cast<double>(rawTotal) / 1e6;
    std::printf("files %zu, %.1f MB; verify failures %d\n", files.size(), mb, bad);
    std::printf("sizes: this %llu, zlib-9 %llu\n", static_cast<unsigned long long>(oursTotal),
                static_cast<unsigned long long>(zlibTotal));
    std::printf("deflate: this %.2fs (%.1f MB/s), zlib %.2fs (%.1f MB/s)\n", oursDeflate, mb / oursDeflate,
                zlibDeflate, mb / zlibDeflate);
    std::printf("inflate x%d: this %.2fs (%.1f MB/s), zlib %.2fs (%.1f MB/s)\n", inflateRounds, oursInflate,
                inflateRounds * mb / oursInflate, zlibInflate, inflateRounds * mb / zlibInflate);
    std::printf("program deflate (kit add+save, one archive per file): this %.2fs, zlib-9 in memory %.2fs; %llu of %zu stored\n",
                pf.kitDeflate, pf.zlibDeflate, static_cast<unsigned long long>(pf.stored), files.size());
    std::printf("program inflate (kit extract to a new file): this %.2fs (%.1f MB/s), zlib inflate + plain write %.2fs (%.1f MB/s)\n",
                pf.unzip, mb / pf.unzip, pf.zlibWrite, mb / pf.zlibWrite);
    std::printf("program inflate without the files (archive read, inflate, CRC into memory): this %.2fs, zlib inflate %.2fs\n",
                pf.toMemory, pf.zlibAlone);
    std::printf("one extraction's steps alone, all files: archive open+close %.2fs, write through to disk %.2fs, "
                "temporary name+rename %.2fs; plain write %.2fs\n", pf.open, pf.writeThrough, pf.tempRename, pf.plainWrite);
    std::printf("crc-32 of the 6 largest files: sliced %.3fs, a byte at a time %.3fs, zlib %.3fs\n", pf.crcSliced,
                pf.crcBytewise, pf.crcZlib);
    std::printf("timed: wall clock, both sides per file in turn, the faster of two runs each (raw inflate: %d rounds "
                "summed); ratios are zlib's time over this engine's\n", inflateRounds);
    // Each figure with its goal beside it; kit_deflate, inflate (the raw
    // codec) and unzip_to_memory have none of their own and show where the
    // time goes.
    std::printf("deflate size_ratio=%.4f (goal <=1.005) deflate_speed_ratio=%.3f (goal >=1.5) "
                "unzip_speed_ratio=%.3f (goal >=1.5) crc_speed_ratio=%.2f (goal >1) "
                "kit_deflate_speed_ratio=%.3f inflate_speed_ratio=%.3f unzip_to_memory_ratio=%.3f crc_zlib_ratio=%.2f\n",
                static_cast<double>(oursTotal) / static_cast<double>(zlibTotal), zlibDeflate / oursDeflate,
                pf.zlibWrite / pf.unzip, pf.crcBytewise / pf.crcSliced, pf.zlibDeflate / pf.kitDeflate,
                zlibInflate / oursInflate, pf.zlibAlone / pf.toMemory, pf.crcZlib / pf.crcSliced);
    // Any failed check in either phase gives exit code 1.
    return bad ? 1 : 0;
}
