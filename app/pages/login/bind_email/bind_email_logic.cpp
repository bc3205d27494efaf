/*
 * Carries a third-party sign-in through binding to an existing account. bindAccount checks the
 * password, encrypts it and posts it with the parsed payload; handleBindResponse then sorts the
 * reply into success, a two-factor challenge or a failure text. A passed challenge joins the
 * direct path again in _onBindSuccess, which stores the token, loads the user and closes the
 * screens. Outward effects go through _ops, and a QPointer tells whether the route deleted the
 * controller while an await was pending.
 */
#include "app/pages/login/bind_email/bind_email_logic.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_models/model_json.h"
#include "app/pages/login/auth_log_tag.h"
#include "app/pages/login/sign_in_support.h"
#include "app/pages/login/third_party/oauth_errors.h"
#include "app/pages/login/two_factor/two_factor_login_challenge.h"
#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/desktop_info_util.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <exception>

namespace lumvale {

namespace {

// Fills only the empty operations, so a caller can replace some and keep the rest. The lambdas
// capture what the services refer to, not `s` itself, so those objects must outlive the
// operations.
BindEmailOperations withDefaults(BindEmailOperations ops, const BindEmailServices& s) {
    CloudService& cloud = s.cloud;
    if (!ops.bindRequester) ops.bindRequester = [&cloud](base::Json data) { return cloud.appOAuthBindReq(std::move(data)); };
    if (!ops.twoFactorRequester) {
        ops.twoFactorRequester = [&cloud](base::Json data) { return cloud.appCheck2FAReq(std::move(data)); };
    }
    if (!ops.userInfoRequester) ops.userInfoRequester = [&cloud] { return cloud.getUserInfo(); };
    if (!ops.saveUserToken) ops.saveUserToken = sign_in_support::savingUserToken(s.auth);
    if (!ops.updateUserInfo) ops.updateUserInfo = sign_in_support::updatingUserInfo(s.users);
    AppToastPort& toasts = s.toasts;
    if (!ops.showSuccess) ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!ops.showFailure) ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    AppRouter& router = s.router;
    if (!ops.navigateToTwoFactor) {
        ops.navigateToTwoFactor = [&router](const QVariantMap& arguments) {
            return router.push(QString::fromLatin1(BindEmailLogic::kTwoFactorRoute), arguments);
        };
    }
    if (!ops.closeBindAndLoginPages) {
        // Captures only the navigator, since the first pop takes this controller's route away.
        // Each pop is skipped when nothing is left to pop.
        ops.closeBindAndLoginPages = [&navigator = router.navigator()] {
            if (navigator.canPop()) navigator.pop();
            if (navigator.canPop()) navigator.pop(QVariant(true));
        };
    }
    return ops;
}

// The "payload" argument as JSON: the opener passes it as JSON; a plain map is read too.
std::optional<base::Json> payloadJson(const QVariant& value) {
    // Types are compared exactly, so a payload given as a string, for instance, yields none.
    if (value.metaType() == QMetaType::fromType<base::Json>()) return value.value<base::Json>();
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact);
        return base::json::parse(text.toStdString());
    }
    return std::nullopt;
}

}  // namespace

