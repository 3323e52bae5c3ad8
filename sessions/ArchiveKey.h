// The key both workers derive from the encryption password. Backup and
// recovery must agree on every byte of it, so it is made in one place.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

constexpr int32_t ArchiveKeySize = 16;

// Level 1 ("56-bit"): the first 8 bytes come from the password hash and the
// other 8 are zero. Level 2 ("128-bit"): all 16 bytes. False for any other
// level (the key is then left zeroed). The password is taken as a short text:
// at most its first 255 characters.
bool MakeArchiveKey(int32_t level, const String& password, uint8_t key[ArchiveKeySize]);
