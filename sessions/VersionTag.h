// Names that may travel through the queue folders and become file names there.
#pragma once
#include "platform/SysUtils.h"

// A version tag: fourteen digits of a date-time, then the file's index in its
// run in decimal without leading zeros ("0", "7", "12"...). Anything else
// (a stray file, a name from a tampered server copy holding "..\" or a drive)
// is refused.
bool IsVersionTag(const String& name);

// True when version tag a was made after version tag b: a later date-time, or
// a later file of the same run.
bool IsNewerVersion(const String& a, const String& b);
