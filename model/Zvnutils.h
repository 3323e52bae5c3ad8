// Small utilities: the exclusive-open test and the size text.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

// True when nobody else has the file open (it can be opened for reading with
// exclusive sharing); a missing file gives false.
bool IsFileFree(const String& path);

// "512  B", "3 kB", "1.50 MB", "2.25 GB". Takes 64 bits so that totals over
// many files show correctly above 2 GiB.
String SizeToText(int64_t bytes);
