// The exit-IP lookup: reading the services' answers, the probe list, and requests
// over TLS to the public-address stand-in with the fake clock as the process clock
// (the HTTP client's own time-outs included): limits, statuses, time-outs, refusals
// and cancels, each with the log line it leaves.
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "app/pages/connection/hub/services/hub_device_ip_service.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_file_sanitizer.h"
#include "base/async/fake_clock.h"
#include "standins/public_address/public_address_standin.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace test {
namespace {

using namespace lumvale;

// ---- Reading an answer ----

struct Answer {
    const char* name;
    // No value stands for an answer without a body, which is kept apart from a blank one.
    std::optional<std::string> body;
    std::optional<std::string> address;
};

class HubDeviceIpAnswer : public testing::TestWithParam<Answer> {};

// The parser gives no reason for refusing a text: whatever is not an address ends as nullopt.
TEST_P(HubDeviceIpAnswer, GivesTheAddressOfTheFirstLineOrNone) {
    EXPECT_EQ(parseHubDeviceIpResponse(GetParam().body), GetParam().address);
}

// 45 characters: six groups of four digits with their colons make 30, and the dotted part adds 15.
// One more character in front gives the 46 that must be refused.
const std::string kLongestAddress = "0000:0000:0000:0000:0000:ffff:255.255.255.255";

// Blanks around the address go, one inside the line spoils it, and a bad first line is not made up
// for by a good second. JSON counts only as an object with a string `ip`. Short and hexadecimal
// IPv4 forms, which some parsers accept, are refused, and an accepted address keeps its spelling.
INSTANTIATE_TEST_SUITE_P(
    Table, HubDeviceIpAnswer,
    testing::Values(
        Answer{"PlainText", "203.0.113.7", "203.0.113.7"},
        Answer{"ALineBreakAfterTheAddress", "203.0.113.7\r\n", "203.0.113.7"},
        Answer{"BlanksAroundTheAddress", " 1.2.3.4\t", "1.2.3.4"},
        Answer{"TheFirstOfTwoLines", "203.0.113.7\n198.51.100.1", "203.0.113.7"},
        Answer{"AFirstLineThatIsNoAddress", "address:\r\n203.0.113.7", std::nullopt},
        Answer{"ABlankInsideTheLine", "1.2.3.4 5", std::nullopt},
        Answer{"TheTextAsWrittenNotReformatted", "2001:DB8:0:0::1", "2001:DB8:0:0::1"},
        Answer{"JsonIpv6WithBlanks", R"({"ip": "  2001:db8::1  "})", "2001:db8::1"},
        Answer{"JsonIpNull", R"({"ip": null})", std::nullopt},
        Answer{"JsonWithoutIpBesideAnAddress", R"({"address": "203.0.113.7"})", std::nullopt},
        Answer{"JsonIpOfAnotherKind", R"({"ip": 5})", std::nullopt},
        Answer{"AJsonStringIsTakenWhole", R"("203.0.113.7")", std::nullopt},
        Answer{"AnHtmlErrorPage", "<html><body>Bad gateway</body></html>", std::nullopt},
        Answer{"FortyFiveCharacters", kLongestAddress, kLongestAddress},
        Answer{"FortySixCharacters", "0" + kLongestAddress, std::nullopt},
        Answer{"ShortIpv4", "127.1", std::nullopt},
        Answer{"HexadecimalIpv4", "0x7f.0.0.1", std::nullopt},
        Answer{"Blank", " \r\n ", std::nullopt},
        Answer{"NoBody", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

// Three hosts give six URIs, the two tries of a host side by side. The path goes by position, as
// the names here mean nothing: the third gets "/ip", the others "/".
TEST(HubDeviceIpProbes, AsksEachServiceTwiceInOrder) {
    const std::vector<QUrl> uris = resolveHubDeviceIpDirectExternalProbeUris({"a.test", "b.test", "c.test"});
    std::vector<std::string> texts;
    for (const QUrl& uri : uris) texts.push_back(uri.toString().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"https://a.test/", "https://a.test/", "https://b.test/",
                                               "https://b.test/", "https://c.test/ip", "https://c.test/ip"}));
}

// The smaller of the given time and five seconds: 30 becomes 5, while 2 stays.
TEST(HubDeviceIpProbes, CutsTheTimeOutToFiveSeconds) {
    EXPECT_EQ(_shorterDuration(std::chrono::seconds(30)), std::chrono::seconds(5));
    EXPECT_EQ(_shorterDuration(std::chrono::seconds(2)), std::chrono::seconds(2));
}

// ---- Requests ----

class HubDeviceIpFetch : public testing::Test {
protected:
    // `clock` is declared before `_previousClock`, so it is already built when it becomes the
    // process clock. The sink collects each log record for the tests to search.
    HubDeviceIpFetch() : _previousClock(base::setClock(&clock)) {
        _previousSink = Logan::setSink([this](const LoganRecord& record) { records.push_back(record); });
    }
    ~HubDeviceIpFetch() override {
        // Both globals are put back in the destructor's body, before the members die, so nothing
        // can log into `records` or read `clock` after they are gone.
        Logan::setSink(std::move(_previousSink));
        base::setClock(_previousClock);
    }

    QUrl probe(int endpoint) const { return service.resolveProbeUris()[static_cast<std::size_t>(endpoint) * 2]; }

    // Moves the clock in steps until `fetching` ends, the time it took on the clock given back.
    base::Duration settle(const base::Future<std::optional<std::string>>& fetching) {
        // Measured on the fake clock, so a time-out of seconds can be checked without waiting that
        // long.
        const base::Duration before = clock.elapsed();
        EXPECT_TRUE(runUntilAdvancing(clock, [&] { return fetching.isCompleted(); }));
        return clock.elapsed() - before;
    }
    // The hub's written lines ("VPN").
    std::vector<LoganRecord> hubLines() const {
        std::vector<LoganRecord> lines;
        // The HTTP exchange is logged under other tags, so these are just the lines the lookup
        // writes about its own outcome.
        std::ranges::copy_if(records, std::back_inserter(lines), [](const LoganRecord& r) { return r.tag == "VPN"; });
        return lines;
    }

    base::FakeClock clock;
    lumvale::standins::PublicAddressStandin standin{sharedTestAuthority(), "203.0.113.7"};
    LoganHttpRecorder httpLog;
    HubDeviceIpService service{standin.hosts(), httpLog, clock};
    std::vector<LoganRecord> records;

private:
    base::Clock* _previousClock;
    Logan::Sink _previousSink;
};

TEST_F(HubDeviceIpFetch, GivesTheBodyOfAnAnswerAndWritesItsExchangeMasked) {
    const auto fetching = service.fetch(probe(2), HttpCancelToken());
    settle(fetching);

    EXPECT_EQ(fetching.result(), "203.0.113.7");
    // One fetch makes one request; the second try in the probe list is not its business.
    EXPECT_EQ(standin.requestsOf(2), std::vector<std::string>{"/ip"});
    EXPECT_TRUE(hubLines().empty());
    // The written exchange keeps the network of the address, not the address.
    bool answerWritten = false;
    // Repeats the choice made for writing: a record marked preserveRaw stays as it is, any other
    // goes through the sanitizer. The full address must be in none of them.
    for (const LoganRecord& record : records) {
        const std::string written =
            record.preserveRaw ? record.message : LoganFileSanitizer::sanitizeForLog(record.message, record.type);
        EXPECT_EQ(written.find("203.0.113.7"), std::string::npos) << written;
        // Without this the test would also pass if no exchange had been recorded. The first three
        // numbers must still be found in at least one record.
        answerWritten = answerWritten || written.find("203.0.113.") != std::string::npos;
    }
    EXPECT_TRUE(answerWritten);
}

struct Status {
    const char* name;
    int status;
    // Whether the lookup writes an error line for this status.
    bool logged;
};

class HubDeviceIpStatus : public HubDeviceIpFetch, public testing::WithParamInterface<Status> {};

// The body holds a good address in every row, so the status alone can be what turns the answer
// down. 201 and 204 give no address quietly; 404 and 500 also leave one error line.
TEST_P(HubDeviceIpStatus, GivesNoAddressForAnyStatusBut200) {
    UpdateServerReply reply;
    reply.status = GetParam().status;
    reply.contentType = "text/plain";
    reply.body = "203.0.113.7";
    standin.answer(0, reply);

    const auto fetching = service.fetch(probe(0), HttpCancelToken());
    settle(fetching);

    EXPECT_EQ(fetching.result(), std::nullopt);
    const std::vector<LoganRecord> lines = hubLines();
    if (!GetParam().logged) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    // Has to stop the test when the count is wrong, since the first line is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, LoganLogType::error);
    EXPECT_TRUE(lines[0].message.starts_with("fetchHubDeviceIp failed: ")) << lines[0].message;
}

INSTANTIATE_TEST_SUITE_P(Table, HubDeviceIpStatus,
                         testing::Values(Status{"Created", 201, false}, Status{"NoContent", 204, false},
                                         Status{"ServerError", 500, true}, Status{"NotFound", 404, true}),
                         [](const testing::TestParamInfo<Status>& info) { return std::string(info.param.name); });

TEST_F(HubDeviceIpFetch, ASilentHostIsLoggedAsATimeOutAfterFiveSeconds) {
    standin.silence(1);

    // The 30 seconds asked for are above the cap, so the end after about 5 shows that the cap
    // reaches the client.
    const auto fetching = service.fetch(probe(1), HttpCancelToken(), std::chrono::seconds(30));
    const base::Duration took = settle(fetching);

    EXPECT_EQ(fetching.result(), std::nullopt);
    // The client's connect limit, cut from 30 s, ended it (the clock moves in 10 ms steps).
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_LT(took, std::chrono::seconds(6));
    const std::vector<LoganRecord> lines = hubLines();
    ASSERT_EQ(lines.size(), 1u);
    // A connection that times out is logged as a network line with its URI, unlike the failures in
    // the other tests, which are error lines.
    EXPECT_EQ(lines[0].type, LoganLogType::network);
    EXPECT_EQ(lines[0].message, "fetchHubDeviceIp timeout uri=" + probe(1).toString().toStdString());
}

// The host takes the request but holds back its answer, so the limit on the whole fetch ends it. 2
// seconds is under the cap and is used as given, hence the 2000 ms in the message.
TEST_F(HubDeviceIpFetch, AnAnswerThatDoesNotComeWithinTheLimitIsAFailure) {
    standin.hold(0);

    const auto fetching = service.fetch(probe(0), HttpCancelToken(), std::chrono::seconds(2));
    const base::Duration took = settle(fetching);

    EXPECT_EQ(fetching.result(), std::nullopt);
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(3));
    const std::vector<LoganRecord> lines = hubLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, LoganLogType::error);
    EXPECT_TRUE(lines[0].message.starts_with("fetchHubDeviceIp failed: Future not completed within 2000 ms\n"))
        << lines[0].message;
}

