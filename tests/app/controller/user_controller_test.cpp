/*
 * Checks the profile UserController shows, its logged-in state and what it leaves in the auth
 * storage. The first tests build it without storage or over an in-memory store; the last wires it
 * into the application objects as the user port, where a rejected token has to reach it through
 * the cloud client. Its storage writes are not awaited directly, so the tests await a later write
 * before reading the store.
 */
#include "app/controller/user_controller.h"

#include "app/provider/application_owner.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"
#include "tests/support/test_tunnel_host.h"

#include <gtest/gtest.h>

namespace {

User ann() {
    User user;
    user.id = "u-1";
    user.username = "ann";
    return user;
}

TEST(UserController, GivingTheShownProfileAgainStillTellsItsObservers) {
    UserController controller(nullptr);
    controller.updateUserInfo(ann());
    bool told = false;
    QObject::connect(&controller, &UserController::userChanged, [&] { told = true; });
    // Passes the controller its own current value. An equality check that skipped the signal would
    // leave told false.
    controller.updateUserInfo(controller.user());
    EXPECT_TRUE(told);
    EXPECT_TRUE(controller.loggedIn());
}

TEST(UserController, WithoutStorageOnlyTheShownValuesChange) {
    UserController controller(nullptr);
    EXPECT_FALSE(controller.user());
    EXPECT_FALSE(controller.loggedIn());
    controller.updateUserInfo(ann());
    EXPECT_TRUE(controller.loggedIn());
    // With no storage behind it, a restore has nothing to load and must leave the shown profile
    // alone instead of clearing it.
    controller.restoreCachedUserInfo();
    EXPECT_EQ(controller.user(), ann());
}

TEST(UserController, RestoresTheStoredProfileOnlyWithAUserToken) {
    const auto storage = storage_test::memoryAppStorage();
    test::await(storage->auth().saveUserInfo(ann()));
    // The profile is already stored here, so the missing user token is the only thing that keeps
    // the user logged out.
    EXPECT_FALSE(UserController(&storage->auth()).loggedIn()) << "a profile without a token";

    test::await(storage->auth().saveUserToken("user-token"));
    test::await(storage->auth().saveUserInfo(ann()));
    UserController controller(&storage->auth());
    EXPECT_TRUE(controller.loggedIn());
    EXPECT_EQ(controller.user(), ann());

    controller.updateUserInfo(std::nullopt);
    // A later write of the same store ends after the controller's own.
    test::await(storage->auth().saveGuestToken(std::nullopt));
    EXPECT_FALSE(storage->auth().userInfo());
}

// The controller as the owner wires it: the control-plane client's user port.
class UserControllerAsThePort : public control_plane_test::ControlPlaneFixture {
protected:
    // Declared before app, whose ports take it as an argument, so it exists when app is built and
    // is destroyed after it.
    UserController users{&storage->auth()};
    test::TestTunnelHost tunnelHost;
    ApplicationObjects app{*storage, ShellPorts{toasts, headless, headless, texts, users}, connectivityFacility, names,
                           tunnelHost.host()};
};

TEST_F(UserControllerAsThePort, ARejectedUserTokenSignsTheUserOut) {
    test::await(storage->auth().saveUserToken(control_plane_test::kUserToken));
    users.updateUserInfo(ann());
    standin.plane().expireUserTokens();

    // The await returns normally although the token is refused; the sign-out shows in the
    // controller and the store.
    test::await(app.cloud.getUserInfo());

    EXPECT_FALSE(users.user());
    EXPECT_FALSE(users.loggedIn());
    test::await(storage->auth().saveGuestToken(std::nullopt));
    EXPECT_FALSE(storage->auth().userInfo());
}

}  // namespace
