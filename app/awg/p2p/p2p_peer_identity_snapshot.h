#pragma once
// Who the direct and the cloud peer of an active direct path are, kept in
// redacted, normalised form: endpoints canonical, keys as their diagnostic
// hashes. The active-path watch classifies every engine event by it.
// Immutable value: any thread.
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

struct PeerIdentity {
    std::optional<std::string> endpoint;
    std::optional<std::string> publicKey;
};

enum class P2PPeerClass { p2p, cloud, unknown };

class P2PPeerIdentitySnapshot {
public:
    static P2PPeerIdentitySnapshot fromPeers(const PeerIdentity& cloud, const PeerIdentity& p2p,
                                             std::optional<std::string> sessionId);

    // The same snapshot, or a copy whose direct endpoint moved (the peer roamed).
    P2PPeerIdentitySnapshot withP2PEndpoint(std::optional<std::string_view> endpoint) const;
    // By the key when the event has a usable one, else by the endpoint.
    P2PPeerClass classify(std::optional<std::string_view> endpoint, std::optional<std::string_view> publicKey) const;

    const std::optional<std::string>& p2pEndpoint() const { return _p2pEndpoint; }
    const std::string& p2pKeyHash() const { return _p2pKeyHash; }
    const std::optional<std::string>& cloudEndpoint() const { return _cloudEndpoint; }
    const std::string& cloudKeyHash() const { return _cloudKeyHash; }
    const std::optional<std::string>& sessionId() const { return _sessionId; }

    friend bool operator==(const P2PPeerIdentitySnapshot&, const P2PPeerIdentitySnapshot&) = default;

private:
    std::optional<std::string> _p2pEndpoint;
    std::string _p2pKeyHash = "none";
    std::optional<std::string> _cloudEndpoint;
    std::string _cloudKeyHash = "none";
    std::optional<std::string> _sessionId;
};

// The diagnostic hash of a key in its normal form (or trimmed, when it has
// none); "none" for an absent or blank key.
std::string p2pPeerKeyHash(std::optional<std::string_view> publicKey);

}  // namespace lumvale
