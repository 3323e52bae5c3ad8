// The backup worker's use of the zip component, for the tests and the
// benchmarks that drive the component as the worker does.
#pragma once
#include "engine/zip/AzZipKit.h"

// One file into a new per-version archive: the worker's options (maximum
// deflation, no store options), then open, add, save and close.
inline void BackupOne(const String& source, const String& archive) {
    TAzZipKit kit;
    kit.SetDeflationOption(doMaximum);
    kit.SetStoreOptions({});
    kit.SetFileName(archive);
    kit.AddFiles(source, 0);
    kit.Save();
    kit.SetFileName("");
}
