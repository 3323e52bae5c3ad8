/*
 * Gives each test a fresh folder under the system temp folder and removes it recursively when the
 * TempDir goes, with helpers to write, read and alias files. The folder name joins the process id
 * with a counter shared by all TempDir objects in the process, so parallel test processes and
 * several objects in one process get distinct folders.
 */
#include "tests/support/TempDir.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>

void RemoveTree(const String& folder) {
    String dir = IncludeTrailingBackslash(folder);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            String name = fd.cFileName;
            if (name == "." || name == "..") continue;
            String full = dir + name;
            // Clearing the attributes first lets read-only files and folders be deleted.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(full);
            else DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(ExcludeTrailingBackslash(folder).c_str());
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    for (;;) {
        // A name already taken makes CreateDirectoryA fail, and the next counter value is tried.
        FPath = GetTempFolder() + "qvtest_" + IntToStr(GetCurrentProcessId()) + "_" + IntToStr(counter++) + "\\";
        if (CreateDirectoryA(FPath.c_str(), nullptr)) break;
    }
}
TempDir::~TempDir() { RemoveTree(FPath); }

String TempDir::Write(const String& name, const String& bytes) const {
    String full = FPath + name;
    std::ofstream f(full, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

String ReadWholeFile(const String& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

String ShortStem(const String& path) {
    char alias[MAX_PATH] = {};
    const DWORD n = GetShortPathNameA(path.c_str(), alias, MAX_PATH);
    // Zero means failure; a value of MAX_PATH or more is the buffer size needed, so the alias did
    // not fit.
    if (n == 0 || n >= MAX_PATH) return "";
    String name = alias;
    // With no backslash, npos + 1 is 0 and the whole alias stays; with no dot, rfind gives npos
    // and substr keeps it all.
    name = name.substr(name.find_last_of('\\') + 1);
    return name.substr(0, name.rfind('.'));
}
