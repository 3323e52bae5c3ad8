// The texts of the FTP dialogue, listings and firewall requests, checked
// against byte layouts written out by hand from the protocol descriptions.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/net/NetCore.h"
#include "platform/net/NetFirewall.h"
#include "platform/net/NetFtpProtocol.h"
#include "platform/net/NetListParser.h"

namespace {

uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    uint32_t v;
    memcpy(&v, bytes, 4);
    return v;
}

TEST(NetTexts, RepliesSingleAndMultiLine) {
    struct Case {
        std::vector<std::string> lines;
        int code;
        size_t linesUsed;  // lines fed when the reply completes
    } cases[] = {
        {{"220 ready"}, 220, 1},
        {{"230"}, 230, 1},
        {{"211-Features:", " MDTM", "211 End"}, 211, 3},
        // A line with another code inside a multi-line reply does not end it.
        {{"220-Welcome", "230 not the end", "", "220 done"}, 220, 4},
        // "220-" again does not end it either.
        {{"220-a", "220-b", "220 c"}, 220, 3},
    };
    for (const Case& c : cases) {
        TFtpReplyAssembler a;
        size_t used = 0;
        for (const std::string& l : c.lines) {
            ASSERT_TRUE(a.Feed(l)) << l;
            ++used;
            if (a.Complete()) break;
        }
        EXPECT_TRUE(a.Complete()) << c.lines[0];
        EXPECT_EQ(a.Reply().Code, c.code) << c.lines[0];
        EXPECT_EQ(used, c.linesUsed) << c.lines[0];
    }
    for (const char* bad : {"hello", "22 short", "2200 long", ""}) {
        TFtpReplyAssembler a;
        EXPECT_FALSE(a.Feed(bad)) << bad;
    }
}

