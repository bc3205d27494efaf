#pragma once
// How the network store reads the ids and names that callers give it.
#include <optional>
#include <string>

namespace lumvale {

namespace network_identity {

// Trimmed of white space at both ends; an empty result counts as none.
std::optional<std::string> normalized(const std::optional<std::string>& text);

// A device id as it appears in a cache key: only its letters A-Z, a-z and
// digits 0-9, upper-cased (empty when it has none).
std::string deviceKeyPart(const std::string& deviceId);

}  // namespace network_identity

}  // namespace lumvale
