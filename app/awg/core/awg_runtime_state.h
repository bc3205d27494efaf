#pragma once
// The tunnel runtime's state as one value: the facade replaces it on every
// change and its readers keep the copy they were given.
#include "tunnel_plugin/vpn_stage.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// Only compared and printed by name; the order carries no meaning.
enum class AwgRecoveryPhase { none, verifyingCloud, stoppingForRebuild, startingCloud, fallingBack, stoppingAfterFailure };

std::string_view awgRecoveryPhaseName(AwgRecoveryPhase phase);

struct AwgRuntimeState {
    std::optional<VpnStage> vpnStage;
    std::optional<bool> p2pConnected;
    std::optional<bool> configuredP2p;      // the verified configuration routes through a P2P peer
    std::optional<bool> configuredP2pIpv6;  // that peer is reached over IPv6
    int configuredPathRevision = 0;
    std::optional<bool> vpnConnectivityReady;
    std::optional<std::string> recoveryId;
    AwgRecoveryPhase recoveryPhase = AwgRecoveryPhase::none;
    bool userIntentUp = false;

    // What copyWith changes: a set clear flag wins and makes its field none;
    // otherwise a given value replaces the old one; otherwise it stays.
    struct Changes {
        std::optional<VpnStage> vpnStage;
        std::optional<bool> p2pConnected;
        std::optional<bool> configuredP2p;
        std::optional<bool> configuredP2pIpv6;
        std::optional<int> configuredPathRevision;
        std::optional<bool> vpnConnectivityReady;
        std::optional<std::string> recoveryId;
        std::optional<AwgRecoveryPhase> recoveryPhase;
        std::optional<bool> userIntentUp;
        bool clearVpnStage = false;
        bool clearP2pConnected = false;
        bool clearConfiguredP2p = false;  // clears configuredP2p and configuredP2pIpv6
        bool clearVpnConnectivityReady = false;
        bool clearRecoveryId = false;
    };

    AwgRuntimeState copyWith(const Changes& changes) const;

    // A recovery of our own is taking the tunnel down: tunnel-down stages are
    // then not the user's loss of the tunnel.
    bool internalRecoveryActive() const;

    friend bool operator==(const AwgRuntimeState&, const AwgRuntimeState&) = default;
};

}  // namespace lumvale