// _services is declared before _ops and is therefore initialised first; withDefaults relies on
// reading it here.
BindEmailLogic::BindEmailLogic(BindEmailServices services, QVariant routeArguments, BindEmailOperations operations,
                               QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _ops(withDefaults(std::move(operations), _services)),
      _passwordFormatters(sign_in_support::passwordFormatters()) {
    _readArguments(routeArguments);
}

void BindEmailLogic::_readArguments(const QVariant& arguments) {
    if (arguments.metaType() != QMetaType::fromType<QVariantMap>()) return;
    const QVariantMap map = arguments.toMap();
    _email = map.value(QStringLiteral("email")).toString();
    const QString ticket = map.value(QStringLiteral("oauthBindTicket")).toString().trimmed();
    // A ticket of " abc " is kept as "abc"; a blank one leaves the optional empty.
    if (!ticket.isEmpty()) _oauthBindTicket = ticket.toStdString();
    const std::optional<base::Json> payload = payloadJson(map.value(QStringLiteral("payload")));
    // Leaving here keeps the email and the ticket but no payload; bindAccount then refuses with
    // payload_missing.
    if (!payload || !payload->is_object()) return;
    try {
        _payload = OAuthPayload::fromMap(*payload);
    } catch (const std::exception& error) {
        Logan::error(std::string("BindEmailLogic: failed to parse payload: ") + error.what(), std::string(kAuthLogTag));
    }
}

QVariantMap BindEmailLogic::formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const {
    return formatCaretEdit(_passwordFormatters, oldText, oldCaret, newText, newCaret);
}

void BindEmailLogic::onPasswordChanged(const QString& text) {
    _password = text;
    _passwordErrorText.clear();
    emit stateChanged();
}

void BindEmailLogic::onPasswordFocusChanged(bool focused) {
    _isPasswordFocused = focused;
    if (focused) _passwordErrorText.clear();
    emit stateChanged();
}

void BindEmailLogic::toggleShowPassword() {
    _showPassword = !_showPassword;
    emit stateChanged();
}

bool BindEmailLogic::validatePasswordInput() {
    // Written even when the result is empty, which removes an older error from the screen.
    _passwordErrorText = sign_in_support::passwordEntryError(_password);
    emit stateChanged();
    return _passwordErrorText.isEmpty();
}

void BindEmailLogic::bind() { base::spawn(bindAccount()); }

base::Future<void> BindEmailLogic::bindAccount() {
    if (!validatePasswordInput()) co_return;
    if (!_payload) {
        _ops.showFailure(text("payload_missing"));
        co_return;
    }
    // Nothing suspends between this check and setting the flag, so a second tap cannot start a
    // second request.
    if (_isBinding) co_return;
    _isBinding = true;
    emit stateChanged();
    const QPointer<BindEmailLogic> self(this);
    std::exception_ptr unexpected;
    try {
        // Not trimmed: the account's password may begin or end with a blank.
        const std::optional<std::string> encrypted =
            sign_in_support::encryptForRequest(_password, _ops.showFailure, _services.texts, "BindEmailLogic");
        // Without an encrypted password nothing is posted, and the code below still clears the
        // busy flag.
        if (encrypted) {
            const base::Future<CloudService::Response> request = _ops.bindRequester(
                _payload->toBindMap(_email.toStdString(), *encrypted, _oauthBindTicket, _services.installationId));
            CloudService::Response reply = co_await request;
            // The controller is gone here, so even the busy flag must stay untouched.
            if (!self) co_return;
            const base::Future<void> handled = handleBindResponse(std::move(reply));
            // Awaited to the end, so isBinding stays true while the two-factor page is open.
            // Success closes this screen, hence the second look at self below.
            co_await handled;
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (self) {
        _isBinding = false;
        emit stateChanged();
    }
    // Rethrown only after the busy flag is reset, so a failed attempt can be repeated.
    if (unexpected) std::rethrow_exception(unexpected);
}

base::Future<void> BindEmailLogic::handleBindResponse(CloudService::Response reply) {
    if (reply.successed()) {
        const base::Future<void> done = _onBindSuccess(std::move(reply));
        co_await done;
        co_return;
    }
    // Tested before the failure codes, so that a challenge is not shown as a failed binding.
    if (TwoFactorLoginChallenge::shouldOpen(reply) || reply.code == TwoFactorLoginChallenge::kChallengeCode) {
        const base::Future<void> done = _openTwoFactorAuth(std::move(reply));
        co_await done;
        co_return;
    }
    if (reply.code == kPasswordMismatch) {
        Logan::code("BindEmailLogic: oauth bind failed, password mismatch", false, std::string(kAuthLogTag));
        _ops.showFailure(text("auth_identityPasswordNotMatch"));
        co_return;
    }
    // A code that fromCode does not know gives an empty optional, which equals none of the values
    // below and ends in the last branch.
    const std::optional<OAuthErrorCode> known = OAuthErrorCode::fromCode(reply.code);
    if (known == OAuthErrorCode::oauthLoginError) {
        _ops.showFailure(text("auth_oauthAuthenticationFailed"));
    } else if (known == OAuthErrorCode::oauthBindExpired) {
        _ops.showFailure(text("auth_oauthBindingTimeout"));
    } else if (known == OAuthErrorCode::oauthEmailHasBind) {
        _ops.showFailure(text("auth_oauthEmailAlreadyBound"));
    } else {
        Logan::code("BindEmailLogic: oauth bind failed code=" + std::to_string(reply.code) + " msg=" + reply.msg, false,
                    std::string(kAuthLogTag));
        _ops.showFailure(text("auth_identityAccountBoundFailed"));
    }
}

base::Future<void> BindEmailLogic::_openTwoFactorAuth(CloudService::Response reply) {
    // The page's own result says only whether it closed with true, so the reply of its check comes
    // back through this shared slot. Shared ownership keeps the slot valid for both the submit
    // function and this coroutine.
    const sign_in_support::KeptCheckReply kept = std::make_shared<std::optional<CloudService::Response>>();
    AppNavigator& navigator = _services.router.navigator();
    const QVariantMap arguments = TwoFactorLoginChallenge::buildArguments(
        reply, sign_in_support::keepingCheckSubmit(_ops.twoFactorRequester, kept),
        sign_in_support::closingWithTrue([&navigator](const QVariant& result) { navigator.pop(result); }),
        _services.deviceInfo.clientName(), _email.toStdString());
    const QPointer<BindEmailLogic> self(this);
    const base::Future<QVariant> opened = _ops.navigateToTwoFactor(arguments);
    const QVariant result = co_await opened;
    // Goes on only if the page closed with true and a successful check reply was kept; a page left
    // without a result, for example, ends here without a message.
    if (!self || result != QVariant(true) || !kept->has_value() || !(*kept)->successed()) co_return;
    const base::Future<void> done = _onBindSuccess(**kept);
    co_await done;
}

base::Future<void> BindEmailLogic::_onBindSuccess(CloudService::Response reply) {
    // Reads members of the controller, so it stands before the first await.
    _ops.showSuccess(text("auth_identityAccountBoundSuccess"));
    const QPointer<BindEmailLogic> self(this);
    // The token and the account belong together: both are kept even when the screen
    // closes meanwhile.
    const BindEmailOperations ops = _ops;
    // Storing comes first and is awaited: if it throws, no account is requested and the screens
    // stay open.
    const base::Future<void> saved = ops.saveUserToken(sign_in_support::tokenOf(reply));
    co_await saved;
    const base::Future<CloudService::Response> loading = ops.userInfoRequester();
    const CloudService::Response info = co_await loading;
    if (!self) co_return;
    if (info.successed() && info.data) {
        try {
            // A record of the wrong shape is logged and the screens still close, as they do when
            // the request reports failure; other exceptions go up to the caller.
            ops.updateUserInfo(User::fromJson(*info.data));
        } catch (const JsonTypeError& error) {
            Logan::error(std::string("BindEmailLogic: user record not read: ") + error.what(),
                         std::string(kAuthLogTag));
        }
    }
    // Closing deletes this controller: nothing of it is touched after.
    ops.closeBindAndLoginPages();
}

std::string BindEmailLogic::text(std::string_view key) const { return _services.texts.translate(key); }

}  // namespace lumvale
