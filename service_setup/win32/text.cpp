/*
 * Folds and converts text one code unit at a time, without a locale: lower-casing and comparison
 * share one fold, so two texts that compare equal also lower-case to the same text.
 */
#include "service_setup/win32/text.h"

#include <windows.h>

namespace lumvale::service_setup {
namespace {

wchar_t FoldAsciiCapital(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

std::wstring ToLowerCase(std::wstring_view text) {
    std::wstring lowered(text);
    for (wchar_t& c : lowered) {
        c = FoldAsciiCapital(c);
    }
    return lowered;
}

bool EqualsIgnoringCase(std::wstring_view left, std::wstring_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        if (FoldAsciiCapital(left[i]) != FoldAsciiCapital(right[i])) {
            return false;
        }
    }
    return true;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // The first call only measures. Passing the length instead of -1 keeps a terminating zero out
    // of the count: L"é" gives 2, not 3.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace lumvale::service_setup
