#pragma once
// Registry access over the Win32 API: TRegistry works on one open key,
// TRegIniFile adds section/value access below a fixed key, where a section is
// a key path relative to it (it may hold backslashes) and integers and
// booleans are kept as string values holding their decimal text.
#include <windows.h>

#include <cstdint>

#include "platform/SysUtils.h"

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int32_t DataSize = 0;
};

class TRegistry {
public:
    TRegistry();
    virtual ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // The root for every absolute key path; HKEY_CURRENT_USER unless changed.
    // Changing it closes the current key.
    HKEY GetRootKey() const { return FRootKey; }
    void SetRootKey(HKEY Root);

    HKEY CurrentKey() const { return FCurrentKey; }
    const String& CurrentPath() const { return FCurrentPath; }

    // Key is relative to the current key when one is open and Key does not
    // begin with a backslash; otherwise it is a path below the root.
    bool OpenKey(const String& Key, bool CanCreate);
    bool OpenKeyReadOnly(const String& Key);
    void CloseKey();
    bool KeyExists(const String& Key);
    // Deletes the key with all its subkeys and values.
    bool DeleteKey(const String& Key);

    bool ValueExists(const String& Name) const;
    bool DeleteValue(const String& Name);
    bool GetDataInfo(const String& Name, TRegDataInfo& Info) const;
    TRegDataType GetDataType(const String& Name) const;
    // -1 when the value does not exist.
    int32_t GetDataSize(const String& Name) const;

    // A missing value reads as ""; a value of another kind raises.
    String ReadString(const String& Name) const;
    void WriteString(const String& Name, const String& Value);
    // A DWORD value; a missing value or one of another kind raises.
    int32_t ReadInteger(const String& Name) const;
    void WriteInteger(const String& Name, int32_t Value);
    // Reads a binary value into Buffer and returns its size; raises when the
    // value is missing, not binary or larger than BufSize.
    int32_t ReadBinaryData(const String& Name, void* Buffer, int32_t BufSize) const;
    void WriteBinaryData(const String& Name, const void* Buffer, int32_t BufSize);

private:
    HKEY FRootKey;
    HKEY FCurrentKey = nullptr;
    String FCurrentPath;
    bool OpenKeyAccess(const String& Key, bool CanCreate, REGSAM Access);
};

class TRegIniFile : public TRegistry {
public:
    // Opens (creating when missing) FileName below the root key; raises
    // ERegistryException when that fails.
    explicit TRegIniFile(const String& FileName, HKEY Root = HKEY_CURRENT_USER);
    ~TRegIniFile() override;
    const String& FileName() const { return FFileName; }

    using TRegistry::ReadString;
    using TRegistry::WriteString;
    using TRegistry::ReadInteger;
    using TRegistry::WriteInteger;
    using TRegistry::ReadBinaryData;
    using TRegistry::WriteBinaryData;
    using TRegistry::GetDataInfo;
    using TRegistry::ValueExists;

    // Missing section or value gives Default; a value of another kind raises.
    String ReadString(const String& Section, const String& Ident, const String& Default);
    void WriteString(const String& Section, const String& Ident, const String& Value);
    // A string value holding a number, or a DWORD value. Missing, empty or
    // not a number gives Default; a binary value raises.
    int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default);
    void WriteInteger(const String& Section, const String& Ident, int32_t Value);
    // Any non-zero number is true.
    bool ReadBool(const String& Section, const String& Ident, bool Default);
    void WriteBool(const String& Section, const String& Ident, bool Value);

    bool ValueExists(const String& Section, const String& Ident);
    bool GetDataInfo(const String& Section, const String& Ident, TRegDataInfo& Info);
    int32_t ReadBinaryData(const String& Section, const String& Ident, void* Buffer, int32_t BufSize);
    void WriteBinaryData(const String& Section, const String& Ident, const void* Buffer, int32_t BufSize);

private:
    String FFileName;
    HKEY FFileKey = nullptr;  // kept open for the object's life

    // Opens a section below the file key; null when it is missing and
    // CanCreate is false. The caller closes it.
    HKEY OpenSection(const String& Section, bool CanCreate);
};
