#pragma once
// What the tunnel runtime core asks of the cloud peer's liveness watch. The
// core builds one through the factory its owner hands it, passing its hooks.
//
// UI thread only. The interface does not promise that a recovery is ever
// asked for: an inert watch only keeps the session calls.
#include "app/awg/p2p/p2p_recovery.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

// A handshake failure of the cloud peer, as the direct-path controller builds
// it from an engine peer event.
struct CloudPeerFailureEvent {
    std::optional<std::string> publicKey;  // the cloud peer's key as the engine reported it
    std::string endpoint;                  // as reported; "" when none
    // The engine's retry count ("try" in the engine's event); none in legacy reports.
    std::optional<std::int64_t> reportedTry;
    std::optional<std::string> sessionId;
    std::optional<std::int64_t> sequence;
    base::Clock::WallTime observedAt;  // when the application received it

    // Redacted forms for log lines; the endpoint is hashed in its canonical
    // form, or trimmed when it has none.
    std::string endpointHash() const;
    std::string peerKeyHash() const;
    std::string sessionHash() const;

    friend bool operator==(const CloudPeerFailureEvent&, const CloudPeerFailureEvent&) = default;
};

class CloudLivenessController {
public:
    // The core's hooks, in the order the core supplies them.
    struct Callbacks {
        std::function<bool()> isEnabled;
        std::function<void(const std::string& line)> log;
        // Reachability of the tunnel target; an error counts as false.
        std::function<base::Future<bool>()> probe;
        // True when the cloud data plane was restored; an error counts as false.
        std::function<base::Future<bool>(AwgRecoveryRequest request)> recover;
        std::function<std::int64_t()> sessionGeneration;
    };
    using Factory = std::function<std::unique_ptr<CloudLivenessController>(Callbacks)>;

    virtual ~CloudLivenessController() = default;
    // A new session: healthy, everything of the previous one forgotten.
    virtual void startSession() = 0;
    virtual void stop() = 0;
    // A cloud-peer failure while no direct path is active.
    virtual base::Future<void> handleFailure(CloudPeerFailureEvent event) = 0;
    // The network became available again while the tunnel is meant to be up.
    virtual base::Future<void> handleNetworkHint() = 0;
    // A newer cloud-peer handshake was seen.
    virtual void recordCloudHandshake(base::Clock::WallTime time) = 0;
};

}  // namespace lumvale
