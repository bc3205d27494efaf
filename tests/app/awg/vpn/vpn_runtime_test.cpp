#include "app/awg/vpn/vpn_runtime.h"

#include "app/utils/logan/logan_file_sanitizer.h"
#include "engine/platform_exception.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using standin::ScriptedReply;

// A missing argument and one of another type both read as an empty string, so the caller's text
// comparison fails instead of a null pointer being dereferenced.
std::string textArgument(const EncodableValue& arguments, const char* key) {
    const EncodableValue* value = arguments.find(key);
    return value != nullptr && value->is<std::string>() ? *value->getIf<std::string>() : std::string();
}

class VpnRuntimeTest : public VpnRuntimeHarness {};

TEST_F(VpnRuntimeTest, RendersLanCapturesBeforeAndFirewallBypassLinesAfterAndReadsTheReceiptBack) {
    lans = {{"192.168.1.1", 24}};
    targets = {controlPlaneTarget("203.0.113.10")};
    auto started = start(cloudConfig());
    clock.flush();

    const auto sent = plugin.argumentsOf("start");
    ASSERT_EQ(sent.size(), 1u);
    const std::string text = textArgument(sent[0], "wgQuickConfig");
    EXPECT_NE(text.find("AllowedIPs = 0.0.0.0/0, 192.168.1.0/25, 192.168.1.128/25\n"), std::string::npos) << text;
    const std::string tail = "PersistentKeepalive = 25\nFirewallBypass = tcp/203.0.113.10:443\n";
    // Guards the unsigned subtraction in the next check. That check compares the end of the text
    // rather than searching it, because the bypass line has to come last, after the peer's own
    // settings.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // No prepared port: the default one.
    EXPECT_EQ(*sent[0].find("grpcPort"), EncodableValue(int32_t{51150}));
    EXPECT_EQ(textArgument(sent[0], "serverAddress"), kCloudEndpoint);
    EXPECT_EQ(*sent[0].find("bypassTargets"), EncodableValue(engine::EncodableList{targets[0].toMap()}));

    const std::optional<VpnAppliedConfiguration> receipt = started.result();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->operationId, "vpn-start-1");
    ASSERT_EQ(receipt->config.peers->size(), 1u);
    EXPECT_EQ(receipt->config.peers->at(0).allowedIps, "0.0.0.0/0, 192.168.1.0/25, 192.168.1.128/25");
    EXPECT_EQ(probed, (std::vector<std::vector<std::string>>{{"203.0.113.10"}}));
    EXPECT_TRUE(logged("windows Global Proxy captures LAN routes source=[192.168.1.0/24] "
                       "effectiveAllowedIps=0.0.0.0/0, 192.168.1.0/25, 192.168.1.128/25"));
    EXPECT_TRUE(loggedPrefix("Windows bypass TCP health ready=true durationMs=0 candidates=1"));
}

TEST_F(VpnRuntimeTest, TheLinesThatCarryAddressesReachTheLogFileMasked) {
    targets = {controlPlaneTarget("203.0.113.10")};
    auto started = start(cloudConfig());
    clock.flush();
    ASSERT_TRUE(started.result());
    // Without this count the test would pass if neither line were logged. Both prefixes have to
    // turn up, giving exactly two lines checked.
    int checked = 0;
    for (const std::string& line : logs) {
        if (line.rfind("Windows VPN native route bypassIps: ", 0) != 0 &&
            line.rfind("Windows VPN firewallBypassTargets: ", 0) != 0) {
            continue;
        }
        ++checked;
        const std::string written = LoganFileSanitizer::sanitizeForLog(line, LoganLogType::awg);
        EXPECT_EQ(written.find("203.0.113.10"), std::string::npos) << written;
    }
    EXPECT_EQ(checked, 2);
}

struct PortCase {
    const char* name;
    int port;
    const char* failure;  // null: the port is sent
};

