/*
 * Checks how a program and its arguments are joined into one command line from which each argument
 * can be read back whole. Arguments that would not come back as one are refused with a Failure,
 * and the test puts its message in the same string as a successful result, so a single comparison
 * handles both.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/service_installer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumvale::service_setup {
namespace {

constexpr wchar_t kSid[] = L"S-1-5-21-7-8-9-1001";

struct CommandLineCase {
    const char* name;
    std::vector<std::wstring> arguments;
    std::wstring expected;  // empty: refused
    friend void PrintTo(const CommandLineCase& row, std::ostream* out) { *out << row.name; }
};

class ProcessCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ProcessCommandLineTest, QuotesEachArgumentOrRefusesOneThatWouldSplit) {
    const std::wstring program = L"C:\\Program Files\\Lumvale\\wireguard_svc.exe";
    std::wstring outcome;
    try {
        outcome = BuildProcessCommandLine(program, GetParam().arguments);
    } catch (const Failure& failure) {
        outcome = failure.message();
    }
    // The refusal is built from the last argument, so a refused row must put the offending one at
    // the end.
    EXPECT_EQ(outcome, GetParam().expected.empty()
                           ? L"Refusing unsafe process argument: " + GetParam().arguments.back()
                           : L"\"" + program + L"\" " + GetParam().expected);
}

// To the usual Windows argument parser a backslash before a quote escapes it. "C:\" would
// therefore never close, so that last backslash is doubled, while those inside a path stay single.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ProcessCommandLineTest,
    ::testing::Values(
        CommandLineCase{"OrdinaryPathsAsTheyAre",
                        {L"/installtunnelservice", L"C:\\Users\\jo\\AppData\\Local\\Lumvale\\conf\\LumvaleMain.conf", kSid},
                        L"\"/installtunnelservice\" \"C:\\Users\\jo\\AppData\\Local\\Lumvale\\conf\\LumvaleMain.conf\" "
                        L"\"S-1-5-21-7-8-9-1001\""},
        CommandLineCase{"BackslashesBeforeTheClosingQuoteAreDoubled", {L"C:\\"}, L"\"C:\\\\\""},
        CommandLineCase{"AQuoteIsRefused", {L"/installtunnelservice", L"C:\\x\" /y \"z"}, L""},
        CommandLineCase{"ALineBreakIsRefused", {L"C:\\a\nb"}, L""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale::service_setup
