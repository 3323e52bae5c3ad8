// A fresh folder for one test, removed with everything in it afterwards.
#pragma once
#include "platform/SysUtils.h"

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const String& Path() const { return FPath; }          // with a trailing backslash
    String operator/(const String& name) const { return FPath + name; }
    // Writes bytes to a file below the folder; returns its full path.
    String Write(const String& name, const String& bytes) const;
private:
    String FPath;
};

String ReadWholeFile(const String& path);   // "" when missing
// The short (8.3) name the system gives an existing file or folder, less its extension
// ("LONG~0DO" for "long_profile.bup" under Wine); "" when the path names nothing.
String ShortStem(const String& path);
void RemoveTree(const String& folder);
