// The rounds' IPv6 source lookup over the plug-in's control channel and the
// tunnel plug-in stand-in, which asks the system's routing.
#include "app/awg/p2p/tunnel_plugin_ipv6_source.h"

#include "tests/tunnel_plugin/tunnel_plugin_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace lumvale;
using standin::ScriptedReply;

// One lookup: what is asked, what the plug-in replies and what must come out of it.
struct LookupCase {
    const char* name;
    std::string destination;
    std::optional<ScriptedReply> reply;  // none: the stand-in's own answer
    std::string line;
    // Left out in the rows that expect no address, which makes it nullopt.
    std::optional<std::string> address;
};

// The harness already is the test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class TunnelPluginIpv6Lookup : public test::TunnelPluginHarness, public testing::WithParamInterface<LookupCase> {
protected:
    // Stands before lookup, whose callback writes into it.
    std::vector<std::string> logs;
    P2PIpv6SourceLookup lookup = tunnelPluginIpv6SourceLookup(
        messengers.application(), clock, [this](std::string_view line, std::string_view) { logs.emplace_back(line); });
};

TEST_P(TunnelPluginIpv6Lookup, AsksThePlugInAndLogsItsAnswer) {
    const LookupCase& c = GetParam();
    if (c.reply) plugin.scriptReply("resolveP2PIpv6Source", *c.reply);
    // The lookup is a callable that could be empty, so it is checked before the call.
    ASSERT_TRUE(lookup);
    EXPECT_EQ(resultOf(lookup(c.destination)), c.address);
    const std::vector<engine::EncodableValue> sent = plugin.argumentsOf("resolveP2PIpv6Source");
    // Exactly one call with the destination as its only argument: neither a retry nor an extra
    // field goes unnoticed.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], engine::EncodableValue(engine::EncodableMap{{"destination", c.destination}}));
    EXPECT_EQ(logs, std::vector<std::string>{c.line});
}

// A reply that is a map gives the long log line, with "null" for what it leaves out and
// nativeRoute where it names no method; a platform error or a non-map gives the short
// "unavailable=" line. The link-local fe80::1 counts as no address even with success set.
// 2001:DB8:0::5 is returned and logged as 2001:db8::5, so callers can compare addresses as text.
INSTANTIATE_TEST_SUITE_P(
    Table, TunnelPluginIpv6Lookup,
    testing::Values(
        LookupCase{"AnIpv4DestinationIsRefusedByThePlugIn", "198.51.100.1", std::nullopt,
                   "P2P IPv6 source destination=198.51.100.1 address=none interfaceIndex=null interfaceName=null "
                   "method=udpConnect networkHandle=null errorCode=invalid_destination systemError=null "
                   "errorType=null"},
        LookupCase{"APlatformErrorGivesNone", "2001:db8::1",
                   ScriptedReply::platformError("ROUTE_QUERY_FAILED"),
                   "P2P IPv6 source destination=2001:db8::1 unavailable=PlatformException"},
        LookupCase{"AReplyThatIsNoMapGivesNone", "2001:db8::1", ScriptedReply::value(engine::EncodableValue("fe80::1")),
                   "P2P IPv6 source destination=2001:db8::1 unavailable=P2PIpv6SourceReplyError"},
        LookupCase{"ALinkLocalAnswerIsNotUsed", "2001:db8::1",
                   ScriptedReply::value(engine::EncodableMap{{"success", true}, {"address", "fe80::1"}}),
                   "P2P IPv6 source destination=2001:db8::1 address=none interfaceIndex=null interfaceName=null "
                   "method=nativeRoute networkHandle=null errorCode=null systemError=null errorType=null"},
        LookupCase{"AGlobalAnswerIsUsedInItsCanonicalForm", "2001:db8::1",
                   ScriptedReply::value(engine::EncodableMap{{"success", true}, {"address", "2001:DB8:0::5"}}),
                   "P2P IPv6 source destination=2001:db8::1 address=2001:db8::5 interfaceIndex=null "
                   "interfaceName=null method=nativeRoute networkHandle=null errorCode=null systemError=null "
                   "errorType=null",
                   "2001:db8::5"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

}  // namespace
