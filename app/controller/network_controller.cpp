/*
 * Joins the provider's saved-network data with the coordinator's live session behind one set of
 * calls. Changes from either side arrive in _onProviderChanged(), which runs the registered
 * callbacks and then emits the Qt signal. The selected-network reads build on one another:
 * selectedNetworkId() picks the id, and the name and model are looked up for that id. Session
 * operations go to the coordinator, while loading and replacing the local list goes to the
 * provider; some session results are narrowed to a bool by _connectedResult().
 */
#include "app/controller/network_controller.h"

#include <QString>

#include <utility>

namespace lumvale {

namespace {

// Turns a blank name into none, so callers need only one test: " Home " gives "Home", and "  "
// gives none.
std::optional<std::string> trimmedName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const std::string trimmed = QString::fromStdString(*name).trimmed().toStdString();
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

// The registrations run in member order, before _listeners is constructed, so they rely on
// addListener() storing the callback without calling it at once.
NetworkController::NetworkController(NetworkProvider& provider, NetworkSessionCoordinator& coordinator)
    : _provider(provider),
      _coordinator(coordinator),
      _providerListener(provider.addListener([this] { _onProviderChanged(); })),
      _sessionListener(coordinator.addListener([this] { _onProviderChanged(); })) {}

// Both callbacks capture this, so they must be gone before the object is. Only these two
// registrations are undone; those made through addProviderListener() or addSessionListener() stay
// with their owners to remove.
NetworkController::~NetworkController() {
    _provider.removeListener(_providerListener);
    _coordinator.removeListener(_sessionListener);
}

void NetworkController::_onProviderChanged() {
    // A listener may add or remove listeners: call the ones present now.
    const auto listeners = _listeners;
    // Runs in id order, which is the order of registration. Because this is a copy, a listener
    // removed by an earlier one in the same round is still called, and one added during the round
    // waits for the next change.
    for (const auto& [id, listener] : listeners) listener();
    emit changed();
}

NetworkController::ListenerId NetworkController::addListener(Listener listener) {
    // Counting up before use makes the first id 1, so 0 is not handed out first and a removed
    // listener's id is not given to the next one.
    const ListenerId id = ++_nextListenerId;
    _listeners.emplace(id, std::move(listener));
    return id;
}

// An unknown or already removed id is ignored, as erasing an absent map key does nothing.
void NetworkController::removeListener(ListenerId id) { _listeners.erase(id); }

// ---- Reads ----

NetworkStatus NetworkController::status() const { return _coordinator.state().legacyStatus(); }

std::optional<std::string> NetworkController::selectedNetworkId() const {
    const NetworkSessionState& state = _coordinator.state();
    const NetworkSessionPhase phase = state.phase();
    // Both the source and the phase must match. The same phases also occur outside a switch, and
    // once a switch leaves these three the active id is used again.
    const bool switching =
        state.source() == NetworkConnectSource::networkSwitch &&
        (phase == NetworkSessionPhase::fetchingConfig || phase == NetworkSessionPhase::disconnectingPrevious ||
         phase == NetworkSessionPhase::startingAwg);
    // Without a pending id the active network is shown even in the middle of a switch.
    if (switching && state.pendingNetworkId()) return state.pendingNetworkId();
    return activeNetworkId();
}

// The saved list is asked first and the current connect info second. If the saved name is "  " and
// the connect info for the same id says "Office", the result is "Office".
std::optional<std::string> NetworkController::selectedNetworkName() const {
    const std::optional<std::string> id = selectedNetworkId();
    if (!id || id->empty()) return std::nullopt;
    for (const NetworkConnectInfoM& network : _provider.localNetworks()) {
        if (network.networkId != id) continue;
        // A blank name does not end the search: later entries with this id, and then the connect
        // info, may still supply one.
        if (auto name = trimmedName(network.networkName)) return name;
    }
    const auto& current = _provider.connectInfo();
    // The ids must match, since during a switch the connect info can still describe a network
    // other than the selected one.
    if (current && current->networkId == id) return trimmedName(current->networkName);
    return std::nullopt;
}

// Takes the opposite order to selectedNetworkName(): the current connect info wins if it is for
// this id and has a model, and the saved list is the second choice.
std::optional<std::string> NetworkController::selectedDeviceModel() const {
    const std::optional<std::string> id = selectedNetworkId();
    if (!id || id->empty()) return std::nullopt;
    const auto& current = _provider.connectInfo();
    if (current && current->networkId == id && current->model) return current->model;
    for (const NetworkConnectInfoM& network : _provider.localNetworks()) {
        // The first entry with this id decides, even when its model is none.
        if (network.networkId == id) return network.model;
    }
    return std::nullopt;
}

bool NetworkController::canRemoveCurrentNetwork() const {
    // With no active network the coordinator is asked about an empty id, so the answer for that
    // case is its decision too.
    return _coordinator.canRemoveSavedNetwork(activeNetworkId().value_or(""));
}

// Both tests are needed because session status and tunnel transport are read separately, and
// either may lack what the other reports.
bool NetworkController::canTest() const { return status() == NetworkStatus::connected && isVpnTransportUp(); }

// ---- Operations ----

base::Future<bool> NetworkController::_connectedResult(base::Future<NetworkSessionResult> result,
                                                       bool requireApplied) {
    // This helper is static and owns its future, so waiting here does not depend on the controller
    // staying alive.
    const NetworkSessionResult ended = co_await result;
    // For a session that ended connected without the requested configuration applied, the result
    // is true when requireApplied is false and false when it is true.
    co_return ended.phase == NetworkSessionPhase::connected && (!requireApplied || ended.requestedConfigurationApplied);
}

// Hands back the whole session result, so the caller can see more than success or failure. The
// saved-network calls below keep only a bool.
base::Future<NetworkSessionResult> NetworkController::connectByAccessCode(std::string code) {
    return _coordinator.connectByAccessCode(std::move(code));
}

base::Future<NetworkSessionResult> NetworkController::addNetworkByAccessCode(std::string code) {
    return _coordinator.addNetworkByAccessCode(std::move(code));
}

base::Future<NetworkSessionResult> NetworkController::connectByQr(std::optional<NetworkScanSimpleInfo> payload) {
    return _coordinator.connectByQr(std::move(payload));
}

base::Future<bool> NetworkController::connectSavedNetwork(std::string networkId) {
    // Passing false accepts a connected session whether or not the requested configuration was
    // applied.
    return _connectedResult(_coordinator.connectSavedNetwork(std::move(networkId)), false);
}

base::Future<bool> NetworkController::switchToNetwork(std::string networkId) {
    return _connectedResult(_coordinator.switchToNetwork(std::move(networkId)), false);
}

base::Future<void> NetworkController::disconnectCurrentNetwork(std::optional<std::string> networkId) {
    return _coordinator.disconnectCurrent(std::move(networkId));
}

base::Future<bool> NetworkController::clearCurrentNetwork(std::string networkId) {
    return _coordinator.clearCurrentNetwork(std::move(networkId));
}

base::Future<bool> NetworkController::clearCurrentNetworkLocalOnly(std::string networkId) {
    return _coordinator.clearCurrentNetworkLocalOnly(std::move(networkId));
}

base::Future<bool> NetworkController::removeSavedNetwork(std::string networkId) {
    return _coordinator.removeSavedNetwork(std::move(networkId));
}

base::Future<bool> NetworkController::renameSavedNetwork(std::string networkId, std::string name) {
    return _coordinator.renameSavedNetwork(std::move(networkId), std::move(name));
}

base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> NetworkController::loadJoinedMemberships(
    std::optional<HttpCancelToken> cancelToken) {
    return _coordinator.loadJoinedMemberships(std::move(cancelToken));
}

base::Future<bool> NetworkController::refreshJoinedMemberships(bool force) {
    return _coordinator.refreshJoinedMemberships(force);
}

base::Future<std::optional<NetworkFailureReason>> NetworkController::refreshDisconnectReason() {
    return _coordinator.refreshDisconnectReason();
}

base::Future<std::optional<std::string>> NetworkController::getPayUrl() { return _coordinator.getPayUrl(); }

base::Future<bool> NetworkController::reloadAccessModeForCurrentNetwork(AccessMode mode) {
    // Staying connected is not enough here: the session may still be up on the old mode, so the
    // applied flag is required as well.
    return _connectedResult(_coordinator.reloadAccessModeForCurrentNetwork(mode), true);
}

base::Future<bool> NetworkController::retryP2pForCurrentRelay() { return _coordinator.retryP2pForCurrentRelay(); }

base::Future<std::optional<VpnStage>> NetworkController::refreshVpnStatus() { return _coordinator.refreshVpnStatus(); }

base::Future<bool> NetworkController::adoptExternalAppleVpn() { return _coordinator._adoptExternalVpn(); }

base::Future<void> NetworkController::ensureRuntimeInitialized() { return _coordinator.ensureRuntimeInitialized(); }

base::Future<bool> NetworkController::refreshConnectivity() { return _provider._checkConnectivity(); }

base::Future<void> NetworkController::initialize() { return _provider.initialize(); }

void NetworkController::initLocalNetworks() { _provider.init(); }

void NetworkController::applyJoinedMembership() { _provider.applyJoinedMembership(); }

void NetworkController::applyJoinedMemberships(const std::optional<std::string>& activeNetworkId,
                                               const std::vector<NetworkConnectInfoM>& networks) {
    _provider.applyJoinedMemberships(activeNetworkId, networks);
}

base::Future<void> NetworkController::removeByWebNotEvent() {
    // The provider's work is done before this returns; the completed future only fits the
    // asynchronous signature.
    _provider.removeByWebNotEvent();
    return base::completed();
}

// The id belongs to the provider's own numbering. It must go back through
// removeProviderListener(), not removeListener(), which would look it up among the controller's
// listeners.
NetworkProvider::ListenerId NetworkController::addProviderListener(Listener listener) {
    return _provider.addListener(std::move(listener));
}

void NetworkController::removeProviderListener(NetworkProvider::ListenerId id) { _provider.removeListener(id); }

NetworkSessionCoordinator::ListenerId NetworkController::addSessionListener(Listener listener) {
    return _coordinator.addListener(std::move(listener));
}

void NetworkController::removeSessionListener(NetworkSessionCoordinator::ListenerId id) {
    _coordinator.removeListener(id);
}

}  // namespace lumvale
