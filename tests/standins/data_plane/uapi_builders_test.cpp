/*
 * Checks that a tunnel engine started from a network's configuration accepts the update texts the
 * application writes for it. One parameterised test builds a set of inputs, a parsed network and a
 * P2P plan derived from it, and hands them to the case, which returns one or more texts. The
 * engine is started before the first text, and a case's texts build on each other, so their order
 * matters. Acceptance alone is checked, as a zero return from apply; the resulting peers are not
 * read back.
 */
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/access_mode/access_mode_update_plan.h"
#include "standins/tunnel_engine/peer_table.h"
#include "tests/support/data_plane_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

using lumvale::NetConfig;
using lumvale::P2PRouteValidationPlan;
using lumvale::standin::PeerTable;

// What the builders work from: the network as the control-plane stand-in
// hands it out over the data plane, and a P2P candidate with a key of its own.
struct Inputs {
    NetConfig config;
    P2PRouteValidationPlan plan;
};

// The builders differ in their parameters, so a case wraps its own in a callable that takes the
// common Inputs and returns what to write. Another builder needs only another case.
struct BuilderCase {
    const char* name;
    // The texts written in order; the last is the builder's under test.
    std::function<std::vector<std::string>(const Inputs&)> texts;
};

class UapiBuildersOnTheRealEngine : public DataPlaneFixture, public ::testing::WithParamInterface<BuilderCase> {};

// Each builder's text, as the engine stand-in passes it on (the obfuscation
// keys and roaming filtered out), is one the real engine applies.
TEST_P(UapiBuildersOnTheRealEngine, AppliesEachBuildersText) {
    const auto info =
        lumvale::NetworkConnectInfoM::fromJson(InMemoryControlPlane::connectInfo(network("net-uapi", "Lab")));
    // The lines below dereference both members and take the front of the connection list, so a
    // network lacking them has to end the test here.
    ASSERT_TRUE(info.netConfig && info.connectionInfo && !info.connectionInfo->connection.empty());
    start(info.netConfig->awgGoConfig());
    // The candidate gets a freshly generated key, which keeps it distinct from the cloud peer the
    // engine was started with.
    const Inputs inputs{*info.netConfig,
                        P2PRouteValidationPlan::create(info.connectionInfo->connection.front(), "198.18.0.2:51821",
                                                       lumvale::standin::X25519KeyPair::generate().publicBase64,
                                                       *info.netConfig)};
    for (const std::string& text : GetParam().texts(inputs)) {
        // EXPECT rather than ASSERT, so a refused preparatory text is printed and the text under
        // test still runs.
        EXPECT_EQ(tunnel->apply(lumvale::standin::wireGuardSubset(text)), 0) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builders, UapiBuildersOnTheRealEngine,
    ::testing::Values(
        BuilderCase{"Start",
                    [](const Inputs& in) {
                        return std::vector<std::string>{PeerTable::fromConfigText(in.config.awgGoConfig()).setText()};
                    }},
        BuilderCase{"Full",
                    [](const Inputs& in) {
                        return std::vector<std::string>{P2PRouteValidationPlan::buildFullUapi(in.plan.switchedConfig)};
                    }},
        BuilderCase{"Candidate",
                    [](const Inputs& in) {
                        return std::vector<std::string>{P2PRouteValidationPlan::buildCandidateUapi(in.plan.candidatePeer)};
                    }},
        BuilderCase{"CandidateRemoval",
                    [](const Inputs& in) {
                        // The candidate goes in first so that the removal has a peer to act on.
                        return std::vector<std::string>{P2PRouteValidationPlan::buildCandidateUapi(in.plan.candidatePeer),
                                                        P2PRouteValidationPlan::buildCandidateRemovalUapi(in.plan)};
                    }},
        BuilderCase{"RouteSwitch",
                    [](const Inputs& in) {
                        return std::vector<std::string>{P2PRouteValidationPlan::buildCandidateUapi(in.plan.candidatePeer),
                                                        P2PRouteValidationPlan::buildRouteSwitchUapi(in.plan.switchedConfig)};
                    }},
        BuilderCase{"PeerPolicy",
                    [](const Inputs& in) {
                        return std::vector<std::string>{lumvale::buildAccessModePeerPolicyUapi(
                            *in.config.getCloudPeer(), {"0.0.0.0/0"})};
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
