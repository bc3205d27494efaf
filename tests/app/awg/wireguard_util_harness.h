#pragma once
// The tunnel runtime core over the plug-in stand-in, for the core's and the facade's tests.
#include "app/awg/wireguard_util.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tests/support/fake_p2p_controller.h"

#include <algorithm>
#include <string>
#include <vector>

namespace test {

// The tunnel runtime core over the plug-in stand-in, with recording fakes of
// the direct-path controller and the liveness watch.
class WireGuardUtilHarness : public VpnPluginHarness {
protected:
    ~WireGuardUtilHarness() override { clock.flush(); }

    int callsOf(const std::string& method) const { return static_cast<int>(plugin.argumentsOf(method).size()); }
    bool p2pCalled(const std::string& call) const {
        return std::find(p2p.calls.begin(), p2p.calls.end(), call) != p2p.calls.end();
    }
    std::ptrdiff_t logIndex(const std::string& prefix) const {
        auto it = std::find_if(logs.begin(), logs.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return it == logs.end() ? -1 : it - logs.begin();
    }

    FakeP2PController::Record p2p;
    // Each connection to the tunnel target as "<host>:<port>/<limit ms>".
    std::vector<std::string> probes;
    bool targetReachable = true;
    // Answers the connections to the tunnel target instead of `targetReachable` when set.
    std::function<base::Future<bool>()> targetAnswer;
    std::vector<std::string> livenessCalls;
    std::vector<std::string> runtimeErrors;
    WireGuardUtil util{WireGuardUtil::Dependencies{
        .vpn = dependencies(),
        .log = [this](const std::string&, const std::string& line) { logs.push_back(line); },
        .storedAccessMode = [] { return AccessMode::fullAccess; },
        .makeP2P =
            [this](P2PController::Callbacks callbacks) {
                p2p.callbacks = std::move(callbacks);
                return std::make_unique<FakeP2PController>(p2p);
            },
        .makeCloudLiveness =
            [this](CloudLivenessController::Callbacks) {
                return std::make_unique<FakeCloudLivenessController>(livenessCalls);
            },
        .connectTcp =
            [this](const std::string& host, int port, base::Duration limit, base::Clock&) {
                probes.push_back(host + ":" + std::to_string(port) + "/" + std::to_string(limit.count()));
                return connectedWhen(targetAnswer ? targetAnswer() : base::Future<bool>::value(targetReachable));
            },
        .flushLog = [] { return done(); },
    }};
};

}  // namespace test
