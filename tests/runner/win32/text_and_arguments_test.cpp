/*
 * Pins down how UTF-16 text becomes UTF-8 and how a command line becomes a list of arguments, with
 * malformed text turning into an empty string in both.
 */
#include "runner/win32/entry_arguments.h"
#include "runner/win32/utf8.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace runner::win32 {
namespace {

TEST(WideToUtf8Test, ConvertsStrictlyAndGivesNothingForInvalidText) {
    const struct {
        const wchar_t* text;
        std::string utf8;
    } cases[] = {
        {L"lumvale", "lumvale"},
        {L"\u00FCn\u00EF", "\xC3\xBCn\xC3\xAF"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {L"a\xD800" L"b", ""},               // lone high surrogate
        {L"\xDC00", ""},                     // lone low surrogate
        {L"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WideToUtf8(c.text), c.utf8);
}

TEST(EntryArgumentsTest, SplitsByTheShellsRulesWithoutTheProgramPath) {
    const struct {
        const wchar_t* commandLine;
        std::vector<std::string> arguments;
    } cases[] = {
        {L"lumvale.exe", {}},
        {L"C:\\lumvale\\lumvale.exe --first \"two words\" \"\" -reverse", {"--first", "two words", "", "-reverse"}},
        {L"\"C:\\Program Files\\Lumvale\\lumvale.exe\" x", {"x"}},
        {L"lumvale.exe a\\\"b \\\\\"c d\"", {"a\"b", "\\c d"}},
        {L"lumvale.exe \xD800 after", {"", "after"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitEntryArguments(c.commandLine), c.arguments) << WideToUtf8(c.commandLine);
}

TEST(EntryArgumentsTest, ThisProcessesArgumentsAreItsCommandLineAfterTheProgram) {
    std::vector<std::string> expected;
    // Starts at 1 to skip the program; the C runtime's own split serves as the reference.
    for (int i = 1; i < __argc; ++i) expected.push_back(WideToUtf8(__wargv[i]));
    EXPECT_EQ(CollectEntryArguments(), expected);
}

}  // namespace
}  // namespace runner::win32
