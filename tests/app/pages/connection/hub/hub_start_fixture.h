#pragma once
// The hub's controller over the real network controller, session coordinator and
// stores (the runtime on the tunnel plug-in stand-in, the services on the
// control-plane stand-in, the exit-IP lookups on the public-address stand-in), on the
// fake clock. The exit-IP lookups it asks for and stops, its polls and the connection
// tests it invalidates are recorded in one ordered list.
#include "app/controller/device_connectivity_controller.h"
#include "app/controller/network_controller.h"
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "standins/public_address/public_address_standin.h"
#include "tests/app/network/session/network_session_fixture.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace test {

// Records, in one list, the exit-IP lookups asked for and stopped, the polls and the
// test invalidations.
struct RecordedEffects {
    struct Test : ConnectionTestInvalidation {
        Test(std::vector<std::string>& events, std::string name) : events(events), name(std::move(name)) {}
        void invalidateForConnectionChange() override { events.push_back(name); }
        std::vector<std::string>& events;
        std::string name;
    };

    int count(const std::string& event) const { return static_cast<int>(std::ranges::count(events, event)); }

    std::vector<std::string> events;
    Test dnsLeak{events, "dns-leak test"};
    Test speed{events, "speed test"};
};

// The controller with its protected steps opened up for the tests; it records the
// exit-IP lookups it is asked for, the running lookups it stops and its polls, and
// keeps every lookup it starts so that a test can wait for them to end.
class Hub : public HubStartController {
public:
    Hub(HubStartServices services, RecordedEffects& effects)
        : HubStartController(std::move(services)), _effects(effects) {}

    base::Future<void> refreshDeviceNetworkIp(bool showLoading) override {
        _effects.events.push_back(showLoading ? "refresh with spinner" : "refresh");
        base::Future<void> running = HubStartController::refreshDeviceNetworkIp(showLoading);
        refreshes.push_back(running);
        return running;
    }
    base::Future<void> _pollConnectedState() override {
        _effects.events.push_back("poll");
        base::Future<void> running = HubStartController::_pollConnectedState();
        refreshes.push_back(running);
        return running;
    }
    void _cancelActiveDeviceNetworkIpRequest(const std::string& reason) override {
        // Only a lookup that still runs is stopped.
        if (_deviceNetworkIpCancelToken && !_deviceNetworkIpCancelToken->isCancelled()) {
            _effects.events.push_back("cancel " + reason);
        }
        HubStartController::_cancelActiveDeviceNetworkIpRequest(reason);
    }

    using HubStartController::_deviceNetworkIpRequestSequence;
    using HubStartController::_handlePhysicalNetworkChange;
    using HubStartController::_isDeviceNetworkIpFetching;
    using HubStartController::_pendingDeviceNetworkIpRefresh;
    using HubStartController::_connectRingPending;
    using HubStartController::_existingNetworkId;
    using HubStartController::_retryNetworkId;
    using HubStartController::_holdReconnectOnConnectedPage;
    using HubStartController::_isNetworkOperationRunning;
    using HubStartController::_notifyConnectionSuccessAfterRingSettles;
    using HubStartController::_removingNetworkId;
    using HubStartController::_systemVpnReconcileOperation;
    using HubStartController::isSuspendedAcknowledged;
    using HubStartController::setPayUrl;
    using HubStartController::_isHubPageVisible;

    // The lookups and polls started so far.
    std::vector<base::Future<void>> refreshes;

private:
    RecordedEffects& _effects;
};

// The real network controller, counting the calls the lifecycle makes; its tunnel
// stage reads and the operations the actions start can be held until a test lets them
// through, and an access code's answer can be given in place of the session's.
class CountingNetwork : public HubNetworkPort {
public:
    explicit CountingNetwork(NetworkController& real) : _real(real) {}

