#include "app/network/_dio/lumvale/tolvar_interceptor.h"

#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using namespace service_test;

constexpr const char* kNetworkListPath = "/inc/m-lumvale/p/network/v1/list";
// The recording navigator's form for a route change: the action, the route, then the arguments as
// JSON, or "none" when there are none.
constexpr const char* kSignedOutRoute = R"(replace /loginPage {"loginOrigin":"forced_user_token_expired"})";

class TolvarInterceptorTest : public ServiceFixture {
protected:
    // A guest session the stand-in knows: a registered client and its token, stored.
    void startGuestSession() {
        // This costs one registration and one token request, and both are included in the counts
        // that tests check later.
        const auto token = test::await(app.guestSession.getNewToken());
        ASSERT_TRUE(token.successed()) << token.msg;
        holdGuestToken(token.data->at("token"));
    }

    BaseResponse<base::Json> send(TolvarCall call) { return test::await(app.client.send<base::Json>(std::move(call))); }
};

TEST_F(TolvarInterceptorTest, AnExpiredGuestTokenIsRenewedAndTheRequestRepeatedOnce) {
    startGuestSession();
    standin.plane().addNetwork({.networkId = "net-1", .networkName = "Lab"});
    // Joins the network, so the later list has one entry to return.
    test::await(app.sdwan.connectNetwork("net-1", "001"));
    // Copied now because the renewal replaces the stored token.
    const std::optional<std::string> expired = storage->auth().guestToken();
    standin.plane().expireGuestTokens();

    const auto joined = test::await(app.sdwan.getJoinedNetworks(std::nullopt, 3000));
    ASSERT_TRUE(joined.successed()) << joined.msg;
    ASSERT_EQ(joined.data->size(), 1u) << "the caller gets the repeat's envelope";

    const auto lists = standin.requestsTo(kNetworkListPath);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].header("token"), expired);
    const std::optional<std::string> renewed = storage->auth().guestToken();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, expired);
    EXPECT_EQ(lists[1].header("token"), renewed);
    // One request from setting up the session and one from the renewal.
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 2);
    EXPECT_EQ(requestCount(SdwanService::kRegistrationPath), 1) << "the client id is kept";

    // The response belongs to the repeat, so its extra data carries the retry mark and attempt
    // number 2.
    const base::Json& extra = joined.response->requestOptions.extra;
    EXPECT_EQ(extra[TolvarInterceptor::kTokenRefreshRetriedExtra], true);
    EXPECT_EQ(extra[LoganHttpRecorder::kAttemptKey], 2);
    // The caller asked for 3000, but the repeat does not inherit it and runs with the defaults.
    EXPECT_EQ(joined.response->requestOptions.timeouts.connect, base::Duration(10000)) << "default time-outs";
    EXPECT_EQ(loggedWith("*** HTTP Retry ***"), 1);
    EXPECT_EQ(loggedWith("attempt: 2"), 1);
    EXPECT_EQ(loggedWith(R"("diagnostic":"guestTokenRefreshing")"), 1);
    EXPECT_TRUE(toasts.events.empty());
    EXPECT_EQ(navigator.events.size(), 0u);
}

TEST_F(TolvarInterceptorTest, SimultaneousRejectionsEachRenewOnTheirOwn) {
    startGuestSession();
    standin.plane().expireGuestTokens();
    // Both calls start before either is awaited, so both go out with the expired token.
    auto first = app.sdwan.getJoinedNetworks(std::nullopt, 3000);
    auto second = app.sdwan.getJoinedNetworks(std::nullopt, 3000);
    EXPECT_TRUE(test::await(first).successed());
    EXPECT_TRUE(test::await(second).successed());
    // Renewals are not shared: one token for the session plus two renewals makes three, and two
    // calls sent twice each make the four list requests below.
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 3) << "the session's token and one renewal per request";
    EXPECT_EQ(requestCount(SdwanService::kRegistrationPath), 1);
    EXPECT_EQ(requestCount(kNetworkListPath), 4);
}

TEST_F(TolvarInterceptorTest, TheRepeatCarriesNoPerCallHeadersAndShowsNothing) {
    startGuestSession();
    const std::string code = standin.plane().addNetwork({.networkId = "net-2", .networkName = "Shop"});
    standin.plane().expireGuestTokens();
    // A loud call: its own overlay is shown and closed once, the repeat shows nothing.
    const auto result = send({.method = Method::POST,
                              .path = SdwanService::kAccessCodePath,
                              .data = {{"code", code}},
                              .headers = {{"X-Lumvale-Request-Id", "visit-1"}, {"X-Extra", "one"}}});
    ASSERT_TRUE(result.successed()) << result.msg;
    EXPECT_EQ(result.data->at("networkId"), "net-2");
    const auto visits = standin.requestsTo(SdwanService::kAccessCodePath);
    ASSERT_EQ(visits.size(), 2u);
    // The headers given with the call are on the first request only. The repeat keeps the body but
    // drops the request id and the extra header.
    EXPECT_EQ(visits[0].header("X-Lumvale-Request-Id"), "visit-1");
    EXPECT_FALSE(visits[1].header("X-Lumvale-Request-Id"));
    EXPECT_FALSE(visits[1].header("X-Extra"));
    EXPECT_EQ(visits[1].body, visits[0].body);
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"showLoading", "close"}));
}

