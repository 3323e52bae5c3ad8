// The settings object in memory: defaults, recent and available profiles,
// the step checks; also the folder-path helper that lives in this unit.
#include "model/Gvariables.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "model/Miscunit.h"
#include "model/ProgramFolderLayout.h"
#include "platform/FileSearch.h"

#ifndef QV_SIGNUP_HOST
#define QV_SIGNUP_HOST "127.0.0.1"
#endif
#ifndef QV_PARTNER_CODE
#define QV_PARTNER_CODE "QVDESK"
#endif

namespace {

// Not a secret: it only keeps stored passwords from being read at a glance.
// Every build that must read another's stored passwords uses the same text.
const char* const DefaultKeyText = "QvSettingsKey25";

// A sorted list compares names case-blind and refuses a duplicate with dupError. The unsorted one
// keeps insertion order, which RecentList needs because its first entry is the current profile.
TStringList* NewNameList(bool Sorted) {
    TStringList* list = new TStringList();
    if (Sorted) {
        list->SetCaseSensitive(false);
        list->SetDuplicates(dupError);
        list->SetSorted(true);
    }
    return list;
}

bool EqualsIgnoringCase(const String& A, const String& B) { return SameText(A, B); }

}  // namespace

// The object owns all three lists and frees them in the destructor.
GlobalVariables::GlobalVariables()
    : RecentList(NewNameList(false)), Profiles(NewNameList(true)), DueQueue(NewNameList(true)) {
    ProductName = "Quorvel";
    VersionKey = "Qorv 2.5";
    KeyText = DefaultKeyText;
    SetDefaults();
    // This is set after SetDefaults, so a new object starts with TacMag empty rather than "None".
    TacMag = "";
    ServerHost = "";
    RecoveryEncryptionLevel = 2;
    RecoveryEncryptionPassword = "";
    CurrentProfile = RecoveryProfile = "";
    // -1 is FindProfile's answer for no profile, and it stays until ResolveSessionProfiles fills
    // these.
    for (int32_t& index : SessionProfileIndex) index = -1;
    LastCheck = 0;
    SettingsChanged = false;
    WizardMode = 10;  // wzNone
    RecoveryFilesChosen = false;
    SignUpHost = QV_SIGNUP_HOST;
    PartnerCode = QV_PARTNER_CODE;
}

GlobalVariables::~GlobalVariables() {
    delete RecentList;
    delete Profiles;
    delete DueQueue;
}

// Every stored setting gets the value a first start has, so the object is
// sound before a load and wherever a stored value is unusable.
void GlobalVariables::SetDefaults() {
    PassiveMode = false;
    UseModem = true;
    ModemName = ModemNumber = ModemPassword = "";
    UseProxy = ProxyDirectMode = false;
    FirewallHost = FirewallUsername = FirewallPassword = "";
    FirewallPort = 1080;
    FirewallType = 2;
    UserName = AccountPassword = "";
    MasterAccount = true;
    TacMag = "None";
    EncryptionLevel = 2;
    EncryptionPassword = "";
    for (String& r : RecentProfiles) r = "";
    // This must come before the loop, which copies each session's time from DefaultSessionTime.
    RandomizeDefaultTimes();
    for (int32_t i = 0; i < SessionCount; ++i) {
        SessionProfile[i] = "";
        SessionDay[i] = 0;
        SessionTime[i] = DefaultSessionTime[i];
        SessionEnabled[i] = false;
        SessionLastRun[i] = 0;
    }
}

String GlobalVariables::RegistryKey() const { return "SOFTWARE\\" + ProductName + "\\" + VersionKey; }

void GlobalVariables::CheckStoredPassword(const String& Password) {
    // size counts bytes. A 39-byte password leaves room for the terminator in the 40-byte buffer,
    // while 40 throws.
    if (Password.size() > static_cast<size_t>(MaxPasswordLength))
        throw EPasswordTooLong("A password can have at most 39 characters.");
}

// RecentList holds the current name first, then up to three recent ones. For example, [A,B,C,D]
// with C typed becomes [A,B,D], then [C,A,B,D], giving current C and recent A, B, D.
void GlobalVariables::SetCurrentProfile(const String& Typed) {
    const String Name = ProfileSpelling(Typed);
    for (int32_t i = 0; i < RecentList->Count(); ++i) {
        if (EqualsIgnoringCase((*RecentList)[i], Name)) {
            RecentList->Delete(i);
            break;
        }
    }
    RecentList->Insert(0, Name);
    // CurrentProfile still holds the previous value here. With none set, the entry just pushed to
    // second place is dropped instead of becoming recent.
    if (CurrentProfile.empty() && RecentList->Count() > 1) RecentList->Delete(1);
    // This caps the list at four. For example, [A,B,C,D] with a new E becomes [E,A,B,C,D], then
    // [E,A,B,C].
    if (RecentList->Count() == 5) RecentList->Delete(4);
    CurrentProfile = (*RecentList)[0];
    for (String& r : RecentProfiles) r = "";
    // Slots beyond the list's end keep the "" set just above.
    for (int32_t i = 1; i < RecentList->Count() && i <= RecentCount; ++i) RecentProfiles[i - 1] = (*RecentList)[i];
}

