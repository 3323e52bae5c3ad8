/*
 * Installs a message hook that lets modal forms run but reports any other box or dialog as a
 * failed test on stdout and stderr, then ends the process with exit code 4.
 */
#include "UnexpectedBoxes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

namespace guitest {

void RefuseUnexpectedBoxes() {
    SetMessageHook([](const TMessageRequest& r) -> int32_t {
        if (r.Kind == TMessageRequest::mkForm) return mrNone;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Outside a running test, the report names "no test".
        const String where = test ? String(test->test_suite_name()) + "." + test->name() : String("no test");
        const char* kind = r.Kind == TMessageRequest::mkOpenDialog ? "file dialog" : "message box";
        // Both streams: a driver may keep only one of them.
        for (FILE* out : {stdout, stderr}) {
            std::fprintf(out, "[  FAILED  ] %s: unexpected %s \"%s\": %s\n", where.c_str(), kind, r.Caption.c_str(),
                         r.Text.c_str());
            std::fflush(out);
        }
        ExitProcess(4);
    });
}

}  // namespace guitest
