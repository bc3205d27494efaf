#pragma once
// Makes sure a guest token is stored before the splash's deadline: the stored one, or
// one fetched within the time left, with one more try after dropping a client key the
// control plane no longer accepts.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

// Thread rule: UI thread. It never fails: every error ends in false. Not guaranteed: a
// request it stopped waiting for may still complete; its answer is then dropped.
class SplashGuestTokenBootstrapper {
public:
    using ReadStoredToken = std::function<std::optional<std::string>()>;
    using FetchToken = std::function<base::Future<BaseResponse<base::Json>>(int timeoutMs, HttpCancelToken cancelToken)>;
    using StoreToken = std::function<base::Future<void>(std::string token)>;
    // Forgets the stored client key and the current one.
    using DropClientKey = std::function<base::Future<void>()>;

    SplashGuestTokenBootstrapper(ReadStoredToken readStoredToken, FetchToken fetchToken, StoreToken storeToken,
                                 DropClientKey dropClientKey, base::Clock& clock);

    // True when a guest token is stored at the end.
    base::Future<bool> ensureUntil(base::Clock::MonotonicTime deadline, HttpCancelToken cancelToken);

private:
    ReadStoredToken _readStoredToken;
    FetchToken _fetchToken;
    StoreToken _storeToken;
    DropClientKey _dropClientKey;
    base::Clock& _clock;
};

}  // namespace lumvale
