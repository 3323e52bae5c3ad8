// The serialisation archive and the object list.
#include <cstring>

#include "model/backup.h"

namespace {
// Size of the one buffer that both writing and reading fill before they touch the stream.
constexpr size_t kBufferSize = 64 * 1024;
}

CFile::CFile(const String& path) : Path(path) {}

CFile::~CFile() = default;   // an uncommitted write leaves the old file as it was

bool CFile::OpenForWrite() {
    Storing = true;
    // A target that cannot be opened for writing (read-only, held by someone)
    // fails the open, as creating over it would; the temporary must not be
    // written in vain.
    if (FileExists(Path)) {
        try {
            // The probe only tests the open; it is destroyed at the end of the try block, so the
            // file is released before the writer starts.
            TFileStream probe(Path, fmOpenReadWrite | fmShareExclusive);
        } catch (const Exception&) {
            return false;
        }
    }
    try {
        FWriter.reset(new TSafeFileWriter(Path));
    } catch (const Exception&) {
        return false;
    }
    // Put and Get refuse to run while Stream is null, so this assignment is what makes the archive
    // usable.
    Stream = &FWriter->Stream();
    FBuffer.resize(kBufferSize);
    FBufLen = 0;
    return true;
}

// The file size is kept in FSize, so Get and SerializeString can refuse any count larger than what
// is left. Exclusive sharing keeps others from writing while it is read.
bool CFile::OpenForRead() {
    Storing = false;
    try {
        FReader.reset(new TFileStream(Path, fmOpenRead | fmShareExclusive));
        FSize = FReader->Size();
    } catch (const Exception&) {
        FReader.reset();
        return false;
    }
    Stream = FReader.get();
    FPos = 0;
    FBuffer.resize(kBufferSize);
    FBufPos = FBufLen = 0;
    return true;
}

void CFile::FlushBuffer() {
    if (FBufLen == 0) return;
    try {
        // A failed write sets FFailed and rethrows. Every later Put and Commit then throws, so a
        // save with a hole in it can never be committed.
        Stream->WriteBuffer(FBuffer.data(), static_cast<int32_t>(FBufLen));
    } catch (...) {
        FFailed = true;
        throw;
    }
    FBufLen = 0;
}

void CFile::Put(const void* data, int32_t count) {
    // A negative count, an unopened or committed archive, or an earlier failure raises the write
    // error before anything is buffered.
    if (!Stream || FFailed || count < 0) throw EWriteError();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
        // The buffer is flushed only when it is full. The last part stays buffered until Commit
        // flushes it.
        if (FBufLen == FBuffer.size()) FlushBuffer();
        size_t n = std::min(left, FBuffer.size() - FBufLen);
        std::memcpy(FBuffer.data() + FBufLen, p, n);
        FBufLen += n;
        p += n;
        left -= n;
    }
}

void CFile::Get(void* data, int32_t count) {
    // The whole count is checked against the bytes left before anything is copied. A length past
    // the end fails at once, with no partial read.
    if (!Stream || count < 0 || count > BytesLeft()) throw EReadError();
    uint8_t* p = static_cast<uint8_t*>(data);
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
        if (FBufPos == FBufLen) {
            int32_t got = Stream->Read(FBuffer.data(), static_cast<int32_t>(FBuffer.size()));
            // A read that returns nothing while bytes are still due (the file shrank meanwhile)
            // raises the read error instead of looping.
            if (got <= 0) throw EReadError();
            FBufPos = 0;
            FBufLen = static_cast<size_t>(got);
        }
        size_t n = std::min(left, FBufLen - FBufPos);
        std::memcpy(p, FBuffer.data() + FBufPos, n);
        FBufPos += n;
        p += n;
        left -= n;
        FPos += static_cast<int64_t>(n);
    }
}

void CFile::Commit() {
    if (!Storing || !FWriter || FFailed) throw EWriteError();
    FlushBuffer();
    // The writer is moved out and Stream cleared before its Commit. A second Commit, or any Put
    // after this one, throws even when this commit fails.
    std::unique_ptr<TSafeFileWriter> writer = std::move(FWriter);
    Stream = nullptr;
    writer->Commit();
}

// Little-endian, four bytes: 258 is stored as 02 01 00 00. Reading rebuilds the same unsigned
// pattern, so negative values survive the round trip.
void CFile::SerializeInt(int32_t& value) {
    uint8_t b[4];
    if (Storing) {
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        Put(b, 4);
    } else {
        Get(b, 4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
        value = static_cast<int32_t>(v);
    }
}

void CFile::SerializeByte(uint8_t& value) {
    if (Storing) Put(&value, 1);
    else Get(&value, 1);
}

void CFile::SerializeBytes(void* buffer, int32_t count) {
    if (Storing) Put(buffer, count);
    else Get(buffer, count);
}

// A length followed by the raw bytes, with no terminator written.
void CFile::SerializeString(String& value) {
    if (Storing) {
        int32_t n = static_cast<int32_t>(value.size());
        SerializeInt(n);
        Put(value.data(), n);
        return;
    }
    int32_t n = 0;
    SerializeInt(n);
    // Checked before anything is allocated for it.
    if (n < 0 || n > BytesLeft()) throw EReadError();
    String s(static_cast<size_t>(n), '\0');
    if (n > 0) Get(&s[0], n);
    // Reading cuts the text at the first NUL: a stored length of 4 with bytes "ab", NUL, "c" gives
    // "ab".
    size_t nul = s.find('\0');
    if (nul != String::npos) s.resize(nul);
    value = std::move(s);
}

void CFile::SerializeStringList(TStringList& list) {
    if (Storing) {
        int32_t n = list.Count();
        SerializeInt(n);
        for (int32_t i = 0; i < n; ++i) {
            String s = list.Get(i);
            SerializeString(s);
        }
        return;
    }
    // A count of zero or less reads no strings, yet still leaves the list cleared.
    int32_t n = 0;
    SerializeInt(n);
    list.Clear();
    for (int32_t i = 0; i < n; ++i) {
        String s;
        SerializeString(s);
        list.Add(s);
    }
}

// Element format: byte 1 and the element, for each element; then byte 0.
void CList::Serialize(CFile& ar) {
    for (int32_t i = 0; i < GetCount(); ++i) {
        uint8_t marker = 1;
        ar.SerializeByte(marker);
        GetAt(i)->Serialize(ar);
    }
    uint8_t end = 0;
    ar.SerializeByte(end);
}

bool WriteObjectAside(CFile& ar, CBase& object) {
    if (!ar.OpenForWrite()) return false;
    try {
        // A throw here leaves the written part uncommitted. It must not be passed to
        // CommitObjectFile, since this returned false.
        object.Serialize(ar);
        return true;
    } catch (...) {
        return false;   // the caller reports the failed save; the file stays as it was
    }
}

bool CommitObjectFile(CFile& ar) {
    try {
        ar.Commit();
        return true;
    } catch (...) {
        return false;   // the caller reports the failed save; the file stays as it was
    }
}

bool SaveObjectToFile(const String& path, CBase& object) {
    CFile ar(path);
    // Commit runs only after the whole object has been written, so any failure before it leaves
    // the file untouched.
    return WriteObjectAside(ar, object) && CommitObjectFile(ar);
}

bool LoadObjectFromFile(const String& path, CBase& object) {
    CFile ar(path);
    if (!ar.OpenForRead()) return false;
    try {
        // On a failure the object keeps whatever part of its state Serialize had already read.
        object.Serialize(ar);
        return true;
    } catch (...) {
        return false;
    }
}
