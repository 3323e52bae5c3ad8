/*
 * Shows a failed precondition's expression and unit in a message box, then aborts the process.
 */
#include "sessions/Assertion.h"

#include <cstdlib>

#include "platform/Dialogs.h"

void AssertionFailed(const char* expression, const char* unit) {
    ShowMessageBox(String("Assertion failed: ") + expression + " (" + unit + ")", ApplicationTitle(), 0x10);
    std::abort();
}
