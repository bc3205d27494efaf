#pragma once
// The whole observable state of the network session: one immutable value that
// only the session coordinator replaces (through the reducer or copyWith).
// Plain value: copies share nothing, so a state handed out never changes.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/network_session_diagnostic.h"
#include "app/network/session/network_session_types.h"
#include "app/network/session/network_status.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkSessionState {
public:
    // What copyWith changes: an absent member leaves the field as it is, so an
    // optional field is emptied only through its clear flag, which wins over a
    // value given beside it.
    struct Changes {
        std::optional<int> attemptId;
        std::optional<NetworkSessionPhase> phase;
        std::optional<NetworkFailureReason> failureReason;
        std::optional<std::string> message;
        std::optional<std::string> activeNetworkId;
        std::optional<std::string> pendingNetworkId;
        std::optional<NetworkConnectInfoM> connectInfo;
        std::optional<NetworkConnectSource> source;
        std::optional<bool> transportConnected;
        std::optional<bool> networkReady;
        std::optional<bool> checkingConnectivity;
        std::optional<bool> p2pConnected;
        std::optional<bool> p2pIpv6;
        std::optional<std::string> remotePublicIp;
        std::optional<std::vector<NetworkSessionDiagnostic>> diagnostics;
        bool clearFailure = false;  // failureReason and message
        bool clearPending = false;
        bool clearConnectInfo = false;
        bool clearRemotePublicIp = false;
    };

    // Idle, with the stored active network.
    static NetworkSessionState initial(std::optional<std::string> activeNetworkId);

    NetworkSessionState copyWith(const Changes& changes) const;

    // The coarse status the screens show for this state.
    NetworkStatus legacyStatus() const;

    int attemptId() const { return _attemptId; }
    NetworkSessionPhase phase() const { return _phase; }
    const std::optional<NetworkFailureReason>& failureReason() const { return _failureReason; }
    const std::optional<std::string>& message() const { return _message; }
    // The empty text after the current network was cleared.
    const std::optional<std::string>& activeNetworkId() const { return _activeNetworkId; }
    const std::optional<std::string>& pendingNetworkId() const { return _pendingNetworkId; }
    const std::optional<NetworkConnectInfoM>& connectInfo() const { return _connectInfo; }
    const std::optional<NetworkConnectSource>& source() const { return _source; }
    bool transportConnected() const { return _transportConnected; }
    bool networkReady() const { return _networkReady; }
    bool checkingConnectivity() const { return _checkingConnectivity; }
    bool p2pConnected() const { return _p2pConnected; }
    bool p2pIpv6() const { return _p2pIpv6; }
    const std::optional<std::string>& remotePublicIp() const { return _remotePublicIp; }
    const std::vector<NetworkSessionDiagnostic>& diagnostics() const { return _diagnostics; }

    friend bool operator==(const NetworkSessionState&, const NetworkSessionState&) = default;

private:
    NetworkSessionState() = default;

    int _attemptId = 0;
    NetworkSessionPhase _phase = NetworkSessionPhase::idle;
    std::optional<NetworkFailureReason> _failureReason;
    std::optional<std::string> _message;
    std::optional<std::string> _activeNetworkId;
    std::optional<std::string> _pendingNetworkId;
    std::optional<NetworkConnectInfoM> _connectInfo;
    std::optional<NetworkConnectSource> _source;
    bool _transportConnected = false;
    bool _networkReady = false;
    bool _checkingConnectivity = false;
    bool _p2pConnected = false;
    bool _p2pIpv6 = false;
    std::optional<std::string> _remotePublicIp;
    std::vector<NetworkSessionDiagnostic> _diagnostics;
};

}  // namespace lumvale
