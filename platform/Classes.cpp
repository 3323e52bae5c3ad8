/*
 * Implements the small container and stream classes. The bounds-checked pointer list sits beside a
 * string list that can stay sorted and counts every change to its strings, so owners can tell when
 * something they built from it is stale. The streams work over Win32 file handles and over memory.
 * ReadBuffer and WriteBuffer loop over the virtual Read and Write until every byte has moved,
 * throwing on a zero or failed transfer, and CopyFrom and the load helpers build on them. String
 * lists and memory streams save through SaveBytesSafely, and memory streams load whole files
 * through TFileStream.
 */
#include "platform/Classes.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/SafeFile.h"

// ---- TList ----------------------------------------------------------------
void ThrowListIndexError(int32_t index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

// limit is Count for access and Count + 1 for Insert, where appending at the end is allowed.
void TList::Check(int32_t index, int32_t limit) const {
    if (index < 0 || index >= limit) ThrowListIndexError(index);
}
void* TList::Get(int32_t index) const { Check(index, Count()); return FItems[static_cast<size_t>(index)]; }
void TList::Put(int32_t index, void* item) { Check(index, Count()); FItems[static_cast<size_t>(index)] = item; }
int32_t TList::Add(void* item) { FItems.push_back(item); return Count() - 1; }
void TList::Insert(int32_t index, void* item) {
    Check(index, Count() + 1);
    FItems.insert(FItems.begin() + index, item);
}
void TList::Delete(int32_t index) { Check(index, Count()); FItems.erase(FItems.begin() + index); }
// Compares pointers, so the first occurrence wins; -1 when absent.
int32_t TList::IndexOf(const void* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}
int32_t TList::Remove(const void* item) {
    int32_t i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
}
void TList::Exchange(int32_t a, int32_t b) {
    Check(a, Count());
    Check(b, Count());
    std::swap(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]);
}

// ---- TStringList ----------------------------------------------------------
TStringList& TStringList::operator=(const TStringList& other) {
    if (&other == this) return *this;
    FItems = other.FItems;
    FSorted = other.FSorted;
    FCaseSensitive = other.FCaseSensitive;
    FDuplicates = other.FDuplicates;
    // The change count moves on instead of copying the other's, so anything cached against this
    // list sees a new value.
    ++FChanges;
    return *this;
}

int TStringList::Compare(const String& a, const String& b) const {
    return FCaseSensitive ? CompareStr(a, b) : AnsiCompareText(a, b);
}

const String& TStringList::Get(int32_t index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return FItems[static_cast<size_t>(index)].Text;
}
void TStringList::Put(int32_t index, const String& s) {
    // Sorted lists refuse in-place replacement, which could break their order.
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    FItems[static_cast<size_t>(index)].Text = s;
    ++FChanges;
}
void* TStringList::ObjectAt(int32_t index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return FItems[static_cast<size_t>(index)].Object;
}
void TStringList::PutObject(int32_t index, void* object) {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    // Changing an object is not counted in FChanges, which follows only the strings and their
    // order.
    FItems[static_cast<size_t>(index)].Object = object;
}

int32_t TStringList::AddObject(const String& s, void* object) {
    // Unsorted lists append with no duplicate check, whatever Duplicates says.
    if (!FSorted) {
        FItems.push_back({s, object});
        ++FChanges;
        return Count() - 1;
    }
    int32_t index;
    // Find gives the insertion point before the first equal string, so with dupAccept a new
    // duplicate goes in front of existing equals. For example, adding "b" to [a, b, c] inserts at
    // 1.
    if (Find(s, index)) {
        if (FDuplicates == dupIgnore) return index;
        if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    FItems.insert(FItems.begin() + index, Item{s, object});
    ++FChanges;
    return index;
}

void TStringList::AddStrings(const TStringList& other) {
    // Each string goes through AddObject, so a sorted target places each one and applies its
    // duplicate rule one by one.
    for (int32_t i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.ObjectAt(i));
}

void TStringList::Insert(int32_t index, const String& s) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    // Index may equal Count, which appends.
    if (index < 0 || index > Count()) ThrowListIndexError(index);
    FItems.insert(FItems.begin() + index, Item{s, nullptr});
    ++FChanges;
}
void TStringList::Delete(int32_t index) {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    FItems.erase(FItems.begin() + index);
    ++FChanges;
}
void TStringList::Exchange(int32_t a, int32_t b) {
    if (a < 0 || a >= Count()) ThrowListIndexError(a);
    if (b < 0 || b >= Count()) ThrowListIndexError(b);
    std::swap(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]);
    ++FChanges;
}

