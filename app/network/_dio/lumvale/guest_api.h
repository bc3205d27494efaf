#pragma once
// The guest part of the control-plane API that both the transport and the guest
// services know: the bootstrap and access-code paths, the code of a rejected
// timestamp, and which rejected requests renew the guest token. The transport
// renews tokens below the services, so these live beside it rather than in them.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale::guest_api {

inline constexpr const char* kRegistrationPath = "/inc/m-lumvale/p/client/v1/create";
inline constexpr const char* kGuestTokenPath = "/inc/m-lumvale/p/client/v1/token";
inline constexpr const char* kAccessCodePath = "/inc/m-lumvale/p/dynamic-code/v1/access";
// The business code of a request timestamp the control plane rejects.
inline constexpr std::int64_t kInvalidTimestampCode = 50000007;

// The registration and guest-token paths (as the interceptor reads a path), which
// never renew a token of their own.
bool isGuestBootstrapPath(std::string_view path);
// -1002 or 10000002, not retried yet, and not a guest bootstrap path.
bool shouldRefreshGuestToken(bool alreadyRetried, std::string_view path, std::int64_t code);

// The info's `key` as text (a text as it is, another value as JSON), or none when
// the info is no object, lacks the key or holds null there.
std::optional<std::string> infoValueText(const std::optional<base::Json>& info, const char* key);

}  // namespace lumvale::guest_api
