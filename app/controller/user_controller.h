#pragma once
// The signed-in user's profile, as every screen sees it.
#include "app/network/_dio/lumvale/user_controller_port.h"
#include "app/network/_models/user.h"

#include <QObject>

#include <optional>

namespace lumvale {

class AuthStore;

// Holds the signed-in user and whether one is signed in; restores the stored
// profile at construction when a user token is stored too. `userChanged` and
// `loggedInChanged` tell the values' observers, `changed` the listeners of the
// whole controller. The control-plane client clears it through
// `UserControllerPort` when the cloud ends the session.
//
// Thread rule: UI thread only. A profile write that fails is not reported:
// the shown user may then differ from the stored one until the next write.
class UserController : public QObject, public UserControllerPort {
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged)

public:
    // `auth` null: storage is not open, so nothing is read or stored.
    explicit UserController(AuthStore* auth);

    // Whether `auth` is there and holds a non-empty user token.
    static bool hasUserToken(const AuthStore* auth);

    const std::optional<User>& user() const { return _user; }
    bool loggedIn() const { return _loggedIn; }

    // Shows `user` (none: nobody signed in) and stores it without waiting for the
    // write. Observers of the user hear of it even when the same profile is given again.
    void updateUserInfo(std::optional<User> user);
    base::Future<void> clearUserInfo() override;
    // The stored profile, when a user token is stored too; otherwise nothing changes.
    void restoreCachedUserInfo();

signals:
    void userChanged();
    void loggedInChanged();
    void changed();

private:
    void _setUser(std::optional<User> user);
    void _setLoggedIn(bool loggedIn);

    AuthStore* _auth;
    std::optional<User> _user;
    bool _loggedIn = false;
};

}  // namespace lumvale