TEST_F(TolvarInterceptorTest, ASecondRejectionOfTheRepeatEndsTheRenewal) {
    startGuestSession();
    // The scripted refusal answers the repeat as well, even though the renewal in between succeeds
    // and yields a good token.
    standin.script(kNetworkListPath, ScriptedReply{.code = -1002, .msg = "expired"});
    const auto result = send({.method = Method::GET, .path = kNetworkListPath, .showLoading = false});
    EXPECT_EQ(result.code, -1002);
    EXPECT_EQ(requestCount(kNetworkListPath), 2) << "one repetition only";
    // The call left error toasts on, so the empty list shows that a rejection dealt with by
    // renewal is silent even when the repeat fails.
    EXPECT_TRUE(toasts.events.empty()) << "handled: no token toast";
}

// Getting a guest token can itself require a registration, so renewing for a refused registration
// could lead back to the same path. The refusal goes straight to the caller, with the token toast.
TEST_F(TolvarInterceptorTest, BootstrapPathsAreNeverRenewed) {
    standin.script(SdwanService::kRegistrationPath, ScriptedReply{.code = -1002, .msg = "expired"});
    const auto result = send({.method = Method::POST,
                              .path = SdwanService::kRegistrationPath,
                              .data = SdwanService::registrationBody(app.deviceInfo, 0),
                              .headers = {{"X-Lumvale-Request-Id", "r"}},
                              .showLoading = false});
    EXPECT_EQ(result.code, -1002);
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 0);
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:Token Invalid"}));
}

TEST_F(TolvarInterceptorTest, AClockFailureOfTheRenewalBecomesTheAccessCodeResult) {
    holdGuestToken();
    // With a client id set, the renewal goes straight to the token request, which is scripted to
    // fail.
    app.guestSession.setClientId("client-1");
    standin.script(SdwanService::kAccessCodePath, ScriptedReply{.code = -1002, .msg = "expired"});
    standin.script(SdwanService::kGuestTokenPath, ScriptedReply{.code = 50000007, .msg = "bad time"});

    const auto visit = test::await(app.sdwan.visitBCode("ABCDEFGH"));
    // The visit was refused with -1002, yet its caller sees the renewal's code and message, so the
    // clock problem can be reported as the visit's result.
    EXPECT_EQ(visit.code, 50000007);
    EXPECT_EQ(visit.msg, "bad time");
    EXPECT_FALSE(visit.data);
    EXPECT_TRUE(toasts.events.empty()) << "the clock toast is held back for the visit";
    EXPECT_EQ(requestCount(SdwanService::kRegistrationPath), 0) << "a clock failure does not register again";
    EXPECT_EQ(storage->auth().guestToken(), std::nullopt) << "the rejected token is cleared";

    // Another guest request whose renewal fails the same way keeps its own envelope
    // and the clock toast shows.
    holdGuestToken();
    standin.script(kNetworkListPath, ScriptedReply{.code = -1002, .msg = "expired"});
    // Here the caller gets the original -1002, and the clock failure shows only as a toast.
    EXPECT_EQ(send({.method = Method::GET, .path = kNetworkListPath, .showLoading = false}).code, -1002);
    EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:error_invalidTimestampSyncSystemTime"}));
}

TEST_F(TolvarInterceptorTest, AnUnknownClientRegistersAgainBeforeTheFirstEnvelopeReturns) {
    startGuestSession();
    // Kept as a copy for comparison, since the session's id changes during the call.
    const std::string oldClient = app.guestSession.clientId();
    // With the client forgotten as well, the renewal's token request is refused too, and only a
    // new registration can help.
    standin.plane().forgetClients();
    standin.plane().expireGuestTokens();

    const auto result = send({.method = Method::GET, .path = kNetworkListPath, .showLoading = false});
    EXPECT_EQ(result.code, -1002);
    EXPECT_EQ(requestCount(kNetworkListPath), 1) << "no repetition without a token";
    // One registration from the setup and one from the recovery. There is no wait between the
    // call's end and this check, so the registration must be over before the caller gets its
    // envelope.
    EXPECT_EQ(requestCount(SdwanService::kRegistrationPath), 2);
    const std::string newClient = app.guestSession.clientId();
    EXPECT_FALSE(newClient.empty());
    EXPECT_NE(newClient, oldClient);
    // The new id has to be in storage as well as in the session, or a later start would use the
    // forgotten client again.
    EXPECT_EQ(storage->device().clientId(), newClient);
    EXPECT_TRUE(standin.plane().clientKeys().contains(newClient));
    EXPECT_TRUE(toasts.events.empty());
}

