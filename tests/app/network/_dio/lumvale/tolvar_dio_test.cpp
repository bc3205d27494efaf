#include "app/network/ox_tolvar.h"

#include "app/network/_dio/lumvale/control_plane_headers.h"
#include "app/tool/region_tool.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using namespace control_plane_test;
using namespace std::chrono_literals;

class TolvarDioTest : public ControlPlaneFixture {
protected:
    // Sends `call` and returns its envelope (payload untyped).
    BaseResponse<base::Json> send(TolvarCall call) { return test::await(client.send<base::Json>(std::move(call))); }

    // Gives the most recent request, so it has to be called after the send it is meant to check.
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    const RecordedRequest& lastRequest() {
        EXPECT_FALSE(standin.requests().empty());
        return standin.requests().back();
    }
};

TEST_F(TolvarDioTest, TokenHeaderFollowsTheUserMarkAndThePath) {
    struct Case {
        const char* path;
        bool isUserLogin;
        const char* token;
    };
    // The first two rows share a path and differ only in the mark: without it the guest token goes
    // out, with it the user token. The other rows leave the mark off and still get the user token,
    // so there the path decides.
    const Case cases[] = {
        {"/inc/m-lumvale/p/network/v1/list", false, kGuestToken},
        {"/inc/m-lumvale/p/network/v1/list", true, kUserToken},
        {"/inc/m-lumvale/device/v1/list", false, kUserToken},
        {"/cloud-basic/cloud/v2/user", false, kUserToken},
        {"/cloud-api/cloud/user/info", false, kUserToken},
        {"/sdwan/mobile/user/x", false, kUserToken},
        {"/sdwan/m-iprb/x", false, kUserToken},
    };
    for (const Case& c : cases) {
        standin.script(c.path, ScriptedReply{});
        const auto envelope = send({.method = Method::GET, .path = c.path, .isUserLogin = c.isUserLogin});
        EXPECT_TRUE(envelope.successed()) << c.path << ": " << envelope.msg;
        const RecordedRequest& seen = lastRequest();
        EXPECT_EQ(seen.header("token"), c.token) << c.path;
        ASSERT_TRUE(envelope.response);
        // The mark travels in the request's extra data, where code that sees only the request
        // options can still read it.
        EXPECT_EQ(envelope.response->requestOptions.extra[TolvarDio::kIsUserLoginExtra], c.isUserLogin) << c.path;
    }
}

TEST_F(TolvarDioTest, HeadersAreExactlyTokenAndSignatureWithAnEmptyTokenWhenNoneIsStored) {
    base::ScopedFakeClock clock;
    // Moves the clock off its start so the signature must follow the current time: 1767225600000
    // ms plus 1234 ms is 1767225601234 ms, or 1767225601234000 in microseconds.
    clock->advance(1234ms);
    tokens.user.reset();
    standin.script("/cloud-basic/cloud/v2/user", ScriptedReply{});
    const auto envelope = send({.method = Method::GET, .path = "/cloud-basic/cloud/v2/user"});
    EXPECT_EQ(envelope.code, 10000002) << "the stand-in refuses the missing token";

    const RecordedRequest& seen = lastRequest();
    std::vector<std::string> names;
    for (const auto& [name, value] : seen.headers) names.push_back(name);
    // The whole list is compared, names and order alike, so a header added by the HTTP layer fails
    // the test as surely as a missing one.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "token", "Signature", "Connection"}));
    EXPECT_EQ(seen.header("token"), "");
    // A missing header turns into an empty string here and fails the length check instead of
    // reading an empty optional.
    const std::string signature = seen.header("Signature").value_or("");
    EXPECT_EQ(signature.size(), 88u);
    // The header holds encrypted text, so the time can be compared only after decrypting it.
    const auto plain = signatureKey()->decrypt(QByteArray::fromStdString(signature));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, "1767225601234000") << "the current time in microseconds, 16 digits";

    // Without a guest token the header is there and empty too.
    tokens.guest.reset();
    // The envelope is ignored on purpose, as only the header of the recorded request matters.
    send({.method = Method::GET, .path = "/inc/m-lumvale/p/network/v1/list"});
    EXPECT_EQ(lastRequest().header("token"), "");
}

