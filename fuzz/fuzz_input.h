#pragma once
// Shared ways of reading a fuzzer's input.
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz_input {

// An input whose first byte picks a variant of the run and whose rest is the data.
struct Led {
    std::uint8_t lead;
    std::string_view rest;
    // The lead byte as a status or exit code: `whenEven` for an even byte, else the byte.
    int codeOr(int whenEven) const { return lead % 2 == 0 ? whenEven : lead; }
};

// None for an empty input.
inline std::optional<Led> led(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::nullopt;
    return Led{data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1)};
}

// Calls `check` with the input read as UTF-8 and then as UTF-16 (as much of it as
// makes whole units), as a text arrives from a file or from the system clipboard.
template <class Check>
void asTexts(const std::uint8_t* data, std::size_t size, Check check) {
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    // Copied so the UTF-16 units are aligned whatever the fuzzer's buffer is.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    check(QString::fromStdU16String(units));
}

}  // namespace fuzz_input
