// Lists, string lists and streams of our small class library.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
};

// A published event handler: assign any callable, e.g. a lambda that calls a member.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---- pointer list ---------------------------------------------------------
class TList {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void* Get(int32_t index) const;                     // EListError outside 0..Count-1
    void Put(int32_t index, void* item);
    int32_t Add(void* item);
    void Insert(int32_t index, void* item);
    void Delete(int32_t index);
    int32_t IndexOf(const void* item) const;
    int32_t Remove(const void* item);                   // index it had, or -1
    void Exchange(int32_t a, int32_t b);
    void Clear() { FItems.clear(); }
    void* First() const { return Get(0); }
    void* Last() const { return Get(Count() - 1); }
private:
    void Check(int32_t index, int32_t limit) const;
    std::vector<void*> FItems;
};

[[noreturn]] void ThrowListIndexError(int32_t index);

// ---- string list ----------------------------------------------------------
enum TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of strings, each with an optional object pointer (not owned).
// Sorted lists keep ascending order and find by binary search. Unless
// CaseSensitive is set, comparisons ignore case (AnsiCompareText).
class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = default;
    // Takes the other's strings and settings; this list's change count goes on from its own.
    TStringList& operator=(const TStringList& other);

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const String& Get(int32_t index) const;             // EListError outside 0..Count-1
    const String& operator[](int32_t index) const { return Get(index); }
    void Put(int32_t index, const String& s);           // EStringListError on a sorted list
    void* ObjectAt(int32_t index) const;
    void PutObject(int32_t index, void* object);

    // Returns the index the string got; on a sorted list with dupIgnore, the
    // index of the one already present; dupError raises EStringListError.
    int32_t Add(const String& s) { return AddObject(s, nullptr); }
    int32_t AddObject(const String& s, void* object);
    void AddStrings(const TStringList& other);
    void Insert(int32_t index, const String& s);        // EStringListError on a sorted list
    void Delete(int32_t index);
    void Clear() {
        FItems.clear();
        ++FChanges;
    }
    void Exchange(int32_t a, int32_t b);
    void Assign(const TStringList& other) {
        FItems = other.FItems;
        ++FChanges;
    }
    // Moves on at every change of the strings or their order: an owner that keeps something
    // made from them (an index) knows by it when to make that again.
    uint32_t Changes() const { return FChanges; }

    int32_t IndexOf(const String& s) const;             // -1 when absent
    int32_t IndexOfObject(const void* object) const;
    // Sorted lists: true when found; index is where it is or would be inserted.
    bool Find(const String& s, int32_t& index) const;

    bool Sorted() const { return FSorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates d) { FDuplicates = d; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool on);
    void Sort();

    // Lines joined with CR LF (each line ends with one); setting splits on CR LF, LF or CR.
    String Text() const;
    void SetText(const String& text);
    void LoadFromFile(const String& path);              // EFOpenError, EReadError
    void SaveToFile(const String& path) const;          // written safely (old copy kept on failure)

    int Compare(const String& a, const String& b) const;

private:
    struct Item { String Text; void* Object; };
    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
    uint32_t FChanges = 0;
};

// ---- streams --------------------------------------------------------------
enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
public:
    // Read/Write move up to count bytes and return how many moved.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
    // Exactly count bytes or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies count bytes from source's position (count 0: all of source from its start).
    int64_t CopyFrom(TStream& source, int64_t count);
};

class THandleStream : public TStream {
public:
    explicit THandleStream(void* handle) : FHandle(handle) {}
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    void* Handle() const { return FHandle; }
protected:
    void* FHandle;
};

// Open modes: one access value, or'ed with one share value; fmCreate creates or truncates.
enum : uint32_t {
    fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000, fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030, fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

class TFileStream : public THandleStream {
public:
    // EFCreateError / EFOpenError naming the file and the system's reason.
    TFileStream(const String& fileName, uint32_t mode);
    ~TFileStream() override;
    const String& FileName() const { return FFileName; }
    void Flush();                                   // to the disk; EWriteError on failure
private:
    String FFileName;
};

class TMemoryStream : public TStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t size) override;
    void Clear() { FData.clear(); FPosition = 0; }
    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    void LoadFromStream(TStream& source);
    void LoadFromFile(const String& path);
    void SaveToStream(TStream& dest);
    void SaveToFile(const String& path);            // written safely (old copy kept on failure)
protected:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};