TEST_F(TolvarDioTest, JsonAndFormBodiesCarryTheirContentTypes) {
    standin.script("/cloud-basic/cloud/v2/auth/login", ScriptedReply{.info = "user-token-2"});
    const base::Json body = {{"name", "a b"}, {"password", "p&w"}};

    // The same body is sent twice, first as a form and then with the default, which is JSON.
    const auto form = send({.method = Method::POST, .path = "/cloud-basic/cloud/v2/auth/login", .data = body,
                            .isJson = false});
    EXPECT_TRUE(form.successed()) << form.msg;
    EXPECT_EQ(lastRequest().contentType, "application/x-www-form-urlencoded");
    // The space becomes %20, not a plus sign, and the ampersand inside the password becomes %26,
    // so it cannot be taken for the start of another field.
    EXPECT_EQ(lastRequest().body, "name=a%20b&password=p%26w");

    const auto json = send({.method = Method::POST, .path = "/cloud-basic/cloud/v2/auth/login", .data = body});
    EXPECT_TRUE(json.successed()) << json.msg;
    EXPECT_EQ(lastRequest().contentType, "application/json");
    // Parsed before comparing, so spacing and key order in the sent text do not matter.
    EXPECT_EQ(base::Json::parse(lastRequest().body.toStdString()), body);
    EXPECT_EQ(json.data, base::Json("user-token-2"));
}

TEST_F(TolvarDioTest, EmailPathsGetTheWebOriginAndTheClientId) {
    const std::string origin = DeploymentSettings::current().releaseWebOrigin;
    standin.script("/cloud-api/cloud/user/email", ScriptedReply{});
    // The caller passes an Origin of its own to show that the configured web origin replaces it.
    send({.method = Method::POST,
          .path = "/cloud-api/cloud/user/email",
          .data = {{"email", "a@b.test"}},
          .headers = {{"Origin", "https://caller.invalid"}},
          .isJson = false});
    EXPECT_EQ(lastRequest().header("Referer"), origin);
    EXPECT_EQ(lastRequest().header("Origin"), origin);
    // The client id is added behind the caller's fields, in the form body.
    EXPECT_EQ(lastRequest().body, "email=a%40b.test&clientId=oxVexDesktop");

    standin.script("/cloud-api/cloud/user/send", ScriptedReply{});
    // This call has query parameters and no body, and its client id is expected in the query
    // instead.
    send({.method = Method::POST, .path = "/cloud-api/cloud/user/send", .queryParameters = base::Json{{"email", "x"}}});
    EXPECT_EQ(lastRequest().queryValue("clientId"), "oxVexDesktop");
    EXPECT_EQ(lastRequest().header("Origin"), origin);

    // Other paths pass unchanged.
    standin.script("/cloud-api/cloud/user/other", ScriptedReply{});
    send({.method = Method::POST, .path = "/cloud-api/cloud/user/other", .data = {{"email", "x"}}});
    EXPECT_FALSE(lastRequest().header("Origin"));
    // Compared as raw text, so an added client id would show up here.
    EXPECT_EQ(lastRequest().body, R"({"email":"x"})");
}

// The second call repeats the first without its header. A header left over in the client would let
// that call succeed, so its refusal proves the point a second time.
TEST_F(TolvarDioTest, PerCallHeadersDoNotReachTheNextCall) {
    const std::string path = "/inc/m-lumvale/p/client/v1/token";
    standin.script(path, ScriptedReply{.info = {{"token", "g2"}}});
    const auto first = send({.method = Method::POST, .path = path, .headers = {{"X-Lumvale-Request-Id", "r-1"}}});
    EXPECT_TRUE(first.successed()) << first.msg;
    EXPECT_EQ(lastRequest().header("X-Lumvale-Request-Id"), "r-1");

    const auto second = send({.method = Method::POST, .path = path});
    EXPECT_FALSE(lastRequest().header("X-Lumvale-Request-Id"));
    EXPECT_EQ(second.msg, "status code:400") << "the control plane insists on the request id";
}

