#pragma once
// Route lists of an access-mode change. A route text (a peer's or a
// connection's allowed IPs) is split at commas; each entry is trimmed, empty
// entries are dropped, and each entry is one address or address/prefix (a bare
// address gains /32, or /128 for IPv6). A canonical list holds each entry once,
// sorted ascending by character code.
//
// Pure functions: any thread. Route texts come from the control plane and end
// up as lines of text the tunnel engine executes, so `split` accepts nothing
// but addresses and prefixes.
#include "app/network/_models/net_config.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale::access_mode_routes {

// What to do with an entry that is not an IPv4 or IPv6 address or prefix:
// refuse the text (std::invalid_argument), or keep the entry as written, for
// comparisons that must see it but never write it.
enum class InvalidRoute { reject, keepAsWritten };

// The entries in the order written, duplicates kept.
std::vector<std::string> split(const std::optional<std::string>& text, InvalidRoute invalid = InvalidRoute::reject);

// Each route once, ascending by character code.
std::vector<std::string> canonical(std::vector<std::string> routes);

// The canonical routes of all the configuration's peers together; none without
// a peer list.
std::vector<std::string> ofConfig(const NetConfig& config, InvalidRoute invalid = InvalidRoute::reject);

// The routes joined by commas, as a peer's allowed IPs.
std::string joined(const std::vector<std::string>& routes);

}  // namespace lumvale::access_mode_routes
