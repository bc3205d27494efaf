#include "app/network/_dio/logan/logan_interceptor.h"
#include "app/network/_dio/base/lifetime_guard_interceptor.h"

#include "app/network/_dio/logan/logan_http_recorder.h"

#include "app/network/_dio/lumvale/tolvar_dio.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/_dio/base/standin_http_client.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

// A bare HTTP client with the log interceptor, against the control-plane stand-in.
class LoganInterceptorTest : public ::testing::Test, protected test::StandinHttpClient {
protected:
    // The base class has already set the client's URL, time-outs and content type, and the
    // recorder member exists by the time this body runs.
    LoganInterceptorTest() { LoganInterceptor::addTo(client, recorder); }

    LoganHttpRecorder recorder;

    // Runs the request to its end, whatever its outcome.
    void finish(const base::Future<HttpResponse>& pending) {
        // The result is not read here, since reading it would rethrow the error of a failed
        // request. Tests look at the log records instead.
        pending.onComplete([](const auto&) {});
        test::runUntilComplete(pending);
    }

    static HttpCallOptions post() {
        HttpCallOptions call;
        call.method = "post";
        return call;
    }

    logan_test::LoganCapture capture;
};

TEST_F(LoganInterceptorTest, AJsonPostWritesItsRequestAndResponseBlocksAndIsSentUnchanged) {
    base::ScopedFakeClock clock;
    standin.script("/cloud-basic/cloud/v2/auth/login",
                   ScriptedReply{.code = 0, .msg = "ok", .info = "user-token", .delay = 250ms});
    const auto pending = client.request("/cloud-basic/cloud/v2/auth/login",
                                        {{"email", "a@b.c"}, {"password", "pw"}}, {{"lang", "en"}}, std::nullopt,
                                        post());
    // The clock may move only after the request has arrived. Its start time is taken by then, so
    // the 250 ms count in full and the response block reads durationMs: 250.
    ASSERT_TRUE(test::runUntil([&] { return standin.requests().size() == 1; }));
    clock->advance(250ms);
    finish(pending);

    // The password goes out in clear to the server while the log shows it redacted, so masking
    // must work on a copy and never on the data being sent.
    ASSERT_EQ(standin.requests()[0].body, R"({"email":"a@b.c","password":"pw"})") << "sent as composed";
    ASSERT_EQ(capture.records.size(), 2u);
    const std::string& request = capture.records[0].message;
    EXPECT_TRUE(request.starts_with(
        "*** HTTP Request ***\ninterface: /cloud-basic/cloud/v2/auth/login\nmethod: POST\nbody:\n{"))
        << request;
    EXPECT_NE(request.find(R"("password":"<redacted>")"), std::string::npos) << request;
    EXPECT_EQ(request.find("lang"), std::string::npos) << "the query stays out";
    EXPECT_EQ(capture.records[1].message,
              "*** HTTP Response ***\ninterface: /cloud-basic/cloud/v2/auth/login\nmethod: POST\nstatusCode: 200\n"
              "durationMs: 250\nbody:\n"
              R"({"code":0,"msg":"ok","info":"<redacted>"})");
}

TEST_F(LoganInterceptorTest, ARawByteBodyIsWrittenAsItsSize) {
    // 0xff never occurs in UTF-8, so these bytes cannot pass as text; the log gives their size
    // while the server receives all 1024 unchanged.
    const base::Json bytes = base::Json::binary(std::vector<std::uint8_t>(1024, 0xff));
    standin.script("/upload", ScriptedReply{});
    HttpCallOptions call = post();
    // Replaces the client's default of application/json for this call.
    call.contentType = "application/octet-stream";
    finish(client.request("/upload", bytes, base::Json::object(), std::nullopt, call));

    ASSERT_EQ(standin.requests().size(), 1u);
    EXPECT_EQ(standin.requests()[0].body, QByteArray(1024, '\xff'));
    ASSERT_FALSE(capture.records.empty());
    EXPECT_EQ(capture.records[0].message, "*** HTTP Request ***\ninterface: /upload\nmethod: POST\nbody:\n<binary 1024 bytes>");
}

