#pragma once
// Text helpers of the setup tool: lower-casing and comparison that fold only
// A to Z (no locale, so accented capitals stay as they are) and UTF-8 for the
// log and standard error. Thread rule: none needed (pure functions).
#include <string>
#include <string_view>

namespace lumvale::service_setup {

// A to Z become a to z; every other code unit stays unchanged.
std::wstring ToLowerCase(std::wstring_view text);

// Equal once A to Z are folded; every other character must match exactly.
bool EqualsIgnoringCase(std::wstring_view left, std::wstring_view right);

// The UTF-8 bytes of the text; empty for an empty or unconvertible text.
std::string Utf8FromWide(std::wstring_view text);

}  // namespace lumvale::service_setup
