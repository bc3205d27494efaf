// Control-plane work cut short by the owner's teardown: whatever the work was
// waiting for when the owner's objects went, it ends as cancelled and touches
// nothing of them (the sanitizer reports any touch) nor the shell.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

using namespace service_test;
using namespace std::chrono_literals;

constexpr const char* kListPath = "/inc/m-lumvale/p/network/v1/list";
constexpr const char* kUserInfoPath = "/cloud-basic/cloud/v2/user";
constexpr const char* kConnectPath = "/inc/m-lumvale/p/network/v1/connect";
// Holds a reply until the fake time moves on.
constexpr base::Duration kHeld{1000};

// Awaits the typed call and copies only its envelope base, so calls with different payload types
// fit the one future type that `Moment::start` returns. The future is taken by value, which keeps
// it alive in the coroutine frame across the suspension.
template <class T>
base::Future<ResponseEnvelope> envelopeOf(base::Future<BaseResponse<T>> call) {
    const BaseResponse<T> response = co_await call;
    co_return static_cast<const ResponseEnvelope&>(response);
}

class ControlPlaneTeardownTest;

// One row of the table. The test calls the steps in the order arrange, start, reached, teardown,
// release, check. `arrange`, `release` and `check` may be null, as the test looks before calling
// them; `start` and `reached` are called unconditionally and have to be set.
struct Moment {
    const char* name;
    std::function<void(ControlPlaneTeardownTest&)> arrange;
    std::function<base::Future<ResponseEnvelope>(ControlPlaneTeardownTest&)> start;
    // The work waits where the owner's teardown is to find it.
    std::function<bool(ControlPlaneTeardownTest&)> reached;
    // What lets the work go on after the teardown, beyond the fake time.
    std::function<void(ControlPlaneTeardownTest&)> release;
    // What must not have happened after the teardown.
    std::function<void(ControlPlaneTeardownTest&)> check;
};

class ControlPlaneTeardownTest : public ServiceFixture, public testing::WithParamInterface<Moment> {
public:
    ControlPlaneTeardownTest() {
        // A stalled connection never leads to any address off this machine.
        DeploymentSettings settings = DeploymentSettings::current();
        // The regions are edited in a local copy, so the change counts only once that copy is
        // installed on the next line.
        for (ApiRegionSettings& region : settings.regions) region.fallbackIp.clear();
        DeploymentSettings::install(std::move(settings));
    }

    // Everything the shell was asked to do, in one list.
    std::vector<std::string> shellEvents() const {
        std::vector<std::string> events = toasts.events;
        events.insert(events.end(), navigator.events.begin(), navigator.events.end());
        events.insert(events.end(), dialog.messages.begin(), dialog.messages.end());
        // The clear count joins the list as text, so one more clear after the teardown makes the
        // two snapshots differ just as a new toast or route would.
        events.push_back("user clears: " + std::to_string(users.clears));
        return events;
    }
    // Points the API host at a listener that takes the connection and never starts TLS.
    void connectToAMuteListener() {
        // Port 0 lets the system choose a free port. The chosen one is kept because `reached`
        // later counts the connections made to it.
        mutePort = standin.listen(QHostAddress(QHostAddress::LocalHost), 0, ListenMode::silentBeforeTls);
        DeploymentSettings settings = DeploymentSettings::current();
        // Each region gets the mute host, so the case does not depend on which region is the
        // current one.
        for (ApiRegionSettings& region : settings.regions) region.host = "localhost:" + std::to_string(mutePort);
        DeploymentSettings::install(std::move(settings));
    }
    // The delay overrides whatever `reply` carried. The path still counts as asked while its reply
    // is held, which is what the `reached` conditions rely on.
    void holdReplies(const std::string& path, ScriptedReply reply = {}) {
        reply.delay = kHeld;
        standin.script(path, std::move(reply));
    }
    bool asked(const std::string& path) const { return requestCount(path) > 0; }

