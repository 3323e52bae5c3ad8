#include "engine/zip/AzZipHelper.h"

#include <algorithm>
#include <vector>

#include "engine/zip/deflate/DeflateIO.h"

namespace {

// Most of what does not compress is small; larger files are read again.
constexpr size_t kHoldLimit = 1u << 20;

void RaiseTooLarge() {
    throw EAzException("Cannot insert file - files of 2 GB or more cannot be stored in this archive format");
}

// The output of the deflate path: any failure to write is a full stream.
// Nothing is written past the item limit. (With the best method the codec
// stops below the input's size, which is within the limit, and stores.)
class TAzZipSink : public codec::ByteSink {
public:
    TAzZipSink(TStream* s, int64_t maxItemSize) : FStream(s), FMaxItemSize(maxItemSize) {}
    void Write(const uint8_t* data, size_t count) override {
        if (FWritten + static_cast<int64_t>(count) > FMaxItemSize) RaiseTooLarge();
        try {
            while (count > 0) {
                int32_t piece = count > 0x10000 ? 0x10000 : static_cast<int32_t>(count);
                if (FStream->Write(data, piece) != piece) throw EAzZipStreamFull();
                data += piece;
                count -= static_cast<size_t>(piece);
                FWritten += piece;
            }
        } catch (const EAzZipStreamFull&) {
            throw;
        } catch (const std::exception&) {
            throw EAzZipStreamFull();
        }
    }
private:
    TStream* FStream;
    int64_t FMaxItemSize;
    int64_t FWritten = 0;
};

}  // namespace

// The input of the deflate path: counts, checksums and reports what it reads.
// A read that comes back short of the input's size is an error, not its end.
class TAzZipSource : public codec::ByteSource {
public:
    explicit TAzZipSource(TAzZipHelper& h) : FHelper(h) {}
    size_t Read(uint8_t* buffer, size_t count) override {
        TAzZipHelper& h = FHelper;
        const int64_t left = static_cast<int64_t>(h.UncompressedSize) - h.FBytesRead;
        if (left <= 0) return 0;
        int32_t want = static_cast<int32_t>(static_cast<int64_t>(count) < left ? static_cast<int64_t>(count) : left);
        h.FInput->ReadBuffer(buffer, want);   // EReadError when short
        h.FBytesRead += want;
        if (h.FBytesRead % 1024 == 0 || h.FBytesRead == h.UncompressedSize) {
            bool abort = false;
            h.DoProgress(AzPercentage(h.FBytesRead, h.UncompressedSize), abort);
            if (abort) throw EAzUserAbort();
        }
        AzUpdateCRC(h.CRC32, buffer, want);
        if (h.Method == AzMethodBest && h.FHeld.size() < kHoldLimit) {
            const size_t keep = std::min(static_cast<size_t>(want), kHoldLimit - h.FHeld.size());
            h.FHeld.insert(h.FHeld.end(), buffer, buffer + keep);
        }
        return static_cast<size_t>(want);
    }
private:
    TAzZipHelper& FHelper;
};

TAzZipHelper::TAzZipHelper(TStream* input, TStream* output, TObject* /*coder*/)
    : FInput(input), FOutput(output) {
    const int64_t size = input->Size();
    if (size > MaxItemSize) RaiseTooLarge();
    UncompressedSize = static_cast<int32_t>(size);
}

void TAzZipHelper::DoProgress(uint8_t progress, bool& abort) {
    if (progress == FLastPercentage) return;
    FLastPercentage = progress;
    if (OnProgress) OnProgress(this, progress, abort);
}

void TAzZipHelper::Execute() {
    const int64_t start = FOutput->Position();
    switch (Method) {
        case AzMethodStored:
            StoreFile();
            break;
        case AzMethodDeflated:
        case AzMethodBest:
            if (UncompressedSize > MaxItemSize) RaiseTooLarge();
            DeflateFile();
            if (Method == AzMethodBest && CompressedSize >= UncompressedSize) {
                // Not smaller: store the data from where this item's data began.
                FOutput->SetPosition(start);
                Method = AzMethodStored;
                StoreFile();
                if (FOutput->Size() > start + CompressedSize) FOutput->SetSize(start + CompressedSize);
            } else {
                Method = AzMethodDeflated;
            }
            break;
        default:
            throw EAzZipUnsupported();
    }
    CRC32 = ~CRC32;
}

void TAzZipHelper::StoreFile() {
    CRC32 = 0xFFFFFFFFu;
    FBytesRead = 0;
    // What the deflate attempt kept goes out first, then the file is read on.
    const int32_t held = static_cast<int32_t>(std::min<size_t>(FHeld.size(), static_cast<size_t>(UncompressedSize)));
    while (FBytesRead < held) {
        const int32_t piece = std::min<int32_t>(held - FBytesRead, 0x10000);
        const uint8_t* data = FHeld.data() + FBytesRead;
        AzUpdateCRC(CRC32, data, piece);
        FOutput->WriteBuffer(data, piece);
        FBytesRead += piece;
        bool abort = false;
        DoProgress(AzPercentage(FBytesRead, UncompressedSize), abort);
        if (abort) throw EAzUserAbort();
    }
    FHeld = std::vector<uint8_t>();
    FInput->SetPosition(FBytesRead);
    std::vector<uint8_t> buffer(8192);
    while (FBytesRead < UncompressedSize) {
        int32_t piece = UncompressedSize - FBytesRead;
        if (piece > 8192) piece = 8192;
        FInput->ReadBuffer(buffer.data(), piece);
        AzUpdateCRC(CRC32, buffer.data(), piece);
        FOutput->WriteBuffer(buffer.data(), piece);
        FBytesRead += piece;
        bool abort = false;
        DoProgress(AzPercentage(FBytesRead, UncompressedSize), abort);
        if (abort) throw EAzUserAbort();
    }
    CompressedSize = UncompressedSize;
}

void TAzZipHelper::DeflateFile() {
    FileType = AzFileUnknown;
    CRC32 = 0xFFFFFFFFu;
    FBytesRead = 0;
    FInput->SetPosition(0);
    TAzZipSource source(*this);
    TAzZipSink sink(FOutput, MaxItemSize);
    const bool mayStore = Method == AzMethodBest;
    if (mayStore) FHeld.reserve(std::min<size_t>(static_cast<size_t>(UncompressedSize), kHoldLimit));
    // A stream as large as the data is never kept: give up on it there.
    const codec::DeflateResult r =
        codec::DeflateStream(source, sink, Level, mayStore ? static_cast<uint64_t>(UncompressedSize) : UINT64_MAX);
    FileType = r.fileType;
    if (r.stopped) {
        CompressedSize = UncompressedSize;    // the caller stores the data instead
        return;
    }
    if (r.compressedSize > static_cast<uint64_t>(MaxItemSize)) RaiseTooLarge();
    CompressedSize = static_cast<int32_t>(r.compressedSize);
}
