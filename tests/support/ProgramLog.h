// What the program wrote to its log in the program folder.
#pragma once
#include "model/Miscunit.h"
#include "model/ProgramFolderLayout.h"
#include "tests/support/TempDir.h"

// How many times the text stands in the log.
inline int CountInLog(const String& text) {
    const String log = ReadWholeFile(TProgramFolderLayout(GetProgramFolder()).LogFile());
    int n = 0;
    for (size_t at = log.find(text); at != String::npos; at = log.find(text, at + 1)) ++n;
    return n;
}
