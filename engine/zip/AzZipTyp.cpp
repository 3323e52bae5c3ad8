/*
 * Reads and writes the zip records (local header, central header, end record and data descriptor)
 * as little-endian byte runs, converts stored names between OEM and ANSI code pages, and
 * implements the zip item and archive on top of them. Loading finds the end record by scanning
 * back from the stream's end, then reads each central header up to that record into a TAzZipItem,
 * checking every length against the stream's bounds. Saving builds the whole new archive in a
 * TAzVirtualMemoryStream: kept items are copied from their old local records, new ones are
 * compressed through the insert helper, and the central headers, gathered in a separate memory
 * stream, follow the data with the end record. WriteArchiveOver then overwrites the old file while
 * keeping an undo copy, and item offsets are put back if any step fails.
 */
#include "engine/zip/AzZipTyp.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ---- little-endian record packing -----------------------------------------

class RecordWriter {
public:
    // Each value is appended low byte first; U32 writes the low half and then the high half, so
    // 0x12345678 becomes 78 56 34 12.
    void U16(uint16_t v) { FBytes.push_back(static_cast<uint8_t>(v)); FBytes.push_back(static_cast<uint8_t>(v >> 8)); }
    void U32(uint32_t v) { U16(static_cast<uint16_t>(v)); U16(static_cast<uint16_t>(v >> 16)); }
    // Raw bytes with no length prefix; each count field is written separately, before them.
    void Bytes(const String& s) { FBytes.insert(FBytes.end(), s.begin(), s.end()); }
    void WriteTo(TStream& stream) const {
        stream.WriteBuffer(FBytes.data(), static_cast<int32_t>(FBytes.size()));
    }
private:
    std::vector<uint8_t> FBytes;
};

// Reads fields in order from a fixed buffer, the mirror of RecordWriter; callers pass the record's
// fixed part and read it field by field.
class RecordReader {
public:
    RecordReader(const uint8_t* p, size_t n) : FData(p), FSize(n) {}
    uint16_t U16() {
        const uint16_t v = static_cast<uint16_t>(FData[FAt] | (FData[FAt + 1] << 8));
        FAt += 2;
        return v;
    }
    uint32_t U32() {
        // The low half is read in its own statement because the order in which two U16 calls in
        // one expression run is unspecified.
        const uint32_t lo = U16();
        return lo | (static_cast<uint32_t>(U16()) << 16);
    }
private:
    const uint8_t* FData;
    size_t FSize;
    // Read offset into FData, advanced by two bytes per U16 call.
    size_t FAt = 0;
};

// A negative limit stands for the stream's size.
int64_t LimitOf(TStream& stream, int64_t limit) { return limit < 0 ? stream.Size() : limit; }

// Reads the fixed-size part of a record at the stream's position into raw and
// checks the signature that opens it against the record's own. The part must
// end at or before limit (-1: the stream's size), which comes back resolved
// for the variable part that follows.
template <typename Record>
RecordReader ReadSignedPart(TStream& stream, int64_t& limit, uint8_t* raw, int32_t size, Record& record) {
    limit = LimitOf(stream, limit);
    if (stream.Position() + size > limit) throw EAzZipInvalid();
    stream.ReadBuffer(raw, size);
    RecordReader r(raw, static_cast<size_t>(size));
    record.Signature = r.U32();
    if (!record.GetValid()) throw EAzZipInvalid();
    // The reader comes back positioned just after the signature, so the caller continues with the
    // next field.
    return r;
}

// Reads count bytes at the stream's position, which must all lie before limit.
String ReadChecked(TStream& stream, int64_t limit, uint32_t count) {
    // A zero count returns an empty string without touching the stream.
    if (count == 0) return String();
    // The bound is checked before the string is allocated or anything is read.
    if (stream.Position() + static_cast<int64_t>(count) > limit) throw EAzZipInvalid();
    String s(count, '\0');
    stream.ReadBuffer(&s[0], static_cast<int32_t>(count));
    return s;
}

uint16_t CheckedLength(const String& s) {
    // Every length field is 16 bits; a longer string throws rather than writing a truncated count.
    if (s.size() > 0xFFFF) throw EAzZipInvalid();
    return static_cast<uint16_t>(s.size());
}

// A byte buffer of a record and the length field that goes with it.
void SetCounted(String& field, uint16_t& length, const String& value) {
    // The length is set first, so if CheckedLength throws, neither the field nor its length
    // changes.
    length = CheckedLength(value);
    field = value;
}

// Copies exactly count bytes from source's position to dest's.
void CopyBytes(TStream& source, TStream& dest, int64_t count) {
    // ReadBuffer and WriteBuffer raise when they cannot move the full amount, so a short source
    // ends the copy with an exception.
    std::vector<uint8_t> buf(32768);
    while (count > 0) {
        // Each pass moves at most 32768 bytes; 70000 bytes go as 32768, 32768 and 4464.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buf.size())));
        source.ReadBuffer(buf.data(), n);
        dest.WriteBuffer(buf.data(), n);
        count -= n;
    }
}

