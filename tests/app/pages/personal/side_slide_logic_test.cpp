// The side drawer's controller and its registry on the fake clock, with the real
// navigator and in-memory stores, and the two cloud requests answered by the test: what
// the drawer shows at once and 360 ms later, the -1002 sign-out, the device pages'
// totals against late count replies, the sign-in link, the About badge, the avatar
// letter, a drawer closed before its loads and the refresh after an account deletion.
#include "app/controller/user_controller.h"
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "app/pages/personal/side_slide/side_slide_registry.h"
#include "app/routes/app_router.h"
#include "app/storage/lifecycle/app_storage.h"
#include "base/async/fake_clock.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace lumvale {
namespace {

using Response = CloudService::Response;

// An answer that went through: HTTP 200 with data, and the reply's code left at its default.
Response success(base::Json info) {
    Response reply;
    reply.response = HttpResponse{.statusCode = 200};
    reply.data = std::move(info);
    return reply;
}

// A refusal by the service still arrives as HTTP 200; what marks it is the code in the reply.
Response refused(std::int64_t code) {
    Response reply;
    reply.response = HttpResponse{.statusCode = 200};
    reply.code = code;
    return reply;
}

// The records differ in the name alone, so a changed display name shows which reply was taken in.
base::Json userRecord(const std::string& name) {
    return base::Json{{"id", 7}, {"username", name}, {"email", "a@b.example"}};
}

// Requests the test answers, in the order they were made.
struct PendingReplies {
    std::deque<base::Completer<Response>> waiting;
    // Counts requests ever made and does not go down when one is answered, so a value of 2 means
    // two requests even if none is waiting.
    int made = 0;

    base::Future<Response> next() {
        ++made;
        waiting.emplace_back();
        return waiting.back().future();
    }
    // Answers the oldest request. It leaves the queue before it completes, so a request made while
    // the answer is being handled joins the queue normally and cannot be confused with this one.
    void answer(Response reply) {
        ASSERT_FALSE(waiting.empty());
        base::Completer<Response> first = waiting.front();
        waiting.pop_front();
        first.complete(std::move(reply));
    }
    // Ends every request still open, so that nothing is left suspended.
    void settle() {
        while (!waiting.empty()) answer(refused(1));
    }
};

// Drives the registry and its drawers by hand: time moves only through advance(), and a cloud
// request stays open until the test answers it. The registry holds pointers to the users and the
// storage, so it is declared after them and destroyed first.
class SideSlideLogicTest : public ::testing::Test {
protected:
    ~SideSlideLogicTest() override {
        // Open requests are settled before the flush, because completing one wakes a wait that the
        // flush then has to run. Both happen while the registry, users and storage still exist.
        userInfo.settle();
        counts.settle();
        clock.flush();
    }

    // Writes to the storage alone; `users` does not learn of it until a test calls
    // restoreCachedUserInfo(). A total of 0 is stored as a real value, while std::nullopt stores
    // none.
    void signIn(std::optional<std::int64_t> storedTotal = std::nullopt) {
        ASSERT_TRUE(test::runUntilComplete(storage->auth().saveUserToken("user-token")));
        ASSERT_TRUE(test::runUntilComplete(storage->auth().saveUserInfo(User::fromJson(userRecord("bob")))));
        if (storedTotal) { ASSERT_TRUE(test::runUntilComplete(storage->network().saveBoundDevicesTotal(storedTotal))); }
    }

    // A drawer as its page makes it: made, then shown.
    std::unique_ptr<SideSlideLogic> openDrawer() {
        auto logic = std::make_unique<SideSlideLogic>(registry, router);
        logic->pageShown();
        // The caller owns the drawer, and destroying it also takes it out of the registry.
        return logic;
    }

    // Fires what is due and runs what that wakes.
    void advance(int ms) { clock.advance(base::Duration(ms)); }

    // Reads the store and not the drawer, so a test can tell a total that was saved from one that
    // is merely shown.
    std::optional<std::int64_t> storedTotal() const { return storage->network().boundDevicesTotal(); }

