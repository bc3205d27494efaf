#pragma once
// Returns the engine to the cloud-only configuration: exactly one peer, the
// cloud relay, carrying all routes. The command builds the UAPI text and the
// matching configuration; the transaction writes it, retrying once when the
// engine reports a version conflict.
//
// The command is a plain value (any thread); building it either gives the
// whole text or throws, and nothing is written then. The transaction runs on
// the UI thread; it reports the engine's failures as results and lets errors
// of its callbacks reach the caller.
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/network/_models/net_config.h"
#include "app/network/_models/network_connect_info_m.h"
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

// A configuration that cannot be turned into a cloud fallback.
class P2PFallbackError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct P2PFallbackCommand {
    std::string uapiConfig;
    NetConfig cloudOnlyConfig;   // the session configuration with only the cloud peer
    std::string cloudPublicKey;  // as the configuration holds it (Base64)
    std::int64_t routeCount = 0;
    std::int64_t peerCount = 1;

    // The cloud peer is the first peer without the P2P flag; the routes come
    // from the connection. Throws P2PFallbackError ("Cloud peer is unavailable
    // for P2P fallback.", "Cloud AllowedIPs are unavailable for P2P fallback.",
    // "P2P fallback produced an invalid UAPI transaction."), RouteFormatError for
    // a route that is not an address or address/prefix, and the key
    // conversion's error for an invalid cloud key.
    static P2PFallbackCommand fromSnapshot(const NetConfig& config, const Connection& connection);
    // A configuration of exactly one peer, not the P2P one ("Expected exactly one
    // effective cloud peer"), with that peer's own routes.
    static P2PFallbackCommand fromEffectiveCloudConfig(const NetConfig& config);

    // The cloud key as 64 lower-case hexadecimal digits.
    std::string cloudPublicKeyHex() const;
    bool replacesPeerSet() const;
    // The cloud-only configuration's single peer.
    const Peers& cloudPeer() const;
    // That peer's routes: split at ",", trimmed, without empties and
    // duplicates, sorted as text.
    std::vector<std::string> cloudRoutes() const;
};

struct P2PFallbackTransactionResult {
    bool success = false;
    std::int64_t configVersion = 0;
    std::string errorCode;

    friend bool operator==(const P2PFallbackTransactionResult&, const P2PFallbackTransactionResult&) = default;
};

class P2PFallbackTransaction {
public:
    using Write = std::function<base::Future<GrpcConfigUpdateResult>(
        std::int64_t configVersion, GrpcConfigUpdateScope scope, std::string uapiConfig)>;
    using OnApplied = std::function<base::Future<void>(NetConfig applied)>;

    P2PFallbackTransaction(Write write, OnApplied onApplied);

    // "INVALID_UAPI" without a write for an unusable text; else the text at
    // version + 1 in full scope, once more after a version conflict.
    base::Future<P2PFallbackTransactionResult> execute(const P2PFallbackCommand& command,
                                                       std::int64_t currentConfigVersion);

private:
    Write _write;
    OnApplied _onApplied;
};

}  // namespace lumvale
