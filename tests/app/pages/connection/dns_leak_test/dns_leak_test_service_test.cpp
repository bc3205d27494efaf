#include "app/pages/connection/dns_leak_test/dns_leak_test_service.h"

#include "app/network/_dio/base/http_error.h"
#include "app/network/_models/model_json.h"
#include "app/network/host_resolver.h"
#include "app/utils/io_exceptions.h"
#include "base/async/fake_clock.h"
#include "standins/control_plane/test_pki.h"
#include "standins/dns_leak/dns_leak_service_standin.h"
#include "tests/app/pages/connection/dns_leak_test/scripted_resolver.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

// ---- readers -------------------------------------------------------------

struct ProbesRow {
    const char* name;
    const char* tokenReply;
    std::int64_t probes;
};

class DnsLeakTokenReader : public testing::TestWithParam<ProbesRow> {};

// Whole numbers are taken as they are, also when written as text; anything else falls back to 10,
// including 5.0 and true. The reader does not limit the range: "-3" stays -3 and is brought to 1
// only by clampProbes.
TEST_P(DnsLeakTokenReader, ReadsTheProbeCount) {
    EXPECT_EQ(DnsLeakTokenResponse::fromJson(base::Json::parse(GetParam().tokenReply)).probes, GetParam().probes);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DnsLeakTokenReader,
    testing::Values(ProbesRow{"Integer", R"({"probes": 7})", 7}, ProbesRow{"Text", R"({"probes": "7"})", 7},
                    ProbesRow{"Fraction", R"({"probes": 5.0})", 10}, ProbesRow{"Absent", R"({})", 10},
                    ProbesRow{"Null", R"({"probes": null})", 10}, ProbesRow{"Word", R"({"probes": "many"})", 10},
                    ProbesRow{"Flag", R"({"probes": true})", 10}, ProbesRow{"Negative", R"({"probes": "-3"})", -3}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the four resolver entries the two objects survive, even the one without an address, which
// gets an empty ip; the number and the null are skipped. An absent list reads as empty, but a list
// of the wrong type throws.
TEST(DnsLeakReaders, TextsAndRecordsAreLenient) {
    const auto token = DnsLeakTokenResponse::fromJson(base::Json::parse(R"({"token": 42, "zone": null})"));
    EXPECT_EQ(token.token, "42");
    EXPECT_EQ(token.zone, "");
    const auto result = DnsLeakResultResponse::fromJson(base::Json::parse(
        R"({"found": "true", "resolvers": [{"asn": 64500, "org": "Org"}, 5, null, {"ip": "203.0.113.9"}]})"));
    EXPECT_FALSE(result.found);  // only the JSON value true counts
    ASSERT_EQ(result.resolvers.size(), 2u);
    EXPECT_EQ(result.resolvers[0], (DnsLeakIpInfo{"", "64500", "Org", std::nullopt, std::nullopt}));
    EXPECT_EQ(result.resolvers[1].ip, "203.0.113.9");
    EXPECT_THROW(DnsLeakResultResponse::fromJson(base::Json::parse(R"({"found": true, "resolvers": {}})")),
                 JsonTypeError);
    EXPECT_TRUE(DnsLeakResultResponse::fromJson(base::Json::parse(R"({"found": true})")).resolvers.empty());
}

// The count is held between 1 and 20, so a run makes at least one lookup whatever the service
// sends. Token and zone lose surrounding whitespace, including a newline, since it would otherwise
// end up inside the host name. Marker names differ from resolver names by the extra "chk" label
// before the zone.
TEST(DnsLeakNames, ClampTheCountAndTrimTheParts) {
    EXPECT_EQ(DnsLeakTestService::clampProbes(0), 1);
    EXPECT_EQ(DnsLeakTestService::clampProbes(-4), 1);
    EXPECT_EQ(DnsLeakTestService::clampProbes(25), 20);
    EXPECT_EQ(DnsLeakTestService::clampProbes(7), 7);
    EXPECT_EQ(DnsLeakTestService::resolverProbeName(3, " abc ", " leak.test\n"), "3.abc.leak.test");
    EXPECT_EQ(DnsLeakTestService::markerProbeName(12, "abc", "leak.test"), "12.abc.chk.leak.test");
}

// ---- lookups ---------------------------------------------------------------

using Answer = ScriptedResolver::Answer;

struct MarkerRow {
    const char* name;
    std::map<int, Answer> answers;  // by marker index; the rest answer the marker address
    // These add up to the five probes of the run in each row.
    std::int64_t matched, mismatched, failed;
    DnsLeakVerdict verdict;
};

class DnsLeakMarkers : public testing::TestWithParam<MarkerRow> {};

// All five markers are looked up whatever the earlier ones returned, and none is repeated, hence
// exactly five recorded names.
TEST_P(DnsLeakMarkers, AreClassifiedOneAfterAnother) {
    base::FakeClock clock;
    ScriptedResolver resolver;
    for (const auto& [i, answer] : GetParam().answers) {
        resolver.answers[DnsLeakTestService::markerProbeName(i, "tok", "leak.test")] = answer;
    }
    DnsLeakTestService service(HttpClient(), resolver, clock);
    const auto result = test::settleAdvancing(clock, service.runMarkerProbes(5, "tok", "leak.test"));
    EXPECT_EQ(result.probes, 5);
    EXPECT_EQ(result.matched, GetParam().matched);
    EXPECT_EQ(result.mismatched, GetParam().mismatched);
    EXPECT_EQ(result.failed, GetParam().failed);
    EXPECT_EQ(result.verdict(), GetParam().verdict);
    EXPECT_EQ(resolver.names.size(), 5u);
}

// A marker matches when its distinct addresses are just the marker address: a duplicate is
// harmless, but an additional IPv6 address makes it a mismatch. An empty, unresolved or timed-out
// answer is a failure, not a mismatch. Failures outweigh mismatches, so 3 matched, 1 mismatched
// and 1 failed is inconclusive, while 4 matched and 1 mismatched is leaked.
INSTANTIATE_TEST_SUITE_P(
    Answers, DnsLeakMarkers,
    testing::Values(
        MarkerRow{"AllMatched", {}, 5, 0, 0, DnsLeakVerdict::safe},
        MarkerRow{"DuplicateMarkerAddress", {{2, Answer{{"192.0.2.1", "192.0.2.1"}}}}, 5, 0, 0, DnsLeakVerdict::safe},
        MarkerRow{"OtherAddress", {{4, Answer{{"203.0.113.5"}}}}, 4, 1, 0, DnsLeakVerdict::leaked},
        MarkerRow{"MarkerWithIpv6", {{1, Answer{{"192.0.2.1", "2001:db8::1"}}}}, 4, 1, 0, DnsLeakVerdict::leaked},
        MarkerRow{"EmptyAnswer", {{3, Answer{{}}}}, 4, 0, 1, DnsLeakVerdict::inconclusive},
        MarkerRow{"Unresolved", {{5, Answer{{}, Answer::unresolved}}}, 4, 0, 1, DnsLeakVerdict::inconclusive},
        MarkerRow{"TimeOutBesideAMismatch",
                  {{2, Answer{{}, Answer::silent}}, {3, Answer{{"203.0.113.5"}}}},
                  3, 1, 1, DnsLeakVerdict::inconclusive}),
    [](const auto& info) { return std::string(info.param.name); });

// The silent first lookup still blocks the second at 2999 ms, so lookups do not overlap. The pass
// then continues past both the timeout and the unresolved name and makes 20 lookups, the requested
// 25 having been clamped. An unexpected exception is not counted as a failed probe: it ends the
// pass and comes out of the future.
TEST(DnsLeakLookups, WaitThreeSecondsEachAndStopOnlyForUnexpectedFailures) {
    base::FakeClock clock;
    ScriptedResolver resolver;
    resolver.answers["1.tok.leak.test"] = Answer{{}, Answer::silent};
    resolver.answers["2.tok.leak.test"] = Answer{{}, Answer::unresolved};
    DnsLeakTestService service(HttpClient(), resolver, clock);
    const auto pass = service.runResolverProbes(25, "tok", "leak.test");
    ASSERT_TRUE(test::runUntil([&] { return resolver.names.size() == 1; }));
    clock.advance(2999ms);
    test::runUntil([] { return true; });
    EXPECT_EQ(resolver.names.size(), 1u);  // strictly one after another
    test::settleAdvancing(clock, pass);
    EXPECT_EQ(resolver.names.size(), 20u);

    resolver.answers["3.tok.chk.leak.test"] = Answer{{}, Answer::broken};
    const auto broken = service.runMarkerProbes(5, "tok", "leak.test");
    EXPECT_TRUE(test::runUntilAdvancing(clock, [&] { return broken.isCompleted(); }));
    EXPECT_THROW(broken.result(), std::logic_error);
}

// ---- the service over TLS ----------------------------------------------------

class DnsLeakOverTls : public testing::Test {
protected:
    HttpClient client() {
        HttpClient client(HttpBaseOptions{.baseUrl = standin.origin(), .timeouts = {15s, 15s, 15s}});
        return client;
    }
    static UpdateServerReply reply(int status, QByteArray body) {
        UpdateServerReply scripted;
        scripted.status = status;
        scripted.body = std::move(body);
        return scripted;
    }
    template <class T>
    std::string failureOf(const base::Future<T>& future) {
        try {
            test::settleAdvancing(clock, future);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    }

    base::FakeClock clock;
    ScriptedResolver resolver;
    standins::DnsLeakServiceStandin standin{sharedTestAuthority(), "leak.test"};
    quint16 port = standin.listen();  // before the service's client takes the origin
    DnsLeakTestService service{client(), resolver, clock};
};

TEST_F(DnsLeakOverTls, TokenAndResultRoundTrip) {
    standin.setNextToken("abc123");
    standin.setProbesJson(R"("7")");
    const auto token = test::settleAdvancing(clock, service.requestToken());
    EXPECT_EQ(token.token, "abc123");
    EXPECT_EQ(token.zone, "leak.test");
    EXPECT_EQ(token.probes, 7);
    standin.recordResolver("abc123", "203.0.113.53");
    const auto result = test::settleAdvancing(clock, service.fetchResultWithRetry("abc123"));
    EXPECT_TRUE(result.found);
    ASSERT_EQ(result.resolvers.size(), 1u);
    EXPECT_EQ(result.resolvers[0].ip, "203.0.113.53");
    EXPECT_EQ(result.resolvers[0].asn, "64500");
    EXPECT_EQ(standin.requests().back().path, "/dnsleak/result/abc123");
}

// The slashes, the question mark and the space are percent-encoded while the dots stay. Unencoded,
// the same token would change the path and start a query string.
TEST_F(DnsLeakOverTls, TheTokenTravelsAsOnePathSegment) {
    test::settleAdvancing(clock, service.fetchResult("a/../b?c d"));
    EXPECT_EQ(standin.requests().back().path, "/dnsleak/result/a%2F..%2Fb%3Fc%20d");
}

// An empty body and a JSON null give the same message. An error status fails even though its body
// holds a usable token, and an array is refused as the wrong JSON type.
TEST_F(DnsLeakOverTls, EmptyAndMalformedRepliesFail) {
    standin.scriptTokenReply(reply(200, ""));
    EXPECT_EQ(failureOf(service.requestToken()), "DNS leak token response is empty");
    standin.scriptTokenReply(reply(200, "null"));
    EXPECT_EQ(failureOf(service.requestToken()), "DNS leak token response is empty");
    standin.scriptResultReply(reply(200, ""));
    EXPECT_EQ(failureOf(service.fetchResult("t")), "DNS leak result response is empty");
    standin.scriptResultReply(reply(200, "null"));
    EXPECT_EQ(failureOf(service.fetchResult("t")), "DNS leak result response is empty");
    standin.scriptTokenReply(reply(500, R"({"token": "x"})"));
    EXPECT_THROW(test::settleAdvancing(clock, service.requestToken()), HttpError);
    standin.scriptTokenReply(reply(200, "[1, 2]"));
    EXPECT_THROW(test::settleAdvancing(clock, service.requestToken()), JsonTypeError);
}

// Retrying is for results that are not ready yet. A reply of the wrong shape is passed on at once,
// so the request count grows by exactly one.
TEST_F(DnsLeakOverTls, AResolversObjectFailsWithoutAnotherAttempt) {
    standin.scriptResultReply(reply(200, R"({"found": true, "resolvers": {"ip": "203.0.113.1"}})"));
    const std::size_t before = standin.requests().size();
    EXPECT_THROW(test::settleAdvancing(clock, service.fetchResultWithRetry("t")), JsonTypeError);
    EXPECT_EQ(standin.requests().size(), before + 1);
}

// The fake clock, noting each wait the service starts, so a test moves time
// only once the service waits on it (and not while a request is on the wire).
class WaitNotingClock final : public base::Clock {
public:
    explicit WaitNotingClock(base::FakeClock& time) : _time(time) {}
    WallTime now() const override { return _time.now(); }
    MonotonicTime monotonicNow() const override { return _time.monotonicNow(); }
    base::Timer startTimer(base::Duration after, std::function<void()> callback, bool periodic) override {
        return _time.startTimer(after, std::move(callback), periodic);
    }
    // Only waits started here are noted; those started through startTimer are forwarded without a
    // record, so they do not disturb the expected list.
    void runAfter(base::Duration after, std::function<void()> callback) override {
        waits.push_back(after);
        _time.runAfter(after, std::move(callback));
    }
    std::vector<base::Duration> waits;

private:
    base::FakeClock& _time;
};

// A found reply with no resolvers is treated as not ready. The waits are 1500 ms before the first
// request and 800 ms before each of the next three, 3900 ms in all. Five replies are queued though
// four are expected, so a surplus request would also be answered and show up in the count.
TEST_F(DnsLeakOverTls, FoundWithoutResolversIsAskedFourTimes800MsApart) {
    WaitNotingClock noting(clock);
    DnsLeakTestService timed(client(), resolver, noting);
    for (int i = 0; i < 5; ++i) standin.scriptResultReply(reply(200, R"({"found": true, "resolvers": []})"));
    const auto fetch = timed.fetchResultWithRetry("quiet");
    const auto settle = [] { test::runUntil([] { return true; }); };
    // The first wait is already noted when the call returns, so it can be checked without running
    // the loop.
    ASSERT_EQ(noting.waits, std::vector<base::Duration>{1500ms});
    clock.advance(1499ms);
    settle();
    EXPECT_TRUE(standin.requests().empty());
    clock.advance(1ms);
    for (std::size_t n = 1; n < 4; ++n) {
        // A list of n + 1 waits means that reply n has arrived and the next pause has begun. For n
        // = 1 that is two waits and one request; 799 ms later there is still one request, and the
        // last millisecond releases the second.
        ASSERT_TRUE(test::runUntil([&] { return noting.waits.size() == n + 1; }));
        EXPECT_EQ(noting.waits.back(), 800ms);
        EXPECT_EQ(standin.requests().size(), n);
        clock.advance(799ms);
        settle();
        EXPECT_EQ(standin.requests().size(), n);
        clock.advance(1ms);
    }
    ASSERT_TRUE(test::runUntilComplete(fetch));
    const auto result = fetch.result();
    EXPECT_TRUE(result.found);  // the last reply as it came
    EXPECT_TRUE(result.resolvers.empty());
    EXPECT_EQ(standin.requests().size(), 4u);
    EXPECT_EQ(noting.waits.size(), 4u);  // no pause after the fourth
}

}  // namespace
}  // namespace lumvale