bool GlobalVariables::ValidateRecentProfiles() {
    // With no profiles scanned, the recent names are cleared and RecentList is left as it is.
    if (Profiles->Count() == 0) {
        for (String& r : RecentProfiles) r = "";
        return true;
    }
    std::vector<String> names;
    for (const String& r : RecentProfiles)
        if (!r.empty() && FindProfile(r) >= 0) names.push_back(ProfileSpelling(r));
    // Covers every duplicate among up to three names. [A,B,A] loses the third, [A,A,B] loses the
    // second, and [A,A,A] loses both.
    if (names.size() == 3 && (names[2] == names[1] || names[2] == names[0])) names.erase(names.begin() + 2);
    if (names.size() >= 2 && names[1] == names[0]) names.erase(names.begin() + 1);
    while (RecentList->Count() > 1) RecentList->Delete(RecentList->Count() - 1);
    for (int32_t k = 0; k < RecentCount; ++k) {
        RecentProfiles[k] = k < static_cast<int32_t>(names.size()) ? names[k] : String();
        RecentList->Add(RecentProfiles[k]);
    }
    return true;
}

std::array<String, GlobalVariables::RecentCount> GlobalVariables::LastUsedProfiles() const {
    std::array<String, RecentCount> names;
    size_t n = 0;
    auto take = [&](const String& name) {
        // Each name is kept only if it is not empty, is a scanned profile and is not already taken
        // (case-blind). Taking stops once RecentCount names are held.
        if (n == names.size() || name.empty() || FindProfile(name) < 0) return;
        for (size_t k = 0; k < n; ++k)
            if (EqualsIgnoringCase(names[k], name)) return;
        names[n++] = name;
    };
    take(CurrentProfile);
    for (const String& r : RecentProfiles) take(r);
    return names;
}

void GlobalVariables::ScanProfiles() {
    const String Extension = layout::ProfileExtension;
    Profiles->Clear();
    const TProgramFolderLayout folder(ProgramFolder);
    TSearchRec sr;
    if (FindFirst(folder.ProfilePattern(), faAnyFile, sr) == 0) {
        do {
            // The search also matches short names ("x.bupx" as "X~1.BUP") and
            // folders; only regular files named *.bup are profiles.
            const String& name = sr.Name;
            if ((sr.Attr & faDirectory) != 0 || name.size() <= Extension.size()) continue;
            if (!SameText(name.substr(name.size() - Extension.size()), Extension)) continue;
            // The search gives the file's own long name, so the stem is never an alias.
            String stem = name.substr(0, name.size() - Extension.size());
            int32_t at = 0;
            if (!IsUsableProfileName(stem)) {
                // Every page show scans again: the file is named in the log once.
                if (FLeftOutLogged.insert(folder.ProfileFile(stem)).second)
                    LogInternalError("Profile file left out, its name cannot be used: " + name);
                continue;
            }
            // The sorted list refuses duplicates with dupError, so a name already held is skipped
            // before Add.
            if (Profiles->Find(stem, at)) continue;
            Profiles->Add(stem);
        } while (FindNext(sr) == 0);
        FindClose(sr);
    }
}

int32_t GlobalVariables::FindProfile(const String& Name) const {
    if (Profiles->Count() == 0) return -1;
    int32_t at = 0;
    return Profiles->Find(Name, at) ? at : -1;
}

bool GlobalVariables::IsProfileName(const String& Name) const { return IsProfileNameIn(ProgramFolder, Name); }

String GlobalVariables::ProfileSpelling(const String& Name) const {
    const int32_t at = FindProfile(Name);
    // For example, "quarterly" typed while the list holds "Quarterly" returns "Quarterly". An
    // unknown name comes back as given.
    return at < 0 ? Name : Profiles->Get(at);
}

bool GlobalVariables::ResolveSessionProfiles() {
    // With no profiles scanned, the indices keep their values and the answer is true.
    if (Profiles->Count() == 0) return true;
    bool all = true;
    for (int32_t i = 0; i < SessionCount; ++i) {
        // A session with no profile name also gets -1, which makes the answer false.
        SessionProfileIndex[i] = FindProfile(SessionProfile[i]);
        if (SessionProfileIndex[i] == -1) all = false;
    }
    return all;
}

