// The process runner's Windows half under Wine, against a fake "powershell.exe"
// built beside this program.
#include "app/tool/process_runner.h"
#include "tests/app/tool/win32/fake_powershell_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace lumvale {
namespace {

using ProcessRunnerTest = test::FakePowerShellTest;

// The command holds quotes, spaces, a line break and backslashes at its end, which a Windows
// command line needs escaped with care. The empty last argument must arrive too, as "0:", and not
// vanish.
TEST_F(ProcessRunnerTest, PassesEveryArgumentWholeAndReadsOutputAndExitCode) {
    SetEnvironmentVariableW(L"FAKE_PS_STDOUT", L"WFP_STATE_FILE=C:\\t\\wfp.xml");
    SetEnvironmentVariableW(L"FAKE_PS_STDERR", L"netsh warned");
    SetEnvironmentVariableW(L"FAKE_PS_EXIT", L"3");
    const std::string command = "$terms = @('a''b', \"q\\\"\")\nWrite-Output 'x y' \\\\";
    auto process = RunningProcess::start("powershell", {"-NoProfile", "-Command", command, ""});
    const ProcessOutput output = process->wait();
    EXPECT_EQ(output.exitCode, 3);
    EXPECT_EQ(output.standardOutput, "WFP_STATE_FILE=C:\\t\\wfp.xml");
    EXPECT_EQ(output.standardError, "netsh warned");
    EXPECT_EQ(receivedArguments(),
              "10:-NoProfile\n8:-Command\n" + std::to_string(command.size()) + ":" + command + "\n0:\n");
}

TEST_F(ProcessRunnerTest, AMissingProgramFailsWithTheSystemsErrorNumber) {
    try {
        RunningProcess::start("lumvale-no-such-program", {});
        // Reached when start() throws nothing, which would otherwise let the test pass without a
        // check.
        ADD_FAILURE() << "the start did not fail";
    } catch (const ProcessException& error) {
        EXPECT_EQ(error.errorCode(), ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(ProcessRunnerTest, TerminateEndsAHungProcessWithExitMinusOne) {
    SetEnvironmentVariableW(L"FAKE_PS_HANG", L"1");
    SetEnvironmentVariableW(L"FAKE_PS_STDOUT", L"started");
    auto process = RunningProcess::start("powershell", {});
    ProcessOutput output;
    // wait() blocks for as long as the fake sleeps, so it runs on a thread of its own while this
    // one calls terminate(). That call may come before or after wait() has begun, and both must
    // end in -1. The output is read after join(), when the other thread no longer writes it.
    std::thread waiter([&] { output = process->wait(); });
    process->terminate();
    waiter.join();
    EXPECT_EQ(output.exitCode, -1);
}

}  // namespace
}  // namespace lumvale
