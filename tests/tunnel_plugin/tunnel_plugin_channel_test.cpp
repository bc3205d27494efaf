/*
 * Checks TunnelPluginChannel against a scripted plug-in: what calls send, how replies are decoded,
 * and which replies and stages still count. A test scripts a reply under the method's name, makes
 * the call, lets it run with settle, resultOf or an advance of the clock, and then reads the
 * future, the recorded arguments or the stages. What ties calls together is the active operation
 * id: a newer start, a stop or a cancel takes authority from the current start, whose future then
 * ends as stale. Stages tagged with a replaced or cancelled id are dropped. The decoding rules are
 * mostly held in parameterised tables, one row per reply.
 */
#include "tunnel_plugin/tunnel_plugin_channel.h"

#include "engine/platform_exception.h"
#include "tests/tunnel_plugin/tunnel_plugin_harness.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lumvale {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using standin::ScriptedReply;

// The error a completed future failed with, or a failure of the test.
template <class Error, class T>
Error errorOf(const base::Future<T>& future) {
    // Not fatal, because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(future.hasError()) << "the call did not fail";
    try {
        future.result();
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "failed with another error: " << other.what();
    }
    // Reached after a success or an error of another type. There is no Error to return then, so
    // the test body is left by an exception, which GoogleTest reports as a failure too.
    throw std::logic_error("no error of the expected type");
}

class TunnelPluginChannelTest : public test::TunnelPluginHarness {};

// One request is sent twice, first without and then with an operation id, so that the two recorded
// argument maps may differ in that entry alone.
TEST_F(TunnelPluginChannelTest, StartSendsItsFixedArgumentsAndOmitsAMissingOperationId) {
    VpnStartRequest request = test::startRequest();
    request.bypassTargets = EncodableList{EncodableMap{{"host", "api"}, {"ip", "198.51.100.1"}, {"port", 443},
                                                       {"protocol", "tcp"}, {"reason", "control_plane"}}};
    resultOf(channel.startVpn(request));
    request.operationId = "vpn-start-1";
    resultOf(channel.startVpn(request));

    const auto sent = plugin.argumentsOf("start");
    ASSERT_EQ(sent.size(), 2u);
    // The empty excludeApiIps still goes out as an empty list, whereas the missing operation id
    // gives no key at all, not a null one.
    const EncodableMap withoutId{
        {"serverAddress", "203.0.113.7:51820"},
        {"wgQuickConfig", "[Interface]\nPrivateKey = a\n"},
        {"providerBundleIdentifier", "com.ostrane.lumvale.extension"},
        {"excludeApiIps", EncodableList{}},
        {"bypassTargets", request.bypassTargets},
        {"grpcPort", int32_t{50051}},
    };
    EXPECT_EQ(sent[0], EncodableValue(withoutId));
    EncodableMap withId = withoutId;
    withId.emplace_back("operationId", "vpn-start-1");
    EXPECT_EQ(sent[1], EncodableValue(withId));
}

// 0 and 65536 are the nearest values outside 1..65535. Their futures must be complete on return,
// without a turn of the loop, and the rejected id must not take authority from vpn-start-1, whose
// reply is still under way.
TEST_F(TunnelPluginChannelTest, AStartWithAPortOutOfRangeFailsBeforeAnyCallAndKeepsTheActiveId) {
    // The delay keeps the first start pending while the two bad requests are made.
    plugin.scriptReply("start", ScriptedReply::value("success").after(base::Duration(100)));
    auto current = channel.startVpn(test::startRequest("vpn-start-1"));
    for (int port : {0, 65536}) {
        auto rejected = channel.startVpn(test::startRequest("vpn-start-2", port));
        ASSERT_TRUE(rejected.isCompleted());
        const auto error = errorOf<TunnelArgumentError>(rejected);
        EXPECT_EQ(error.argumentName(), "grpcPort");
        EXPECT_EQ(error.message(), "must be in 1..65535");
    }
    clock.advance(base::Duration(100));
    EXPECT_EQ(resultOf(current), EncodableValue("success"));  // still the authoritative start
    // The one recorded call is the first start, so neither rejected request reached the plug-in.
    EXPECT_EQ(plugin.argumentsOf("start").size(), 1u);
}

