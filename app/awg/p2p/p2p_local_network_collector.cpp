/*
 * Builds the reachability snapshot of one negotiation round. collect checks its input first, then
 * derives the public key, reads the LAN address, looks for a global IPv6 address and last asks the
 * relay for the public IPv4 mapping. The IPv6 search comes before the mapping because its result
 * decides whether a failed mapping is fatal. A failed IPv6 search is only logged, so a round can
 * go on with either address family alone.
 */
#include "app/awg/p2p/p2p_local_network_collector.h"

#include "app/awg/p2p/gateway_util.h"
#include "app/awg/p2p/p2p_candidate.h"
#include "app/awg/p2p/p2p_ipv6_discovery.h"
#include "app/utils/logan/logan_error_type.h"

#include <vector>

namespace lumvale {
namespace {

// Empty parts are kept, so the count shows every separator: "host:51820" gives two parts,
// "[::1]:80" gives four and is refused by collect.
std::vector<std::string> splitAll(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string failureTypeName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return logan_error_type::currentExceptionTypeName();
    }
}

}  // namespace

base::Future<StunResponse> P2PLocalNetworkCollector::collectPublicMapping(std::string relayHost, std::string publicKey,
                                                                          std::string relayPort,
                                                                          base::Future<void> stopping) const {
    // The stop signal travels with the services, so the exchange with the relay can give up when
    // the worker ends.
    return getPublicIPAndPort({_services.resolver, _services.clock, _services.awgLog, std::move(stopping)},
                              std::move(relayHost), std::move(publicKey), std::move(relayPort));
}

base::Future<P2PLocalNetworkSnapshot> P2PLocalNetworkCollector::collect(std::optional<Peers> cloudPeer, NetConfig config,
                                                                        int listenPort, P2PWorkerEventSink events,
                                                                        base::Future<void> stopping) const {
    if (listenPort < 1 || listenPort > 65535) {
        throw P2PLocalNetworkCollectionException("Runtime WireGuard listen port is unavailable.");
    }
    // An absent key or endpoint is treated like an empty one. The dereference of endPoint below
    // relies on this check.
    if (!config.isAvailability() || !cloudPeer || cloudPeer->publicKey.value_or("").empty() ||
        cloudPeer->endPoint.value_or("").empty()) {
        throw P2PLocalNetworkCollectionException("Core config or cloud peer is unavailable.");
    }
    // Split at every ":" on purpose: an IPv6 relay endpoint is not supported.
    const std::vector<std::string> relay = splitAll(*cloudPeer->endPoint, ':');
    if (relay.size() != 2) throw P2PLocalNetworkCollectionException("The entered string is not formatted correctly.");

    const std::string privateKey =
        config.updInterface && config.updInterface->privateKey ? *config.updInterface->privateKey : std::string();
    const std::string publicKey = _services.publicKeyOf(privateKey);

    GatewayUtil gateway(_services.interfaces);
    // The event sink is moved into the gateway here, so later lines must go through printAction.
    // The log lambda holds the gateway by reference and must not outlive this frame.
    const std::optional<std::string> wanIP = gateway.getGateway(std::move(events));
    const auto log = [&gateway](const std::string& line) { gateway.printAction(line); };

    std::optional<std::string> ipv6;
    try {
        ipv6 = normalizeP2PIpv6(collectP2PIpv6(_services.interfaces, wanIP, log));
    } catch (const P2PInterfaceDiscoveryUnsupported&) {
        // This handler must stand before the catch-all, which would otherwise take the exception
        // and log it as an ordinary failure.
        log("IPv6 interface discovery unsupported; retain IPv4");
    } catch (...) {
        log("IPv6 discovery unavailable: " + failureTypeName(std::current_exception()) + "; retain IPv4");
    }
    log(std::string("P2P IPv6 discovery localAvailable=") + (ipv6 ? "true" : "false"));

    StunResponse mapping;
    std::exception_ptr mappingFailure;
    try {
        mapping = co_await collectPublicMapping(relay[0], publicKey, relay[1], stopping);
    } catch (...) {
        mappingFailure = std::current_exception();
    }
    if (mappingFailure) {
        // Without an IPv6 address there is nothing left to offer the peer, so the mapping's own
        // error goes to the caller unchanged.
        if (!ipv6) std::rethrow_exception(mappingFailure);
        log("IPv4 mapping unavailable: " + failureTypeName(mappingFailure) + "; try IPv6");
        mapping = {};
    }
    // The values are matched by position, and neighbouring fields have the same type, so a swapped
    // pair would still compile. Keep the order of the struct's declaration.
    co_return P2PLocalNetworkSnapshot{mapping.clientIP, mapping.clientPort, wanIP, std::to_string(listenPort), publicKey, ipv6};
}

}  // namespace lumvale
