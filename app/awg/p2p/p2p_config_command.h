#pragma once
// The request in which a negotiation round (or a recovery of the direct-path
// controller) asks the tunnel runtime to change the engine's peers, and the
// answer that comes back. Plain, immutable values: any thread.
#include "app/awg/p2p/p2p_recovery.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// What a configuration request asks for, in this order.
enum class P2PConfigOperation {
    restoreCloud,      // restore the cloud-only baseline outside a round (carries a recovery request)
    installCandidate,  // add the candidate peer, without routes
    validateRoutes,    // check the runtime routing without writing (not supported by the executor)
    promoteRoutes,     // move the routes from the cloud peer to the candidate
    rollbackCloud,     // undo the round's candidate and promotion, verified
};
std::string_view p2pConfigOperationName(P2PConfigOperation operation);

// What became of the engine's configuration, in this order.
enum class P2PConfigDisposition {
    notWritten,  // nothing reached the engine since the last verified commit
    applied,     // the candidate was written and seen in the runtime
    verified,    // the routes were switched, seen in the runtime and committed
    rolledBack,  // the engine is back on the verified cloud-only routing
    uncertain,   // something was written and not verified back
};
std::string_view p2pConfigDispositionName(P2PConfigDisposition disposition);

struct P2PConfigCommand {
    std::string commandId;  // "<sessionId>:<negotiationGeneration>:<n>", n counting the round's commands from 1
    P2PConfigOperation operation = P2PConfigOperation::installCandidate;
    std::string sessionId;
    int negotiationGeneration = 0;
    std::int64_t configVersion = 0;  // the version the sender believes current
    std::string serverKey;          // the peer's public key as advertised; empty when not yet known
    std::string candidateEndpoint;  // empty when none
    std::string target;             // the session connection's target; empty when none
    bool supportsP2PV2 = false;
    bool supportsAtomicRouteSwitch = false;
    // Prove the data plane with probes around a promotion.
    bool dataPlaneValidation = false;
    // For a promotion: the handshake evidence came from the engine itself.
    bool localSuccess = false;
    std::optional<P2PRecoveryRequest> recoveryRequest;  // only on restoreCloud

    friend bool operator==(const P2PConfigCommand&, const P2PConfigCommand&) = default;
};

struct P2PConfigCommandResult {
    std::string commandId;
    bool success = false;
    std::int64_t configVersion = 0;  // the executor's version after the operation
    std::string errorCode;  // "" on success, never empty on failure
    std::optional<std::string> endpoint;  // the candidate endpoint the runtime uses, when known
    bool cloudRollbackApplied = false;
    bool cloudRollbackAttempted = false;
    P2PConfigDisposition disposition = P2PConfigDisposition::notWritten;

    friend bool operator==(const P2PConfigCommandResult&, const P2PConfigCommandResult&) = default;
};

}  // namespace lumvale
