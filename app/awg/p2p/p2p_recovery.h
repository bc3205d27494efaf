#pragma once
// The values in which a request to rebuild the cloud data plane travels from
// the direct-path controller or the liveness watch to the tunnel runtime, and
// in which its outcome travels back. Plain values: any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// Who asks for a recovery.
enum class AwgRecoverySource { clientNetworkMigration, p2pFallback, cloudLiveness };
std::string_view awgRecoverySourceName(AwgRecoverySource source);

// Why the direct-path controller asks.
enum class P2PRecoveryTrigger { negotiationFailure, reportedHandshakeFailures, legacyHandshakeFailures };
std::string_view p2pRecoveryTriggerName(P2PRecoveryTrigger trigger);

// A recovery asked for by the direct-path controller.
struct P2PRecoveryRequest {
    std::string recoveryId;  // "p2p-<micros>-<controller generation>"
    P2PRecoveryTrigger trigger = P2PRecoveryTrigger::negotiationFailure;
    std::string endpoint;  // the failing direct endpoint, the last known one, the cloud one, or ""
    std::optional<std::string> publicKey;
    std::optional<std::string> sessionId;
    std::optional<std::int64_t> sequence;

    friend bool operator==(const P2PRecoveryRequest&, const P2PRecoveryRequest&) = default;
};

// What the single flight and the tunnel runtime handle, whoever asked.
struct AwgRecoveryRequest {
    std::string recoveryId;
    AwgRecoverySource source = AwgRecoverySource::p2pFallback;
    std::string trigger;
    std::optional<std::string> peerKey;
    std::optional<std::string> sessionId;
    // The tunnel runtime's session counter when the request was made: a request
    // of an earlier tunnel session is refused.
    std::int64_t sessionGeneration = 0;

    static AwgRecoveryRequest fromP2P(const P2PRecoveryRequest& request, std::int64_t sessionGeneration);

    // Redacted forms for log lines.
    std::string peerKeyHash() const;
    std::string sessionHash() const;

    friend bool operator==(const AwgRecoveryRequest&, const AwgRecoveryRequest&) = default;
};

struct P2PRecoveryResult {
    bool success = false;
    std::optional<std::int64_t> configVersion;  // present on success
    std::string errorCode;                      // "" on success

    friend bool operator==(const P2PRecoveryResult&, const P2PRecoveryResult&) = default;
};

}  // namespace lumvale
