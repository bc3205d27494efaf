#pragma once
// The account page's controller: shows the user that UserController holds, refreshes
// that user from the control plane one request at a time, leads to the name, e-mail,
// password and deletion pages, and signs out locally.
#include "app/network/_models/user.h"
#include "app/network/servers/network/cloud/cloud_service.h"
#include "base/async/future.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace lumvale {

class AppRouter;
class AppStorage;
class OxAlertDialog;
class TranslationPort;
class UserController;

struct AccountsServices {
    // Null: that object is not registered, and the steps that use it are skipped.
    UserController* users = nullptr;
    AppStorage* storage = nullptr;
    CloudService& cloud;
    AppRouter& router;
    OxAlertDialog& alerts;
    const TranslationPort& texts;
};

// The controller's outward effects; an empty one takes its default over the services.
struct AccountsOperations {
    std::function<base::Future<CloudService::Response>()> getUserInfo;
    // Opens a route and completes with the result it closes with.
    std::function<base::Future<QVariant>(const QString& route, const QVariant& arguments)> openRoute;
    // Closes the account page (it is the top route by then).
    std::function<void()> closePage;
};

// Thread rule: UI thread only. It lives as long as its route; after every wait it checks
// that it still exists and drops what arrived otherwise. It keeps no copy of the user.
// Not guaranteed: `logOut` tells the control plane nothing, so the user token stays
// valid there.
class AccountsLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRefreshingUserInfo READ isRefreshingUserInfo NOTIFY stateChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY stateChanged)
    // The user's name, e-mail address and password state, to be drawn as plain text.
    Q_PROPERTY(QString userName READ userNameText NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(QString passwordValue READ passwordValue NOTIFY stateChanged)
    Q_PROPERTY(bool canDeleteAccount READ canDeleteAccount NOTIFY stateChanged)

public:
    static constexpr const char* kRegistration = "AccountsLogic";
    static constexpr std::int64_t kUserTokenInvalid = -1002;

    explicit AccountsLogic(AccountsServices services, AccountsOperations operations = {}, QObject* parent = nullptr);

    // With a stored user token, starts a refresh without waiting for it.
    void onInit();
    // One at a time: a refresh asked while one runs does nothing. An error of the
    // request or an unreadable record reaches the caller once the flag is cleared.
    base::Future<void> refreshUserInfo();

    std::optional<User> user() const;
    bool isRefreshingUserInfo() const { return _isRefreshingUserInfo; }
    bool hasUser() const { return user().has_value(); }
    // False only for a held user without a password.
    bool canDeleteAccount() const;
    static QString userName(const std::optional<User>& user);
    QString userNameText() const { return userName(user()); }
    QString email() const;
    QString passwordDisplayValue(const std::optional<User>& user) const;
    QString passwordValue() const { return passwordDisplayValue(user()); }

    base::Future<void> openEditNamePage();
    base::Future<void> openEditEmailPage();
    base::Future<void> openPasswordPage();
    void openDeleteAccountPage();
    // Clears the stored session and the held user; sends nothing.
    base::Future<void> logOut();

    // The rows, the delete link and the logout button.
    Q_INVOKABLE void editName();
    Q_INVOKABLE void editEmail();
    Q_INVOKABLE void editPassword();
    Q_INVOKABLE void tapDeleteAccount();
    Q_INVOKABLE void confirmLogout();

signals:
    void stateChanged();

private:
    // The confirmed logout: signs out, then closes the page when it still shows.
    base::Future<void> logOutAndClose();

    AccountsServices _services;
    AccountsOperations _ops;
    bool _isRefreshingUserInfo = false;
};

}  // namespace lumvale