TEST_F(TolvarInterceptorTest, ARejectedUserTokenSignsOutOnceForSimultaneousCalls) {
    struct Case {
        const char* name;
        TolvarCall call;
        std::int64_t code;
    };
    // Two ways for a call to count as the user's: by its path, or by the mark on a guest path. The
    // code of the refusal differs between them, the handling does not.
    const Case cases[] = {
        {"account path", {.method = Method::GET, .path = "/cloud-basic/cloud/v2/user", .showLoading = false}, 10000002},
        {"user call on a guest path",
         {.method = Method::GET, .path = kNetworkListPath, .isUserLogin = true, .showLoading = false}, -1002},
    };
    for (const Case& c : cases) {
        signInUser();
        standin.plane().expireUserTokens();
        // A guest token is held only so that its clearing by the sign-out can be seen below.
        holdGuestToken();
        // The start has to be some other screen than sign-in, as a sign-out that is already there
        // shows nothing.
        navigator.route = kHomePageRoute;
        navigator.events.clear();
        toasts.events.clear();
        users.clears = 0;

        // Both calls are under way before either is awaited, so their rejections meet in the same
        // sign-out.
        auto first = app.client.send<base::Json>(c.call);
        auto second = app.client.send<base::Json>(c.call);
        EXPECT_EQ(test::await(first).code, c.code) << c.name;
        EXPECT_EQ(test::await(second).code, c.code) << c.name;

        // Clearing happens for each rejection, while the toast and the route change below happen
        // once for the two together.
        EXPECT_EQ(users.clears, 2) << c.name << ": every run clears the session";
        EXPECT_EQ(storage->auth().userToken(), std::nullopt) << c.name;
        EXPECT_EQ(storage->auth().guestToken(), std::nullopt) << c.name;
        EXPECT_EQ(toasts.events, (std::vector<std::string>{"failure:Token Invalid"})) << c.name;
        EXPECT_EQ(navigator.events, (std::vector<std::string>{kSignedOutRoute})) << c.name;
        // The count is not reset between cases, so zero covers the cases run so far.
        EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 0) << c.name << ": no renewal for a user";
    }

    // Already on the sign-in screen: the session is cleared, nothing is shown.
    signInUser("user-expired");
    navigator.events.clear();
    toasts.events.clear();
    test::await(app.cloud.getUserInfo());
    EXPECT_EQ(storage->auth().userToken(), std::nullopt);
    EXPECT_TRUE(toasts.events.empty());
    EXPECT_TRUE(navigator.events.empty());
}

TEST_F(TolvarInterceptorTest, SignInElsewhereShowsOneNoticeWhoseConfirmLeavesForSignIn) {
    standin.script("/cloud-basic/cloud/v2/user", ScriptedReply{.code = -1010, .msg = "elsewhere"});
    struct Case {
        const char* name;
        const char* route;
        bool buildContext;
        bool dialogShown;
        const char* navigation;
    };
    // The route decides where confirming leads: from the hub the sign-in page is pushed with an
    // origin, from elsewhere it replaces the routes without arguments. With no build context no
    // notice can be shown, and the replacement comes at once.
    const Case cases[] = {
        {"on the hub", kHomePageRoute, true, true, R"(push /loginPage {"loginOrigin":"forced_logout_drawer"})"},
        {"elsewhere", "/settingPage", true, true, "replace /loginPage none"},
        {"before the first screen", kHomePageRoute, false, false, "replace /loginPage none"},
    };
    for (const Case& c : cases) {
        signInUser();
        navigator.route = c.route;
        navigator.buildContext = c.buildContext;
        navigator.events.clear();
        // A new dialog per case starts with no messages and has not been closed yet, so the next
        // call really waits for its notice.
        dialog = RecordingDialog{};
        users.clears = 0;

        // Not awaited here, because the call does not end until the notice is confirmed.
        const auto first = app.cloud.getUserInfo();
        if (c.dialogShown) {
            ASSERT_TRUE(test::runUntil([&] { return !dialog.messages.empty(); })) << c.name;
            // A second rejection while the notice shows clears the session, shows nothing more.
            signInUser();
            const auto second = test::await(app.cloud.getUserInfo());
            EXPECT_EQ(second.code, -1010) << c.name;
            EXPECT_EQ(dialog.messages, (std::vector<std::string>{"Account Login Elsewhere"})) << c.name;
            EXPECT_FALSE(first.isCompleted()) << c.name << ": the call waits for the notice";
            EXPECT_TRUE(navigator.events.empty()) << c.name;
            dialog.pressConfirm();
        }
        const auto result = test::await(first);
        EXPECT_EQ(result.code, -1010) << c.name;
        // The navigation may come after the call's own end, so it is waited for rather than
        // checked at once.
        ASSERT_TRUE(test::runUntil([&] { return !navigator.events.empty(); })) << c.name;
        EXPECT_EQ(navigator.events, (std::vector<std::string>{c.navigation})) << c.name;
        EXPECT_EQ(storage->auth().userToken(), std::nullopt) << c.name;
        // Two clears where a second call was made during the notice, one where no notice appeared.
        EXPECT_EQ(users.clears, c.dialogShown ? 2 : 1) << c.name;
        EXPECT_TRUE(toasts.events.empty()) << c.name << ": handled, so no toast of its own";
    }
}

