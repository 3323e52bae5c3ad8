/*
 * Keeps a byte stream in page-sized blocks held in a list sorted by stream offset, with at most
 * FMaxPages of them in memory. When a page outside memory is touched and the list is full, the
 * page with the oldest use stamp is evicted: written to a swap file first if changed, and its
 * memory reused. A page fetched back is read from the swap file, or zero-filled if no swap file
 * exists or the page lies beyond what was written to it. Read and Write walk the position one page
 * at a time through vmsPageAtPosition. Position, size and the swap file's written length are all
 * 32-bit.
 */
#include "engine/zip/AzVMStrm.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/zip/AzExcept.h"
#include "engine/zip/AzUtils.h"

namespace {
// Clears the offset-within-page bits, which works because vmsPageSize is a power of two: 5000 &
// kPageMask = 4096.
constexpr uint32_t kPageMask = ~static_cast<uint32_t>(vmsPageSize - 1);
// Positions and sizes are clamped to this, the largest int32_t value.
constexpr int64_t kMaxStreamSize = std::numeric_limits<int32_t>::max();

// Moves the swap file to an absolute offset, raising a seek error that carries the swap file's
// name.
void SeekSwapFile(void* handle, int64_t offset, const String& name) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx(static_cast<HANDLE>(handle), at, nullptr, FILE_BEGIN)) throw EAzVMSSeekFail(name);
}

// Widens to 64 bits before adding so a large n does not overflow in the sum: 5000 gives 8192, and
// 4096 stays 4096.
int32_t RoundUpToPage(int32_t n) {
    return static_cast<int32_t>((static_cast<int64_t>(n) + vmsPageSize - 1) / vmsPageSize * vmsPageSize);
}
}  // namespace

// Starts with one zeroed page at offset 0 as the current page. The budget then comes from
// vmsMaxMemToUse: 102400 bytes gives 25 pages, so this first page already counts toward it.
TAzVirtualMemoryStream::TAzVirtualMemoryStream() {
    auto* page = new TvmsPage;
    std::memset(page, 0, sizeof(TvmsPage));
    page->vpLastUsed = vmsGetNextLRU();
    FPageList.push_back(page);
    FCurrentPage = page;
    vmsSetMaxMemToUse(vmsMaxMemToUse);
}

// Closes the swap file before freeing the pages. Dirty pages are dropped without being written.
TAzVirtualMemoryStream::~TAzVirtualMemoryStream() {
    vmsSwapFileDestroy();
    for (TvmsPage* page : FPageList) delete page;
}

// Example: FPosition 5000 gives page offset 4096 and inPage 904. The current page is checked
// first, so sequential access within one page skips the list search. Callers only reach this with
// FPosition >= 0.
TvmsPage* TAzVirtualMemoryStream::vmsPageAtPosition(int32_t& inPage) {
    const uint32_t pos = static_cast<uint32_t>(FPosition);
    const uint32_t pageOfs = pos & kPageMask;
    inPage = static_cast<int32_t>(pos - pageOfs);
    return (FCurrentPage && FCurrentPage->vpStmOfs == pageOfs) ? FCurrentPage : vmsGetPageForOffset(pageOfs);
}

// Clamps count to the bytes before FSize, so a negative position or one at or past the end returns
// 0. Each round copies up to the end of the current page. Example: position 4000 and count 200
// copy 96 bytes from page 0, then 104 from page 4096.
int32_t TAzVirtualMemoryStream::Read(void* buffer, int32_t count) {
    if (FPosition < 0 || count <= 0) return 0;
    const int32_t avail = FSize - FPosition;
    if (count > avail) count = avail;
    if (count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        int32_t inPage;
        TvmsPage* page = vmsPageAtPosition(inPage);
        const int32_t n = std::min(vmsPageSize - inPage, count - done);
        std::memcpy(out + done, page->vpData + inPage, static_cast<size_t>(n));
        done += n;
        FPosition += n;
    }
    return done;
}

