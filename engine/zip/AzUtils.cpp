/*
 * Computes CRC-32 over buffers with sixteen slicing tables built at compile time from the
 * reflected byte table. Also provides wildcard file matching with 1-based positions, splitting of
 * drive, UNC share, folder and name, level-by-level folder creation, temporary names, free space,
 * percentages, bit reversal and a nesting lock. The path helpers work on backslash paths.
 * AzParseFileName turns forward slashes into backslashes first, and AzStripDrive and
 * AzGetShortFileSpec build on it.
 */
#include "engine/zip/AzUtils.h"

#include "platform/FileSearch.h"

#include <windows.h>

#include <cstring>

#include "engine/zip/AzExcept.h"
#include "platform/FileSearch.h"

namespace {

// Entry i is the register after byte i is shifted through eight steps of the reflected polynomial,
// which is the usual byte-at-a-time table.
constexpr std::array<uint32_t, 256> BuildCRCTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t n = i;
        for (int k = 0; k < 8; ++k) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
        t[i] = n;
    }
    return t;
}

// Table k gives the CRC of a byte followed by k zero bytes, so sixteen
// bytes are folded into the register with sixteen independent look-ups.
constexpr int kSlices = 16;
using SliceTables = std::array<std::array<uint32_t, 256>, kSlices>;

// Row k is row k-1 advanced by one more zero byte: the entry is shifted right by eight and its low
// byte is folded through row 0.
constexpr SliceTables BuildSliceTables() {
    SliceTables t{};
    t[0] = BuildCRCTable();
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr SliceTables kSliceTables = BuildSliceTables();

// memcpy reads the four bytes with no alignment requirement on p.
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);   // the register is little-endian, as on every target
    return v;
}

constexpr std::array<uint8_t, 256> BuildReverseTable() {
    std::array<uint8_t, 256> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = 0;
        for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1u) << (7 - k);
        t[b] = static_cast<uint8_t>(r);
    }
    return t;
}

bool Contains(const String& s, const char* part) { return s.find(part) != String::npos; }

// An empty path is refused before the system call, and any attribute error counts as no folder.
bool IsExistingFolder(const String& path) {
    if (path.empty()) return false;
    const DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

const std::array<uint32_t, 256> AzCRC32Table = BuildCRCTable();
const std::array<uint8_t, 256> AzReverseByteTable = BuildReverseTable();

// Works on a copy of the register and stores it once at the end; a length of zero or less leaves
// crc unchanged.
void AzUpdateCRC(uint32_t& crc, const void* buffer, int32_t length) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    const auto& t = kSliceTables;
    uint32_t r = crc;
    int32_t left = length;
    for (; left >= 16; left -= 16, p += 16) {
        // Only the first word takes the register, because the register folds into the next four
        // data bytes.
        const uint32_t a = Load32(p) ^ r, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
        // The earliest byte has fifteen bytes after it in the block, so it takes row 15; the last
        // byte, the top byte of d, takes row 0.
        r = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
            t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    }
    // The 0 to 15 bytes left after the last full block go through row 0 one at a time.
    for (; left > 0; --left, ++p) r = t[0][(r ^ *p) & 0xFF] ^ (r >> 8);
    crc = r;
}

// Folds one byte with the same register convention, with no complement in or out.
uint32_t AzUpdateCRC32(uint8_t value, uint32_t crc) {
    return AzCRC32Table[(crc ^ value) & 0xFF] ^ (crc >> 8);
}

uint8_t AzPercentage(int32_t part, int32_t whole) {
    // Above 16384000, both values are divided by 256 with rounding; for example, a whole of
    // 20000000 becomes 78125.
    if (whole > 16384000) {
        part = static_cast<int32_t>((static_cast<int64_t>(part) + 128) >> 8);
        whole = static_cast<int32_t>((static_cast<int64_t>(whole) + 128) >> 8);
    }
    // An empty whole or no progress gives 0, and a part at or past the whole gives 100; a part of
    // 50 out of 200 gives 25.
    if (whole <= 0 || part <= 0) return 0;
    if (part >= whole) return 100;
    return static_cast<uint8_t>(static_cast<int64_t>(part) * 100 / whole);
}

uint16_t AbdBitReverse(uint16_t code, int32_t length) {
    // For example, code 3 with length 3 reverses as a byte to 0xC0, and shifting right by five
    // gives 6, so the bits 011 read as 110.
    if (length <= 8) return static_cast<uint16_t>(AzReverseByteTable[code & 0xFF] >> (8 - length));
    // For lengths above eight, the reversed low byte becomes the high byte and the reversed high
    // byte the low one; the unused low bits are then shifted off.
    const uint32_t both = (static_cast<uint32_t>(AzReverseByteTable[code & 0xFF]) << 8) |
                          AzReverseByteTable[code >> 8];
    return static_cast<uint16_t>(both >> (16 - length));
}

void AzReverseBits(uint16_t& w) { w = AbdBitReverse(w, 16); }

