#pragma once
#include <string>
#include <string_view>

namespace runner::win32 {

// Strict conversion: text that is not valid UTF-16 (a lone surrogate) gives
// "", as do a null and an empty input.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace runner::win32
