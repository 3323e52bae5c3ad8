// Helpers the zip engine stands on: CRC-32, wildcard matching, path splitting
// and folder creation, temporary names, free space, percentages, bit reversal,
// file search, and the one lock of an archive object.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Classes.h"
#include "platform/SyncObjs.h"
#include "platform/SysUtils.h"

enum TAzPathType : uint8_t { ptNone = 0, ptRelative = 1, ptAbsolute = 2 };

// What AzGetDriveFreeSpace reports when the free space cannot be told: no limit.
constexpr int64_t AzUnknownFreeSpace = -1;

// ---- CRC-32 (reflected, polynomial 0xEDB88320) ------------------------------
// The register starts all ones; callers complement it at the end. A buffer
// is folded sixteen bytes at a time (slicing tables), the rest a byte at a time.
extern const std::array<uint32_t, 256> AzCRC32Table;
void AzUpdateCRC(uint32_t& crc, const void* buffer, int32_t length);
uint32_t AzUpdateCRC32(uint8_t value, uint32_t crc);

// ---- numbers and bits -------------------------------------------------------
uint8_t AzPercentage(int32_t part, int32_t whole);
extern const std::array<uint8_t, 256> AzReverseByteTable;
// The lowest length (1..16) bits of code in reverse order.
uint16_t AbdBitReverse(uint16_t code, int32_t length);
void AzReverseBits(uint16_t& w);
int32_t AbdMax(int32_t a, int32_t b);
uint32_t AbdMin(uint32_t a, uint32_t b);

// ---- paths ------------------------------------------------------------------
String AzAddBackSlash(const String& s);
int32_t AzFindNthSlash(const String& path, int32_t n);
TAzPathType AzGetPathType(const String& s);
void AzParseFileName(const String& path, String& drive, String& folder, String& name);
void AzParsePath(const String& folder, std::vector<String>& parts);
void AzStripDrive(String& path);
void AzStripDots(String& path);
void AzUnfixName(String& name);
bool AzDirectoryExists(const String& path);
// Creates every missing level; EInOutError for a folder that cannot be made.
void AzCreateDirectory(const String& path);
String AzGetTempFile(const String& folder, bool create);
String AzCreateTempFile(const String& folder);
// Free bytes on the drive of path; AzUnknownFreeSpace when that cannot be told
// (no drive letter, as for a UNC path, or the drive does not answer).
int64_t AzGetDriveFreeSpace(const String& path);
// Wildcard match: positions count from 1; "*" and "?" as in file masks; exact case.
bool AzPatternMatch(const String& s, int32_t i, const String& p, int32_t j);
bool AzFileMatch(const String& fileName, const String& mask);
// Appends the folder part of mask + name of every entry found, optionally below.
void AzFindFiles(const String& mask, int32_t searchAttr, std::vector<String>& files, bool recurse);
String AzGetShortFileSpec(const String& longPath);
void AzSetHandleStreamSize(THandleStream& stream, int64_t size);
// The open file's last-write time as a local DOS date-time (date in the high
// 16 bits); 0 when the system cannot tell it.
int32_t AzGetFileDosDateTime(THandleStream& file);

// ---- lock -------------------------------------------------------------------
// Serialises the operations of one archive object; nests on one thread.
class TAzPadLock : public TObject {
public:
    TAzPadLock() = default;
    bool Locked() const { return FCount > 0; }
    void SetLocked(bool value);
private:
    int32_t FCount = 0;
    TCriticalSection FSection;
};
