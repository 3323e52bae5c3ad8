// A paged scratch stream: up to 102400 bytes in memory, the rest in a swap
// file in the temporary folder, which is deleted when the stream is freed (and
// by the system if the process dies, since it is opened delete-on-close).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Classes.h"

constexpr int32_t vmsPageSize = 4096;
constexpr int32_t vmsMaxMemToUse = 102400;
constexpr int32_t vmsMaxPages = 256;

struct TvmsPage {
    uint32_t vpStmOfs;      // stream offset, a multiple of the page size
    uint32_t vpLastUsed;    // use stamp
    uint32_t vpDirty;       // changed since it was read
    uint8_t vpData[vmsPageSize];
};

class TAzVirtualMemoryStream : public TStream {
public:
    TAzVirtualMemoryStream();
    ~TAzVirtualMemoryStream() override;
    TAzVirtualMemoryStream(const TAzVirtualMemoryStream&) = delete;
    TAzVirtualMemoryStream& operator=(const TAzVirtualMemoryStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t newSize) override;

    // Folder for the swap file; one that does not exist means the temporary folder.
    const String& SwapFileDirectory() const { return FSwapDir; }
    void SetSwapFileDirectory(const String& folder) { FSwapDir = folder; }
    // The swap file's name; empty until the first changed page leaves memory.
    const String& SwapFileName() const { return FSwapName; }
    int32_t MaxMemToUse() const { return FMaxMemToUse; }
    void SetMaxMemToUse(int32_t bytes) { vmsSetMaxMemToUse(bytes); }
    int32_t PageCount() const { return static_cast<int32_t>(FPageList.size()); }

private:
    void vmsSetMaxMemToUse(int32_t bytes);
    int32_t vmsAlterPageList(int32_t bytes);
    TvmsPage* vmsGetPageForOffset(uint32_t offset);
    // The page holding the byte at the position (fetched when it is not the
    // current one) and the position's offset within it.
    TvmsPage* vmsPageAtPosition(int32_t& inPage);
    void vmsFindOldestPage(int32_t& index, TvmsPage*& page);
    uint32_t vmsGetNextLRU();
    void vmsSwapFileCreate();
    void vmsSwapFileDestroy();
    void vmsSwapFileRead(TvmsPage* page);
    void vmsSwapFileWrite(TvmsPage* page);
    void vmsSwapFileTruncate(int32_t size);
    int32_t vmsFindPage(uint32_t offset, bool& found) const;
    void vmsEvict(int32_t index);

    TvmsPage* FCurrentPage = nullptr;
    int32_t FLRUCount = 0;
    int32_t FMaxMemToUse = 0;
    int32_t FMaxPages = 0;
    std::vector<TvmsPage*> FPageList;   // ordered by stream offset
    int32_t FPosition = 0;
    int32_t FSize = 0;
    String FSwapDir;
    String FSwapName;
    int32_t FSwapSize = 0;
    void* FSwapHandle = nullptr;
};
