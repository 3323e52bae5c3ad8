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
