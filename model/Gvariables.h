#pragma once
// The program's one settings object: connection, account, encryption, profile
// and schedule settings, kept in the current user's registry, plus the
// automatic-session due check and the program's clock.
#include <array>
#include <cstdint>
#include <set>

#include "platform/Classes.h"
#include "platform/DateUtils.h"
#include "platform/SysUtils.h"

class TRegIniFile;

// Raised when a password is to be stored that does not fit its 40-byte buffer.
class EPasswordTooLong : public Exception {
public:
    using Exception::Exception;
};

class GlobalVariables {
public:
    static constexpr int32_t SessionCount = 7;
    static constexpr int32_t RecentCount = 3;
    static constexpr int32_t PasswordBufferSize = 40;
    static constexpr int32_t MaxPasswordLength = PasswordBufferSize - 1;
    static constexpr int32_t EveryDay = 7;

    String ProgramFolder;
    String ProductName;
    String VersionKey;
    bool UseModem;
    String ModemName;
    String ModemNumber;
    String ModemPassword;
    String UserName;
    String AccountPassword;
    String ServerHost;
    bool PassiveMode;
    bool UseProxy;
    bool ProxyDirectMode;
    String FirewallHost;
    int32_t FirewallPort;
    String FirewallUsername;
    String FirewallPassword;
    int32_t FirewallType;
    int32_t EncryptionLevel;
    String EncryptionPassword;
    int32_t RecoveryEncryptionLevel;
    String RecoveryEncryptionPassword;
    String CurrentProfile;
    String RecoveryProfile;
    String RecentProfiles[RecentCount];
    TStringList* RecentList;
    TStringList* Profiles;
    String SessionProfile[SessionCount];
    int32_t SessionProfileIndex[SessionCount];
    int32_t SessionDay[SessionCount];
    int32_t SessionTime[SessionCount];
    bool SessionEnabled[SessionCount];
    int32_t DefaultSessionTime[SessionCount];
    TStringList* DueQueue;
    TDateTime SessionLastRun[SessionCount];
    TDateTime LastCheck;
    String KeyText;
    String TacMag;
    bool SettingsChanged;
    bool MasterAccount;
    int32_t WizardMode;
    bool RecoveryFilesChosen;
    // The service's account sign-up page: its web host and the partner code that names this
    // edition. Settings of the build, never stored.
    String SignUpHost;
    String PartnerCode;

    GlobalVariables();
    ~GlobalVariables();
    GlobalVariables(const GlobalVariables&) = delete;
    GlobalVariables& operator=(const GlobalVariables&) = delete;

    // The key below HKEY_CURRENT_USER that holds the settings.
    String RegistryKey() const;
    // Never fails as a whole: a value that cannot be read keeps its default
    // and is logged.
    void ReadSettings();
    // Refuses (EPasswordTooLong, before anything is written) a password that
    // cannot be stored; registry failures raise ERegistryException.
    void WriteSettings();

    // Both protect or reveal the first n + 1 bytes of a 40-byte buffer in
    // place; n is 0 to 39. The same call does both directions.
    void EncryptPassword(uint8_t* Buffer, int32_t n);
    String DecryptPassword(uint8_t* Buffer, int32_t n);
    // Raises EPasswordTooLong when Password cannot be stored.
    static void CheckStoredPassword(const String& Password);

    void SetCurrentProfile(const String& Name);
    bool ValidateRecentProfiles();
    // The last profiles used for backup, most recent first: the current
    // profile, then the recent names; each available profile once, "" for the
    // places left.
    std::array<String, RecentCount> LastUsedProfiles() const;
    void ListRecentProfiles();
    void ScanProfiles();
    int32_t FindProfile(const String& Name) const;
    // A name that can be a profile of the program folder (IsProfileNameIn).
    bool IsProfileName(const String& Name) const;
    // The profile's own spelling of a name the case-blind look-up finds, else the name: servers
    // tell case apart, so only that spelling may name a server folder.
    String ProfileSpelling(const String& Name) const;
    bool ResolveSessionProfiles();
    void RandomizeDefaultTimes();
    // The start minute drawn from one random number: 21:00 to 03:59.
    static int32_t DefaultStartMinute(int32_t Random);

