#include "standins/tunnel_engine/tunnel_plugin_standin.h"

#include "engine/method_channel.h"
#include "engine/plugins/tunnel_plugin_channels.h"
#include "tests/tunnel_plugin/tunnel_plugin_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale::standin {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// Notes starts and stops in order and returns fixed readbacks, so a value such as port 40000 shows
// that an answer came from the engine and not from the plug-in's own defaults.
class RecordingEngine final : public TunnelEngineHooks {
public:
    void engineStart(const std::string& configText, std::int32_t grpcPort) override {
        events.push_back("start " + std::to_string(grpcPort) + " " + configText);
    }
    void engineStop() override { events.push_back("stop"); }
    std::string runtimeConfigurationText() const override { return "private_key=11\nlisten_port=40000\nerrno=0\n"; }
    std::int32_t runtimeListenPort() const override { return 40000; }

    std::vector<std::string> events;
};

class TunnelPluginStandinTest : public test::TunnelPluginHarness {};

TEST_F(TunnelPluginStandinTest, SessionsReportTheirStagesSoTheNextConnectedIsSeen) {
    // Listening begins before the first start so that the preparing stage isn't missed.
    listenToStages();
    for (const char* id : {"1", "2"}) {
        resultOf(channel.startVpn(test::startRequest(std::string("vpn-start-") + id)));
        resultOf(channel.stopVpn(std::string("vpn-stop-") + id));
    }
    const std::vector<VpnStage> session{VpnStage::preparing, VpnStage::connecting, VpnStage::connected,
                                        VpnStage::disconnecting, VpnStage::disconnected};
    std::vector<VpnStage> twice = session;
    twice.insert(twice.end(), session.begin(), session.end());
    // Each session must run through all five stages. Ending in disconnected is what makes the
    // second connected a change rather than a repeat.
    EXPECT_EQ(stages, twice);
    EXPECT_EQ(resultOf(channel.stage()), VpnStage::disconnected);
}

TEST_F(TunnelPluginStandinTest, RecordsEveryCallInOrder) {
    resultOf(channel.initialize());
    resultOf(channel.getCapabilities());
    resultOf(channel.stopVpn());
    std::vector<std::string> methods;
    for (const auto& call : plugin.calls()) methods.push_back(call.method);
    // The record holds the method names sent over the channel, so stopVpn appears as stop.
    EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "getCapabilities", "stop"}));
}

TEST_F(TunnelPluginStandinTest, WithoutHooksTheReadbacksAreMinimal) {
    const auto text = resultOf(channel.getRuntimeConfiguration());
    ASSERT_TRUE(text);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(text->rfind("private_key=", 0), 0u);
    EXPECT_EQ(resultOf(channel.getRuntimeListenPort()), TunnelPluginStandin::kListenPort);
    EXPECT_EQ(resultOf(channel.getBootstrapGrpcPort()), std::nullopt);
}

TEST(TunnelPluginStandinHooks, AnAcceptedStartDrivesTheEngineAndScriptedRepliesWin) {
    base::FakeClock clock;
    engine::MessengerPair messengers;
    // Declared before the plug-in, which is given its address, so that it is destroyed after it.
    RecordingEngine engine;
    TunnelPluginStandin plugin(messengers.platform(), clock, &engine);
    TunnelPluginChannel channel(messengers.application());
    auto resultOf = [&clock](const auto& future) {
        clock.flush();
        return future.result();
    };

    plugin.scriptReply("start", ScriptedReply::platformError("vpn_service_start_failed"));
    clock.flush();
    EXPECT_THROW(resultOf(channel.startVpn(test::startRequest("vpn-start-1", 50051))), engine::PlatformException);
    // The scripted error replaces the whole call: a refused start must not reach the engine.
    EXPECT_TRUE(engine.events.empty());

    // The script served one call only, so this start is handled normally and drives the engine.
    resultOf(channel.startVpn(test::startRequest("vpn-start-2", 50051)));
    EXPECT_EQ(resultOf(channel.getRuntimeConfiguration()), "private_key=11\nlisten_port=40000\nerrno=0\n");
    EXPECT_EQ(resultOf(channel.getRuntimeListenPort()), 40000);
    // A scripted value also takes precedence over the engine's 40000.
    plugin.scriptReply("getRuntimeListenPort", ScriptedReply::value(int32_t{41000}));
    EXPECT_EQ(resultOf(channel.getRuntimeListenPort()), 41000);
    resultOf(channel.stopVpn("vpn-stop-3"));
    EXPECT_EQ(engine.events,
              (std::vector<std::string>{"start 50051 [Interface]\nPrivateKey = a\n", "stop"}));
}

TEST_F(TunnelPluginStandinTest, ADelayedReplyWaitsForTheClockAndAMissingOneNeverComes) {
    // Both calls are in flight together, which shows that an unanswered one doesn't hold up the
    // other. The repair reply is due at 1500 ms: still open after 1499, done one later.
    plugin.scriptReply("repairVpnService", ScriptedReply::value(EncodableValue()).after(base::Duration(1500)));
    plugin.scriptReply("stage", ScriptedReply::noReply());
    auto repair = channel.repairVpnService();
    auto stage = channel.stage();
    clock.advance(base::Duration(1499));
    EXPECT_FALSE(repair.isCompleted());
    clock.advance(base::Duration(1));
    EXPECT_TRUE(repair.isCompleted());
    clock.advance(base::Duration(60000));
    EXPECT_FALSE(stage.isCompleted());
    // The held call ends only when the plug-in lets it go.
    plugin.forgetUnanswered();
    settle();
    ASSERT_TRUE(stage.isCompleted());
    // Letting go of a held call completes its future with an error, not with a stage.
    EXPECT_ANY_THROW(stage.result());
}

TEST_F(TunnelPluginStandinTest, AnswersUnknownMethodsAsNotImplementedAndChecksStartArguments) {
    // A raw channel is needed to send a method name and arguments of the test's own choosing, past
    // the typed wrapper.
    engine::MethodChannel raw(messengers.application(), engine::tunnel_plugin::kControlChannel);
    auto unknown = raw.invokeMethod("reboot");
    auto badStart = raw.invokeMethod("start", EncodableMap{{"wgQuickConfig", ""}, {"grpcPort", 50051}});
    auto badSource = raw.invokeMethod("resolveP2PIpv6Source", EncodableMap{{"destination", "198.51.100.1"}});
    settle();
    EXPECT_THROW(unknown.result(), engine::MissingPluginException);
    EXPECT_THROW(badStart.result(), engine::PlatformException);
    const EncodableValue source = badSource.result();
    // An IPv4 destination for an IPv6 lookup is reported inside a normal reply, unlike the empty
    // configuration, which fails the call with an exception.
    EXPECT_EQ(*source.find("success"), EncodableValue(false));
    EXPECT_EQ(*source.find("errorCode"), EncodableValue("invalid_destination"));
}

}  // namespace
}  // namespace lumvale::standin
