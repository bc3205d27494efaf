/*
 * Turns the endpoint, key and session of a cloud-peer failure into hashes for log lines.
 */
#include "app/awg/p2p/cloud_liveness_controller.h"

#include "app/awg/p2p/p2p_endpoint.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/utils/text_util.h"

namespace lumvale {

std::string CloudPeerFailureEvent::endpointHash() const {
    const auto normalized = normalizeP2PEndpoint(endpoint);
    // Two spellings of an endpoint that normalize alike give the same hash.
    return p2pDiagnosticHash(normalized ? *normalized : text_util::trimmed(endpoint));
}

std::string CloudPeerFailureEvent::peerKeyHash() const { return p2pDiagnosticHash(publicKey); }

std::string CloudPeerFailureEvent::sessionHash() const { return p2pDiagnosticHash(sessionId); }

}  // namespace lumvale
