/*
 * Writes the new content into a sibling file named target + ".~new" and moves it over the target
 * on Commit. Without Commit, the destructor closes the stream and deletes the temporary. Commit
 * flushes and closes the stream, refuses a read-only target, then moves the temporary over the
 * target. It deletes the temporary on each failure path before raising.
 */
#include "platform/SafeFile.h"

#include <windows.h>

TSafeFileWriter::TSafeFileWriter(const String& target) : FTarget(target), FTemp(target + ".~new") {
    // The exclusive share mode keeps other openers away from the temporary while it is written.
    FStream.reset(new TFileStream(FTemp, fmCreate | fmShareExclusive));
}

TSafeFileWriter::~TSafeFileWriter() {
    if (!FDone) {
        FStream.reset();
        DeleteFileA(FTemp.c_str());
    }
}

void TSafeFileWriter::Commit() {
    try {
        // If the flush fails, the stream is closed and the temporary deleted before rethrowing;
        // FDone stops the destructor from doing it again.
        FStream->Flush();
    } catch (...) {
        FStream.reset();
        DeleteFileA(FTemp.c_str());
        FDone = true;
        throw;
    }
    // The stream must be closed before the move, since an open handle to the temporary would block
    // MoveFileEx.
    FStream.reset();
    FDone = true;
    // Windows refuses to replace a read-only file; some emulations do not, so ask first.
    DWORD attr = GetFileAttributesA(FTarget.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY)) {
        DeleteFileA(FTemp.c_str());
        throw EWriteError("Cannot replace \"" + FTarget + "\". " + SysErrorMessage(ERROR_ACCESS_DENIED));
    }
    // Write-through makes the call return only once the move has reached the disk.
    if (!MoveFileExA(FTemp.c_str(), FTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD err = GetLastError();
        DeleteFileA(FTemp.c_str());
        throw EWriteError("Cannot replace \"" + FTarget + "\". " + SysErrorMessage(err));
    }
}

void SaveBytesSafely(const String& target, const void* data, size_t size) {
    TSafeFileWriter w(target);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // WriteBuffer takes an int32_t count, so data is written in pieces of at most 1 GiB; e.g.
        // 2.5 GiB takes writes of 1, 1 and 0.5 GiB.
        int32_t chunk = size > 0x40000000u ? 0x40000000 : static_cast<int32_t>(size);
        w.Stream().WriteBuffer(p, chunk);
        p += chunk;
        size -= static_cast<size_t>(chunk);
    }
    w.Commit();
}