int32_t GlobalVariables::DefaultStartMinute(int32_t Random) {
    // 1260 is 21:00, and the 420-minute span reaches 1679, which wraps to 239 (03:59). For
    // example, Random 300 gives 1560, then 120, which is 02:00.
    int32_t m = Random % 420 + 1260;
    return m > 1439 ? m - 1440 : m;
}

void GlobalVariables::RandomizeDefaultTimes() {
    // The seed is the clock in whole seconds, so two calls within one second draw the same times.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int32_t& t : DefaultSessionTime) t = DefaultStartMinute(std::rand());
}

bool GlobalVariables::IsConnectionSet() const {
    // With the modem off, the modem fields are not needed.
    return !UseModem || (!ModemName.empty() && !ModemNumber.empty() && !ModemPassword.empty());
}
bool GlobalVariables::IsAccountSet() const { return !UserName.empty() && !AccountPassword.empty(); }
// A level of 0 or below needs no password.
bool GlobalVariables::IsEncryptionSet() const { return EncryptionLevel <= 0 || !EncryptionPassword.empty(); }
bool GlobalVariables::IsRecoveryEncryptionSet() const {
    return RecoveryEncryptionLevel <= 0 || !RecoveryEncryptionPassword.empty();
}
bool GlobalVariables::IsBackupProfileSet() const { return !CurrentProfile.empty(); }
bool GlobalVariables::IsRecoveryProfileSet() const { return !RecoveryProfile.empty(); }
bool GlobalVariables::AreRecoveryFilesSet() const { return RecoveryFilesChosen; }

bool PassesCharacterCheck(const String& Text, const char* Marks) {
    if (Text.empty()) return false;
    bool valid = true;
    for (unsigned char c : Text) {
        // Checking c != 0 matters because strchr also matches the terminator. Any mark decides at
        // once: "a b" fails on the blank, but "a b@" passes at '@'.
        if (c != 0 && std::strchr(Marks, c)) return true;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) valid = false;
    }
    return valid;
}

bool IsSafeProfileName(const String& Name) {
    if (Name.empty() || Name.size() > MaxProfileNameLength || Name.find("..") != String::npos) return false;
    // Windows drops a trailing dot or blank from a file name, and servers trim blanks: the
    // name would not be the file's or the folder's.
    auto edge = [](char c) { return c == '.' || c == ' '; };
    if (edge(Name.front()) || edge(Name.back())) return false;
    for (unsigned char c : Name) {
        // Control characters and DEL cannot appear in a file name.
        if (c < 32 || c == 127) return false;
        switch (c) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default:
                break;
        }
    }
    return !IsDeviceName(Name);
}

bool IsUsableProfileName(const String& Name) {
    // The character check runs first, so the path rules only see names that passed it.
    return PassesCharacterCheck(Name, NameCheckMarks) && IsSafeProfileName(Name);
}

bool IsShortAliasIn(const String& Folder, const String& Name) {
    // The search matches short names as well as long ones, and reports the long name: the
    // name is an alias when what it finds carries another.
    TSearchRec sr;
    if (FindFirst(TProgramFolderLayout(Folder).ProfileFile(Name), faAnyFile, sr) != 0) return false;
    const String own = Name + layout::ProfileExtension;
    bool carried = false;
    do {
        // Every match is examined, and any one whose long name is Name plus the extension
        // (case-blind) means Name is not an alias.
        carried = carried || SameText(sr.Name, own);
    } while (FindNext(sr) == 0);
    FindClose(sr);
    return !carried;
}

bool IsProfileNameIn(const String& Folder, const String& Name) {
    // Short-circuiting means IsShortAliasIn only runs on a usable name.
    return IsUsableProfileName(Name) && !IsShortAliasIn(Folder, Name);
}

// For example, "D:\a\b" gives head "D:" and rest "a\b". The loop then checks or makes "D:\a", then
// "D:\a\b". A trailing backslash leaves an empty rest and ends the walk.
bool ForceFolderPath(const String& Path) {
    String head = Path.substr(0, 2);
    String rest = Path.size() > 3 ? Path.substr(3) : String();
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        const String level = rest.substr(0, slash);
        rest = slash == String::npos ? String() : rest.substr(slash + 1);
        head += "\\" + level;
        // DirectoryExists comes first, so existing levels are not created again. A failed
        // CreateDir ends the walk at once.
        if (!DirectoryExists(head) && !CreateDir(head)) return false;
    }
    return true;
}
