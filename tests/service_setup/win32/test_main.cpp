// GoogleTest main of the setup tool's Windows tests: a Failure of the tool
// that escapes a test shows its text and the place that raised it.
#include "service_setup/win32/failure.h"
#include "service_setup/win32/text.h"
#include "tests/win32/windows_tests.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

namespace lumvale::service_setup::testing {
namespace {

using ::testing::TestCase;
using ::testing::TestInfo;
using ::testing::TestPartResult;
using ::testing::TestSuite;
using ::testing::UnitTest;

// GoogleTest's own printer, save for one result: GoogleTest describes only a
// std::exception that escapes a test (its body, fixture, SetUp or TearDown)
// and calls any other an "Unknown C++ exception"; when that exception is a
// Failure, the result names the Failure's text instead, at the file and line
// that raised it and with the function. GoogleTest reports that result from
// within the handler that caught the exception, so it is the exception at
// hand.
// Thread rule: GoogleTest's. Not promised: the result of an exception of
// another type keeps GoogleTest's words.
class EscapedFailurePrinter final : public ::testing::TestEventListener {
public:
    explicit EscapedFailurePrinter(::testing::TestEventListener* printer) : _printer(printer) {}

    void OnTestPartResult(const TestPartResult& result) override {
        const std::string unknown = "Unknown C++ exception";
        const std::exception_ptr escaped = std::current_exception();
        if (escaped && result.failed() && std::string(result.message()).rfind(unknown, 0) == 0) {
            try {
                std::rethrow_exception(escaped);
            } catch (const Failure& failure) {
                const std::source_location& place = failure.raisedAt();
                const std::string message = "Failure \"" + Utf8FromWide(failure.message()) + "\", raised in " +
                                            place.function_name() + "," +
                                            std::string(result.message()).substr(unknown.size());
                _printer->OnTestPartResult(TestPartResult(result.type(), place.file_name(),
                                                          static_cast<int>(place.line()), message.c_str()));
                return;
            } catch (...) {
            }
        }
        _printer->OnTestPartResult(result);
    }

    void OnTestProgramStart(const UnitTest& test) override { _printer->OnTestProgramStart(test); }
    void OnTestIterationStart(const UnitTest& test, int iteration) override {
        _printer->OnTestIterationStart(test, iteration);
    }
    void OnEnvironmentsSetUpStart(const UnitTest& test) override { _printer->OnEnvironmentsSetUpStart(test); }
    void OnEnvironmentsSetUpEnd(const UnitTest& test) override { _printer->OnEnvironmentsSetUpEnd(test); }
    void OnTestSuiteStart(const TestSuite& suite) override { _printer->OnTestSuiteStart(suite); }
    void OnTestCaseStart(const TestCase& suite) override { _printer->OnTestCaseStart(suite); }
    void OnTestStart(const TestInfo& test) override { _printer->OnTestStart(test); }
    void OnTestDisabled(const TestInfo& test) override { _printer->OnTestDisabled(test); }
    void OnTestEnd(const TestInfo& test) override { _printer->OnTestEnd(test); }
    void OnTestSuiteEnd(const TestSuite& suite) override { _printer->OnTestSuiteEnd(suite); }
    void OnTestCaseEnd(const TestCase& suite) override { _printer->OnTestCaseEnd(suite); }
    void OnEnvironmentsTearDownStart(const UnitTest& test) override { _printer->OnEnvironmentsTearDownStart(test); }
    void OnEnvironmentsTearDownEnd(const UnitTest& test) override { _printer->OnEnvironmentsTearDownEnd(test); }
    void OnTestIterationEnd(const UnitTest& test, int iteration) override {
        _printer->OnTestIterationEnd(test, iteration);
    }
    void OnTestProgramEnd(const UnitTest& test) override { _printer->OnTestProgramEnd(test); }

private:
    std::unique_ptr<::testing::TestEventListener> _printer;
};

}  // namespace
}  // namespace lumvale::service_setup::testing

int wmain(int argc, wchar_t** argv) {
    lumvale::testing::InitWindowsTests(argc, argv);
    // After the flags: they may have chosen another printer.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new lumvale::service_setup::testing::EscapedFailurePrinter(
        listeners.Release(listeners.default_result_printer())));
    return RUN_ALL_TESTS();
}
