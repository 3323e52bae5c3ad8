#include "model/Assertion.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "model/Miscunit.h"
#include "platform/Dialogs.h"

namespace {
// The unit a source path names: its file name without folder or extension.
String UnitOf(const char* sourceFile) {
    String unit(sourceFile ? sourceFile : "");
    const size_t slash = unit.find_last_of("/\\");
    if (slash != String::npos) unit.erase(0, slash + 1);
    const size_t dot = unit.rfind('.');
    if (dot != String::npos) unit.erase(dot);
    return unit;
}
}  // namespace

void AssertionFailed(const char* expression, const char* sourceFile) {
    const String text = String("Assertion failed: ") + expression + " (" + UnitOf(sourceFile) + ")";
    // The log first: it is the one trace sure to outlive the program.
    LogInternalError(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    ShowMessageBox(text, ApplicationTitle(), MB_OK | MB_ICONERROR);
    std::abort();
}
