// The files of a benchmark corpus.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace bench {
// Every file below dir, its folders walked in turn; the corpus's MANIFEST is left out.
inline void ListFiles(const std::string& dir, std::vector<std::string>& out) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == ".." || name == "MANIFEST") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListFiles(dir + "\\" + name, out);
        else out.push_back(dir + "\\" + name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}
}  // namespace bench
