#include "engine/zip/AzUnZPrc.h"

#include <windows.h>

#include <memory>

#include "engine/zip/AzSafeName.h"

const char* const AzUnsafeNameMessage = "Cannot extract file - the stored name is not a safe file name";

namespace {

// Attribute bits a restored file may carry; the rest of the field (folder
// and volume bits, other systems' permission bits) does not describe a file here.
constexpr uint32_t kFileAttributeMask =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

void SetHandleDosTime(THandleStream& file, uint16_t date, uint16_t time) {
    FILETIME local, utc;
    if (DosDateTimeToFileTime(date, time, &local) && LocalFileTimeToFileTime(&local, &utc))
        SetFileTime(static_cast<HANDLE>(file.Handle()), nullptr, nullptr, &utc);
}

String LastPart(const String& name) {
    size_t p = name.find_last_of('\\');
    return p == String::npos ? name : name.substr(p + 1);
}

// A temporary file of our own, made new in folder (never an existing one).
String MakeTempBeside(const String& folder) {
    char buffer[MAX_PATH + 1];
    String dir = folder.empty() ? String(".") : folder;
    if (GetTempFileNameA(dir.c_str(), "qvx", 0, buffer) == 0)
        throw EFCreateError("Cannot create a temporary file in \"" + dir + "\". " + SysErrorMessage(GetLastError()));
    return buffer;
}

// The item's data and date into the open file, written through to the disk when asked.
void WriteItem(TAzZipArchive* archive, TAzZipItem* item, TFileStream& out, bool writeThrough) {
    AzUnzipToStream(archive, item, &out);
    if (writeThrough) out.Flush();
    SetHandleDosTime(out, item->GetLastModFileDate(), item->GetLastModFileTime());
}

void SetItemAttributes(TAzZipItem* item, const String& path) {
    const uint32_t attr = item->GetExternalFileAttributes() & kFileAttributeMask;
    FileSetAttr(path, static_cast<int32_t>(attr ? attr : FILE_ATTRIBUTE_NORMAL));
}

// A failed extraction leaves nothing of its own behind.
template <class Work>
void RemovingOnFailure(TAzZipArchive* archive, const String& path, Work work) {
    try {
        work();
    } catch (const EAzUserAbort&) {
        archive->SetStatus(asInvalid);
        FileDelete(path);
        throw;
    } catch (...) {
        FileDelete(path);
        throw;
    }
}

}  // namespace

void AzUnzipToStream(TAzZipArchive* archive, TAzZipItem* item, TStream* stream, int64_t limit) {
    if (!stream) throw EAzBadStream();
    if ((item->GetVersionNeededToExtract() & 0xFF) > 20) throw EAzZipVersion();
    // Traditional zip encryption needs a password this program never has.
    if (item->GetIsEncrypted()) throw EAzZipInvalidPassword();

    TStream* source = archive->Stream();
    source->SetPosition(item->GetRelativeOffset());
    TAzZipLocalFileHeader header;
    header.LoadFromStream(*source);

    TAzUnzipHelper helper(source, stream);
    helper.CompressedSize = item->GetCompressedSize();
    helper.UncompressedSize = item->GetUncompressedSize();
    helper.OutputLimit = limit;
    const uint16_t method = item->GetCompressionMethod();
    helper.Method = method > 0xFF ? 0xFF : static_cast<uint8_t>(method);
    if (archive->OnProgress) helper.OnProgress = archive->OnProgress;
    if (helper.Execute() != item->GetCRC32()) throw EAzZipBadCRC();
}

void AzUnzip(TAzZipArchive* archive, TAzZipItem* item, const String& storedName) {
    String name = storedName;
    AzUnfixName(name);
    const bool restorePath = archive->ExtractOptions().Contains(eoRestorePath);
    String relative = restorePath ? name : LastPart(name);
    if (!AzIsSafeExtractName(relative)) throw EAzException(AzUnsafeNameMessage);

    String target;
    const String& base = archive->BaseDirectory();
    if (!base.empty()) target = base.back() == '\\' ? base : base + "\\";
    target += relative;

    String folder = ExtractFilePath(target);
    if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':') folder.pop_back();
    if (!folder.empty() && !AzDirectoryExists(folder)) {
        if (archive->ExtractOptions().Contains(eoCreateDirs)) AzCreateDirectory(folder);
        else throw EAzNoSuchDirectory();
    }

    // Each look at a name costs a directory search (a long one for a missing
    // name under Wine), so one answers all three questions.
    int32_t old = FileGetAttr(target);
    if (old >= 0 && !(old & FILE_ATTRIBUTE_DIRECTORY) && archive->OnConfirmOverwrite) {
        bool confirm = true;
        archive->OnConfirmOverwrite(target, confirm);
        if (!confirm) return;
        if (!AzIsSafeExtractName(LastPart(target))) throw EAzException(AzUnsafeNameMessage);
        folder = ExtractFileDir(target);
        old = FileGetAttr(target);
    }
    if (old >= 0 && (old & FILE_ATTRIBUTE_DIRECTORY))
        throw EFCreateError("Cannot create file \"" + target + "\". A folder of that name exists");
    // A read-only file is not replaced, as creating it anew would fail.
    if (old >= 0 && (old & FILE_ATTRIBUTE_READONLY))
        throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(ERROR_ACCESS_DENIED));
    // Only a copy the rename replaces needs the new data on the disk first;
    // a new name has nothing to lose to a crash.
    const bool replaces = old >= 0;

    const String temp = MakeTempBeside(folder);
    RemovingOnFailure(archive, temp, [&] {
        {
            TFileStream out(temp, fmOpenReadWrite | fmShareExclusive);
            WriteItem(archive, item, out, replaces);
        }
        if (!MoveFileExA(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | (replaces ? MOVEFILE_WRITE_THROUGH : 0)))
            throw EFCreateError("Cannot create file \"" + target + "\". " + SysErrorMessage(GetLastError()));
    });
    SetItemAttributes(item, target);
}

void AzUnzipToFile(TAzZipArchive* archive, TAzZipItem* item, const String& path) {
    // Made (or emptied) before the guard: a file that could not be opened is not ours to remove.
    auto opened = std::make_unique<TFileStream>(path, fmCreate | fmShareExclusive);
    RemovingOnFailure(archive, path, [&] {
        // Owned here, so the file is closed before a failure removes it.
        const std::unique_ptr<TFileStream> out = std::move(opened);
        WriteItem(archive, item, *out, false);
    });
    SetItemAttributes(item, path);
}
