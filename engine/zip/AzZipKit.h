// The component chain of the zip engine, writing and extracting half: the
// zipper (adding, deleting, freshening, moving, replacing, saving), the kit
// (extracting, testing) and TAzZipKit, the component the program uses.
#pragma once
#include "engine/zip/AzBrowse.h"

class TAzCustomZipper : public TAzCustomZipBrowser {
public:
    explicit TAzCustomZipper(TComponent* owner = nullptr);

    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool v);
    TAzZipSupportedMethod CompressionMethodToUse() const { return FCompressionMethodToUse; }
    void SetCompressionMethodToUse(TAzZipSupportedMethod v);
    TAzZipDeflationOption DeflationOption() const { return FDeflationOption; }
    void SetDeflationOption(TAzZipDeflationOption v);
    bool DOSMode() const { return FDOSMode; }
    void SetDOSMode(bool v);
    TAzStoreOptions StoreOptions() const { return FStoreOptions; }
    void SetStoreOptions(TAzStoreOptions v);

    void AddFiles(const String& fileMask, int32_t searchAttr);
    void AddFilesEx(const String& fileMask, const String& exclusionMask, int32_t searchAttr);
    void DeleteAt(int32_t index);
    void DeleteFiles(const String& fileMask);
    void DeleteFilesEx(const String& fileMask, const String& exclusionMask);
    void DeleteTaggedItems();
    void FreshenFiles(const String& fileMask);
    void FreshenFilesEx(const String& fileMask, const String& exclusionMask);
    void FreshenTaggedItems();
    void Move(TAzArchiveItem* item, const String& newName);
    void Replace(TAzArchiveItem* item);
    // Without an open archive nothing happens and nothing is raised.
    void Save();
    void SetZipfileComment(const String& text) override;

    TAzArchiveConfirmEvent OnConfirmSave;
    TAzArchiveEvent OnSave;

    virtual void DoConfirmSave(TObject* sender, bool& confirm);
    virtual void DoSave(TObject* sender);

protected:
    void InitArchive() override;
    // Opens an existing file for reading and writing (others may only read)
    // and loads it, or creates a missing one empty at once.
    void DoSetFileName(const String& name) override;

    bool FAutoSave = false;
    TAzZipSupportedMethod FCompressionMethodToUse = smBestMethod;
    TAzZipDeflationOption FDeflationOption = doNormal;
    bool FDOSMode = false;
    TAzStoreOptions FStoreOptions;
};

// The write-only zipper; adds nothing.
class TAzZipper : public TAzCustomZipper {
public:
    using TAzCustomZipper::TAzCustomZipper;
};

class TAzCustomZipKit : public TAzCustomZipper {
public:
    explicit TAzCustomZipKit(TComponent* owner = nullptr);

    TAzExtractOptions ExtractOptions() const { return FExtractOptions; }
    void SetExtractOptions(TAzExtractOptions v);
    uint8_t PasswordRetries() const { return FPasswordRetries; }
    void SetPasswordRetries(uint8_t v);

    void ExtractAt(int32_t index, const String& newName);
    void ExtractFiles(const String& fileMask);
    void ExtractFilesEx(const String& fileMask, const String& exclusionMask);
    void ExtractTaggedItems();
    void TestTaggedItems();

    TAzConfirmOverwriteEvent OnConfirmOverwrite;
    TAzNeedPasswordEvent OnNeedPassword;

    virtual void DoConfirmOverwrite(String& name, bool& confirm);
    virtual void DoNeedPassword(TObject* sender, String& newPassword);

protected:
    void InitArchive() override;

    TAzExtractOptions FExtractOptions;   // [] from the constructor
    uint8_t FPasswordRetries = 3;
};

// The component the program uses; only publishes what its bases hold.
class TAzZipKit : public TAzCustomZipKit {
public:
    using TAzCustomZipKit::TAzCustomZipKit;
};

// The item test installed into every archive: the local header must agree
// with the central entry (EAzZipInvalidLFH), then the item is decoded into a
// stream that keeps nothing, so damage fails as in an extraction.
void AzTestItem(TAzZipArchive* archive, TAzZipItem* item);