    const NetworkSessionState& sessionState() const override { return _real.sessionState(); }
    std::optional<std::string> activeNetworkId() const override { return _real.activeNetworkId(); }
    std::optional<std::string> selectedNetworkId() const override { return _real.selectedNetworkId(); }
    int joinedNetworkCount() const override { return _real.joinedNetworkCount(); }
    std::optional<NetworkConnectInfoM> connectInfoM() const override { return _real.connectInfoM(); }
    bool isVpnTransportUp() const override { return _real.isVpnTransportUp(); }
    bool isConnected() const override { return _real.isConnected(); }
    base::Future<void> initialize() override { return _real.initialize(); }
    base::Future<std::optional<VpnStage>> refreshVpnStatus() override {
        ++stageReads;
        return held ? heldRead() : _real.refreshVpnStatus();
    }
    base::Future<bool> refreshJoinedMemberships(bool force) override {
        ++membershipRefreshes;
        lastRefresh = _real.refreshJoinedMemberships(force);
        return lastRefresh;
    }
    base::Future<bool> refreshConnectivity() override {
        ++calls["refreshConnectivity"];
        return _real.refreshConnectivity();
    }
    base::Future<NetworkSessionResult> connectByAccessCode(std::string code) override {
        submittedCodes.push_back(code);
        if (!answers.empty()) return base::Future<NetworkSessionResult>::value(takeAnswer());
        return gated<NetworkSessionResult>("connectByAccessCode", [this, code] { return _real.connectByAccessCode(code); });
    }
    base::Future<NetworkSessionResult> addNetworkByAccessCode(std::string code) override {
        submittedCodes.push_back(code);
        return gated<NetworkSessionResult>("addNetworkByAccessCode",
                                           [this, code] { return _real.addNetworkByAccessCode(code); });
    }
    base::Future<bool> connectSavedNetwork(std::string id) override {
        savedConnects.push_back(id);
        if (savedConnectAnswer) {
            ++calls["connectSavedNetwork"];
            return base::Future<bool>::value(*savedConnectAnswer);
        }
        return gated<bool>("connectSavedNetwork", [this, id] { return _real.connectSavedNetwork(id); });
    }
    base::Future<bool> switchToNetwork(std::string id) override {
        return gated<bool>("switchToNetwork", [this, id] { return _real.switchToNetwork(id); });
    }
    base::Future<void> disconnectCurrentNetwork(std::optional<std::string> id) override {
        return gated<void>("disconnectCurrentNetwork", [this, id] { return _real.disconnectCurrentNetwork(id); });
    }
    base::Future<bool> clearCurrentNetwork(std::string id) override {
        return gated<bool>("clearCurrentNetwork", [this, id] { return _real.clearCurrentNetwork(id); });
    }
    base::Future<bool> clearCurrentNetworkLocalOnly(std::string id) override {
        return gated<bool>("clearCurrentNetworkLocalOnly", [this, id] { return _real.clearCurrentNetworkLocalOnly(id); });
    }
    base::Future<bool> removeSavedNetwork(std::string id) override {
        return gated<bool>("removeSavedNetwork", [this, id] { return _real.removeSavedNetwork(id); });
    }
    base::Future<std::optional<NetworkFailureReason>> refreshDisconnectReason() override {
        return gated<std::optional<NetworkFailureReason>>("refreshDisconnectReason",
                                                          [this] { return _real.refreshDisconnectReason(); });
    }
    base::Future<std::optional<std::string>> getPayUrl() override {
        return gated<std::optional<std::string>>("getPayUrl", [this] { return _real.getPayUrl(); });
    }
    bool supportsCurrentAccessModeRouteReload() const override { return _real.supportsCurrentAccessModeRouteReload(); }
    base::Future<bool> reloadAccessModeForCurrentNetwork(AccessMode mode) override {
        reloadedModes.push_back(mode);
        if (reloadAnswer) return reloadAnswer->future();
        return gated<bool>("reloadAccessModeForCurrentNetwork",
                           [this, mode] { return _real.reloadAccessModeForCurrentNetwork(mode); });
    }
    base::Future<bool> retryP2pForCurrentRelay() override {
        return gated<bool>("retryP2pForCurrentRelay", [this] { return _real.retryP2pForCurrentRelay(); });
    }
    ListenerId addSessionListener(Listener listener) override { return _real.addSessionListener(std::move(listener)); }
    void removeSessionListener(ListenerId id) override { _real.removeSessionListener(id); }
    ListenerId addProviderListener(Listener listener) override { return _real.addProviderListener(std::move(listener)); }
    void removeProviderListener(ListenerId id) override { _real.removeProviderListener(id); }

