#pragma once
// The session coordinator over the real facade and tunnel runtime on the
// tunnel plug-in stand-in, and over the real provider, session store and
// repository on the control-plane stand-in (TLS) with storage in memory.
#include "app/network/session/network_session_coordinator.h"
#include "tests/app/awg/wireguard_util_harness.h"
#include "tests/app/network/servers/network/service_fixture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace test {

using namespace std::chrono_literals;

constexpr char kConnectPath[] = "/inc/m-lumvale/p/network/v1/connect";
constexpr char kDisconnectPath[] = "/inc/m-lumvale/p/network/v1/disconnect";
constexpr char kRemovePath[] = "/inc/m-lumvale/p/network/v1/remove";

// The coordinator with its private steps opened up for the tests.
class Coordinator : public NetworkSessionCoordinator {
public:
    using NetworkSessionCoordinator::NetworkSessionCoordinator;
    using NetworkSessionCoordinator::SessionLogFields;

    using NetworkSessionCoordinator::_accessCodeFailureReason;
    using NetworkSessionCoordinator::_adoptExternalVpn;
    using NetworkSessionCoordinator::_effectiveConnectInfoForAccessMode;
    using NetworkSessionCoordinator::_accessModeRestartInProgress;
    using NetworkSessionCoordinator::_beginAttempt;
    using NetworkSessionCoordinator::_cancelAndCleanup;
    using NetworkSessionCoordinator::_cloudDisconnectNotice;
    using NetworkSessionCoordinator::_connectFailure;
    using NetworkSessionCoordinator::_controlChannelWaiter;
    using NetworkSessionCoordinator::_emitEvent;
    using NetworkSessionCoordinator::_emit;
    using NetworkSessionCoordinator::_externalVerificationTimer;
    using NetworkSessionCoordinator::_handleRuntimeEvent;
    using NetworkSessionCoordinator::_loadConnectInfo;
    using NetworkSessionCoordinator::_logSessionOperation;
    using NetworkSessionCoordinator::_nativeOwnerAttemptId;
    using NetworkSessionCoordinator::_attempts;
    using NetworkSessionCoordinator::_p2pReadyWaiter;
    using NetworkSessionCoordinator::_prepareStageWaiters;
    using NetworkSessionCoordinator::_runtimeInitialization;
    using NetworkSessionCoordinator::_scheduleExternalVpnVerification;
    using NetworkSessionCoordinator::_sessionFence;
    using NetworkSessionCoordinator::_vpnReadyWaiter;
    using NetworkSessionCoordinator::_withinConnectBudget;
};

// The control plane over TLS with the application's objects (provider, session
// store and repository among them), held beside the tunnel runtime's harness.
struct ControlPlane : service_test::ServiceFixture {
    using ServiceFixture::app;
    using ServiceFixture::bodyOf;
    using ServiceFixture::connectivity;
    using ServiceFixture::holdGuestToken;
    using ServiceFixture::log;
    using ServiceFixture::loggedWith;
    using ServiceFixture::requestCount;
    using ServiceFixture::standin;
    using ServiceFixture::storage;
    void TestBody() override {}
};

inline NetworkConnectInfoM network(const std::string& id) {
    NetworkConnectInfoM info;
    info.networkId = id;
    info.networkName = "Name of " + id;
    return info;
}

// Sets `turned` once the event loop has run what was queued before it.
inline base::Future<void> afterATurn(bool& turned) {
    co_await base::completed();
    turned = true;
}

// Ends what a test left running before the coordinator goes.
inline void windDown(Coordinator& coordinator, base::FakeClock& clock) {
    // The notice to the cloud runs on after a disconnect: its reply must not outlive the client.
    runUntil([&] { return !coordinator._cloudDisconnectNotice.running(); });
    // Readiness waits still running (the direct path's, say) end, so that none stays suspended.
    coordinator._prepareStageWaiters();
    bool turned = false;
    base::spawn(afterATurn(turned));
    runUntil([&turned] { return turned; });
    clock.flush();
}

// The real facade, whose permission answer a test may script: the runtime of
// this platform always grants it.
class PermissionScriptedFacade : public AwgRuntimeFacade {
public:
    using AwgRuntimeFacade::AwgRuntimeFacade;
    bool checkVpnPermission() const override { return permission.value_or(AwgRuntimeFacade::checkVpnPermission()); }
    std::optional<bool> permission;
};