// One reply to a start and how the start must end. `name` becomes part of the generated test's
// name, so it has to be unique in its table and made of letters, digits and underscores.
struct StartReplyCase {
    const char* name;
    EncodableValue reply;
    const char* failure;  // the message of NATIVE_START_FAILED, or null when the reply passes
};

class StartReplies : public test::TunnelPluginHarness, public ::testing::WithParamInterface<StartReplyCase> {};

// Text is judged trimmed and without regard to case, and blank text passes as well. Replies of
// other types are not judged at all.
TEST_P(StartReplies, PassUnchangedUnlessATextOtherThanSuccess) {
    plugin.scriptReply("start", ScriptedReply::value(GetParam().reply));
    auto start = channel.startVpn(test::startRequest("vpn-start-1"));
    settle();
    if (GetParam().failure == nullptr) {
        // The caller gets the reply as it was sent: \" success \" keeps its blanks although they
        // are ignored in the comparison.
        EXPECT_EQ(start.result(), GetParam().reply);
        return;
    }
    const auto error = errorOf<engine::PlatformException>(start);
    EXPECT_EQ(error.code(), "NATIVE_START_FAILED");
    // The message is the plug-in's text without the blanks around it, so the tab after \"service
    // did not start\" is gone.
    EXPECT_EQ(error.message(), GetParam().failure);
}

// The values false and null pass although they look like failures, while the text \"true\" fails:
// what counts is being text other than success, not the meaning of the value.
INSTANTIATE_TEST_SUITE_P(
    Table, StartReplies,
    ::testing::Values(StartReplyCase{"SuccessWithBlanks", " success ", nullptr},
                      StartReplyCase{"Capitals", "SUCCESS", nullptr},
                      StartReplyCase{"BlankText", " \n", nullptr},
                      StartReplyCase{"Map", EncodableMap{{"startupTiming", EncodableMap{{"configWriteMs", 3}}}}, nullptr},
                      StartReplyCase{"False", false, nullptr},
                      StartReplyCase{"None", EncodableValue(), nullptr},
                      StartReplyCase{"OtherText", "  service did not start\t", "service did not start"},
                      StartReplyCase{"TextTrue", "true", "true"}),
    [](const auto& info) { return std::string(info.param.name); });

// The plug-in's answer to the start is a success due at 500, but the stop issued in between has
// taken authority, so the caller must see the stale error and not that success.
TEST_F(TunnelPluginChannelTest, AStopIssuedDuringAStartMakesTheStartsReplyStale) {
    plugin.scriptReply("start", ScriptedReply::value("success").after(base::Duration(500)));
    auto start = channel.startVpn(test::startRequest("vpn-start-3"));
    settle();  // the start reached the plug-in before the stop was issued
    auto stop = channel.stopVpn("vpn-stop-4");
    clock.advance(base::Duration(500));

    EXPECT_EQ(errorOf<StaleVpnOperationException>(start).operationId(), "vpn-start-3");
    EXPECT_STREQ(errorOf<StaleVpnOperationException>(start).what(),
                 "VPN operation vpn-start-3 is no longer authoritative.");
    EXPECT_NO_THROW(resultOf(stop));
    // The caller gave only the id; preserveUserIntent is sent all the same, as false.
    EXPECT_EQ(plugin.argumentsOf("stop").at(0),
              EncodableValue(EncodableMap{{"operationId", "vpn-stop-4"}, {"preserveUserIntent", false}}));
}

