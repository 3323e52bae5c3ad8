// The decompressor object of one archive item: reads the item's data from
// the archive's stream and writes what it decodes (method 0 or 8) to the
// output stream, with its CRC-32. Never writes more than the item's size.
#pragma once
#include <cstdint>

#include "engine/zip/AzArcTyp.h"
#include "platform/Classes.h"

class TAzUnzipHelper : public TObject {
public:
    // archiveStream stands at the item's data. coder: the zip-decryption
    // coder, which this program never supplies.
    TAzUnzipHelper(TStream* archiveStream, TStream* output, TObject* coder = nullptr);

    // Decodes by method; checks that exactly UncompressedSize bytes came out
    // (EAzZipBadCRC otherwise) and returns the complemented CRC-32 of them.
    uint32_t Execute();
    virtual void DoProgress(uint8_t progress, bool& abort);

    int32_t UncompressedSize = 0;
    // Bytes the output may take; -1 for the uncompressed size. Past it the
    // decoding stops with EAzZipStreamFull.
    int64_t OutputLimit = -1;
    int32_t CompressedSize = 0;   // the archive stream's size until the caller sets the item's
    uint8_t Method = 8;
    TAzArchiveProgressEvent OnProgress;

private:
    friend class TAzUnzipSource;
    friend class TAzUnzipSink;
    void UnStore();
    void InflateFile();
    int32_t ReadInput(uint8_t* buffer, int32_t count);
    void WriteOutput(const uint8_t* data, int32_t count);

    TStream* FArchiveStream;
    TStream* FOutput;
    uint32_t FCRC = 0xFFFFFFFFu;
    uint8_t FLastPercentage = 0;
    int64_t FTotalWritten = 0;
    int64_t FCompressedLeft = 0;
    int64_t FStreamLeft = 0;
};
