// Every file below a folder, as the benchmarks take the corpus (its MANIFEST
// left out).
#pragma once
#include <algorithm>
#include <string>
#include <vector>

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

// The same, as a sorted list of paths.
inline std::vector<std::string> CorpusFiles(const String& folder) {
    TStringList tree;
    AddTree(folder, tree);
    std::vector<std::string> files;
    for (int32_t i = 0; i < tree.Count(); ++i) files.push_back(tree[i]);
    std::sort(files.begin(), files.end());
    return files;
}
