// The archive's extract helper: writes one item back to a file or a stream,
// decoding its data and checking its size and CRC-32.
#pragma once
#include "engine/zip/AzUnzipHelper.h"
#include "engine/zip/AzZipTyp.h"

// Extracts the item to the file its stored name gives below the archive's
// base directory. The data goes to a temporary file in the target folder,
// which replaces the target only once size and CRC-32 have been checked (and,
// when there is a target to replace, once the data is on the disk); a failure
// leaves an existing target as it was and no new file behind.
void AzUnzip(TAzZipArchive* archive, TAzZipItem* item, const String& storedName);
// Extracts the item straight into path (created, or emptied), with its date
// and attributes, for a caller that stages the file itself; a failure removes it.
void AzUnzipToFile(TAzZipArchive* archive, TAzZipItem* item, const String& path);
// Decodes the item into the stream (EAzBadStream for none). The stream grows
// only as data comes out, never past the item's declared size nor past limit
// bytes when limit is not -1 (EAzZipStreamFull): a caller that holds the data
// in memory bounds what a hostile archive can make it take.
void AzUnzipToStream(TAzZipArchive* archive, TAzZipItem* item, TStream* stream, int64_t limit = -1);

// The text of the refusal of a name that would write outside its file.
extern const char* const AzUnsafeNameMessage;
