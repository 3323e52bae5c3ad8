// The component chain of the zip engine, browsing half: the base component,
// the browser that owns one open archive object and forwards its events, and
// the zip browser. The writing and extracting halves are in AzZipKit.h.
#pragma once
#include <memory>

#include "engine/zip/AzZipTyp.h"
#include "platform/ComponentCore.h"

// The engine's component base. An owner (a form) frees the component with
// itself; without one, whoever creates it (a worker thread) frees it.
class TAzBaseComponent : public TComponent {
public:
    explicit TAzBaseComponent(TComponent* owner = nullptr) : TComponent(owner) {}
    // Always "2.01"; writes are ignored.
    String GetVersion() const { return "2.01"; }
    void SetVersion(const String&) {}
    // Run after a form reader has set the properties.
    virtual void Loaded() {}
    // Design time: setting FileName opens nothing. Never set by the program.
    bool Designing = false;
};

class TAzBaseBrowser : public TAzBaseComponent {
public:
    explicit TAzBaseBrowser(TComponent* owner = nullptr) : TAzBaseComponent(owner) {}
    // Frees the open archive without saving it.
    ~TAzBaseBrowser() override;
    TAzBaseBrowser(const TAzBaseBrowser&) = delete;
    TAzBaseBrowser& operator=(const TAzBaseBrowser&) = delete;

    const String& BaseDirectory() const { return FBaseDirectory; }
    void SetBaseDirectory(const String& folder);
    const String& FileName() const { return FFileName; }
    void SetFileName(const String& name) { DoSetFileName(name); }
    void OpenArchive(const String& name) { SetFileName(name); }
    void CloseArchive() {
        if (!FFileName.empty()) SetFileName("");
    }

    int32_t GetCount();
    TAzArchiveStatus GetStatus();
    int32_t FindItem(TAzArchiveItem* item);
    int32_t FindFile(const String& fileName);
    void TagItems(const String& fileMask);
    void UnTagItems(const String& fileMask);
    void ClearTags();
    void Loaded() override;

    TAzArchiveProgressEvent OnArchiveProgress;
    TAzArchiveItemProgressEvent OnArchiveItemProgress;
    TNotifyEvent OnChange;
    TAzArchiveItemConfirmEvent OnConfirmProcessItem;
    TAzArchiveEvent OnLoad;
    TAzArchiveItemFailureEvent OnProcessItemFailure;

    virtual void DoArchiveItemProgress(TObject* sender, TAzArchiveItem* item, uint8_t progress, bool& abort);
    virtual void DoArchiveProgress(TObject* sender, uint8_t progress, bool& abort);
    virtual void DoChange();
    virtual void DoConfirmProcessItem(TObject* sender, TAzArchiveItem* item, TAzProcessType processType,
                                      bool& confirm);
    virtual void DoLoad(TObject* sender);
    virtual void DoProcessItemFailure(TObject* sender, TAzArchiveItem* item, TAzProcessType processType,
                                      TAzErrorClass errorClass, int32_t errorCode);

protected:
    virtual void InitArchive();
    virtual void DoSetFileName(const String& name) = 0;
    // The open archive, or EAzNoArchive.
    TAzZipArchive& Archive();
    // Saves the open archive (its errors swallowed: closing must not fail)
    // and frees it.
    void CloseOpenArchive();

    std::unique_ptr<TAzZipArchive> FArchive;
    String FBaseDirectory;
    String FFileName;
};

class TAzCustomZipBrowser : public TAzBaseBrowser {
public:
    explicit TAzCustomZipBrowser(TComponent* owner = nullptr) : TAzBaseBrowser(owner) {}

    const String& Password() const { return FPassword; }
    void SetPassword(const String& p);
    TAzZipArchive* GetZipArchive() const { return FArchive.get(); }
    // Callers ask only with an archive open.
    virtual TAzZipItem* GetItem(int32_t index);
    String GetZipfileComment() const { return FArchive ? FArchive->GetZipFileComment() : String(); }
    virtual void SetZipfileComment(const String&) {}

protected:
    void InitArchive() override;
    // Opens an existing file for reading only; a missing file opens nothing.
    void DoSetFileName(const String& name) override;

    String FPassword;
};

// The read-only browser; adds nothing.
class TAzZipBrowser : public TAzCustomZipBrowser {
public:
    using TAzCustomZipBrowser::TAzCustomZipBrowser;
};
