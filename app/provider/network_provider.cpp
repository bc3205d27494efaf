/*
 * Holds the current network's state and the joined list, changes them in memory first, then saves
 * where asked and tells the listeners. Connectivity results feed a separate online flag, which can
 * pull the status down from connected. Methods that wait take a lifetime watch before the wait and
 * look at it afterwards, so a provider destroyed meanwhile is not touched. Address lookups run
 * beside the caller and deliver only if the generation they started with is still current.
 */
#include "app/provider/network_provider.h"

#include "app/network/plugin_network_connectivity.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <algorithm>
#include <array>
#include <exception>
#include <variant>

namespace lumvale {

namespace {

constexpr const char* kLogTag = "Network";

double numberOf(const JsonNumber& number) {
    return std::visit([](auto value) { return static_cast<double>(value); }, number);
}

// Numbers compare by value (1 equals 1.0); an absent type equals only an absent one.
bool sameInternetType(const std::optional<JsonNumber>& a, const std::optional<JsonNumber>& b) {
    // When one side is missing, the answer is true only if both are: absent against 0 gives false,
    // so a type that becomes known counts as a change.
    if (!a || !b) return !a && !b;
    return numberOf(*a) == numberOf(*b);
}

// Type 0: the network reaches the internet through this host's own line.
bool usesOwnInternet(const NetworkConnectInfoM& info) {
    return info.globalInternetType && numberOf(*info.globalInternetType) == 0;
}

// A missing id stays absent and so equals no searched id, whereas an id of blanks becomes an empty
// string.
std::optional<std::string> trimmedId(const NetworkConnectInfoM& info) {
    if (!info.networkId) return std::nullopt;
    return text_util::trimmed(*info.networkId);
}

std::string connectionTypeName(const std::optional<ConnectivityResult>& type) {
    if (!type) return "unknown";
    return std::string(connectivityResultName(*type));
}

std::string describe(const std::exception_ptr& error) { return base::describeException(error); }

}  // namespace

NetworkProvider::NetworkProvider(NetworkStore& store, NetworkConnectivity& connectivity, LocalNetworkSaver localNetworkSaver,
                                 PublicIpFetcher publicIpFetcher)
    : _store(store),
      _connectivity(connectivity),
      _localNetworkSaver(std::move(localNetworkSaver)),
      _publicIpFetcher(std::move(publicIpFetcher)) {
    // The default saver captures the store rather than the provider, so it relies only on the
    // store staying alive.
    if (!_localNetworkSaver) {
        _localNetworkSaver = [&store](std::vector<NetworkConnectInfoM> networks) {
            return store.saveLocalNetworks(std::move(networks));
        };
    }
    if (!_publicIpFetcher) {
        _publicIpFetcher = [](const NetworkConnectInfoM& info) { return info.publicIp(); };
    }
}

// Neither the listeners nor `changed` is told, so a screen that reads earlier has to read again
// after this call.
void NetworkProvider::init() {
    _localNetworks = _store.localNetworks();
    _networkName = _store.networkName();
}

base::Future<void> NetworkProvider::initialize() {
    if (_initialized) co_return;
    // Set before the first wait, so a second call made while the check is still running returns at
    // once and starts no second subscription. That second call does not wait for the check to end.
    _initialized = true;
    const auto alive = _lifetime.watch();
    const base::Future<bool> checked = _checkConnectivity();
    co_await checked;
    if (!alive) co_return;
    _connectivityChanges =
        _connectivity.onConnectivityChanged().listen([this](const std::vector<ConnectivityResult>& results) {
            // The initial check does not fill `_lastConnectivity`, so the first event is handled
            // even if it repeats that check's result. After a check of {wifi}, a first event
            // {wifi} is processed and a second {wifi} is dropped.
            if (_lastConnectivity == results) return;
            _lastConnectivity = results;
            _updateConnectionStatus(results);
        });
}

base::Future<bool> NetworkProvider::_checkConnectivity() {
    const auto alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const base::Future<std::vector<ConnectivityResult>> query = _connectivity.checkConnectivity();
        const std::vector<ConnectivityResult> results = co_await query;
        if (!alive) co_return false;
        _updateConnectionStatus(results);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the log and the return, both for success and for failure, because the member
    // read below needs a living provider.
    if (!alive) co_return false;
    if (failure) {
        Logan::error("NetworkProvider: connectivity check failed: " + describe(failure), kLogTag, /*isWrite=*/true);
    }
    // After a failed query this is the earlier flag, which starts as true: a failure on the very
    // first check therefore answers true.
    co_return _isConnected;
}

void NetworkProvider::_updateConnectionStatus(const std::vector<ConnectivityResult>& results) {
    // The order here is the priority, whatever the order of the results: {vpn, wifi} gives wifi,
    // because wifi stands before vpn in this array.
    static constexpr std::array kConnected{ConnectivityResult::mobile,   ConnectivityResult::wifi,
                                           ConnectivityResult::ethernet, ConnectivityResult::vpn,
                                           ConnectivityResult::bluetooth, ConnectivityResult::other};
    const auto holds = [&results](ConnectivityResult kind) {
        return std::find(results.begin(), results.end(), kind) != results.end();
    };
    const auto connected = std::find_if(kConnected.begin(), kConnected.end(), holds);
    if (connected != kConnected.end()) {
        _connectionType = *connected;
        // A connected kind wins over `none`, which is looked for only when no such kind is
        // present. A list holding neither, such as an empty one, leaves type and flag as they
        // were.
        _isConnected = true;
    } else if (holds(ConnectivityResult::none)) {
        _connectionType = ConnectivityResult::none;
        _isConnected = false;
    }
    Logan::code("NetworkProvider: connectivity updated: " + connectionTypeName(_connectionType) +
                    ", connected: " + (_isConnected ? "true" : "false"),
                /*isWrite=*/true, kLogTag);
    // Only a connected status falls to disconnected; a connecting one stays. This is also the sole
    // notification here, so a switch from wifi to ethernet updates the type without telling the
    // listeners.
    if (!_isConnected && _status == NetworkStatus::connected) setStatus(NetworkStatus::disconnected);
}

void NetworkProvider::setStatus(NetworkStatus status) {
    if (status == NetworkStatus::connecting || status == NetworkStatus::disconnected ||
        status == NetworkStatus::disconnecting) {
        // Raising the generation makes a running lookup's number stale: one started at 4 finds 5
        // when it returns and drops its address. Moving to connected does neither this nor the
        // reset, so an address already found survives.
        ++_generation;
        _publicIp.reset();
    }
    _status = status;
    _notifyListeners();
}

base::Future<void> NetworkProvider::applyConnectInfo(NetworkConnectInfoM info, bool newConnection, bool saveLocal) {
    // The old id and type are copied before `_connectInfo` is overwritten below; comparing later
    // would match the new info with itself. With no current info, an info that has an id counts as
    // a change.
    const std::optional<std::string> currentId = _connectInfo ? _connectInfo->networkId : std::nullopt;
    const std::optional<JsonNumber> currentType = _connectInfo ? _connectInfo->globalInternetType : std::nullopt;
    const bool changed = currentId != info.networkId || !sameInternetType(currentType, info.globalInternetType);
    if (newConnection || changed) ++_generation;
    // Read after the increment, so the lookup started below carries the new number and earlier
    // lookups carry an older one.
    const std::int64_t generation = _generation;
    // Applying the same network again with type 0 keeps the address shown until a new lookup
    // replaces it. A different network or another type clears it at once.
    if (changed || !usesOwnInternet(info)) _publicIp.reset();
    _connectInfo = info;
    _networkName = info.networkName;
    // Spawned rather than awaited, so the caller does not wait for the lookup. It takes its own
    // copy of `info`, which is moved away below.
    if (usesOwnInternet(info) && newConnection) base::spawn(_refreshPublicIp(info, generation));
    if (saveLocal) {
        const base::Future<void> counted = countLocalNetworks(std::move(info));
        // The counting notifies once its save is done, so this branch sends no notification of its
        // own. Nothing of the provider is used after the wait, hence no lifetime watch here.
        co_await counted;
    } else {
        _notifyListeners();
    }
}

// `info` is taken by value because the coroutine goes on after its starter has returned, and the
// fetcher gets a reference to that copy.
base::Future<void> NetworkProvider::_refreshPublicIp(NetworkConnectInfoM info, std::int64_t generation) {
    const auto alive = _lifetime.watch();
    std::optional<std::string> ip;
    try {
        const base::Future<std::optional<std::string>> lookup = _publicIpFetcher(info);
        ip = co_await lookup;
    } catch (...) {
        // A failed lookup is logged only while it is still the current one, and the address then
        // stays as it was.
        if (alive && _generation == generation) {
            Logan::code("NetworkProvider: public IP refresh failed: " + describe(std::current_exception()),
                        /*isWrite=*/true, kLogTag);
        }
        co_return;
    }
    // An unchanged address ends here without a notification. An empty result differs from a known
    // address, so it goes on and clears it.
    if (!alive || _generation != generation || ip == _publicIp) co_return;
    _publicIp = std::move(ip);
    _notifyListeners();
}

base::Future<void> NetworkProvider::countLocalNetworks(NetworkConnectInfoM info) {
    const auto alive = _lifetime.watch();
    if (info.networkId && !info.networkId->empty()) {
        std::vector<NetworkConnectInfoM> networks = _localNetworks;
        const auto found = std::find_if(networks.begin(), networks.end(), [&info](const NetworkConnectInfoM& entry) {
            // Ids are compared exactly here, without the trimming that renaming applies.
            return entry.networkId == info.networkId;
        });
        if (found == networks.end()) {
            networks.push_back(std::move(info));
        } else {
            // Must come before the assignment below, which overwrites the old entry and its model.
            if (!info.model) info.model = found->model;
            *found = std::move(info);
        }
        _localNetworks = std::move(networks);
    }
    // Runs even when the info has no id: the list is then unchanged but is still written.
    const base::Future<void> saved = saveLocalNetworksToStorage();
    co_await saved;
    if (alive) _notifyListeners();
}

base::Future<void> NetworkProvider::saveLocalNetworksToStorage() {
    const auto alive = _lifetime.watch();
    // Two overlapping saves show the loop: the first takes 1, the second raises the counter to 2
    // and writes as well. When the first write ends, 1 differs from 2, so it adopts 2 and writes
    // the current list again. The second finds its own 2 unchanged and stops.
    std::int64_t sequence = ++_saveSequence;
    while (true) {
        std::exception_ptr failure;
        try {
            const base::Future<void> written = _localNetworkSaver(_localNetworks);
            co_await written;
        } catch (...) {
            failure = std::current_exception();
        }
        // After destruction the save ends quietly, and a caught failure is dropped with it.
        if (!alive) co_return;
        // A newer save started meanwhile: write its list too, so the last write holds the newest.
        if (_saveSequence != sequence) {
            sequence = _saveSequence;
            continue;
        }
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
}

base::Future<void> NetworkProvider::removeLocalNetworkById(std::string networkId, bool notify) {
    if (networkId.empty()) co_return;
    const auto alive = _lifetime.watch();
    std::vector<NetworkConnectInfoM> kept;
    // Entries without an id differ from any given id and are kept. An unknown id removes nothing,
    // yet the list is still saved.
    std::copy_if(_localNetworks.begin(), _localNetworks.end(), std::back_inserter(kept),
                 [&networkId](const NetworkConnectInfoM& entry) { return entry.networkId != networkId; });
    _localNetworks = std::move(kept);
    const base::Future<void> saved = saveLocalNetworksToStorage();
    co_await saved;
    if (alive && notify) _notifyListeners();
}

base::Future<bool> NetworkProvider::renameLocalNetworkById(std::string networkId, std::string name, bool isActive) {
    const std::string id = text_util::trimmed(networkId);
    const std::string newName = text_util::trimmed(name);
    if (id.empty() || newName.empty()) co_return false;
    std::vector<NetworkConnectInfoM> networks = _localNetworks;
    // Both sides are trimmed, so " n1 " finds an entry stored as "n1"; only the first match is
    // renamed.
    const auto found = std::find_if(networks.begin(), networks.end(),
                                    [&id](const NetworkConnectInfoM& entry) { return trimmedId(entry) == id; });
    if (found == networks.end()) co_return false;
    found->networkName = newName;
    _localNetworks = std::move(networks);
    if (isActive) {
        _networkName = newName;
        // The connect info may belong to another network or be missing, so its name changes only
        // when its id matches too.
        if (_connectInfo && trimmedId(*_connectInfo) == id) {
            NetworkConnectInfoM renamed = *_connectInfo;
            renamed.networkName = newName;
            _connectInfo = std::move(renamed);
        }
    }
    const auto alive = _lifetime.watch();
    const base::Future<void> saved = saveLocalNetworksToStorage();
    co_await saved;
    // Still true, since the rename was made and the list written before the provider went away.
    if (!alive) co_return true;
    if (isActive) {
        // The identity is written after the list, and the listeners hear of the rename only when
        // both writes are done.
        const base::Future<void> identity = _store.saveActiveNetworkIdentity(id, newName);
        co_await identity;
        if (!alive) co_return true;
    }
    _notifyListeners();
    co_return true;
}

void NetworkProvider::applyJoinedMemberships(const std::optional<std::string>& activeNetworkId,
                                             const std::vector<NetworkConnectInfoM>& networks) {
    _localNetworks = networks;
    // Cleared first, so that no active id, an id not in the list or a blank name all end with no
    // name instead of the previous network's.
    _networkName.reset();
    if (activeNetworkId) {
        const auto active = std::find_if(networks.begin(), networks.end(), [&activeNetworkId](const auto& entry) {
            return entry.networkId == activeNetworkId;
        });
        if (active != networks.end() && active->networkName && !text_util::isBlank(*active->networkName)) {
            _networkName = text_util::trimmed(*active->networkName);
        }
    }
    _notifyListeners();
}

void NetworkProvider::applyJoinedMembership() {
    _localNetworks = {};
    _networkName.reset();
    _notifyListeners();
}

void NetworkProvider::clearCurrentNetworkState() {
    // Voids a running lookup, which could otherwise put the old network's address back after the
    // reset. The joined list and the online flag are left alone.
    ++_generation;
    _connectInfo.reset();
    _publicIp.reset();
    _networkName.reset();
    _status = NetworkStatus::disconnected;
    _notifyListeners();
}

NetworkProvider::ListenerId NetworkProvider::addListener(Listener listener) {
    // Ids start at 1 and are not reused; as the map is sorted by id, listeners are called in the
    // order they were added.
    const ListenerId id = ++_nextListenerId;
    _listeners.emplace(id, std::move(listener));
    return id;
}

void NetworkProvider::removeListener(ListenerId id) { _listeners.erase(id); }

void NetworkProvider::_notifyListeners() {
    // A listener may remove itself or others: call only those still registered.
    std::vector<ListenerId> ids;
    for (const auto& [id, listener] : _listeners) ids.push_back(id);
    for (const ListenerId id : ids) {
        const auto it = _listeners.find(id);
        if (it == _listeners.end()) continue;
        // The copy keeps the function alive while it runs, even if it removes itself and so erases
        // the map's entry.
        const Listener listener = it->second;
        listener();
    }
    emit changed();
}

}  // namespace lumvale