    bool IsConnectionSet() const;
    bool IsAccountSet() const;
    bool IsEncryptionSet() const;
    bool IsRecoveryEncryptionSet() const;
    bool IsBackupProfileSet() const;
    bool IsRecoveryProfileSet() const;
    bool AreRecoveryFilesSet() const;

    // Schedule.
    // A last run stored more than this many days after now comes from a clock that ran ahead:
    // the session counts as never run. Within it, a clock set back keeps the day's run.
    static constexpr double MaxLastRunAhead = 1.0;
    static bool IsLastRunAhead(TDateTime lastRun, TDateTime now) { return lastRun - now > MaxLastRunAhead; }
    // The log's words for session i's last run taken as never run: the session and its stored date.
    String LastRunAheadText(int32_t i) const;
    bool AnySessionEnabled() const;
    void CheckDueAt(TDateTime t);
    bool CheckDueNow();
    void ResetCheckClock();
    void CatchUpSchedule();
    // The due name's run took place (or was refused and logged): it counts as the day's session.
    void SessionRan(const String& Name);
    // The program ends: the due list is dropped, and a session queued but never run (or whose
    // run was cut short) gets back the last run it had, so that it does not count as run.
    void ForgetDueSessions();

private:
    // What a session's last run was before the due check set it to the instant it fell due;
    // kept until its profile's run has taken place.
    struct TDueMark {
        bool Pending = false;
        TDateTime DueAt = 0;
        TDateTime LastRunBefore = 0;
    };
    TDueMark FDueMark[SessionCount];
    void SetDefaults();
    void ReadPassword(TRegIniFile& Reg, const String& Section, const String& LengthName, const String& Name,
                      String& Field);
    void ReadFirewallPassword(TRegIniFile& Reg);
    // An older plain-text firewall password too long to use: its stored value
    // stays untouched until the user enters a new password.
    bool FKeepStoredFirewallPassword = false;
    // The profile files ScanProfiles has logged as left out during this program run.
    std::set<String> FLeftOutLogged;
    void WritePassword(TRegIniFile& Reg, const String& Section, const String& LengthName, const String& Name,
                       const String& Password);
};

// The current local date-time (Now, whose clock tests replace with SetClock);
// a clock that reads a year before 1980 is taken as 100 years later, its
// milliseconds dropped.
TDateTime CorrectedNow();

// The correction of CorrectedNow applied to a given instant.
TDateTime CorrectClock(TDateTime Raw);

// Creates every missing level of a path "D:\a\b"; true when the whole path
// exists afterwards. A failed level ends the walk and leaves the levels made
// before it.
bool ForceFolderPath(const String& Path);

// The character check of user names, passwords and profile names: a text that
// is not empty and holds only ASCII letters and digits, or holds one of Marks
// (the first mark found ends the check as valid, whatever follows).
bool PassesCharacterCheck(const String& Text, const char* Marks);

// Longest profile name: the name is a file name and a server folder.
constexpr size_t MaxProfileNameLength = 64;

// True for a name that can stand as one part of a path, as a profile's file
// name and its server folder: 1 to MaxProfileNameLength characters, no
// separators, wildcards, quotes, control characters or "..", no blank or dot
// at either end, and no reserved device name.
bool IsSafeProfileName(const String& Name);

// The marks of the character check on the profile pages, the account page and the passwords.
constexpr const char NameCheckMarks[] = "$_.@";
// The rule of the name itself, wherever it comes from (typed, the registry, a file of the
// program folder, a server folder): it passes the profile pages' character check and is safe.
bool IsUsableProfileName(const String& Name);

// True when Folder\Name.bup opens a file or folder whose own long name is another: Name is then
// a short (8.3) alias of it ("LONG_P~1" of "long_profile.bup"), and a profile of that name would
// read and write the other's file. A name that opens nothing is no alias. Name is safe.
bool IsShortAliasIn(const String& Folder, const String& Name);

// A name that can be a profile of the program folder Folder: usable, and no short alias there. A
// file found by ScanProfiles carries its own name and needs only IsUsableProfileName; a name from
// anywhere else (typed, the registry, a server folder) needs this.
bool IsProfileNameIn(const String& Folder, const String& Name);
