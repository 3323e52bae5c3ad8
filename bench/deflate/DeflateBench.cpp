// Compresses and inflates every file of a corpus with this engine (level 9,
// as the backup uses) and with zlib (level 9, raw deflate), and times a whole
// per-version archive against deflate alone. Last line: the figures.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/zip/AzZipKit.h"
#include "engine/zip/DeflateEncoder.h"
#include "engine/zip/Inflater.h"

namespace {

using Bytes = std::vector<uint8_t>;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ListFiles(const std::string& dir, std::vector<std::string>& out) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == ".." || name == "MANIFEST") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListFiles(dir + "\\" + name, out);
        else out.push_back(dir + "\\" + name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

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
    void Write(const uint8_t* d, size_t n) override {
        if (n > data.size() - pos) n = data.size() - pos;
        std::memcpy(data.data() + pos, d, n);
        pos += n;
    }
};
struct MemSink : codec::ByteSink {
    Bytes data;
    void Write(const uint8_t* d, size_t n) override { data.insert(data.end(), d, d + n); }
};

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_deflate CORPUS_FOLDER\n");
        return 2;
    }
    std::vector<std::string> files;
    ListFiles(argv[1], files);
    uint64_t rawTotal = 0, oursTotal = 0, zlibTotal = 0;
    double oursDeflate = 0, zlibDeflate = 0, oursInflate = 0, zlibInflate = 0;
    int bad = 0;
    const int inflateRounds = 3;
    std::string biggest;
    size_t biggestSize = 0;
    for (const std::string& path : files) {
        Bytes in = ReadFile(path);
        if (in.size() > biggestSize) biggest = path, biggestSize = in.size();
        rawTotal += in.size();

        // Each side twice, interleaved, keeping the faster run: the machine is shared.
        MemSink ours;
        Bytes theirs;
        double bestOurs = 1e30, bestZlib = 1e30;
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
        double t3 = Now();
        for (int r = 0; r < inflateRounds; ++r) {
            MemSource s(ours.data);
            FixedSink sink(mine);
            codec::Inflater inf(s, sink, in.size());
            inf.Run();
            if (r == 0 && (sink.pos != in.size() || mine != in)) ++bad;
        }
        double t4 = Now();
        for (int r = 0; r < inflateRounds; ++r)
            if (!ZlibInflate(ours.data, out) || out != in) ++bad;
        double t5 = Now();
        oursInflate += t4 - t3;
        zlibInflate += t5 - t4;
    }

    // A whole per-version archive of the largest files against deflate alone.
    double kitTime = 0, aloneTime = 0;
    {
        std::vector<std::string> sample;
        std::vector<std::pair<size_t, std::string>> bySize;
        for (const std::string& p : files) bySize.push_back({ReadFile(p).size(), p});
        std::sort(bySize.rbegin(), bySize.rend());
        for (size_t i = 0; i < bySize.size() && i < 6; ++i) sample.push_back(bySize[i].second);
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        std::string arc = std::string(tmp) + "qv_bench_deflate.zip";
        for (const std::string& p : sample) {
            Bytes in = ReadFile(p);
            double a = Now();
            MemSource src(in);
            MemSink sink;
            codec::DeflateStream(src, sink, 9);
            double b = Now();
            DeleteFileA(arc.c_str());
            TAzZipKit kit;
            kit.SetDeflationOption(doMaximum);
            kit.SetStoreOptions({});
            kit.SetFileName(arc);
            kit.AddFiles(p, 0);
            kit.Save();
            kit.SetFileName("");
            double c = Now();
            aloneTime += b - a;
            kitTime += c - b;
        }
        DeleteFileA(arc.c_str());
    }

    const double mb = static_cast<double>(rawTotal) / 1e6;
    std::printf("files %zu, %.1f MB; verify failures %d\n", files.size(), mb, bad);
    std::printf("sizes: this %llu, zlib-9 %llu\n", static_cast<unsigned long long>(oursTotal),
                static_cast<unsigned long long>(zlibTotal));
    std::printf("deflate: this %.2fs (%.1f MB/s), zlib %.2fs (%.1f MB/s)\n", oursDeflate, mb / oursDeflate,
                zlibDeflate, mb / zlibDeflate);
    std::printf("inflate x%d: this %.2fs (%.1f MB/s), zlib %.2fs (%.1f MB/s)\n", inflateRounds, oursInflate,
                inflateRounds * mb / oursInflate, zlibInflate, inflateRounds * mb / zlibInflate);
    std::printf("kit add+save of the 6 largest files: %.2fs, deflate alone %.2fs\n", kitTime, aloneTime);
    std::printf("deflate size_ratio=%.4f deflate_speed_ratio=%.3f inflate_speed_ratio=%.3f kit_overhead=%.3f\n",
                static_cast<double>(oursTotal) / static_cast<double>(zlibTotal), zlibDeflate / oursDeflate,
                zlibInflate / oursInflate, kitTime / aloneTime - 1.0);
    return bad ? 1 : 0;
}
