#pragma once
// Refreshes the stored joined networks from the control plane before the splash's
// deadline: the server's list, merged over what is stored, replaces the stored list and
// the active network; an empty list clears the membership; anything else leaves the
// stored state as it was.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/pages/splash/splash/launch_decision.h"
#include "app/storage/stores/network_store.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <exception>
#include <functional>
#include <vector>

namespace lumvale {

// Thread rule: UI thread. It never fails: errors go to the error callback and give
// `fallback`. A failed write of the list or of the active network puts the previous list
// back. Not guaranteed: a request it stopped waiting for may still complete; its answer
// is dropped.
class SplashJoinedNetworkSyncer {
public:
    using FetchJoinedNetworks = std::function<base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>>(
        HttpCancelToken cancelToken, int timeoutMs)>;
    using OnError = std::function<void(std::exception_ptr error)>;

    static constexpr const char* kTimedOut = "Splash joined network sync timed out";
    static constexpr const char* kFailed = "Splash joined network sync failed";

    SplashJoinedNetworkSyncer(NetworkStore& store, FetchJoinedNetworks fetch, base::Clock& clock, OnError onError);

    base::Future<SplashJoinedNetworkSyncResult> syncUntil(base::Clock::MonotonicTime deadline,
                                                          HttpCancelToken cancelToken);

    // The server's networks in the server's order, each over a copy of the stored
    // network of the same trimmed id: the server's non-blank model and name, and its
    // enable status and join time where given, replace the copy's. Entries without an
    // id and repeated ids are skipped.
    static std::vector<NetworkConnectInfoM> mergeJoinedNetworks(const std::vector<NetworkConnectInfoM>& server,
                                                                const std::vector<NetworkConnectInfoM>& stored);

private:
    base::Future<SplashJoinedNetworkSyncResult> _saveMerged(std::vector<NetworkConnectInfoM> merged);

    NetworkStore& _networks;
    FetchJoinedNetworks _fetch;
    base::Clock& _clock;
    OnError _onError;
};

}  // namespace lumvale
