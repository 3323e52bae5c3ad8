// The archive's insert helper: compresses one item's data into the stream
// that follows its local header and fills in the item.
#pragma once
#include "engine/zip/AzZipHelper.h"
#include "engine/zip/AzZipTyp.h"

// Compresses the file the item names (its disk name).
void AzZip(TAzZipArchive* archive, TAzZipItem* item, TStream* outStream);
// The same from an open input stream, read from its start.
void AzZipFromStream(TAzZipArchive* archive, TAzZipItem* item, TStream* outStream, TStream* inStream);

// Compressor settings for the archive's options.
uint8_t AzMethodForOption(TAzZipSupportedMethod m);
int32_t AzLevelForOption(TAzZipDeflationOption o);
