/*
 * Wraps the Win32 registry calls. TRegistry holds one open key, reached from the root or from the
 * current key, and reads and writes typed values in it; the helpers in the anonymous namespace do
 * the raw queries and raise ERegistryException on failure. TRegIniFile keeps a second handle to
 * its file key and opens each section on every call, behind a SectionKey guard that closes it at
 * scope end. Integers and booleans are written as decimal strings, and ReadInteger accepts either
 * a string or a DWORD value.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* What, const String& Name) {
    // E.g. Fail("Failed to get data for", "Size") raises with "Failed to get data for 'Size'".
    throw ERegistryException(String(What) + " '" + Name + "'");
}

TRegDataType KindOf(DWORD Type) {
    switch (Type) {
        case REG_SZ: return rdString;
        case REG_EXPAND_SZ: return rdExpandString;
        case REG_DWORD: return rdInteger;
        case REG_BINARY: return rdBinary;
        // Any other registry type, such as multi-string or 64-bit values, maps to rdUnknown.
        default: return rdUnknown;
    }
}

bool QueryInfo(HKEY Key, const String& Name, TRegDataInfo& Info) {
    // Info is reset first, so a null key or a failed query leaves rdUnknown and size 0.
    Info = TRegDataInfo();
    if (!Key) return false;
    DWORD type = 0, size = 0;
    // A null data pointer asks only for the type and size.
    if (RegQueryValueExA(Key, Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    Info.RegData = KindOf(type);
    Info.DataSize = static_cast<int32_t>(size);
    return true;
}

// Reads the raw bytes of a value; false when it is missing.
bool QueryBytes(HKEY Key, const String& Name, DWORD& Type, std::vector<BYTE>& Data) {
    if (!Key) return false;
    // Each attempt asks for the size again and sizes the buffer to match. ERROR_MORE_DATA means
    // the value grew in the meantime, so the loop retries; after four attempts it raises.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExA(Key, Name.c_str(), nullptr, &Type, nullptr, &size) != ERROR_SUCCESS) return false;
        Data.assign(size, 0);
        DWORD got = size;
        // A zero-size value leaves Data empty, and a null pointer is passed for it.
        LONG rc = RegQueryValueExA(Key, Name.c_str(), nullptr, &Type, Data.empty() ? nullptr : Data.data(), &got);
        if (rc == ERROR_SUCCESS) {
            // The second call may return fewer bytes than the first reported, so the buffer
            // shrinks to the count actually written.
            Data.resize(got);
            return true;
        }
        if (rc != ERROR_MORE_DATA) Fail("Failed to get data for", Name);
        // The value grew between the two calls: ask again.
    }
    Fail("Failed to get data for", Name);
}

// A string value read back without its terminating zero (if it has one).
String BytesToText(const std::vector<BYTE>& Data) {
    size_t n = Data.size();
    // At most one trailing zero is dropped: the bytes 'a','b',0 and 'a','b' both give "ab".
    if (n > 0 && Data[n - 1] == 0) --n;
    return String(reinterpret_cast<const char*>(Data.data()), n);
}

String QueryString(HKEY Key, const String& Name, const String& Default, bool& Found) {
    DWORD type = 0;
    std::vector<BYTE> data;
    Found = QueryBytes(Key, Name, type, data);
    if (!Found) return Default;
    // A value that exists with another type raises instead of giving Default.
    if (type != REG_SZ && type != REG_EXPAND_SZ) Fail("Invalid data type for", Name);
    return BytesToText(data);
}

void SetValue(HKEY Key, const String& Name, DWORD Type, const void* Data, DWORD Size) {
    if (!Key || RegSetValueExA(Key, Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), Size) != ERROR_SUCCESS)
        Fail("Failed to set data for", Name);
}

void SetString(HKEY Key, const String& Name, const String& Value) {
    // The size includes the terminating zero, so "ab" is stored as 3 bytes.
    SetValue(Key, Name, REG_SZ, Value.c_str(), static_cast<DWORD>(Value.size() + 1));
}

int32_t QueryBinary(HKEY Key, const String& Name, void* Buffer, int32_t BufSize) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryBytes(Key, Name, type, data)) Fail("Failed to get data for", Name);
    if (type != REG_BINARY) Fail("Invalid data type for", Name);
    // A negative BufSize or a value larger than the buffer raises before anything is copied.
    if (BufSize < 0 || data.size() > static_cast<size_t>(BufSize)) Fail("Failed to get data for", Name);
    if (!data.empty()) memcpy(Buffer, data.data(), data.size());
    return static_cast<int32_t>(data.size());
}

int32_t QueryInteger(HKEY Key, const String& Name) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryBytes(Key, Name, type, data)) Fail("Failed to get data for", Name);
    // Only a REG_DWORD of exactly 4 bytes is accepted.
    if (type != REG_DWORD || data.size() != sizeof(DWORD)) Fail("Invalid data type for", Name);
    DWORD v = 0;
    memcpy(&v, data.data(), sizeof v);
    // The bits are read as signed, so 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(v);
}

// Decimal text of a signed 32-bit integer, leading and trailing blanks
// allowed; false for anything else, out-of-range values included.
bool ParseInt32(const String& Text, int32_t& Value) {
    const char* s = Text.c_str();
    // strtoll would stop at an embedded zero and ignore the rest, so such text is rejected
    // outright.
    if (Text.find('\0') != String::npos) return false;
    char* end = nullptr;
    // errno is cleared so that any ERANGE seen below comes from this call.
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // end == s means no digits were found. strtoll skips leading whitespace itself, but only
    // spaces and tabs are allowed after the number.
    if (end == s || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != 0) return false;
    // E.g. "3000000000" fits a long long but not an int32_t, so it is rejected.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    Value = static_cast<int32_t>(v);
    return true;
}

String SubPath(const String& Parent, const String& Key) {
    // E.g. "Software\App" and "Prefs" join to "Software\App\Prefs"; an empty side returns the
    // other unchanged.
    if (Parent.empty()) return Key;
    if (Key.empty()) return Parent;
    return Parent + "\\" + Key;
}

}  // namespace

TRegistry::TRegistry() : FRootKey(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Root) {
    CloseKey();
    FRootKey = Root;
}

bool TRegistry::OpenKeyAccess(const String& Key, bool CanCreate, REGSAM Access) {
    // E.g. with "Software\App" open, "Prefs" opens below it, while "\Software\Other" opens below
    // the root with its leading backslashes removed.
    bool relative = FCurrentKey && !(Key.size() > 0 && Key[0] == '\\');
    String path = Key;
    while (!path.empty() && path[0] == '\\') path.erase(0, 1);
    HKEY parent = relative ? FCurrentKey : FRootKey;
    HKEY opened = nullptr;
    LONG rc;
    if (CanCreate)
        rc = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr, &opened,
                             nullptr);
    else
        rc = RegOpenKeyExA(parent, path.c_str(), 0, Access, &opened);
    // On failure the current key stays open and unchanged.
    if (rc != ERROR_SUCCESS) return false;
    // The full path is built before CloseKey, because CloseKey clears FCurrentPath, which SubPath
    // reads.
    String full = relative ? SubPath(FCurrentPath, path) : path;
    CloseKey();
    FCurrentKey = opened;
    FCurrentPath = full;
    return true;
}

bool TRegistry::OpenKey(const String& Key, bool CanCreate) {
    // Read-write access is requested, so a key that may only be read fails here but opens through
    // OpenKeyReadOnly.
    return OpenKeyAccess(Key, CanCreate, KEY_READ | KEY_WRITE);
}

bool TRegistry::OpenKeyReadOnly(const String& Key) { return OpenKeyAccess(Key, false, KEY_READ); }

void TRegistry::CloseKey() {
    if (FCurrentKey) RegCloseKey(FCurrentKey);
    FCurrentKey = nullptr;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const String& Key) {
    bool relative = FCurrentKey && !(Key.size() > 0 && Key[0] == '\\');
    String path = Key;
    while (!path.empty() && path[0] == '\\') path.erase(0, 1);
    HKEY k = nullptr;
    if (RegOpenKeyExA(relative ? FCurrentKey : FRootKey, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

bool TRegistry::DeleteKey(const String& Key) {
    bool relative = FCurrentKey && !(Key.size() > 0 && Key[0] == '\\');
    String path = Key;
    while (!path.empty() && path[0] == '\\') path.erase(0, 1);
    // E.g. "\" or "" strips to an empty path and returns false.
    if (path.empty()) return false;  // never the root or the open key itself
    // RegDeleteTreeA removes the key together with its subkeys and values.
    return RegDeleteTreeA(relative ? FCurrentKey : FRootKey, path.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const String& Name) const {
    TRegDataInfo info;
    return QueryInfo(FCurrentKey, Name, info);
}

bool TRegistry::DeleteValue(const String& Name) {
    // With no open key this returns false.
    return FCurrentKey && RegDeleteValueA(FCurrentKey, Name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(const String& Name, TRegDataInfo& Info) const {
    return QueryInfo(FCurrentKey, Name, Info);
}

TRegDataType TRegistry::GetDataType(const String& Name) const {
    TRegDataInfo info;
    // The result is ignored: a missing value keeps the reset type, rdUnknown.
    QueryInfo(FCurrentKey, Name, info);
    return info.RegData;
}

int32_t TRegistry::GetDataSize(const String& Name) const {
    TRegDataInfo info;
    // -1 tells a missing value apart from an existing empty one.
    return QueryInfo(FCurrentKey, Name, info) ? info.DataSize : -1;
}

String TRegistry::ReadString(const String& Name) const {
    bool found = false;
    // The found flag is discarded, so a missing value reads as "".
    return QueryString(FCurrentKey, Name, String(), found);
}

void TRegistry::WriteString(const String& Name, const String& Value) { SetString(FCurrentKey, Name, Value); }

int32_t TRegistry::ReadInteger(const String& Name) const { return QueryInteger(FCurrentKey, Name); }

void TRegistry::WriteInteger(const String& Name, int32_t Value) {
    // A negative number is stored by its bits: -1 becomes 0xFFFFFFFF, which ReadInteger turns back
    // into -1.
    DWORD v = static_cast<DWORD>(Value);
    SetValue(FCurrentKey, Name, REG_DWORD, &v, sizeof v);
}

int32_t TRegistry::ReadBinaryData(const String& Name, void* Buffer, int32_t BufSize) const {
    return QueryBinary(FCurrentKey, Name, Buffer, BufSize);
}

void TRegistry::WriteBinaryData(const String& Name, const void* Buffer, int32_t BufSize) {
    // The check comes before the cast, which would turn -1 into a size near 4 GB.
    if (BufSize < 0) Fail("Failed to set data for", Name);
    SetValue(FCurrentKey, Name, REG_BINARY, Buffer, static_cast<DWORD>(BufSize));
}

TRegIniFile::TRegIniFile(const String& FileName, HKEY Root) : FFileName(FileName) {
    // SetRootKey also closes any current key before OpenKey runs.
    SetRootKey(Root);
    if (!OpenKey(FileName, true)) throw ERegistryException("Failed to create key " + FileName);
    // An empty subkey name opens a second handle to the same key, so FFileKey stays valid when the
    // inherited current key is closed or reopened through TRegistry methods.
    if (RegOpenKeyExA(CurrentKey(), "", 0, KEY_READ | KEY_WRITE, &FFileKey) != ERROR_SUCCESS)
        throw ERegistryException("Failed to create key " + FileName);
}

TRegIniFile::~TRegIniFile() {
    // The TRegistry destructor then closes the current key as well.
    if (FFileKey) RegCloseKey(FFileKey);
}

HKEY TRegIniFile::OpenSection(const String& Section, bool CanCreate) {
    HKEY k = nullptr;
    LONG rc;
    if (CanCreate)
        rc = RegCreateKeyExA(FFileKey, Section.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                             nullptr, &k, nullptr);
    else
        rc = RegOpenKeyExA(FFileKey, Section.c_str(), 0, KEY_READ, &k);
    if (rc == ERROR_SUCCESS) return k;
    // Only a failed create raises; a failed open returns null, which the query helpers treat as
    // missing.
    if (CanCreate) throw ERegistryException("Failed to create key " + SubPath(FFileName, Section));
    return nullptr;
}

namespace {
// Closes a section key at the end of a scope, also when an exception passes.
struct SectionKey {
    HKEY Key;
    explicit SectionKey(HKEY K) : Key(K) {}
    ~SectionKey() {
        // A missing section gives a null key, which has nothing to close.
        if (Key) RegCloseKey(Key);
    }
    SectionKey(const SectionKey&) = delete;
    SectionKey& operator=(const SectionKey&) = delete;
};
}  // namespace

String TRegIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
    // A missing section gives a null key, so QueryString returns Default.
    SectionKey k(OpenSection(Section, false));
    bool found = false;
    return QueryString(k.Key, Ident, Default, found);
}

void TRegIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
    SectionKey k(OpenSection(Section, true));
    SetString(k.Key, Ident, Value);
}

int32_t TRegIniFile::ReadInteger(const String& Section, const String& Ident, int32_t Default) {
    SectionKey k(OpenSection(Section, false));
    TRegDataInfo info;
    // A missing value gives Default; a DWORD value is read directly.
    if (!QueryInfo(k.Key, Ident, info)) return Default;
    if (info.RegData == rdInteger) return QueryInteger(k.Key, Ident);
    bool found = false;
    // Any type other than a string raises here; a binary value is one example.
    String text = QueryString(k.Key, Ident, String(), found);
    int32_t v = 0;
    // E.g. " 42 " gives 42, while "", "4x" or "99999999999" give Default.
    return ParseInt32(text, v) ? v : Default;
}

void TRegIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
    // The number is stored as text, e.g. -7 becomes the string "-7".
    WriteString(Section, Ident, std::to_string(Value));
}

bool TRegIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
    // Default is passed through as 1 or 0. A stored "0" reads false, "2" reads true, and "abc"
    // gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TRegIniFile::ValueExists(const String& Section, const String& Ident) {
    TRegDataInfo info;
    return GetDataInfo(Section, Ident, info);
}

bool TRegIniFile::GetDataInfo(const String& Section, const String& Ident, TRegDataInfo& Info) {
    SectionKey k(OpenSection(Section, false));
    return QueryInfo(k.Key, Ident, Info);
}

int32_t TRegIniFile::ReadBinaryData(const String& Section, const String& Ident, void* Buffer, int32_t BufSize) {
    SectionKey k(OpenSection(Section, false));
    return QueryBinary(k.Key, Ident, Buffer, BufSize);
}

void TRegIniFile::WriteBinaryData(const String& Section, const String& Ident, const void* Buffer, int32_t BufSize) {
    SectionKey k(OpenSection(Section, true));
    if (BufSize < 0) Fail("Failed to set data for", Ident);
    SetValue(k.Key, Ident, REG_BINARY, Buffer, static_cast<DWORD>(BufSize));
}
