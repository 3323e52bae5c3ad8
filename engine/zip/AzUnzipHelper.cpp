#include "engine/zip/AzUnzipHelper.h"

#include <vector>

#include "engine/zip/deflate/DeflateIO.h"

namespace {
// Large enough that reading the archive costs few system calls.
constexpr int32_t kReadPiece = 65536;
}  // namespace

class TAzUnzipSource : public codec::ByteSource {
public:
    explicit TAzUnzipSource(TAzUnzipHelper& h) : FHelper(h) {}
    size_t Read(uint8_t* buffer, size_t count) override {
        return static_cast<size_t>(FHelper.ReadInput(buffer, static_cast<int32_t>(count)));
    }
private:
    TAzUnzipHelper& FHelper;
};

class TAzUnzipSink : public codec::ByteSink {
public:
    explicit TAzUnzipSink(TAzUnzipHelper& h) : FHelper(h) {}
    void Write(const uint8_t* data, size_t count) override {
        FHelper.WriteOutput(data, static_cast<int32_t>(count));
    }
private:
    TAzUnzipHelper& FHelper;
};

TAzUnzipHelper::TAzUnzipHelper(TStream* archiveStream, TStream* output, TObject* /*coder*/)
    : FArchiveStream(archiveStream), FOutput(output) {
    const int64_t size = archiveStream->Size();
    CompressedSize = static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
}

void TAzUnzipHelper::DoProgress(uint8_t progress, bool& abort) {
    if (progress == FLastPercentage) return;
    FLastPercentage = progress;
    if (OnProgress) OnProgress(this, progress, abort);
}

// Up to count bytes of the item's data (at most kReadPiece per call), cut to what
// the archive stream still holds; 0 once the item's data is used up. An
// archive that ends before the item's data does is a read error.
int32_t TAzUnzipHelper::ReadInput(uint8_t* buffer, int32_t count) {
    if (FCompressedLeft <= 0) return 0;
    int64_t want = count < kReadPiece ? count : kReadPiece;
    if (want > FCompressedLeft) want = FCompressedLeft;
    if (want > FStreamLeft) want = FStreamLeft;
    int32_t got = want > 0 ? FArchiveStream->Read(buffer, static_cast<int32_t>(want)) : 0;
    if (got <= 0) throw EAzReadError();
    FCompressedLeft -= got;
    FStreamLeft -= got;
    return got;
}

void TAzUnzipHelper::WriteOutput(const uint8_t* data, int32_t count) {
    if (OutputLimit >= 0 && FTotalWritten + count > OutputLimit) throw EAzZipStreamFull();
    if (FTotalWritten + count > UncompressedSize) throw EAzZipInflateBlock();
    FOutput->WriteBuffer(data, count);
    FTotalWritten += count;
    AzUpdateCRC(FCRC, data, count);
    bool abort = false;
    DoProgress(AzPercentage(static_cast<int32_t>(FTotalWritten), UncompressedSize), abort);
    if (abort) throw EAzUserAbort();
}

uint32_t TAzUnzipHelper::Execute() {
    FCRC = 0xFFFFFFFFu;
    FTotalWritten = 0;
    FCompressedLeft = CompressedSize;
    FStreamLeft = FArchiveStream->Size() - FArchiveStream->Position();
    switch (Method) {
        case 0: UnStore(); break;
        case 8: InflateFile(); break;
        default: throw EAzZipInvalidMethod();
    }
    if (FTotalWritten != UncompressedSize) throw EAzZipBadCRC();
    return ~FCRC;
}

void TAzUnzipHelper::UnStore() {
    // A stored item holds exactly its size; anything else is damage.
    if (CompressedSize != UncompressedSize) throw EAzZipBadCRC();
    std::vector<uint8_t> buffer(kReadPiece);
    while (FCompressedLeft > 0) {
        int32_t got = ReadInput(buffer.data(), kReadPiece);
        WriteOutput(buffer.data(), got);
    }
}

void TAzUnzipHelper::InflateFile() {
    TAzUnzipSource source(*this);
    TAzUnzipSink sink(*this);
    // Data that stops inside its final block is judged by the size and CRC
    // checks of Execute, as any other short output.
    try {
        codec::InflateStream(source, sink, static_cast<uint64_t>(UncompressedSize < 0 ? 0 : UncompressedSize));
    } catch (const codec::DataError&) {
        throw EAzZipInflateBlock();
    }
}