// The four cases sit on both sides of each limit: 0 and 65536 are refused, 1 and 65535 are sent on
// unchanged.
class PreparedGrpcPorts : public VpnRuntimeHarness, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PreparedGrpcPorts, OnlyAPortFrom1To65535IsUsed) {
    int prepared = 0;
    auto started = start(cloudConfig(), [&] {
        ++prepared;
        return base::Future<int>::value(GetParam().port);
    });
    clock.flush();
    // The port is requested once even when it turns out to be unusable: a bad value ends the start
    // and is not asked for again.
    EXPECT_EQ(prepared, 1);
    if (GetParam().failure != nullptr) {
        EXPECT_EQ(failureOf(started), GetParam().failure);
        // The port is checked before the plug-in is called, so a refused one leaves no tunnel to
        // roll back.
        EXPECT_TRUE(plugin.argumentsOf("start").empty());
        return;
    }
    EXPECT_TRUE(started.result());
    EXPECT_EQ(*plugin.argumentsOf("start").at(0).find("grpcPort"), EncodableValue(int32_t{GetParam().port}));
}

INSTANTIATE_TEST_SUITE_P(Table, PreparedGrpcPorts,
                         ::testing::Values(PortCase{"Zero", 0, "Invalid prepared gRPC port"},
                                           PortCase{"TooLarge", 65536, "Invalid prepared gRPC port"},
                                           PortCase{"Lowest", 1, nullptr}, PortCase{"Highest", 65535, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnRuntimeTest, ANetworkChangeInTheFirstTryOnlyUsesTheSecondWithOnePortAndTimesFromTheFirst) {
    int prepared = 0;
    int tries = 0;
    // Each maintenance lookup takes 100 ms; the network changes during the first only.
    duringMaintenance = [&]() -> base::Future<void> {
        // The change arrives while the first lookup is still pending, so that try's results belong
        // to the old network and are dropped. The second try sees no change and is used.
        if (++tries == 1) connectivity.changes.add({ConnectivityResult::wifi});
        return base::delay(base::Duration(100), clock);
    };
    auto started = start(cloudConfig(), [&] {
        ++prepared;
        return base::Future<int>::value(50123);
    });
    // The clock moves in two steps because the second lookup's delay is not scheduled until the
    // first try has ended at 100 ms.
    clock.advance(base::Duration(100));
    clock.advance(base::Duration(100));
    ASSERT_TRUE(started.isCompleted());
    EXPECT_TRUE(started.result());
    EXPECT_EQ(tries, 2);
    // The port outlives the discarded try: both tries share the one that was prepared first.
    EXPECT_EQ(prepared, 1);
    // All durations count from the start of the first try. The second LAN lookup answers at once
    // at 100 ms, giving 100, while the second maintenance lookup ends at 200 ms, giving 200 for it
    // and for the whole preparation.
    EXPECT_TRUE(logged("VPN startup preparation platform=windows operationId=vpn-start-1 maintenanceMs=200 "
                       "lanLookupMs=100 preparationMs=200"));
    EXPECT_EQ(*plugin.argumentsOf("start").at(0).find("grpcPort"), EncodableValue(int32_t{50123}));
}

TEST_F(VpnRuntimeTest, ANetworkChangeInEveryTryFailsBeforeThePlugInIsCalled) {
    int tries = 0;
    // Each try needs a kind that differs from the one before, since a repeated report is not
    // counted as a change. Three entries match the three tries the runtime makes before it gives
    // up.
    const std::vector<ConnectivityResult> kinds[] = {
        {ConnectivityResult::wifi}, {ConnectivityResult::none}, {ConnectivityResult::ethernet}};
    duringMaintenance = [&] {
        connectivity.changes.add(kinds[tries++]);
        return done();
    };
    auto started = start(cloudConfig());
    clock.flush();
    EXPECT_EQ(failureOf(started), "Physical network changed repeatedly during VPN preparation");
    EXPECT_EQ(tries, 3);
    EXPECT_TRUE(plugin.argumentsOf("start").empty());
    EXPECT_EQ(runtime.networkChangeCounter(), 3);
}

TEST_F(VpnRuntimeTest, AFailingProducerIsNotRetriedAndStillWaitsForTheOthers) {
    bool portDone = false;
    // Thrown inside the coroutine that awaits the hook, so the runtime sees a failed future and
    // not an exception from the call itself.
    duringMaintenance = []() -> base::Future<void> { throw std::runtime_error("resolver broke"); };
    auto started = start(cloudConfig(), [&]() -> base::Future<int> {
        co_await base::delay(base::Duration(300), clock);
        portDone = true;
        co_return 50123;
    });
    clock.flush();
    EXPECT_FALSE(started.isCompleted());  // the port is still being prepared
    // The lookup failed at time 0, but the start may only fail once the port preparation has
    // finished too, at 300 ms. Failing earlier would leave that work running after the caller had
    // been told the start was over.
    clock.advance(base::Duration(300));
    EXPECT_TRUE(portDone);
    EXPECT_EQ(failureOf(started), "resolver broke");
    // One call shows that an error, unlike a network change, does not lead to another try.
    EXPECT_EQ(maintenanceCalls, 1);
    EXPECT_TRUE(plugin.argumentsOf("start").empty());
}

struct RefusalCase {
    const char* name;
    EncodableValue reply;
    bool refused;
};

class NativeStartReplies : public VpnRuntimeHarness, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal is not an error: the future completes with an empty optional and the permission
// callback runs once. Replies that are not refusals give a receipt and leave the callback alone.
TEST_P(NativeStartReplies, FalseOrADenialReadsAsTheSystemsRefusal) {
    plugin.scriptReply("start", ScriptedReply::value(GetParam().reply));
    auto started = start(cloudConfig());
    clock.flush();
    EXPECT_EQ(started.result().has_value(), !GetParam().refused);
    EXPECT_EQ(permissionDenied, GetParam().refused ? 1 : 0);
}

// A denial is recognised by a plain false, by the error text or by the code. A null reply counts
// as started, and so does a map that mentions no denial.
INSTANTIATE_TEST_SUITE_P(
    Table, NativeStartReplies,
    ::testing::Values(RefusalCase{"False", false, true},
                      RefusalCase{"MapSayingDenied", EncodableMap{{"error", "Access is denied"}}, true},
                      RefusalCase{"MapWithNotAuthorizedCode", EncodableMap{{"code", "vpn_not_authorized"}}, true},
                      RefusalCase{"Success", "success", false}, RefusalCase{"None", EncodableValue(), false},
                      RefusalCase{"Map", EncodableMap{{"state", "running"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnRuntimeTest, TheServiceTimingOfTheReplyIsLoggedInItsOrder) {
    // Only non-negative integers are logged: -1 and the string "7" are both left out. The reply
    // names waitRunningMs first, yet the line puts configWriteMs before it.
    plugin.scriptReply("start", ScriptedReply::value(EncodableMap{
                                    {"startupTiming", EncodableMap{{"waitRunningMs", 40},
                                                                   {"configWriteMs", 3},
                                                                   {"serviceOpenMs", -1},
                                                                   {"previousStopMs", "7"}}}}));
    auto started = start(cloudConfig());
    clock.flush();
    ASSERT_TRUE(started.result());
    EXPECT_TRUE(logged("VPN native service timing operationId=vpn-start-1 configWriteMs=3 waitRunningMs=40"));
    // An unknown field on its own gives no timing text, and neither does a reply that is not a
    // map.
    EXPECT_FALSE(windowsServiceStartupTimingFields(EncodableMap{{"startupTiming", EncodableMap{{"x", 1}}}}));
    EXPECT_FALSE(windowsServiceStartupTimingFields(EncodableValue("success")));
}

TEST_F(VpnRuntimeTest, AStaleStartReportsItsOwnErrorInsteadOfThePlugInsDenial) {
    plugin.scriptReply("start", ScriptedReply::platformError("start_failed", "permission denied").after(base::Duration(10)));
    auto started = start(cloudConfig());
    // The flush has to come before `stale` is set, so that the start has already passed its
    // earlier checks and is waiting for the plug-in's reply, due 10 ms later.
    clock.flush();
    stale = true;  // a newer session began while the plug-in worked
    clock.advance(base::Duration(10));
    EXPECT_EQ(failureOf(started), "VPN operation vpn-start-1 is no longer authoritative.");
    // The text "permission denied" would otherwise count as a refusal. Zero shows that the
    // currency check runs first, so an outdated start cannot report a denial to the newer session.
    EXPECT_EQ(permissionDenied, 0);
}

TEST_F(VpnRuntimeTest, APlugInErrorThatReadsAsADenialAlsoReportsTheRefusal) {
    plugin.scriptReply("start", ScriptedReply::platformError("start_failed", "Permission denied by policy"));
    auto started = start(cloudConfig());
    clock.flush();
    // Unlike a refusal given as a normal reply, a plug-in error still reaches the caller as a
    // failure. The permission callback runs in addition to it.
    EXPECT_EQ(failureOf(started), "PlatformException(start_failed, Permission denied by policy)");
    EXPECT_EQ(permissionDenied, 1);
}

TEST_F(VpnRuntimeTest, WithoutAControlPlaneTargetTheHealthCheckIsSkipped) {
    // The only target is the UDP transport endpoint, which is no candidate for a TCP probe. With
    // nothing to probe, the start succeeds.
    targets = {{"relay", "198.18.0.7", 51820, "udp", "vpn_transport_endpoint"}};
    auto started = start(cloudConfig());
    clock.flush();
    EXPECT_TRUE(started.result());
    EXPECT_TRUE(logged("Windows bypass health skipped: no control-plane IPs."));
    EXPECT_TRUE(probed.empty());
}

TEST_F(VpnRuntimeTest, WithTheNetworkDownTheHealthCheckIsDeferred) {
    targets = {controlPlaneTarget("203.0.113.10")};
    // With no physical network a probe would fail whatever the tunnel did, so it is not attempted
    // and the receipt is returned.
    networkAvailable = false;
    auto started = start(cloudConfig());
    clock.flush();
    EXPECT_TRUE(started.result());
    EXPECT_TRUE(logged("Windows startup health deferred reason=physicalNetworkUnavailable"));
    EXPECT_TRUE(probed.empty());
}

TEST_F(VpnRuntimeTest, AFailedHealthCheckDumpsTheFirewallStopsWithTheSameIdAndFails) {
    targets = {controlPlaneTarget("203.0.113.10"), {"relay", "198.18.0.7", 51820, "udp", "vpn_transport_endpoint"}};
    probeAnswer = [] { return base::Future<bool>::value(false); };
    // The rollback stop fails as well. That error is only logged, and the caller still receives
    // the health check failure.
    plugin.scriptReply("stop", ScriptedReply::platformError("stop_failed", "service busy"));
    auto started = start(cloudConfig());
    clock.flush();
    EXPECT_EQ(failureOf(started), "Windows VPN health check failed; stopped VPN to recover network.");
    // The dump covers the addresses of all targets, including the UDP relay that takes no part in
    // the TCP probe.
    EXPECT_EQ(dumped, (std::vector<std::vector<std::string>>{{"203.0.113.10", "198.18.0.7"}}));
    ASSERT_EQ(plugin.argumentsOf("stop").size(), 1u);
    // The stop carries the id of the start it undoes.
    EXPECT_EQ(plugin.argumentsOf("stop")[0],
              EncodableValue(EncodableMap{{"operationId", "vpn-start-1"}, {"preserveUserIntent", false}}));
    EXPECT_TRUE(logged("Windows VPN health check failed. Route may be ok but TCP is blocked; suspected "
                       "WFP/kill-switch/tunnel blackhole. Stopping VPN to recover network."));
    EXPECT_TRUE(logged("Windows VPN rollback stop failed: PlatformException(stop_failed, service busy)"));
    EXPECT_TRUE(loggedPrefix("Windows bypass TCP health ready=false "));
}

TEST_F(VpnRuntimeTest, ADumpThatCannotStartCountsAsFinished) {
    targets = {controlPlaneTarget("203.0.113.10")};
    probeAnswer = [] { return base::Future<bool>::value(false); };
    // The dump is only diagnostic, so its failure must not keep the runtime from stopping a tunnel
    // that blocks traffic.
    dumpAnswer = [] {
        return base::Future<void>::error(std::make_exception_ptr(std::runtime_error("no powershell")));
    };
    auto started = start(cloudConfig());
    clock.flush();
    EXPECT_EQ(failureOf(started), "Windows VPN health check failed; stopped VPN to recover network.");
    EXPECT_EQ(plugin.argumentsOf("stop").size(), 1u);
}

TEST_F(VpnRuntimeTest, TheNetworkDroppingDuringTheDumpReturnsTheReceiptAndStopsNothing) {
    targets = {controlPlaneTarget("203.0.113.10")};
    probeAnswer = [] { return base::Future<bool>::value(false); };
    // Holds the dump open, so the test can take the network down while the start is waiting for
    // it. Once the dump completes, the runtime looks at the network again before it decides to
    // stop.
    base::Completer<void> dump;
    dumpAnswer = [&] { return dump.future(); };
    auto started = start(cloudConfig());
    clock.flush();
    ASSERT_EQ(dumped.size(), 1u);
    networkAvailable = false;
    dump.complete();
    clock.flush();
    EXPECT_TRUE(started.result());
    EXPECT_TRUE(plugin.argumentsOf("stop").empty());
    EXPECT_FALSE(loggedPrefix("Windows VPN health check failed"));
}

TEST_F(VpnRuntimeTest, TheNetworkDroppingDuringTheProbeDefersTheHealthCheck) {
    targets = {controlPlaneTarget("203.0.113.10")};
    // The network goes down within the probe itself. The runtime checks it again after the failed
    // answer, blames the network and not the tunnel, and skips both the dump and the stop.
    probeAnswer = [this] {
        networkAvailable = false;
        return base::Future<bool>::value(false);
    };
    auto started = start(cloudConfig());
    clock.flush();
    EXPECT_TRUE(started.result());
    EXPECT_TRUE(logged("Windows startup health deferred reason=physicalNetworkLostDuringProbe"));
    EXPECT_TRUE(dumped.empty());
}

struct UpdateCase {
    const char* name;
    EncodableValue reply;
    const char* code;  // null: success
    const char* message;
    bool reconnect;
    std::optional<std::int64_t> currentVersion;
};

class NativeRouteUpdates : public VpnRuntimeHarness, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(NativeRouteUpdates, ARefusalCarriesItsCodeMessageAndVersion) {
    lans = {{"192.168.1.1", 24}};
    targets = {controlPlaneTarget("203.0.113.10")};
    plugin.scriptReply("update", ScriptedReply::value(GetParam().reply));
    auto update = runtime.updateVpn([] {}, cloudConfig(), 3, "update-1");
    clock.flush();
    const auto sent = plugin.argumentsOf("update");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(textArgument(sent[0], "wgQuickConfig").find("FirewallBypass = tcp/203.0.113.10:443\n"), std::string::npos);
    // The list is sent empty although a target exists: the bypass travels as a FirewallBypass line
    // in the configuration text.
    EXPECT_EQ(*sent[0].find("excludeApiIps"), EncodableValue(engine::EncodableList{}));
    if (GetParam().code == nullptr) {
        EXPECT_NO_THROW(update.result());
        return;
    }
    try {
        update.result();
        ADD_FAILURE() << "the update did not fail";
    } catch (const NativeVpnUpdateException& error) {
        EXPECT_EQ(error.errorCode, GetParam().code);
        EXPECT_EQ(error.errorMessage, GetParam().message);
        EXPECT_EQ(error.requiresReconnect(), GetParam().reconnect);
        EXPECT_EQ(error.currentConfigVersion, GetParam().currentVersion);
        // `what()` joins code and message, for example "vpn_route_mismatch: drift".
        EXPECT_EQ(std::string(error.what()), std::string(GetParam().code) + ": " + GetParam().message);
    }
}

// A refusal without details gets the default code and message and no version. The route mismatch
// code is recognised in lower case, kept as it was sent, and calls for a reconnect. Only a boolean
// false refuses; the string "false" is taken as applied.
INSTANTIATE_TEST_SUITE_P(
    Table, NativeRouteUpdates,
    ::testing::Values(
        UpdateCase{"OnlySuccessFalse", EncodableMap{{"success", false}}, "UPDATE_FAILED",
                   "Native VPN configuration update failed.", false, std::nullopt},
        UpdateCase{"LowerCaseRouteMismatch",
                   EncodableMap{{"success", false}, {"errorCode", "vpn_route_mismatch"}, {"errorMessage", "drift"},
                                {"currentConfigVersion", 2}},
                   "vpn_route_mismatch", "drift", true, 2},
        UpdateCase{"SuccessTextFalseIsNotARefusal", EncodableMap{{"success", "false"}}, nullptr, nullptr, false,
                   std::nullopt},
        UpdateCase{"Applied", EncodableMap{{"success", true}, {"configVersion", 3}}, nullptr, nullptr, false,
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VpnRuntimeTest, WatchersReportStagesAndOnlyDistinctConnectivityChanges) {
    connectivity.changes.add({ConnectivityResult::wifi});
    connectivity.changes.add({ConnectivityResult::wifi});
    connectivity.changes.add({ConnectivityResult::wifi, ConnectivityResult::vpn});
    connectivity.changes.add({ConnectivityResult::wifi});
    clock.flush();
    // Four events give three changes, since the second repeats the first. The last one equals the
    // first as well but counts, because each list is compared only with the one just before it.
    EXPECT_EQ(runtime.networkChangeCounter(), 3);
    EXPECT_EQ(networkChanges.size(), 3u);

    auto status = runtime.getStatus();  // listens to the stage channel too
    clock.flush();
    plugin.pushStage("connected");
    clock.flush();
    EXPECT_EQ(stages, std::vector<VpnStage>{VpnStage::connected});
    EXPECT_TRUE(logged("vpnStageSnapshot.listen vpn stage : VpnStage.connected"));
    // The status was answered before "connected" was pushed, and a later stage does not alter a
    // result already given.
    EXPECT_EQ(status.result(), VpnStage::disconnected);
    EXPECT_TRUE(logged(" Getting stage "));
    EXPECT_TRUE(logged(" Stage:VpnStage.disconnected"));
}

// The error does not reach the caller: it is logged and replaced by a set with every capability
// off, so an unreachable service reads as one that supports nothing.
TEST_F(VpnRuntimeTest, CapabilitiesAreAllFalseWhenThePlugInCannotAnswer) {
    plugin.scriptReply("getCapabilities", ScriptedReply::platformError("unavailable", "no service"));
    auto capabilities = runtime.getCapabilities();
    clock.flush();
    EXPECT_EQ(capabilities.result(), VpnUpdateCapabilities::none());
    EXPECT_TRUE(logged("Native VPN capability negotiation failed: PlatformException(unavailable, no service)"));
}

TEST_F(VpnRuntimeTest, AFailedInitialiseIsLoggedWithAStackAndPassedOn) {
    plugin.scriptReply("initialize", ScriptedReply::platformError("init_failed", "service missing"));
    auto initialized = runtime.initialize();
    clock.flush();
    EXPECT_EQ(failureOf(initialized), "PlatformException(init_failed, service missing)");
    // Only the part up to the line break is compared, because the stack text that follows it
    // varies.
    EXPECT_TRUE(loggedPrefix(" Initialize failed ----PlatformException(init_failed, service missing)\n"));
}

// ---- The receipt ----

struct ReceiptCase {
    const char* name;
    const char* text;
    const char* failure;  // null: accepted
};

class StartReceipts : public ::testing::TestWithParam<ReceiptCase> {};

TEST_P(StartReceipts, ReadThePeersBackFromTheText) {
    // The configuration lists the cloud peer first and the direct peer second. The accepted text
    // has them the other way round, which shows whose order the receipt keeps.
    NetConfig config = cloudConfig("10.8.0.0/24");
    Peers second;
    second.publicKey = "BBECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    second.endPoint = "198.18.0.9:51820";
    second.isP2p = true;
    config.peers->push_back(second);
    try {
        const VpnAppliedConfiguration receipt = VpnAppliedConfiguration::fromPayload("vpn-start-4", config, GetParam().text);
        EXPECT_EQ(GetParam().failure, nullptr);
        ASSERT_EQ(receipt.config.peers->size(), 2u);
        // In the order of the text, with what the text says.
        EXPECT_EQ(receipt.config.peers->at(0).publicKey, second.publicKey);
        // The text has no field for this flag. It is taken from the configured peer with the same
        // public key.
        EXPECT_TRUE(receipt.config.peers->at(0).isP2p);
        // This peer's section has no AllowedIPs and no keepalive line, which read as an empty
        // string and 0.
        EXPECT_EQ(receipt.config.peers->at(0).allowedIps, "");
        EXPECT_EQ(receipt.config.peers->at(0).persistentkeepalive, 0);
        // Two AllowedIPs lines in one section are joined with a comma and no space, and the key
        // matches in any letter case.
        EXPECT_EQ(receipt.config.peers->at(1).allowedIps, "10.8.0.0/24,192.168.1.0/25");
        EXPECT_EQ(receipt.config.peers->at(1).endPoint, "198.18.0.7:51820");
        EXPECT_EQ(receipt.config.peers->at(1).persistentkeepalive, 25);
        // The interface comes from the configuration: the `PrivateKey = x` in the text is not
        // adopted.
        EXPECT_EQ(receipt.config.updInterface, config.updInterface);
    } catch (const TunnelStateError& error) {
        // Has to stop the test here when a good case fails, because comparing a string with a null
        // `failure` is undefined.
        ASSERT_NE(GetParam().failure, nullptr) << error.message();
        EXPECT_EQ(error.message(), GetParam().failure);
    }
}

// Each section is checked before the peers are counted. UnknownKey and NoEndpoint also hold one
// peer instead of two, yet they report the identity or the configuration and not an incomplete
// text. OneKeyTwice has the right number of peers, so only the repeated key gives it away.
INSTANTIATE_TEST_SUITE_P(
    Table, StartReceipts,
    ::testing::Values(
        ReceiptCase{"CommentsCrLfAndRepeatedRoutes",
                    "[Interface]\r\nPrivateKey = x\r\n[peer] # direct\r\n"
                    "PublicKey = BBECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\r\nEndpoint = 198.18.0.9:51820\r\n"
                    "[Peer]\nPublicKey = AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\nEndpoint = 198.18.0.7:51820 # relay\n"
                    "AllowedIPs = 10.8.0.0/24\nallowedips=192.168.1.0/25\n= ignored\nPersistentKeepalive = 25\n"
                    "FirewallBypass = tcp/203.0.113.10:443\n",
                    nullptr},
        ReceiptCase{"OneKeyTwice",
                    "[Peer]\nPublicKey = AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\nEndpoint = a:1\n"
                    "[Peer]\nPublicKey = AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\nEndpoint = a:1\n",
                    "Invalid native startup peer identity"},
        ReceiptCase{"UnknownKey", "[Peer]\nPublicKey = unknown\nEndpoint = a:1\n", "Invalid native startup peer identity"},
        ReceiptCase{"NoEndpoint",
                    "[Peer]\nPublicKey = BBECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\nAllowedIPs = 10.0.0.0/8\n",
                    "Invalid native startup peer configuration"},
        ReceiptCase{"KeepaliveNotAnInteger",
                    "[Peer]\nPublicKey = BBECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\nEndpoint = a:1\n"
                    "PersistentKeepalive = 2.5\n",
                    "Invalid native startup peer configuration"},
        ReceiptCase{"APeerMissing",
                    "[Peer]\nPublicKey = BBECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\nEndpoint = a:1\n",
                    "Incomplete native startup peer configuration"},
        ReceiptCase{"NoPeerAtAll", "[Interface]\nPrivateKey = x\n", "Incomplete native startup peer configuration"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
