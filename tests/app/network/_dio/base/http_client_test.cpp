#include "app/network/_dio/base/http_client.h"

#include "base/async/fake_clock.h"
#include "standins/connect_proxy/connect_proxy_standin.h"
#include "tests/app/network/_dio/base/standin_http_client.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/run_loop.h"


#include <gtest/gtest.h>

#include <functional>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test, protected test::StandinHttpClient {
protected:
    // The error a request fails with (the test fails if it succeeds).
    HttpError failureOf(const base::Future<HttpResponse>& pending) {
        pending.onComplete([](const auto&) {});  // observed, also when it failed at once
        // The result is read only once the future has completed; result() then throws the stored
        // error.
        test::runUntilComplete(pending);
        try {
            pending.result();
        } catch (const HttpError& e) {
            return e;
        }
        ADD_FAILURE() << "request succeeded";
        // Reached only after the failure has been recorded; it gives the caller a value so that
        // the test can go on.
        return HttpError(HttpErrorKind::unknown, {});
    }
};

TEST_F(HttpClientTest, SendsTheRequestAsComposedAndDecodesTheJsonReply) {
    standin.script("/echo", ScriptedReply{.code = 0, .msg = "ok", .info = {{"n", 1}}});
    HttpCallOptions call;
    call.method = "POST";
    call.headers.set("X-Call", "1");
    call.extra = {{"mark", true}};
    // A header of the client itself, while X-Call belongs to this one call; both must arrive in
    // the same request.
    client.options.headers.set("token", "base");

    const HttpResponse response =
        test::await(client.request("/echo", base::Json{{"k", "v"}}, base::Json{{"q", "a b"}}, std::nullopt, call));

    ASSERT_EQ(standin.requests().size(), 1u);
    const RecordedRequest& seen = standin.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/echo");
    // Checks the decoded value: the blank in "a b" has to survive the encoding of the query.
    EXPECT_EQ(seen.queryValue("q"), "a b");
    EXPECT_EQ(seen.header("token"), "base");
    EXPECT_EQ(seen.header("X-Call"), "1");
    EXPECT_EQ(seen.header("Host"), "localhost:" + std::to_string(port));
    EXPECT_EQ(seen.contentType, "application/json");
    // Compares the raw text, so the body must be compact JSON without added blanks.
    EXPECT_EQ(seen.body, R"({"k":"v"})");

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.data, (base::Json{{"code", 0}, {"msg", "ok"}, {"info", {{"n", 1}}}}));
    // The extra values stay on the client's side and come back with the response's request
    // options.
    EXPECT_EQ(response.requestOptions.extra, (base::Json{{"mark", true}}));
    EXPECT_EQ(response.requestOptions.path, "/echo");
}

TEST_F(HttpClientTest, ReplyOutsideTwoHundredsIsABadResponseCarryingTheResponse) {
    standin.script("/fail", ScriptedReply{.code = 7, .httpStatus = 500});
    // The 500 status decides the error. The body is decoded all the same, so the caller can still
    // read the code 7 from the response.
    const HttpError error = failureOf(client.request("/fail"));
    EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
    ASSERT_TRUE(error.response().has_value());
    EXPECT_EQ(error.response()->statusCode, 500);
    EXPECT_EQ(error.response()->data["code"], 7);
}

// A text/html body is handed over as a string and is not parsed as JSON.
TEST_F(HttpClientTest, TextBodiesStayText) {
    standin.script("/page", ScriptedReply{.rawBody = "<html>hi</html>", .contentType = "text/html"});
    EXPECT_EQ(test::await(client.request("/page")).data, "<html>hi</html>");
}

// Each failure of the transport has its own kind; a cancel is never a time-out.
struct FailureCase {
    const char* name;
    // Where the server goes quiet: before the TLS handshake, after it, or not at all when it
    // serves normally.
    ListenMode mode;
    bool stall;
    std::size_t bodyBytes;
    HttpErrorKind expected;
};

class HttpClientFailures : public HttpClientTest, public ::testing::WithParamInterface<FailureCase> {};

