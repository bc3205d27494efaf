#pragma once
// One exchange with a WireGuard engine's UAPI socket: "set=1" with a text,
// answered by its errno, or "get=1", answered by the configuration text.
//
// Thread rule: free functions; each call opens its own connection.
#include <cstdint>
#include <string>
#include <string_view>

namespace lumvale::standin {

// The errno the engine answered (0 when applied). Throws std::runtime_error
// when the socket cannot be reached or the answer is unreadable.
int uapiSet(const std::string& socketPath, std::string_view setText);
// The get text up to and including its "errno=" line.
std::string uapiGet(const std::string& socketPath);
// The number after "key=" in a get text (its first peer's, for a peer's key); 0 when absent.
std::int64_t uapiNumber(const std::string& getText, const std::string& key);
// Whether something accepts connections on `socketPath`.
bool uapiListening(const std::string& socketPath);

}  // namespace lumvale::standin
