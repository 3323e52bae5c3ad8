/*
 * Holds the writing and extracting layers of the zip component. Each property setter stores its
 * value and passes it to the open archive, if there is one. InitArchive copies every stored value,
 * plus event and helper callbacks, into each newly made archive, so settings chosen before a file
 * is opened still apply. Operations that change the archive forward to Archive() and then call
 * DoChange. AzTestItem checks an item's local header against its central entry and then decodes
 * the item into a stream that keeps nothing.
 */
#include "engine/zip/AzZipKit.h"

#include "engine/zip/AzUnZPrc.h"
#include "engine/zip/AzZipPrc.h"

// ---- zipper -------------------------------------------------------------------

TAzCustomZipper::TAzCustomZipper(TComponent* owner) : TAzCustomZipBrowser(owner) {
    // Defaults: best method, normal deflation, and names stored with the drive stripped and dots
    // removed.
    FCompressionMethodToUse = smBestMethod;
    FDeflationOption = doNormal;
    FStoreOptions = {soStripDrive, soRemoveDots};
}

// The value is kept here as well, because InitArchive reapplies it to the next archive opened.
void TAzCustomZipper::SetAutoSave(bool v) {
    FAutoSave = v;
    if (FArchive) FArchive->SetAutoSave(v);
}
void TAzCustomZipper::SetCompressionMethodToUse(TAzZipSupportedMethod v) {
    FCompressionMethodToUse = v;
    if (FArchive) FArchive->SetCompressionMethodToUse(v);
}
void TAzCustomZipper::SetDeflationOption(TAzZipDeflationOption v) {
    FDeflationOption = v;
    if (FArchive) FArchive->SetDeflationOption(v);
}
void TAzCustomZipper::SetDOSMode(bool v) {
    FDOSMode = v;
    if (FArchive) FArchive->SetDOSMode(v);
}
void TAzCustomZipper::SetStoreOptions(TAzStoreOptions v) {
    FStoreOptions = v;
    if (FArchive) FArchive->SetStoreOptions(v);
}

// DoChange runs only after the archive call returns. If that call raises, DoChange is skipped.
void TAzCustomZipper::AddFiles(const String& fileMask, int32_t searchAttr) {
    Archive().AddFiles(fileMask, searchAttr);
    DoChange();
}
void TAzCustomZipper::AddFilesEx(const String& fileMask, const String& exclusionMask, int32_t searchAttr) {
    Archive().AddFilesEx(fileMask, exclusionMask, searchAttr);
    DoChange();
}
void TAzCustomZipper::DeleteAt(int32_t index) {
    Archive().DeleteAt(index);
    DoChange();
}
void TAzCustomZipper::DeleteFiles(const String& fileMask) {
    Archive().DeleteFiles(fileMask);
    DoChange();
}
void TAzCustomZipper::DeleteFilesEx(const String& fileMask, const String& exclusionMask) {
    Archive().DeleteFilesEx(fileMask, exclusionMask);
    DoChange();
}
void TAzCustomZipper::DeleteTaggedItems() {
    Archive().DeleteTaggedItems();
    DoChange();
}
void TAzCustomZipper::FreshenFiles(const String& fileMask) {
    Archive().FreshenFiles(fileMask);
    DoChange();
}
void TAzCustomZipper::FreshenFilesEx(const String& fileMask, const String& exclusionMask) {
    Archive().FreshenFilesEx(fileMask, exclusionMask);
    DoChange();
}
void TAzCustomZipper::FreshenTaggedItems() {
    Archive().FreshenTaggedItems();
    DoChange();
}
void TAzCustomZipper::Move(TAzArchiveItem* item, const String& newName) {
    Archive().Move(item, newName);
    DoChange();
}
void TAzCustomZipper::Replace(TAzArchiveItem* item) {
    Archive().Replace(item);
    DoChange();
}
// Without an archive this returns before DoChange, so no change is reported.
void TAzCustomZipper::Save() {
    if (!FArchive) return;
    FArchive->Save();
    DoChange();
}
// Unlike the other changes, this does not call DoChange.
void TAzCustomZipper::SetZipfileComment(const String& text) { Archive().SetZipFileComment(text); }

// Starts from true, so the save goes ahead unless an OnConfirmSave handler clears it.
void TAzCustomZipper::DoConfirmSave(TObject*, bool& confirm) {
    confirm = true;
    if (OnConfirmSave) OnConfirmSave(this, confirm);
}
void TAzCustomZipper::DoSave(TObject*) {
    if (OnSave) OnSave(this);
}

// Runs the base setup first, then applies this layer's settings. The archive's callbacks capture
// this component. Inserting an item is routed to AzZip.
void TAzCustomZipper::InitArchive() {
    TAzCustomZipBrowser::InitArchive();
    TAzZipArchive& a = *FArchive;
    a.SetAutoSave(FAutoSave);
    a.SetCompressionMethodToUse(FCompressionMethodToUse);
    a.SetDeflationOption(FDeflationOption);
    a.SetDOSMode(FDOSMode);
    a.SetStoreOptions(FStoreOptions);
    a.OnConfirmSave = [this](TObject* s, bool& c) { DoConfirmSave(s, c); };
    a.OnSave = [this](TObject* s) { DoSave(s); };
    a.InsertHelper = [](TAzZipArchive* sender, TAzZipItem* item, TStream* out) { AzZip(sender, item, out); };
}