int32_t TStringList::IndexOf(const String& s) const {
    // Sorted lists use binary search; unsorted ones scan with the same case rule from Compare.
    if (FSorted) {
        int32_t index;
        return Find(s, index) ? index : -1;
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (Compare(FItems[static_cast<size_t>(i)].Text, s) == 0) return i;
    return -1;
}
int32_t TStringList::IndexOfObject(const void* object) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].Object == object) return i;
    return -1;
}

// A lower-bound binary search, which assumes the list is ordered by Compare.
bool TStringList::Find(const String& s, int32_t& index) const {
    // The first of equal strings, so dupAccept lists find a stable position.
    int32_t lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = Compare(FItems[static_cast<size_t>(mid)].Text, s);
        if (c < 0) lo = mid + 1;
        else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort() {
    // stable_sort keeps equal strings in their previous relative order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.Text, b.Text) < 0; });
    ++FChanges;
}
void TStringList::SetSorted(bool sorted) {
    // Turning sorting on sorts first; turning it off keeps the current order.
    if (sorted && !FSorted) Sort();
    FSorted = sorted;
}
void TStringList::SetCaseSensitive(bool on) {
    FCaseSensitive = on;
    // The order depends on the comparison, so a sorted list is sorted again.
    if (FSorted) Sort();
}

String TStringList::Text() const {
    String r;
    for (const Item& it : FItems) {
        r += it.Text;
        r += "\r\n";
    }
    return r;
}
// A CR LF pair counts as one break: "a\r\nb\n" gives [a, b] and "a\n\nb" gives [a, "", b]. A final
// line break adds no empty line, and an empty text leaves the list empty.
void TStringList::SetText(const String& text) {
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == String::npos) {
            Add(text.substr(i));
            break;
        }
        Add(text.substr(i, j - i));
        if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
        i = j + 1;
    }
}
void TStringList::LoadFromFile(const String& path) {
    TMemoryStream m;
    m.LoadFromFile(path);
    // The file's bytes are taken as characters with no conversion.
    SetText(String(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())));
}
void TStringList::SaveToFile(const String& path) const {
    String t = Text();
    SaveBytesSafely(path, t.data(), t.size());
}

// ---- TStream --------------------------------------------------------------
int64_t TStream::Size() {
    // Seeks to the end to learn the size, then returns to the earlier position.
    int64_t pos = Seek(0, soCurrent);
    int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}
void TStream::ReadBuffer(void* buffer, int32_t count) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        int32_t n = Read(p, count);
        // Zero means end of data and a negative value means failure; either would leave the buffer
        // short, so it throws.
        if (n <= 0) throw EReadError();
        p += n;
        count -= n;
    }
}
void TStream::WriteBuffer(const void* buffer, int32_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        int32_t n = Write(p, count);
        if (n <= 0) throw EWriteError();
        p += n;
        count -= n;
    }
}
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 means the whole source: it is rewound and its size taken.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer holds at most 256 KiB + 1 bytes, so large copies run in chunks.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 256 * 1024)) + 1);
    int64_t left = count;
    while (left > 0) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
        // A source shorter than count ends in EReadError from ReadBuffer.
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

