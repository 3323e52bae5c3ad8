// Every file below a folder, as the backup benchmarks take the corpus (its
// MANIFEST left out).
#pragma once
#include "platform/Classes.h"
#include "platform/FileSearch.h"

inline void AddTree(const String& folder, TStringList& files) {
    TSearchRec rec;
    if (FindFirst(folder + "\\*.*", faAnyFile, rec) != 0) return;
    do {
        if (rec.Name == "." || rec.Name == "..") continue;
        if (rec.Attr & faDirectory)
            AddTree(folder + "\\" + rec.Name, files);
        else if (rec.Name != "MANIFEST")
            files.Add(folder + "\\" + rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
}
