// Disk-space figures the session workers wait on, in kilobytes.
#pragma once
#include "platform/SysUtils.h"

// Free space on the drive of path; 0 when it cannot be told.
double DriveFreeKB(const String& path);
// The total size of the files directly in folder.
double FolderSizeKB(const String& folder);