// The real facade and runtime over the tunnel plug-in stand-in; the session's
// store, repository and provider over the control-plane stand-in.
class NetworkSessionCoordinatorTest : public WireGuardUtilHarness {
protected:
    NetworkSessionCoordinatorTest() {
        // Each phase the session passes through, once per stretch.
        coordinator.addListener([this] {
            if (phases.empty() || phases.back() != coordinator.state().phase()) {
                phases.push_back(coordinator.state().phase());
            }
        });
    }
    ~NetworkSessionCoordinatorTest() override { windDown(coordinator, clock); }

    // Runs the loop until `future` completes, firing the timers due meanwhile
    // without moving the fake time.
    template <class T>
    T settle(const base::Future<T>& future) {
        EXPECT_TRUE(runUntil([&] {
            clock.flush();
            return future.isCompleted();
        }));
        return future.result();
    }

    // Brings the tunnel up and the session to connected on `networkId`.
    int connectSession(const std::string& networkId = "net-7") {
        auto started = facade.startVpn(cloudConfig(), std::nullopt);
        clock.flush();
        EXPECT_NO_THROW(started.result());
        EXPECT_TRUE(runUntil([&] { return facade.state().vpnStage == VpnStage::connected; }));
        clock.flush();
        const int attempt = coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig,
                                                      NetworkConnectSource::savedNetwork, networkId);
        coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                                   .attemptId = attempt,
                                                   .activeNetworkId = networkId,
                                                   .connectInfo = network(networkId),
                                                   .source = NetworkConnectSource::savedNetwork});
        phases.clear();
        return attempt;
    }
    // A tunnel to 127.0.0.1 up and the session connected without confirmed readiness.
    void startUnconfirmedSession() {
        Connection connection;
        connection.target = "127.0.0.1";
        auto started = facade.startVpn(cloudConfig(), connection);
        clock.flush();
        ASSERT_NO_THROW(started.result());
        ASSERT_TRUE(runUntil([&] { return facade.state().vpnStage == VpnStage::connected; }));
        clock.flush();
        const int attempt = coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig,
                                                      NetworkConnectSource::savedNetwork, "net-7");
        coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                                   .attemptId = attempt,
                                                   .activeNetworkId = "net-7",
                                                   .networkReady = false});
        targetReachable = false;
        probes.clear();
    }
    void joinNetworks(const std::vector<std::string>& ids, const std::string& active) {
        std::vector<NetworkConnectInfoM> joined;
        for (const std::string& id : ids) joined.push_back(network(id));
        await(sessionStore().saveLocalNetworks(joined));
        await(sessionStore().saveActiveNetworkId(active));
        // The screens' record mirrors the stored list, as after start-up.
        services.app.networkProvider.init();
    }
    std::vector<std::string> joinedIds() const {
        std::vector<std::string> ids;
        for (const auto& info : services.storage->network().localNetworks()) ids.push_back(info.networkId.value_or(""));
        return ids;
    }
    NetworkSessionStore& sessionStore() { return services.app.sessionStore; }

    // Lines written to the log file that contain `text`, once the log has handled them.
    std::vector<std::string> written(const std::string& text) const {
        std::vector<std::string> lines;
        for (const std::string& line : services.log.messages()) {
            if (line.find(text) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    bool waitForWritten(const std::string& text) {
        return runUntil([&] { return !written(text).empty(); });
    }
    std::string lastDiagnosticReason() const {
        const auto& diagnostics = coordinator.state().diagnostics();
        return diagnostics.empty() ? "" : diagnostics.back().reason.value_or("");
    }

    ControlPlane services;
    PermissionScriptedFacade facade{util};
    AccessModeScope accessModeScope;
    Coordinator coordinator{services.app.networkProvider, services.app.networkRepository, services.app.sessionStore,
                            facade, accessModeScope, clock};
    std::vector<NetworkSessionPhase> phases;
    std::vector<AwgEvent> delivered;
    // Listens after the coordinator, so a delivered event has reached it too.
    base::StreamSubscription listening = facade.events().listen([this](const AwgEvent& e) { delivered.push_back(e); });
};

}  // namespace test
