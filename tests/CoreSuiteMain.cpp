// The entry of the window-less suites linked into one program (tests/CoreSuite.cmake).
// The framework's printer hands every failure and skip to OutputDebugString as well, which Wine
// implements by raising an exception and unwinding it; under the 32-bit emulation that unwind
// faults, and the program died at its first failed or skipped case. Here those results go to
// the output only, in the printer's own form; everything else is the printer's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "tests/support/UnexpectedBoxes.h"

namespace {

class ResultsToOutputOnly : public testing::TestEventListener {
public:
    explicit ResultsToOutputOnly(testing::TestEventListener* printer) : Printer(printer) {}
    ~ResultsToOutputOnly() override { delete Printer; }

    void OnTestPartResult(const testing::TestPartResult& r) override {
        if (r.type() == testing::TestPartResult::kSuccess) return;
        const char* kind = r.type() == testing::TestPartResult::kSkip ? "Skipped" : "Failure";
        if (r.file_name())
            std::printf("%s:%d: %s\n%s\n", r.file_name(), r.line_number(), kind, r.message());
        else
            std::printf("unknown file: %s\n%s\n", kind, r.message());
        std::fflush(stdout);
    }

    void OnTestProgramStart(const testing::UnitTest& u) override { Printer->OnTestProgramStart(u); }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override { Printer->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override { Printer->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { Printer->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const testing::TestSuite& s) override { Printer->OnTestSuiteStart(s); }
    void OnTestCaseStart(const testing::TestCase& s) override { Printer->OnTestCaseStart(s); }
    void OnTestStart(const testing::TestInfo& t) override { Printer->OnTestStart(t); }
    void OnTestDisabled(const testing::TestInfo& t) override { Printer->OnTestDisabled(t); }
    void OnTestEnd(const testing::TestInfo& t) override { Printer->OnTestEnd(t); }
    void OnTestSuiteEnd(const testing::TestSuite& s) override { Printer->OnTestSuiteEnd(s); }
    void OnTestCaseEnd(const testing::TestCase& s) override { Printer->OnTestCaseEnd(s); }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override { Printer->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override { Printer->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override { Printer->OnTestIterationEnd(u, i); }
    void OnTestProgramEnd(const testing::UnitTest& u) override { Printer->OnTestProgramEnd(u); }

private:
    testing::TestEventListener* Printer;
};

}  // namespace

int main(int argc, char** argv) {
    // A probe of an empty drive must never raise a system dialog in a test run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // Into a file the runtime buffers the output: a program that dies would lose its last lines.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    guitest::RefuseUnexpectedBoxes();
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new ResultsToOutputOnly(listeners.Release(listeners.default_result_printer())));
    return RUN_ALL_TESTS();
}