TEST_F(TunnelPluginChannelTest, AuthorityFollowsTheOrderOfIssueNotTheOrderOfReplies) {
    // The older start answers last, the newer one first: only the newer one is current.
    plugin.scriptReply("start", ScriptedReply::value("success").after(base::Duration(300)));
    // Scripted replies are handed out in the order of the calls: the older start gets the delay of
    // 300, the newer one 100.
    plugin.scriptReply("start", ScriptedReply::value("success").after(base::Duration(100)));
    auto older = channel.startVpn(test::startRequest("vpn-start-1"));
    auto newer = channel.startVpn(test::startRequest("vpn-start-2"));
    // One advance covers both replies. The newer start's arrives at 100 and is accepted; the older
    // start's would arrive at 300, after a newer id became the active one.
    clock.advance(base::Duration(300));
    EXPECT_EQ(errorOf<StaleVpnOperationException>(older).operationId(), "vpn-start-1");
    EXPECT_EQ(newer.result(), EncodableValue("success"));
}

TEST_F(TunnelPluginChannelTest, CancellingTheActiveStartMakesItsReplyStaleAndDropsItsStages) {
    listenToStages();
    plugin.scriptReply("start", ScriptedReply::value("success").after(base::Duration(200)));
    auto start = channel.startVpn(test::startRequest("vpn-start-5"));
    // There is no settle between the start and the cancel, so the cancel has to work on a start
    // that was only just issued.
    auto cancel = channel.cancelOperation("vpn-start-5");
    // Tagged with the cancelled id and pushed after the cancel was issued, so the listener must
    // not see it.
    plugin.pushStage("connecting", "vpn-start-5");
    clock.advance(base::Duration(200));

    EXPECT_NO_THROW(resultOf(cancel));
    // Cancelling is not just a local matter: the plug-in is told too, with the id of the start.
    EXPECT_EQ(plugin.argumentsOf("cancelOperation").at(0), EncodableValue(EncodableMap{{"operationId", "vpn-start-5"}}));
    EXPECT_EQ(errorOf<StaleVpnOperationException>(start).operationId(), "vpn-start-5");
    EXPECT_TRUE(stages.empty());  // neither the pushed stage nor the plug-in's own start stages
}

// A plug-in that never answers a start does not hold its caller once the
// start lost authority: the caller may hold a lock the next operation needs.
struct UnansweredStartCase {
    const char* name;
    // Makes the call that takes authority from the pending start and returns that call's own
    // future.
    std::function<base::Future<void>(TunnelPluginChannel&)> loseAuthority;
};

class UnansweredStarts : public TunnelPluginChannelTest, public testing::WithParamInterface<UnansweredStartCase> {};

// The start's future first has to stay open while it is current, then end as stale without any
// reply from the plug-in. Ending too early or hanging would both be caught.
TEST_P(UnansweredStarts, EndStaleOnceTheyLoseAuthority) {
    plugin.scriptReply("start", ScriptedReply::noReply());
    auto start = channel.startVpn(test::startRequest("vpn-start-6"));
    settle();
    EXPECT_FALSE(start.isCompleted()) << "a current start waits for its reply";

    auto lost = GetParam().loseAuthority(channel);
    // The call that takes authority must complete by itself, even though the start's reply is
    // still outstanding.
    EXPECT_NO_THROW(resultOf(lost));
    EXPECT_EQ(errorOf<StaleVpnOperationException>(start).operationId(), "vpn-start-6");
    plugin.forgetUnanswered();
}

