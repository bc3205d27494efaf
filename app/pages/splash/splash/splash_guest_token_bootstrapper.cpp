/*
 * Gets a guest token into storage, asking the server only when the stored one is blank. Each pass
 * of the loop in ensureUntil works out the time left from the same deadline, so a second try gets
 * the remainder and not a fresh allowance. There are at most two passes, since only a first
 * refusal of the client key leads to another.
 */
#include "app/pages/splash/splash/splash_guest_token_bootstrapper.h"

#include "app/pages/splash/splash/splash_startup_coordinator.h"
#include "app/network/servers/network/sdwan/sdwan_guest_session.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

namespace lumvale {

namespace {

// The payload's "token" as text, trimmed; "" when there is none.
std::string tokenOf(const std::optional<base::Json>& payload) {
    if (!payload || !payload->is_object() || !payload->contains("token")) return "";
    const base::Json& token = (*payload)["token"];
    if (token.is_null()) return "";
    // A token that is not a string is taken as its JSON text, so the number 42 becomes "42".
    return text_util::trimmed(token.is_string() ? token.get<std::string>() : token.dump());
}

}  // namespace

SplashGuestTokenBootstrapper::SplashGuestTokenBootstrapper(ReadStoredToken readStoredToken, FetchToken fetchToken,
                                                           StoreToken storeToken, DropClientKey dropClientKey,
                                                           base::Clock& clock)
    : _readStoredToken(std::move(readStoredToken)),
      _fetchToken(std::move(fetchToken)),
      _storeToken(std::move(storeToken)),
      _dropClientKey(std::move(dropClientKey)),
      _clock(clock) {}

base::Future<bool> SplashGuestTokenBootstrapper::ensureUntil(base::Clock::MonotonicTime deadline,
                                                             HttpCancelToken cancelToken) {
    if (!text_util::trimmed(_readStoredToken().value_or("")).empty()) co_return true;
    bool droppedClientKey = false;
    try {
        while (!cancelToken.isCancelled()) {
            const std::optional<SplashTimeLeft> left = splashTimeLeft(deadline, _clock.monotonicNow());
            if (!left) break;
            // The request gets its own timeout, and the wait for it is bounded separately. When
            // that wait runs out, the exception lands in the catch below and gives false.
            const base::Future<BaseResponse<base::Json>> reply =
                base::timeout(_fetchToken(left->requestTimeoutMs, cancelToken), left->wait, _clock);
            const BaseResponse<base::Json> response = co_await reply;
            const std::string token = tokenOf(response.data);
            // HTTP 200 alone is not enough: the body's code must be 0 and the token non-blank.
            if (response.response && response.response->statusCode == 200 && response.code == 0 && !token.empty()) {
                const base::Future<void> stored = _storeToken(token);
                co_await stored;
                co_return true;
            }
            if (droppedClientKey || response.code != kUnknownClientCode) co_return false;
            // The control plane no longer accepts the client key: a new one is made on the next request.
            const base::Future<void> dropped = _dropClientKey();
            // Waited for so that the next pass does not send its request while the refused key is
            // still being dropped.
            co_await dropped;
            droppedClientKey = true;
        }
    } catch (...) {
        co_return false;
    }
    co_return false;
}

}  // namespace lumvale
