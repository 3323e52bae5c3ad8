#include "model/ProgramFolderLayout.h"

#include <cstdio>

void AppendLogLine(const String& programFolder, const String& text) {
    // Text mode: the runtime turns the line feed into CR LF.
    FILE* f = std::fopen(TProgramFolderLayout(programFolder).LogFile().c_str(), "at");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}
