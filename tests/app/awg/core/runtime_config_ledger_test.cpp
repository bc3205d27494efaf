/*
 * Checks a ledger that holds a tunnel configuration together with a version counter that starts at
 * 0. A recorded change replaces the configuration and moves the version by one; a refused one
 * leaves both as they were. A plan carries the version it was made from, so its commit goes
 * through only if no other change has come in between.
 */
#include "app/awg/core/runtime_config_ledger.h"

#include "tests/app/awg/vpn/vpn_runtime_harness.h"

#include <gtest/gtest.h>

namespace test {
namespace {

// Each row builds its configuration through a function, so the test can make a second, equal copy
// to compare with what the ledger holds.
struct RecordCase {
    const char* name;
    std::function<NetConfig()> config;
    bool recorded;
};

class RuntimeConfigLedgerRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(RuntimeConfigLedgerRecords, OnlyAUsableConfigurationThatRendersDifferently) {
    RuntimeConfigLedger ledger(cloudConfig("10.8.0.0/24"));
    EXPECT_EQ(ledger.recordDynamicConfig(GetParam().config()), GetParam().recorded);
    EXPECT_EQ(ledger.version(), GetParam().recorded ? 1 : 0);
    EXPECT_EQ(ledger.config(), GetParam().recorded ? GetParam().config() : cloudConfig("10.8.0.0/24"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeConfigLedgerRecords,
    testing::Values(RecordCase{"NewRoutes", [] { return cloudConfig("10.8.0.0/16"); }, true},
                    RecordCase{"SameText", [] { return cloudConfig("10.8.0.0/24"); }, false},
                    // The P2P flag is not part of the text: nothing new reached the engine.
                    RecordCase{"OnlyTheP2PFlagDiffers",
                               [] {
                                   NetConfig config = cloudConfig("10.8.0.0/24");
                                   (*config.peers)[0].isP2p = true;
                                   return config;
                               },
                               false},
                    RecordCase{"NoPeers",
                               [] {
                                   NetConfig config = cloudConfig();
                                   config.peers = std::vector<Peers>{};
                                   return config;
                               },
                               false},
                    RecordCase{"Unusable",
                               [] {
                                   NetConfig config = cloudConfig("10.9.0.0/16");
                                   (*config.peers)[0].endPoint.reset();
                                   return config;
                               },
                               false}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(RuntimeConfigLedger, KeepsItsOwnCopy) {
    NetConfig config = cloudConfig("10.8.0.0/24");
    RuntimeConfigLedger ledger(config);
    (*config.peers)[0].allowedIps = "0.0.0.0/0";
    // The edit above changes the caller's object after construction, the next one a configuration
    // read back; neither may reach the ledger.
    NetConfig read = ledger.config();
    (*read.peers)[0].allowedIps = "0.0.0.0/0";
    EXPECT_EQ((*ledger.config().peers)[0].allowedIps, "10.8.0.0/24");
}

TEST(RuntimeConfigLedger, CommitsAPlanOnlyAtTheVersionItWasMadeFrom) {
    RuntimeConfigLedger ledger(cloudConfig("10.8.0.0/24"));
    const AccessModeUpdatePlan first = ledger.createPlan(cloudConfig("10.9.0.0/16"), std::nullopt, "access-mode-1");
    EXPECT_EQ(first.expectedVersion, 0);
    EXPECT_EQ(first.currentRoutes, std::vector<std::string>{"10.8.0.0/24"});
    // A P2P route change applied meanwhile moves the version.
    ASSERT_TRUE(ledger.recordDynamicConfig(cloudConfig("10.8.0.0/16")));

    EXPECT_FALSE(ledger.commit(first));
    EXPECT_EQ(ledger.version(), 1);
    EXPECT_EQ(ledger.config(), cloudConfig("10.8.0.0/16"));

    // A new plan is made from version 1, which still holds at the commit, so the version goes to
    // 2.
    const AccessModeUpdatePlan retry =
        ledger.createPlan(cloudConfig("10.9.0.0/16"), std::nullopt, "access-mode-1-retry");
    EXPECT_TRUE(ledger.commit(retry));
    EXPECT_EQ(ledger.version(), 2);
    EXPECT_EQ(ledger.config(), retry.targetConfig);
}

}  // namespace
}  // namespace test
