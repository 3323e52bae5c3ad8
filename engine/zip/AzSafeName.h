// Whether a name taken from an archive may be written as a file on Windows
// without landing somewhere else: no stream suffix, device name, control
// character, trailing dot or blank, parent step or absolute start.
#pragma once
#include "platform/SysUtils.h"

// name: backslash-separated, relative to the extraction folder.
bool AzIsSafeExtractName(const String& name);
