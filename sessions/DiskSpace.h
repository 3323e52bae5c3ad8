// Disk-space figures the sessions wait on, in kilobytes.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

// Free space every session leaves on the program folder's drive: the backup
// worker's queue, the recovery's downloads and the CD recovery's copies all
// stop short of it.
constexpr int32_t DiskReserveKB = 10000;

// Free space on the drive of path; 0 when it cannot be told.
double DriveFreeKB(const String& path);
// The total size of the files directly in folder.
double FolderSizeKB(const String& folder);
