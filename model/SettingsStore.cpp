// Loading and storing the settings object under the current user's registry
// key, and the protection of the stored passwords.
#include <cmath>
#include <cstring>

#include "engine/cipher/QbClass.h"
#include "engine/cipher/Qbcipher.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "platform/Registry.h"

#ifndef QV_SERVER_HOST
// ReadSettings always takes the server host from this build setting, on success and on failure,
// and never from the registry.
#define QV_SERVER_HOST "127.0.0.1"
#endif

namespace {

// Registry section names. Reading and writing must use the same names and nesting, or stored
// values are lost.
const char* const NetDial = "Net_Dial";
// The firewall values lie in a key Net_Dial inside Net_Dial; stored settings
// depend on that nesting.
const char* const NetDialProxy = "Net_Dial\\Net_Dial";
const char* const General = "General";
const char* const Encryption = "Encryption";
const char* const History = "History";
const char* const AutoVars = "AutoVars";

// Indexed("MRUProfile", 2) gives "MRUProfile2", one value per recent profile or session row.
String Indexed(const char* Name, int32_t i) { return Name + std::to_string(i); }

// The decimal text of a date-time as written with either "." or "," as the
// separator, so values stay readable after the user changes the locale.
bool TextToDateTime(const String& Text, double& Value) {
    String t = Text;
    const char sep = DecimalSeparator();
    // A value written as "45123.5" is read as "45123,5" when the locale's separator is a comma.
    // Every "." and "," becomes the current separator before parsing.
    for (char& c : t)
        if (c == '.' || c == ',') c = sep;
    return TryStrToFloat(t, Value);
}

void LogBadValue(const String& Section, const String& Ident, const String& Why) {
    LogInternalError("settings value " + Section + "\\" + Ident + ": " + Why);
}

}  // namespace

void GlobalVariables::EncryptPassword(uint8_t* Buffer, int32_t n) {
    // The range is checked before anything is touched. n + 1 bytes are transformed, so Buffer must
    // hold n + 1 bytes.
    if (n < 0 || n > MaxPasswordLength) throw EPasswordTooLong("A password can have at most 39 characters.");
    uint8_t key[16];
    // The key comes from at most 255 characters of KeyText. Every call builds the same key, so the
    // stored bytes can be turned back.
    GenerateQMDKey(key, sizeof key, KeyText.substr(0, 255));
    TQbSCStream stream(key, sizeof key);
    // The plain bytes are written into the cipher stream, the stream is rewound, and they are read
    // back transformed into a zeroed buffer that is then copied over the input.
    stream.Write(Buffer, n + 1);
    stream.SetPosition(0);
    uint8_t result[PasswordBufferSize] = {0};
    stream.Read(result, n + 1);
    std::memcpy(Buffer, result, static_cast<size_t>(n) + 1);
}

String GlobalVariables::DecryptPassword(uint8_t* Buffer, int32_t n) {
    // It works on a copy, so the caller's buffer keeps the stored bytes. Turning the bytes back is
    // the same transform as EncryptPassword, applied again. Only n characters are returned; the
    // extra byte is dropped.
    uint8_t copy[PasswordBufferSize] = {0};
    if (n < 0 || n > MaxPasswordLength) throw EPasswordTooLong("A password can have at most 39 characters.");
    std::memcpy(copy, Buffer, static_cast<size_t>(n) + 1);
    EncryptPassword(copy, n);
    return String(reinterpret_cast<const char*>(copy), static_cast<size_t>(n));
}

// A password whose length is kept in a value of its own. Whatever does not
// fit together (a length outside 0..39, a binary value of another size or
// kind) means no stored password; nothing is read past the 40-byte buffer.
void GlobalVariables::ReadPassword(TRegIniFile& Reg, const String& Section, const String& LengthName,
                                   const String& Name, String& Field) {
    Field = "";
    // The length and the value's type and size are both gathered before any check. Any check that
    // fails leaves Field empty and logs why.
    int32_t n = Reg.ReadInteger(Section, LengthName, 0);
    TRegDataInfo info;
    const bool exists = Reg.GetDataInfo(Section, Name, info);
    if (n < 0 || n > MaxPasswordLength) {
        LogBadValue(Section, LengthName, "length " + std::to_string(n) + " out of range");
        return;
    }
    if (exists && info.RegData != rdBinary) {
        LogBadValue(Section, Name, "not a binary value");
        return;
    }
    // A missing value counts as size 0. So length 0 with no value is simply no password, while
    // length 5 with no value is logged as a mismatch.
    const int32_t size = exists ? info.DataSize : 0;
    if (size != n) {
        LogBadValue(Section, Name, "size " + std::to_string(size) + " differs from length " + std::to_string(n));
        return;
    }
    // An empty password needs no read and no decryption.
    if (n == 0) return;
    uint8_t buffer[PasswordBufferSize] = {0};
    // The read is bounded to MaxPasswordLength bytes. A count other than n means the value changed
    // after GetDataInfo looked at it.
    if (Reg.ReadBinaryData(Section, Name, buffer, MaxPasswordLength) != n) {
        LogBadValue(Section, Name, "changed while read");
        return;
    }
    Field = DecryptPassword(buffer, n);
}

