#pragma once
// The whole-file cipher: the enciphered archive is every full 16-byte block of
// the input enciphered by itself under one QBC schedule, then one final block
// holding the remaining 0..15 bytes, zero-filled, with their count in byte 15.
#include <cstdint>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

QV_EXCEPTION(ECipherException, Exception);

// From InStream's position to OutStream's position; the input size is InStream.Size().
// ECipherException "Invalid file format" when deciphering input is no enciphered
// archive or any read runs short; EWriteError when a write does.
void QBCEncryptStream(TStream& InStream, TStream& OutStream, const uint8_t Key[16], int32_t Rounds,
                      bool Encrypt);

// Opens InFile denying others writing, creates (or empties) OutFile, and runs
// QBCEncryptStream between them. Every failure passes to the caller; the output
// then holds what was written before it.
void QBCEncryptFile(const String& InFile, const String& OutFile, const uint8_t Key[16], int32_t Rounds,
                    bool Encrypt);
