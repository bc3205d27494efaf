/*
 * Tests the path, text and error helpers of the service setup. Path helpers run as a table of
 * one-argument operations, each row giving a named test. The error tests catch the thrown Failure
 * and compare its message, whose form is the failed step, the code in brackets and the system's
 * text.
 */
#include "service_setup/win32/failure.h"
#include "service_setup/win32/paths.h"
#include "service_setup/win32/text.h"

#include "tests/service_setup/win32/test_folder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumvale::service_setup {
namespace {

struct PathCase {
    const char* name;
    // A plain function pointer with one argument, so that different helpers fit the same table.
    std::wstring (*operation)(const std::wstring&);
    std::wstring input;
    std::wstring expected;
    // Used by GoogleTest to show the row by name instead of dumping its bytes.
    friend void PrintTo(const PathCase& row, std::ostream* out) { *out << row.name; }
};

class PathHelperTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathHelperTest, GivesTheExpectedPath) {
    EXPECT_EQ(GetParam().operation(GetParam().input), GetParam().expected);
}

// Fixes the second argument of JoinPath so that it fits PathCase::operation.
std::wstring JoinWithLumvale(const std::wstring& base) { return JoinPath(base, L"Lumvale"); }

// Roots keep their backslash because C: alone means the current folder of that drive. The parent
// of a root is the root itself, and a share prefix counts as a root too. Row names become test
// names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathHelperTest,
    ::testing::Values(PathCase{"FullPathOfARootKeepsItsBackslash", GetFullPath, L"C:\\", L"C:\\"},
                      PathCase{"FullPathDropsATrailingBackslash", GetFullPath, L"C:\\Windows\\", L"C:\\Windows"},
                      PathCase{"FullPathTurnsSlashes", GetFullPath, L"C:/Program Files/Lumvale/", L"C:\\Program Files\\Lumvale"},
                      PathCase{"FullPathResolvesDots", GetFullPath, L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
                      PathCase{"ParentOfAFileInTheRootIsTheRoot", ParentPath, L"C:\\file", L"C:\\"},
                      PathCase{"ParentDropsTheLastElement", ParentPath, L"C:\\a\\b\\file.conf", L"C:\\a\\b"},
                      PathCase{"ParentOfTheRootIsTheRoot", ParentPath, L"C:\\", L"C:\\"},
                      PathCase{"ParentKeepsTheSharePrefix", ParentPath, L"\\\\server\\share\\x", L"\\\\server\\share\\"},
                      PathCase{"JoinAddsOneBackslash", JoinWithLumvale, L"C:\\ProgramData", L"C:\\ProgramData\\Lumvale"},
                      PathCase{"JoinOnARootAddsNone", JoinWithLumvale, L"C:\\", L"C:\\Lumvale"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextTest, OnlyAsciiCapitalsAreFolded) {
    EXPECT_EQ(ToLowerCase(L"\u00C0\u00C9 Program FILES Z"), L"\u00C0\u00C9 program files z");
    EXPECT_TRUE(EqualsIgnoringCase(L"C:\\PROGRAM Files", L"c:\\program files"));
    // Accented capitals are left alone, so these two differ although a language-aware comparison
    // would call them equal.
    EXPECT_FALSE(EqualsIgnoringCase(L"\u00C9", L"\u00E9"));
    EXPECT_FALSE(EqualsIgnoringCase(L"abc", L"abcd"));
}

TEST(TextTest, Utf8FromWideEncodes) {
    // The literal is split before e because a hex escape would otherwise take that letter as
    // another digit.
    EXPECT_EQ(Utf8FromWide(L"Stra\u00DFe \u4E2D"), "Stra\xC3\x9F" "e \xE4\xB8\xAD");
    EXPECT_EQ(Utf8FromWide(L""), "");
}

TEST(FailureTest, AWindowsErrorIsAppendedWithItsCodeAndTextWithoutLineBreak) {
    const std::wstring message = testing::Outcome([] { FailWithWin32Error(L"OpenSCManagerW failed", 5); });
    // Taken from the system rather than written out, since the text depends on the Windows
    // language.
    const std::wstring text = FormatWin32Error(5);
    EXPECT_EQ(message, L"OpenSCManagerW failed (5): " + text);
    ASSERT_FALSE(text.empty());
    // System messages end in a line break, which has to be cut off.
    EXPECT_NE(text.back(), L'\n');
    EXPECT_NE(text.back(), L'\r');
    EXPECT_EQ(text.find(L"Windows error"), std::wstring::npos);
}

TEST(FailureTest, ACodeWithoutSystemTextIsNamedByNumber) {
    // 0x3FFFFF01 is 1073741569 in decimal; with no system text for it, the number appears twice.
    EXPECT_EQ(testing::Outcome([] { FailWithWin32Error(L"GetAce failed", 0x3FFFFF01); }),
              L"GetAce failed (1073741569): Windows error 1073741569");
    EXPECT_EQ(testing::Outcome([] { Fail(L"Invalid command line."); }), L"Invalid command line.");
}

TEST(FailureTest, AFullPathThatCannotBeMadeNamesThePath) {
    // 40000 characters exceed the roughly 32767 that Windows allows in a path.
    const std::wstring tooLong(40000, L'a');
    try {
        GetFullPath(tooLong);
        FAIL() << "a path beyond the buffer was accepted";
    } catch (const Failure& failure) {
        // Compared up to the bracket only, which leaves the error code open.
        EXPECT_EQ(failure.message().rfind(L"GetFullPathNameW failed for " + tooLong + L" (", 0), 0u);
    }
}

}  // namespace
}  // namespace lumvale::service_setup
