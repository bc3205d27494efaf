#pragma once
// The peer-policy write of an access-mode change: one versioned configuration
// update of the tunnel engine with the scope "peerPolicy", sent once more at
// the engine's version when the engine called the first one stale.
//
// UI thread, like the tunnel runtime that supplies the sender and keeps the
// version. It does not read the engine back: a write that was answered with
// success is taken as applied, and the caller verifies the whole change.
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace lumvale {

// The engine did not take a peer-policy write.
class PeerPolicyUpdateException : public std::runtime_error {
public:
    PeerPolicyUpdateException(std::string errorCode, std::string errorMessage, std::int64_t version);

    // Only a reconnect can apply a scope the engine does not know.
    bool requiresReconnect() const { return errorCode == "UNSUPPORTED_SCOPE"; }
    // The engine refused the write before changing anything.
    bool rejectedBeforeApply() const;

    std::string errorCode;
    std::string errorMessage;
    std::int64_t version;  // the version the failed write carried
};

// Puts one configuration write onto the engine's stream and answers its result.
using PeerPolicySender =
    std::function<base::Future<GrpcConfigUpdateResult>(std::int64_t version, GrpcConfigUpdateScope scope,
                                                       std::string uapiText)>;

// Sends `uapiText` with `currentVersion` + 1, storing each version it sends
// through `storeVersion` (and the engine's, when a stale answer reported a
// higher one); answers the version written. Throws PeerPolicyUpdateException
// for any other failure, a second failure, or a stale answer whose engine
// version is below the one sent.
base::Future<std::int64_t> applyPeerPolicyUapiWithRetry(PeerPolicySender send, std::int64_t currentVersion,
                                                        std::function<void(std::int64_t)> storeVersion,
                                                        std::string uapiText);

}  // namespace lumvale