// The firewall password's length is the size of its binary value; older
// settings hold it as plain text in a string value.
void GlobalVariables::ReadFirewallPassword(TRegIniFile& Reg) {
    const String name = "Firewall Password";
    FirewallPassword = "";
    // Reset first so that every early return leaves no password and no kept flag. The flag is set
    // only for an over-long text value.
    FKeepStoredFirewallPassword = false;
    TRegDataInfo info;
    if (!Reg.GetDataInfo(NetDialProxy, name, info)) return;
    // A text value from older settings is used as it is when it fits. When it is too long,
    // WriteSettings leaves it stored until a new password is entered.
    if (info.RegData == rdString || info.RegData == rdExpandString) {
        String plain = Reg.ReadString(NetDialProxy, name, "");
        if (plain.size() > static_cast<size_t>(MaxPasswordLength)) {
            LogBadValue(NetDialProxy, name,
                        "longer than 39 characters, not used; kept as stored until a new password is entered");
            FKeepStoredFirewallPassword = true;
        } else
            FirewallPassword = plain;
        return;
    }
    if (info.RegData != rdBinary) {
        LogBadValue(NetDialProxy, name, "neither binary nor text");
        return;
    }
    // The size is checked before reading, so the read never exceeds what the buffer holds.
    if (info.DataSize > MaxPasswordLength) {
        LogBadValue(NetDialProxy, name, "size " + std::to_string(info.DataSize) + " above 39");
        return;
    }
    uint8_t buffer[PasswordBufferSize] = {0};
    const int32_t n = Reg.ReadBinaryData(NetDialProxy, name, buffer, MaxPasswordLength);
    // A read that returns 0 or less leaves the password empty.
    if (n > 0) FirewallPassword = DecryptPassword(buffer, n);
}

// The recent-profiles list: an empty first line, then the profiles.
void GlobalVariables::ListRecentProfiles() {
    // It must run after the recent names are read, so the list shows them below the blank first
    // line.
    RecentList->Add("");
    for (const String& r : RecentProfiles) RecentList->Add(r);
}