TEST_F(TolvarInterceptorTest, AFailingNavigationReleasesTheSignOutForTheNextRejection) {
    // Throws while `broken` is set and otherwise records as usual, so one navigator can fail first
    // and recover later.
    struct BrokenNavigator : RecordingNavigator {
        bool broken = true;
        base::Future<void> replaceAllRoutes(std::string to, std::optional<base::Json> arguments) override {
            if (broken) throw std::runtime_error("navigator broke");
            return RecordingNavigator::replaceAllRoutes(std::move(to), std::move(arguments));
        }
    } broken;
    // A second set of application objects over the same storage and recorders, differing only in
    // the navigator. The ports refer to that navigator, which is declared first and so outlives
    // them.
    ApplicationObjects withBroken{*storage, ShellPorts{toasts, dialog, broken, texts, users}, connectivityFacility,
                                  names, tunnelHost.host()};
    signInUser("user-expired");
    EXPECT_THROW(test::await(withBroken.cloud.getUserInfo()), std::runtime_error) << "the failure propagates";

    // The same objects are used again with a working navigator. If the failure had left the
    // sign-out marked as running, this rejection would be taken for a duplicate and lead nowhere.
    broken.broken = false;
    signInUser("user-expired");
    test::await(withBroken.cloud.getUserInfo());
    // The failed attempt threw before anything was recorded, so the single event comes from the
    // second sign-out.
    EXPECT_EQ(broken.events, (std::vector<std::string>{kSignedOutRoute}));
}

// Needs no fixture, since the functions under test are static and work on request options alone.
TEST(TolvarInterceptorPaths, UserRequestsAndRetryOptions) {
    struct Case {
        const char* path;
        bool userMark;
        bool user;
    };
    // Spaces around the path are ignored, a "/p" inside the query does not make a guest path, and
    // a full address is judged by its path alone. An empty path without the mark is not a user
    // request.
    const Case cases[] = {
        {"/inc/m-lumvale/p/network/v1/list", false, false},
        {"/inc/m-lumvale/p/network/v1/list", true, true},
        {" /cloud-basic/cloud/v2/user ", false, true},
        {"/inc/m-lumvale/device/v1/list?x=/p", false, true},
        {"https://api.example.test/sdwan/m-iprb/x", false, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        HttpRequestOptions request;
        request.path = c.path;
        request.extra = {{"lumvaleIsUserLogin", c.userMark}};
        EXPECT_EQ(TolvarInterceptor::isUserLoginRequest(request), c.user) << c.path;
    }
    EXPECT_FALSE(TolvarInterceptor::isUserLoginRequest(std::nullopt));

    HttpRequestOptions rejected;
    rejected.path = "/inc/m-lumvale/p/network/v1/list";
    rejected.headers.set("X-Lumvale-Request-Id", "r");
    rejected.extra = {{"lumvaleIsUserLogin", false}, {"lumvale.httpLog.started", 5}};
    const HttpCallOptions retry = TolvarInterceptor::tokenRefreshRetryOptionsFor(rejected);
    // An empty header set is what keeps the first request's id off the repeat.
    EXPECT_TRUE(retry.headers.fields().empty());
    EXPECT_FALSE(retry.method);
    // The entries already there are kept, the user mark among them, so the repeat is judged like
    // the first request. The retry mark and the attempt number are added.
    EXPECT_EQ(retry.extra, base::Json::parse(R"({"lumvaleIsUserLogin": false, "lumvale.httpLog.started": 5,
        "tolvarTokenRefreshRetried": true, "lumvale.httpLog.attempt": 2})"));
    // Building the retry options leaves the rejected request itself unmarked.
    EXPECT_FALSE(TolvarInterceptor::hasRetriedTokenRefresh(rejected));
    // With the extra data of the repeat the check turns true, and that mark is what limits the
    // renewal to one repetition.
    rejected.extra = retry.extra;
    EXPECT_TRUE(TolvarInterceptor::hasRetriedTokenRefresh(rejected));
}

}  // namespace