// One way for a request to fail. The end field says what the test does once the request is under
// way: move the clock, cancel the token, or nothing because the failure comes by itself. The reply
// is empty where the listen mode alone causes the failure. Only the tail of the block is compared,
// so a case names just the lines it cares about.
struct FailureCase {
    const char* name;
    ListenMode mode;
    std::optional<ScriptedReply> reply;
    enum class End { timeOut, cancel, byItself } end;
    const char* expectedTail;
    std::int64_t maxReplyBytes = kDefaultMaxReplyBytes;
};

// A client's own reply limit, as the picture cache sets one: a body of that
// size puts the whole reply, with its head, past it.
constexpr std::int64_t kSmallReplyLimit = 64 * 1024;

// The fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LoganInterceptorFailures : public LoganInterceptorTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure is written with its own error type; a time-out and a cancel are
// told apart by the client's own timers.
TEST_P(LoganInterceptorFailures, WriteAnErrorBlockWithTheErrorType) {
    const FailureCase& c = GetParam();
    base::ScopedFakeClock clock;
    if (c.mode != ListenMode::serve) {
        // Any mode but serve gets a second listener on a free port, and the client is pointed at
        // it before the request is made.
        client.options.baseUrl = "https://localhost:" + std::to_string(standin.listen(QHostAddress(QHostAddress::LocalHost), 0, c.mode));
    }
    if (c.reply) standin.script("/x", *c.reply);
    client.options.maxReplyBytes = c.maxReplyBytes;
    HttpCancelToken token;
    const auto pending = client.request("/x", nullptr, base::Json::object(), token);
    // The connect, send and receive limits are all kLimit. Moving the clock before the request has
    // arrived could end an earlier phase and log another error type than receiveTimeout.
    if (c.mode == ListenMode::serve) {
        ASSERT_TRUE(test::runUntil([&] { return standin.requests().size() == 1; }));
    }
    if (c.end == FailureCase::End::cancel) token.cancel();
    // Moves exactly the limit, which the block then shows as durationMs: 10000. A cancelled
    // request sees no clock movement and shows 0.
    if (c.end == FailureCase::End::timeOut) clock->advance(kLimit);
    finish(pending);

    // The request block comes first and the error block second; a failure writes no response
    // block.
    ASSERT_EQ(capture.records.size(), 2u);
    const std::string& block = capture.records[1].message;
    EXPECT_TRUE(block.starts_with("*** HTTP Error ***\ninterface: /x\nmethod: GET\n")) << block;
    EXPECT_TRUE(block.ends_with(c.expectedTail)) << block;
    EXPECT_TRUE(capture.records[1].critical);
}

// The server error is the case whose tail holds a status and a body, as a full reply came back.
// The tail for the malformed reply leaves the duration unchecked.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LoganInterceptorFailures,
    ::testing::Values(
        FailureCase{"serverError", ListenMode::serve, ScriptedReply{.code = 9, .msg = "boom", .httpStatus = 500},
                    FailureCase::End::byItself,
                    "statusCode: 500\ndurationMs: 0\nerrorType: badResponse\nbody:\n"
                    R"({"code":9,"msg":"boom","info":null})"},
        FailureCase{"receiveTimeout", ListenMode::serve, ScriptedReply{.stall = true}, FailureCase::End::timeOut,
                    "durationMs: 10000\nerrorType: receiveTimeout"},
        FailureCase{"cancel", ListenMode::serve, ScriptedReply{.stall = true}, FailureCase::End::cancel,
                    "durationMs: 0\nerrorType: cancel"},
        FailureCase{"parseFailure", ListenMode::malformedReply, std::nullopt, FailureCase::End::byItself,
                    "errorType: parseError"},
        FailureCase{"replyTooLarge", ListenMode::serve, ScriptedReply{.rawBody = QByteArray(kSmallReplyLimit, 'x')},
                    FailureCase::End::byItself, "durationMs: 0\nerrorType: replyTooLarge", kSmallReplyLimit}),
    [](const auto& info) { return std::string(info.param.name); });

