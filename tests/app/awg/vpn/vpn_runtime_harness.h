#pragma once
// The native tunnel runtime over the tunnel plug-in stand-in (real messenger
// and codec), a scripted LAN host channel, a connectivity source the test
// drives, and scriptable bypass targets, health probe and firewall dump.
#include "app/awg/vpn/tcp_endpoint_probe.h"
#include "app/awg/vpn/vpn_runtime.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "runner/lan_bypass_channel.h"
#include "standins/tunnel_engine/tunnel_plugin_standin.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace test {

using namespace lumvale;

inline constexpr char kCloudKey[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
inline constexpr char kCloudEndpoint[] = "198.18.0.7:51820";

inline NetConfig cloudConfig(const std::string& allowedIps = "0.0.0.0/0") {
    NetConfig config;
    config.updInterface = UdpInterface{};
    config.updInterface->privateKey = "AQBPDPPGJosQGbeWIF8RUIWUAkTEOslSROadLV6rVfP=";
    config.updInterface->address = "10.8.0.2/32";
    Peers peer;
    peer.endPoint = kCloudEndpoint;
    peer.publicKey = kCloudKey;
    peer.allowedIps = allowedIps;
    config.peers = std::vector<Peers>{peer};
    return config;
}

// A connection to a tunnel target that opens when `answer` is true and is
// refused otherwise. Completed from the answer's handler, not by a coroutine
// of its own: g++ 12 frees an awaited temporary twice in such a one-liner.
inline base::Future<void> connectedWhen(base::Future<bool> answer) {
    base::Completer<void> connected;
    // The handler holds its own copy of the completer because this function returns before a
    // pending answer arrives. `hasError()` is tested first, since `result()` would rethrow; an
    // answer that failed therefore also ends as a refused connection.
    answer.onComplete([connected](const base::Future<bool>& done) mutable {
        if (!done.hasError() && done.result()) {
            connected.complete();
        } else {
            connected.completeError(std::make_exception_ptr(TcpConnectException("Connection refused")));
        }
    });
    return connected.future();
}

// A TCP target on port 443, which the runtime renders as `tcp/<ip>:443` and includes in its health
// probe. A UDP relay target alone is not probed.
inline BypassTarget controlPlaneTarget(const std::string& ip) {
    return {"api-release.test.invalid", ip, 443, "tcp", "control_plane_current"};
}

// The text of the error a completed future failed with.
template <class T>
std::string failureOf(const base::Future<T>& future) {
    // EXPECT rather than ASSERT, because an ASSERT can only return from a void function. A call
    // that succeeded falls through to the recorded failure below and yields an empty string.
    EXPECT_TRUE(future.isCompleted());
    try {
        future.result();
    } catch (const TunnelStateError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return error.what();
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
}

// A future that has already completed.
inline base::Future<void> done() { co_return; }

// Reports ethernet when asked directly. Changes happen only when a test adds a list to `changes`,
// so the two answers are independent of each other.
class FakeConnectivity final : public NetworkConnectivity {
public:
    base::Future<std::vector<ConnectivityResult>> checkConnectivity() override {
        return base::Future<std::vector<ConnectivityResult>>::value({ConnectivityResult::ethernet});
    }
    base::Stream<std::vector<ConnectivityResult>> onConnectivityChanged() override { return changes.stream(); }
    base::StreamController<std::vector<ConnectivityResult>> changes;
};

// Reports neither an address nor a mask, which leaves `lans` behind the host channel as the LAN
// data a test supplies.
class NoNetworkInfo final : public NetworkInfo {
public:
    base::Future<std::optional<std::string>> getWifiIP() override {
        return base::Future<std::optional<std::string>>::value(std::nullopt);
    }
    base::Future<std::optional<std::string>> getWifiSubmask() override {
        return base::Future<std::optional<std::string>>::value(std::nullopt);
    }
};

// Everything the native runtime uses, for a test that builds the runtime (or its owner) itself.
class VpnPluginHarness : public ::testing::Test {
protected:
    // `engine` plays the tunnel engine behind the plug-in; none: the plug-in alone.
    explicit VpnPluginHarness(standin::TunnelEngineHooks* engine = nullptr) : plugin(messengers.platform(), clock, engine) {
        lanHost.setMethodCallHandler([this](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            engine::EncodableList entries;
            for (const auto& [ip, prefix] : lans) {
                entries.emplace_back(engine::EncodableMap{{"IPAddress", ip},
                                                          {"PrefixLength", prefix},
                                                          {"HardwareInterface", true},
                                                          {"InterfaceAlias", "Ethernet"},
                                                          {"InterfaceDescription", ""}});
            }
            result->success(entries);
        });
    }

    // Work the runtime queued (its stage listen) must not outlive the test.
    ~VpnPluginHarness() override { clock.flush(); }

    bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }
    bool loggedPrefix(const std::string& prefix) const {
        // `rfind` with position 0 can match only at the start of the line, so this is a prefix
        // test and not a search.
        return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Declaration order matters from here on: the plug-in, the channels and the LAN routes are
    // constructed from the clock and the messengers, which must exist first and be destroyed last.
    base::FakeClock clock;
    engine::MessengerPair messengers;
    standin::TunnelPluginStandin plugin;
    TunnelPluginChannel channel{messengers.application()};
    engine::MethodChannel lanHost{messengers.platform(), runner::kLanBypassChannel};
    std::vector<std::pair<std::string, int>> lans;
    NoNetworkInfo networkInfo;
    std::vector<std::string> logs;
    LanBypassRouteUtil lanRoutes{messengers.application(), networkInfo, clock, [](const std::string&) {}};
    FakeConnectivity connectivity;

    // Serves both the awaited maintenance lookup and the cached one.
    std::vector<BypassTarget> targets;
    // Runs in each call of the maintenance producer, before it answers.
    std::function<base::Future<void>()> duringMaintenance = [] { return done(); };
    int maintenanceCalls = 0;
    // One entry per probe call, stored before `probeAnswer` runs. An empty list therefore proves
    // that no probe was attempted; `dumped` works the same way.
    std::vector<std::vector<std::string>> probed;
    std::function<base::Future<bool>()> probeAnswer = [] { return base::Future<bool>::value(true); };
    std::vector<std::vector<std::string>> dumped;
    std::function<base::Future<void>()> dumpAnswer = [] { return done(); };

    // The parameters are taken by value so that they live in the coroutine frame across the await.
    // The targets are copied before the hook runs, so a hook that changes the field affects later
    // calls only. A hook that throws makes the returned future fail.
    static base::Future<std::vector<BypassTarget>> afterHook(std::function<base::Future<void>()> hook,
                                                             std::vector<BypassTarget> targets) {
        co_await hook();
        co_return targets;
    }

    VpnRuntime::Dependencies dependencies() {
        return VpnRuntime::Dependencies{
            .channel = channel,
            .connectivity = connectivity,
            .lanRoutes = lanRoutes,
            .clock = clock,
            .maintenanceTargets =
                [this](NetConfig) {
                    ++maintenanceCalls;
                    return afterHook(duringMaintenance, targets);
                },
            .cachedMaintenanceTargets = [this](const NetConfig&) { return targets; },
            .probeTcpEndpoints =
                [this](std::vector<std::string> ips) {
                    probed.push_back(ips);
                    return probeAnswer();
                },
            .dumpFirewallState =
                [this](std::vector<std::string> ips) {
                    dumped.push_back(ips);
                    return dumpAnswer();
                },
        };
    }
};

// The native runtime over the plug-in stand-in, recording what it reports.
class VpnRuntimeHarness : public VpnPluginHarness {
protected:
    explicit VpnRuntimeHarness(standin::TunnelEngineHooks* engine = nullptr) : VpnPluginHarness(engine) {}
    // Flushes while `runtime` still exists. The base destructor flushes again, but only after the
    // runtime has been destroyed.
    ~VpnRuntimeHarness() override { clock.flush(); }

    // The operation id is fixed, and tests expect it in receipts, log lines and the rollback stop.
    // An empty `port` means that no port is prepared.
    base::Future<std::optional<VpnAppliedConfiguration>> start(NetConfig config,
                                                               std::function<base::Future<int>()> port = {}) {
        return runtime.startVpn(std::move(config), "vpn-start-1", [this] { ensureCurrent(); }, [] {},
                                std::move(port));
    }

    // Passed to the runtime as its currency check. The flag is read on each call, so a test can
    // make a start stale halfway through.
    void ensureCurrent() const {
        if (stale) throw StaleVpnOperationException("vpn-start-1");
    }

    // These fields stand before `runtime` because its callbacks read and write them, so they must
    // outlive it.
    bool networkAvailable = true;
    bool stale = false;
    int permissionDenied = 0;
    std::vector<VpnStage> stages;
    std::vector<std::vector<ConnectivityResult>> networkChanges;

    VpnRuntime runtime{
        dependencies(),
        VpnRuntime::Callbacks{
            .log = [this](const std::string& line) { logs.push_back(line); },
            .onNetworkChanged = [this](const std::vector<ConnectivityResult>& kinds) { networkChanges.push_back(kinds); },
            .onPermissionDenied = [this] { ++permissionDenied; },
            .onVpnStageChanged = [this](VpnStage stage) { stages.push_back(stage); },
            .physicalNetworkAvailable = [this] { return networkAvailable; },
        }};
};

}  // namespace test