int32_t AbdMax(int32_t a, int32_t b) { return a > b ? a : b; }
uint32_t AbdMin(uint32_t a, uint32_t b) { return a < b ? a : b; }

String AzAddBackSlash(const String& s) {
    if (s.empty()) return s;
    const char last = s.back();
    // A name ending in a colon, such as a bare drive, keeps its form, so "C:" is not turned into
    // the drive root; an empty string stays empty.
    if (last == '\\' || last == ':' || last == '\0') return s;
    return s + "\\";
}

// Returns the index of the nth backslash, or the string's length when there are fewer than n.
int32_t AzFindNthSlash(const String& path, int32_t n) {
    int32_t seen = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\' && ++seen == n) return static_cast<int32_t>(i);
    return static_cast<int32_t>(path.size());
}

TAzPathType AzGetPathType(const String& s) {
    // A doubled backslash or any colon marks the path as absolute, while a single leading
    // backslash only makes it relative.
    if (Contains(s, "\\\\") || Contains(s, ":")) return ptAbsolute;
    if (Contains(s, "\\") || Contains(s, "/")) return ptRelative;
    return ptNone;
}

void AzParseFileName(const String& path, String& drive, String& folder, String& name) {
    String p = path;
    AzUnfixName(p);
    // The cut falls after the last backslash or colon, so C:f.txt gives folder C: and name f.txt.
    const size_t cut = p.find_last_of("\\:");
    folder = cut == String::npos ? String() : p.substr(0, cut + 1);
    name = cut == String::npos ? p : p.substr(cut + 1);
    drive.clear();
    if (Contains(folder, "\\\\")) {
        const size_t end = static_cast<size_t>(AzFindNthSlash(folder, 4));
        drive = folder.substr(0, end);
        folder = end < folder.size() ? folder.substr(end + 1) : String();
    } else if (Contains(folder, ":")) {
        const size_t colon = folder.find(':');
        drive = folder.substr(0, colon + 1);
        folder = folder.substr(colon + 1);
        if (!folder.empty() && folder[0] == '\\') folder.erase(0, 1);
    }
}

// Appends to parts without clearing it. A trailing backslash is dropped first, so an empty folder
// or a lone backslash adds nothing.
void AzParsePath(const String& folder, std::vector<String>& parts) {
    String f = folder;
    if (!f.empty() && f.back() == '\\') f.pop_back();
    if (f.empty()) return;
    size_t start = 0;
    for (;;) {
        const size_t slash = f.find('\\', start);
        parts.push_back(f.substr(start, slash == String::npos ? String::npos : slash - start));
        if (slash == String::npos) break;
        start = slash + 1;
    }
}

void AzStripDrive(String& path) {
    String drive, folder, name;
    AzParseFileName(path, drive, folder, name);
    path = folder + name;
}

void AzStripDots(String& path) {
    while (path.compare(0, 3, "..\\") == 0) path.erase(0, 3);
}

void AzUnfixName(String& name) {
    for (char& c : name)
        if (c == '/') c = '\\';
}

bool AzDirectoryExists(const String& path) {
    // A wildcard mask is never reported as a folder.
    if (Contains(path, "*") || Contains(path, "?")) return false;
    return IsExistingFolder(path);
}

void AzCreateDirectory(const String& path) {
    if (path.empty() || AzDirectoryExists(path)) return;
    // The first level worth creating: below the drive root or the UNC share.
    int32_t first = 1;
    if (Contains(path, "\\\\")) first = 5;
    else if (Contains(path, ":") || (!path.empty() && path[0] == '\\')) first = 2;
    std::vector<String> prefixes;
    int32_t seen = 0;
    // Each backslash at or past the first-th one ends a prefix to create. For C:\a\b the prefixes
    // are C:\a and then C:\a\b; for \\srv\share\x\y the first prefix made is \\srv\share\x.
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\' && ++seen >= first && i > 0) prefixes.push_back(path.substr(0, i));
    prefixes.push_back(path);
    for (const String& prefix : prefixes) {
        if (IsExistingFolder(prefix)) continue;
        if (!CreateDirectoryA(prefix.c_str(), nullptr)) {
            const DWORD err = GetLastError();
            // Another creator may make the folder between the check and the call, and that counts
            // as success only when the name is now a folder.
            if (err == ERROR_ALREADY_EXISTS && IsExistingFolder(prefix)) continue;
            throw EInOutError(SysErrorMessage(err), static_cast<int32_t>(err));
        }
    }
}

String AzGetTempFile(const String& folder, bool create) {
    // A folder that does not exist, including an empty one, falls back to the system temporary
    // folder.
    const String dir = AzDirectoryExists(folder) ? folder : GetTempFolder();
    std::vector<char> buf(dir.size() + MAX_PATH + 16, '\0');
    // With a unique number of 0 the system creates the empty file; with 1 it only forms the name
    // and creates nothing. A failure returns an empty string.
    if (GetTempFileNameA(dir.c_str(), "VMS", create ? 0 : 1, buf.data()) == 0) return String();
    return String(buf.data());
}

String AzCreateTempFile(const String& folder) { return AzGetTempFile(folder, true); }