// Authority is lost in two ways: by a cancel that names the start's own id, and by a stop that
// brings an id of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, UnansweredStarts,
    testing::Values(
        UnansweredStartCase{"Cancelled", [](TunnelPluginChannel& c) { return c.cancelOperation("vpn-start-6"); }},
        UnansweredStartCase{"StopIssued", [](TunnelPluginChannel& c) { return c.stopVpn("vpn-stop-7"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Nine events are pushed and six stages come out: the stale one, the tagged repeat and \"denied\"
// go missing. Folding compares with the stage before only, so disconnected and noConnection may
// each appear twice when another stage lies between.
TEST_F(TunnelPluginChannelTest, StagesOfAnEarlierOperationAreDroppedAndRepeatsFolded) {
    listenToStages();
    resultOf(channel.startVpn(test::startRequest("vpn-start-1")));
    auto later = channel.startVpn(test::startRequest("vpn-start-2"));
    settle();
    // Removes what the two starts reported themselves, so that the list compared below comes from
    // the pushes alone.
    stages.clear();

    plugin.pushStage("disconnected");
    plugin.pushStage("connected", "vpn-start-1");  // stale: dropped
    plugin.pushStage("connected");                 // untagged: passes
    plugin.pushStage("connected", "vpn-start-2");  // a repeat: folded
    plugin.pushStage("disconnected");
    plugin.pushStage("denied");  // reads as disconnected: folded
    // A name that is not known reads as noConnection here, and so does the event below that is a
    // number and not text. Neither ends the stream with an error.
    plugin.pushStage("sleeping");
    plugin.pushStage("reasserting");
    plugin.pushEvent(EncodableValue(int32_t{7}));
    settle();
    EXPECT_EQ(stages, (std::vector<VpnStage>{VpnStage::disconnected, VpnStage::connected, VpnStage::disconnected,
                                             VpnStage::noConnection, VpnStage::reconnect, VpnStage::noConnection}));
}

// No operation has been issued, so there is no active id to compare with and tags of any id pass.
TEST_F(TunnelPluginChannelTest, EveryStagePassesWhileNoOperationIsActive) {
    listenToStages();
    plugin.pushStage("connected", "vpn-start-9");
    plugin.pushStage("user_disconnected", "vpn-stop-1");
    settle();
    EXPECT_EQ(stages, (std::vector<VpnStage>{VpnStage::connected, VpnStage::userDisconnected}));
}

struct StageQueryCase {
    const char* name;
    EncodableValue reply;
    VpnStage stage;
};

class StageQueries : public test::TunnelPluginHarness, public ::testing::WithParamInterface<StageQueryCase> {};

// The query's fallback differs from the stream's: the unknown \"sleeping\" gives disconnected here
// but noConnection as an event, and \"denied\" stays denied here but reads as disconnected there.
// A change to one decoder should not be carried over to the other.
TEST_P(StageQueries, DecodeWithFallbackDisconnected) {
    plugin.scriptReply("stage", ScriptedReply::value(GetParam().reply));
    EXPECT_EQ(resultOf(channel.stage()), GetParam().stage);
}

INSTANTIATE_TEST_SUITE_P(Table, StageQueries,
                         ::testing::Values(StageQueryCase{"Denied", "denied", VpnStage::denied},
                                           StageQueryCase{"Unknown", "sleeping", VpnStage::disconnected},
                                           StageQueryCase{"Reasserting", "reasserting", VpnStage::reconnect},
                                           StageQueryCase{"WaitConnection", "wait_connection",
                                                          VpnStage::waitingConnection},
                                           StageQueryCase{"Prepare", "prepare", VpnStage::preparing},
                                           StageQueryCase{"NotText", int32_t{1}, VpnStage::disconnected},
                                           StageQueryCase{"None", EncodableValue(), VpnStage::disconnected}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two functions name a stage differently: vpnStageName gives the name used in the code,
// vpnStageNativeCode the plug-in's word, as with waitingConnection and wait_connection.
TEST(VpnStageName, PrintsTheTypeAndValueName) {
    EXPECT_EQ(vpnStageName(VpnStage::userDisconnected), "VpnStage.userDisconnected");
    EXPECT_EQ(vpnStageName(VpnStage::preparing), "VpnStage.preparing");
    EXPECT_EQ(vpnStageNativeCode(VpnStage::waitingConnection), "wait_connection");
}

// A table row for the replies of the queries: the reply, and what the call
// gives: a value, a platform error (code and message), or a format error.
struct QueryCase {
    const char* name;
    EncodableValue reply;
    EncodableValue value;  // expected result when no error is expected (null: none)
    // A set errorCode makes the row expect a PlatformException. A message without a code means a
    // TunnelFormatError, which only the listen port test reads. With both null the result is
    // compared with `value`.
    const char* errorCode = nullptr;     // platform error
    const char* errorMessage = nullptr;  // platform error message, or the format error's message
};

class RuntimeConfigurationReplies : public test::TunnelPluginHarness,
                                    public ::testing::WithParamInterface<QueryCase> {};

TEST_P(RuntimeConfigurationReplies, FollowTheReadbackRules) {
    const QueryCase& c = GetParam();
    plugin.scriptReply("getRuntimeConfiguration", ScriptedReply::value(c.reply));
    auto read = channel.getRuntimeConfiguration();
    settle();
    if (c.errorCode != nullptr) {
        const auto error = errorOf<engine::PlatformException>(read);
        EXPECT_EQ(error.code(), c.errorCode);
        // A null errorMessage demands an exception without a message; it does not leave the
        // message unchecked.
        EXPECT_EQ(error.message(), c.errorMessage ? std::optional<std::string>(c.errorMessage) : std::nullopt);
        return;
    }
    // The None row holds no text, so getIf gives null and the row expects an empty optional.
    const auto* expected = c.value.getIf<std::string>();
    EXPECT_EQ(read.result(), expected ? std::optional<std::string>(*expected) : std::nullopt);
    // Rows that expect an error have returned above, so the sent arguments are checked for the
    // successful rows only.
    EXPECT_EQ(plugin.argumentsOf("getRuntimeConfiguration").at(0),
              EncodableValue(EncodableMap{{"windowsControlRequest", R"({"type":"getRuntimeConfiguration"})"}}));
}

// Text that is not a JSON object is the configuration itself, even when it is valid JSON like
// [1,2]. In an object, success has to be the boolean true; the text \"true\" counts as a failure.
// A runtimeConfiguration wins over configuration unless it is null, and an empty text is an error
// of its own. A numeric errorCode such as 7 reaches the caller as the text \"7\".
INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeConfigurationReplies,
    ::testing::Values(
        QueryCase{"PlainUapiText", "private_key=ab\nerrno=0\n", "private_key=ab\nerrno=0\n"},
        QueryCase{"JsonThatIsNotAnObject", "[1,2]", "[1,2]"},
        QueryCase{"None", EncodableValue(), EncodableValue()},
        QueryCase{"Configuration", R"({"success":true,"configuration":"private_key=cd"})", "private_key=cd"},
        QueryCase{"RuntimeConfigurationFirst",
                  R"({"success":true,"runtimeConfiguration":"private_key=1","configuration":"private_key=2"})",
                  "private_key=1"},
        QueryCase{"NullRuntimeConfiguration", R"({"success":true,"runtimeConfiguration":null,"configuration":"c"})",
                  "c"},
        QueryCase{"NeitherText", R"({"success":true,"configuration":""})", {}, "runtime_configuration_unavailable",
                  "Runtime configuration response is empty."},
        QueryCase{"SuccessAsText", R"({"success":"true","configuration":"c"})", {},
                  "runtime_configuration_query_failed", nullptr},
        QueryCase{"ReportedFailure", R"({"success":false,"errorCode":7,"errorMessage":"service busy"})", {}, "7",
                  "service busy"},
        QueryCase{"NotText", EncodableMap{{"success", true}}, {}, "runtime_configuration_query_failed",
                  "Native runtime configuration response is not a string."}),
    [](const auto& info) { return std::string(info.param.name); });

class ListenPortReplies : public test::TunnelPluginHarness, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(ListenPortReplies, FollowTheListenPortRules) {
    const QueryCase& c = GetParam();
    plugin.scriptReply("getRuntimeListenPort", ScriptedReply::value(c.reply));
    auto read = channel.getRuntimeListenPort();
    settle();
    if (c.errorCode != nullptr) {
        const auto error = errorOf<engine::PlatformException>(read);
        EXPECT_EQ(error.code(), c.errorCode);
        // The pointer is compared as it stands, so in this table a row with an errorCode needs an
        // errorMessage too.
        EXPECT_EQ(error.message(), c.errorMessage);
    } else if (c.errorMessage != nullptr) {
        EXPECT_EQ(errorOf<TunnelFormatError>(read).message(), c.errorMessage);
    } else {
        // The None row has no integer to give, so it expects an empty optional and no error.
        const auto expected = c.value.asInt();
        EXPECT_EQ(read.result(), expected ? std::optional<int>(static_cast<int>(*expected)) : std::nullopt);
    }
}

constexpr const char* kListenPortRange = "Native runtime listen port must be an integer between 1 and 65535.";

// The port may come as an integer, as bare number text, or under listenPort in JSON text or a map.
// Inside an object it has to be an integer: \"51820\" in quotes is refused there although the bare
// text 65535 is accepted. The real 51820.0 is refused as well. A map with an errorCode is a
// reported failure even without a success entry.
INSTANTIATE_TEST_SUITE_P(
    Table, ListenPortReplies,
    ::testing::Values(
        QueryCase{"Integer", int32_t{51820}, int32_t{51820}},
        QueryCase{"BareNumberText", "65535", int32_t{65535}},
        QueryCase{"ObjectText", R"({"success":true,"listenPort":1})", int32_t{1}},
        QueryCase{"Map", EncodableMap{{"success", true}, {"listenPort", int32_t{443}}}, int32_t{443}},
        QueryCase{"None", EncodableValue(), EncodableValue()},
        QueryCase{"OutOfRange", R"({"success":true,"listenPort":70000})", {}, nullptr, kListenPortRange},
        QueryCase{"Zero", int32_t{0}, {}, nullptr, kListenPortRange},
        QueryCase{"Real", 51820.0, {}, nullptr, kListenPortRange},
        QueryCase{"PortAsText", R"({"success":true,"listenPort":"51820"})", {}, nullptr, kListenPortRange},
        QueryCase{"FailureWithoutFields", R"({"success":false})", {}, "runtime_listen_port_query_failed",
                  "Runtime listen port query failed."},
        QueryCase{"ReportedFailure", EncodableMap{{"errorCode", "no_device"}, {"errorMessage", "down"}}, {},
                  "no_device", "down"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunnelPluginChannelTest, AListenPortTextThatIsNotJsonFailsWithTheDecodersFormatError) {
    plugin.scriptReply("getRuntimeListenPort", ScriptedReply::value("port 51820"));
    auto read = channel.getRuntimeListenPort();
    settle();
    // The wording belongs to the JSON decoder, so the test asks only that there is some message.
    EXPECT_FALSE(errorOf<TunnelFormatError>(read).message().empty());
}

// This query is laxer about reals and stricter about text than the listen port query: 50051.9 is
// cut to 50051, while the text \"50051\" fails. A null reply means no port and is not an error.
TEST_F(TunnelPluginChannelTest, BootstrapPortIsTruncatedAndCheckedForRange) {
    const struct {
        EncodableValue reply;
        std::optional<int> port;
        bool fails;
    } cases[] = {
        {EncodableValue(), std::nullopt, false}, {int32_t{50051}, 50051, false}, {50051.9, 50051, false},
        {int64_t{65535}, 65535, false},          {int32_t{0}, std::nullopt, true}, {70000.0, std::nullopt, true},
        {"50051", std::nullopt, true},
    };
    for (const auto& c : cases) {
        // The cases share one channel, so each round scripts one reply and uses it up with one
        // call before the next.
        plugin.scriptReply("getBootstrapGrpcPort", ScriptedReply::value(c.reply));
        auto read = channel.getBootstrapGrpcPort();
        settle();
        if (c.fails) {
            EXPECT_EQ(errorOf<TunnelFormatError>(read).message(),
                      "Bootstrap gRPC port must be an integer between 1 and 65535.");
        } else {
            EXPECT_EQ(read.result(), c.port);
        }
    }
}

// A valid request apart from the version, which the caller picks. Designated initialisers have to
// follow the order in which VpnUpdateRequest declares its fields.
VpnUpdateRequest updateRequest(std::int64_t version) {
    return {.bypassTargets = {},
            .configVersion = version,
            .excludeApiIps = {"198.51.100.1"},
            .serverAddress = "203.0.113.7:51820",
            .wgQuickConfig = "[Interface]\nPrivateKey = a\n",
            .operationId = "access-mode-1"};
}

TEST_F(TunnelPluginChannelTest, UpdateCarriesALargeVersionAsInt64AndTheControlRequestInOrder) {
    // Well above 2147483647, the largest 32-bit signed value, so a version narrowed on the way
    // would not compare equal.
    const std::int64_t version = 1712345678901;
    const EncodableValue reply = resultOf(channel.updateVpn(updateRequest(version)));

    const EncodableValue sent = plugin.argumentsOf("update").at(0);
    EXPECT_EQ(*sent.find("configVersion"), EncodableValue(version));
    EXPECT_EQ(*sent.find("excludeApiIps"), EncodableValue(EncodableList{"198.51.100.1"}));
    // updateRequest sets neither this nor updateScope; both are sent without the caller asking for
    // them.
    EXPECT_EQ(*sent.find("preserveDeviceState"), EncodableValue(true));
    EXPECT_EQ(*sent.find("updateScope"), EncodableValue("routesOnly"));
    EXPECT_EQ(*sent.find("operationId"), EncodableValue("access-mode-1"));
    // Compared as text, so the order of the keys and the escaping count. In the raw string \\n is
    // a backslash and an n, the JSON form of the real line break in wgQuickConfig.
    EXPECT_EQ(*sent.find("windowsControlRequest"),
              EncodableValue(R"({"type":"updateConfig","configVersion":1712345678901,)"
                             R"("configText":"[Interface]\nPrivateKey = a\n","updateScope":"routesOnly"})"));
    // No reply was scripted, so this is the plug-in's usual answer, which carries the request's
    // version back.
    EXPECT_EQ(*reply.find("currentConfigVersion"), EncodableValue(version));
}

// 0 is the largest version that must be refused. The future is complete before the loop turns.
TEST_F(TunnelPluginChannelTest, UpdateRejectsAVersionBelowOneBeforeSending) {
    auto update = channel.updateVpn(updateRequest(0));
    ASSERT_TRUE(update.isCompleted());
    EXPECT_EQ(errorOf<TunnelArgumentError>(update).message(), "must be positive");
    // Gives a call that was sent after all the time to arrive; without it the empty list below
    // would prove little.
    settle();
    EXPECT_TRUE(plugin.argumentsOf("update").empty());
}

TEST_F(TunnelPluginChannelTest, UpdateRepliesAreDecodedAndTheirVersionChecked) {
    // JSON text is decoded before it reaches the caller, so the result is a map, and its version 5
    // matches the request.
    plugin.scriptReply("update", ScriptedReply::value(R"({"success":true,"currentConfigVersion":5})"));
    EXPECT_EQ(resultOf(channel.updateVpn(updateRequest(5))),
              EncodableValue(EncodableMap{{"success", true}, {"currentConfigVersion", int32_t{5}}}));

    // The version is checked under configVersion too, not just under currentConfigVersion: 4
    // against the requested 5 fails the update although success is true.
    plugin.scriptReply("update", ScriptedReply::value(EncodableMap{{"success", true}, {"configVersion", 4}}));
    auto mismatch = channel.updateVpn(updateRequest(5));
    settle();
    EXPECT_STREQ(errorOf<TunnelStateError>(mismatch).what(),
                 "Bad state: Native VPN update response version 4 does not match request version 5.");

    // Valid JSON, but a list: decoding succeeds and the check for an object is what fails.
    plugin.scriptReply("update", ScriptedReply::value("[true]"));
    auto notAnObject = channel.updateVpn(updateRequest(5));
    settle();
    EXPECT_EQ(errorOf<TunnelFormatError>(notAnObject).message(), "Native VPN update response must be a JSON object.");

    // A plain boolean has no version to compare and is passed on as it is, even when false.
    plugin.scriptReply("update", ScriptedReply::value(false));
    EXPECT_EQ(resultOf(channel.updateVpn(updateRequest(5))), EncodableValue(false));
}

// The text \"true\" and the integer 1 do not switch a capability on, and a null reply reads as no
// capabilities instead of failing.
TEST_F(TunnelPluginChannelTest, CapabilitiesCountOnlyTheValueTrue) {
    plugin.scriptReply("getCapabilities", ScriptedReply::value(EncodableMap{{"peerPolicyIncrementalUpdate", "true"},
                                                                          {"deviceIncrementalUpdate", int32_t{1}}}));
    EXPECT_EQ(resultOf(channel.getCapabilities()), VpnUpdateCapabilities::none());

    plugin.scriptReply("getCapabilities", ScriptedReply::value(EncodableValue()));
    EXPECT_EQ(resultOf(channel.getCapabilities()), VpnUpdateCapabilities::none());

    plugin.scriptReply("getCapabilities",
                       ScriptedReply::value(EncodableMap{{"androidTunHotSwap", true}, {"appleAtomicRouteUpdate", false}}));
    EXPECT_EQ(resultOf(channel.getCapabilities()), VpnUpdateCapabilities{.androidTunHotSwap = true});
}

// The start keeps the plug-in's own code and details and is not turned into the
// NATIVE_START_FAILED that a failure text gives. Two calls are open at once, so this also shows
// that each error reaches its own caller.
TEST_F(TunnelPluginChannelTest, PlatformErrorsReachTheCallerUnchanged) {
    const EncodableValue details = EncodableMap{{"currentState", 1}, {"dwWin32ExitCode", 1066}};
    plugin.scriptReply("start", ScriptedReply::platformError("vpn_service_start_failed", "stopped", details));
    plugin.scriptReply("repairVpnService", ScriptedReply::platformError("repair_failed"));
    auto start = channel.startVpn(test::startRequest("vpn-start-1"));
    auto repair = channel.repairVpnService();
    settle();

    const auto error = errorOf<engine::PlatformException>(start);
    EXPECT_EQ(error.code(), "vpn_service_start_failed");
    EXPECT_EQ(error.message(), "stopped");
    EXPECT_EQ(error.details(), details);
    EXPECT_EQ(errorOf<engine::PlatformException>(repair).code(), "repair_failed");
}

// A null reply becomes an empty map, so the caller has no missing value to handle. The request map
// is sent as given, with nothing added.
TEST_F(TunnelPluginChannelTest, BypassRequestsPassTheCallersMapAndGiveAnEmptyMapForNone) {
    plugin.scriptReply("bypassHttpRequest", ScriptedReply::value(EncodableValue()));
    plugin.scriptReply("bypassUdpRequest", ScriptedReply::value(EncodableMap{{"ok", true}}));
    const EncodableMap request{{"url", "https://198.51.100.1/"}};
    EXPECT_EQ(resultOf(channel.bypassHttpRequest(request)), EncodableMap{});
    EXPECT_EQ(resultOf(channel.bypassUdpRequest(request)), (EncodableMap{{"ok", true}}));
    EXPECT_EQ(plugin.argumentsOf("bypassHttpRequest").at(0), EncodableValue(request));
}

TEST_F(TunnelPluginChannelTest, InitializeNamesTheServiceAndStageListensWithoutArguments) {
    // The call passes no names; the description and the service name are filled in on the
    // channel's side.
    resultOf(channel.initialize());
    EXPECT_EQ(plugin.argumentsOf("initialize").at(0),
              EncodableValue(EncodableMap{{"localizedDescription", "Lumvale"}, {"win32ServiceName", "Lumvale"}}));
    listenToStages();
}

}  // namespace
}  // namespace lumvale