// The hub polls its network summary: the request is written once, each response
// only when it differs from the previous one; other requests are always written.
TEST_F(LoganInterceptorTest, APollIsWrittenOnlyWhenItsResultChanges) {
    const std::string poll = "/inc/m-lumvale/p/network/v1/simpleInfo";
    // Scripts the reply for a path, sends one request and waits for its end, so the polls never
    // overlap and each has a definite predecessor to be compared with.
    const auto ask = [&](const std::string& path, base::Json reply, int status = 200) {
        standin.script(path, ScriptedReply{.info = std::move(reply), .httpStatus = status});
        finish(client.request(path, nullptr, {{"networkId", "n1"}}));
    };
    // Of the six polls, four results are written: the first A, then B, then A again, because only
    // the previous result counts, and then the 500, whose info is the same but whose status
    // differs. The second A and the second 500 repeat their predecessor and are left out.
    ask(poll, "A");
    ask(poll, "A");
    ask(poll, "B");
    ask(poll, "A");
    ask(poll, "A", 500);
    ask(poll, "A", 500);
    // A path that is not polled is logged in full both times, although the two replies are equal.
    ask("/inc/m-lumvale/p/network/v1/list", "A");
    ask("/inc/m-lumvale/p/network/v1/list", "A");
    // Leaving a poll out of the log must not keep it from being sent: six polls and two list
    // requests reach the server.
    EXPECT_EQ(standin.requests().size(), 8u);

    std::vector<std::string> heads;
    for (const auto& message : capture.messages()) {
        // Shortens each block to its title and interface. Where the body has an info field, the
        // three characters after the 7 of "info": are added, which is the quoted letter.
        const auto end = message.find("\nmethod:");
        std::string head = message.substr(0, end);
        const auto info = message.find("\"info\":");
        if (info != std::string::npos) head += " " + message.substr(info + 7, 3);
        heads.push_back(head);
    }
    const std::string p = "\ninterface: " + poll;
    const std::string list = "\ninterface: /inc/m-lumvale/p/network/v1/list";
    EXPECT_EQ(heads, (std::vector<std::string>{
                         "*** HTTP Request ***" + p,
                         "*** HTTP Response ***" + p + " \"A\"",
                         "*** HTTP Response ***" + p + " \"B\"",
                         "*** HTTP Response ***" + p + " \"A\"",
                         "*** HTTP Error ***" + p + " \"A\"",
                         "*** HTTP Request ***" + list,
                         "*** HTTP Response ***" + list + " \"A\"",
                         "*** HTTP Request ***" + list,
                         "*** HTTP Response ***" + list + " \"A\"",
                     }));
}

TEST(LoganInterceptorAddTo, InstallsOneInterceptorFirst) {
    HttpClient client;
    // An interceptor that is already there shows that addTo() inserts at the front instead of
    // appending.
    client.interceptors.push_back(std::make_shared<HttpInterceptor>());
    LoganHttpRecorder recorder;
    LoganInterceptor::addTo(client, recorder);
    // The second call must change nothing: the chain holds two interceptors afterwards, not three.
    LoganInterceptor::addTo(client, recorder);
    ASSERT_EQ(client.interceptors.size(), 2u);
    EXPECT_NE(dynamic_cast<LoganInterceptor*>(client.interceptors[0].get()), nullptr);

    // The parts are declared in the order they depend on each other: routing needs the storage and
    // the names, and the context needs them all before the control-plane client can be built.
    control_plane_test::StoredTokens tokens;
    const auto storage = storage_test::memoryAppStorage();
    HeadlessShell shell;
    test::UnknownNames names;
    test::ApiRouting routing{storage->network(), names};
    const ControlPlaneContext context{tokens, *storage, nullptr, shell.ports(), routing.known, routing.bypass, recorder};
    TolvarDio controlPlane(context);
    const auto& chain = controlPlane.dio().interceptors;
    // In the full client the lifetime guard stands before the log, so the log is second here and
    // not first as in the bare client above.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_NE(dynamic_cast<LifetimeGuardInterceptor*>(chain[0].get()), nullptr)
        << "a call whose owner went reaches no other interceptor";
    EXPECT_NE(dynamic_cast<LoganInterceptor*>(chain[1].get()), nullptr) << "the log sees a request before the rest";
}

}  // namespace
