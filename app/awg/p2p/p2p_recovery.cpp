/*
 * Turns recovery sources and triggers into fixed texts, converts a direct-path request into the
 * form shared by all sources, and hashes its key and session for logs.
 */
#include "app/awg/p2p/p2p_recovery.h"

#include "app/utils/logan/p2p_diagnostic_hash.h"

namespace lumvale {

std::string_view awgRecoverySourceName(AwgRecoverySource source) {
    // With no default label, compilers can warn about an enumerator left out here; the return
    // after the switch covers values outside the enum.
    switch (source) {
        case AwgRecoverySource::clientNetworkMigration: return "clientNetworkMigration";
        case AwgRecoverySource::p2pFallback: return "p2pFallback";
        case AwgRecoverySource::cloudLiveness: return "cloudLiveness";
    }
    return "p2pFallback";
}

std::string_view p2pRecoveryTriggerName(P2PRecoveryTrigger trigger) {
    switch (trigger) {
        case P2PRecoveryTrigger::negotiationFailure: return "negotiationFailure";
        case P2PRecoveryTrigger::reportedHandshakeFailures: return "reportedHandshakeFailures";
        case P2PRecoveryTrigger::legacyHandshakeFailures: return "legacyHandshakeFailures";
    }
    return "negotiationFailure";
}

AwgRecoveryRequest AwgRecoveryRequest::fromP2P(const P2PRecoveryRequest& request, std::int64_t sessionGeneration) {
    // The request's endpoint and sequence are not carried over. The session generation comes from
    // the caller because the direct-path request has none.
    return AwgRecoveryRequest{.recoveryId = request.recoveryId,
                              .source = AwgRecoverySource::p2pFallback,
                              .trigger = std::string(p2pRecoveryTriggerName(request.trigger)),
                              .peerKey = request.publicKey,
                              .sessionId = request.sessionId,
                              .sessionGeneration = sessionGeneration};
}

std::string AwgRecoveryRequest::peerKeyHash() const { return p2pDiagnosticHash(peerKey); }

std::string AwgRecoveryRequest::sessionHash() const { return p2pDiagnosticHash(sessionId); }

}  // namespace lumvale