int32_t TAzVirtualMemoryStream::Write(const void* buffer, int32_t count) {
    // The stream is 32-bit: nothing is written below 0 or beyond 2 GB.
    if (FPosition < 0 || count <= 0 || FPosition + static_cast<int64_t>(count) > kMaxStreamSize) return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        int32_t inPage;
        TvmsPage* page = vmsPageAtPosition(inPage);
        const int32_t n = std::min(vmsPageSize - inPage, count - done);
        std::memcpy(page->vpData + inPage, in + done, static_cast<size_t>(n));
        // The dirty mark is what makes eviction write this page to the swap file rather than drop
        // it.
        page->vpDirty = 1;
        done += n;
        FPosition += n;
        // FSize grows as bytes land past the old end. Pages in any gap left by seeking past the
        // end are never written here and come back from a fetch as zeros or swap contents.
        if (FPosition > FSize) FSize = FPosition;
    }
    return done;
}

// Origins 0, 1 and 2 are the start, the position and the end; any other value raises. The result
// is clamped to the int32_t range, so a negative position can be stored, and Read and Write then
// return 0.
int64_t TAzVirtualMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base;
    switch (static_cast<int32_t>(origin)) {
        case 0: base = 0; break;
        case 1: base = FPosition; break;
        case 2: base = FSize; break;
        default: throw EAzVMSInvalidOrigin(static_cast<int32_t>(origin));
    }
    int64_t pos = base + offset;
    if (pos > kMaxStreamSize) pos = kMaxStreamSize;
    if (pos < std::numeric_limits<int32_t>::min()) pos = std::numeric_limits<int32_t>::min();
    FPosition = static_cast<int32_t>(pos);
    return FPosition;
}

// Growing only changes FSize; the new bytes read as zeros because their pages are fetched
// zero-filled.
void TAzVirtualMemoryStream::SetSize(int64_t newSize64) {
    if (newSize64 < 0) newSize64 = 0;
    if (newSize64 > kMaxStreamSize) newSize64 = kMaxStreamSize;
    const int32_t newSize = static_cast<int32_t>(newSize64);
    if (newSize < FSize) {
        // Pages wholly at or beyond the new end leave; the one it cuts keeps
        // only its bytes before the end, so a later growth reads zeros there.
        for (size_t i = FPageList.size(); i-- > 0;) {
            TvmsPage* page = FPageList[i];
            if (static_cast<int64_t>(page->vpStmOfs) >= newSize) {
                // Clears the current page so vmsPageAtPosition cannot hand back the page being
                // freed.
                if (page == FCurrentPage) FCurrentPage = nullptr;
                FPageList.erase(FPageList.begin() + static_cast<std::ptrdiff_t>(i));
                delete page;
            }
        }
        // The swap file keeps the page that holds the new end: newSize 5000 cuts it at 8192.
        const int32_t swapEnd = RoundUpToPage(newSize);
        if (swapEnd < FSwapSize) vmsSwapFileTruncate(swapEnd);
        // Example: newSize 5000 gives tail 904, so bytes 904 to 4095 of page 4096 are zeroed. The
        // page may first have to be fetched from the swap file, which can evict another page. It
        // is marked dirty so the zeros reach the swap file.
        const int32_t tail = newSize % vmsPageSize;
        if (tail != 0) {
            TvmsPage* page = vmsGetPageForOffset(static_cast<uint32_t>(newSize) & kPageMask);
            std::memset(page->vpData + tail, 0, static_cast<size_t>(vmsPageSize - tail));
            page->vpDirty = 1;
        }
    }
    FSize = newSize;
    // Keeps the position from being left past the new end.
    if (FPosition > FSize) FPosition = FSize;
}

// Stores the rounded budget actually granted, not the amount asked for.
void TAzVirtualMemoryStream::vmsSetMaxMemToUse(int32_t bytes) {
    FMaxMemToUse = vmsAlterPageList(bytes);
}

