/*
 * Checks how access-mode route texts are parsed and how a requested tunnel configuration is
 * classed against the running one. Two tables feed parameterised tests, one of route texts to
 * refuse and one of configuration changes with the kind each must give. Most rows of the second
 * table alter one thing in a fresh copy of the running configuration, so the expected kind follows
 * from that change alone.
 */
#include "app/network/session/access_mode/access_mode_config_diff.h"
#include "app/network/session/access_mode/access_mode_routes.h"

#include "tests/app/network/session/access_mode/access_mode_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace lumvale;
using namespace test::access_mode;

TEST(AccessModeRoutes, SplitsTrimsAndDropsBlanksThenSortsOnceEach) {
    const auto split = access_mode_routes::split(std::string("10.0.0.1, ,10.0.0.0/24 ,10.0.0.1,fd00::1"));
    EXPECT_EQ(split, (std::vector<std::string>{"10.0.0.1/32", "10.0.0.0/24", "10.0.0.1/32", "fd00::1/128"}));
    EXPECT_EQ(access_mode_routes::canonical(split),
              (std::vector<std::string>{"10.0.0.0/24", "10.0.0.1/32", "fd00::1/128"}));
}

struct RejectedRoute {
    // Becomes part of the test name, so it must be unique in its table and hold only letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    const char* text;
};

class AccessModeRoutesReject : public testing::TestWithParam<RejectedRoute> {};

// Route texts become lines the tunnel engine executes: nothing but an address may pass.
TEST_P(AccessModeRoutesReject, AnEntryThatIsNotAnAddressOrPrefix) {
    EXPECT_THROW(access_mode_routes::split(std::string(GetParam().text)), std::invalid_argument);
    // A comparison keeps it as written instead.
    EXPECT_NO_THROW(access_mode_routes::split(std::string(GetParam().text),
                                              access_mode_routes::InvalidRoute::keepAsWritten));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessModeRoutesReject,
    testing::Values(RejectedRoute{"ExtraUapiKey", "10.0.0.0/24\nprivate_key=AAAA"},
                    RejectedRoute{"LineBreakInAddress", "10.0.0.1\nendpoint=1.2.3.4:5/32"},
                    RejectedRoute{"HostName", "example.com"}, RejectedRoute{"PrefixTooLong", "10.0.0.0/33"},
                    RejectedRoute{"ShortAddress", "127.1"}),
    [](const testing::TestParamInfo<RejectedRoute>& info) { return std::string(info.param.name); });

struct DiffCase {
    const char* name;
    // Called when the test runs, so each case gets its own configuration. An empty optional means
    // that none was requested.
    std::function<std::optional<NetConfig>()> requested;
    AccessModeConfigDiffKind kind;
};

NetConfig running() { return config({cloudPeer("10.0.0.0/24,10.1.0.0/16")}); }

// Applies the change to a new copy, so no row can affect another.
NetConfig changed(const std::function<void(NetConfig&)>& change) {
    NetConfig config = running();
    change(config);
    return config;
}

class AccessModeConfigDifferCompares : public testing::TestWithParam<DiffCase> {};

TEST_P(AccessModeConfigDifferCompares, WithTheRunningConfiguration) {
    EXPECT_EQ(AccessModeConfigDiffer::compare(running(), GetParam().requested()).kind, GetParam().kind);
}

// Routes are compared as a set: the second row has other spacing, another order and a repeat, yet
// reduces to the same two routes. A key, endpoint or junk-count change concerns the device only,
// while routes, MTU or DNS need a native update. The malformed route must count as a difference
// and not throw.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessModeConfigDifferCompares,
    testing::Values(
        DiffCase{"Equal", [] { return running(); }, AccessModeConfigDiffKind::policyOnly},
        DiffCase{"SameRoutesOtherwiseWritten",
                 [] { return changed([](NetConfig& c) { (*c.peers)[0].allowedIps = " 10.1.0.0/16, 10.0.0.0/24,10.0.0.0/24"; }); },
                 AccessModeConfigDiffKind::policyOnly},
        DiffCase{"OtherPrivateKey",
                 [] { return changed([](NetConfig& c) { c.updInterface->privateKey = kP2pKey; }); },
                 AccessModeConfigDiffKind::deviceOnly},
        DiffCase{"OtherEndpoint",
                 [] { return changed([](NetConfig& c) { (*c.peers)[0].endPoint = "203.0.113.11:51820"; }); },
                 AccessModeConfigDiffKind::deviceOnly},
        DiffCase{"OtherJunkCount", [] { return changed([](NetConfig& c) { c.updInterface->jc = 4; }); },
                 AccessModeConfigDiffKind::deviceOnly},
        DiffCase{"OtherRoutes", [] { return changed([](NetConfig& c) { (*c.peers)[0].allowedIps = "0.0.0.0/0"; }); },
                 AccessModeConfigDiffKind::nativeUpdate},
        DiffCase{"OtherMtu", [] { return changed([](NetConfig& c) { c.updInterface->mtu = 1420; }); },
                 AccessModeConfigDiffKind::nativeUpdate},
        DiffCase{"OtherConfigurationDns", [] { return changed([](NetConfig& c) { c.dns = "1.1.1.1"; }); },
                 AccessModeConfigDiffKind::nativeUpdate},
        DiffCase{"ARouteThatIsNotAnAddress",
                 [] { return changed([](NetConfig& c) { (*c.peers)[0].allowedIps = "10.0.0.0/24\nprivate_key=AAAA"; }); },
                 AccessModeConfigDiffKind::nativeUpdate},
        DiffCase{"RequestedAbsent", [] { return std::optional<NetConfig>(); },
                 AccessModeConfigDiffKind::restartRequired}),
    [](const testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// The counterpart of the RequestedAbsent row: a missing configuration on either side means a
// restart.
TEST(AccessModeConfigDiffer, WithoutARunningConfigurationRestarts) {
    EXPECT_EQ(AccessModeConfigDiffer::compare(std::nullopt, running()).kind, AccessModeConfigDiffKind::restartRequired);
}

}  // namespace
