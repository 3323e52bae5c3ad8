/*
 * Checks the settings object against a scratch registry key of the test's own: the defaults on a
 * first start, the exact value names and kinds that WriteSettings produces, and what ReadSettings
 * does with damaged, tampered or older values. Passwords are stored as REG_BINARY bytes protected
 * with a key built from KeyText, and their lengths are kept in separate text values; Protect
 * rebuilds the expected bytes from the cipher primitives, so the stored form is checked without
 * relying on the class's own encryption. Further tests cover the profile-name rules, the scan of
 * the program folder for profile files, the bookkeeping of current and recent profiles, and the
 * wizard's step checks. Log counts are taken before and after each action, so lines left by
 * earlier tests do not matter.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/cipher/Qbcipher.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "platform/Registry.h"
#include "tests/support/ProgramLog.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/TempDir.h"

namespace {

// A settings object whose registry key is the test's own scratch area.
std::unique_ptr<GlobalVariables> SettingsIn(const ScratchRegistry& Area) {
    auto g = std::make_unique<GlobalVariables>();
    g->ProductName = "QuorvelTests";
    g->VersionKey = Area.Leaf();
    // Confirms that the key built from ProductName and VersionKey is the scratch area before any
    // read or write, so no test touches settings outside its area.
    EXPECT_EQ("HKCU\\" + g->RegistryKey(), "HKCU\\" + Area.Path());
    return g;
}

// Protected bytes computed from the cipher primitives directly: byte i is
// the password byte XOR key-stream bytes i and n + 1 + i.
std::vector<uint8_t> Protect(const String& KeyText, const String& Password) {
    uint8_t key[16];
    GenerateQMDKey(key, 16, KeyText);
    TQSCContext ctx;
    InitEncryptQSC(key, 16, ctx);
    const size_t n = Password.size();
    // Twice the password length plus two bytes of key stream: for "secret", n = 6 gives 14 bytes,
    // and byte 0 is combined with stream bytes 0 and 7, byte 5 with 5 and 12.
    std::vector<uint8_t> stream(2 * n + 2, 0);
    EncryptQSC(ctx, stream.data(), static_cast<int32_t>(stream.size()));
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(Password[i]) ^ stream[i] ^ stream[n + 1 + i];
    return out;
}

// Cycles through 26 consecutive characters from first, so Chars(28, 'a') gives "a" to "z" followed
// by "ab"; the lengths under test are what matter, not the letters.
String Chars(size_t n, char first) {
    String s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

}  // namespace

TEST(Settings, FirstStartTakesTheDefaults) {
    // With no VersionKey set the key is the program's default path; every other test replaces the
    // leaf with a scratch area.
    EXPECT_EQ(GlobalVariables().RegistryKey(), "SOFTWARE\\Quorvel\\Qorv 2.5");
    ScratchRegistry area("FirstStart");
    auto g = SettingsIn(area);
    g->ReadSettings();
    EXPECT_TRUE(g->UseModem);
    EXPECT_FALSE(g->PassiveMode);
    EXPECT_FALSE(g->UseProxy);
    EXPECT_FALSE(g->ProxyDirectMode);
    EXPECT_EQ(g->FirewallPort, 1080);
    EXPECT_EQ(g->FirewallType, 2);
    EXPECT_EQ(g->EncryptionLevel, 2);
    EXPECT_EQ(g->EncryptionPassword, "");
    EXPECT_EQ(g->ModemPassword, "");
    EXPECT_EQ(g->AccountPassword, "");
    EXPECT_EQ(g->FirewallPassword, "");
    EXPECT_TRUE(g->MasterAccount);
    EXPECT_EQ(g->TacMag, "None");
    EXPECT_EQ(g->ServerHost, QV_SERVER_HOST);  // the build's setting
    EXPECT_EQ(g->RecoveryEncryptionLevel, 2);
    EXPECT_EQ(g->WizardMode, 10);
    ASSERT_EQ(g->RecentList->Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ((*g->RecentList)[i], "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->RecentProfiles[i], "");
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        EXPECT_EQ(g->SessionProfile[i], "");
        EXPECT_EQ(g->SessionDay[i], 0);
        EXPECT_FALSE(g->SessionEnabled[i]);
        EXPECT_EQ(g->SessionLastRun[i], 0.0);
        // On a first start each session takes its own default start minute.
        EXPECT_EQ(g->SessionTime[i], g->DefaultSessionTime[i]);
        const int t = g->SessionTime[i];
        // 1260 is 21:00 and 239 is 03:59, so a default session starts between nine in the evening
        // and four in the morning.
        EXPECT_TRUE(t >= 1260 || t <= 239) << t << " lies outside 21:00 to 03:59";
    }
    EXPECT_FALSE(g->AnySessionEnabled());
}

TEST(Settings, DefaultStartMinutesSpreadFromNineInTheEvening) {
    struct Case {
        int32_t Random, Minute;
    } cases[] = {{0, 1260}, {179, 1439}, {180, 0}, {419, 239}, {420, 1260}, {2147483647, 1387}};
    // The start is 1260 plus the random number mod 420, wrapped past midnight: 179 gives 1439, 180
    // gives 0, 419 gives 239, 420 starts over at 1260, and 2147483647 mod 420 = 127 gives 1387.
    for (const Case& c : cases) EXPECT_EQ(GlobalVariables::DefaultStartMinute(c.Random), c.Minute) << c.Random;
}

// Every value written, read back raw from outside the class, then loaded by a
// fresh object.
TEST(Settings, StoreAndLoadRoundTrip) {
    ScratchRegistry area("RoundTrip");
    auto g = SettingsIn(area);
    g->ReadSettings();
    g->PassiveMode = true;
    g->UseModem = false;
    g->ModemName = "dialer";
    g->ModemNumber = "0123 456";
    g->ModemPassword = "m0dem";
    g->UseProxy = true;
    g->ProxyDirectMode = true;
    g->FirewallHost = "proxy.local";
    g->FirewallPort = 3128;
    g->FirewallUsername = "fwuser";
    g->FirewallPassword = "fw pass";
    g->FirewallType = 3;
    g->UserName = "account";
    g->MasterAccount = false;
    g->TacMag = "kept as it is";
    g->AccountPassword = Chars(39, 'a');
    g->EncryptionLevel = 1;
    g->EncryptionPassword = "";
    g->RecentProfiles[0] = "home";
    g->RecentProfiles[1] = "mail";
    g->RecentProfiles[2] = "music";
    const double lastRun = 45292.87654321;
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        g->SessionProfile[i] = "p" + std::to_string(i);
        // Day 7 is the every-day value; the other sessions get their index as weekday.
        g->SessionDay[i] = i == 6 ? 7 : i;
        // 61 minutes per index, so session 2 starts at minute 122, as read back raw below.
        g->SessionTime[i] = 60 * i + i;
        g->SessionEnabled[i] = i % 2 == 1;
        // Session 0 keeps 0, the value for a session that never ran, which is stored as the text
        // "0".
        g->SessionLastRun[i] = i == 0 ? 0.0 : lastRun + i;
    }
    g->WriteSettings();

    // Every plain setting is a REG_SZ text and booleans are "1" or "0". The password lengths are
    // kept under other names: Modem Phase is 5 for "m0dem", DeltaSet 39 for the account password,
    // and Style 0 for the empty encryption password.
    struct Raw {
        const char* Key;
        const char* Name;
        std::string Text;
    } texts[] = {
        {"Net_Dial", "Passive Mode", "1"},
        {"Net_Dial", "Use Modem", "0"},
        {"Net_Dial", "Modem Name", "dialer"},
        {"Net_Dial", "Modem Number", "0123 456"},
        {"Net_Dial", "Modem Phase", "5"},
        {"Net_Dial\\Net_Dial", "UseProxy", "1"},
        {"Net_Dial\\Net_Dial", "ProxyDirectMode", "1"},
        {"Net_Dial\\Net_Dial", "Firewall Host", "proxy.local"},
        {"Net_Dial\\Net_Dial", "Firewall Port", "3128"},
        {"Net_Dial\\Net_Dial", "Firewall Username", "fwuser"},
        {"Net_Dial\\Net_Dial", "Firewall Type", "3"},
        {"General", "UserName", "account"},
        {"General", "MasterAccount", "0"},
        {"General", "TacMag", "kept as it is"},
        {"General", "DeltaSet", "39"},
        {"Encryption", "Encryption Level", "1"},
        {"Encryption", "Style", "0"},
        {"History", "MRUProfile0", "home"},
        {"History", "MRUProfile2", "music"},
        {"AutoVars", "ABSProfile3", "p3"},
        {"AutoVars", "ABSDay6", "7"},
        {"AutoVars", "ABSTime2", "122"},
        {"AutoVars", "ABSEnabled1", "1"},
        {"AutoVars", "ABSEnabled2", "0"},
        {"AutoVars", "dLastABU0", "0"},
    };
    for (const Raw& r : texts) {
        SCOPED_TRACE(std::string(r.Key) + "\\" + r.Name);
        ScratchRegistry::Value v = area.Read(r.Key, r.Name);
        ASSERT_TRUE(v.Exists);
        EXPECT_EQ(v.Type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(v.Text(), r.Text);
    }
    // The proxy values live only in the nested key, the dial-up values only in the outer one.
    EXPECT_FALSE(area.Read("Net_Dial", "UseProxy").Exists);
    EXPECT_FALSE(area.Read("Net_Dial", "Firewall Password").Exists);
    EXPECT_FALSE(area.Read("Net_Dial\\Net_Dial", "Use Modem").Exists);
    // ServerHost is written neither at the top of the area nor under General.
    EXPECT_FALSE(area.Read("", "ServerHost").Exists);
    EXPECT_FALSE(area.Read("General", "ServerHost").Exists);

    struct Password {
        const char* Key;
        const char* Name;
        String Plain;
    } passwords[] = {
        {"Net_Dial", "Modem Password", "m0dem"},
        {"Net_Dial\\Net_Dial", "Firewall Password", "fw pass"},
        {"General", "Password", Chars(39, 'a')},
        {"Encryption", "Encryption Password", ""},
    };
    // Each password value is binary and equal to Protect of its plain text, including the empty
    // encryption password, whose value exists with no bytes.
    for (const Password& p : passwords) {
        SCOPED_TRACE(p.Name);
        ScratchRegistry::Value v = area.Read(p.Key, p.Name);
        ASSERT_TRUE(v.Exists);
        EXPECT_EQ(v.Type, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(v.Data, Protect(g->KeyText, p.Plain));
    }

    // Date-times come back to the last bit.
    ScratchRegistry::Value last = area.Read("AutoVars", "dLastABU3");
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(last.Text(), back)) << last.Text();
    // Compared exactly, so the text form of a date-time loses no bits.
    EXPECT_EQ(back, lastRun + 3);

    // A fresh object loading the same area must reproduce every field set above.
    auto h = SettingsIn(area);
    h->ReadSettings();
    EXPECT_TRUE(h->PassiveMode);
    EXPECT_FALSE(h->UseModem);
    EXPECT_EQ(h->ModemName, "dialer");
    EXPECT_EQ(h->ModemNumber, "0123 456");
    EXPECT_EQ(h->ModemPassword, "m0dem");
    EXPECT_TRUE(h->UseProxy);
    EXPECT_TRUE(h->ProxyDirectMode);
    EXPECT_EQ(h->FirewallHost, "proxy.local");
    EXPECT_EQ(h->FirewallPort, 3128);
    EXPECT_EQ(h->FirewallUsername, "fwuser");
    EXPECT_EQ(h->FirewallPassword, "fw pass");
    EXPECT_EQ(h->FirewallType, 3);
    EXPECT_EQ(h->UserName, "account");
    EXPECT_FALSE(h->MasterAccount);
    EXPECT_EQ(h->TacMag, "kept as it is");
    EXPECT_EQ(h->AccountPassword, Chars(39, 'a'));
    EXPECT_EQ(h->EncryptionLevel, 1);
    EXPECT_EQ(h->EncryptionPassword, "");
    EXPECT_EQ(h->RecentProfiles[1], "mail");
    // RecentList holds the current profile first, unset here and so "", followed by the three
    // recent names, which puts "music" at index 3.
    ASSERT_EQ(h->RecentList->Count(), 4);
    EXPECT_EQ((*h->RecentList)[0], "");
    EXPECT_EQ((*h->RecentList)[3], "music");
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h->SessionProfile[i], g->SessionProfile[i]);
        EXPECT_EQ(h->SessionDay[i], g->SessionDay[i]);
        EXPECT_EQ(h->SessionTime[i], g->SessionTime[i]);
        EXPECT_EQ(h->SessionEnabled[i], g->SessionEnabled[i]);
        EXPECT_EQ(h->SessionLastRun[i], g->SessionLastRun[i]);
    }
}

// 39 characters is the longest password that can be stored; 40 or more makes WriteSettings throw
// EPasswordTooLong.
TEST(Settings, PasswordLengthsAtTheLimit) {
    struct Case {
        size_t Length;
        bool Stored;
    } cases[] = {{0, true}, {1, true}, {38, true}, {39, true}, {40, false}, {200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        ScratchRegistry area("Lengths" + std::to_string(c.Length));
        auto g = SettingsIn(area);
        g->ReadSettings();
        const String pw = Chars(c.Length, 'A');
        g->ModemPassword = pw;
        g->AccountPassword = pw;
        g->EncryptionPassword = pw;
        g->FirewallPassword = pw;
        if (!c.Stored) {
            EXPECT_THROW(g->WriteSettings(), EPasswordTooLong);
            // The length check runs before anything is written, so not even keys unrelated to
            // passwords are created.
            EXPECT_FALSE(area.KeyExists("Net_Dial")) << "a refused store writes nothing";
            EXPECT_FALSE(area.KeyExists("AutoVars"));
            continue;
        }
        g->WriteSettings();
        // Each length value holds the password length as text, and the binary values hold exactly
        // that many bytes.
        const char* lengths[][2] = {{"Net_Dial", "Modem Phase"}, {"General", "DeltaSet"}, {"Encryption", "Style"}};
        for (auto& l : lengths) EXPECT_EQ(area.Read(l[0], l[1]).Text(), std::to_string(c.Length));
        EXPECT_EQ(area.Read("General", "Password").Data.size(), c.Length);
        // The firewall password has no separate length value here; the size of its binary value is
        // checked instead.
        EXPECT_EQ(area.Read("Net_Dial\\Net_Dial", "Firewall Password").Data.size(), c.Length);
        auto h = SettingsIn(area);
        h->ReadSettings();
        EXPECT_EQ(h->ModemPassword, pw);
        EXPECT_EQ(h->AccountPassword, pw);
        EXPECT_EQ(h->EncryptionPassword, pw);
        EXPECT_EQ(h->FirewallPassword, pw);
    }
    // The same 39-character limit, checked through the static call that WriteSettings fails on.
    EXPECT_NO_THROW(GlobalVariables::CheckStoredPassword(Chars(39, 'x')));
    EXPECT_THROW(GlobalVariables::CheckStoredPassword(Chars(40, 'x')), EPasswordTooLong);
}

TEST(Settings, ProtectionIsItsOwnInverseAndRestartsEachCall) {
    GlobalVariables g;
    // The buffers are zeroed beyond the password, so the 40-byte and 7-byte comparisons also show
    // that nothing after the given length is changed.
    uint8_t a[40] = {0}, b[40] = {0};
    memcpy(a, "secret", 6);
    memcpy(b, "secret", 6);
    // Each call starts the key stream afresh: equal inputs protect to equal bytes, and a second
    // call on protected bytes undoes the first.
    g.EncryptPassword(a, 6);
    g.EncryptPassword(b, 6);
    EXPECT_EQ(memcmp(a, b, 40), 0) << "the same password protects to the same bytes";
    EXPECT_NE(memcmp(a, "secret", 6), 0);
    std::vector<uint8_t> expected = Protect(g.KeyText, "secret");
    EXPECT_EQ(std::vector<uint8_t>(a, a + 6), expected);
    g.EncryptPassword(a, 6);
    EXPECT_EQ(memcmp(a, "secret", 7), 0) << "protecting protected bytes gives the password back";
    uint8_t stored[40] = {0};
    memcpy(stored, expected.data(), 6);
    EXPECT_EQ(g.DecryptPassword(stored, 6), "secret");
    // The replacement key text below has the same 15-character length, so only its content
    // differs.
    EXPECT_EQ(g.KeyText.size(), 15u);
    GlobalVariables other;
    other.KeyText = "Another_KeyText";
    memcpy(stored, expected.data(), 6);
    EXPECT_NE(other.DecryptPassword(stored, 6), "secret") << "another key text reads other bytes";
}

// A plain REG_SZ firewall password from older settings is read as it stands, and the next save
// replaces it with the protected binary form.
TEST(Settings, LegacyPlainFirewallPasswordIsReadAndReplaced) {
    ScratchRegistry area("LegacyFirewall");
    area.WriteText("Net_Dial\\Net_Dial", "Firewall Password", "old plain");
    auto g = SettingsIn(area);
    g->ReadSettings();
    EXPECT_EQ(g->FirewallPassword, "old plain");
    g->WriteSettings();
    ScratchRegistry::Value v = area.Read("Net_Dial\\Net_Dial", "Firewall Password");
    EXPECT_EQ(v.Type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(v.Data, Protect(g->KeyText, "old plain"));
    auto h = SettingsIn(area);
    h->ReadSettings();
    EXPECT_EQ(h->FirewallPassword, "old plain");
}

// A plain-text firewall password of older settings that is too long to use
// is not used, and its stored value survives every save until a new one is set.
TEST(Settings, OverlongPlainFirewallPasswordIsKeptUntilReplaced) {
    ScratchRegistry area("LongFirewall");
    // 45 characters, six above the 39-character limit.
    const String stored(45, 'p');
    area.WriteText("Net_Dial\\Net_Dial", "Firewall Password", stored);
    const String logged = "Firewall Password: longer than 39 characters, not used; kept as stored until a new "
                          "password is entered";
    const int before = CountInLog(logged);
    auto g = SettingsIn(area);
    g->ReadSettings();
    // The overlong password is not taken, so the field is empty, and one log line says so.
    EXPECT_EQ(g->FirewallPassword, "");
    EXPECT_EQ(CountInLog(logged), before + 1);
    g->WriteSettings();
    // Two saves in a row still leave the old REG_SZ value in place, though the field they save is
    // empty.
    g->WriteSettings();
    ScratchRegistry::Value v = area.Read("Net_Dial\\Net_Dial", "Firewall Password");
    EXPECT_EQ(v.Type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(v.Text(), stored);

    auto h = SettingsIn(area);     // a later start still finds it
    h->ReadSettings();
    h->WriteSettings();
    EXPECT_EQ(area.Read("Net_Dial\\Net_Dial", "Firewall Password").Type, static_cast<DWORD>(REG_SZ));
    // Only setting a new password replaces the old text with the protected binary form.
    h->FirewallPassword = "new one";
    h->WriteSettings();
    v = area.Read("Net_Dial\\Net_Dial", "Firewall Password");
    EXPECT_EQ(v.Type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(v.Data, Protect(h->KeyText, "new one"));
}

// A stored password that does not fit together reads as none, is logged, and
// leaves the rest of the load alone.
TEST(Settings, TamperedPasswordValuesReadAsNone) {
    // Each case first saves all four passwords as "hello", then damages one password value or its
    // length. On the next load only that password reads as "", one line is logged, and UserName
    // and the other three passwords still read.
    enum Kind { Text, Binary, Dword };
    struct Case {
        const char* Label;
        const char* Key;
        const char* LengthName;  // null: keep what the store wrote
        const char* Length;
        const char* Name;
        Kind ValueKind;
        size_t Size;
        String* (*Field)(GlobalVariables&);
    } cases[] = {
        {"length above 39", "Net_Dial", "Modem Phase", "40", "Modem Password", Binary, 40,
         [](GlobalVariables& g) { return &g.ModemPassword; }},
        {"huge length", "Net_Dial", "Modem Phase", "100000", "Modem Password", Binary, 5,
         [](GlobalVariables& g) { return &g.ModemPassword; }},
        {"negative length", "General", "DeltaSet", "-1", "Password", Binary, 5,
         [](GlobalVariables& g) { return &g.AccountPassword; }},
        {"size below length", "General", "DeltaSet", "6", "Password", Binary, 5,
         [](GlobalVariables& g) { return &g.AccountPassword; }},
        {"size above length", "Encryption", "Style", "4", "Encryption Password", Binary, 5,
         [](GlobalVariables& g) { return &g.EncryptionPassword; }},
        {"length without value", "Encryption", "Style", "5", "Encryption Password", Binary, 0,
         [](GlobalVariables& g) { return &g.EncryptionPassword; }},
        {"length not a number", "Encryption", "Style", "five", "Encryption Password", Binary, 5,
         [](GlobalVariables& g) { return &g.EncryptionPassword; }},
        {"value of another kind", "General", "DeltaSet", "5", "Password", Dword, 4,
         [](GlobalVariables& g) { return &g.AccountPassword; }},
        {"firewall value above 39", "Net_Dial\\Net_Dial", nullptr, nullptr, "Firewall Password", Binary, 40,
         [](GlobalVariables& g) { return &g.FirewallPassword; }},
        {"firewall plain text above 39", "Net_Dial\\Net_Dial", nullptr, nullptr, "Firewall Password", Text, 40,
         [](GlobalVariables& g) { return &g.FirewallPassword; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ScratchRegistry area("Tampered");
        auto g = SettingsIn(area);
        g->ReadSettings();
        // Every password gets the same five characters, so a length of 5 is what the store wrote
        // for each of them.
        g->ModemPassword = g->AccountPassword = g->EncryptionPassword = g->FirewallPassword = "hello";
        g->UserName = "still read";
        g->WriteSettings();
        // The firewall cases have no separate length value and change only the password value
        // itself.
        if (c.LengthName) area.WriteText(c.Key, c.LengthName, c.Length);
        // Filler bytes; a size of 0 means that the password value is removed while its length
        // stays, as in "length without value".
        std::vector<uint8_t> bytes(c.Size, 0x41);
        if (c.ValueKind == Text)
            area.WriteText(c.Key, c.Name, String(c.Size, 'x'));
        else if (c.ValueKind == Dword)
            area.Write(c.Key, c.Name, REG_DWORD, bytes.data(), 4);
        else if (c.Size == 0)
            area.Remove(c.Key, c.Name);
        else
            area.Write(c.Key, c.Name, REG_BINARY, bytes.data(), static_cast<DWORD>(c.Size));

        // Only the prefix and the key are matched, since the rest of the line is not pinned here.
        const String logged = String("Internal Error : settings value ") + c.Key + "\\";
        const int before = CountInLog(logged);
        auto h = SettingsIn(area);
        h->ReadSettings();
        EXPECT_EQ(*c.Field(*h), "");
        EXPECT_EQ(CountInLog(logged), before + 1);
        EXPECT_EQ(h->UserName, "still read");
        int intact = 0;
        // Counts the passwords that still read exactly "hello"; only the damaged one may differ.
        for (const String* p : {&h->ModemPassword, &h->AccountPassword, &h->EncryptionPassword, &h->FirewallPassword})
            intact += *p == "hello";
        EXPECT_EQ(intact, 3) << "the other passwords still read";
    }
}

// Unusable values keep their defaults (logged where the value is broken
// rather than merely unset) and never stop the load.
TEST(Settings, BadValuesKeepDefaults) {
    ScratchRegistry area("BadValues");
    const DWORD five = 5;
    // A DWORD where text is expected; the Encryption Level DWORD below shows that a number stored
    // as a number is still accepted.
    area.Write("General", "UserName", REG_DWORD, &five, 4);         // a text of the wrong kind
    area.WriteText("Net_Dial\\Net_Dial", "Firewall Port", "port");  // not a number
    area.WriteText("Net_Dial", "Use Modem", "");                    // empty
    area.Write("Encryption", "Encryption Level", REG_DWORD, &five, 4);
    // 9 lies outside the weekdays 0 to 6 and the every-day value 7.
    area.WriteText("AutoVars", "ABSDay0", "9");
    // A day has minutes 0 to 1439, so 1440 and -1 fall back to the session's default while 1439 is
    // kept.
    area.WriteText("AutoVars", "ABSTime0", "1440");
    area.WriteText("AutoVars", "ABSTime1", "-1");
    area.WriteText("AutoVars", "ABSTime2", "1439");
    // Dates are accepted with a decimal comma or point and in exponent form ("4.5E4" is 45000);
    // "soon" is logged and reads as 0.
    area.WriteText("AutoVars", "dLastABU0", "45000,25");
    area.WriteText("AutoVars", "dLastABU1", "45000.25");
    area.WriteText("AutoVars", "dLastABU2", "soon");
    area.WriteText("AutoVars", "dLastABU3", "4.5E4");
    area.WriteText("AutoVars", "ABSEnabled0", "1");
    // A name that climbs out of the folder, a device name and a name with a drive colon are each
    // refused and logged.
    area.WriteText("History", "MRUProfile0", "..\\outside");
    area.WriteText("History", "MRUProfile1", "fine");
    area.WriteText("AutoVars", "ABSProfile0", "CON");
    area.WriteText("AutoVars", "ABSProfile1", "a:b");
    area.WriteText("AutoVars", "ABSProfile2", "good_name");
    area.WriteText("AutoVars", "ABSProfile3", "two words");  // safe, but no profile box takes it
    // Beside the program folder's files: the alias of another profile's file, and a file's own name.
    TempDir folder;
    folder.Write("lo_profile.bup", "x");
    folder.Write("My_Docs~2.bup", "x");
    // The short alias the system gives another profile's file is refused, while "My_Docs~2", the
    // real name of a file, is kept.
    area.WriteText("History", "MRUProfile2", ShortStem(folder / "lo_profile.bup"));
    area.WriteText("AutoVars", "ABSProfile4", "My_Docs~2");
    const int before = CountInLog("Internal Error : settings value ");
    auto g = SettingsIn(area);
    // Set before ReadSettings so that profile names can be checked against the files in this
    // folder.
    g->ProgramFolder = ExcludeTrailingBackslash(folder.Path());
    g->ReadSettings();
    EXPECT_EQ(g->UserName, "");
    EXPECT_EQ(g->FirewallPort, 1080);
    EXPECT_TRUE(g->UseModem);
    EXPECT_EQ(g->EncryptionLevel, 5) << "a number kept as a number value still reads";
    EXPECT_EQ(g->SessionDay[0], 0);
    EXPECT_EQ(g->SessionTime[0], g->DefaultSessionTime[0]);
    EXPECT_EQ(g->SessionTime[1], g->DefaultSessionTime[1]);
    EXPECT_EQ(g->SessionTime[2], 1439);
    EXPECT_EQ(g->SessionLastRun[0], 45000.25) << "written with a decimal comma";
    EXPECT_EQ(g->SessionLastRun[1], 45000.25) << "written with a decimal point";
    EXPECT_EQ(g->SessionLastRun[2], 0.0);
    EXPECT_EQ(g->SessionLastRun[3], 45000.0);
    EXPECT_TRUE(g->SessionEnabled[0]) << "values after a bad one still read";
    EXPECT_EQ(g->RecentProfiles[0], "");
    EXPECT_EQ(g->RecentProfiles[1], "fine");
    EXPECT_EQ(g->RecentProfiles[2], "");
    EXPECT_EQ(g->SessionProfile[0], "");
    EXPECT_EQ(g->SessionProfile[1], "");
    EXPECT_EQ(g->SessionProfile[2], "good_name");
    EXPECT_EQ(g->SessionProfile[3], "");
    EXPECT_EQ(g->SessionProfile[4], "My_Docs~2");
    // UserName, ABSDay0, ABSTime0, ABSTime1, dLastABU2, MRUProfile0, MRUProfile2, ABSProfile0,
    // ABSProfile1, ABSProfile3.
    EXPECT_EQ(CountInLog("Internal Error : settings value "), before + 10);
}

// Safe: the name can stand as one part of a path. Usable: it is also a profile name that the
// profile pages' character check lets through (letters and digits, or a safe name holding one
// of its marks), wherever the name comes from.
TEST(Settings, ProfileNamesThatCanBePartsOfPaths) {
    struct Case {
        String Name;
        bool Safe;
        bool Usable;
    } cases[] = {
        {"work", true, true},       {"My Files 2", true, false}, {"a.b", true, true},      {"", false, false},
        {"..", false, false},       {"a..b", false, false},      {"a\\b", false, false},   {"a/b", false, false},
        {"c:x", false, false},      {"*", false, false},         {"what?", false, false},  {"\"q\"", false, false},
        {"<a", false, false},       {"a>", false, false},        {"a|b", false, false},    {"tab\there", false, false},
        {"con", false, false},      {"CON", false, false},       {"con.txt", false, false}, {"Nul ", false, false},
        {"COM1", false, false},     {"lpt9", false, false},      {"COM10", true, true},    {"console", true, true},
        {"aux1", true, true},
        // Windows and servers drop a dot or blank at the end, servers a blank at the start.
        {" x_", false, false},      {"x_.", false, false},       {"x_ ", false, false},    {".x_", false, false},
        {"CON .x", false, false},   {"x_", true, true},          {"$a_b", true, true},     {"\x7f", false, false},
        {"caf\xe9", true, false},   {"caf\xe9_1", true, true},   {"my_docs", true, true},  {"x@y", true, true},
        {"$a b", true, true},       {"a&b", true, false},
        // Devices with a superscript digit. Names shaped like short aliases (Windows' "LONG_P~1",
        // Wine's "LO_P~EIX") are aliases only of a file that exists: the program folder decides.
        {"COM\xb9", false, false}, {"lpt\xb3.x_", false, false}, {"COM\xb9_1", true, true},
        {"LONG_P~1", true, true},   {"LO_P~EIX", true, true},     {"a_~9.x", true, true},
        {"a_~", true, true},        {"a~_b", true, true},        {"~$x", true, true},
        {String(MaxProfileNameLength, 'a'), true, true}, {String(MaxProfileNameLength + 1, 'a'), false, false},
    };
    for (const Case& c : cases) {
        // In every row a usable name is also safe; "My Files 2", "caf" with an accented letter and
        // "a&b" are the safe names that are not usable.
        EXPECT_EQ(IsSafeProfileName(c.Name), c.Safe) << "'" << c.Name << "'";
        EXPECT_EQ(IsUsableProfileName(c.Name), c.Usable) << "'" << c.Name << "'";
    }
}

// The short name this system really gives another file of the program folder is no name a
// profile may have: its first save would replace that file. A file whose own name holds a "~"
// is its profile, and a "~" name that opens nothing is free.
TEST(Settings, TheShortAliasOfAProfileFileIsNoProfileName) {
    TempDir dir;
    dir.Write("lo_profile.bup", "x");
    dir.Write("my_notes.bupx", "x");  // its alias ends in ".BUP"
    dir.Write("My_Docs~2.bup", "x");
    CreateDir(dir / "my_folder.bup");
    std::vector<String> aliases;
    for (const char* other : {"lo_profile.bup", "my_notes.bupx", "my_folder.bup"}) {
        // ShortStem gives the stem of the file's short alias, which must itself open the file, so
        // the cases below rely on aliases this volume really produces; where it gives none, the
        // test stops here.
        aliases.push_back(ShortStem(dir / other));
        const String opened = dir / (aliases.back() + ".bup");
        ASSERT_TRUE(FileExists(opened) || DirectoryExists(opened)) << other << ": no short name here opens it";
        ASSERT_TRUE(IsUsableProfileName(aliases.back())) << aliases.back() << ": refused by its characters alone";
    }
    GlobalVariables g;
    g.ProgramFolder = ExcludeTrailingBackslash(dir.Path());
    const struct {
        String Name;
        bool Profile;
    } cases[] = {
        {aliases[0], false},
        {aliases[1], false},
        {aliases[2], false},
        {"My_Docs~2", true},
        {"MY_DOCS~2", true},  // the file system ignores case
        {"lo_profile", true},
        {"NEW_P~1", true},    // opens no file
        {"a..b", false},      // the syntax still comes first
    };
    // As the cases show, a name is refused when name.bup in ProgramFolder opens a file or folder
    // under another long name, ignoring case; a file's own name, any case of it, and an alias that
    // opens nothing are accepted.
    for (const auto& c : cases) EXPECT_EQ(g.IsProfileName(c.Name), c.Profile) << c.Name;
}

TEST(Settings, ScanTakesOnlyRegularBupFiles) {
    TempDir dir;
    dir.Write("b.bup", "x");
    dir.Write("A.bup", "x");
    dir.Write("x.bupx", "x");
    dir.Write("notes.txt", "x");
    dir.Write(".bup", "x");
    dir.Write("C.BUP", "x");
    dir.Write("a..b.bup", "x");     // a name the check refuses: logged, not listed
    dir.Write("my docs.bup", "x");  // a safe name the profile pages could never choose: the same
    dir.Write("My_Docs~2.bup", "x");  // shaped like a short alias, but the file's own name
    CreateDir(dir / "old.bup");
    GlobalVariables g;
    g.ProgramFolder = ExcludeTrailingBackslash(dir.Path());
    const String refused = "Internal Error : Profile file left out, its name cannot be used: a..b.bup";
    const String refusedBlank = "Internal Error : Profile file left out, its name cannot be used: my docs.bup";
    const int before = CountInLog(refused), beforeBlank = CountInLog(refusedBlank);
    // Only regular files whose extension is .bup in any case and whose stem is usable are taken:
    // ".bup" has no stem, and "x.bupx", "notes.txt" and the "old.bup" folder are skipped. The list
    // comes out sorted ignoring case, A, b, C, My_Docs~2.
    g.ScanProfiles();
    EXPECT_EQ(CountInLog(refused), before + 1);
    EXPECT_EQ(CountInLog(refusedBlank), beforeBlank + 1);
    ASSERT_EQ(g.Profiles->Count(), 4) << g.Profiles->Text();
    EXPECT_EQ((*g.Profiles)[0], "A");
    EXPECT_EQ((*g.Profiles)[1], "b");
    EXPECT_EQ((*g.Profiles)[2], "C");
    EXPECT_EQ((*g.Profiles)[3], "My_Docs~2");
    // FindProfile matches ignoring case and returns -1 for a name not in the list, including a
    // folder's stem.
    EXPECT_EQ(g.FindProfile("a"), 0);
    EXPECT_EQ(g.FindProfile("B"), 1);
    EXPECT_EQ(g.FindProfile("my_docs~2"), 3);
    EXPECT_EQ(g.FindProfile("old"), -1);
    EXPECT_EQ(g.FindProfile("x"), -1);
    g.ScanProfiles();
    EXPECT_EQ(g.Profiles->Count(), 4) << "a second scan starts afresh";
    EXPECT_EQ(CountInLog(refused), before + 1) << "each page show scans again: a file left out is logged once";

    TempDir empty;
    g.ProgramFolder = ExcludeTrailingBackslash(empty.Path());
    g.ScanProfiles();
    // An empty folder leaves no profiles from the earlier scan, and the empty name is not found.
    EXPECT_EQ(g.Profiles->Count(), 0);
    EXPECT_EQ(g.FindProfile(""), -1);
}

TEST(Settings, ResolveSessionProfiles) {
    GlobalVariables g;
    // 99 marks the indexes left untouched.
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) g.SessionProfileIndex[i] = 99;
    // With no profiles at all nothing is resolved and the result is still true.
    EXPECT_TRUE(g.ResolveSessionProfiles()) << "no profiles at all";
    EXPECT_EQ(g.SessionProfileIndex[0], 99) << "left unchanged";
    g.Profiles->Add("home");
    g.Profiles->Add("Work");
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) g.SessionProfile[i] = i % 2 ? "work" : "HOME";
    // Names are resolved ignoring case: "HOME" is index 0 and "work" index 1.
    EXPECT_TRUE(g.ResolveSessionProfiles());
    EXPECT_EQ(g.SessionProfileIndex[0], 0);
    EXPECT_EQ(g.SessionProfileIndex[1], 1);
    g.SessionProfile[4] = "";
    // One session whose name matches no profile, even an empty one, gets -1 and makes the whole
    // result false, while the other sessions are still resolved.
    EXPECT_FALSE(g.ResolveSessionProfiles());
    EXPECT_EQ(g.SessionProfileIndex[4], -1);
    EXPECT_EQ(g.SessionProfileIndex[5], 1);
}

namespace {
std::vector<String> Items(const TStringList& l) {
    std::vector<String> v;
    for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
    return v;
}
std::vector<String> Recent(const GlobalVariables& g) {
    return {g.RecentProfiles[0], g.RecentProfiles[1], g.RecentProfiles[2]};
}
}  // namespace

TEST(Settings, CurrentProfileAndRecentNames) {
    ScratchRegistry area("Recent");
    area.WriteText("History", "MRUProfile0", "home");
    area.WriteText("History", "MRUProfile1", "mail");
    area.WriteText("History", "MRUProfile2", "music");
    auto g = SettingsIn(area);
    g->ReadSettings();
    // RecentList starts with the current profile, unset and so "", followed by the three stored
    // names.
    EXPECT_EQ(Items(*g->RecentList), (std::vector<String>{"", "home", "mail", "music"}));
    g->SetCurrentProfile("MAIL");
    // The new name goes to the front, its earlier entry "mail" is removed ignoring case, and the
    // empty current slot is dropped; RecentProfiles becomes the entries after the first, padded
    // with "".
    EXPECT_EQ(Items(*g->RecentList), (std::vector<String>{"MAIL", "home", "music"}));
    EXPECT_EQ(g->CurrentProfile, "MAIL");
    EXPECT_EQ(Recent(*g), (std::vector<String>{"home", "music", ""}));
    g->SetCurrentProfile("work");
    EXPECT_EQ(Items(*g->RecentList), (std::vector<String>{"work", "MAIL", "home", "music"}));
    EXPECT_EQ(Recent(*g), (std::vector<String>{"MAIL", "home", "music"}));
    g->SetCurrentProfile("other");
    // The list is capped at four: "music", the oldest, falls off when "other" is added.
    EXPECT_EQ(Items(*g->RecentList), (std::vector<String>{"other", "work", "MAIL", "home"}));
    g->SetCurrentProfile("home");
    // A name already in the list moves to the front instead of appearing twice.
    EXPECT_EQ(Items(*g->RecentList), (std::vector<String>{"home", "other", "work", "MAIL"}));
}

// Servers tell case apart: a name the case-blind look-up finds becomes current in the
// profile's own spelling, and so reaches the recent list and the server folder.
TEST(Settings, ACurrentNameTakesTheProfilesSpelling) {
    GlobalVariables g;
    for (const char* p : {"Work", "home"}) g.Profiles->Add(p);
    // The case-blind lookup finds "Work", and that spelling becomes current.
    g.SetCurrentProfile("wORK");
    EXPECT_EQ(g.CurrentProfile, "Work");
    g.SetCurrentProfile("HOME");
    EXPECT_EQ(g.CurrentProfile, "home");
    EXPECT_EQ(Items(*g.RecentList), (std::vector<String>{"home", "Work"}));
    g.SetCurrentProfile("Newer");  // not a profile yet: as typed
    EXPECT_EQ(g.CurrentProfile, "Newer");
    g.SetCurrentProfile("work");
    // "work" is found as the profile "Work", so its old entry moves to the front in the profile's
    // spelling.
    EXPECT_EQ(Items(*g.RecentList), (std::vector<String>{"Work", "Newer", "home"}));
    EXPECT_EQ(Recent(g), (std::vector<String>{"Newer", "home", ""}));
}

TEST(Settings, EveryStorePushesTheCurrentNameAndValidationCleansUp) {
    ScratchRegistry area("Pushes");
    auto g = SettingsIn(area);
    g->ReadSettings();
    g->CurrentProfile = "work";
    g->RecentProfiles[0] = "home";
    g->RecentProfiles[1] = "mail";
    g->RecentProfiles[2] = "music";
    g->WriteSettings();
    g->WriteSettings();
    // Each store pushes the current name onto the recent names even when it is already first, so
    // two saves give work, work, home.
    EXPECT_EQ(Recent(*g), (std::vector<String>{"work", "work", "home"}));
    EXPECT_EQ(area.Read("History", "MRUProfile0").Text(), "work");
    EXPECT_EQ(area.Read("History", "MRUProfile1").Text(), "work");
    EXPECT_EQ(area.Read("History", "MRUProfile2").Text(), "home");
    for (const char* p : {"work", "home", "mail", "music"}) g->Profiles->Add(p);
    EXPECT_TRUE(g->ValidateRecentProfiles());
    // Validation removes the repeated "work", moves the names up, and pads the end with "".
    EXPECT_EQ(Recent(*g), (std::vector<String>{"work", "home", ""}));
}

TEST(Settings, ValidateRecentProfilesTable) {
    struct Case {
        std::vector<String> Available;
        std::vector<String> RecentBefore;
        std::vector<String> RecentAfter;
    } cases[] = {
        {{"music", "mail"}, {"home", "", "music"}, {"music", "", ""}},
        {{}, {"home", "mail", "music"}, {"", "", ""}},
        {{"a", "b"}, {"a", "b", "a"}, {"a", "b", ""}},
        {{"a", "b"}, {"a", "a", "b"}, {"a", "b", ""}},
        {{"a"}, {"a", "a", "a"}, {"a", "", ""}},
        // A name that differs only in case is the profile under its own spelling, and so the same.
        {{"a", "b"}, {"a", "A", "b"}, {"a", "b", ""}},
        {{"Work", "b"}, {"WORK", "b", "work"}, {"Work", "b", ""}},
        {{"x"}, {"", "", ""}, {"", "", ""}},
    };
    // Names missing from Profiles and repeats, ignoring case, are dropped, the rest move up in the
    // profile's own spelling, and the freed slots become "". With no profiles at all every recent
    // name is cleared but RecentList is left alone.
    for (const Case& c : cases) {
        GlobalVariables g;
        for (const String& p : c.Available) g.Profiles->Add(p);
        // "cur" is the current name at index 0; on success validation rewrites the entries after
        // it to the kept recent names.
        g.RecentList->Add("cur");
        for (int i = 0; i < 3; ++i) {
            g.RecentProfiles[i] = c.RecentBefore[i];
            g.RecentList->Add(c.RecentBefore[i]);
        }
        EXPECT_TRUE(g.ValidateRecentProfiles());
        EXPECT_EQ(Recent(g), c.RecentAfter) << c.RecentBefore[0] << "," << c.RecentBefore[1] << "," << c.RecentBefore[2];
        if (c.Available.empty()) {
            EXPECT_EQ(g.RecentList->Count(), 4) << "left unchanged";
            EXPECT_EQ((*g.RecentList)[1], c.RecentBefore[0]);
        } else {
            std::vector<String> list{"cur"};
            list.insert(list.end(), c.RecentAfter.begin(), c.RecentAfter.end());
            EXPECT_EQ(Items(*g.RecentList), list);
        }
    }
}

// The recovery page's "Last three profiles used for backup.": the profile chosen for backup
// first, then the recent names; only available profiles, each once.
TEST(Settings, LastUsedProfilesStartWithTheCurrentOne) {
    struct Case {
        String Current;
        std::vector<String> Recent;
        std::vector<String> Used;
    } cases[] = {
        {"Docs", {"", "", ""}, {"Docs", "", ""}},
        {"Docs", {"Other", "Music", "Old"}, {"Docs", "Other", "Music"}},
        {"", {"Other", "", "Music"}, {"Other", "Music", ""}},
        {"docs", {"Docs", "Other", ""}, {"docs", "Other", ""}},  // one profile, whatever the case
        {"New", {"Other", "", ""}, {"Other", "", ""}},          // no file yet
        {"Docs", {"Gone", "Other", ""}, {"Docs", "Other", ""}},
    };
    // The current profile comes first as it is spelled, then the recent names, skipping those that
    // are not available or that repeat one already taken, ignoring case; "New" has no file and is
    // left out, and slots left over are "".
    for (const Case& c : cases) {
        GlobalVariables g;
        for (const char* p : {"Docs", "Other", "Music", "Old"}) g.Profiles->Add(p);
        g.CurrentProfile = c.Current;
        for (int i = 0; i < 3; ++i) g.RecentProfiles[i] = c.Recent[i];
        const auto used = g.LastUsedProfiles();
        EXPECT_EQ(std::vector<String>(used.begin(), used.end()), c.Used) << c.Current << " / " << c.Recent[0];
    }
}

TEST(Settings, StepChecks) {
    // The rows share this one object, so whatever a row sets stays in place for the rows after it.
    GlobalVariables g;
    struct Case {
        const char* Label;
        void (*Set)(GlobalVariables&);
        bool (GlobalVariables::*Check)() const;
        bool Expected;
    } cases[] = {
        {"no modem", [](GlobalVariables& s) { s.UseModem = false; }, &GlobalVariables::IsConnectionSet, true},
        {"modem without password",
         [](GlobalVariables& s) { s.UseModem = true; s.ModemName = "n"; s.ModemNumber = "1"; s.ModemPassword = ""; },
         &GlobalVariables::IsConnectionSet, false},
        {"modem complete",
         [](GlobalVariables& s) { s.UseModem = true; s.ModemName = "n"; s.ModemNumber = "1"; s.ModemPassword = "p"; },
         &GlobalVariables::IsConnectionSet, true},
        {"account without password", [](GlobalVariables& s) { s.UserName = "u"; s.AccountPassword = ""; },
         &GlobalVariables::IsAccountSet, false},
        {"account complete", [](GlobalVariables& s) { s.UserName = "u"; s.AccountPassword = "p"; },
         &GlobalVariables::IsAccountSet, true},
        {"level 0 no password", [](GlobalVariables& s) { s.EncryptionLevel = 0; s.EncryptionPassword = ""; },
         &GlobalVariables::IsEncryptionSet, true},
        {"level 2 no password", [](GlobalVariables& s) { s.EncryptionLevel = 2; s.EncryptionPassword = ""; },
         &GlobalVariables::IsEncryptionSet, false},
        {"level 1 password", [](GlobalVariables& s) { s.EncryptionLevel = 1; s.EncryptionPassword = "p"; },
         &GlobalVariables::IsEncryptionSet, true},
        {"recovery level -1",
         [](GlobalVariables& s) { s.RecoveryEncryptionLevel = -1; s.RecoveryEncryptionPassword = ""; },
         &GlobalVariables::IsRecoveryEncryptionSet, true},
        {"recovery level 2",
         [](GlobalVariables& s) { s.RecoveryEncryptionLevel = 2; s.RecoveryEncryptionPassword = ""; },
         &GlobalVariables::IsRecoveryEncryptionSet, false},
        {"backup profile", [](GlobalVariables& s) { s.CurrentProfile = "w"; }, &GlobalVariables::IsBackupProfileSet,
         true},
        {"no recovery profile", [](GlobalVariables& s) { s.RecoveryProfile = ""; },
         &GlobalVariables::IsRecoveryProfileSet, false},
        {"files chosen", [](GlobalVariables& s) { s.RecoveryFilesChosen = true; },
         &GlobalVariables::AreRecoveryFilesSet, true},
    };
    for (const Case& c : cases) {
        c.Set(g);
        // Calls the row's check through its member-function pointer on the shared object.
        EXPECT_EQ((g.*c.Check)(), c.Expected) << c.Label;
    }
}