TEST_F(TolvarDioTest, NonSuccessStatusIsATransportFailureWithCodeZero) {
    // The body carries code 0, which would otherwise mean success. With status 500 the call must
    // fail all the same, so code 0 alone does not tell a caller that a call went well.
    standin.script("/inc/m-lumvale/p/x", ScriptedReply{.code = 0, .httpStatus = 500});
    const auto envelope = send({.path = "/inc/m-lumvale/p/x"});
    EXPECT_FALSE(envelope.successed());
    EXPECT_EQ(envelope.code, 0);
    EXPECT_EQ(envelope.msg, "status code:500");
    ASSERT_TRUE(envelope.response);
    EXPECT_EQ(envelope.response->statusCode, 500);
    ASSERT_TRUE(envelope.error);
    EXPECT_EQ(envelope.error->kind(), HttpErrorKind::badResponse);
}

TEST_F(TolvarDioTest, HtmlPageIsUnreadable) {
    standin.script("/inc/m-lumvale/p/x", ScriptedReply{.rawBody = "<!doctype html><html><body>gateway</body></html>",
                                                       .contentType = "text/html"});
    const auto envelope = send({.path = "/inc/m-lumvale/p/x"});
    // The page cannot be read as an envelope, so the code is set on the client's side.
    EXPECT_EQ(envelope.code, -999);
    EXPECT_FALSE(envelope.successed());
    ASSERT_TRUE(envelope.response);
    // The response is present but has -200 in place of the status that came over the wire, so
    // `statusCode` is not always an HTTP status.
    EXPECT_EQ(envelope.response->statusCode, -200);
    EXPECT_FALSE(envelope.data);

    // JSON sent as plain text is still read.
    standin.script("/inc/m-lumvale/p/y", ScriptedReply{.rawBody = R"({"code":0,"msg":"","info":1})",
                                                       .contentType = "text/plain"});
    EXPECT_TRUE(send({.path = "/inc/m-lumvale/p/y"}).successed());
}

TEST_F(TolvarDioTest, OfflineSendsNothingButStillCompletes) {
    // Bluetooth and "other" do not count as a network, not even together.
    connectivity.results = {ConnectivityResult::bluetooth, ConnectivityResult::other};
    const auto envelope = send({.path = "/inc/m-lumvale/p/x"});
    EXPECT_EQ(envelope.msg, "Please check your network");
    EXPECT_FALSE(envelope.successed());
    ASSERT_TRUE(envelope.error);
    EXPECT_EQ(envelope.error->kind(), HttpErrorKind::connectionError);
    EXPECT_EQ(envelope.error->errorText(), "Please check your network");
    // Goes further than an empty request list: not even a connection was opened.
    EXPECT_EQ(standin.connectionCount(QHostAddress(QHostAddress::LocalHost), port), 0);
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"close"})) << "no overlay shown, but it is closed";

    // A connectivity query that fails counts as online.
    connectivity.fails = true;
    standin.script("/inc/m-lumvale/p/x", ScriptedReply{});
    EXPECT_TRUE(send({.path = "/inc/m-lumvale/p/x"}).successed());
    // One query for each of the two sends, so the answer is not kept from one call to the next.
    EXPECT_EQ(connectivity.queries, 2);
}

TEST_F(TolvarDioTest, OverlayAndToastFollowTheCallsFlags) {
    standin.script("/cloud-basic/cloud/v2/user/check", ScriptedReply{.code = -2011, .msg = "bad code"});
    const auto shown = send({.method = Method::POST, .path = "/cloud-basic/cloud/v2/user/check", .data = {{"code", "1"}}});
    EXPECT_EQ(shown.code, -2011);
    EXPECT_EQ(shown.msg, "bad code");
    // The toast's text follows from code -2011, while the envelope keeps the server's own "bad
    // code". The overlay is closed before the toast appears.
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"showLoading", "close", "failure:2FA code error"}));

    toasts.events.clear();
    send({.method = Method::POST, .path = "/cloud-basic/cloud/v2/user/check", .showError = false});
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"showLoading", "close"}));

    toasts.events.clear();
    send({.method = Method::POST, .path = "/cloud-basic/cloud/v2/user/check", .showLoading = false});
    // With the overlay turned off there is no "close" either, unlike in the offline case.
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:2FA code error"}));
}

