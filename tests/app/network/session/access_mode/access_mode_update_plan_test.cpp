/*
 * Checks the plan that moves a running tunnel to other routes: which peer stays active, the route
 * sets before, during and after the change, and the UAPI text for each step. Tests build a current
 * and a requested configuration, call create and compare the plan with results worked out by hand.
 * The pre-apply set joins current and target routes, so both are allowed while the change is under
 * way. The last test calls the UAPI builder directly.
 */
#include "app/network/session/access_mode/access_mode_update_plan.h"

#include "app/network/session/access_mode/access_mode_errors.h"
#include "tests/app/network/session/access_mode/access_mode_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace lumvale;
using namespace test::access_mode;

using Routes = std::vector<std::string>;

Connection connection(const std::string& routes) {
    Connection first;
    first.allowedIps = routes;
    return first;
}

TEST(AccessModeUpdatePlan, CloudPeerTakesTheFirstConnectionsRoutes) {
    const NetConfig current = config({cloudPeer("10.1.0.0/16,10.0.0.0/24")});
    // This route must not appear in the target, because the first connection's routes take
    // precedence. It survives only in requestedConfig, which is kept as given.
    const NetConfig requested = config({cloudPeer("192.168.0.0/16")});

    const auto plan = AccessModeUpdatePlan::create(requested, 41, current, connection("10.2.0.0/16, 10.1.0.0/16"),
                                                   "access-mode-7");

    EXPECT_FALSE(plan.preserveP2p);
    EXPECT_EQ(plan.updateId, "access-mode-7");
    EXPECT_EQ(plan.expectedVersion, 41);
    // The target version is the expected one plus one, 41 + 1.
    EXPECT_EQ(plan.targetVersion, 42);
    EXPECT_EQ(plan.requestedConfig, requested);
    EXPECT_EQ(plan.currentRoutes, (Routes{"10.0.0.0/24", "10.1.0.0/16"}));
    EXPECT_EQ(plan.targetRoutes, (Routes{"10.1.0.0/16", "10.2.0.0/16"}));
    EXPECT_EQ(plan.preApplyRoutes, (Routes{"10.0.0.0/24", "10.1.0.0/16", "10.2.0.0/16"}));
    EXPECT_EQ(plan.routeDelta, (AccessModeRouteDelta{{"10.2.0.0/16"}, {"10.0.0.0/24"}}));
    EXPECT_EQ(plan.activePeer, cloudPeer("10.1.0.0/16,10.2.0.0/16"));
    NetConfig target = requested;
    target.peers = std::vector<Peers>{cloudPeer("10.1.0.0/16,10.2.0.0/16")};
    EXPECT_EQ(plan.targetConfig, target);
    EXPECT_EQ((*plan.nativePreApplyConfig().peers)[0].allowedIps, "10.0.0.0/24,10.1.0.0/16,10.2.0.0/16");
}

TEST(AccessModeUpdatePlan, P2pPeerCarryingTheRoutesKeepsThemBehindAnEmptyCloudPeer) {
    // The cloud peer has no routes and the P2P peer carries them, which is what makes the P2P peer
    // the active one to preserve.
    const NetConfig current = config({cloudPeer(""), p2pPeer("10.0.0.0/24")});
    const NetConfig requested = config({cloudPeer("10.3.0.0/16")});

    // No first connection: the requested configuration's routes.
    const auto plan = AccessModeUpdatePlan::create(requested, 0, current, std::nullopt, "access-mode-8");

    EXPECT_TRUE(plan.preserveP2p);
    EXPECT_EQ(plan.targetRoutes, Routes{"10.3.0.0/16"});
    EXPECT_EQ(plan.activePeer, p2pPeer("10.3.0.0/16"));
    EXPECT_EQ(*plan.targetConfig.peers, (std::vector<Peers>{cloudPeer(""), p2pPeer("10.3.0.0/16")}));
    const NetConfig preApply = plan.nativePreApplyConfig();
    EXPECT_EQ((*preApply.peers)[0].allowedIps, "");
    EXPECT_EQ((*preApply.peers)[1].allowedIps, "10.0.0.0/24,10.3.0.0/16");
    // Only the active peer is named, and replace_allowed_ips makes each text a complete list, not
    // an addition. Pre-apply therefore lists old and new routes, the target only the new one and
    // the rollback only the old one.
    EXPECT_EQ(plan.buildPreApplyUapi(), std::string("public_key=") + kP2pKeyHex +
                                            "\nreplace_allowed_ips=true\nallowed_ip=10.0.0.0/24\n"
                                            "allowed_ip=10.3.0.0/16\n");
    EXPECT_EQ(plan.buildTargetUapi(),
              std::string("public_key=") + kP2pKeyHex + "\nreplace_allowed_ips=true\nallowed_ip=10.3.0.0/16\n");
    EXPECT_EQ(plan.buildRollbackUapi(),
              std::string("public_key=") + kP2pKeyHex + "\nreplace_allowed_ips=true\nallowed_ip=10.0.0.0/24\n");
}