    using ServiceFixture::app;
    using ServiceFixture::desktop;
    using ServiceFixture::deviceFacts;
    using ServiceFixture::dialog;
    using ServiceFixture::holdGuestToken;
    using ServiceFixture::requestCount;
    using ServiceFixture::signInUser;
    using ServiceFixture::standin;
    using ServiceFixture::storage;

    // As a member of the derived class it is built after the base fixture and destroyed before it.
    base::ScopedFakeClock clock;
    quint16 mutePort = 0;
    // Stands in for device facts that are slow to arrive: the case hands out its future and
    // completes it only in `release`.
    base::Completer<DesktopPlatformInfo> heldFacts;
};

// Runs one moment: bring the work to its waiting point, remove the owner, let the work go on, then
// look at how it ended and what it left behind.
TEST_P(ControlPlaneTeardownTest, EndsCancelledTouchingNothingOfTheOwner) {
    const Moment& moment = GetParam();
    if (moment.arrange) moment.arrange(*this);
    const base::Future<ResponseEnvelope> work = moment.start(*this);
    ASSERT_TRUE(test::runUntil([&] { return moment.reached(*this); }));
    // Work that had already ended would leave the teardown nothing to interrupt. Where `reached`
    // simply returns true, this line alone shows that the work is still waiting.
    ASSERT_FALSE(work.isCompleted());

    // Taken before the teardown because reaching the moment may itself leave events, such as the
    // message of the sign-in notice. Only later additions count as a touch.
    const std::vector<std::string> eventsAtTeardown = shellEvents();
    tearDownOwner();
    // Has to follow the teardown: released earlier, the work would go on with its owner still
    // there.
    if (moment.release) moment.release(*this);
    const ResponseEnvelope ended = test::settleAdvancing(*clock, work);

    // Fatal on failure, since the next line dereferences the error.
    ASSERT_TRUE(ended.error) << ended.msg;
    EXPECT_EQ(ended.error->kind(), HttpErrorKind::cancel) << ended.error->what();
    EXPECT_FALSE(ended.successed());
    EXPECT_EQ(shellEvents(), eventsAtTeardown) << "the shell goes with the owner";
    if (moment.check) moment.check(*this);
}

base::Future<ResponseEnvelope> listNetworks(ControlPlaneTeardownTest& t) {
    return envelopeOf(t.app.client.send<base::Json>({.method = Method::GET, .path = kListPath}));
}

