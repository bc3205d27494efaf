// The process runner's Windows half under Wine, against a fake "powershell.exe"
// built beside this program.
#include "app/tool/process_runner.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace lumvale {
namespace {

std::wstring directoryOfThisProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/"));
}

class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t saved[32767];
        const DWORD length = GetEnvironmentVariableW(L"PATH", saved, 32767);
        _savedPath.assign(saved, length);
        SetEnvironmentVariableW(L"PATH", (directoryOfThisProgram() + L";" + _savedPath).c_str());
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        _argsFile = std::wstring(temp) + L"lumvale_fake_ps_args.txt";
        DeleteFileW(_argsFile.c_str());
        SetEnvironmentVariableW(L"FAKE_PS_ARGS", _argsFile.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"PATH", _savedPath.c_str());
        for (const wchar_t* name : {L"FAKE_PS_ARGS", L"FAKE_PS_STDOUT", L"FAKE_PS_STDERR", L"FAKE_PS_EXIT", L"FAKE_PS_HANG"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
        DeleteFileW(_argsFile.c_str());
    }

    std::string receivedArguments() const {
        std::ifstream file(std::filesystem::path(_argsFile), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::wstring _savedPath;
    std::wstring _argsFile;
};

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
    std::thread waiter([&] { output = process->wait(); });
    process->terminate();
    waiter.join();
    EXPECT_EQ(output.exitCode, -1);
}

}  // namespace
}  // namespace lumvale