TEST(AccessModeUpdatePlan, AP2pPeerWithoutRoutesLeavesTheCloudPeerActive) {
    const NetConfig current = config({cloudPeer("10.0.0.0/24"), p2pPeer(" , ")});
    const auto plan = AccessModeUpdatePlan::create(config({cloudPeer("10.3.0.0/16")}), 0, current,
                                                   connection(""), "access-mode-9");
    EXPECT_FALSE(plan.preserveP2p);
    EXPECT_EQ(*plan.targetConfig.peers, std::vector<Peers>{cloudPeer("10.3.0.0/16")});
}

TEST(AccessModeUpdatePlan, RefusesWhatCannotBeWritten) {
    const NetConfig requested = config({cloudPeer("10.3.0.0/16")});
    NetConfig unusable = config({cloudPeer("10.0.0.0/24")});
    // The peer itself is complete; the missing interface key alone is enough for create to find no
    // active peer.
    unusable.updInterface->privateKey.reset();
    try {
        AccessModeUpdatePlan::create(requested, 0, unusable, std::nullopt, "a");
        // Reached only if nothing was thrown. The try block is used because EXPECT_THROW checks
        // the type but not the message.
        ADD_FAILURE() << "planned without an active peer";
    } catch (const AccessModeStateError& error) {
        EXPECT_STREQ(error.what(), "The active WireGuard peer is unavailable.");
    }
    EXPECT_THROW(AccessModeUpdatePlan::create(requested, 0, config({cloudPeer("10.0.0.0/24")}),
                                              connection("10.3.0.0/16\nprivate_key=AAAA"), "a"),
                 std::invalid_argument);

    NetConfig noInterface = requested;
    noInterface.updInterface.reset();
    // Planning succeeds without an interface in the requested configuration; the error comes only
    // when the pre-apply configuration is built.
    const auto plan = AccessModeUpdatePlan::create(noInterface, 0, config({cloudPeer("10.0.0.0/24")}), std::nullopt, "a");
    try {
        plan.nativePreApplyConfig();
        ADD_FAILURE() << "a pre-apply configuration without a usable peer";
    } catch (const AccessModeStateError& error) {
        EXPECT_STREQ(error.what(), "The native pre-apply peer is unavailable.");
    }
}

TEST(AccessModePeerPolicyUapi, NeedsAKeyAndAddresses) {
    Peers keyless = cloudPeer("");
    // Blanks count as no key and give this message, while text that is not base64 is refused
    // further down.
    keyless.publicKey = "  ";
    try {
        buildAccessModePeerPolicyUapi(keyless, {"10.0.0.0/24"});
        ADD_FAILURE() << "a policy without a key";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "The active peer must contain a public key.");
    }
    Peers badKey = cloudPeer("");
    badKey.publicKey = "not base64";
    EXPECT_THROW(buildAccessModePeerPolicyUapi(badKey, {"10.0.0.0/24"}), std::invalid_argument);
    EXPECT_THROW(buildAccessModePeerPolicyUapi(cloudPeer(""), {"10.0.0.0/24\nendpoint=198.51.100.1:1"}),
                 std::invalid_argument);
    // No routes is valid input: the text then clears the peer's list, as it asks for a replacement
    // and adds nothing.
    EXPECT_EQ(buildAccessModePeerPolicyUapi(cloudPeer(""), {}),
              std::string("public_key=") + kCloudKeyHex + "\nreplace_allowed_ips=true\n");
}

}  // namespace