// Brings the request to the stage under test, stops one millisecond before the limit, then either
// lets the limit pass or cancels. The four rows share these steps and differ in the kind of error
// they expect.
TEST_P(HttpClientFailures, EachTimeOutAndTheCancelAreTold) {
    const FailureCase& c = GetParam();
    base::ScopedFakeClock clock;
    if (c.mode != ListenMode::serve) {
        // A second listener with the silent mode; the base URL is moved to it, so the request
        // never reaches the normal one.
        const quint16 silent = standin.listen(QHostAddress(QHostAddress::LocalHost), 0, c.mode);
        client.options.baseUrl = "https://localhost:" + std::to_string(silent);
    }
    standin.script("/slow", ScriptedReply{.stall = c.stall});
    HttpCancelToken token;
    HttpCallOptions call;
    call.method = "POST";
    // A body of 16 << 20 bytes, 16777216 in all, cannot be sent in full to a server that does not
    // read, which holds the request in its sending stage.
    const base::Json body = std::string(c.bodyBytes, 'x');
    const auto pending = client.request("/slow", body, base::Json::object(), token, call);

    // Waits for real progress on the sockets before the fake clock moves. Advancing sooner could
    // fire the timer of an earlier stage and give another kind of error.
    switch (c.expected) {
        case HttpErrorKind::connectionTimeout:
            ASSERT_TRUE(test::runUntil([&] { return standin.silentConnectionsWithData() == 1; }));
            break;
        case HttpErrorKind::sendTimeout:
            ASSERT_TRUE(test::runUntil([&] { return standin.silentConnectionsWithData() == 1; }));
            break;
        default:
            ASSERT_TRUE(test::runUntil([&] { return standin.requests().size() == 1; }));
    }
    clock->advance(kLimit - 1ms);
    EXPECT_FALSE(pending.isCompleted()) << "no limit may be shorter than its setting";
    if (c.expected == HttpErrorKind::cancel) {
        // Happens one millisecond before the receive limit, on a request that would otherwise time
        // out, so the kind must come from the cancel.
        token.cancel("user left");
    } else {
        clock->advance(1ms);
    }
    const HttpError error = failureOf(pending);
    EXPECT_EQ(error.kind(), c.expected) << error.what();
    // A timer left behind would fire later for a request that has already ended.
    EXPECT_EQ(clock->pendingTimers(), 0u) << "a finished request leaves no timer";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HttpClientFailures,
    ::testing::Values(FailureCase{"connect", ListenMode::silentBeforeTls, false, 0, HttpErrorKind::connectionTimeout},
                      // More than the loopback buffers take while the server never reads.
                      FailureCase{"send", ListenMode::silentAfterTls, false, 16 << 20, HttpErrorKind::sendTimeout},
                      FailureCase{"receive", ListenMode::serve, true, 0, HttpErrorKind::receiveTimeout},
                      FailureCase{"cancel", ListenMode::serve, true, 0, HttpErrorKind::cancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, ACertificateForAnotherHostIsATransportError) {
    // The certificate comes from the shared test authority but names elsewhere.invalid, so the
    // mismatch with localhost is what must fail.
    ControlPlaneStandin other(sharedTestAuthority(), {.hostNames = {"elsewhere.invalid"}, .checkRequests = false});
    client.options.baseUrl = "https://localhost:" + std::to_string(other.listen());
    const HttpError error = failureOf(client.request("/x"));
    EXPECT_EQ(error.kind(), HttpErrorKind::badCertificate);
    EXPECT_NE(std::string(error.message().value_or("")).find("host name"), std::string::npos) << error.what();
    // The check has to take place before the request is written: the wrong server must not see any
    // of it.
    EXPECT_TRUE(other.requests().empty());
}

// A refused connection is reported at once under its own kind, unlike the silent server above,
// which ends in connectionTimeout.
TEST_F(HttpClientTest, RefusedConnectionIsAConnectionError) {
    const test::HeldLoopbackPort closed;
    client.options.baseUrl = "https://localhost:" + std::to_string(closed.port());
    EXPECT_EQ(failureOf(client.request("/x")).kind(), HttpErrorKind::connectionError);
}

TEST_F(HttpClientTest, ACancelledTokenSendsNothing) {
    HttpCancelToken token;
    token.cancel();
    EXPECT_EQ(failureOf(client.request("/x", nullptr, base::Json::object(), token)).kind(), HttpErrorKind::cancel);
    // Counts connections, not requests: a token cancelled beforehand must stop the client before
    // it opens a socket.
    EXPECT_EQ(standin.connectionCount(QHostAddress(QHostAddress::LocalHost), port), 0);
}

// Records each hook in order; optionally decides at one of them.
class Recorder : public HttpInterceptor {
public:
    // Keeps a reference to the log, so several recorders can write into one list in call order;
    // the list must outlive them.
    Recorder(std::string name, std::vector<std::string>& log) : _name(std::move(name)), _log(log) {}
    // Optional action for the request hook. Left empty, the hook only records its name and returns
    // without using the handler, and the chain goes on.
    std::function<void(HttpRequestOptions&, HttpInterceptorHandler&)> request;
    std::function<void(HttpResponse&, HttpInterceptorHandler&)> response;

    void onRequest(HttpRequestOptions& o, HttpInterceptorHandler& h) override {
        _log.push_back(_name + ".request");
        if (request) request(o, h);
    }
    void onResponse(HttpResponse& r, HttpInterceptorHandler& h) override {
        _log.push_back(_name + ".response");
        if (response) response(r, h);
    }
    // Only records. Seeing no ".error" entry in the log is part of what the tests check.
    void onError(HttpError&, HttpInterceptorHandler&) override { _log.push_back(_name + ".error"); }

private:
    std::string _name;
    std::vector<std::string>& _log;
};

TEST_F(HttpClientTest, InterceptorsRunInOrderAndMayChangeOrEndTheRequest) {
    standin.script("/a", ScriptedReply{});
    std::vector<std::string> log;
    auto first = std::make_shared<Recorder>("first", log);
    auto second = std::make_shared<Recorder>("second", log);
    first->request = [](HttpRequestOptions& o, HttpInterceptorHandler&) { o.headers.set("X-Added", "yes"); };
    first->response = [](HttpResponse& r, HttpInterceptorHandler&) { r.data = "replaced"; };
    client.interceptors = {first, second};

    const HttpResponse response = test::await(client.request("/a"));
    // Responses pass through in the same order as requests, first before second, not in reverse.
    EXPECT_EQ(log, (std::vector<std::string>{"first.request", "second.request", "first.response", "second.response"}));
    EXPECT_EQ(response.data, "replaced");
    EXPECT_EQ(standin.requests().at(0).header("X-Added"), "yes");

    // A rejection ends the request before anything is sent; later interceptors do not run.
    log.clear();
    // Replaces the action on the recorder already installed, so the client's interceptor list
    // stays as it was.
    first->request = [](HttpRequestOptions& o, HttpInterceptorHandler& h) {
        h.reject(HttpError::fromText(HttpErrorKind::unknown, o, "refused"));
    };
    const HttpError error = failureOf(client.request("/a"));
    EXPECT_EQ(error.errorText(), "refused");
    // Only the rejecting hook appears: neither the second recorder nor any error hook is called.
    // The request count stays at 1, left from the call before.
    EXPECT_EQ(log, (std::vector<std::string>{"first.request"}));
    EXPECT_EQ(standin.requests().size(), 1u);

    // A failure thrown inside a hook becomes an error of kind unknown.
    first->request = [](HttpRequestOptions&, HttpInterceptorHandler&) { throw std::runtime_error("hook broke"); };
    // The runtime_error must not escape to the caller as it is; failureOf catches nothing but
    // HttpError.
    EXPECT_EQ(failureOf(client.request("/a")).kind(), HttpErrorKind::unknown);
}

TEST_F(HttpClientTest, TheProxyRuleTunnelsThroughTheProxyWithTlsToTheOrigin) {
    standin.script("/via", ScriptedReply{.info = "tunnelled"});
    ConnectProxyStandin proxy;
    const quint16 proxyPort = proxy.listen();
    // Chooses by path, so one client sends /via through the proxy and /direct straight to the
    // origin.
    client.httpClientAdapter->findProxy = [&](const QUrl& uri) {
        return uri.path() == "/via" ? "PROXY 127.0.0.1:" + std::to_string(proxyPort) : std::string("DIRECT");
    };
    EXPECT_EQ(test::await(client.request("/via")).data["info"], "tunnelled");
    standin.script("/direct", ScriptedReply{});
    test::await(client.request("/direct"));
    // A single CONNECT line, although two requests were made. It names only the origin's host and
    // port; the path travels inside the tunnel.
    EXPECT_EQ(proxy.requestLines(), (std::vector<std::string>{"CONNECT localhost:" + std::to_string(port) + " HTTP/1.1"}));
    EXPECT_EQ(standin.requests().size(), 2u);

    // A rule that is neither DIRECT nor PROXY fails the request; the client does not fall back to
    // a direct connection.
    client.httpClientAdapter->findProxy = [](const QUrl&) { return std::string("SOCKS 1.2.3.4:1"); };
    EXPECT_EQ(failureOf(client.request("/via")).kind(), HttpErrorKind::unknown);
}

TEST_F(HttpClientTest, AReplacedConnectionFactoryOpensTheSocket) {
    standin.script("/f", ScriptedReply{});
    std::vector<QUrl> asked;
    client.httpClientAdapter->connectionFactory = [&](const QUrl& uri, const std::optional<ProxyTarget>& proxy) {
        asked.push_back(uri);
        EXPECT_FALSE(proxy.has_value());
        // Dials the loopback address but passes on the host of the URL, localhost, so the
        // connection target and the requested name can differ.
        return connectTls("127.0.0.1", portOf(uri), uri.host());
    };
    test::await(client.request("/f"));
    // One request asks the factory exactly once, and with the request's own URL.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].host(), "localhost");
}

}  // namespace