String OemToAnsiBytes(const String& s) {
    // An empty string is returned as is, so the conversion never gets a zero-length buffer.
    if (s.empty()) return s;
    String out(s.size(), '\0');
    // Maps byte for byte within the same length.
    OemToCharBuffA(s.data(), &out[0], static_cast<DWORD>(s.size()));
    return out;
}

// A look-alike that any file system and any zip tool takes in a name.
bool IsPlainNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Printable ASCII from 0x20 to 0x7E, minus the characters that are reserved in Windows file
    // names.
    return u >= 0x20 && u < 0x7F && std::strchr("\\/:*?\"<>|", c) == nullptr;
}

// One character of the ANSI name in the OEM page: itself when the page holds
// it, else its usual look-alike when that is a plain character, else "_"
// (the restored file takes its real name from the history, not from here).
String OemCharFor(const wchar_t w) {
    char exact[8];
    BOOL lost = FALSE;
    // With WC_NO_BEST_FIT_CHARS, lost is set whenever the default character was substituted, so
    // this first call accepts only an exact mapping.
    int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, &w, 1, exact, sizeof exact, nullptr, &lost);
    if (n > 0 && !lost) return String(exact, static_cast<size_t>(n));
    char lookAlike[8];
    // The second call allows best fit; its result is accepted only as a single plain byte, so a
    // multi-byte or control result falls through to "_".
    n = WideCharToMultiByte(CP_OEMCP, 0, &w, 1, lookAlike, sizeof lookAlike, nullptr, nullptr);
    if (n == 1 && IsPlainNameChar(lookAlike[0])) return String(1, lookAlike[0]);
    return "_";
}

String AnsiToOemBytes(const String& s) {
    if (s.empty()) return s;
    // The first call only measures the wide length; the second converts into a buffer of that
    // size.
    const int wide = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::vector<wchar_t> w(static_cast<size_t>(wide > 0 ? wide : 0));
    // When conversion fails, each input byte becomes "_", which keeps the input's length.
    if (wide <= 0 || MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), wide) != wide)
        return String(s.size(), '_');
    String out;
    out.reserve(s.size());
    for (const wchar_t c : w) {
        // Wide characters below 0x80 are copied as they are; the output can differ in length from
        // s when the ANSI page is multi-byte.
        if (c < 0x80) out += static_cast<char>(c);
        else out += OemCharFor(c);
    }
    return out;
}

}  // namespace

String AzOemToAnsi(const String& s) { return OemToAnsiBytes(s); }
String AzAnsiToOem(const String& s) { return AnsiToOemBytes(s); }

// ---- records ------------------------------------------------------------------

namespace {

// The run of fields both file headers hold in the same order, from the
// version needed to extract to the extra field's length.
void ReadSharedFields(RecordReader& r, TAzZipFileHeader& h) {
    // The reads follow the on-disk order exactly; moving one would shift every later field.
    h.VersionNeededToExtract = r.U16();
    h.GeneralPurposeBitFlag = r.U16();
    h.CompressionMethod = r.U16();
    h.LastModFileTime = r.U16();
    h.LastModFileDate = r.U16();
    h.CRC32 = r.U32();
    h.CompressedSize = r.U32();
    h.UncompressedSize = r.U32();
    h.FileNameLength = r.U16();
    h.ExtraFieldLength = r.U16();
}

void WriteSharedFields(RecordWriter& w, const TAzZipFileHeader& h) {
    w.U16(h.VersionNeededToExtract);
    w.U16(h.GeneralPurposeBitFlag);
    w.U16(h.CompressionMethod);
    w.U16(h.LastModFileTime);
    w.U16(h.LastModFileDate);
    w.U32(h.CRC32);
    w.U32(h.CompressedSize);
    w.U32(h.UncompressedSize);
    // The lengths are written from the actual strings, not the stored length members, so each
    // count matches the bytes written after it.
    w.U16(CheckedLength(h.FileName));
    w.U16(CheckedLength(h.ExtraField));
}

}  // namespace

bool TAzZipFileHeader::GetDataDescriptor() const {
    // A data descriptor is reported only for deflated items with flag bit 3 set.
    return CompressionMethod == cmDeflated && (GeneralPurposeBitFlag & 0x0008) != 0;
}

TAzZipDeflationOption TAzZipFileHeader::GetDeflationOption() const {
    if (CompressionMethod != cmDeflated) return doInvalid;
    // Flag bits 1 and 2 give the level: none is normal, 2 is maximum, 4 is fast, and both set is
    // super fast.
    switch (GeneralPurposeBitFlag & 0x0006) {
        case 0x0000: return doNormal;
        case 0x0002: return doMaximum;
        case 0x0004: return doFast;
        default: return doSuperFast;
    }
}

TAzZipDictionarySize TAzZipFileHeader::GetDictionarySize() const {
    if (CompressionMethod != cmImploded) return dsInvalid;
    // For imploded items, flag bit 1 selects the 8K dictionary and bit 2 selects three trees
    // instead of two.
    return (GeneralPurposeBitFlag & 0x0002) ? ds8K : ds4K;
}

