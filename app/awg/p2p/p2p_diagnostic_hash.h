#pragma once
// The redacted form of keys, endpoints, targets and session ids in log lines.
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// The first 12 lower-case hexadecimal digits of the SHA-256 of the text's UTF-8
// bytes; "none" for an absent or empty text. Never fails.
std::string p2pDiagnosticHash(std::optional<std::string_view> text);

}  // namespace lumvale
