/*
 * Fails unless the process runs with ANSI code page 1252 and OEM code page 437.
 */
#include <gtest/gtest.h>
#include <windows.h>

TEST(Platform, CodePagesAreFixedForTests) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
}