// Rounds bytes up to whole pages and keeps the count between 1 and vmsMaxPages. 102400 gives 25
// pages, 0 or a negative value gives 1, and anything over 1048576 gives 256. Surplus pages are
// evicted oldest first and freed, so shrinking the budget can write to the swap file.
int32_t TAzVirtualMemoryStream::vmsAlterPageList(int32_t bytes) {
    int64_t pages = (static_cast<int64_t>(bytes) + vmsPageSize - 1) / vmsPageSize;
    if (pages > vmsMaxPages) pages = vmsMaxPages;
    if (pages < 1) pages = 1;    // a fetch always needs one page to land in
    FMaxPages = static_cast<int32_t>(pages);
    while (static_cast<int32_t>(FPageList.size()) > FMaxPages) {
        int32_t index;
        TvmsPage* page;
        vmsFindOldestPage(index, page);
        vmsEvict(index);
        delete page;
    }
    return FMaxPages * vmsPageSize;
}

// Index of the page at offset, or where it would be inserted.
int32_t TAzVirtualMemoryStream::vmsFindPage(uint32_t offset, bool& found) const {
    found = false;
    const int32_t n = static_cast<int32_t>(FPageList.size());
    if (n <= 3) {
        for (int32_t i = 0; i < n; ++i) {
            if (FPageList[i]->vpStmOfs == offset) { found = true; return i; }
            if (FPageList[i]->vpStmOfs > offset) return i;
        }
        return n;
    }
    int32_t lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint32_t o = FPageList[mid]->vpStmOfs;
        if (o == offset) { found = true; return mid; }
        if (o < offset) lo = mid + 1; else hi = mid - 1;
    }
    return lo;
}

// Writes a changed page out and takes it off the list; the caller owns its memory.
void TAzVirtualMemoryStream::vmsEvict(int32_t index) {
    TvmsPage* page = FPageList[index];
    // If the write raises, the page stays listed and dirty.
    if (page->vpDirty) {
        vmsSwapFileWrite(page);
        page->vpDirty = 0;
    }
    FPageList.erase(FPageList.begin() + index);
    if (page == FCurrentPage) FCurrentPage = nullptr;
}

// A hit renews the page's stamp and makes it current. On a miss a new page is allocated while
// under FMaxPages; otherwise the evicted oldest page's memory is reused. The unique_ptr frees the
// page if the swap read raises.
TvmsPage* TAzVirtualMemoryStream::vmsGetPageForOffset(uint32_t offset) {
    bool found;
    int32_t at = vmsFindPage(offset, found);
    if (found) {
        TvmsPage* page = FPageList[at];
        page->vpLastUsed = vmsGetNextLRU();
        FCurrentPage = page;
        return page;
    }
    std::unique_ptr<TvmsPage> page;
    if (static_cast<int32_t>(FPageList.size()) < FMaxPages) {
        page.reset(new TvmsPage);
    } else {
        int32_t oldest;
        TvmsPage* victim;
        vmsFindOldestPage(oldest, victim);
        vmsEvict(oldest);    // on failure the victim stays listed, unchanged
        page.reset(victim);
    }
    page->vpStmOfs = offset;
    page->vpLastUsed = vmsGetNextLRU();
    page->vpDirty = 0;
    vmsSwapFileRead(page.get());    // on failure the page is freed, the list untouched
    // Searches again because an eviction may have shifted the indices found before it.
    at = vmsFindPage(offset, found);
    FPageList.insert(FPageList.begin() + at, page.get());
    FCurrentPage = page.release();
    return FCurrentPage;
}

// Scans for the smallest stamp, keeping the earlier index on ties. The list must not be empty; it
// never is here, since FMaxPages is at least 1 and callers hold a full list.
void TAzVirtualMemoryStream::vmsFindOldestPage(int32_t& index, TvmsPage*& page) {
    index = 0;
    page = FPageList[0];
    for (int32_t i = 1; i < static_cast<int32_t>(FPageList.size()); ++i) {
        if (FPageList[i]->vpLastUsed < page->vpLastUsed) {
            index = i;
            page = FPageList[i];
        }
    }
}