// ---- THandleStream / TFileStream ------------------------------------------
int32_t THandleStream::Read(void* buffer, int32_t count) {
    DWORD got = 0;
    // A non-positive count returns 0, and a failed system call returns -1, which ReadBuffer treats
    // as an error.
    if (count <= 0) return 0;
    if (!ReadFile(FHandle, buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return static_cast<int32_t>(got);
}
int32_t THandleStream::Write(const void* buffer, int32_t count) {
    DWORD put = 0;
    if (count <= 0) return 0;
    if (!WriteFile(FHandle, buffer, static_cast<DWORD>(count), &put, nullptr)) return -1;
    return static_cast<int32_t>(put);
}
int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    LARGE_INTEGER dist, now;
    dist.QuadPart = offset;
    DWORD how = origin == soBeginning ? FILE_BEGIN : origin == soCurrent ? FILE_CURRENT : FILE_END;
    // Returns -1 on failure, otherwise the new absolute position.
    if (!SetFilePointerEx(FHandle, dist, &now, how)) return -1;
    return now.QuadPart;
}
void THandleStream::SetSize(int64_t size) {
    int64_t pos = Position();
    // The file is cut or extended at size. The old position is restored only if it lies before the
    // new end; otherwise it stays at size, so position 100 with size 50 ends at 50.
    Seek(size, soBeginning);
    if (!SetEndOfFile(FHandle)) throw EWriteError("Stream write error: " + SysErrorMessage(GetLastError()));
    if (pos < size) Seek(pos, soBeginning);
}

TFileStream::TFileStream(const String& fileName, uint32_t mode) : THandleStream(INVALID_HANDLE_VALUE), FFileName(fileName) {
    static const DWORD kShare[] = {FILE_SHARE_READ | FILE_SHARE_WRITE, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE};
    // Bits 4..7 pick the sharing: 0 (compat) and 4 (deny none) share read and write, 1 shares
    // nothing, 2 shares read, 3 shares write, and higher values share nothing.
    uint32_t shareIndex = (mode & 0xF0) >> 4;
    DWORD share = shareIndex < 5 ? kShare[shareIndex] : 0;
    HANDLE h;
    // fmCreate fills all of bits 8..15, so it is tested as a whole; the share bits still come from
    // the low byte.
    if ((mode & fmCreate) == fmCreate) {
        h = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(GetLastError()));
    } else {
        // The low two bits pick access: 0 read, 1 write, anything else read and write.
        DWORD access = (mode & 3) == fmOpenRead ? GENERIC_READ
                     : (mode & 3) == fmOpenWrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
        h = CreateFileA(fileName.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(GetLastError()));
    }
    FHandle = h;
}
TFileStream::~TFileStream() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}
void TFileStream::Flush() {
    if (!FlushFileBuffers(FHandle)) throw EWriteError("Stream write error: " + SysErrorMessage(GetLastError()));
}

// ---- TMemoryStream --------------------------------------------------------
int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    int64_t left = static_cast<int64_t>(FData.size()) - FPosition;
    // Reading at or past the end returns 0, which ReadBuffer treats as end of data.
    if (count <= 0 || left <= 0) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(left, count));
    memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}
int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int64_t end = FPosition + count;
    // Writing past the end grows the data, and after a Seek beyond the end the gap is filled with
    // zero bytes by resize.
    if (end > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(end));
    memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : static_cast<int64_t>(FData.size());
    int64_t pos = base + offset;
    // A negative target is refused with -1 and the position unchanged; positions past the end are
    // allowed.
    if (pos < 0) return -1;
    FPosition = pos;
    return FPosition;
}
void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EWriteError();
    FData.resize(static_cast<size_t>(size));
    // The position is pulled back if it would lie past the new end.
    if (FPosition > size) FPosition = size;
}
void TMemoryStream::LoadFromStream(TStream& source) {
    // The whole source is read from its start, whatever its position was.
    source.SetPosition(0);
    int64_t n = source.Size();
    SetSize(n);
    FPosition = 0;
    if (n > 0) source.ReadBuffer(FData.data(), static_cast<int32_t>(n));
}
void TMemoryStream::LoadFromFile(const String& path) {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}
void TMemoryStream::SaveToStream(TStream& dest) {
    // Writes all data from byte 0, regardless of the current position.
    if (!FData.empty()) dest.WriteBuffer(FData.data(), static_cast<int32_t>(FData.size()));
}
void TMemoryStream::SaveToFile(const String& path) { SaveBytesSafely(path, FData.data(), FData.size()); }
