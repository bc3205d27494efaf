#pragma once
// The guest session of this installation: the client id the control plane gave
// it and the guest token, each made at most once at a time. Callers that find
// no id (or no token) while a creation runs share that creation's outcome.
#include "app/network/_dio/lumvale/base_response.h"
#include "base/async/future.h"
#include "base/json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumvale {

// The info's `key` as text (a text as it is, another value as JSON), or none when
// the info is no object, lacks the key or holds null there.
std::optional<std::string> infoValueText(const std::optional<base::Json>& info, const char* key);

class SdwanGuestSession {
public:
    using Response = BaseResponse<base::Json>;
    // The client id, or "" with the response that failed to give one.
    using ClientIdResult = std::pair<std::string, std::optional<Response>>;
    // The response that failed to give a token (none on success), and the token.
    using GuestTokenResult = std::pair<std::optional<Response>, std::string>;
    using Request = std::function<base::Future<Response>()>;
    using Save = std::function<base::Future<void>(std::string)>;

    // The client id in memory: "" when there is none.
    static const std::string& clientId();
    static void setClientId(std::string id);
    // Keeps the client id in memory and in the device store (none or "" forgets it).
    static base::Future<void> storeClientId(std::optional<std::string> id);
    // Keeps the guest token in the account store (none clears it). Without
    // registered storage there is nowhere to keep either.
    static base::Future<void> storeGuestToken(std::optional<std::string> token);

    static base::Future<ClientIdResult> ensureClientIdForNewToken(std::string cachedClientId, Request create,
                                                                  Save save);
    // A reply that succeeds without a token becomes the failure -999 "Guest token is missing".
    static base::Future<GuestTokenResult> ensureGuestTokenForRequest(std::optional<std::string> storedToken,
                                                                     Request fetch, Save save);

    // -1002 or 10000002, not retried yet, and not a guest bootstrap path.
    static bool shouldRefreshGuestToken(bool alreadyRetried, std::string_view path, std::int64_t code);
    // The registration and guest-token paths, which never renew a token of their own.
    static bool isGuestBootstrapPath(std::string_view path);
};

}  // namespace lumvale
