/*
 * Enciphers bytes with QSC as they are written and deciphers them as they are read, one FContext
 * key stream advancing across both directions.
 */
#include "engine/cipher/QbClass.h"

#include <vector>

TQbSCStream::TQbSCStream(const void* Key, int32_t KeySize) { TQbSCStream::Reinitialize(Key, KeySize); }

void TQbSCStream::Reinitialize(const void* Key, int32_t KeySize) {
    ChangeKey(Key, KeySize);
    SetPosition(0);
}

void TQbSCStream::ChangeKey(const void* Key, int32_t KeySize) {
    InitEncryptQSC(static_cast<const uint8_t*>(Key), KeySize, FContext);
}

int32_t TQbSCStream::Read(void* Buffer, int32_t Count) {
    const int32_t n = TMemoryStream::Read(Buffer, Count);
    EncryptQSC(FContext, Buffer, n);
    return n;
}

int32_t TQbSCStream::Write(const void* Buffer, int32_t Count) {
    // A non-positive count goes straight to the base stream and leaves the key stream where it
    // was.
    if (Count <= 0) return TMemoryStream::Write(Buffer, Count);
    const uint8_t* p = static_cast<const uint8_t*>(Buffer);
    std::vector<uint8_t> copy(p, p + Count);
    EncryptQSC(FContext, copy.data(), Count);
    return TMemoryStream::Write(copy.data(), Count);
}
