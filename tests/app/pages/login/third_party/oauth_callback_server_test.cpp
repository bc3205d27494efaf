// The sign-in callback listener on a loopback port of the test's own, with raw HTTP
// requests and the fake clock: which requests decide a flow and which are only
// answered, the time-out, a second start, the port taken, and connections that are
// too large or idle. The request reader's rules are
// checked on their own first.
#include "app/pages/login/third_party/oauth_callback_server.h"

#include "app/pages/login/third_party/oauth_callback_request.h"
#include "base/async/fake_clock.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/run_loop.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

// The body is compared byte for byte after the blank line that ends the headers, so a change to
// the page the listener sends must be repeated here.
constexpr const char* kPage =
    "<html><body><script>window.close();</script><p>You can return to Lumvale.</p></body></html>";

// One request head and what parsing must give. The name becomes the last part of the test's name,
// so it may hold only letters, digits and underscores and must be unique in the suite. For a head
// marked not valid, code and state are not compared.
struct ParseCase {
    const char* name;
    const char* head;
    bool valid;
    const char* code;
    const char* state;
};

class OAuthCallbackRequestTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(OAuthCallbackRequestTest, ReadsTheRequestLineAndTheTwoQueryValues) {
    const ParseCase& c = GetParam();
    const std::optional<OAuthCallbackRequest> request = OAuthCallbackRequest::parse(c.head);
    // A mismatch ends the test here, so the reads through request below happen only when it holds
    // a value.
    ASSERT_EQ(request.has_value(), c.valid);
    if (!c.valid) return;
    EXPECT_EQ(request->code, c.code);
    EXPECT_EQ(request->state, c.state);
}