int64_t AzGetDriveFreeSpace(const String& path) {
    const String full = ExpandFileName(path);
    const size_t colon = full.find(':');
    if (colon == String::npos) return AzUnknownFreeSpace;
    const String root = full.substr(0, colon + 1) + "\\";
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!GetDiskFreeSpaceExA(root.c_str(), &freeToCaller, &total, &totalFree))
        return AzUnknownFreeSpace;
    // Reports the space the calling user may use, which quotas can make smaller than the drive's
    // total free space.
    return static_cast<int64_t>(freeToCaller.QuadPart);
}

bool AzPatternMatch(const String& s, int32_t i, const String& p, int32_t j) {
    const int32_t sLen = static_cast<int32_t>(s.size());
    const int32_t pLen = static_cast<int32_t>(p.size());
    // An empty string matches only an empty pattern, not even "*".
    if (sLen == 0) return pLen == 0;
    // A whole pattern of "*" or "*.*" matches any non-empty name, including one without a dot.
    if (j == 1 && (p == "*" || p == "*.*")) return true;
    if (pLen == 0) return i > sLen;
    for (;;) {
        // A position past the length means that side is used up.
        const bool sDone = i > sLen;
        const bool pDone = j > pLen;
        if (sDone && pDone) return true;
        if (pDone) return false;
        const char c = p[j - 1];
        if (c == '*') {
            // A trailing star matches the rest at once. Otherwise every start from i to one past
            // the end is tried for the remaining pattern; for example, "*.TXT" matches "A.TXT"
            // with the star taking "A".
            if (j == pLen) return true;
            for (int32_t k = i; k <= sLen + 1; ++k)
                if (AzPatternMatch(s, k, p, j + 1)) return true;
            return false;
        }
        if (sDone) return false;
        if (c != '?' && c != s[i - 1]) return false;
        ++i;
        ++j;
    }
}

bool AzFileMatch(const String& fileName, const String& mask) {
    // Upper-casing both sides makes the match ignore case, and the mask's folder is checked only
    // when the mask has one.
    const String name = AnsiUpperCase(fileName);
    const String m = AnsiUpperCase(mask);
    const String maskFolder = ExtractFilePath(m);
    if (!maskFolder.empty() && !AzPatternMatch(ExtractFilePath(name), 1, maskFolder, 1)) return false;
    return AzPatternMatch(ExtractFileName(name), 1, ExtractFileName(m), 1);
}

// Matches of mask in its own folder come first. With recurse, each subfolder is then searched with
// the same file-name pattern, depth first.
void AzFindFiles(const String& mask, int32_t searchAttr, std::vector<String>& files, bool recurse) {
    const String folder = ExtractFilePath(mask);
    TSearchRec rec;
    if (FindFirst(mask, searchAttr, rec) == 0) {
        do {
            if (rec.Name == "." || rec.Name == "..") continue;
            files.push_back(folder + rec.Name);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    if (!recurse) return;
    const String pattern = ExtractFileName(mask);
    std::vector<String> subfolders;
    if (FindFirst(folder + "*.*", faDirectory, rec) == 0) {
        do {
            if ((rec.Attr & faDirectory) && rec.Name != "." && rec.Name != "..")
                subfolders.push_back(folder + rec.Name);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    for (const String& sub : subfolders) AzFindFiles(sub + "\\" + pattern, searchAttr, files, true);
}

String AzGetShortFileSpec(const String& longPath) {
    String drive, folder, name;
    AzParseFileName(longPath, drive, folder, name);
    std::vector<String> parts;
    AzParsePath(folder, parts);
    String result = drive + "\\";
    WIN32_FIND_DATAA fd;
    auto shortOrLong = [&fd]() { return String(fd.cAlternateFileName[0] ? fd.cAlternateFileName : fd.cFileName); };
    // Each level is looked up under the path built so far and replaced by its short name when it
    // has one, otherwise by its long name.
    for (const String& part : parts) {
        HANDLE h = FindFirstFileA((result + part).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) throw EAzException("Path not found");
        FindClose(h);
        result += shortOrLong() + "\\";
    }
    HANDLE h = FindFirstFileA((result + name).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) throw EAzFileNotFound();
    FindClose(h);
    return result + shortOrLong();
}

void AzSetHandleStreamSize(THandleStream& stream, int64_t size) {
    stream.SetSize(size);
    // Leaves the position at the new end, so later writes append.
    stream.SetPosition(size);
}

int32_t AzGetFileDosDateTime(THandleStream& file) {
    FILETIME written;
    // A failed query yields DosTimeFirst instead of a time.
    if (!GetFileTime(static_cast<HANDLE>(file.Handle()), nullptr, nullptr, &written)) return DosTimeFirst;
    return FileTimeToDosTime((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

void TAzPadLock::SetLocked(bool value) {
    if (value) {
        // The count rises only after Enter returns, so it counts the nested entries of the holding
        // thread.
        FSection.Enter();
        ++FCount;
    } else if (FCount > 0) {
        --FCount;
        FSection.Leave();
    }
}
