/*
 * Derives the archive key from at most 255 password characters by level, zeroing all bytes first
 * so unknown levels leave zeros.
 */
#include "sessions/ArchiveKey.h"

#include <cstring>

#include "engine/cipher/Qbcipher.h"

bool MakeArchiveKey(int32_t level, const String& password, uint8_t key[ArchiveKeySize]) {
    std::memset(key, 0, ArchiveKeySize);
    const String text = password.substr(0, 255);
    switch (level) {
    case 1: GenerateQMDKey(key, 8, text); return true;
    case 2: GenerateQMDKey(key, 16, text); return true;
    default: return false;
    }
}
