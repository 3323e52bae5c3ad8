#include <gtest/gtest.h>

#include "sessions/VersionTag.h"

TEST(VersionTag, OnlyFourteenDigitsAndAnIndexPass) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"200305170904070", true},
        {"2003051709040710", true},
        {"20030517090407123456789", true},
        {"200305170904070.zip", false},          // nothing after the index
        {"20030517090407", false},               // no index
        {"2003051709040701", false},             // leading zero in the index
        {"20030517090407-1", false},
        {"2003051709040a1", false},
        {"..\\..\\windows\\x", false},
        {"C:20030517090407", false},
        {"", false},
        {"200305170904071234567890", false},     // index of ten digits
        {"Dtmp.zip", false},
        {"sProfName.bup", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsVersionTag(c.name), c.valid) << c.name;
}

// Which of two versions of one file was backed up later: the date-time first, then the file's
// index in its run, read as a number.
TEST(VersionTag, NewerVersions) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"200305170904080", "200305170904070", true},
        {"200305170904070", "200305170904080", false},
        {"200305180000000", "2003051723595999", true},     // a later day beats any index
        {"2003051709040710", "200305170904079", true},     // index 10 after index 9
        {"200305170904079", "2003051709040710", false},
        {"200305170904072", "200305170904071", true},
        {"200305170904070", "200305170904070", false},     // the same version
    };
    for (const Case& c : cases) EXPECT_EQ(IsNewerVersion(c.a, c.b), c.newer) << c.a << " " << c.b;
}
