#pragma once
// What the hub's page reads of the networks and asks of them, beside what its
// controller uses: the joined list, the session's network ids, the runtime warm-up and
// the change notifications. The application's owner adapts its network controller to it.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/network_session_state.h"
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// Thread rule: UI thread only.
class HubPageNetworkPort {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    virtual ~HubPageNetworkPort() = default;

    virtual const NetworkSessionState& sessionState() const = 0;
    // The session's active network, else the stored one.
    virtual std::optional<std::string> activeNetworkId() const = 0;
    // The target of a switch in progress, else the active network.
    virtual std::optional<std::string> selectedNetworkId() const = 0;
    // Whether the active network may be deleted now.
    virtual bool canRemoveCurrentNetwork() const = 0;
    // The name of the network the hub shows; none without one.
    virtual std::optional<std::string> selectedNetworkName() const = 0;
    virtual std::vector<NetworkConnectInfoM> localNetworks() const = 0;
    virtual bool hasSavedNetworks() const = 0;
    virtual base::Future<bool> refreshJoinedMemberships(bool force) = 0;
    // The joined list from the control plane, applied locally.
    virtual base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> loadJoinedMemberships(
        HttpCancelToken cancelToken) = 0;
    // True when renamed.
    virtual base::Future<bool> renameSavedNetwork(std::string networkId, std::string name) = 0;
    // Prepares the tunnel runtime ahead of the first connect.
    virtual base::Future<void> ensureRuntimeInitialized() = 0;
    // Called synchronously on every change of the networks or the session.
    virtual ListenerId addListener(Listener listener) = 0;
    virtual void removeListener(ListenerId id) = 0;
};

}  // namespace lumvale