uint8_t TAzZipFileHeader::GetShannonFanoTreeCount() const {
    if (CompressionMethod != cmImploded) return 0;
    return (GeneralPurposeBitFlag & 0x0004) ? 3 : 2;
}

// The percentage saved; an encrypted item has 12 bytes taken off its compressed size first, so
// 1000 bytes stored as 412 encrypted bytes gives (1 - 400/1000) * 100 = 60, and a zero
// uncompressed size gives 0.
double TAzZipFileHeader::GetCompressionRatio() const {
    const double u = static_cast<double>(UncompressedSize);
    if (u <= 0) return 0;
    double c = static_cast<double>(CompressedSize);
    if (GetEncrypted()) c -= 12;
    return (1.0 - c / u) * 100.0;
}

void TAzZipFileHeader::SetFileName(const String& name) { SetCounted(FileName, FileNameLength, name); }

void TAzZipFileHeader::SetExtraField(const String& extra) { SetCounted(ExtraField, ExtraFieldLength, extra); }

void TAzZipLocalFileHeader::LoadFromStream(TStream& stream, int64_t limit) {
    uint8_t raw[AzLocalFileHeaderSize];
    RecordReader r = ReadSignedPart(stream, limit, raw, sizeof raw, *this);
    ReadSharedFields(r, *this);
    // The name and extra lengths are checked together against limit before either is read.
    if (stream.Position() + FileNameLength + ExtraFieldLength > limit) throw EAzZipInvalid();
    FileName = ReadChecked(stream, limit, FileNameLength);
    ExtraField = ReadChecked(stream, limit, ExtraFieldLength);
}

void TAzZipLocalFileHeader::SaveToStream(TStream& stream) const {
    RecordWriter w;
    // The signature constant is written, not the Signature member, so a header built in memory
    // needs no signature set.
    w.U32(ValidSignature);
    WriteSharedFields(w, *this);
    w.Bytes(FileName);
    w.Bytes(ExtraField);
    w.WriteTo(stream);
}

// The central header carries the version made by ahead of the shared run, and five more fields
// after it.
void TAzZipDirectoryFileHeader::LoadFromStream(TStream& stream, int64_t limit) {
    uint8_t raw[AzCentralFileHeaderSize];
    RecordReader r = ReadSignedPart(stream, limit, raw, sizeof raw, *this);
    VersionMadeBy = r.U16();
    ReadSharedFields(r, *this);
    FileCommentLength = r.U16();
    DiskNumberStart = r.U16();
    InternalFileAttributes = r.U16();
    ExternalFileAttributes = r.U32();
    RelativeOffset = r.U32();
    // The three 16-bit lengths are widened to 64 bits before they are summed.
    const int64_t rest = static_cast<int64_t>(FileNameLength) + ExtraFieldLength + FileCommentLength;
    if (stream.Position() + rest > limit) throw EAzZipInvalid();
    FileName = ReadChecked(stream, limit, FileNameLength);
    ExtraField = ReadChecked(stream, limit, ExtraFieldLength);
    FileComment = ReadChecked(stream, limit, FileCommentLength);
}

void TAzZipDirectoryFileHeader::SaveToStream(TStream& stream) const {
    RecordWriter w;
    w.U32(ValidSignature);
    w.U16(VersionMadeBy);
    WriteSharedFields(w, *this);
    w.U16(CheckedLength(FileComment));
    w.U16(DiskNumberStart);
    w.U16(InternalFileAttributes);
    w.U32(ExternalFileAttributes);
    w.U32(RelativeOffset);
    w.Bytes(FileName);
    w.Bytes(ExtraField);
    w.Bytes(FileComment);
    w.WriteTo(stream);
}

void TAzZipDirectoryFileHeader::SetFileComment(const String& comment) {
    SetCounted(FileComment, FileCommentLength, comment);
}

void TAzZipDirectoryFileFooter::LoadFromStream(TStream& stream, int64_t limit) {
    uint8_t raw[AzEndRecordSize];
    RecordReader r = ReadSignedPart(stream, limit, raw, sizeof raw, *this);
    DiskNumber = r.U16();
    StartDiskNumber = r.U16();
    EntriesOnDisk = r.U16();
    TotalEntries = r.U16();
    DirectorySize = r.U32();
    DirectoryOffset = r.U32();
    ZipfileCommentLength = r.U16();
    // The comment length is read from the fixed part and must fit before limit.
    ZipfileComment = ReadChecked(stream, limit, ZipfileCommentLength);
}

void TAzZipDirectoryFileFooter::SaveToStream(TStream& stream) const {
    RecordWriter w;
    w.U32(ValidSignature);
    w.U16(DiskNumber);
    w.U16(StartDiskNumber);
    w.U16(EntriesOnDisk);
    w.U16(TotalEntries);
    w.U32(DirectorySize);
    w.U32(DirectoryOffset);
    w.U16(CheckedLength(ZipfileComment));
    w.Bytes(ZipfileComment);
    w.WriteTo(stream);
}

