/*
 * Copies an item's disk file byte for byte into the output stream and records on the item what a
 * stored entry needs: attributes, size, DOS date and time, CRC-32, a text flag and method
 * cmStored. A single pass over the data writes it, feeds the CRC and fills the byte counts that
 * LooksLikeText judges once the copy is done.
 */
#include "engine/zip/AzStore.h"

#include <windows.h>

#include <vector>

namespace {

// The compressor's text judgement, over the whole file: text when the bytes
// outside 7..127 are at most a quarter of those inside.
bool LooksLikeText(const std::vector<uint32_t>& counts) {
    uint64_t binary = 0, text = 0;
    for (int b = 0; b < 256; ++b) {
        if (b >= 7 && b <= 127) text += counts[static_cast<size_t>(b)];
        else binary += counts[static_cast<size_t>(b)];
    }
    // For example, 1000 bytes in range and 250 outside give 250 <= 250, which counts as text; 251
    // bytes outside would make it binary.
    return binary <= text / 4;
}

}  // namespace

void AzStoreItem(TAzZipArchive* archive, TAzZipItem* item, TStream* outStream) {
    (void)archive;
    TFileStream input(item->DiskFileName(), fmOpenRead | fmShareDenyWrite);
    const int32_t attr = FileGetAttr(item->DiskFileName());
    // A negative result from FileGetAttr means the query failed, and it is stored as no
    // attributes.
    item->SetExternalFileAttributes(attr < 0 ? 0 : static_cast<uint32_t>(attr));
    const int64_t size = input.Size();
    // Checked before any byte is written, because the item keeps its sizes as 32-bit signed
    // values.
    if (size > 0x7FFFFFFF) throw EAzZipStreamFull();
    item->SetUncompressedSize(static_cast<int32_t>(size));
    const uint32_t dosTime = static_cast<uint32_t>(AzGetFileDosDateTime(input));
    item->SetLastModFileTime(static_cast<uint16_t>(dosTime & 0xFFFF));
    item->SetLastModFileDate(static_cast<uint16_t>(dosTime >> 16));
    item->SetGeneralPurposeBitFlag(0);
    item->SetCompressedSize(0);
    item->SetVersionMadeBy((GetVersion() >> 16) != 0 ? 20 : 0x0A14);

    uint32_t crc = 0xFFFFFFFFu;
    std::vector<uint32_t> counts(256, 0);
    std::vector<uint8_t> buf(8192);
    int64_t left = size;
    while (left > 0) {
        const int32_t n = static_cast<int32_t>(left < 8192 ? left : 8192);
        input.ReadBuffer(buf.data(), n);
        AzUpdateCRC(crc, buf.data(), n);
        for (int32_t i = 0; i < n; ++i) ++counts[buf[static_cast<size_t>(i)]];
        outStream->WriteBuffer(buf.data(), n);
        left -= n;
    }
    item->SetCRC32(~crc);
    item->SetInternalFileAttributes(LooksLikeText(counts) ? 1 : 0);
    item->SetCompressionMethod(cmStored);
    item->SetVersionNeededToExtract(10);
    item->SetCompressedSize(static_cast<int32_t>(size));
}