// At design time only the name is kept. Otherwise the open archive is closed first. An empty name
// leaves no archive open, though DoChange still runs.
void TAzCustomZipper::DoSetFileName(const String& name) {
    FFileName = name;
    if (Designing) return;
    CloseOpenArchive();
    if (!name.empty()) {
        const bool exists = FileExists(name);
        // An existing file is opened for reading and writing, with others' writes denied; a
        // missing one is created.
        FArchive.reset(new TAzZipArchive(name, exists ? fmOpenReadWrite | fmShareDenyWrite : fmCreate | fmShareDenyWrite));
        // Settings and callbacks are installed before Load, so they are in force while the file
        // loads.
        InitArchive();
        if (exists) FArchive->Load();
    }
    DoChange();
}

// ---- kit ------------------------------------------------------------------------

TAzCustomZipKit::TAzCustomZipKit(TComponent* owner) : TAzCustomZipper(owner) { FPasswordRetries = 3; }

// Same pattern as the zipper's setters: stored here for InitArchive and passed to any open
// archive.
void TAzCustomZipKit::SetExtractOptions(TAzExtractOptions v) {
    FExtractOptions = v;
    if (FArchive) FArchive->SetExtractOptions(v);
}
void TAzCustomZipKit::SetPasswordRetries(uint8_t v) {
    FPasswordRetries = v;
    if (FArchive) FArchive->SetPasswordRetries(v);
}

void TAzCustomZipKit::ExtractAt(int32_t index, const String& newName) { Archive().ExtractAt(index, newName); }
void TAzCustomZipKit::ExtractFiles(const String& fileMask) { Archive().ExtractFiles(fileMask); }
void TAzCustomZipKit::ExtractFilesEx(const String& fileMask, const String& exclusionMask) {
    Archive().ExtractFilesEx(fileMask, exclusionMask);
}
void TAzCustomZipKit::ExtractTaggedItems() { Archive().ExtractTaggedItems(); }
void TAzCustomZipKit::TestTaggedItems() { Archive().TestTaggedItems(); }

// Starts from true, so an existing file is overwritten unless the handler refuses.
void TAzCustomZipKit::DoConfirmOverwrite(String& name, bool& confirm) {
    confirm = true;
    if (OnConfirmOverwrite) OnConfirmOverwrite(name, confirm);
}
// Without a handler, both the given password and FPassword are left unchanged.
void TAzCustomZipKit::DoNeedPassword(TObject*, String& newPassword) {
    if (!OnNeedPassword) return;
    OnNeedPassword(this, newPassword);
    FPassword = newPassword;   // the open archive keeps its own
}

// Adds the extract and test helpers, which route to AzUnzip and AzTestItem.
void TAzCustomZipKit::InitArchive() {
    TAzCustomZipper::InitArchive();
    TAzZipArchive& a = *FArchive;
    a.SetExtractOptions(FExtractOptions);
    a.SetPasswordRetries(FPasswordRetries);
    a.OnConfirmOverwrite = [this](String& n, bool& c) { DoConfirmOverwrite(n, c); };
    a.OnNeedPassword = [this](TObject* s, String& p) { DoNeedPassword(s, p); };
    a.ExtractHelper = [](TAzZipArchive* sender, TAzZipItem* item, const String& name) { AzUnzip(sender, item, name); };
    a.TestHelper = [](TAzZipArchive* sender, TAzZipItem* item) { AzTestItem(sender, item); };
}

// ---- item test --------------------------------------------------------------------

namespace {

// Takes whatever is written and keeps none of it.
class TAzDiscardStream : public TStream {
public:
    // Nothing is ever read back from this stream.
    int32_t Read(void*, int32_t) override { return 0; }
    // Counts the bytes and reports every byte as written, so a decode into it never fails for lack
    // of space.
    int32_t Write(const void*, int32_t count) override {
        FSize += count;
        return count;
    }
    // Only a zero move from the current position reports the count; every other seek returns 0
    // without moving.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        return origin == soCurrent && offset == 0 ? FSize : 0;
    }
    void SetSize(int64_t) override {}
private:
    int64_t FSize = 0;
};

}  // namespace

namespace {

// Archives written before both headers held the same bytes carry the ANSI
// form of the central name in the local header; they stay readable.
bool SameStoredName(const String& local, const String& central) {
    // Accepts an exact match, or the local name matching the central name after an OEM-to-ANSI
    // conversion.
    return local == central || local == AzOemToAnsi(central);
}

}  // namespace

// Reads the local header at the item's relative offset in the archive stream. Every listed field
// must equal the central entry's, the extra field included; only the name may differ, as
// SameStoredName allows.
void AzTestItem(TAzZipArchive* archive, TAzZipItem* item) {
    TStream* s = archive->Stream();
    s->SetPosition(item->GetRelativeOffset());
    TAzZipLocalFileHeader lfh;
    lfh.LoadFromStream(*s);
    const TAzZipDirectoryFileHeader& c = *item->ItemInfo();
    if (lfh.VersionNeededToExtract != c.VersionNeededToExtract || lfh.GeneralPurposeBitFlag != c.GeneralPurposeBitFlag ||
        lfh.LastModFileTime != c.LastModFileTime || lfh.LastModFileDate != c.LastModFileDate ||
        lfh.CRC32 != c.CRC32 || lfh.CompressedSize != c.CompressedSize || lfh.UncompressedSize != c.UncompressedSize ||
        !SameStoredName(lfh.FileName, c.FileName) || lfh.ExtraField != c.ExtraField)
        throw EAzZipInvalidLFH();
    TAzDiscardStream sink;
    AzUnzipToStream(archive, item, &sink);
}
