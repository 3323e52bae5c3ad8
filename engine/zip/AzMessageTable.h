// The zip engine's message table, which the program carries among its
// resources as AB_STRINGS_ENGLISH (built from AzMessages.txt): "STR0", a
// 32-bit little-endian count, per entry a 32-bit code, the byte offset of its
// text from the table's start and its length in UTF-16 characters, then the
// texts in UTF-16LE without terminators.
#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/SysUtils.h"

class TAzMessageTable {
public:
    // A view of a table's bytes, which must outlive it; bytes that do not
    // hold a whole header and entry list give a table without entries.
    TAzMessageTable(const void* data, uint32_t size);
    // The table of the module that holds the engine; empty when it is missing.
    static const TAzMessageTable& Engine();
    static TAzMessageTable FromModule(HMODULE module);

    uint32_t Count() const { return FCount; }
    // The text of code in the program's code page; false when the table has
    // no entry for it or the entry's text lies outside the table.
    bool Find(int32_t code, String& text) const;

private:
    uint32_t ReadUInt32(uint32_t at) const;

    const uint8_t* FData = nullptr;
    uint32_t FSize = 0;
    uint32_t FCount = 0;
};
