// A store-only insert helper: copies an item's disk file into the archive
// unchanged (method 0) and fills in the item as the compressor would. It lets
// archives be written before the compressor is installed.
#pragma once
#include "engine/zip/AzZipTyp.h"

void AzStoreItem(TAzZipArchive* archive, TAzZipItem* item, TStream* outStream);
