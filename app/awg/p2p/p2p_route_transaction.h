#pragma once
// The rollback baseline of a P2P route transaction: the cloud-only routing of
// one P2P session and negotiation generation, from which every plan of that
// round is made, so that all of them roll back to the same routing.
//
// Immutable value: any thread. It guarantees nothing about the engine; the
// tunnel runtime reads the engine back before and after each change.
#include "app/awg/p2p/p2p_config_command.h"
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/network/_models/net_config.h"
#include "app/network/_models/network_connect_info_m.h"

#include <string>

namespace lumvale {

class P2PRouteTransactionSnapshot {
public:
    // The baseline of the command's session and generation over the effective
    // configuration; fails as P2PRouteValidationPlan::create does, so an
    // unusable configuration is refused now.
    static P2PRouteTransactionSnapshot capture(const P2PConfigCommand& command, const Connection& connection,
                                               const NetConfig& effectiveConfig);

    // Same session id and negotiation generation.
    bool matches(const P2PConfigCommand& command) const;
    bool matchesSession(int negotiationGeneration, const std::string& sessionId) const;
    // The plan of the command's candidate over this baseline; throws
    // RouteStateError "P2P route transaction does not match the command." for
    // a command of another round, else fails as create does.
    P2PRouteValidationPlan createPlan(const P2PConfigCommand& command) const;
    // After an access-mode change moved the routes the P2P peer carries: the
    // baseline of the same round over the current configuration's cloud peer
    // with the target's P2P routes. Throws RouteStateError without either.
    P2PRouteTransactionSnapshot rebaseAfterPolicyUpdate(const NetConfig& targetConfig, const NetConfig& currentConfig,
                                                        const Connection& connection) const;

    NetConfig cloudOnlyConfig() const { return _baseline.deepCopy(); }
    const std::string& sessionId() const { return _sessionId; }
    int negotiationGeneration() const { return _negotiationGeneration; }
    const Connection& connection() const { return _connection; }

private:
    P2PRouteTransactionSnapshot(std::string sessionId, int negotiationGeneration, NetConfig baseline,
                                Connection connection);

    std::string _sessionId;
    int _negotiationGeneration = 0;
    NetConfig _baseline;
    Connection _connection;
};

}  // namespace lumvale
