/*
 * Gives each test a key of its own under HKEY_CURRENT_USER, named from the test name and the
 * process id and placed under Parent(). The key is deleted when the object is made and again when
 * it is destroyed. Read, KeyExists, Write and Remove all take subkeys relative to it through Join,
 * where an empty subkey means the key itself. Reads report failure through Value::Exists and never
 * throw, while writes throw runtime_error.
 */
#include "ScratchRegistry.h"

#include <stdexcept>

namespace {
// An empty b gives a alone, e.g. Join("X", "") is "X".
std::string Join(const std::string& a, const std::string& b) { return b.empty() ? a : a + "\\" + b; }
}  // namespace

ScratchRegistry::ScratchRegistry(const std::string& Name)
    : FLeaf(Name + "-" + std::to_string(GetCurrentProcessId())), FPath(Join(Parent(), FLeaf)) {
    // Clears whatever an earlier run with the same process id left behind.
    RegDeleteTreeA(HKEY_CURRENT_USER, FPath.c_str());
}

ScratchRegistry::~ScratchRegistry() { RegDeleteTreeA(HKEY_CURRENT_USER, FPath.c_str()); }

std::string ScratchRegistry::Value::Text() const {
    size_t n = Data.size();
    // Drops one trailing NUL, which REG_SZ data written by WriteText includes: "ab\0" of size 3
    // gives "ab".
    if (n > 0 && Data[n - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(Data.data()), n);
}

ScratchRegistry::Value ScratchRegistry::Read(const std::string& SubKey, const std::string& Name) const {
    Value v;
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Join(FPath, SubKey).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    // The first query only fetches the type and size; the second fills the buffer and sets size to
    // the bytes actually written.
    if (RegQueryValueExA(k, Name.c_str(), nullptr, &v.Type, nullptr, &size) == ERROR_SUCCESS) {
        v.Data.resize(size);
        // A zero-length value passes a null buffer and still counts as existing.
        if (RegQueryValueExA(k, Name.c_str(), nullptr, &v.Type, v.Data.empty() ? nullptr : v.Data.data(), &size) ==
            ERROR_SUCCESS) {
            v.Exists = true;
            v.Data.resize(size);
        }
    }
    RegCloseKey(k);
    return v;
}

bool ScratchRegistry::KeyExists(const std::string& SubKey) const {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Join(FPath, SubKey).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

void ScratchRegistry::Write(const std::string& SubKey, const std::string& Name, DWORD Type, const void* Data,
                            DWORD Size) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, Join(FPath, SubKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create test key " + SubKey);
    LONG rc = RegSetValueExA(k, Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), Size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot write test value " + Name);
}

void ScratchRegistry::WriteText(const std::string& SubKey, const std::string& Name, const std::string& Text) {
    // The size counts the terminating NUL.
    Write(SubKey, Name, REG_SZ, Text.c_str(), static_cast<DWORD>(Text.size() + 1));
}

void ScratchRegistry::Remove(const std::string& SubKey, const std::string& Name) {
    HKEY k = nullptr;
    // A missing key is ignored, and the result of deleting the value is not checked.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, Join(FPath, SubKey).c_str(), 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueA(k, Name.c_str());
    RegCloseKey(k);
}