void TAzZipDirectoryFileFooter::SetZipfileComment(const String& comment) {
    SetCounted(ZipfileComment, ZipfileCommentLength, comment);
}

void TAzZipDataDescriptor::LoadFromStream(TStream& stream) {
    uint8_t raw[AzDataDescriptorSize];
    // The descriptor is read without a signature or a limit: three 32-bit values straight from the
    // stream.
    stream.ReadBuffer(raw, sizeof raw);
    RecordReader r(raw, sizeof raw);
    CRC32 = r.U32();
    CompressedSize = r.U32();
    UncompressedSize = r.U32();
}

void TAzZipDataDescriptor::SaveToStream(TStream& stream) const {
    RecordWriter w;
    w.U32(CRC32);
    w.U32(CompressedSize);
    w.U32(UncompressedSize);
    w.WriteTo(stream);
}

// ---- item ---------------------------------------------------------------------

TAzZipItem::TAzZipItem() : FItemInfo(new TAzZipDirectoryFileHeader) {
    // A new item is deflated by default.
    FItemInfo->CompressionMethod = cmDeflated;
}

TAzZipItem::~TAzZipItem() = default;

// Sizes are stored unsigned and returned as int32; LoadArchive rejects sizes above 0x7FFFFFFF, so
// loaded items never read negative here.
int32_t TAzZipItem::GetCompressedSize() { return static_cast<int32_t>(FItemInfo->CompressedSize); }
uint32_t TAzZipItem::GetCRC32() { return FItemInfo->CRC32; }
uint32_t TAzZipItem::GetExternalFileAttributes() { return FItemInfo->ExternalFileAttributes; }
// The header keeps OEM bytes; each call converts them to ANSI.
String TAzZipItem::GetFileName() { return AzOemToAnsi(FItemInfo->FileName); }
bool TAzZipItem::GetIsEncrypted() { return FItemInfo->GetEncrypted(); }
uint16_t TAzZipItem::GetLastModFileDate() { return FItemInfo->LastModFileDate; }
uint16_t TAzZipItem::GetLastModFileTime() { return FItemInfo->LastModFileTime; }
int32_t TAzZipItem::GetUncompressedSize() { return static_cast<int32_t>(FItemInfo->UncompressedSize); }
void TAzZipItem::SetCompressedSize(int32_t v) { FItemInfo->CompressedSize = static_cast<uint32_t>(v); }
void TAzZipItem::SetCRC32(uint32_t v) { FItemInfo->CRC32 = v; }
void TAzZipItem::SetExternalFileAttributes(uint32_t v) { FItemInfo->ExternalFileAttributes = v; }

void TAzZipItem::SetFileName(const String& value) {
    FItemInfo->SetFileName(value);
    // The value goes into the header together with its length, and into FFileName as well.
    FFileName = value;
}

void TAzZipItem::SetLastModFileDate(uint16_t v) { FItemInfo->LastModFileDate = v; }
void TAzZipItem::SetLastModFileTime(uint16_t v) { FItemInfo->LastModFileTime = v; }

void TAzZipItem::SetUncompressedSize(int32_t v) {
    FItemInfo->UncompressedSize = static_cast<uint32_t>(v);
    FUncompressedSize = v;
}

void TAzZipItem::LoadFromStream(TStream& stream, int64_t limit) {
    FItemInfo->LoadFromStream(stream, limit);
    FFileName = FItemInfo->FileName;
    FLastModFileTime = FItemInfo->LastModFileTime;
    FLastModFileDate = FItemInfo->LastModFileDate;
    // The disk file name is derived from the ANSI name through AzUnfixName; a freshly loaded item
    // has no pending action and is untagged.
    String disk = GetFileName();
    AzUnfixName(disk);
    FDiskFileName = disk;
    FAction = aaNone;
    FTagged = false;
}

void TAzZipItem::SaveLFHToStream(TStream& stream) {
    TAzZipLocalFileHeader lfh;
    lfh.VersionNeededToExtract = GetVersionNeededToExtract();
    lfh.GeneralPurposeBitFlag = GetGeneralPurposeBitFlag();
    lfh.CompressionMethod = FItemInfo->CompressionMethod;
    lfh.LastModFileTime = GetLastModFileTime();
    lfh.LastModFileDate = GetLastModFileDate();
    lfh.CRC32 = GetCRC32();
    lfh.CompressedSize = static_cast<uint32_t>(GetCompressedSize());
    lfh.UncompressedSize = static_cast<uint32_t>(GetUncompressedSize());
    // The same bytes as the central header: tools compare the two names.
    if (!FItemInfo->FileName.empty()) lfh.SetFileName(FItemInfo->FileName);
    // The extra field is copied only when the item has one; otherwise the local header's extra
    // length stays whatever a new header holds.
    if (!GetExtraField().empty()) lfh.SetExtraField(GetExtraField());
    lfh.SaveToStream(stream);
}

