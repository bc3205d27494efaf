#pragma once
// UAPI set text for the engine's run-time peer changes, and the comparisons that
// tell whether a runtime readback holds an expected routing.
//
// UAPI text: lines "key=value", each ended by one line feed. The builders write
// keys in the canonical hex form and endpoints in the canonical endpoint form;
// they either return the whole text or throw, never a partial text. Pure
// functions: any thread.
#include "app/network/_models/net_config.h"
#include "app/network/_models/network_connect_info_m.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

// A route that is not an address or address/prefix.
class RouteFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A configuration that cannot be written as the requested transaction.
class RouteStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value passed in cannot make the requested plan; names the argument and
// carries the value as given.
class RouteArgumentError : public std::invalid_argument {
public:
    RouteArgumentError(std::string argumentName, std::string value, const std::string& message)
        : std::invalid_argument(message), _argumentName(std::move(argumentName)), _value(std::move(value)) {}
    const std::string& argumentName() const { return _argumentName; }
    const std::string& value() const { return _value; }

private:
    std::string _argumentName;
    std::string _value;
};

// One route as "address/prefix": the address as written (trimmed, only checked),
// the prefix in decimal; a bare address gains /32 or /128. Host bits stay.
// Throws RouteFormatError "Invalid AllowedIP address." or "Invalid AllowedIP prefix.".
std::string normalizeRoutePrefix(std::string_view route);

// The comma-separated routes, each trimmed and normalised, empty pieces
// skipped, duplicates kept, in the order written.
std::vector<std::string> splitRoutes(const std::optional<std::string>& routes);

// A P2P route plan: the cloud-only configuration, the candidate peer and the
// configuration with the routes switched to the candidate. The builders and
// comparisons are static; the plan itself is made by the route transactions.
struct P2PRouteValidationPlan {
    NetConfig cloudOnlyConfig;
    Peers candidatePeer;
    NetConfig switchedConfig;

    // The plan of one candidate over the effective configuration: its one
    // cloud peer carries every route in cloudOnlyConfig; the candidate keeps
    // its key as given, the canonical endpoint and keep-alive 3. Throws
    // RouteStateError without a target, without exactly one cloud peer or
    // without routes; RouteArgumentError for an endpoint that does not
    // normalise ("endpoint") or a key that does not, or that names the cloud
    // peer ("candidateKey"); RouteFormatError for an unreadable route.
    static P2PRouteValidationPlan create(const Connection& connection, std::string_view candidateEndpoint,
                                         std::string_view candidateKey, const NetConfig& effectiveConfig);

    // "replace_peers=true", then per peer its key, endpoint, keep-alive,
    // "replace_allowed_ips=true", "allow_roaming=true" for a P2P peer when
    // roaming is included, and its routes.
    static std::string buildFullUapi(const NetConfig& config, bool includeP2PRoaming = true);
    // Per peer of exactly two: key, "replace_allowed_ips=true", its routes.
    static std::string buildRouteSwitchUapi(const NetConfig& config);
    // The candidate with no routes: key, endpoint, keep-alive, roaming, route reset.
    static std::string buildCandidateUapi(const Peers& candidate);
    // Removes the plan's candidate; never the cloud peer.
    static std::string buildCandidateRemovalUapi(const P2PRouteValidationPlan& plan);

    // Whether the get text holds a section for `expected` with exactly its routes.
    static bool runtimeMatches(std::string_view getText, const Peers& expected);
    // Whether the get text holds exactly the configuration's peers, each with
    // exactly its routes. Endpoints, keep-alive and roaming are not compared.
    static bool runtimeRoutingConfigMatches(std::string_view getText, const NetConfig& expected);
};

}  // namespace lumvale