    // Lets every held read through.
    void release() {
        held = false;
        gate.complete();
    }
    // Lets every held operation through.
    void releaseOperations() {
        heldOperations.clear();
        operationGate.complete();
    }
    int count(const std::string& operation) const {
        const auto found = calls.find(operation);
        return found == calls.end() ? 0 : found->second;
    }

    int stageReads = 0;
    int membershipRefreshes = 0;
    base::Future<bool> lastRefresh;
    bool held = false;
    base::Completer<void> gate;
    // These operations start only once released.
    std::set<std::string> heldOperations;
    base::Completer<void> operationGate;
    // The networks asked to connect, in order.
    std::vector<std::string> savedConnects;
    // Given in place of the session's answer to a saved network's connect.
    std::optional<bool> savedConnectAnswer;
    // The modes asked to be applied in place, in order.
    std::vector<AccessMode> reloadedModes;
    // Completed by the test in place of the session's answer to an in-place reload.
    std::optional<base::Completer<bool>> reloadAnswer;
    std::map<std::string, int> calls;
    std::vector<std::string> submittedCodes;
    // Whether each operation started so far has ended.
    std::vector<std::function<bool()>> inFlight;
    // Given, in order, in place of the session's answers to access codes.
    std::vector<NetworkSessionResult> answers;

private:
    NetworkSessionResult takeAnswer() {
        NetworkSessionResult answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    template <class T>
    base::Future<T> gated(const std::string& operation, std::function<base::Future<T>()> call) {
        ++calls[operation];
        base::Future<T> running = heldOperations.contains(operation) ? afterGate<T>(std::move(call)) : call();
        inFlight.push_back([running] { return running.isCompleted(); });
        return running;
    }
    template <class T>
    base::Future<T> afterGate(std::function<base::Future<T>()> call) {
        const base::Future<void> opened = operationGate.future();
        co_await opened;
        const base::Future<T> running = call();
        if constexpr (std::is_void_v<T>) {
            co_await running;
        } else {
            co_return co_await running;
        }
    }

    base::Future<std::optional<VpnStage>> heldRead() {
        const base::Future<void> opened = gate.future();
        co_await opened;
        const base::Future<std::optional<VpnStage>> read = _real.refreshVpnStatus();
        co_return co_await read;
    }

    NetworkController& _real;
};

class HubStartTest : public NetworkSessionCoordinatorTest {
protected:
    HubStartTest() { services.holdGuestToken(); }
    ~HubStartTest() override {
        std::vector<base::Future<void>> refreshes = hub ? hub->refreshes : std::vector<base::Future<void>>{};
        hub.reset();
        if (withConnectivity) connectivityController.onClose();
        // What still waits ends, finding the controller gone.
        endFrame();
        if (network.held) network.release();
        if (!network.operationGate.isCompleted()) network.releaseOperations();
        if (network.reloadAnswer && !network.reloadAnswer->isCompleted()) network.reloadAnswer->complete(false);
        // The session's operations the controller started end before the session goes.
        runUntil([&] {
            clock.flush();
            return std::ranges::all_of(network.inFlight, [](const auto& ended) { return ended(); });
        });
        if (network.lastRefresh.isValid()) runUntilComplete(network.lastRefresh);
        // The exit-IP lookups end once the controller's going cancelled them.
        runUntil([&] { return std::ranges::all_of(refreshes, [](const auto& r) { return r.isCompleted(); }); });
    }

    // Runs the loop, firing the timers due meanwhile, until `done` holds.
    template <class Predicate>
    bool settleUntil(Predicate done) {
        return runUntil([&] {
            clock.flush();
            return done();
        });
    }
    // `settleUntil`, ending each frame as it is waited for.
    template <class Predicate>
    bool settleWithFrames(Predicate done) {
        return runUntil([&] {
            clock.flush();
            endFrame();
            return done();
        });
    }
    // Runs the loop, moving the fake clock 50 ms at each turn, until `done` holds.
    // `limit` is real time: a wait over many seconds of fake time with real
    // lookups at each step needs more than the default on a busy machine.
    template <class Predicate>
    bool drain(Predicate done, std::chrono::milliseconds limit = kSafetyLimit) {
        return runUntil(
            [&] {
                if (done()) return true;
                clock.advance(std::chrono::milliseconds(50));
                endFrame();
                return done();
            },
            limit);
    }
    // A network the control plane knows; gives its access code.
    std::string addNetwork(const std::string& id) {
        return services.standin.plane().addNetwork(NetworkRecord{.networkId = id, .networkName = "Name of " + id});
    }
    // The toasts shown so far, as "kind:text".
    const std::vector<std::string>& shownToasts() const { return toasts.events; }

