/*
 * Implements the browser components, which hold at most one open zip archive and relay its events
 * to their own handlers. Setting a file name saves and closes the current archive. It then opens
 * an existing file read-only, wires the new archive in InitArchive before loading it, and raises
 * OnChange. The browser keeps its own copy of the base directory and password so each new archive
 * gets them.
 */
#include "engine/zip/AzBrowse.h"

TAzBaseBrowser::~TAzBaseBrowser() = default;

TAzZipArchive& TAzBaseBrowser::Archive() {
    if (!FArchive) throw EAzNoArchive();
    return *FArchive;
}

void TAzBaseBrowser::CloseOpenArchive() {
    if (!FArchive) return;
    try {
        FArchive->Save();
    } catch (...) {
        // A save that fails as the archive is closed or switched is dropped.
    }
    // The archive is freed even when Save threw, so FArchive is always null after this call.
    FArchive.reset();
}

void TAzBaseBrowser::SetBaseDirectory(const String& folder) {
    if (FArchive) {
        FArchive->SetBaseDirectory(folder);   // EAzNoSuchDirectory keeps the old value
        // Reads back what the archive accepted, so FBaseDirectory follows the archive rather than
        // the requested folder.
        FBaseDirectory = FArchive->BaseDirectory();
    } else {
        FBaseDirectory = folder;
    }
}

// With no archive these report 0 items, asInvalid and -1, while the tag methods below throw
// EAzNoArchive through Archive().
int32_t TAzBaseBrowser::GetCount() { return FArchive ? FArchive->GetItemCount() : 0; }
TAzArchiveStatus TAzBaseBrowser::GetStatus() { return FArchive ? FArchive->Status() : asInvalid; }
int32_t TAzBaseBrowser::FindItem(TAzArchiveItem* item) { return FArchive ? FArchive->FindItem(item) : -1; }
int32_t TAzBaseBrowser::FindFile(const String& fileName) { return FArchive ? FArchive->FindFile(fileName) : -1; }
void TAzBaseBrowser::TagItems(const String& fileMask) { Archive().TagItems(fileMask); }
void TAzBaseBrowser::UnTagItems(const String& fileMask) { Archive().UnTagItems(fileMask); }
void TAzBaseBrowser::ClearTags() { Archive().ClearTags(); }

void TAzBaseBrowser::Loaded() {
    TAzBaseComponent::Loaded();
    // OnChange fires after the form reader has set every property, so handlers see the final
    // configuration.
    DoChange();
}

void TAzBaseBrowser::DoArchiveItemProgress(TObject*, TAzArchiveItem* item, uint8_t progress, bool& abort) {
    // Defaults are set before the handler runs: abort false here and confirm true below. With no
    // handler, work goes on and every item is confirmed.
    abort = false;
    // Handlers receive the browser as sender, not the archive.
    if (OnArchiveItemProgress) OnArchiveItemProgress(this, item, progress, abort);
}
void TAzBaseBrowser::DoArchiveProgress(TObject*, uint8_t progress, bool& abort) {
    abort = false;
    if (OnArchiveProgress) OnArchiveProgress(this, progress, abort);
}
void TAzBaseBrowser::DoChange() {
    if (OnChange) OnChange(this);
}
void TAzBaseBrowser::DoConfirmProcessItem(TObject*, TAzArchiveItem* item, TAzProcessType processType,
                                          bool& confirm) {
    confirm = true;
    if (OnConfirmProcessItem) OnConfirmProcessItem(this, item, processType, confirm);
}
void TAzBaseBrowser::DoLoad(TObject*) {
    if (OnLoad) OnLoad(this);
}
void TAzBaseBrowser::DoProcessItemFailure(TObject*, TAzArchiveItem* item, TAzProcessType processType,
                                          TAzErrorClass errorClass, int32_t errorCode) {
    if (OnProcessItemFailure) OnProcessItemFailure(this, item, processType, errorClass, errorCode);
}

void TAzBaseBrowser::InitArchive() {
    TAzZipArchive& a = *FArchive;
    // Applies the stored base directory to the new archive before any of its work starts.
    SetBaseDirectory(FBaseDirectory);
    // The lambdas capture this; the archive they are set on is owned by FArchive and freed no
    // later than the browser.
    a.OnArchiveProgress = [this](TObject* s, uint8_t p, bool& abort) { DoArchiveProgress(s, p, abort); };
    a.OnArchiveItemProgress = [this](TObject* s, TAzArchiveItem* i, uint8_t p, bool& abort) {
        DoArchiveItemProgress(s, i, p, abort);
    };
    a.OnConfirmProcessItem = [this](TObject* s, TAzArchiveItem* i, TAzProcessType t, bool& c) {
        DoConfirmProcessItem(s, i, t, c);
    };
    a.OnLoad = [this](TObject* s) { DoLoad(s); };
    a.OnProcessItemFailure = [this](TObject* s, TAzArchiveItem* i, TAzProcessType t, TAzErrorClass c, int32_t e) {
        DoProcessItemFailure(s, i, t, c, e);
    };
}

void TAzCustomZipBrowser::SetPassword(const String& p) {
    FPassword = p;
    // Stored even with no archive open, so InitArchive can apply it to the next archive.
    if (FArchive) FArchive->SetPassword(p);
}

TAzZipItem* TAzCustomZipBrowser::GetItem(int32_t index) { return Archive().GetItem(index); }

void TAzCustomZipBrowser::InitArchive() {
    TAzBaseBrowser::InitArchive();
    // Runs after the base wiring, so each archive has the current password before Load.
    FArchive->SetPassword(FPassword);
}

void TAzCustomZipBrowser::DoSetFileName(const String& name) {
    FFileName = name;
    // At design time only the name is recorded and no file is touched.
    if (Designing) return;
    CloseOpenArchive();
    // An empty or missing name leaves no archive open, yet OnChange still fires below.
    if (!name.empty() && FileExists(name)) {
        FArchive.reset(new TAzZipArchive(name, fmOpenRead | fmShareDenyNone));
        // Wiring comes before Load so that load-time progress and OnLoad events reach the
        // browser's handlers.
        InitArchive();
        FArchive->Load();
    }
    DoChange();
}