void TAzZipItem::SaveCDHToStream(TStream& stream) { FItemInfo->SaveToStream(stream); }

void TAzZipItem::SaveDDToStream(TStream& stream) {
    // The descriptor repeats the CRC and both sizes that the headers carry.
    TAzZipDataDescriptor dd;
    dd.CRC32 = GetCRC32();
    dd.CompressedSize = static_cast<uint32_t>(GetCompressedSize());
    dd.UncompressedSize = static_cast<uint32_t>(GetUncompressedSize());
    dd.SaveToStream(stream);
}

// ---- archive ------------------------------------------------------------------

TAzZipArchive::TAzZipArchive(const String& fileName, uint32_t mode)
    : TAzArchive(fileName, mode), FInfo(new TAzZipDirectoryFileFooter) {
    // A file-based archive starts with the best method, drive stripping, normal deflation and
    // three password retries; the stream constructor sets only the retries.
    FCompressionMethodToUse = smBestMethod;
    FStoreOptions.Include(soStripDrive);
    FDeflationOption = doNormal;
    FPasswordRetries = 3;
    FTempDirectory.clear();
}

TAzZipArchive::TAzZipArchive(TStream* stream, const String& archiveName)
    : TAzArchive(stream, archiveName), FInfo(new TAzZipDirectoryFileFooter) {
    FPasswordRetries = 3;
}

TAzZipArchive::~TAzZipArchive() = default;

TAzZipItem* TAzZipArchive::GetItem(int32_t index) const {
    return static_cast<TAzZipItem*>(FItemList->Get(index));
}

void TAzZipArchive::PutItem(int32_t index, TAzZipItem* item) {
    // Replacing the current item clears FCurrentItem so it no longer refers to the item being
    // replaced.
    if (FItemList->Get(index) == FCurrentItem) FCurrentItem = nullptr;
    FItemList->Put(index, item);
}

void TAzZipArchive::SetZipFileComment(const String& text) {
    FInfo->SetZipfileComment(text);
    // An empty comment replaces the old one without marking the archive dirty.
    if (!text.empty()) FIsDirty = true;
}

TAzArchiveItem* TAzZipArchive::CreateItem(const String& fileSpec) {
    // The unique_ptr frees the new item if any later step throws; release hands it to the caller.
    std::unique_ptr<TAzZipItem> item(new TAzZipItem);
    item->SetCompressionMethod(cmDeflated);
    item->SetGeneralPurposeBitFlag(0);
    item->SetCompressedSize(0);
    item->SetCRC32(0);
    String full = fileSpec;
    AzUnfixName(full);
    // A name counts as relative when AzGetPathType does not call it absolute and it does not start
    // with a backslash; only then is the base directory put in front.
    const bool relative = AzGetPathType(full) != ptAbsolute && !(full.size() && full[0] == '\\');
    if (relative && !FBaseDirectory.empty()) full = AzAddBackSlash(FBaseDirectory) + full;
    item->SetDiskFileName(ExpandFileName(full));
    // The stored name is the fixed name converted to OEM, while the disk name stays the expanded
    // ANSI path.
    item->SetFileName(AzAnsiToOem(FixName(fileSpec)));
    item->SetRelativeOffset(0);
    return item.release();
}

