// Another program that holds a file open (a virus scanner right after a save, a second copy of
// the program): a child run of the test program itself opens the file with the given share
// mode and keeps it until released. Share modes hold between Wine processes; a plain Linux
// process that holds a file is not seen by Wine at all.
#pragma once
#include <windows.h>

#include "platform/SysUtils.h"

class TFileHolder {
public:
    // Returns once the child holds the file; share is the share mode it opens it with.
    explicit TFileHolder(const String& file, DWORD share = 0);
    ~TFileHolder() { Release(); }
    TFileHolder(const TFileHolder&) = delete;
    TFileHolder& operator=(const TFileHolder&) = delete;
    // The child closes the file and ends; returns once it has.
    void Release();

private:
    String FMarker;
    PROCESS_INFORMATION FProcess{};
};