TEST(NetTexts, PasvRepliesAndPortArguments) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t ip;
        uint16_t port;
    } cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,195,80).", true, Ip(127, 0, 0, 1), 50000},
        {"227 Entering Passive Mode (10,1,2,3,0,21)", true, Ip(10, 1, 2, 3), 21},
        {"227 =192,168,1,9,4,1", true, Ip(192, 168, 1, 9), 1025},
        {"227 Entering Passive Mode (127,0,0,300,1,1).", false, 0, 0},
        {"227 Entering Passive Mode (127,0,0,1).", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t ip = 0;
        uint16_t port = 0;
        EXPECT_EQ(ParsePasvReply(c.text, ip, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ip, c.ip) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
    EXPECT_EQ(FormatPortArgument(Ip(127, 0, 7, 1), 50000), "127,0,7,1,195,80");
    EXPECT_EQ(FormatPortArgument(Ip(10, 0, 0, 2), 255), "10,0,0,2,0,255");
}

TEST(NetTexts, SizeRepliesGiveTheirByteCount) {
    const struct {
        int32_t code;
        const char* text;
        bool ok;
        int64_t size;
    } cases[] = {
        {213, "213 241", true, 241},
        {213, "213 0", true, 0},
        {213, "213 4294967296", true, 4294967296LL},   // beyond 32 bits
        {213, "213 12 bytes", false, 0},               // not a plain count
        {213, "213 ", false, 0},
        {213, "213-241", false, 0},
        {550, "550 SIZE not allowed in ASCII mode.", false, 0},
        {213, "213 1234567890123456789", false, 0},    // would overflow
    };
    for (const auto& c : cases) {
        int64_t size = -1;
        EXPECT_EQ(ParseSizeReply(TFtpReply{c.code, c.text}, size), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
}

TEST(NetTexts, WirePathsUseSlashes) {
    EXPECT_EQ(ToWirePath("Profile\\2020 tag"), "Profile/2020 tag");
    EXPECT_EQ(ToWirePath("a\\b\\c.bup"), "a/b/c.bup");
    EXPECT_EQ(ToWirePath("plain"), "plain");
}

TEST(NetTexts, ErrorTextsAlwaysStartWithThreeDigits) {
    EXPECT_EQ(NetErrorText(141, "refused"), "141: refused");
    EXPECT_EQ(NetErrorText(7, "x"), "199: x");
    EXPECT_EQ(NetErrorText(12345, "x"), "999: x");
    EXPECT_EQ(ENetCore(550, "No such file").what(), std::string("550: No such file"));
    EXPECT_TRUE(HasLineBreakOrNul("a\rb"));
    EXPECT_TRUE(HasLineBreakOrNul("a\nb"));
    EXPECT_TRUE(HasLineBreakOrNul(std::string("a\0b", 3)));
    EXPECT_FALSE(HasLineBreakOrNul("CWD my profile"));
    EXPECT_EQ(HideSecret("530 bad pw s3cret for s3cret", "s3cret"), "530 bad pw *** for ***");
    EXPECT_EQ(HideSecret("530 x", ""), "530 x");
}

double Day(int y, int m, int d) {
    // 1899-12-30 is day 0; 2020-01-05 is day 43835 (checked against a calendar).
    static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    auto leap = [](int yy) { return (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0; };
    int days = 0;
    for (int yy = 1900; yy < y; ++yy) days += leap(yy) ? 366 : 365;
    days += cum[m - 1] + (m > 2 && leap(y)) + d - 1;
    return days + 2;
}

TEST(NetTexts, ListingLines) {
    ASSERT_EQ(Day(2020, 1, 5), 43835);
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        bool dir;
        int64_t size;
        double time;
    } cases[] = {
        {"drwxr-xr-x   2 owner    group        4096 Jan 05 12:00 Profile", true, "Profile", true, 4096,
         Day(2020, 1, 5) + 0.5},
        {"-rw-r--r--   1 owner    group     1234567 Mar  9  2019 name with  blanks.bin", true,
         "name with  blanks.bin", false, 1234567, Day(2019, 3, 9)},
        {"-rw-------    1 0        0               5 Feb 28 23:59 a", true, "a", false, 5,
         Day(2020, 2, 28) + 1439 / 1440.0},
        // No group column.
        {"-rw-r--r-- 1 owner 77 Jan 1 2018 x.bup", true, "x.bup", false, 77, Day(2018, 1, 1)},
        // A month well after the current one lies in the previous year.
        {"-rw-r--r-- 1 o g 1 Dec 24 08:30 old", true, "old", false, 1, Day(2019, 12, 24) + 510 / 1440.0},
        {"lrwxrwxrwx 1 o g 4 Jan 05 12:00 link -> target", true, "link", false, 4, Day(2020, 1, 5) + 0.5},
        {"drwxr-xr-x 2 o g 4096 Jan 05 12:00 .", true, ".", true, 4096, Day(2020, 1, 5) + 0.5},
        {"drwxr-xr-x 2 o g 4096 Jan 05 12:00 ..", true, "..", true, 4096, Day(2020, 1, 5) + 0.5},
        {"01-05-20  12:00PM       <DIR>          Folder Name", true, "Folder Name", true, 0, Day(2020, 1, 5) + 0.5},
        {"03-09-2019  09:15AM             1234 file name.zip", true, "file name.zip", false, 1234,
         Day(2019, 3, 9) + 555 / 1440.0},
        {"12-31-99  12:00AM                0 midnight", true, "midnight", false, 0, Day(1999, 12, 31)},
        {"total 12", false, "", false, 0, 0},
        {"", false, "", false, 0, 0},
        {"garbage line", false, "", false, 0, 0},
    };
    for (const Case& c : cases) {
        TNetDirEntry e;
        ASSERT_EQ(ParseListLine(c.line, e, 2020, 1), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(e.Name, c.name) << c.line;
        EXPECT_EQ(e.IsDir, c.dir) << c.line;
        EXPECT_EQ(e.Size, c.size) << c.line;
        EXPECT_NEAR(e.Time, c.time, 1e-6) << c.line;
    }
}

TEST(NetTexts, FirewallRequests) {
    TFirewallTarget byIp{"127.0.0.9", Ip(127, 0, 0, 9), 21};
    TFirewallTarget byName{"ftp.example", 0, 21};
    struct Case {
        const char* what;
        std::string got;
        std::string want;
    } cases[] = {
        {"socks4 connect", Socks4Request(1, byIp, "bob"), std::string("\x04\x01\x00\x15\x7f\x00\x00\x09" "bob\0", 12)},
        {"socks4 bind", Socks4Request(2, byIp, ""), std::string("\x04\x02\x00\x15\x7f\x00\x00\x09\0", 9)},
        {"socks4a name", Socks4Request(1, byName, "u"),
         std::string("\x04\x01\x00\x15\x00\x00\x00\x01u\0ftp.example\0", 22)},
        {"socks5 greeting", Socks5Greeting(false), std::string("\x05\x01\x00", 3)},
        {"socks5 greeting pw", Socks5Greeting(true), std::string("\x05\x02\x00\x02", 4)},
        {"socks5 auth", Socks5PasswordRequest("ann", "pw"), std::string("\x01\x03" "ann\x02pw", 8)},
        {"socks5 connect ip", Socks5Request(1, byIp), std::string("\x05\x01\x00\x01\x7f\x00\x00\x09\x00\x15", 10)},
        {"socks5 bind name", Socks5Request(2, byName), std::string("\x05\x02\x00\x03\x0b" "ftp.example\x00\x15", 18)},
        {"http", HttpConnectRequest(byIp, "Aladdin", "open sesame"),
         "CONNECT 127.0.0.9:21 HTTP/1.0\r\nHost: 127.0.0.9:21\r\n"
         "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
        {"http no auth", HttpConnectRequest(byName, "", ""),
         "CONNECT ftp.example:21 HTTP/1.0\r\nHost: ftp.example:21\r\n\r\n"},
        {"base64 one", Base64Encode("a"), "YQ=="},
        {"base64 two", Base64Encode("ab"), "YWI="},
        {"base64 three", Base64Encode("abc"), "YWJj"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(HttpStatusOf("HTTP/1.0 200 Connection established\r\n\r\n"), 200);
    EXPECT_EQ(HttpStatusOf("HTTP/1.1 407 Proxy Authentication Required\r\n"), 407);
    EXPECT_EQ(HttpStatusOf("SSH-2.0"), 0);
}

}  // namespace