String TAzZipArchive::FixName(const String& fileSpec) {
    String name = DOSModeName(fileSpec);
    // The option stays set on the archive after this call returns.
    FStoreOptions.Include(soStripDrive);    // zip names never keep a drive
    name = TrimStoredName(name);
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

void TAzZipArchive::DoExtractHelper(int32_t index, const String& newName) {
    // Extraction, testing and insertion all go through assignable helpers; an unset helper raises
    // instead of doing nothing.
    if (!ExtractHelper) throw EAzZipNoExtraction();
    ExtractHelper(this, GetItem(index), newName);
}

void TAzZipArchive::DoTestHelper(int32_t index) {
    if (!TestHelper) throw EAzZipNoExtraction();
    TestHelper(this, GetItem(index));
}

void TAzZipArchive::DoInsertHelper(int32_t index, TStream* outStream) {
    if (!InsertHelper) throw EAzZipNoInsertion();
    InsertHelper(this, GetItem(index), outStream);
}

void TAzZipArchive::ExtractItemAt(int32_t index, const String& newName) { DoExtractHelper(index, newName); }
void TAzZipArchive::TestItemAt(int32_t index) { DoTestHelper(index); }
// Zip archives extract to files only; the stream is left untouched.
void TAzZipArchive::ExtractItemToStreamAt(int32_t, TStream*) {}

// ---- loading ------------------------------------------------------------------

int64_t TAzZipArchive::FindCDTail() {
    // The scan works backward from the end in windows: the first covers the last 28 bytes, and
    // each later one starts 28 bytes further back and spans 32 bytes, so a signature that
    // straddles two windows is still found.
    const int64_t size = FStream->Size();
    const uint8_t sig[4] = {0x50, 0x4B, 0x05, 0x06};
    uint8_t window[32];
    for (int64_t k = 1;; ++k) {
        int64_t start = size - 28 * k;
        int64_t length = k == 1 ? 28 : 32;
        // The scan stops once it reaches about 2048 bytes back, so an end record farther from the
        // end than that is not found.
        if (28 * k > 2048) break;
        // For a 100-byte stream the windows start at 72, 44 and 16, then are clamped to 0 with 32
        // bytes, and the scan ends.
        if (start < 0) {
            start = 0;
            length = std::min<int64_t>(length, size);
        }
        FStream->SetPosition(start);
        const int32_t got = static_cast<int32_t>(std::min<int64_t>(length, size - start));
        FStream->ReadBuffer(window, got);
        for (int32_t i = 0; i + 4 <= got; ++i) {
            if (std::equal(sig, sig + 4, window + i)) {
                // The stream is left at the record so LoadArchive can read it next.
                FStream->SetPosition(start + i);
                return start + i;
            }
        }
        if (start == 0) break;
    }
    return -1;
}

void TAzZipArchive::LoadArchive() {
    const int64_t size = FStream->Size();
    // An empty stream loads as an archive with no items and no error.
    if (size == 0) return;

    uint8_t head[4] = {0, 0, 0, 0};
    FStream->SetPosition(0);
    // A stream that starts with "MZ" is an executable whose archive data follows a stub.
    FStream->ReadBuffer(head, static_cast<int32_t>(std::min<int64_t>(size, 2)));
    FIsExecutable = head[0] == 'M' && head[1] == 'Z';
    if (head[0] == 'P' && head[1] == 'K' && size >= 4) {
        FStream->SetPosition(0);
        FStream->ReadBuffer(head, 4);
        // An archive starting with one of these three PK signatures is refused as spanned.
        const bool spanned = (head[2] == 7 && head[3] == 8) || (head[2] == 1 && head[3] == 2) ||
                             (head[2] == 5 && head[3] == 6);
        if (spanned) throw Exception("Multiple disk spanning not implemented");
    }

    const int64_t tail = FindCDTail();
    if (tail < 0) {
        FStatus = asInvalid;
        throw EAzZipInvalid();
    }
    // The end record is read with the stream size as limit, so its comment cannot run past the
    // end.
    FInfo->LoadFromStream(*FStream, size);
    FCurrentDisk = FInfo->DiskNumber;

    // The directory must lie before the end record, and a directory that
    // counts no entries must be empty.
    const int64_t dirStart = FInfo->DirectoryOffset;
    if (dirStart > tail) throw EAzZipInvalid();
    if (FInfo->TotalEntries == 0 && dirStart != tail) throw EAzZipInvalid();

    FStream->SetPosition(dirStart);
    int64_t smallestOffset = -1;
    int32_t read = 0;
    // Central headers are read until the end record's offset, and each must fit before it.
    while (FStream->Position() < tail) {
        std::unique_ptr<TAzZipItem> item(new TAzZipItem);
        item->LoadFromStream(*FStream, tail);
        const TAzZipDirectoryFileHeader* h = item->ItemInfo();
        // Sizes beyond 2 GB are outside what this engine models; the data
        // must lie wholly before the directory.
        if (h->CompressedSize > 0x7FFFFFFFu || h->UncompressedSize > 0x7FFFFFFFu) throw EAzZipInvalid();
        // For example, an offset of 1000 and 500 compressed bytes must end, counting the fixed
        // local header, no later than the directory start; the name's length is not counted here.
        if (static_cast<int64_t>(h->RelativeOffset) + AzLocalFileHeaderSize + h->CompressedSize > dirStart)
            throw EAzZipInvalid();
        // The lowest local offset is the size of any stub ahead of the first record.
        if (smallestOffset < 0 || h->RelativeOffset < smallestOffset) smallestOffset = h->RelativeOffset;
        item->SetAction(aaNone);
        FItemList->Add(item.release());
        ++read;
        // TotalEntries cannot be zero here, since an empty count requires the directory to start
        // at the tail, so this loop never runs; the percentage is capped at 100 if more headers
        // turn up than counted.
        const int32_t percent = std::min<int32_t>(100, read * 100 / FInfo->TotalEntries);
        bool abort;
        DoArchiveProgress(static_cast<uint8_t>(percent), abort);
        if (abort) {
            FStatus = asInvalid;
            throw EAzUserAbort();
        }
    }
    bool ignored;
    DoArchiveProgress(100, ignored);
    // Only executables record a stub; SaveArchive copies that many leading bytes unchanged.
    if (FIsExecutable && smallestOffset > 0) FStubSize = static_cast<uint32_t>(smallestOffset);
    FIsDirty = false;
}

// ---- saving -------------------------------------------------------------------

namespace {

// The scratch stream that holds the new archive is 32-bit, like the format.
constexpr int64_t AzMaxArchiveSize = 0x7FFFFFFF;
const char AzArchiveTooLargeMessage[] =
    "Cannot insert file - archives of 2 GB or more cannot be stored in this archive format";

// Refuses, with the clear message, an item whose local header and data would
// carry the new archive to 2 GB (with room left for its central entry).
void RequireRoomFor(TAzVirtualMemoryStream& output, TAzZipItem* item, int64_t dataSize) {
    const int64_t name = static_cast<int64_t>(item->ItemInfo()->FileName.size());
    const int64_t need = AzLocalFileHeaderSize + name + dataSize + AzDataDescriptorSize + AzCentralFileHeaderSize + name;
    if (output.Position() + need > AzMaxArchiveSize) throw EAzException(AzArchiveTooLargeMessage);
}

}  // namespace

void TAzZipArchive::SaveArchive() {
    const int32_t count = GetItemCount();
    // An empty item list returns without writing, and the old file is left as it is.
    if (count == 0) return;

    // Free space is measured once, before anything is built, for WriteArchiveOver's check.
    const int64_t freeSpace = AzGetDriveFreeSpace(FArchiveName);
    const String swapDir = ExtractFilePath(AzGetTempFile(FTempDirectory, false));
    TAzVirtualMemoryStream output;
    output.SetSwapFileDirectory(swapDir);

    // Items keep their old places until the new file is in place, so a failed
    // save can be tried again.
    struct OldPlace { uint32_t Offset; uint16_t Disk; };
    std::vector<OldPlace> oldPlaces;
    oldPlaces.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        oldPlaces.push_back({GetItem(i)->GetRelativeOffset(), GetItem(i)->GetDiskNumberStart()});
    bool fileLost = false;

    try {
        // The stub is copied first, so every new offset counts from the start of the file, stub
        // included.
        if (FIsExecutable && FStubSize > 0) {
            FStream->SetPosition(0);
            CopyBytes(*FStream, output, FStubSize);
        }
        TMemoryStream directory;
        uint16_t entries = 0;
        const int64_t oldSize = FStream->Size();
        for (int32_t i = 0; i < count; ++i) {
            TAzZipItem* item = GetItem(i);
            FCurrentItem = item;
            switch (item->Action()) {
                case aaDelete:
                    break;
                case aaNone:
                case aaMove: {
                    // For a kept item the old local header is read only to validate it and move
                    // past its name and extra field; a fresh header is written from the item,
                    // followed by the compressed data copied from the old file.
                    const int64_t oldOffset = item->GetRelativeOffset();
                    item->SetDiskNumberStart(0);
                    item->SetRelativeOffset(static_cast<uint32_t>(output.Position()));
                    FStream->SetPosition(oldOffset);
                    TAzZipLocalFileHeader old;
                    old.LoadFromStream(*FStream, oldSize);
                    // The stored size is read back through uint32 so a value above 0x7FFFFFFF does
                    // not turn negative.
                    const int64_t dataSize = static_cast<uint32_t>(item->GetCompressedSize());
                    if (FStream->Position() + dataSize > oldSize) throw EAzZipInvalid();
                    RequireRoomFor(output, item, dataSize);
                    item->SaveLFHToStream(output);
                    CopyBytes(*FStream, output, dataSize);
                    break;
                }
                default: {    // aaAdd, aaFreshen, aaReplace: made anew
                    item->SetDiskNumberStart(0);
                    item->SetRelativeOffset(static_cast<uint32_t>(output.Position()));
                    TAzVirtualMemoryStream scratch;
                    scratch.SetSwapFileDirectory(swapDir);
                    // The insert helper compresses into scratch and sets the item's CRC and sizes,
                    // so the local header written next already holds the final values and needs no
                    // seek back.
                    DoInsertHelper(i, &scratch);
                    RequireRoomFor(output, item, static_cast<uint32_t>(item->GetCompressedSize()));
                    item->SaveLFHToStream(output);
                    scratch.SetPosition(0);
                    CopyBytes(scratch, output, static_cast<uint32_t>(item->GetCompressedSize()));
                    break;
                }
            }
            if (item->Action() != aaDelete) {
                if (entries == 0xFFFF) throw EAzZipInvalid();    // more than the format counts
                ++entries;
                // The central header is saved after the new offset is set, so it points at the
                // local record just written.
                item->SaveCDHToStream(directory);
                // Flag bit 3 promises a data descriptor behind the data, whatever the
                // method; readers skip over it when they walk the local records.
                if (item->GetGeneralPurposeBitFlag() & 0x0008) item->SaveDDToStream(output);
            }
            bool ignored;
            // Items take nine tenths of the scale: with four items, the second reports 18 out of
            // 40.
            DoArchiveProgress(AzPercentage(9 * (i + 1), 10 * count), ignored);
        }
        FCurrentItem = nullptr;

        // The directory offset must fit the 32-bit field.
        if (output.Position() > 0xFFFFFFFFLL) throw EAzZipInvalid();
        TAzZipDirectoryFileFooter footer;
        // The comment is carried over from the loaded end record.
        footer.SetZipfileComment(FInfo->ZipfileComment);
        if (output.Position() + directory.Size() + AzEndRecordSize + static_cast<int64_t>(FInfo->ZipfileComment.size()) >
            AzMaxArchiveSize)
            throw EAzException(AzArchiveTooLargeMessage);
        footer.EntriesOnDisk = entries;
        footer.TotalEntries = entries;
        // The directory begins right after the last item's data or descriptor.
        footer.DirectoryOffset = static_cast<uint32_t>(output.Position());
        footer.DirectorySize = static_cast<uint32_t>(directory.Size());
        directory.SetPosition(0);
        CopyBytes(directory, output, directory.Size());
        footer.SaveToStream(output);

        WriteArchiveOver(output, freeSpace, swapDir, fileLost);

        // FInfo is updated only after the file has been written successfully.
        FInfo->EntriesOnDisk = footer.EntriesOnDisk;
        FInfo->TotalEntries = footer.TotalEntries;
        FInfo->DirectoryOffset = footer.DirectoryOffset;
        FInfo->DirectorySize = footer.DirectorySize;
        FInfo->DiskNumber = 0;
        FInfo->StartDiskNumber = 0;
    } catch (...) {
        FCurrentItem = nullptr;
        // The file holds the old archive again (the copy puts back what it
        // overwrote), so the old places hold.
        for (int32_t i = 0; i < count; ++i) {
            GetItem(i)->SetRelativeOffset(oldPlaces[static_cast<size_t>(i)].Offset);
            GetItem(i)->SetDiskNumberStart(oldPlaces[static_cast<size_t>(i)].Disk);
        }
        // Nothing describes a file that could not be put back.
        if (fileLost) FStatus = asInvalid;
        // The original exception propagates after the offsets are restored.
        throw;
    }

    // The loop runs backward so that Delete does not shift indexes it has yet to visit; deleted
    // items leave the list only after a successful save.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (GetItem(i)->Action() == aaDelete) FItemList->Delete(i);
        else GetItem(i)->SetAction(aaNone);
    }
    bool ignored;
    DoArchiveProgress(100, ignored);
}

