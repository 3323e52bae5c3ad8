// Fuzz target: the archive reader and the extraction of every item to a
// stream, on an archive held in memory.
#include <cstddef>
#include <cstdint>

#include "engine/zip/AzUnZPrc.h"
#include "engine/zip/AzZipTyp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream;
    if (size) stream.WriteBuffer(data, static_cast<int32_t>(size));
    stream.SetPosition(0);
    try {
        TAzZipArchive archive(&stream, "fuzz.zip");
        archive.Load();
        for (int32_t i = 0; i < archive.GetItemCount() && i < 64; ++i) {
            TAzZipItem* item = archive.GetItem(i);
            // Any declared size: the stream grows with the data, within the bound.
            const int64_t bound = 1 << 22;
            TMemoryStream out;
            try {
                AzUnzipToStream(&archive, item, &out, bound);
            } catch (const Exception&) {
                // A refused item is the expected answer to most inputs; the bounds below still hold.
            }
            if (out.Size() > item->GetUncompressedSize() || out.Size() > bound) __builtin_trap();
        }
    } catch (const Exception&) {
        // A refused archive, likewise.
    }
    return 0;
}
