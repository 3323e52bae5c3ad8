// Saving a file the user depends on: the new content goes to a temporary file
// beside the target, which replaces the target only after the whole write
// succeeded. A crash, a full disk or a locked or read-only target leaves the
// old copy as it was.
#pragma once
#include <memory>

#include "platform/Classes.h"

class TSafeFileWriter {
public:
    explicit TSafeFileWriter(const String& target);   // EFCreateError when the temporary cannot be made
    ~TSafeFileWriter();                                // without Commit: the temporary is removed
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    TStream& Stream() { return *FStream; }
    // Flushes to disk and replaces the target. EWriteError (target untouched) on failure.
    void Commit();
    const String& Target() const { return FTarget; }
    const String& TempPath() const { return FTemp; }

private:
    String FTarget;
    String FTemp;
    std::unique_ptr<TFileStream> FStream;
    bool FDone = false;
};

// Whole-file convenience over TSafeFileWriter; EFCreateError / EWriteError.
void SaveBytesSafely(const String& target, const void* data, size_t size);
