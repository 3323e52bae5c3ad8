// The zip form of the archive model: the four zip records, the zip item that
// wraps one central directory entry, and the zip archive that reads a zip file
// into items and writes the whole file anew on every save.
//
// Nothing read from a file is trusted: every length, offset, size and count is
// checked against the file before it is used, and a bad file raises
// EAzZipInvalid.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/zip/AzArcTyp.h"
#include "engine/zip/AzVMStrm.h"

constexpr uint32_t AzZipLocalFileHeaderSignature = 0x04034B50;
constexpr uint32_t AzZipCentralDirectorySignature = 0x02014B50;
constexpr uint32_t AzZipEndCentralDirectorySignature = 0x06054B50;
constexpr uint32_t AzZipSpanSignature = 0x08074B50;

constexpr int32_t AzLocalFileHeaderSize = 30;
constexpr int32_t AzCentralFileHeaderSize = 46;
constexpr int32_t AzEndRecordSize = 22;
constexpr int32_t AzDataDescriptorSize = 12;

enum TAzZipCompressionMethod : uint16_t {
    cmStored = 0, cmShrunk, cmReduced1, cmReduced2, cmReduced3, cmReduced4, cmImploded,
    cmTokenized, cmDeflated, cmEnhancedDeflated, cmDCLImploded, cmBestMethod,
};
enum TAzZipSupportedMethod : uint8_t { smStored = 0, smDeflated = 1, smBestMethod = 2 };
enum TAzZipDeflationOption : uint8_t { doInvalid = 0, doNormal, doMaximum, doFast, doSuperFast };
enum TAzZipDictionarySize : uint8_t { dsInvalid = 0, ds4K, ds8K };
enum TAzZipHostOS : uint8_t {
    hosDOS = 0, hosAmiga, hosVAX, hosUnix, hosVMCMS, hosAtari, hosOS2, hosMacintosh, hosZSystem,
    hosCPM, hosNTFS,
};
enum class TAzFileType : uint8_t { Binary = 0, Ascii = 1, Unknown = 2 };

// The fields both file headers share. Names and extra fields are byte buffers
// with explicit lengths (they may hold any byte, NUL included).
class TAzZipFileHeader : public TObject {
public:
    explicit TAzZipFileHeader(uint32_t validSignature) : ValidSignature(validSignature) {}

    bool GetValid() const { return Signature == ValidSignature; }
    bool GetEncrypted() const { return (GeneralPurposeBitFlag & 0x0001) != 0; }
    bool GetDataDescriptor() const;
    TAzZipDeflationOption GetDeflationOption() const;
    TAzZipDictionarySize GetDictionarySize() const;
    uint8_t GetShannonFanoTreeCount() const;
    double GetCompressionRatio() const;
    TAzZipCompressionMethod GetCompressionMethod() const {
        return static_cast<TAzZipCompressionMethod>(CompressionMethod);
    }
    void SetCompressionMethod(TAzZipCompressionMethod m) { CompressionMethod = m; }
    // EAzZipInvalid for more than 65535 bytes, which the format cannot hold.
    void SetFileName(const String& name);
    void SetExtraField(const String& extra);

    uint32_t Signature = 0;            // as read
    const uint32_t ValidSignature;     // as expected
    uint16_t VersionNeededToExtract = 0;
    uint16_t GeneralPurposeBitFlag = 0;
    uint16_t CompressionMethod = 0;
    uint16_t LastModFileTime = 0;
    uint16_t LastModFileDate = 0;
    uint32_t CRC32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t FileNameLength = 0;
    uint16_t ExtraFieldLength = 0;
    String FileName;
    String ExtraField;
};

class TAzZipLocalFileHeader : public TAzZipFileHeader {
public:
    TAzZipLocalFileHeader() : TAzZipFileHeader(AzZipLocalFileHeaderSignature) {}
    // Reads the header at the stream's position and leaves the stream at the
    // item's data. EAzZipInvalid for a wrong signature or a record that would
    // reach past limit (-1: the stream's size).
    void LoadFromStream(TStream& stream, int64_t limit = -1);
    void SaveToStream(TStream& stream) const;
};

class TAzZipDirectoryFileHeader : public TAzZipFileHeader {
public:
    TAzZipDirectoryFileHeader() : TAzZipFileHeader(AzZipCentralDirectorySignature) {}
    void LoadFromStream(TStream& stream, int64_t limit = -1);
    void SaveToStream(TStream& stream) const;
    void SetFileComment(const String& comment);