const Moment kMoments[] = {
    {"AtThePreCheck", [](ControlPlaneTeardownTest& t) { t.holdGuestToken(); }, listNetworks,
     [](ControlPlaneTeardownTest&) { return true; }, nullptr,
     [](ControlPlaneTeardownTest& t) { EXPECT_FALSE(t.asked(kListPath)) << "nothing is sent for a gone owner"; }},
    {"WhileConnecting",
     [](ControlPlaneTeardownTest& t) {
         t.holdGuestToken();
         t.connectToAMuteListener();
     },
     listNetworks,
     [](ControlPlaneTeardownTest& t) {
         // An accepted connection is the only sign available here, as the listener never gets as
         // far as a request.
         return t.standin.connectionCount(QHostAddress(QHostAddress::LocalHost), t.mutePort) > 0;
     },
     nullptr, nullptr},
    {"WhileTheReplyIsHeld",
     [](ControlPlaneTeardownTest& t) {
         t.holdGuestToken();
         t.holdReplies(kListPath);
     },
     listNetworks, [](ControlPlaneTeardownTest& t) { return t.asked(kListPath); }, nullptr, nullptr},
    {"WhileTheSignInElsewhereNoticeShows",
     [](ControlPlaneTeardownTest& t) {
         t.signInUser();
         // This reply has no delay, so the work is not waiting for the network but for the notice
         // to be closed, which `release` does.
         t.standin.script(kUserInfoPath, ScriptedReply{.code = -1010, .msg = "elsewhere"});
     },
     [](ControlPlaneTeardownTest& t) { return envelopeOf(t.app.cloud.getUserInfo()); },
     [](ControlPlaneTeardownTest& t) { return !t.dialog.messages.empty(); },
     [](ControlPlaneTeardownTest& t) { t.dialog.closed.complete(); }, nullptr},
    {"WhileAConnectWaitsForTheDeviceFacts",
     [](ControlPlaneTeardownTest& t) {
         t.holdGuestToken();
         // The future stays pending, so the connect call stops before its own request. The lambda
         // refers to the fixture, which is still there when the owner's objects are gone.
         t.deviceFacts = [&t] { return t.heldFacts.future(); };
     },
     [](ControlPlaneTeardownTest& t) { return envelopeOf(t.app.sdwan.connectNetwork("net-7", "001")); },
     [](ControlPlaneTeardownTest&) { return true; },
     [](ControlPlaneTeardownTest& t) { t.heldFacts.complete(t.desktop); },
     [](ControlPlaneTeardownTest& t) { EXPECT_FALSE(t.asked(kConnectPath)); }},
    // The guest session's own calls.
    {"WhileTheGuestSessionRegisters", [](ControlPlaneTeardownTest& t) { t.holdReplies(SdwanService::kRegistrationPath); },
     [](ControlPlaneTeardownTest& t) { return envelopeOf(t.app.guestSession.getNewToken()); },
     [](ControlPlaneTeardownTest& t) { return t.asked(SdwanService::kRegistrationPath); }, nullptr,
     [](ControlPlaneTeardownTest& t) {
         EXPECT_EQ(t.storage->device().clientId(), std::nullopt) << "no client id kept for a gone owner";
         EXPECT_FALSE(t.asked(SdwanService::kGuestTokenPath));
     }},
    {"WhileTheGuestSessionFetchesItsToken",
     [](ControlPlaneTeardownTest& t) {
         // With a client id already set, the session goes for its token instead of registering
         // first.
         t.app.guestSession.setClientId("client-9");
         // The held reply is a failure with a code of its own. The work still has to end as
         // cancelled, not with that code.
         t.holdReplies(SdwanService::kGuestTokenPath,
                       ScriptedReply{.code = SdwanService::kInvalidTimestampCode, .msg = "clock"});
     },
     [](ControlPlaneTeardownTest& t) { return envelopeOf(t.app.guestSession.getNewToken()); },
     [](ControlPlaneTeardownTest& t) { return t.asked(SdwanService::kGuestTokenPath); }, nullptr, nullptr},
    {"WhileAVisitWaitsForItsGuestToken",
     [](ControlPlaneTeardownTest& t) {
         // No guest token is held here, so the visit must fetch one before it can send the access
         // code.
         t.holdReplies(SdwanService::kGuestTokenPath, ScriptedReply{.info = {{"token", "guest-token-2"}}});
     },
     [](ControlPlaneTeardownTest& t) { return envelopeOf(t.app.sdwan.visitBCode("ABCDEFGH")); },
     [](ControlPlaneTeardownTest& t) { return t.asked(SdwanService::kGuestTokenPath); }, nullptr,
     [](ControlPlaneTeardownTest& t) {
         EXPECT_EQ(t.storage->auth().guestToken(), std::nullopt) << "no token kept for a gone owner";
         EXPECT_FALSE(t.asked(SdwanService::kAccessCodePath));
     }},
    {"WhileACallRenewsItsGuestToken",
     [](ControlPlaneTeardownTest& t) {
         t.holdGuestToken("stale-token");
         t.holdReplies(SdwanService::kGuestTokenPath, ScriptedReply{.info = {{"token", "guest-token-2"}}});
     },
     listNetworks, [](ControlPlaneTeardownTest& t) { return t.asked(SdwanService::kGuestTokenPath); }, nullptr,
     [](ControlPlaneTeardownTest& t) {
         // The stale token was stored at the start, so an empty store shows both that the refused
         // token was cleared and that the new one was not written.
         EXPECT_EQ(t.storage->auth().guestToken(), std::nullopt) << "no token kept for a gone owner";
         // The one request is the refused first attempt.
         EXPECT_EQ(t.requestCount(kListPath), 1) << "no repeat for a gone owner";
     }},
};

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Moments, ControlPlaneTeardownTest, testing::ValuesIn(kMoments),
                         [](const testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

}  // namespace
