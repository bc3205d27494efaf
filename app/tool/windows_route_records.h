#pragma once
// What the path diagnostics' route script prints through PowerShell, reduced to what
// the tunnel log may hold: a few numbers and flags, short tokens, and hashes in place
// of addresses and names. Pure functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumvale {

// Letters, digits and underscores only, 1 to `maxLength` of them: safe to log and to
// place in a script.
bool isRouteToken(std::string_view text, std::size_t maxLength = std::string_view::npos);

// The first 40 route records of the script's JSON output (one record or an array of
// them; other values are dropped), each reduced to its safe fields and hashes, as JSON.
// Throws nlohmann::json::exception for text that is not JSON.
std::string sanitizeRouteRecords(std::string_view json);

}  // namespace lumvale
