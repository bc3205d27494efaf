#pragma once
// The hub's controller over the real network controller, session coordinator and
// stores (the runtime on the tunnel plug-in stand-in, the services on the
// control-plane stand-in), on the fake clock. What the controller hands on to the
// exit-IP display, the poll and the connection tests is recorded in one ordered list.
#include "app/controller/network_controller.h"
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "tests/app/network/session/network_session_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace test {

// The controller with its protected steps opened up for the tests.
class Hub : public HubStartController {
public:
    using HubStartController::HubStartController;
    using HubStartController::_connectRingPending;
    using HubStartController::_holdReconnectOnConnectedPage;
    using HubStartController::_isNetworkOperationRunning;
    using HubStartController::_notifyConnectionSuccessAfterRingSettles;
    using HubStartController::_removingNetworkId;
    using HubStartController::_systemVpnReconcileOperation;
    using HubStartController::isSuspendedAcknowledged;
};

// The real network controller, counting the calls the lifecycle makes; its tunnel
// stage reads can be held until a test lets them through.
class CountingNetwork : public HubNetworkPort {
public:
    explicit CountingNetwork(NetworkController& real) : _real(real) {}

    const NetworkSessionState& sessionState() const override { return _real.sessionState(); }
    std::optional<std::string> activeNetworkId() const override { return _real.activeNetworkId(); }
    std::optional<std::string> selectedNetworkId() const override { return _real.selectedNetworkId(); }
    int joinedNetworkCount() const override { return _real.joinedNetworkCount(); }
    std::optional<NetworkConnectInfoM> connectInfoM() const override { return _real.connectInfoM(); }
    bool isVpnTransportUp() const override { return _real.isVpnTransportUp(); }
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
    ListenerId addSessionListener(Listener listener) override { return _real.addSessionListener(std::move(listener)); }
    void removeSessionListener(ListenerId id) override { _real.removeSessionListener(id); }
    ListenerId addProviderListener(Listener listener) override { return _real.addProviderListener(std::move(listener)); }
    void removeProviderListener(ListenerId id) override { _real.removeProviderListener(id); }

    // Lets every held read through.
    void release() {
        held = false;
        gate.complete();
    }

    int stageReads = 0;
    int membershipRefreshes = 0;
    base::Future<bool> lastRefresh;
    bool held = false;
    base::Completer<void> gate;

private:
    base::Future<std::optional<VpnStage>> heldRead() {
        const base::Future<void> opened = gate.future();
        co_await opened;
        const base::Future<std::optional<VpnStage>> read = _real.refreshVpnStatus();
        co_return co_await read;
    }

    NetworkController& _real;
};

// Records, in one list, the exit-IP work, the polls and the test invalidations.
struct RecordedEffects : HubConnectedWork {
    struct Test : ConnectionTestInvalidation {
        Test(std::vector<std::string>& events, std::string name) : events(events), name(std::move(name)) {}
        void invalidateForConnectionChange() override { events.push_back(name); }
        std::vector<std::string>& events;
        std::string name;
    };

    void refreshDeviceNetworkIp(bool showLoading) override {
        events.push_back(showLoading ? "refresh with spinner" : "refresh");
    }
    void cancelDeviceNetworkIpFetch(const std::string& reason) override { events.push_back("cancel " + reason); }
    void pollConnectedState() override { events.push_back("poll"); }

    int count(const std::string& event) const { return static_cast<int>(std::ranges::count(events, event)); }

    std::vector<std::string> events;
    Test dnsLeak{events, "dns-leak test"};
    Test speed{events, "speed test"};
};

class HubStartTest : public NetworkSessionCoordinatorTest {
protected:
    HubStartTest() { services.holdGuestToken(); }
    ~HubStartTest() override {
        hub.reset();
        // What still waits ends, finding the controller gone.
        endFrame();
        if (network.held) network.release();
        if (network.lastRefresh.isValid()) runUntilComplete(network.lastRefresh);
    }

    // Runs the loop, firing the timers due meanwhile, until `done` holds.
    template <class Predicate>
    bool settleUntil(Predicate done) {
        return runUntil([&] {
            clock.flush();
            return done();
        });
    }

    HubStartServices hubServices() {
        AppStorage& storage = *services.storage;
        return HubStartServices{
            .network = network,
            .settings = storage.settings(),
            .networkStore = storage.network(),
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
            .connectedWork = &effects,
            .dnsLeakTest = &effects.dnsLeak,
            .speedTest = &effects.speed,
        };
    }
    // A new controller, initialised as the hub view does.
    Hub& openHub(std::optional<PageStatus> pageUI = std::nullopt) {
        hub = std::make_unique<Hub>(hubServices());
        hub->initializeState(pageUI);
        return *hub;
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
    control_plane_test::RecordingToasts toasts;
    control_plane_test::EnglishTexts texts;
    base::Completer<void> frame;
    std::vector<bool> updateChecks;
    std::unique_ptr<Hub> hub;
};

}  // namespace test
