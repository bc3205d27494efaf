#pragma once
// What the hub's controller uses of its neighbours, each as a narrow interface that
// the application's owner hands it: the network session's facade, the connection
// tests' invalidation and the update check.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/network_session_result.h"
#include "app/network/session/network_session_state.h"
#include "app/storage/stores/access_mode_util.h"
#include "base/async/future.h"
#include "tunnel_plugin/vpn_stage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

// What the hub reads of the network session and asks of it. The application's
// network controller is it. Thread rule: UI thread only.
class HubNetworkPort {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    virtual ~HubNetworkPort() = default;

    virtual const NetworkSessionState& sessionState() const = 0;
    // The session's active network, else the stored one.
    virtual std::optional<std::string> activeNetworkId() const = 0;
    // The network being switched to while a switch runs, else the active one.
    virtual std::optional<std::string> selectedNetworkId() const = 0;
    virtual int joinedNetworkCount() const = 0;
    // The current network's connect information, if any.
    virtual std::optional<NetworkConnectInfoM> connectInfoM() const = 0;
    // The tunnel's stage is connected or reconnect, else the session's own record.
    virtual bool isVpnTransportUp() const = 0;
    // Whether the host has a network at all (not the tunnel).
    virtual bool isConnected() const = 0;
    // Whether the running session can change its access mode in place.
    virtual bool supportsCurrentAccessModeRouteReload() const = 0;

    // Starts following the host's connectivity once.
    virtual base::Future<void> initialize() = 0;
    // Reads the tunnel's stage into the session.
    virtual base::Future<std::optional<VpnStage>> refreshVpnStatus() = 0;
    virtual base::Future<bool> refreshJoinedMemberships(bool force = false) = 0;
    // The host's connectivity asked once more: true when online.
    virtual base::Future<bool> refreshConnectivity() = 0;

    // Joins the network of an access code and connects it.
    virtual base::Future<NetworkSessionResult> connectByAccessCode(std::string code) = 0;
    // Joins the network of an access code beside the running one, without connecting it.
    virtual base::Future<NetworkSessionResult> addNetworkByAccessCode(std::string code) = 0;
    // True when the session ended connected.
    virtual base::Future<bool> connectSavedNetwork(std::string networkId) = 0;
    virtual base::Future<bool> switchToNetwork(std::string networkId) = 0;
    virtual base::Future<void> disconnectCurrentNetwork(std::optional<std::string> networkId = std::nullopt) = 0;
    // Each true when done.
    virtual base::Future<bool> clearCurrentNetwork(std::string networkId) = 0;
    virtual base::Future<bool> clearCurrentNetworkLocalOnly(std::string networkId) = 0;
    virtual base::Future<bool> removeSavedNetwork(std::string networkId) = 0;
    // Why the current network went away: outOfData, serverStopped, removedOrStopped, or none.
    virtual base::Future<std::optional<NetworkFailureReason>> refreshDisconnectReason() = 0;
    // The purchase page of the active network's plan, if any.
    virtual base::Future<std::optional<std::string>> getPayUrl() = 0;
    // True only when the session ends connected with `mode` applied.
    virtual base::Future<bool> reloadAccessModeForCurrentNetwork(AccessMode mode) = 0;
    // Negotiates the direct path again while the tunnel runs over the relay; true when it ran.
    virtual base::Future<bool> retryP2pForCurrentRelay() = 0;

    // Listeners of the session's and of the shared network state's changes, called synchronously.
    virtual ListenerId addSessionListener(Listener listener) = 0;
    virtual void removeSessionListener(ListenerId id) = 0;
    virtual ListenerId addProviderListener(Listener listener) = 0;
    virtual void removeProviderListener(ListenerId id) = 0;
};

// A connection test whose remembered result stops being valid when the tunnel's
// status changes (the speed test, the DNS-leak test). Thread rule: UI thread only.
class ConnectionTestInvalidation {
public:
    virtual ~ConnectionTestInvalidation() = default;
    virtual void invalidateForConnectionChange() = 0;
};

// Checks for a newer desktop build and offers it; `showLoading` shows the loading overlay.
using HubUpdateCheck = std::function<base::Future<void>(bool showLoading)>;
// Completes at the end of the current frame.
using HubNextFrame = std::function<base::Future<void>()>;
// Shows a warning toast with the text.
using HubWarningToast = std::function<void(const std::string& text)>;

}  // namespace lumvale