void GlobalVariables::ReadSettings() {
    // Defaults come first, so any field not read keeps its default. The list is cleared so that a
    // reload does not add to it.
    SetDefaults();
    RecentList->Clear();
    try {
        // If the key cannot be opened, this throws and the outer catch runs.
        TRegIniFile reg(RegistryKey());

        // Each value is read under its own guard: one that cannot be used is
        // logged and keeps the default, and the load goes on.
        auto guarded = [&](const String& Section, const String& Ident, auto&& Read, auto&& Fallback) {
            try {
                Read();
            } catch (const Exception& e) {
                Fallback();
                LogBadValue(Section, Ident, e.Message());
            }
        };
        auto readBool = [&](const String& Section, const String& Ident, bool Default, bool& Field) {
            guarded(Section, Ident, [&] { Field = reg.ReadBool(Section, Ident, Default); }, [&] { Field = Default; });
        };
        auto readInt = [&](const String& Section, const String& Ident, int32_t Default, int32_t& Field) {
            guarded(Section, Ident, [&] { Field = reg.ReadInteger(Section, Ident, Default); },
                    [&] { Field = Default; });
        };
        auto readText = [&](const String& Section, const String& Ident, const String& Default, String& Field) {
            guarded(Section, Ident, [&] { Field = reg.ReadString(Section, Ident, Default); },
                    [&] { Field = Default; });
        };
        // A name that becomes part of a path: anything unsafe, or another file's alias, reads as none.
        auto readName = [&](const String& Section, const String& Ident, String& Field) {
            readText(Section, Ident, "", Field);
            // An empty name is allowed and means none. Any other text must pass IsProfileName.
            if (!Field.empty() && !IsProfileName(Field)) {
                LogBadValue(Section, Ident, "not a usable profile name");
                Field = "";
            }
        };
        auto readPassword = [&](const String& Section, const String& LengthName, const String& Name,
                                String& Field) {
            guarded(Section, Name, [&] { ReadPassword(reg, Section, LengthName, Name, Field); },
                    [&] { Field = ""; });
        };

        readBool(NetDial, "Passive Mode", false, PassiveMode);
        readBool(NetDial, "Use Modem", true, UseModem);
        readText(NetDial, "Modem Name", "", ModemName);
        readText(NetDial, "Modem Number", "", ModemNumber);
        // For this password and the two below, the first name is the value that holds the length
        // and the second is the binary value.
        readPassword(NetDial, "Modem Phase", "Modem Password", ModemPassword);
        readBool(NetDialProxy, "UseProxy", false, UseProxy);
        readBool(NetDialProxy, "ProxyDirectMode", false, ProxyDirectMode);
        readText(NetDialProxy, "Firewall Host", "", FirewallHost);
        readInt(NetDialProxy, "Firewall Port", 1080, FirewallPort);
        readText(NetDialProxy, "Firewall Username", "", FirewallUsername);
        // The firewall password has no length value, so it needs a reader of its own. The same
        // guard still applies.
        guarded(NetDialProxy, "Firewall Password", [&] { ReadFirewallPassword(reg); },
                [&] { FirewallPassword = ""; });
        readInt(NetDialProxy, "Firewall Type", 2, FirewallType);
        readText(General, "UserName", "", UserName);
        ServerHost = QV_SERVER_HOST;
        readBool(General, "MasterAccount", true, MasterAccount);
        readText(General, "TacMag", "None", TacMag);
        readPassword(General, "DeltaSet", "Password", AccountPassword);
        readInt(Encryption, "Encryption Level", 2, EncryptionLevel);
        readPassword(Encryption, "Style", "Encryption Password", EncryptionPassword);
        for (int32_t i = 0; i < RecentCount; ++i) readName(History, Indexed("MRUProfile", i), RecentProfiles[i]);
        ListRecentProfiles();
        for (int32_t i = 0; i < SessionCount; ++i) readName(AutoVars, Indexed("ABSProfile", i), SessionProfile[i]);
        for (int32_t i = 0; i < SessionCount; ++i) {
            const String ident = Indexed("ABSDay", i);
            readInt(AutoVars, ident, 0, SessionDay[i]);
            // An out-of-range day, for example -1 or a value above EveryDay, becomes 0 and is
            // logged.
            if (SessionDay[i] < 0 || SessionDay[i] > EveryDay) {
                LogBadValue(AutoVars, ident, "day " + std::to_string(SessionDay[i]) + " out of range");
                SessionDay[i] = 0;
            }
        }
        // The default times are fallbacks for the reads below, so they must be chosen first.
        RandomizeDefaultTimes();
        for (int32_t i = 0; i < SessionCount; ++i) {
            const String ident = Indexed("ABSTime", i);
            readInt(AutoVars, ident, DefaultSessionTime[i], SessionTime[i]);
            // Minutes after midnight. 0 is 00:00 and 1439 is 23:59, so a stored 1440 is replaced
            // by this row's default.
            if (SessionTime[i] < 0 || SessionTime[i] > 1439) {
                LogBadValue(AutoVars, ident, "time " + std::to_string(SessionTime[i]) + " out of range");
                SessionTime[i] = DefaultSessionTime[i];
            }
        }
        for (int32_t i = 0; i < SessionCount; ++i)
            readBool(AutoVars, Indexed("ABSEnabled", i), false, SessionEnabled[i]);
        // One clock reading serves every row, so all rows are judged against the same moment.
        const TDateTime now = CorrectedNow();
        for (int32_t i = 0; i < SessionCount; ++i) {
            const String ident = Indexed("dLastABU", i);
            String text;
            // "0" is the default, which reads as never run.
            readText(AutoVars, ident, "0", text);
            double v = 0;
            if (TextToDateTime(text, v)) {
                SessionLastRun[i] = v;
            } else {
                LogBadValue(AutoVars, ident, "\"" + text + "\" is not a date-time");
                SessionLastRun[i] = 0;
            }
            // A clock that once ran ahead would silence the session until it catches up.
            if (IsLastRunAhead(SessionLastRun[i], now)) {
                LogBadValue(AutoVars, ident, LastRunAheadText(i));
                SessionLastRun[i] = 0;
            }
        }
    } catch (const Exception& e) {
        // The key itself cannot be opened: run with the defaults.
        LogInternalError("settings not loaded: " + e.Message());
        ServerHost = QV_SERVER_HOST;
        // The list is built here only if the failure came before ListRecentProfiles ran, so it
        // never gets its lines twice.
        if (RecentList->Count() == 0) ListRecentProfiles();
    }
}

