/*
 * Checks how a script becomes the Base64 text of its UTF-16 code units, and how the result of a
 * finished process becomes either its text or a WindowsRouteReadFailure with a code. The argument
 * list is built on the same encoding as the parameterised cases. The output tests use
 * ProcessOutput values made by hand, so no process is started here.
 */
#include "app/tool/encoded_power_shell.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// The script is given as UTF-8 bytes. For example C3 A9 is the one code unit 00E9, sent as the
// bytes E9 00, which is "6QA=" in Base64.
struct EncodingCase {
    const char* name;
    std::string script;
    std::string base64;
};

class PowerShellEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(PowerShellEncoding, IsUtf16LowByteFirstInStandardBase64) {
    EXPECT_EQ(encodePowerShellCommand(GetParam().script), GetParam().base64);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PowerShellEncoding,
    ::testing::Values(EncodingCase{"Command", "Get-Date", "RwBlAHQALQBEAGEAdABlAA=="},
                      EncodingCase{"Empty", "", ""},
                      // One byte of padding: 2 code units are 4 bytes.
                      EncodingCase{"TwoUnits", "ab", "YQBiAA=="},
                      EncodingCase{"ThreeUnits", "abc", "YQBiAGMA"},
                      EncodingCase{"TwoByteCharacter", "\xC3\xA9", "6QA="},
                      // Above U+FFFF: a surrogate pair, each unit low byte first.
                      EncodingCase{"SurrogatePair", "\xF0\x9F\x98\x80", "PdgA3g=="},
                      // A malformed byte is sent as U+FFFD rather than dropped.
                      EncodingCase{"MalformedByte", "a\xFF", "YQD9/w=="}),
    [](const auto& info) { return info.param.name; });

TEST(PowerShellArguments, AreTheFixedSwitchesThenTheEncodedScript) {
    EXPECT_EQ(encodedPowerShellArguments("Get-Date"),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-EncodedCommand", "RwBlAHQALQBEAGEAdABlAA=="}));
}

// The first result is wrong in two ways, exit code 1 and the byte FF that UTF-8 does not allow,
// and the exit code decides. Text on standard error with exit code 0 is no failure.
TEST(PowerShellOutput, AnExitCodeOtherThanZeroWinsOverTheOutput) {
    try {
        powerShellOutputText(ProcessOutput{1, "\xFF", ""});
        ADD_FAILURE() << "no failure";
    } catch (const WindowsRouteReadFailure& failure) {
        EXPECT_EQ(failure.code(), "PROCESS_EXIT_1");
    }
    try {
        powerShellOutputText(ProcessOutput{0, "[]\xFF", ""});
        ADD_FAILURE() << "no failure";
    } catch (const WindowsRouteReadFailure& failure) {
        EXPECT_EQ(failure.code(), "OUTPUT_ENCODING");
    }
    EXPECT_EQ(powerShellOutputText(ProcessOutput{0, "[]", "warning"}), "[]");
}

}  // namespace
}  // namespace lumvale