    logan_test::LoganCapture log;
    base::FakeClock clock;
    std::shared_ptr<AppStorage> storage = storage_test::memoryAppStorage();
    UserController users{&storage->auth()};
    PendingReplies userInfo;
    PendingReplies counts;
    bool updateOffered = false;
    int manifestChecks = 0;
    AppNavigator navigator;
    // No controller factories are given: these tests look at the name of the opened route and
    // build no page behind it.
    AppRouter router{navigator, {}, [] { return 640.0; }};
    SideSlideRegistry registry{
        SideSlideRegistry::Services{.users = &users, .storage = storage.get(), .clock = clock},
        SideSlideOperations{
            .getUserInfo = [this] { return userInfo.next(); },
            .getBingdDevieceCount = [this] { return counts.next(); },
            .updateStatusChecker = [this] {
                // The answer is ready at once and takes `updateOffered` as it stands at the call,
                // so a test has to set the flag before it opens the drawer.
                ++manifestChecks;
                return base::Future<bool>::value(updateOffered);
            },
        }};
};

// 1000 ms is well past the 360 ms delay, so the zero counts mean that the requests were never
// made, not that they were still to come.
TEST_F(SideSlideLogicTest, SignedOutShowsTheDefaultsAndAsksOnlyForTheManifest) {
    router.push(QStringLiteral("/homePage"));
    auto drawer = openDrawer();
    advance(1000);
    EXPECT_FALSE(drawer->loggedIn());
    EXPECT_EQ(drawer->avatarLetter(), QString());
    EXPECT_EQ(drawer->devicesTotal(), 0);
    EXPECT_EQ(userInfo.made, 0);
    EXPECT_EQ(counts.made, 0);
    EXPECT_EQ(manifestChecks, 1);
    EXPECT_EQ(registry.registered(), drawer.get());
}

// Follows one drawer from cached to fresh values: "bob" and 3 come from the store, then the two
// requests go out together and their answers arrive separately, giving 5 and "carol".
TEST_F(SideSlideLogicTest, StoredTotalShowsAtOnceAndTheCountReplaces360msLater) {
    signIn(3);
    users.restoreCachedUserInfo();
    auto drawer = openDrawer();
    EXPECT_TRUE(drawer->loggedIn());
    EXPECT_EQ(drawer->displayName(), QStringLiteral("bob"));
    EXPECT_EQ(drawer->devicesTotal(), 3);
    advance(359);
    // One millisecond short of the delay neither request may have gone out; the next advance(1)
    // reaches 360 and releases both.
    EXPECT_EQ(userInfo.made + counts.made, 0);
    advance(1);
    EXPECT_EQ(userInfo.made, 1);
    ASSERT_EQ(counts.made, 1);
    counts.answer(success(5));
    ASSERT_TRUE(test::runUntil([&] { return drawer->devicesTotal() == 5; }));
    // The new total must reach the store as well, since the next drawer starts from it.
    EXPECT_TRUE(test::runUntil([&] { return storedTotal() == 5; }));
    userInfo.answer(success(userRecord("carol")));
    EXPECT_TRUE(test::runUntil([&] { return drawer->displayName() == QStringLiteral("carol"); }));
}

// A stored total and the route that the device card should open for it.
struct DeviceTargetCase {
    const char* name;
    std::int64_t total;
    const char* route;
};

class DeviceCardTarget : public SideSlideLogicTest, public ::testing::WithParamInterface<DeviceTargetCase> {};

TEST_P(DeviceCardTarget, OpensBindingForNoDeviceElseTheList) {
    signIn(GetParam().total);
    auto drawer = openDrawer();
    // The clock has not moved, so no count has been asked for and the stored total alone decides:
    // 0 opens the binding page, 2 the list. SignInLink passes false and is led to the login page
    // instead.
    drawer->handleDeviceClick(true);
    EXPECT_TRUE(test::runUntil([&] { return navigator.currentName() == QString::fromLatin1(GetParam().route); }));
}

INSTANTIATE_TEST_SUITE_P(Totals, DeviceCardTarget,
                         ::testing::Values(DeviceTargetCase{"None", 0, "/bindingCodePage"},
                                           DeviceTargetCase{"Two", 2, "/deviceListPage"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal comes on the user info request, yet it must clear everything tied to the account:
// the drawer's state, the stored total, the token and the user. The count request is left open on
// purpose and is settled by the fixture.
TEST_F(SideSlideLogicTest, InvalidUserTokenSignsOutLocallyAndForgetsTheTotal) {
    signIn(3);
    users.restoreCachedUserInfo();
    auto drawer = openDrawer();
    advance(360);
    userInfo.answer(refused(kUserTokenInvalidCode));
    ASSERT_TRUE(test::runUntil([&] { return !drawer->loggedIn() && drawer->devicesTotal() == 0; }));
    EXPECT_TRUE(test::runUntil([&] { return !storedTotal().has_value(); }));
    EXPECT_FALSE(storage->auth().userToken().has_value());
    EXPECT_FALSE(users.user().has_value());
}

// A total reported while a count is on its way is newer than that count. Here 2 is set after the
// request went out, so the 7 that arrives later must be dropped.
TEST_F(SideSlideLogicTest, KnownTotalWinsOverALateCountAndIsKeptWithoutADrawer) {
    auto drawer = openDrawer();
    // This refresh asks straight away, without the 360 ms delay, so the request can be checked on
    // the next line.
    const base::Future<void> counted = registry.refreshDevicesTotalIfRegistered();
    ASSERT_EQ(counts.made, 1);
    registry.syncKnownDevicesTotal(2);
    EXPECT_EQ(drawer->devicesTotal(), 2);
    counts.answer(success(7));
    // The refresh has to finish before the total is read; otherwise the 2 could simply mean that
    // the 7 had not been handled yet.
    ASSERT_TRUE(test::runUntilComplete(counted));
    EXPECT_EQ(drawer->devicesTotal(), 2);

    // Without a drawer the total is stored, and the next drawer shows it at once.
    drawer.reset();
    EXPECT_EQ(registry.registered(), nullptr);
    registry.syncKnownDevicesTotal(4);
    ASSERT_TRUE(test::runUntil([&] { return storedTotal() == 4; }));
    // The temporary drawer lives to the end of this statement, long enough for its total to be
    // read.
    EXPECT_EQ(openDrawer()->devicesTotal(), 4);
}

// A result that the login page closes with, and whether a count should follow it.
struct SignInCase {
    const char* name;
    QVariant result;
    bool counted;
};

class SignInLink : public SideSlideLogicTest, public ::testing::WithParamInterface<SignInCase> {};

// Follows the link through deviceClick, whose future covers the whole path: opening the login
// page, waiting for its result and, after a completed sign-in, counting the devices.
TEST_P(SignInLink, RefreshesTheCountOnlyAfterACompletedSignIn) {
    router.push(QStringLiteral("/homePage"));
    auto drawer = openDrawer();
    const base::Future<void> clicked = drawer->deviceClick(false);
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/loginPage"); }));
    if (GetParam().counted) {
        // Puts in place the token that a completed sign-in leaves behind. It must be stored before
        // the pop, because the pop is what lets the waiting click go on.
        ASSERT_TRUE(test::runUntilComplete(storage->auth().saveUserToken("new-token")));
    }
    navigator.pop(GetParam().result);
    if (GetParam().counted) {
        ASSERT_TRUE(test::runUntil([&] { return counts.made == 1; }));
        // Answered before the wait on the click below, so that the click cannot hang on an open
        // request.
        counts.answer(success(1));
    }
    ASSERT_TRUE(test::runUntilComplete(clicked));
    // Read after the click has finished, so the 0 of the cancelled case means that no count was
    // asked for.
    EXPECT_EQ(counts.made, GetParam().counted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SignInLink,
                         ::testing::Values(SignInCase{"Completed", QVariant(true), true},
                                           SignInCase{"Cancelled", QVariant(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tap hides the badge in this drawer alone. The update is still on offer, so a new drawer asks
// again and shows the badge once more.
TEST_F(SideSlideLogicTest, AboutBadgeGoesOnTapAndComesBackWithTheNextDrawer) {
    updateOffered = true;
    router.push(QStringLiteral("/homePage"));
    auto drawer = openDrawer();
    ASSERT_TRUE(test::runUntil([&] { return drawer->isShowAboutRed(); }));
    drawer->handleAboutTap();
    // Checked with no wait in between: the badge must go with the tap itself and not when the page
    // has opened.
    EXPECT_FALSE(drawer->isShowAboutRed());
    EXPECT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/aboutPage"); }));
    drawer.reset();
    auto next = openDrawer();
    EXPECT_TRUE(test::runUntil([&] { return next->isShowAboutRed(); }));
}

TEST_F(SideSlideLogicTest, FailedBadgeCheckShowsNoDot) {
    // A registry of its own with nothing but a clock and a failing check; there are no users or
    // storage, so the drawer is not shown and the refresh is called directly.
    SideSlideRegistry failing{SideSlideRegistry::Services{.clock = clock},
                              SideSlideOperations{.updateStatusChecker = []() -> base::Future<bool> {
                                  return base::Future<bool>::error(
                                      std::make_exception_ptr(std::runtime_error("manifest unreadable")));
                              }}};
    SideSlideLogic drawer(failing, router);
    const base::Future<void> refreshed = drawer.refreshAboutNotification();
    ASSERT_TRUE(test::runUntilComplete(refreshed));
    // The failure must end inside the refresh: its future completes normally and the badge stays
    // off.
    EXPECT_FALSE(refreshed.hasError());
    EXPECT_FALSE(drawer.isShowAboutRed());
}

struct LetterCase {
    const char* name;
    QString text;
    QString letter;
};

// The letter is worked out by a static function, so this needs neither the registry nor a drawer.
class AvatarLetter : public ::testing::TestWithParam<LetterCase> {};

TEST_P(AvatarLetter, IsTheFirstCharacterInUpperCase) {
    EXPECT_EQ(SideSlideLogic::getFirstLetterUpperCase(GetParam().text), GetParam().letter);
}

// QString holds UTF-16, so U+10428 takes two units. Taking just the first unit would give half a
// character; the expected result is the whole upper-case form U+10400, with the "x" left out.
INSTANTIATE_TEST_SUITE_P(
    Names, AvatarLetter,
    ::testing::Values(LetterCase{"Empty", QString(), QString()},
                      LetterCase{"Accented", QString::fromUtf8("éa"), QString::fromUtf8("É")},
                      LetterCase{"Ascii", QStringLiteral("bob"), QStringLiteral("B")},
                      // A character outside the basic plane stays whole.
                      LetterCase{"SurrogatePair", QString::fromUtf8("\U00010428x"), QString::fromUtf8("\U00010400")}),
    [](const auto& info) { return std::string(info.param.name); });

// The load belongs to the registry and outlives the drawer that started it. With the drawer gone
// before the 360 ms are up, both requests still go out, and their answers end up in the store and
// in `users`.
TEST_F(SideSlideLogicTest, ClosedBefore360msStillLoadsAndStoresWithoutTouchingTheController) {
    signIn(3);
    auto drawer = openDrawer();
    drawer.reset();
    advance(360);
    ASSERT_EQ(counts.made, 1);
    ASSERT_EQ(userInfo.made, 1);
    counts.answer(success(6));
    EXPECT_TRUE(test::runUntil([&] { return storedTotal() == 6; }));
    userInfo.answer(success(userRecord("dave")));
    EXPECT_TRUE(test::runUntil([&] { return users.user() && users.user()->displayUserName() == "dave"; }));
}

// Counts per showing: the first gives one request after 360 ms, and hiding and showing again gives
// a second. The third showing is hidden before its delay ends, so the number stays at 2.
TEST_F(SideSlideLogicTest, ShownAgainRestoresAtOnceAndCountsOnlyWhileStillShown) {
    signIn(1);
    auto drawer = openDrawer();
    advance(360);
    counts.answer(success(1));
    userInfo.answer(success(userRecord("bob")));
    drawer->pageHidden();
    drawer->pageShown();
    advance(360);
    EXPECT_EQ(counts.made, 2);
    drawer->pageHidden();
    drawer->pageShown();
    drawer->pageHidden();
    advance(360);
    EXPECT_EQ(counts.made, 2);
}

// The first round is settled with an ordinary refusal, which does not sign the user out. The
// scheduled refresh then waits its own 360 ms and makes the second user info request, whose answer
// must reach the open drawer.
TEST_F(SideSlideLogicTest, DeletionRefreshReloadsThroughTheDrawer) {
    signIn();
    auto drawer = openDrawer();
    advance(360);
    counts.settle();
    userInfo.settle();
    registry.scheduleDeleteAccountOkUserInfoRefresh();
    advance(359);
    // Still the 1 from the drawer's first load; the refresh brings it to 2 one millisecond later.
    EXPECT_EQ(userInfo.made, 1);
    advance(1);
    ASSERT_EQ(userInfo.made, 2);
    userInfo.answer(success(userRecord("erin")));
    EXPECT_TRUE(test::runUntil([&] { return drawer->displayName() == QStringLiteral("erin"); }));
}

// With no drawer open the registry must do the sign-out itself. The cached user is restored first,
// since otherwise `users` would not be signed in and the wait below would end at once.
TEST_F(SideSlideLogicTest, DeletionRefreshWithoutADrawerSignsOutOnAnInvalidToken) {
    signIn(5);
    users.restoreCachedUserInfo();
    registry.scheduleDeleteAccountOkUserInfoRefresh();
    advance(360);
    ASSERT_EQ(userInfo.made, 1);
    userInfo.answer(refused(kUserTokenInvalidCode));
    ASSERT_TRUE(test::runUntil([&] { return !users.loggedIn(); }));
    // Read without a further wait: by the time `users` reports signed out, the stored total and
    // the token must be gone as well.
    EXPECT_FALSE(storedTotal().has_value());
    EXPECT_FALSE(storage->auth().userToken().has_value());
}

// When the hook reports that no controller is registered, the given fallback runs in place of the
// user info request, after the same 360 ms.
TEST_F(SideSlideLogicTest, DeletionRefreshFollowsItsHooks) {
    int fallbacks = 0;
    registry.scheduleDeleteAccountOkUserInfoRefresh({.isLogicRegistered = [] { return std::optional<bool>(false); },
                                                     .fallbackRefresh = [&]() -> base::Future<void> {
                                                         // `fallbacks` is a local captured by reference, so
                                                         // the test must not return before the hook has run;
                                                         // the wait below also sees to that.
                                                         ++fallbacks;
                                                         co_return;
                                                     }});
    advance(360);
    EXPECT_TRUE(test::runUntil([&] { return fallbacks == 1; }));
    EXPECT_EQ(userInfo.made, 0);
}

}  // namespace
}  // namespace lumvale
