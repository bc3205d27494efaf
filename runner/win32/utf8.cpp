/*
 * Converts UTF-16 to UTF-8 with two WideCharToMultiByte calls, one to measure and one to fill.
 */
#include "runner/win32/utf8.h"

#include <windows.h>

#include <climits>

namespace runner::win32 {

std::string WideToUtf8(const wchar_t* text) {
    if (text == nullptr) return {};
    return WideToUtf8(std::wstring_view(text));
}

std::string WideToUtf8(std::wstring_view text) {
    // The API takes an int length and rejects zero, so both cases leave here.
    if (text.empty() || text.size() > INT_MAX) return {};
    const int length = static_cast<int>(text.size());
    // With an explicit length no terminating zero is counted, so size is exactly the string's
    // length.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr,
                                         nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), size, nullptr,
                            nullptr) != size) {
        return {};
    }
    return utf8;
}

}  // namespace runner::win32
