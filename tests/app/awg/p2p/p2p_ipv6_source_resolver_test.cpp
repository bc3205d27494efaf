/*
 * Asks a control channel for the IPv6 source address towards a destination and checks that the
 * outcome is either a canonical address or none. The fixture joins the resolver to a scripted
 * channel, a fake clock and a list of log lines. A test sets the channel's answer, resolves, and
 * then reads the arguments and the log. Failures do not reach the caller as exceptions, so the log
 * line is where their cause shows.
 */
#include "app/awg/p2p/p2p_ipv6_source_resolver.h"

#include "base/async/fake_clock.h"
#include "engine/platform_exception.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace lumvale;

// The tunnel control channel as far as this resolver uses it: each call takes
// the next scripted answer.
class ScriptedChannel final : public P2PIpv6SourceChannel {
public:
    std::vector<base::Json> arguments;
    // Must be set before the first call, since calling an empty std::function throws. It is run
    // anew for each request.
    std::function<base::Future<base::Json>()> answer;
    base::Future<base::Json> resolveP2PIpv6Source(base::Json args) override {
        arguments.push_back(std::move(args));
        return answer();
    }
};

class ResolverTest : public ::testing::Test {
protected:
    std::optional<std::string> resolve() {
        auto result = resolver.resolveNativeP2PIpv6Source("2001:db8::99");
        EXPECT_TRUE(test::runUntilComplete(result));
        return result.result();
    }

    base::FakeClock clock;
    ScriptedChannel channel;
    std::vector<std::string> logs;
    // Declared after the channel, the clock and the log list because it is built from them;
    // members are destroyed in reverse order, so it also goes first.
    P2PIpv6SourceResolver resolver{channel, clock, [this](std::string_view m, std::string_view module) {
                                       EXPECT_EQ(module, "p2p_runtime");
                                       logs.emplace_back(m);
                                   }};
};

TEST_F(ResolverTest, UsesAGlobalAddressAndLogsEveryReplyField) {
    channel.answer = [] {
        return base::Future<base::Json>::value({{"success", true},       {"address", "2001:DB8::5"},
                                                {"interfaceIndex", 12},  {"interfaceName", "Wi-Fi"},
                                                {"networkHandle", nullptr}, {"errorCode", 0}});
    };
    EXPECT_TRUE(usesNativeP2PIpv6SourceResolver());
    EXPECT_EQ(resolve(), "2001:db8::5");
    EXPECT_EQ(channel.arguments.at(0).dump(), R"({"destination":"2001:db8::99"})");
    // The reply lacks method, systemError and errorType: the log fills in nativeRoute for the
    // first and null for the other two, the same text as for the explicit null networkHandle. The
    // address is logged in canonical form, not as received.
    EXPECT_EQ(logs, std::vector<std::string>{
                        "P2P IPv6 source destination=2001:db8::99 address=2001:db8::5 interfaceIndex=12 interfaceName=Wi-Fi "
                        "method=nativeRoute networkHandle=null errorCode=0 systemError=null errorType=null"});
}

TEST_F(ResolverTest, GivesNoneForUnusableReplies) {
    // Each reply fails for a different reason: success is false despite a good address, the
    // address is link-local, it is a number and not text, or it is absent. All four still leave
    // one log line.
    const base::Json replies[] = {
        {{"success", false}, {"address", "2001:db8::5"}, {"method", "route"}},
        {{"success", true}, {"address", "fe80::5"}},
        {{"success", true}, {"address", 5}},
        {{"success", true}},
    };
    for (const auto& reply : replies) {
        channel.answer = [reply] { return base::Future<base::Json>::value(reply); };
        logs.clear();
        EXPECT_EQ(resolve(), std::nullopt) << reply.dump();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_NE(logs[0].find(" address=none "), std::string::npos) << logs[0];
    }
}

TEST_F(ResolverTest, AFailingMissingOrLateMethodGivesNone) {
    channel.answer = [] {
        return base::Future<base::Json>::error(std::make_exception_ptr(engine::MissingPluginException("no method")));
    };
    EXPECT_EQ(resolve(), std::nullopt);
    EXPECT_EQ(logs.back(), "P2P IPv6 source destination=2001:db8::99 unavailable=MissingPluginException");

    base::Completer<base::Json> never;
    channel.answer = [never] { return never.future(); };
    auto late = resolver.resolveNativeP2PIpv6Source("2001:db8::99");
    // The limit lies at exactly 3000 duration units: at 2999 the call is still pending, and one
    // more unit ends it. The completer is never completed, so only the fake clock can finish this
    // call.
    clock.advance(base::Duration(2999));
    EXPECT_FALSE(late.isCompleted());
    clock.advance(base::Duration(1));
    ASSERT_TRUE(test::runUntilComplete(late));
    EXPECT_EQ(late.result(), std::nullopt);
    EXPECT_EQ(logs.back(), "P2P IPv6 source destination=2001:db8::99 unavailable=TimeoutException");
}

}  // namespace
