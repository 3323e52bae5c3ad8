// Parses one line of a long directory listing, as Unix servers ("ls -l")
// and Windows servers (DOS style) write it.
#pragma once
#include <cstdint>
#include <string>

struct TNetDirEntry {
    std::string Name;
    bool IsDir = false;
    int64_t Size = 0;
    double Time = 0;  // days since 1899-12-30, local time of the server
};

// False for lines that name no entry ("total 12", blank or unknown lines).
// thisYear/thisMonth date the Unix form "Mon dd hh:mm", which has no year: it
// is this year unless that would put it more than a month in the future.
bool ParseListLine(const std::string& line, TNetDirEntry& entry, int thisYear, int thisMonth);
