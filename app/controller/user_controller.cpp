/*
 * Keeps the shown profile and the signed-in flag in step and announces their changes. Updates pass
 * through _setUser() and _setLoggedIn(), which signal only on a real change, and then the general
 * signal follows. Storage is written in the background, after the shown values have changed.
 */
#include "app/controller/user_controller.h"

#include "app/storage/stores/auth_store.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <exception>

namespace lumvale {

namespace {

// The profile write runs on its own; its failure is only logged.
base::Future<void> saveQuietly(AuthStore& auth, std::optional<User> user) {
    // The call itself is inside the try, so an error thrown before the wait is logged as well.
    try {
        const base::Future<void> saved = auth.saveUserInfo(std::move(user));
        co_await saved;
    } catch (const std::exception& error) {
        Logan::error(std::string("UserController: profile write failed: ") + error.what(), std::string("User"), true);
    }
}

}  // namespace

UserController::UserController(AuthStore* auth) : _auth(auth) { restoreCachedUserInfo(); }

bool UserController::hasUserToken(const AuthStore* auth) {
    return auth && auth->userToken() && !auth->userToken()->empty();
}

void UserController::updateUserInfo(std::optional<User> user) {
    // Through none first, so that giving the shown profile again is still a change.
    _setUser(std::nullopt);
    _setUser(user);
    // Set after the profile, so a userChanged observer may still read the previous flag.
    _setLoggedIn(user.has_value());
    // The move comes last because the lines above still need the profile. The spawned write refers
    // to the store, which must outlive it.
    if (_auth) base::spawn(saveQuietly(*_auth, std::move(user)));
    emit changed();
}

base::Future<void> UserController::clearUserInfo() {
    // Completion does not mean that the stored profile is cleared already.
    updateUserInfo(std::nullopt);
    co_return;
}

void UserController::restoreCachedUserInfo() {
    // Returning here leaves the shown profile as it is and signs nobody out.
    if (!hasUserToken(_auth) || !_auth->userInfo()) return;
    _setUser(_auth->userInfo());
    _setLoggedIn(true);
    emit changed();
}

void UserController::_setUser(std::optional<User> user) {
    if (_user == user) return;
    _user = std::move(user);
    emit userChanged();
}

void UserController::_setLoggedIn(bool loggedIn) {
    if (_loggedIn == loggedIn) return;
    _loggedIn = loggedIn;
    emit loggedInChanged();
}

}  // namespace lumvale
