#pragma once
// A registry area of its own for one test, below HKEY_CURRENT_USER, removed
// with everything in it when the object goes. Tests running in parallel in
// one Wine prefix never meet each other's values.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class ScratchRegistry {
public:
    // Path = "SOFTWARE\QuorvelTests\<name>-<process id>".
    explicit ScratchRegistry(const std::string& Name);
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    const std::string& Path() const { return FPath; }
    // The last component of Path, for callers that build the path themselves.
    const std::string& Leaf() const { return FLeaf; }
    static const char* Parent() { return "SOFTWARE\\QuorvelTests"; }

    // Raw reads and writes straight through the Win32 API, relative to Path.
    struct Value {
        bool Exists = false;
        DWORD Type = 0;
        std::vector<uint8_t> Data;
        std::string Text() const;  // the data without a terminating zero
    };
    Value Read(const std::string& SubKey, const std::string& Name) const;
    bool KeyExists(const std::string& SubKey) const;
    void Write(const std::string& SubKey, const std::string& Name, DWORD Type, const void* Data, DWORD Size);
    void WriteText(const std::string& SubKey, const std::string& Name, const std::string& Text);
    void Remove(const std::string& SubKey, const std::string& Name);

private:
    std::string FLeaf;
    std::string FPath;
};