    HubStartServices hubServices() {
        AppStorage& storage = *services.storage;
        return HubStartServices{
            .network = network,
            .connectivity = withConnectivity ? &connectivityController : nullptr,
            .settings = storage.settings(),
            .networkStore = storage.network(),
            .accessModeScope = accessModeScope,
            .security = storage.security(),
            .toasts = toasts,
            .texts = texts,
            .clock = clock,
            .nextFrame = [this] { return frame.future(); },
            .updateCheck =
                [this](bool showLoading) {
                    updateChecks.push_back(showLoading);
                    return base::completed();
                },
            .publicAddressHosts = publicAddress.hosts(),
            .httpLog = httpLog,
            .dnsLeakTest = &effects.dnsLeak,
            .speedTest = &effects.speed,
            .navigator = &navigator,
            .alerts = &alerts,
            .showWarning = [this](const std::string& text) { toasts.events.push_back("warning:" + text); },
        };
    }
    // A new controller, initialised as the hub view does.
    Hub& openHub(std::optional<PageStatus> pageUI = std::nullopt) {
        hub = std::make_unique<Hub>(hubServices(), effects);
        hub->initializeState(pageUI);
        return *hub;
    }
    // The hub on the connected page of net-A, which the control plane knows, not connected.
    void openJoined() {
        addNetwork("net-A");
        joinNetworks({"net-A"}, "net-A");
        openHub();
        ASSERT_EQ(hub->pageStatus(), PageStatus::connected);
        ASSERT_EQ(hub->vpnStatus(), VpnConnectStatus::disconnected);
    }
    // The hub on the connected page of a running connection on net-A.
    void openConnected() {
        addNetwork("net-A");
        joinNetworks({"net-A"}, "net-A");
        connectSession("net-A");
        openHub();
        ASSERT_EQ(hub->pageStatus(), PageStatus::connected);
        ASSERT_EQ(hub->vpnStatus(), VpnConnectStatus::connected);
    }
    // The controllers opened from now on follow the host's connectivity, online at first.
    void followConnectivity() {
        withConnectivity = true;
        physical.update(true);
        connectivityController.onInit();
    }
    // Publishes a session state on the real coordinator.
    void publish(const NetworkSessionState::Changes& changes) {
        coordinator._emit(coordinator.state().copyWith(changes));
    }
    // Ends the current frame for everyone waiting for it.
    void endFrame() {
        base::Completer<void> ended = std::exchange(frame, {});
        ended.complete();
    }
    bool reconcileDone() { return !hub->_systemVpnReconcileOperation.has_value(); }
    std::vector<std::string> successToasts() const {
        std::vector<std::string> shown;
        for (const std::string& event : toasts.events) {
            if (event.starts_with("success:")) shown.push_back(event);
        }
        return shown;
    }

    NetworkController controller{services.app.networkProvider, coordinator};
    CountingNetwork network{controller};
    RecordedEffects effects;
    lumvale::standins::PublicAddressStandin publicAddress{sharedTestAuthority(), "203.0.113.7"};
    LoganHttpRecorder httpLog;
    control_plane_test::RecordingToasts toasts;
    control_plane_test::EnglishTexts texts;
    base::Completer<void> frame;
    service_test::RecordingNavigator navigator;
    AppNavigator dialogs;
    OxAlertDialog alerts{dialogs, clock};
    std::vector<bool> updateChecks;
    // The host's connectivity; the controller follows it once a test calls `followConnectivity`.
    control_plane_test::Connectivity connectivityState;
    control_plane_test::ScriptedConnectivity connectivityFacility{connectivityState};
    PhysicalNetworkStatus physical;
    DeviceConnectivityController connectivityController{connectivityFacility, physical, clock};
    bool withConnectivity = false;
    std::unique_ptr<Hub> hub;
};

}  // namespace test