// Puts the new archive in place of the old one. Refuses before writing a byte
// when the drive cannot take it. Each stretch of the old file is kept aside
// before it is overwritten, so a copy that fails or is aborted puts the old
// file back and raises; lost reports a file that could not be put back.
void TAzZipArchive::WriteArchiveOver(TAzVirtualMemoryStream& output, int64_t freeSpace, const String& swapDir,
                                     bool& lost) {
    const int64_t total = output.Size();
    // A memory stream is simply reloaded from the output, with no undo copy and no free-space
    // check.
    if (auto* memory = dynamic_cast<TMemoryStream*>(FStream)) {
        memory->LoadFromStream(output);
        return;
    }
    // AzUnknownFreeSpace turns off both size checks.
    const bool limited = freeSpace != AzUnknownFreeSpace;
    if (limited && total >= freeSpace) throw Exception("Archive is too large");
    const int64_t oldSize = FStream->Size();
    TAzVirtualMemoryStream undo;
    undo.SetSwapFileDirectory(swapDir);
    output.SetPosition(0);
    std::vector<uint8_t> buf(32768);
    int64_t copied = 0;
    try {
        while (copied < total) {
            int64_t n = std::min<int64_t>(static_cast<int64_t>(buf.size()), total - copied);
            // Each chunk is also capped by the free space left.
            if (limited) n = std::min<int64_t>(n, freeSpace - copied);
            // Only the part of the chunk that lies within the old file is saved for undo; with
            // oldSize 40000, copied 32768 and n 32768, keep is 7232.
            const int64_t keep = std::min<int64_t>(n, std::max<int64_t>(0, oldSize - copied));
            if (keep > 0) {
                FStream->SetPosition(copied);
                CopyBytes(*FStream, undo, keep);
            }
            output.ReadBuffer(buf.data(), static_cast<int32_t>(n));
            FStream->SetPosition(copied);
            FStream->WriteBuffer(buf.data(), static_cast<int32_t>(n));
            copied += n;
            if (limited && copied >= freeSpace) throw Exception("Archive is too large");
            bool abort;
            DoArchiveProgress(AzPercentage(static_cast<int32_t>(copied), static_cast<int32_t>(total)), abort);
            if (abort) throw EAzUserAbort();
        }
    } catch (...) {
        try {
            // The undo stream holds the old bytes contiguously from offset 0, so copying it back
            // from the start restores them, and the size is reset to the old length.
            FStream->SetPosition(0);
            undo.SetPosition(0);
            CopyBytes(undo, *FStream, undo.Size());
            if (auto* handle = dynamic_cast<THandleStream*>(FStream)) AzSetHandleStreamSize(*handle, oldSize);
            else FStream->SetSize(oldSize);
        } catch (...) {
            // A failed restore only sets lost; the copy's own exception is the one rethrown.
            lost = true;
        }
        throw;
    }
    // The file is cut to the new length, which matters when the new archive is shorter than the
    // old one.
    if (auto* handle = dynamic_cast<THandleStream*>(FStream)) AzSetHandleStreamSize(*handle, copied);
    else FStream->SetSize(copied);
}
