#pragma once
// The canonical form of a peer endpoint, used wherever endpoints are compared
// and wherever one is written into UAPI text.
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// "host:port" or "[IPv6]:port": trimmed, the host lower-cased, an IPv6 host in
// its compressed form from the address bytes, the port kept as written. None
// for anything malformed. Because the result is written into UAPI text, which
// the engine executes line by line, a host holding a control character, a
// blank or "=" gives none, and the port must be decimal 1 to 65535 (no sign,
// no "0x"). Never fails.
std::optional<std::string> normalizeP2PEndpoint(std::optional<std::string_view> endpoint);

}  // namespace lumvale
