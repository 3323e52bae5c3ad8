// Per-file results of the two session workers, as the summary reports them.
#pragma once
#include <cstdint>

enum BackupFileStatus : int32_t {
    bsOk = 0,
    bsNotProcessed = 1,
    bsUnknownError = 2,
    bsFileInUse = 4,
    bsCompressionFailed = 8,
    bsEncryptionFailed = 16,
    bsNoDiskSpace = 32,
    bsUploadFailed = 128,
};

enum RecoveryFileStatus : int32_t {
    rsOk = 0,
    rsNotProcessed = 1,
    rsUnknownError = 2,
    rsNotOnServer = 3,
    rsDecompressionFailed = 8,
    rsDecryptionFailed = 9,
    rsNoDiskSpace = 16,
    rsDownloadFailed = 18,
};