// When the counter reaches the int32_t maximum, every stamp is reset to 0 and counting restarts at
// 1. Pages in memory then lose their relative age.
uint32_t TAzVirtualMemoryStream::vmsGetNextLRU() {
    if (FLRUCount == std::numeric_limits<int32_t>::max()) {
        for (TvmsPage* page : FPageList) page->vpLastUsed = 0;
        FLRUCount = 0;
    }
    return static_cast<uint32_t>(++FLRUCount);
}

// The temporary file is reopened with no sharing and delete-on-close. If it cannot be created or
// opened, any file left is deleted and the error names it, leaving no handle behind.
void TAzVirtualMemoryStream::vmsSwapFileCreate() {
    FSwapName = AzCreateTempFile(FSwapDir);
    HANDLE h = INVALID_HANDLE_VALUE;
    if (!FSwapName.empty())
        h = CreateFileA(FSwapName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (!FSwapName.empty()) DeleteFileA(FSwapName.c_str());
        const String name = FSwapName;
        FSwapName.clear();
        throw EAzVMSErrorOpenSwap(name);
    }
    FSwapHandle = h;
    FSwapSize = 0;
}

void TAzVirtualMemoryStream::vmsSwapFileDestroy() {
    if (!FSwapHandle) return;
    CloseHandle(static_cast<HANDLE>(FSwapHandle));
    DeleteFileA(FSwapName.c_str());    // already gone unless delete-on-close was ignored
    // Clearing the handle makes a second call do nothing.
    FSwapHandle = nullptr;
}

// A page at or past FSwapSize was never written out, so it is zero-filled instead of read. A read
// that returns less than a full page raises.
void TAzVirtualMemoryStream::vmsSwapFileRead(TvmsPage* page) {
    if (!FSwapHandle || static_cast<int64_t>(page->vpStmOfs) >= FSwapSize) {
        std::memset(page->vpData, 0, vmsPageSize);
        return;
    }
    SeekSwapFile(FSwapHandle, page->vpStmOfs, FSwapName);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(FSwapHandle), page->vpData, vmsPageSize, &got, nullptr) ||
        got != static_cast<DWORD>(vmsPageSize))
        throw EAzVMSReadFail(vmsPageSize, FSwapName);
}

// The swap file is created on the first write-out. FSwapSize grows to the end of the page written:
// offset 8192 gives 12288.
void TAzVirtualMemoryStream::vmsSwapFileWrite(TvmsPage* page) {
    if (!FSwapHandle) vmsSwapFileCreate();
    SeekSwapFile(FSwapHandle, page->vpStmOfs, FSwapName);
    DWORD put = 0;
    if (!WriteFile(static_cast<HANDLE>(FSwapHandle), page->vpData, vmsPageSize, &put, nullptr) ||
        put != static_cast<DWORD>(vmsPageSize))
        throw EAzVMSWriteFail(vmsPageSize, FSwapName);
    const int32_t end = static_cast<int32_t>(page->vpStmOfs) + vmsPageSize;
    if (end > FSwapSize) FSwapSize = end;
}

// Cuts the swap file too, so pages written later beyond the cut leave zeros,
// not stale bytes, in the gap before them.
void TAzVirtualMemoryStream::vmsSwapFileTruncate(int32_t size) {
    // Updated even without a swap file, so vmsSwapFileRead treats pages past the cut as zeros.
    FSwapSize = size;
    if (!FSwapHandle) return;
    SeekSwapFile(FSwapHandle, size, FSwapName);
    if (!SetEndOfFile(static_cast<HANDLE>(FSwapHandle))) throw EAzVMSSeekFail(FSwapName);
}
