#pragma once
// Constant tables of the block cipher's key schedule and of the hash. They are
// part of every enciphered archive and stored password ever written: never change them.
#include <cstdint>

extern const uint32_t QBCScheduleSeeds[4];
extern const uint8_t QMDStartBuffer[256];
extern const uint32_t QMDStartWord;
extern const uint8_t QMDPad[8];