// A refusal ends as an error line, not as a time-out, and the caller gets nullopt and no
// exception.
TEST_F(HubDeviceIpFetch, ARefusedConnectionIsAFailure) {
    standin.refuse(2);

    const auto fetching = service.fetch(probe(2), HttpCancelToken());
    settle(fetching);

    EXPECT_EQ(fetching.result(), std::nullopt);
    const std::vector<LoganRecord> lines = hubLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, LoganLogType::error);
    EXPECT_TRUE(lines[0].message.starts_with("fetchHubDeviceIp failed: ")) << lines[0].message;
}

TEST_F(HubDeviceIpFetch, ACancelEndsTheRequestWithoutALine) {
    standin.hold(0);
    HttpCancelToken token;
    const auto fetching = service.fetch(probe(0), token);
    // Waits until the request has arrived, so that the cancel meets one under way and not one
    // still to be sent.
    ASSERT_TRUE(runUntil([&] { return standin.requestCount() == 1; }));

    token.cancel("superseded");
    ASSERT_TRUE(runUntil([&] { return fetching.isCompleted(); }));

    EXPECT_EQ(fetching.result(), std::nullopt);
    // The fake clock has not moved, so no time limit can have ended the fetch: the cancel did.
    EXPECT_EQ(clock.elapsed(), base::Duration::zero());
    EXPECT_TRUE(hubLines().empty());
}

TEST_F(HubDeviceIpFetch, ATokenCancelledBeforeAsksNothing) {
    HttpCancelToken token;
    token.cancel("reset");

    const auto fetching = service.fetch(probe(0), token);
    settle(fetching);

    EXPECT_EQ(fetching.result(), std::nullopt);
    EXPECT_EQ(standin.requestCount(), 0);
    EXPECT_TRUE(hubLines().empty());
}

}  // namespace
}  // namespace test
