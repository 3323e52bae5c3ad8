/*
 * The test program doubles as a file holder. The constructor starts another run of its own
 * executable with three environment variables naming the file, a marker path and a share mode. In
 * that child, this static initializer opens the file, writes the marker and waits until the marker
 * is gone. The parent returns once the marker appears, and Release deletes it and waits for the
 * child to end.
 */
#include "tests/support/FileHolder.h"

#include <cstdlib>
#include <fstream>

namespace {
// In the child (QV_HOLD_FILE set) the test program holds that file until its marker file is
// deleted, and ends before any test runs.
const bool kHolder = [] {
    const char* file = std::getenv("QV_HOLD_FILE");
    const char* marker = std::getenv("QV_HOLD_MARKER");
    const char* share = std::getenv("QV_HOLD_SHARE");
    if (!file || !marker) return false;
    // The share mode is read as decimal text; with no QV_HOLD_SHARE the file is opened with no
    // sharing at all.
    const DWORD mode = share ? static_cast<DWORD>(std::strtoul(share, nullptr, 10)) : 0;
    HANDLE h = CreateFileA(file, GENERIC_READ, mode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Exit code 2 writes no marker, so the parent waits out its full 15 s (300 × 50 ms) before
    // returning.
    if (h == INVALID_HANDLE_VALUE) ExitProcess(2);
    std::ofstream(marker) << "held";
    // Holds the file at most about 60 s (600 × 100 ms), even if the marker is never deleted.
    for (int i = 0; i < 600 && GetFileAttributesA(marker) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    CloseHandle(h);
    ExitProcess(0);
}();
}  // namespace

TFileHolder::TFileHolder(const String& file, DWORD share) : FMarker(file + ".held") {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const String shareText = std::to_string(share);
    SetEnvironmentVariableA("QV_HOLD_FILE", file.c_str());
    SetEnvironmentVariableA("QV_HOLD_MARKER", FMarker.c_str());
    SetEnvironmentVariableA("QV_HOLD_SHARE", shareText.c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    String cmd = String("\"") + exe + "\" --gtest_list_tests";
    CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &FProcess);
    // Cleared once the child has inherited them, so later child processes started by this program
    // do not become holders too.
    SetEnvironmentVariableA("QV_HOLD_FILE", nullptr);
    SetEnvironmentVariableA("QV_HOLD_MARKER", nullptr);
    SetEnvironmentVariableA("QV_HOLD_SHARE", nullptr);
    for (int i = 0; i < 300 && GetFileAttributesA(FMarker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

void TFileHolder::Release() {
    // The destructor calls Release as well; the zeroed FProcess makes a second call do nothing.
    if (!FProcess.hProcess) return;
    DeleteFileA(FMarker.c_str());
    // Waits at most 30 s for the child, then closes the handles regardless.
    WaitForSingleObject(FProcess.hProcess, 30000);
    CloseHandle(FProcess.hProcess);
    CloseHandle(FProcess.hThread);
    FProcess = PROCESS_INFORMATION{};
}
