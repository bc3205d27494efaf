// The side drawer's loads against the control-plane stand-in over TLS, through the real
// account and device services, on the fake clock: a count reply that the stand-in delays
// past a total the device pages report is dropped, and an account reply scripted with
// -1002 signs the user out locally.
#include "app/controller/user_controller.h"
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "app/pages/personal/side_slide/side_slide_registry.h"
#include "app/routes/app_router.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kUserPath = "/cloud-basic/cloud/v2/user";
constexpr const char* kCountPath = "/inc/m-lumvale/device/v1/count";

class SideSlideOverTlsTest : public service_test::ServiceFixture {
protected:
    SideSlideOverTlsTest() {
        signInUser();
        test::await(storage->network().saveBoundDevicesTotal(3));
        test::await(storage->auth().saveUserInfo(
            User::fromJson(base::Json{{"id", 1}, {"username", "bob"}, {"email", "a@b.example"}})));
        shown.restoreCachedUserInfo();
    }

    // The drawer and the user controller write the profile and the device total on their own; a
    // later write of a key runs after the earlier ones, so writing the values they left waits for
    // theirs, which must not outlive the stores.
    void awaitOwnWrites() {
        test::await(storage->auth().saveUserInfo(storage->auth().userInfo()));
        test::await(storage->network().saveBoundDevicesTotal(storage->network().boundDevicesTotal()));
    }

    base::ScopedFakeClock clock;
    UserController shown{&storage->auth()};
    AppNavigator appNavigator;
    AppRouter router{appNavigator, {}, [] { return 640.0; }};
    SideSlideRegistry registry{SideSlideRegistry::Services{.users = &shown,
                                                           .storage = storage.get(),
                                                           .cloud = &app.cloud,
                                                           .device = &app.device,
                                                           .clock = *clock},
                               SideSlideOperations{.updateStatusChecker = [] { return base::Future<bool>::value(false); }}};
};

TEST_F(SideSlideOverTlsTest, ADelayedCountLosesToAReportedTotal) {
    standin.script(kCountPath, ScriptedReply{.info = 9, .delay = base::Duration(2000)});
    // Registered as its page would register it, without the page's own loads.
    SideSlideLogic drawer(registry, router);
    registry.setRegistered(&drawer);
    drawer.restoreCachedDevicesTotal();
    EXPECT_EQ(drawer.devicesTotal(), 3);
    const base::Future<void> counted = drawer.getDeviecesTotal();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kCountPath) == 1; }));
    registry.syncKnownDevicesTotal(2);
    EXPECT_EQ(drawer.devicesTotal(), 2);
    ASSERT_TRUE(test::runUntilAdvancing(*clock, [&] { return counted.isCompleted(); }));
    EXPECT_EQ(drawer.devicesTotal(), 2);
    EXPECT_TRUE(test::runUntil([&] { return storage->network().boundDevicesTotal() == 2; }));
    awaitOwnWrites();
}

TEST_F(SideSlideOverTlsTest, MinusTenOhTwoOnTheAccountSignsOutLocally) {
    standin.script(kUserPath, ScriptedReply{.code = -1002, .msg = "token invalid"});
    SideSlideLogic drawer(registry, router);
    drawer.pageShown();
    EXPECT_TRUE(drawer.loggedIn());
    clock->advance(base::Duration(360));
    ASSERT_TRUE(test::runUntil([&] { return !drawer.loggedIn(); }));
    EXPECT_TRUE(test::runUntil([&] { return !storage->network().boundDevicesTotal().has_value(); }));
    EXPECT_EQ(drawer.devicesTotal(), 0);
    EXPECT_FALSE(storage->auth().userToken().has_value());
    awaitOwnWrites();
}

}  // namespace