// Percent escapes are decoded but a plus is not turned into a blank as in form data: "a+b%2Bc"
// gives "a+b+c", so a code that contains a plus survives. Missing keys give empty strings and
// still count as a valid head, while a full URL as the target, a raw blank in it or another
// protocol version gives no request at all.
INSTANTIATE_TEST_SUITE_P(
    Heads, OAuthCallbackRequestTest,
    ::testing::Values(
        ParseCase{"code_fully_decoded", "GET /?code=4%2F0Ab%20c&state=s1 HTTP/1.1\r\nHost: x", true, "4/0Ab c", "s1"},
        ParseCase{"plus_stays_plus", "GET /?code=a+b%2Bc&state=s1 HTTP/1.1", true, "a+b+c", "s1"},
        ParseCase{"any_path_and_fragment_cut", "POST /cb/x?state=s%5F1&code=k#frag HTTP/1.0", true, "k", "s_1"},
        ParseCase{"absent_values_are_empty", "GET /favicon.ico HTTP/1.1", true, "", ""},
        ParseCase{"first_of_repeated_keys", "GET /?code=one&code=two&state=s HTTP/1.1", true, "one", "s"},
        ParseCase{"absolute_target_refused", "GET http://127.0.0.1:20000/?code=a HTTP/1.1", false, "", ""},
        ParseCase{"other_protocol_refused", "GET /?code=a HTTP/2.0", false, "", ""},
        ParseCase{"blank_in_target_refused", "GET /?code=a b HTTP/1.1", false, "", ""},
        ParseCase{"header_without_colon_refused", "GET / HTTP/1.1\r\nnot a header", false, "", ""},
        ParseCase{"empty_method_refused", " / HTTP/1.1", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OAuthCallbackRequestReaderTest, WaitsForTheBlankLineAndRefusesHeadsOverTheLimit) {
    OAuthCallbackRequestReader pieces;
    EXPECT_EQ(pieces.feed("GET /?code=c&sta"), OAuthCallbackRequestReader::Status::incomplete);
    // The first piece broke off inside the key "state". This one stops a single byte short of the
    // blank line, so the reader has to keep its position across calls.
    EXPECT_EQ(pieces.feed("te=s HTTP/1.1\r\nHost: a\r\n\r"), OAuthCallbackRequestReader::Status::incomplete);
    // The last newline completes the head, and the bytes that follow it in the same piece do not
    // spoil the result.
    EXPECT_EQ(pieces.feed("\nbody"), OAuthCallbackRequestReader::Status::complete);
    EXPECT_EQ(pieces.request()->code, "c");

    OAuthCallbackRequestReader endless;
    // One filler line is 10 + 1000 + 2 = 1012 bytes and a well-formed header, so only the total
    // size can make the reader refuse it.
    const QByteArray filler = "X-Filler: " + QByteArray(1000, 'a') + "\r\n";
    EXPECT_EQ(endless.feed("GET / HTTP/1.1\r\n"), OAuthCallbackRequestReader::Status::incomplete);
    while (endless.status() == OAuthCallbackRequestReader::Status::incomplete) endless.feed(filler);
    // The loop above ends only because the reader gives up on a head that never finishes; without
    // a limit it would run on.
    EXPECT_EQ(endless.status(), OAuthCallbackRequestReader::Status::invalid);

    OAuthCallbackRequestReader atOnce;
    // This head does end properly, but 16 + 17 * 1012 + 2 = 17222 bytes are over the limit. A
    // blank line arriving in the same piece must not let it through.
    EXPECT_EQ(atOnce.feed("GET / HTTP/1.1\r\n" + filler.repeated(17) + "\r\n"), OAuthCallbackRequestReader::Status::invalid);
}

// One HTTP exchange with the listener, as a browser tab makes it.
struct Exchange {
    // Tells a closed port, where this stays false, from a connection that was accepted and then
    // dropped with an empty reply.
    bool connected = false;
    QByteArray reply;
};

class OAuthCallbackServerTest : public ::testing::Test {
protected:
    // The handlers given to the server write to codes and errors, which are declared after it and
    // so destroyed before it. Stopping here ends the flow while both still exist.
    void TearDown() override { (void)server.stop(); }

    // Waits for the start to finish and returns whether it succeeded. The handlers only record, so
    // a test can count decisions as well as see their values.
    bool start(std::string state = "state-1", base::Duration timeout = OAuthCallbackServer::kDefaultTimeout,
               bool allowStateRedirect = false) {
        return test::await(server.start(
            std::move(state), [this](const std::string& code) { codes.push_back(code); }, [this] { ++errors; },
            timeout, allowStateRedirect));
    }

    // Sends `request` whole and reads until the listener closes the connection.
    Exchange send(const QByteArray& request) const {
        Exchange exchange;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port.port());
        if (!socket.waitForConnected(5000)) return exchange;
        exchange.connected = true;
        socket.write(request);
        // The end of the reply is known by the close, not by a length. Reading on each pass
        // gathers the reply piece by piece.
        test::runUntil([&] {
            exchange.reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        // Picks up bytes that arrived between the last read and the check of the socket's state.
        exchange.reply += socket.readAll();
        return exchange;
    }
    // The target goes into the request line as it stands, so the caller must percent-encode it; a
    // raw blank would make the head malformed.
    Exchange get(const std::string& target) const {
        return send(QByteArray::fromStdString("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                              std::to_string(port.port()) + "\r\n\r\n"));
    }
    // "http://127.0.0.1:" and the test's port.
    std::string loopbackUri() const { return "http://127.0.0.1:" + std::to_string(port.port()); }
    // Binds the port for a moment; the probe gives it up again on return.
    bool portFree() const {
        QTcpServer probe;
        return probe.listen(QHostAddress(QHostAddress::LocalHost), port.port());
    }

    base::FakeClock clock;
    const test::HeldLoopbackPort port;
    // Built from clock and port, so both must stay declared above it; they are then also destroyed
    // after it.
    OAuthCallbackServer server{clock, port.port()};
    std::vector<std::string> codes;
    int errors = 0;
};

// At most one of code and error is set in a case. With neither, the request must leave the flow
// open.
struct CallbackCase {
    const char* name;
    const char* target;
    bool allowStateRedirect;
    // What decides: a code, the error handler, or nothing (the listener goes on).
    std::optional<std::string> code;
    bool error;
};

// The parameter interface is added alone because TestWithParam would bring in a second Test base
// beside the fixture's.
class OAuthCallbackServerCallbackTest : public OAuthCallbackServerTest,
                                        public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(OAuthCallbackServerCallbackTest, EveryRequestGetsThePageAndOnlyTheFlowsOwnStateDecides) {
    const CallbackCase& c = GetParam();
    ASSERT_TRUE(start("state-1", OAuthCallbackServer::kDefaultTimeout, c.allowStateRedirect));
    const Exchange exchange = get(c.target);
    ASSERT_TRUE(exchange.connected);
    EXPECT_TRUE(exchange.reply.startsWith("HTTP/1.1 200 OK\r\n")) << exchange.reply.toStdString();
    EXPECT_TRUE(exchange.reply.contains("\r\nContent-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(exchange.reply.endsWith(QByteArray("\r\n\r\n") + kPage));
    // The reply can reach the client before the handler has run, so a deciding case waits for the
    // handler. An ignored request has nothing to wait for and passes at once.
    ASSERT_TRUE(test::runUntil([&] { return !c.code && !c.error ? true : codes.size() + errors > 0; }));
    EXPECT_EQ(codes, c.code ? std::vector<std::string>{*c.code} : std::vector<std::string>{});
    EXPECT_EQ(errors, c.error ? 1 : 0);
    const bool decided = c.code || c.error;
    EXPECT_EQ(server.isListening(), !decided);
    EXPECT_EQ(portFree(), decided);
}

// The flow's state is "state-1" in each case, and "state-" shows that a partial match is not
// enough. In the suffix cases "%253A" decodes once to "%3A", so what is compared is "state-1"
// followed by "__redirect__" and a still encoded address; the flag alone makes the difference
// between a decision and an ignored request.
INSTANTIATE_TEST_SUITE_P(
    Requests, OAuthCallbackServerCallbackTest,
    ::testing::Values(
        CallbackCase{"right_state_and_code", "/?code=4%2F0Abc+d&state=state-1", false, "4/0Abc+d", false},
        CallbackCase{"any_path_with_the_right_state", "/done?state=state-1&code=k", false, "k", false},
        CallbackCase{"right_state_without_code", "/?state=state-1", false, std::nullopt, true},
        CallbackCase{"provider_error_with_the_right_state", "/?error=access_denied&state=state-1", false,
                     std::nullopt, true},
        CallbackCase{"another_state_is_ignored", "/?code=k&state=state-2", false, std::nullopt, false},
        CallbackCase{"no_state_is_ignored", "/?code=k", false, std::nullopt, false},
        CallbackCase{"a_prefix_of_the_state_is_ignored", "/?code=k&state=state-", false, std::nullopt, false},
        CallbackCase{"suffix_accepted_when_allowed", "/?code=k&state=state-1__redirect__http%253A%252F%252Fx", true,
                     "k", false},
        CallbackCase{"suffix_refused_otherwise", "/?code=k&state=state-1__redirect__http%253A%252F%252Fx", false,
                     std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OAuthCallbackServerTest, AStaleTabChangesNothingAndTheRealRedirectStillDecidesOnce) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(get("/?code=old&state=state-0").reply.endsWith(kPage));
    EXPECT_TRUE(server.isListening());
    EXPECT_TRUE(get("/?code=new&state=state-1").reply.endsWith(kPage));
    ASSERT_TRUE(test::runUntil([&] { return !codes.empty(); }));
    EXPECT_FALSE(get("/?code=again&state=state-1").connected) << "the listener closed after deciding";
    // Reaches the flow's deadline. A timer left running after the decision would raise errors to
    // 1.
    clock.advance(OAuthCallbackServer::kDefaultTimeout);
    EXPECT_EQ(codes, std::vector<std::string>{"new"});
    EXPECT_EQ(errors, 0);
}

TEST_F(OAuthCallbackServerTest, WithoutARequestTheTimeOutCallsTheErrorHandlerOnceAndClosesThePort) {
    ASSERT_TRUE(start("state-1", 60s));
    EXPECT_EQ(server.loopbackUri(), loopbackUri());
    // At 59,999 ms nothing may happen yet; the next millisecond reaches the limit exactly. The
    // handler runs inside advance, so no wait is needed before the checks.
    clock.advance(60s - 1ms);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(server.isListening());
    clock.advance(1ms);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(get("/?code=late&state=state-1").connected);
    clock.advance(10min);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(server.loopbackUri(), loopbackUri()) << "stopped, it still names the port";
}

TEST_F(OAuthCallbackServerTest, ASecondStartEndsTheFirstFlowSilently) {
    ASSERT_TRUE(start("state-1", 60s));
    std::vector<std::string> second;
    // The second flow takes the default time-out, which has to be longer than the 60 s advanced
    // below, or its own error handler would fail the test.
    ASSERT_TRUE(test::await(server.start(
        "state-2", [&](const std::string& code) { second.push_back(code); }, [] { ADD_FAILURE() << "no error"; })));
    EXPECT_TRUE(get("/?code=k1&state=state-1").reply.endsWith(kPage));
    // This is when the first flow would have timed out, so a timer that outlived the second start
    // would show in errors.
    clock.advance(60s);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(errors, 0);
    get("/?code=k2&state=state-2");
    ASSERT_TRUE(test::runUntil([&] { return !second.empty(); }));
    EXPECT_EQ(second, std::vector<std::string>{"k2"});
}

TEST_F(OAuthCallbackServerTest, APortAlreadyTakenFailsTheStart) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QHostAddress::LocalHost), port.port()));
    // The failure is reported through the result of start alone. Advancing the clock afterwards
    // shows that no time-out was left armed to call the error handler later.
    EXPECT_FALSE(start());
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.loopbackUri(), loopbackUri());
    clock.advance(OAuthCallbackServer::kDefaultTimeout);
    EXPECT_EQ(errors, 0);
}

TEST_F(OAuthCallbackServerTest, OversizedMalformedAndIdleConnectionsAreDroppedWithoutDeciding) {
    ASSERT_TRUE(start());
    QTcpSocket idle;
    idle.connectToHost(QHostAddress(QHostAddress::LocalHost), port.port());
    ASSERT_TRUE(idle.waitForConnected(5000));
    // The request line carries the right state and a code but the head is never finished, so it
    // must not decide the flow.
    idle.write("GET /?code=k&state=state-1 HTTP/1.1\r\n");
    // The two timers are the flow's time-out and this connection's idle limit. Moving the clock
    // before the second is armed would start the idle limit late, and the exact check below would
    // fail.
    ASSERT_TRUE(test::runUntil([&] { return clock.pendingTimers() >= 2; }));
    clock.advance(OAuthCallbackServer::kIdleLimit - 1ms);
    EXPECT_NE(idle.state(), QAbstractSocket::UnconnectedState);
    clock.advance(1ms);
    // The fake clock moves at once, but the close travels over a real socket and needs the run
    // loop to reach the client.
    ASSERT_TRUE(test::runUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));

    // Both this head and the malformed one carry the right state and a code, so a listener that
    // acted on either would show it in codes. They are closed without the page, unlike a
    // well-formed request with a wrong state.
    const Exchange oversized =
        send("GET /?code=k&state=state-1 HTTP/1.1\r\nX-Filler: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n");
    EXPECT_TRUE(oversized.connected);
    EXPECT_TRUE(oversized.reply.isEmpty());
    const Exchange malformed = send("GET /?code=k&state=state-1 SPDY/3\r\n\r\n");
    EXPECT_TRUE(malformed.reply.isEmpty());

    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(server.isListening());
}

}  // namespace
}  // namespace lumvale