TEST_F(TolvarDioTest, TransportFailuresBecomeTheirMessages) {
    base::ScopedFakeClock clock;
    standin.script("/inc/m-lumvale/p/stall", ScriptedReply{.stall = true});
    HttpCancelToken token;
    auto timedOut = client.send<base::Json>({.path = "/inc/m-lumvale/p/stall", .timeoutMs = 3000});
    auto cancelled = client.send<base::Json>({.path = "/inc/m-lumvale/p/stall", .cancelToken = token});
    // Both requests must have arrived before the cancel and the time jump. Otherwise the calls
    // could end while still connecting, with other messages.
    ASSERT_TRUE(test::runUntil([&] { return standin.requests().size() == 2; }));
    token.cancel();
    // Exactly the first call's time-out of 3000 ms. The second call was cancelled before the clock
    // moved, so time cannot be what ends it.
    clock->advance(3000ms);
    EXPECT_EQ(test::await(timedOut).msg, "Receive Timeout");
    EXPECT_EQ(test::await(cancelled).msg, "Cancel Required");

    // The certificate comes from the same test authority as the fixture's, so the name is the only
    // thing wrong with it.
    ControlPlaneStandin elsewhere(sharedTestAuthority(), {.hostNames = {"elsewhere.invalid"}});
    DeploymentSettings settings = DeploymentSettings::current();
    // The host is replaced for the default main region only, at the index that region has in the
    // settings.
    settings.regions[tolvarRegionIndex(TolvarRegionTool::defautMainRegion())].host =
        "localhost:" + std::to_string(elsewhere.listen());
    DeploymentSettings::install(settings);
    // A certificate for another name fails the connection race like any other
    // error: the race's socket error names the host and the TLS failure.
    const auto mismatch = send({.path = "/inc/m-lumvale/p/x"});
    ASSERT_TRUE(mismatch.error);
    EXPECT_EQ(mismatch.error->kind(), HttpErrorKind::connectionError);
    const std::string cause = mismatch.error->errorText();
    EXPECT_NE(cause.find("Unable to connect to control plane localhost through DNS or cached addresses: "),
              std::string::npos)
        << cause;
    EXPECT_NE(cause.find("host name"), std::string::npos) << cause;
    // The connection fails before any request is sent over it, so no header or token reaches the
    // wrong host.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(TolvarDioTest, AnotherFailureEscapesAfterTheCompletionRan) {
    // Makes the overlay call throw an error that is not an HTTP error, so it is not turned into an
    // envelope.
    toasts.failShowLoading = true;
    auto pending = client.send<base::Json>({.path = "/inc/m-lumvale/p/x"});
    pending.onComplete([](const auto&) {});
    // Only runs the loop until the future is done. The exception comes out of `result()` on the
    // next line, where it is expected.
    test::runUntilComplete(pending);
    EXPECT_THROW(pending.result(), std::runtime_error);
    // "close" is recorded although showing the overlay failed, so the completion step runs on this
    // way out too.
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"showLoading", "close"}));
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(TolvarDioTest, TypedPayloadsThatDoNotFitAreUnreadable) {
    // The reply is a success holding an object where the caller's type wants a list. The server's
    // message is kept, but the code becomes -999.
    standin.script("/inc/m-lumvale/p/network/v1/list", ScriptedReply{.msg = "ok", .info = {{"not", "a list"}}});
    const auto wrong =
        test::await(client.send<std::vector<NetworkConnectInfoM>>({.path = "/inc/m-lumvale/p/network/v1/list"}));
    EXPECT_EQ(wrong.code, -999);
    EXPECT_EQ(wrong.msg, "ok");
    EXPECT_FALSE(wrong.data);

    standin.script("/inc/m-lumvale/p/network/v1/list",
                   ScriptedReply{.info = base::Json::array({{{"networkId", "n1"}, {"networkName", "Home"}}})});
    const auto list =
        test::await(client.send<std::vector<NetworkConnectInfoM>>({.path = "/inc/m-lumvale/p/network/v1/list"}));
    // Fatal on failure, because the lines below dereference the payload.
    ASSERT_TRUE(list.successed()) << list.msg;
    ASSERT_EQ(list.data->size(), 1u);
    EXPECT_EQ(list.data->at(0).networkName, "Home");
}

}  // namespace
