/*
 * Compresses one item's data into the output stream and records the results in the item. AzZip
 * works from a file: it resolves the item's disk name against the archive's base directory, takes
 * the file's attributes, size and DOS time, and passes the open file to AzZipFromStream.
 * AzZipFromStream runs TAzZipHelper with the method and level chosen from the archive's options,
 * then copies the helper's CRC, sizes, text flag and method into the item.
 */
#include "engine/zip/AzZipPrc.h"

#include <windows.h>

#include "platform/DateUtils.h"

// Method options outside the three listed cases pass through unchanged as the method code.
uint8_t AzMethodForOption(TAzZipSupportedMethod m) {
    switch (m) {
        case smStored: return AzMethodStored;
        case smDeflated: return AzMethodDeflated;
        case smBestMethod: return AzMethodBest;
    }
    return static_cast<uint8_t>(m);   // anything else is refused by the compressor
}

// Deflate levels: maximum 9, fast 3, super fast 1, and normal or anything else 5.
int32_t AzLevelForOption(TAzZipDeflationOption o) {
    switch (o) {
        case doMaximum: return 9;
        case doFast: return 3;
        case doSuperFast: return 1;
        default: return 5;
    }
}

void AzZip(TAzZipArchive* archive, TAzZipItem* item, TStream* outStream) {
    String name = item->DiskFileName();
    // A name counts as relative unless it has a drive letter ("C:...") or starts with a UNC "\\"
    // prefix; names shorter than two characters are always relative.
    const bool relative = name.size() < 2 || (name[1] != ':' && !(name[0] == '\\' && name[1] == '\\'));
    if (relative && !archive->BaseDirectory().empty()) name = AzAddBackSlash(archive->BaseDirectory()) + name;
    TFileStream input(name, fmOpenRead | fmShareDenyWrite);
    const int32_t attr = FileGetAttr(name);
    // A negative FileGetAttr result (failure) is stored as no attributes.
    item->SetExternalFileAttributes(attr < 0 ? 0 : static_cast<uint32_t>(attr));
    const int64_t size = input.Size();
    if (size > AzMaxItemSize)
        throw EAzException("Cannot insert file - files of 2 GB or more cannot be stored in this archive format");
    item->SetUncompressedSize(static_cast<int32_t>(size));
    // The packed DOS value holds the time in its low 16 bits and the date in its high 16 bits.
    const uint32_t dos = static_cast<uint32_t>(AzGetFileDosDateTime(input));
    item->SetLastModFileTime(static_cast<uint16_t>(dos & 0xFFFF));
    item->SetLastModFileDate(static_cast<uint16_t>(dos >> 16));
    AzZipFromStream(archive, item, outStream, &input);
}

void AzZipFromStream(TAzZipArchive* archive, TAzZipItem* item, TStream* outStream, TStream* inStream) {
    item->SetGeneralPurposeBitFlag(0);
    item->SetCompressedSize(0);
    // Only a TFileStream keeps the attributes, size and time its caller set; any other stream gets
    // no attributes, a size capped at AzMaxItemSize and the current time.
    if (!dynamic_cast<TFileStream*>(inStream)) {
        item->SetExternalFileAttributes(0);
        const int64_t size = inStream->Size();
        item->SetUncompressedSize(static_cast<int32_t>(size > AzMaxItemSize ? AzMaxItemSize : size));
        const uint32_t dos = static_cast<uint32_t>(DateTimeToFileDate(Now()));
        item->SetLastModFileTime(static_cast<uint16_t>(dos & 0xFFFF));
        item->SetLastModFileDate(static_cast<uint16_t>(dos >> 16));
    }
    item->SetVersionMadeBy((GetVersion() >> 16) != 0 ? 20 : 0x0A14);

    TAzZipHelper helper(inStream, outStream);
    helper.Method = AzMethodForOption(archive->CompressionMethodToUse());
    helper.Level = AzLevelForOption(archive->DeflationOption());
    if (archive->OnProgress) helper.OnProgress = archive->OnProgress;
    helper.Execute();

    // The helper's results replace the provisional sizes; helper.Method is read after Execute, so
    // deflated gives version 20 and any other method is recorded as stored with version 10.
    item->SetCRC32(helper.CRC32);
    item->SetUncompressedSize(helper.UncompressedSize);
    item->SetInternalFileAttributes(helper.GetFileIsText() ? 1 : 0);
    item->SetCompressionMethod(helper.Method == AzMethodDeflated ? cmDeflated : cmStored);
    item->SetVersionNeededToExtract(helper.Method == AzMethodDeflated ? 20 : 10);
    item->SetCompressedSize(helper.CompressedSize);
}
