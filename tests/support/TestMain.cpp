#include <gtest/gtest.h>
#include <windows.h>

#include "UnexpectedBoxes.h"

int main(int argc, char** argv) {
    // A probe of an empty drive must never raise a system dialog in a test run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    guitest::RefuseUnexpectedBoxes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
