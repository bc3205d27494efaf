// The route read's PowerShell run under Wine: the real program name and
// switches through CreateProcessW, against the fake "powershell.exe" that
// decodes the script with the system's own Base64 decoder.
#include "app/tool/encoded_power_shell.h"
#include "tests/app/tool/win32/fake_powershell_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace lumvale {
namespace {

using EncodedPowerShellTest = test::FakePowerShellTest;

// The child inherits this process's environment when it starts, so a test sets its FAKE_PS_
// variables before it calls this. wait() blocks until the child has ended, so the files it wrote
// can be read afterwards.
ProcessOutput run(const std::string& script) {
    return RunningProcess::start(kPowerShellProgram, encodedPowerShellArguments(script))->wait();
}

// Gives "none" when nothing is thrown, so an unexpected success shows up as a plain mismatch of
// codes.
std::string failureCode(const ProcessOutput& output) {
    try {
        powerShellOutputText(output);
    } catch (const WindowsRouteReadFailure& failure) {
        return failure.code();
    }
    return "none";
}

TEST_F(EncodedPowerShellTest, TheScriptArrivesWholeAndItsOutputIsRead) {
    SetEnvironmentVariableW(L"FAKE_PS_STDOUT", L"[{\"role\":\"dnsServer\",\"alias\":\"\u00C9thernet\"}]");
    // The euro sign is one UTF-16 code unit and the last character is a surrogate pair, so both
    // forms must survive the way there and back.
    const std::string script = "$targets = @(@{ role = 'apiCached0'; ip = '203.0.113.10' })\n"
                               "ConvertTo-Json -InputObject @($records) -Depth 3 -Compress # \xE2\x82\xAC \xF0\x9F\x98\x80\n";
    const ProcessOutput output = run(script);
    EXPECT_EQ(receivedScript(), script);
    const std::string encoded = encodePowerShellCommand(script);
    EXPECT_EQ(receivedArguments(), "10:-NoProfile\n15:-NonInteractive\n15:-EncodedCommand\n" +
                                       std::to_string(encoded.size()) + ":" + encoded + "\n");
    EXPECT_EQ(powerShellOutputText(output), "[{\"role\":\"dnsServer\",\"alias\":\"\xC3\x89thernet\"}]");
}

TEST_F(EncodedPowerShellTest, AnExitCodeOrOutputThatIsNotUtf8FailsWithItsCode) {
    SetEnvironmentVariableW(L"FAKE_PS_STDOUT", L"[]");
    SetEnvironmentVariableW(L"FAKE_PS_EXIT", L"1");
    EXPECT_EQ(failureCode(run("Get-Date")), "PROCESS_EXIT_1");
    SetEnvironmentVariableW(L"FAKE_PS_EXIT", L"0");
    // The fake prefers the hex bytes over FAKE_PS_STDOUT, which is still set. They are "[", the
    // invalid byte FF and "]". The exit code had to go back to 0 first, or it would decide the
    // failure again.
    SetEnvironmentVariableW(L"FAKE_PS_STDOUT_HEX", L"5bff5d");
    EXPECT_EQ(failureCode(run("Get-Date")), "OUTPUT_ENCODING");
}

}  // namespace
}  // namespace lumvale
