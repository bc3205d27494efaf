/*
 * Joins the account page's rows to the user store, the session storage and the routes, without a
 * user copy of its own. Getters read the held user afresh, and a change in `UserController` is
 * passed on as `stateChanged`, which makes the bindings read again. Row taps start coroutines that
 * open a page, wait for it to close and, where the server's record may have changed, fetch the
 * user again. Whatever must outlast the page is copied into locals before a wait, and a `QPointer`
 * guards later use of the controller.
 */
#include "app/pages/personal/accounts/accounts_logic.h"

#include "app/common/busy_flag_guard.h"
#include "app/controller/user_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/personal/edit_email/edit_email_logic.h"
#include "app/routes/app_router.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/theme/base_color.h"
#include "app/utils/logan/logan.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <QPointer>

namespace lumvale {

// Operations the caller supplied are kept and just the empty ones get defaults. Those defaults
// capture the cloud service and the router by reference, so both must outlive this object.
AccountsLogic::AccountsLogic(AccountsServices services, AccountsOperations operations, QObject* parent)
    : QObject(parent), _services(services), _ops(std::move(operations)) {
    CloudService& cloud = _services.cloud;
    if (!_ops.getUserInfo) _ops.getUserInfo = [&cloud] { return cloud.getUserInfo(); };
    AppRouter& router = _services.router;
    if (!_ops.openRoute) {
        _ops.openRoute = [&router](const QString& route, const QVariant& arguments) {
            return router.push(route, arguments);
        };
    }
    if (!_ops.closePage) _ops.closePage = [this, &router] { closeRouteLater(router.navigator(), this, QVariant()); };
    // One signal serves all the properties, so a single change of the user redraws the name, the
    // address, the password state and the delete link together.
    if (_services.users) connect(_services.users, &UserController::changed, this, &AccountsLogic::stateChanged);
}

void AccountsLogic::onInit() {
    if (_services.storage && UserController::hasUserToken(&_services.storage->auth())) base::spawn(refreshUserInfo());
}

std::optional<User> AccountsLogic::user() const {
    return _services.users ? _services.users->user() : std::nullopt;
}

bool AccountsLogic::canDeleteAccount() const {
    const std::optional<User> held = user();
    // With no user held the answer is true; the link is held back once a user is known to have no
    // password.
    return !held || held->hasPwd;
}

QString AccountsLogic::userName(const std::optional<User>& user) {
    return user ? QString::fromStdString(user->displayUserName()) : QString();
}

QString AccountsLogic::email() const {
    const std::optional<User> held = user();
    return held ? QString::fromStdString(held->email) : QString();
}

QString AccountsLogic::passwordDisplayValue(const std::optional<User>& user) const {
    // An existing password gives an empty text. No user at all gives the same "not set" text as a
    // user without a password.
    if (user && user->hasPwd) return {};
    return QString::fromStdString(_services.texts.translate("accounts_passwordNotSet"));
}

base::Future<void> AccountsLogic::refreshUserInfo() {
    // Tested before the guard is made, so a refused call does not clear the flag of the refresh
    // already running.
    if (_isRefreshingUserInfo) co_return;
    const BusyFlagGuard busy(*this, &AccountsLogic::_isRefreshingUserInfo, &AccountsLogic::stateChanged);
    Logan::code("AccountsLogic: refreshing user info", false, std::string("App"));
    const QPointer<AccountsLogic> self(this);
    // Copied out before the wait, so the steps below do not read them through the controller.
    UserController* users = _services.users;
    AppStorage* storage = _services.storage;
    const base::Future<CloudService::Response> requested = _ops.getUserInfo();
    const CloudService::Response reply = co_await requested;
    if (!self) co_return;
    if (reply.successed()) {
        // A reply without a readable record throws here, to the caller, once the flag is cleared.
        const User fetched = User::fromJson(reply.data.value_or(base::Json()));
        if (users) users->updateUserInfo(fetched);
    } else if (reply.code == kUserTokenInvalid) {
        // The token was refused, so the stored session is cleared before the held user. Other
        // failure codes fall through both branches and leave the user as it was.
        if (storage) {
            const base::Future<void> cleared = storage->clearUserSession();
            co_await cleared;
            if (!self) co_return;
        }
        if (users) {
            const base::Future<void> gone = users->clearUserInfo();
            co_await gone;
        }
    }
}

base::Future<void> AccountsLogic::openPasswordPage() {
    const std::optional<User> held = user();
    if (!held) co_return;
    // A user with a password goes to the reset flow, and nothing is refreshed here when that
    // closes.
    if (held->hasPwd) {
        (void)_ops.openRoute(QStringLiteral("/resetPasswordFirstPage"),
                             QVariantMap{{QStringLiteral("source"), QStringLiteral("accounts")}});
        co_return;
    }
    const QPointer<AccountsLogic> self(this);
    const base::Future<QVariant> closed =
        _ops.openRoute(QStringLiteral("/resetPasswordSecondPage"),
                       QVariantMap{{QStringLiteral("mode"), QStringLiteral("set")},
                                   {QStringLiteral("source"), QStringLiteral("accounts")}});
    // The result is ignored: the page may have set a password however it closed, and the refresh
    // brings `hasPwd` up to date, which in turn decides `canDeleteAccount`.
    co_await closed;
    if (!self) co_return;
    const base::Future<void> refreshed = refreshUserInfo();
    co_await refreshed;
}

base::Future<void> AccountsLogic::openEditEmailPage() {
    const std::optional<User> held = user();
    const QString address = held ? QString::fromStdString(held->email).trimmed() : QString();
    // An address of nothing but spaces is trimmed to empty and sent as no arguments at all,
    // instead of a map with a blank "email".
    const QVariant arguments = address.isEmpty() ? QVariant() : QVariant(QVariantMap{{QStringLiteral("email"), address}});
    const QPointer<AccountsLogic> self(this);
    const base::Future<QVariant> closed = _ops.openRoute(QStringLiteral("/editEmailPage"), arguments);
    const QVariant result = co_await closed;
    // The type of the result tells a finished edit from a plain close: with a result of another
    // type, or none, no request is made.
    if (!self || result.metaType() != QMetaType::fromType<EditEmailResult>()) co_return;
    const base::Future<void> refreshed = refreshUserInfo();
    co_await refreshed;
}

base::Future<void> AccountsLogic::openEditNamePage() {
    const QPointer<AccountsLogic> self(this);
    const base::Future<QVariant> closed = _ops.openRoute(QStringLiteral("/editNamePage"), QVariant());
    co_await closed;
    // The name page has updated the user controller already; the page draws it afresh.
    if (self) emit stateChanged();
}

void AccountsLogic::openDeleteAccountPage() {
    // Checked here too because this method is public and can be called without `tapDeleteAccount`.
    if (!canDeleteAccount()) return;
    (void)_ops.openRoute(QStringLiteral("/deleteAccountPage"), QVariant());
}

// Nothing reads the controller after the first wait, so a sign-out that has begun also clears the
// held user if the page is destroyed meanwhile. Either part is skipped when its service is null.
base::Future<void> AccountsLogic::logOut() {
    UserController* users = _services.users;
    if (AppStorage* storage = _services.storage) {
        const base::Future<void> cleared = storage->clearUserSession();
        co_await cleared;
    }
    // The session is gone from storage: the held user goes too, page or not.
    if (users) {
        const base::Future<void> gone = users->clearUserInfo();
        co_await gone;
    }
}

base::Future<void> AccountsLogic::logOutAndClose() {
    const QPointer<AccountsLogic> self(this);
    const base::Future<void> signedOut = logOut();
    co_await signedOut;
    // The sign-out completes either way; closing needs the controller, as the default `closePage`
    // captures it.
    if (self) _ops.closePage();
}

void AccountsLogic::editName() { base::spawn(openEditNamePage()); }

void AccountsLogic::editEmail() { base::spawn(openEditEmailPage()); }

void AccountsLogic::editPassword() { base::spawn(openPasswordPage()); }

// Without a password the deletion page stays shut and a dialog offers to set one. Confirming it
// leads through `editPassword` to the second password page in "set" mode, as long as the held user
// still has none.
void AccountsLogic::tapDeleteAccount() {
    if (canDeleteAccount()) {
        openDeleteAccountPage();
        return;
    }
    const TranslationPort& texts = _services.texts;
    const QPointer<AccountsLogic> self(this);
    // The button labels are passed as translation keys, while the body and the title are
    // translated here first.
    base::spawn(_services.alerts.showReplacing(
        QStringLiteral("auth_setPassword"),
        QString::fromStdString(texts.translate("auth_noPasswordSetPleaseResetViaForgotPassword")),
        [self] {
            if (self) self->editPassword();
        },
        QString::fromStdString(texts.translate("auth_notice")), QStringLiteral("base_cancel"), std::nullopt,
        /*onCancel=*/{},
        /*showCancel=*/true));
}

void AccountsLogic::confirmLogout() {
    const TranslationPort& texts = _services.texts;
    // The dialog may still be open when the page is destroyed; confirming it then does nothing.
    const QPointer<AccountsLogic> self(this);
    // Nothing is cleared until the user confirms, and cancelling has no callback, so the session
    // stays as it was.
    base::spawn(_services.alerts.showReplacing(
        QStringLiteral("base_confirm"), QString::fromStdString(texts.translate("logout_confirm_content")),
        [self] {
            if (self) base::spawn(self->logOutAndClose());
        },
        QString::fromStdString(texts.translate("logout_confirm_title")), QStringLiteral("base_cancel"),
        BaseColor::warning(),
        /*onCancel=*/{},
        /*showCancel=*/true));
}

}  // namespace lumvale
