#pragma once
// A memory stream whose every Read and Write runs through the QSC stream cipher.
// One key stream serves both directions and runs on in call order; moving
// Position does not restart it, only Reinitialize or ChangeKey do.
#include <cstdint>

#include "engine/cipher/Qbcipher.h"
#include "platform/Classes.h"

class TQbSCStream : public TMemoryStream {
public:
    TQbSCStream(const void* Key, int32_t KeySize);

    // ChangeKey, then Position := 0; content and size stay.
    virtual void Reinitialize(const void* Key, int32_t KeySize);
    // The key stream starts again from its beginning.
    virtual void ChangeKey(const void* Key, int32_t KeySize);

    int32_t Read(void* Buffer, int32_t Count) override;
    // The caller's buffer is left unchanged.
    int32_t Write(const void* Buffer, int32_t Count) override;

private:
    TQSCContext FContext;
};
