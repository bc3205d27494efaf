/*
 * Reduces peer endpoints and public keys to comparable forms and tells which of two known peers an
 * event belongs to. Stored and incoming values pass through the same normalisers, so plain string
 * equality decides a match. The text "none" stands for a missing key.
 */
#include "app/awg/p2p/p2p_peer_identity_snapshot.h"

#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/utils/text_util.h"

namespace lumvale {

std::string p2pPeerKeyHash(std::optional<std::string_view> publicKey) {
    if (!publicKey) return "none";
    const std::string trimmed = text_util::trimmed(std::string(*publicKey));
    if (trimmed.empty()) return "none";
    // A key that cannot be normalised is hashed as its trimmed text, so a malformed key still
    // equals itself.
    return p2pDiagnosticHash(normalizeWireGuardPublicKey(trimmed).value_or(trimmed));
}

P2PPeerIdentitySnapshot P2PPeerIdentitySnapshot::fromPeers(const PeerIdentity& cloud, const PeerIdentity& p2p,
                                                           std::optional<std::string> sessionId) {
    P2PPeerIdentitySnapshot snapshot;
    snapshot._p2pEndpoint = normalizeP2PEndpoint(p2p.endpoint);
    snapshot._p2pKeyHash = p2pPeerKeyHash(p2p.publicKey);
    snapshot._cloudEndpoint = normalizeP2PEndpoint(cloud.endpoint);
    snapshot._cloudKeyHash = p2pPeerKeyHash(cloud.publicKey);
    snapshot._sessionId = std::move(sessionId);
    return snapshot;
}

P2PPeerIdentitySnapshot P2PPeerIdentitySnapshot::withP2PEndpoint(std::optional<std::string_view> endpoint) const {
    std::optional<std::string> normalized = normalizeP2PEndpoint(endpoint);
    // An unusable endpoint leaves the known one in place instead of erasing it.
    if (!normalized || normalized == _p2pEndpoint) return *this;
    P2PPeerIdentitySnapshot moved = *this;
    moved._p2pEndpoint = std::move(normalized);
    return moved;
}

P2PPeerClass P2PPeerIdentitySnapshot::classify(std::optional<std::string_view> endpoint,
                                               std::optional<std::string_view> publicKey) const {
    const std::string key = p2pPeerKeyHash(publicKey);
    // Without this branch a keyless event would equal a stored "none" and be taken for the direct
    // peer.
    if (key == "none") {
        const std::optional<std::string> normalized = normalizeP2PEndpoint(endpoint);
        if (!normalized) return P2PPeerClass::unknown;
        if (normalized == _p2pEndpoint) return P2PPeerClass::p2p;
        if (normalized == _cloudEndpoint) return P2PPeerClass::cloud;
        return P2PPeerClass::unknown;
    }
    // A usable key decides alone: one that matches neither peer gives unknown even when the
    // endpoint is known.
    if (key == _p2pKeyHash) return P2PPeerClass::p2p;
    if (key == _cloudKeyHash) return P2PPeerClass::cloud;
    return P2PPeerClass::unknown;
}

}  // namespace lumvale