void GlobalVariables::WritePassword(TRegIniFile& Reg, const String& Section, const String& LengthName,
                                    const String& Name, const String& Password) {
    // There is no length check here. WriteSettings calls CheckStoredPassword on each password
    // first, so Password fits the buffer.
    const int32_t n = static_cast<int32_t>(Password.size());
    uint8_t buffer[PasswordBufferSize] = {0};
    std::memcpy(buffer, Password.data(), Password.size());
    // An empty LengthName means no length value is written; the binary value's size carries the
    // length.
    if (!LengthName.empty()) Reg.WriteInteger(Section, LengthName, n);
    // An empty password is written as a zero-size binary value and is not enciphered.
    if (n != 0) EncryptPassword(buffer, n);
    // Only n bytes are stored, which is the size ReadPassword compares against the length.
    Reg.WriteBinaryData(Section, Name, buffer, n);
}

void GlobalVariables::WriteSettings() {
    // A password that does not fit is refused before anything is written.
    for (const String* p : {&ModemPassword, &AccountPassword, &EncryptionPassword, &FirewallPassword})
        CheckStoredPassword(*p);

    TRegIniFile reg(RegistryKey());
    reg.WriteBool(NetDial, "Passive Mode", PassiveMode);
    reg.WriteBool(NetDial, "Use Modem", UseModem);
    reg.WriteString(NetDial, "Modem Name", ModemName);
    reg.WriteString(NetDial, "Modem Number", ModemNumber);
    WritePassword(reg, NetDial, "Modem Phase", "Modem Password", ModemPassword);
    reg.WriteBool(NetDialProxy, "ProxyDirectMode", ProxyDirectMode);
    reg.WriteBool(NetDialProxy, "UseProxy", UseProxy);
    reg.WriteString(NetDialProxy, "Firewall Host", FirewallHost);
    reg.WriteInteger(NetDialProxy, "Firewall Port", FirewallPort);
    reg.WriteString(NetDialProxy, "Firewall Username", FirewallUsername);
    // The binary value replaces a plain string value of older settings.
    if (!(FKeepStoredFirewallPassword && FirewallPassword.empty())) {
        WritePassword(reg, NetDialProxy, "", "Firewall Password", FirewallPassword);
        FKeepStoredFirewallPassword = false;
    }
    reg.WriteInteger(NetDialProxy, "Firewall Type", FirewallType);
    reg.WriteString(General, "UserName", UserName);
    reg.WriteString(General, "TacMag", TacMag);
    reg.WriteBool(General, "MasterAccount", MasterAccount);
    WritePassword(reg, General, "DeltaSet", "Password", AccountPassword);
    reg.WriteInteger(Encryption, "Encryption Level", EncryptionLevel);
    WritePassword(reg, Encryption, "Style", "Encryption Password", EncryptionPassword);
    // With recent profiles [A, B, C] and current profile D, the list becomes [D, A, B] and C is
    // dropped. With no current profile, the list stays as it is.
    if (!CurrentProfile.empty()) {
        RecentProfiles[2] = RecentProfiles[1];
        RecentProfiles[1] = RecentProfiles[0];
        RecentProfiles[0] = CurrentProfile;
    }
    for (int32_t i = 0; i < RecentCount; ++i) reg.WriteString(History, Indexed("MRUProfile", i), RecentProfiles[i]);
    for (int32_t i = 0; i < SessionCount; ++i) reg.WriteString(AutoVars, Indexed("ABSProfile", i), SessionProfile[i]);
    for (int32_t i = 0; i < SessionCount; ++i) reg.WriteInteger(AutoVars, Indexed("ABSDay", i), SessionDay[i]);
    for (int32_t i = 0; i < SessionCount; ++i) reg.WriteInteger(AutoVars, Indexed("ABSTime", i), SessionTime[i]);
    for (int32_t i = 0; i < SessionCount; ++i) reg.WriteBool(AutoVars, Indexed("ABSEnabled", i), SessionEnabled[i]);
    // FloatToStr uses the locale's separator. TextToDateTime accepts either separator, so a later
    // locale change still reads back.
    for (int32_t i = 0; i < SessionCount; ++i)
        reg.WriteString(AutoVars, Indexed("dLastABU", i), FloatToStr(SessionLastRun[i]));
}
