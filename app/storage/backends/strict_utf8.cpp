/*
 * Decodes one UTF-8 sequence at a time and accepts a text only if every sequence passes. The lead
 * byte fixes the size and the smallest value allowed, and the final range check rejects what the
 * bit patterns alone let through.
 */
#include "app/storage/backends/strict_utf8.h"

namespace lumvale {

std::optional<char32_t> decodeStrictUtf8At(std::string_view bytes, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t size = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) { size = 2; value = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { size = 3; value = lead & 0x0F; minimum = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { size = 4; value = lead & 0x07; minimum = 0x10000; }
    else return std::nullopt;
    if (bytes.size() - at < size) return std::nullopt;
    for (std::size_t k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // E0 80 80 gives 0, below 0x800; ED A0 80 gives 0xD800, a surrogate.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    length = size;
    return value;
}

bool isStrictUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = 1;
        if (!decodeStrictUtf8At(bytes, i, length)) return false;
        i += length;
    }
    return true;
}

}  // namespace lumvale
