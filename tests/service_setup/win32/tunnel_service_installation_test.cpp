/*
 * Checks how ParseServiceBinaryPath takes a service's command line apart into a program path and a
 * configuration path, or refuses it. The table's rows run as separate tests.
 */
#include "service_setup/win32/tunnel_service_installation.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumvale::service_setup {
namespace {

struct BinaryPathCase {
    const char* name;
    std::wstring binaryPath;
    bool matches;
    // Rows with `matches` false leave both paths empty, as they are compared only after a
    // successful parse.
    std::wstring programPath;
    std::wstring configPath;
    friend void PrintTo(const BinaryPathCase& row, std::ostream* out) { *out << row.name; }
};

class ParseServiceBinaryPathTest : public ::testing::TestWithParam<BinaryPathCase> {};

TEST_P(ParseServiceBinaryPathTest, SplitsOnlyTheExpectedShape) {
    const std::optional<ServiceBinaryPaths> parsed = ParseServiceBinaryPath(GetParam().binaryPath);
    ASSERT_EQ(parsed.has_value(), GetParam().matches);
    if (parsed) {
        EXPECT_EQ(parsed->programPath, GetParam().programPath);
        EXPECT_EQ(parsed->configPath, GetParam().configPath);
    }
}

// The separator counts with both its quotes. In EmptyConfiguration its last quote ends the string,
// so the configuration is empty yet accepted. OnlyTheSeparator is refused: its first quote cannot
// both open and close the program path.
INSTANTIATE_TEST_SUITE_P(
    BinaryPaths, ParseServiceBinaryPathTest,
    ::testing::Values(
        BinaryPathCase{"Expected", L"\"C:\\P\\w.exe\" /tunnelservice \"C:\\c\\L.conf\"", true, L"C:\\P\\w.exe",
                       L"C:\\c\\L.conf"},
        BinaryPathCase{"EmptyConfiguration", L"\"C:\\P\\w.exe\" /tunnelservice \"", true, L"C:\\P\\w.exe", L""},
        BinaryPathCase{"FirstSeparatorSplits", L"\"a\" /tunnelservice \"b\" /tunnelservice \"c\"", true, L"a",
                       L"b\" /tunnelservice \"c"},
        BinaryPathCase{"Unquoted", L"C:\\P\\w.exe /tunnelservice C:\\c\\L.conf", false, L"", L""},
        BinaryPathCase{"NoSeparator", L"\"C:\\P\\w.exe\" /service \"C:\\c\\L.conf\"", false, L"", L""},
        BinaryPathCase{"OnlyTheSeparator", L"\" /tunnelservice \"", false, L"", L""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale::service_setup
