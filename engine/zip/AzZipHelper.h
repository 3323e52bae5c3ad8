// The compressor object of one archive item: copies (method 0) or deflates
// (method 8) an input stream into an output stream, keeping the CRC-32, the
// sizes, the method actually used and whether the data looked like text.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/zip/AzArcTyp.h"
#include "platform/Classes.h"

// Methods the compressor is asked for (the archive's method to use).
enum : uint8_t { AzMethodStored = 0, AzMethodDeflated = 8, AzMethodBest = 11 };
// File types found while deflating.
enum : uint8_t { AzFileBinary = 0, AzFileText = 1, AzFileUnknown = 2 };

// The format has no Zip64: an item's sizes must stay below 2 GiB.
constexpr int64_t AzMaxItemSize = 0x7FFFFFFF;

class TAzZipHelper : public TObject {
public:
    // coder: the zip-encryption coder, which this program never supplies.
    TAzZipHelper(TStream* input, TStream* output, TObject* coder = nullptr);

    // Runs the method; afterwards CRC32, the sizes, Method and FileType hold the result.
    void Execute();
    virtual void DoProgress(uint8_t progress, bool& abort);
    bool GetFileIsText() const { return FileType == AzFileText; }

    uint32_t CRC32 = 0xFFFFFFFFu;
    int32_t UncompressedSize = 0;
    int32_t CompressedSize = 0;
    TAzArchiveProgressEvent OnProgress;
    uint8_t Method = AzMethodDeflated;
    int32_t Level = 5;          // 1..9; others count as 5
    uint8_t FileType = AzFileUnknown;
    // Largest item the output may take (the format's limit; tests lower it).
    int64_t MaxItemSize = AzMaxItemSize;

private:
    void StoreFile();
    void DeflateFile();
    friend class TAzZipSource;

    TStream* FInput;
    TStream* FOutput;
    // The start of the input as read by a deflate attempt that may give way
    // to storing, so a small file is not read twice.
    std::vector<uint8_t> FHeld;
    uint8_t FLastPercentage = 0;
    int32_t FBytesRead = 0;
};
