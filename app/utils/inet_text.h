#pragma once
// The system's conversions between an IP address's text and its bytes. Each system
// declares them in its own headers, hence one file per system behind this one.
#include <array>
#include <cstdint>
#include <string>

namespace lumvale::inet_text {

// The 4 (IPv4) or 16 (IPv6) bytes of a literal of that family in `out`; false when
// `text` (NUL-terminated) is no such literal.
bool toBytes(bool ipv6, const char* text, std::array<std::uint8_t, 16>& out);

// The canonical text of the address held in the first 4 or 16 bytes.
std::string fromBytes(bool ipv6, const std::array<std::uint8_t, 16>& bytes);

}  // namespace lumvale::inet_text
