#pragma once
// The current network as the screens see it: the status shown to the user, the
// current network's connect info and name, this host's public address as seen
// from outside, the joined networks (mirrored in local storage) and whether the
// host has any network at all. The session coordinator writes it; every change
// tells the listeners, then emits `changed`.
//
// Single (UI) thread, never locked: a generation counter fences public-address
// lookups (a lookup whose generation moved on is dropped) and a save sequence
// coalesces overlapping saves of the joined list. Listeners are called
// synchronously; the provider does not guarantee that a listener added during
// a notification hears that notification.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/network_connectivity.h"
#include "app/network/session/network_provider_port.h"
#include "app/network/session/network_status.h"
#include "app/storage/stores/network_store.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkProvider : public QObject, public NetworkProviderPort {
    Q_OBJECT

public:
    using LocalNetworkSaver = std::function<base::Future<void>(std::vector<NetworkConnectInfoM>)>;
    using PublicIpFetcher = std::function<base::Future<std::optional<std::string>>(const NetworkConnectInfoM&)>;
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    // Without a saver the joined list goes to `store`; without a fetcher the
    // public address comes from the connect info's own lookup.
    NetworkProvider(NetworkStore& store, NetworkConnectivity& connectivity, LocalNetworkSaver localNetworkSaver = {},
                    PublicIpFetcher publicIpFetcher = {});

    const std::optional<NetworkStatus>& status() const { return _status; }
    const std::optional<NetworkConnectInfoM>& connectInfo() const { return _connectInfo; }
    const std::optional<std::string>& networkName() const { return _networkName; }
    const std::optional<std::string>& publicIp() const { return _publicIp; }
    // A copy: later changes never reach a list handed out.
    std::vector<NetworkConnectInfoM> localNetworks() const override { return _localNetworks; }
    const std::optional<ConnectivityResult>& connectionType() const { return _connectionType; }
    bool isConnected() const override { return _isConnected; }

    // Takes the joined list and the active network's name from the store.
    void init();
    // Once (later calls do nothing): checks connectivity now, then follows its
    // changes, equal consecutive lists dropped.
    base::Future<void> initialize();

    void setStatus(NetworkStatus status) override;
    // A new connection, a change of network or of internet type voids a running
    // public-address lookup; a new connection to a network whose internet type is
    // 0 starts one. With `saveLocal` the info is also counted among the joined
    // networks and saved.
    base::Future<void> applyConnectInfo(NetworkConnectInfoM info, bool newConnection, bool saveLocal = false) override;
    // Inserts the network or replaces its entry (keeping a model it had), then saves.
    base::Future<void> countLocalNetworks(NetworkConnectInfoM info) override;
    // Writes the joined list until no newer save came in meanwhile; a failed write
    // reaches the caller only when it was the newest.
    base::Future<void> saveLocalNetworksToStorage();
    base::Future<void> removeLocalNetworkById(std::string networkId, bool notify = true) override;
    // False, saving nothing, for a blank id or name or a network not in the list.
    base::Future<bool> renameLocalNetworkById(std::string networkId, std::string name, bool isActive) override;
    // The list as the cloud gave it; nothing is saved.
    void applyJoinedMemberships(const std::optional<std::string>& activeNetworkId,
                                const std::vector<NetworkConnectInfoM>& networks) override;
    // No joined network and no name.
    void applyJoinedMembership();
    void clearCurrentNetworkState() override;
    // The cloud's notice of a removal made elsewhere needs nothing from the provider here.
    void removeByWebNotEvent() {}

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    // Asks the connectivity facility once and answers the device-connectivity
    // flag afterwards; a failed query is logged and changes nothing.
    base::Future<bool> _checkConnectivity();

signals:
    void changed();

private:
    base::Future<void> _refreshPublicIp(NetworkConnectInfoM info, std::int64_t generation);
    void _updateConnectionStatus(const std::vector<ConnectivityResult>& results);
    void _notifyListeners();

    NetworkStore& _store;
    NetworkConnectivity& _connectivity;
    LocalNetworkSaver _localNetworkSaver;
    PublicIpFetcher _publicIpFetcher;

    std::optional<NetworkStatus> _status;
    std::optional<NetworkConnectInfoM> _connectInfo;
    std::optional<std::string> _networkName;
    std::optional<std::string> _publicIp;
    std::vector<NetworkConnectInfoM> _localNetworks;
    std::int64_t _generation = 0;
    std::int64_t _saveSequence = 0;
    bool _initialized = false;
    std::optional<ConnectivityResult> _connectionType;
    bool _isConnected = true;
    std::optional<std::vector<ConnectivityResult>> _lastConnectivity;
    base::StreamSubscription _connectivityChanges;

    std::map<ListenerId, Listener> _listeners;
    ListenerId _nextListenerId = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