    uint16_t VersionMadeBy = 0;
    uint16_t FileCommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalFileAttributes = 0;
    uint32_t ExternalFileAttributes = 0;
    uint32_t RelativeOffset = 0;
    String FileComment;
};

class TAzZipDirectoryFileFooter : public TObject {
public:
    bool GetValid() const { return Signature == ValidSignature; }
    void LoadFromStream(TStream& stream, int64_t limit = -1);
    void SaveToStream(TStream& stream) const;
    void SetZipfileComment(const String& comment);

    uint32_t Signature = 0;
    const uint32_t ValidSignature = AzZipEndCentralDirectorySignature;
    uint16_t DiskNumber = 0;
    uint16_t StartDiskNumber = 0;
    uint16_t EntriesOnDisk = 0;
    uint16_t TotalEntries = 0;
    uint32_t DirectorySize = 0;
    uint32_t DirectoryOffset = 0;
    uint16_t ZipfileCommentLength = 0;
    String ZipfileComment;
};

class TAzZipDataDescriptor : public TObject {
public:
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    uint32_t CRC32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
};

class TAzZipItem : public TAzArchiveItem {
public:
    TAzZipItem();
    ~TAzZipItem() override;

    int32_t GetCompressedSize() override;
    uint32_t GetCRC32() override;
    uint32_t GetExternalFileAttributes() override;
    // The stored name converted from the OEM to the ANSI code page.
    String GetFileName() override;
    bool GetIsEncrypted() override;
    uint16_t GetLastModFileDate() override;
    uint16_t GetLastModFileTime() override;
    int32_t GetUncompressedSize() override;
    void SetCompressedSize(int32_t value) override;
    void SetCRC32(uint32_t value) override;
    void SetExternalFileAttributes(uint32_t value) override;
    // Takes the text as the stored name (OEM code page), as it goes into the
    // central directory.
    void SetFileName(const String& value) override;
    void SetLastModFileDate(uint16_t value) override;
    void SetLastModFileTime(uint16_t value) override;
    void SetUncompressedSize(int32_t value) override;

    TAzZipCompressionMethod GetCompressionMethod() const { return FItemInfo->GetCompressionMethod(); }
    void SetCompressionMethod(TAzZipCompressionMethod m) { FItemInfo->SetCompressionMethod(m); }
    uint16_t GetGeneralPurposeBitFlag() const { return FItemInfo->GeneralPurposeBitFlag; }
    void SetGeneralPurposeBitFlag(uint16_t v) { FItemInfo->GeneralPurposeBitFlag = v; }
    uint16_t GetDiskNumberStart() const { return FItemInfo->DiskNumberStart; }
    void SetDiskNumberStart(uint16_t v) { FItemInfo->DiskNumberStart = v; }
    uint16_t GetInternalFileAttributes() const { return FItemInfo->InternalFileAttributes; }
    void SetInternalFileAttributes(uint16_t v) { FItemInfo->InternalFileAttributes = v; }
    uint32_t GetRelativeOffset() const { return FItemInfo->RelativeOffset; }
    void SetRelativeOffset(uint32_t v) { FItemInfo->RelativeOffset = v; }
    uint16_t GetVersionMadeBy() const { return FItemInfo->VersionMadeBy; }
    void SetVersionMadeBy(uint16_t v) { FItemInfo->VersionMadeBy = v; }
    uint16_t GetVersionNeededToExtract() const { return FItemInfo->VersionNeededToExtract; }
    void SetVersionNeededToExtract(uint16_t v) { FItemInfo->VersionNeededToExtract = v; }
    // Byte buffers ("" when absent).
    const String& GetExtraField() const { return FItemInfo->ExtraField; }
    void SetExtraField(const String& v) { FItemInfo->SetExtraField(v); }
    const String& GetFileComment() const { return FItemInfo->FileComment; }
    void SetFileComment(const String& v) { FItemInfo->SetFileComment(v); }
    double GetCompressionRatio() const { return FItemInfo->GetCompressionRatio(); }
    TAzZipDeflationOption GetDeflationOption() const { return FItemInfo->GetDeflationOption(); }
    TAzZipDictionarySize GetDictionarySize() const { return FItemInfo->GetDictionarySize(); }
    uint8_t GetShannonFanoTreeCount() const { return FItemInfo->GetShannonFanoTreeCount(); }
    TAzZipDirectoryFileHeader* ItemInfo() const { return FItemInfo.get(); }

