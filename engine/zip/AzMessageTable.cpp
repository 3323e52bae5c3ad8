/*
 * Reads the engine's message table from a resource of the module that holds the engine and answers
 * lookups by code. The constructor checks the header once and fixes FCount, so later reads of the
 * entry list stay inside the data. Find scans the entries in order, checks that the text lies
 * within the table, and converts its UTF-16LE characters to the program's code page. Engine builds
 * the table once and shares it.
 */
#include "engine/zip/AzMessageTable.h"

#include <vector>

namespace {

// Four magic bytes plus the 32-bit count.
constexpr uint32_t kHeaderSize = 8;
// Code, offset and length, four bytes each.
constexpr uint32_t kEntrySize = 12;
constexpr char kResourceName[] = "AB_STRINGS_ENGLISH";

// Any object of this file: its address names the module the engine is linked into.
const char kInThisModule = 0;

HMODULE EngineModule() {
    HMODULE module = nullptr;
    // Looks up the module by the address of kInThisModule without raising its reference count, so
    // there is no handle to release; on failure the table ends up empty.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &kInThisModule, &module))
        return nullptr;
    return module;
}

String WideToAnsi(const std::vector<wchar_t>& w) {
    if (w.empty()) return String();
    const int n = static_cast<int>(w.size());
    // The first call only measures; a zero or negative size gives an empty string.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return String();
    String out(static_cast<size_t>(bytes), '\0');
    const int written = WideCharToMultiByte(CP_ACP, 0, w.data(), n, &out[0], bytes, nullptr, nullptr);
    // Trims to what the second call wrote; a failure there gives an empty string.
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

}  // namespace

TAzMessageTable::TAzMessageTable(const void* data, uint32_t size)
    : FData(static_cast<const uint8_t*>(data)), FSize(data ? size : 0) {
    if (FSize < kHeaderSize || FData[0] != 'S' || FData[1] != 'T' || FData[2] != 'R' || FData[3] != '0') return;
    const uint32_t count = ReadUInt32(4);
    // Dividing avoids overflow in count times 12. For example, 100 bytes hold at most (100-8)/12 =
    // 7 entries, so a count of 8 leaves FCount at 0.
    if (count > (FSize - kHeaderSize) / kEntrySize) return;
    FCount = count;
}

const TAzMessageTable& TAzMessageTable::Engine() {
    // Built on the first call only and kept for the rest of the program.
    static const TAzMessageTable table = FromModule(EngineModule());
    return table;
}

TAzMessageTable TAzMessageTable::FromModule(HMODULE module) {
    HRSRC found = module ? FindResourceA(module, kResourceName, RT_RCDATA) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return TAzMessageTable(nullptr, 0);
    // A resource stays mapped as long as its module is loaded.
    return TAzMessageTable(data, SizeofResource(module, found));
}

uint32_t TAzMessageTable::ReadUInt32(uint32_t at) const {
    // Little-endian on any host; callers must keep at+3 below FSize, which the constructor's count
    // check ensures for entry fields.
    return static_cast<uint32_t>(FData[at]) | static_cast<uint32_t>(FData[at + 1]) << 8 |
           static_cast<uint32_t>(FData[at + 2]) << 16 | static_cast<uint32_t>(FData[at + 3]) << 24;
}

bool TAzMessageTable::Find(int32_t code, String& text) const {
    // 64-bit so a large count cannot wrap. With 3 entries, texts start at 8+36 = 44, and an entry
    // at offset 44 with length 5 needs FSize of at least 54.
    const uint64_t textsStart = kHeaderSize + uint64_t{kEntrySize} * FCount;
    for (uint32_t i = 0; i < FCount; ++i) {
        const uint32_t entry = kHeaderSize + kEntrySize * i;
        // The first entry with the code wins, so a later duplicate is never reached.
        if (static_cast<int32_t>(ReadUInt32(entry)) != code) continue;
        const uint32_t offset = ReadUInt32(entry + 4);
        const uint32_t length = ReadUInt32(entry + 8);
        // A bad entry ends the search with false instead of trying later entries.
        if (offset < textsStart || offset + uint64_t{2} * length > FSize) return false;
        std::vector<wchar_t> wide(length);
        for (uint32_t c = 0; c < length; ++c)
            wide[c] = static_cast<wchar_t>(FData[offset + 2 * c] | FData[offset + 2 * c + 1] << 8);
        // A zero length gives an empty text and still returns true.
        text = WideToAnsi(wide);
        return true;
    }
    return false;
}