    // Reads a central directory header that must end at or before limit.
    void LoadFromStream(TStream& stream, int64_t limit = -1);
    void SaveLFHToStream(TStream& stream);
    void SaveCDHToStream(TStream& stream);
    void SaveDDToStream(TStream& stream);

private:
    std::unique_ptr<TAzZipDirectoryFileHeader> FItemInfo;
};

class TAzZipArchive;

// Format helpers, installed by the component: compress an item's disk file
// into a stream, extract an item to a file, test an item.
using TAzInsertHelper = std::function<void(TAzZipArchive* Sender, TAzZipItem* Item, TStream* OutStream)>;
using TAzExtractHelper = std::function<void(TAzZipArchive* Sender, TAzZipItem* Item, const String& NewName)>;
using TAzTestHelper = std::function<void(TAzZipArchive* Sender, TAzZipItem* Item)>;

class TAzZipArchive : public TAzArchive {
public:
    TAzZipArchive(const String& fileName, uint32_t mode);
    TAzZipArchive(TStream* stream, const String& archiveName);
    ~TAzZipArchive() override;

    TAzZipItem* GetItem(int32_t index) const;
    void PutItem(int32_t index, TAzZipItem* item);
    String GetZipFileComment() const { return FInfo->ZipfileComment; }
    void SetZipFileComment(const String& text);
    // Position of the end record (the stream is left there), or -1.
    int64_t FindCDTail();

    void DoExtractHelper(int32_t index, const String& newName);
    void DoTestHelper(int32_t index);
    void DoInsertHelper(int32_t index, TStream* outStream);

    TAzZipSupportedMethod CompressionMethodToUse() const { return FCompressionMethodToUse; }
    void SetCompressionMethodToUse(TAzZipSupportedMethod m) { FCompressionMethodToUse = m; }
    uint16_t CurrentDisk() const { return FCurrentDisk; }
    TAzZipDeflationOption DeflationOption() const { return FDeflationOption; }
    void SetDeflationOption(TAzZipDeflationOption o) { FDeflationOption = o; }
    TAzZipDirectoryFileFooter* Info() const { return FInfo.get(); }
    bool IsExecutable() const { return FIsExecutable; }
    const String& Password() const { return FPassword; }
    void SetPassword(const String& p) { FPassword = p; }
    uint8_t PasswordRetries() const { return FPasswordRetries; }
    void SetPasswordRetries(uint8_t n) { FPasswordRetries = n; }
    uint32_t StubSize() const { return FStubSize; }

    TAzExtractHelper ExtractHelper;
    TAzTestHelper TestHelper;
    TAzInsertHelper InsertHelper;
    TAzNeedPasswordEvent OnNeedPassword;

protected:
    // The disk name keeps the form the file is opened by (ANSI); only the
    // stored name goes to the OEM code page.
    TAzArchiveItem* CreateItem(const String& fileSpec) override;
    void ExtractItemAt(int32_t index, const String& newName) override;
    void ExtractItemToStreamAt(int32_t index, TStream* stream) override;
    void LoadArchive() override;
    void SaveArchive() override;
    void TestItemAt(int32_t index) override;
    String FixName(const String& fileSpec) override;

private:
    void WriteArchiveOver(TAzVirtualMemoryStream& output, int64_t freeSpace, const String& swapDir, bool& lost);

    TAzZipSupportedMethod FCompressionMethodToUse = smStored;
    uint16_t FCurrentDisk = 0;
    TAzZipDeflationOption FDeflationOption = doInvalid;
    std::unique_ptr<TAzZipDirectoryFileFooter> FInfo;
    bool FIsExecutable = false;
    String FPassword;
    uint8_t FPasswordRetries = 3;
    uint32_t FStubSize = 0;
};

// Code page conversions of stored names; any length, any byte. A character
// the OEM page cannot hold becomes its usual plain look-alike (an en dash
// "-", an A with grave "A") or, when that would be no plain printable ASCII
// character a file name may hold, "_".
String AzOemToAnsi(const String& s);
String AzAnsiToOem(const String& s);
