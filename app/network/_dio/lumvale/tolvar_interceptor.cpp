/*
 * Acts on control-plane replies whose code reports a rejected token or an account signed in
 * elsewhere. interceptorShowError picks the branch: a sign-out with a notice, a forced sign-out,
 * or a guest-token renewal that repeats the request and hands the result back through `replace`.
 * The sign-out paths both clear the session first and share process-wide flags, so overlapping
 * calls do not stack toasts, dialogs or navigations. After a wait, ownerAlive() is tested before
 * the context or the token source is used again.
 */
#include "app/network/_dio/lumvale/tolvar_interceptor.h"

#include "app/network/_dio/lumvale/control_plane_headers.h"
#include "app/network/_dio/lumvale/guest_api.h"
#include "app/network/_dio/lumvale/tolvar_dio.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/logan/http_diagnostic.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_http_persistence_policy.h"
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <QString>
#include <QUrl>

#include <array>
#include <memory>

namespace lumvale {

namespace {

constexpr std::int64_t kAccountLoginElsewhereCode = -1010;

// One run at a time of the forced sign-out's navigation and of the notice.
bool forcedSignOutRunning = false;
// As with the flag above, no wait lies between testing and raising it, so two runs interleaved on
// one thread cannot both pass. An exit that left it raised would silence the notice for the rest
// of the process.
bool loginElsewhereNoticeShowing = false;

// The code alone does not tell which token was rejected; interceptorShowError works that out from
// the request.
bool isTokenRejected(std::int64_t code) { return code == -1002 || code == 10000002; }

// None when no reply arrived; the request checks below then answer false and nothing is repeated.
std::optional<HttpRequestOptions> answeredRequest(const ResponseEnvelope& envelope) {
    if (!envelope.response) return std::nullopt;
    return envelope.response->requestOptions;
}

// Only a JSON `true` counts: a missing key, 1 or "true" gives false, and get<bool>() is reached
// only for a bool.
bool extraIsTrue(const HttpRequestOptions& request, const char* key) {
    if (!request.extra.is_object()) return false;
    const auto it = request.extra.find(key);
    return it != request.extra.end() && it->is_boolean() && it->get<bool>();
}

Method methodOf(const std::string& name) {
    constexpr std::array<Method, 4> methods = {Method::GET, Method::POST, Method::DELETE, Method::PUT};
    for (Method method : methods) {
        if (methodName(method) == name) return method;
    }
    return Method::GET;
}

// The envelope as a replacement: its payload only when a reply was read with code 0.
EnvelopeReading readingOf(const BaseResponse<base::Json>& response) {
    EnvelopeReading reading{static_cast<const ResponseEnvelope&>(response), std::nullopt};
    // A success without data becomes a null payload rather than no payload, so typedEnvelope still
    // maps it: for VisitCodeInfo a null gives an empty model, where a missing payload would leave
    // the data unset.
    if (response.response && !response.error && response.code == 0) reading.payload = response.data.value_or(nullptr);
    return reading;
}

}  // namespace

// The context is kept by reference and the token source as a bare pointer. The watch taken from
// the context's lifetime is what ownerAlive() tests before either is used after a wait.
TolvarInterceptor::TolvarInterceptor(const ControlPlaneContext& context, GuestTokenSource* guestTokens, bool showError,
                                     bool showLoading)
    : UIinterceptor(context.shell.toasts, context.lifetime.watch(), showError, showLoading),
      _context(context),
      _guestTokens(guestTokens) {
    errorList = TolvarErrors::allErrors(context.shell.texts);
}

// Signs the user out of storage and of the user controller.
base::Future<void> TolvarInterceptor::clearSignedInUser() {
    const base::Future<void> clearedStorage = _context.storage.clearUserSession();
    co_await clearedStorage;
    // The user controller is reached through the context, so if that ended during the storage
    // wait, only storage has been cleared.
    if (!ownerAlive()) co_return;
    const base::Future<void> clearedUser = _context.shell.users.clearUserInfo();
    co_await clearedUser;
}

bool TolvarInterceptor::onRoute(const char* route) const { return _context.shell.navigator.currentRoute() == route; }

namespace {

// The notice's confirm button: back to sign-in, from the hub as a pushed page.
void leaveAfterLoginElsewhere(AppNavigatorPort& navigator) {
    // From the home page the login page goes on top and home stays beneath it; from elsewhere the
    // whole stack is replaced. Both navigations are spawned because a button callback cannot wait.
    if (navigator.currentRoute() == kHomePageRoute) {
        base::spawn(navigator.pushRoute(kLoginPageRoute, base::Json{{"loginOrigin", "forced_logout_drawer"}}));
    } else {
        base::spawn(navigator.replaceAllRoutes(kLoginPageRoute, std::nullopt));
    }
}

}  // namespace

std::string TolvarInterceptor::_pathOf(std::string_view text) {
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QUrl uri(value);
    // Only a text with a scheme is read as a URI; "/a/b?x=1" has none and is cut by hand to
    // "/a/b".
    if (uri.isValid() && !uri.scheme().isEmpty()) return uri.path().toStdString();
    return value.section(QLatin1Char('?'), 0, 0).toStdString();
}

bool TolvarInterceptor::isUserTokenRequestPath(std::string_view path) { return isUserTokenPath(_pathOf(path)); }

bool TolvarInterceptor::isUserLoginRequest(const std::optional<HttpRequestOptions>& request) {
    if (!request) return false;
    if (extraIsTrue(*request, TolvarDio::kIsUserLoginExtra)) return true;
    const std::string path = text_util::trimmed(request->path);
    // A non-empty path settles the answer, even when it is no; the URI is consulted only when the
    // path is blank.
    if (!path.empty()) return isUserTokenRequestPath(path);
    const std::string uriPath = text_util::trimmed(request->uri().path().toStdString());
    if (!uriPath.empty()) return isUserTokenRequestPath(uriPath);
    return false;
}

bool TolvarInterceptor::hasRetriedTokenRefresh(const std::optional<HttpRequestOptions>& request) {
    return request && extraIsTrue(*request, kTokenRefreshRetriedExtra);
}

// A query in the request's path stays in the result; renewGuestTokenAndRepeat cuts it with _pathOf
// before comparing.
std::string TolvarInterceptor::resolveRequestPath(const ResponseEnvelope& envelope) {
    const std::optional<HttpRequestOptions> request = answeredRequest(envelope);
    if (!request) return "";
    if (std::string path = text_util::trimmed(request->path); !path.empty()) return path;
    return text_util::trimmed(request->uri().path().toStdString());
}

HttpCallOptions TolvarInterceptor::tokenRefreshRetryOptionsFor(const HttpRequestOptions& request) {
    HttpCallOptions options;
    options.extra = request.extra.is_object() ? request.extra : base::Json::object();
    options.extra[kTokenRefreshRetriedExtra] = true;
    // Counted from the request being repeated: attempt 1 goes out again as attempt 2.
    options.extra[LoganHttpRecorder::kAttemptKey] = LoganHttpRecorder::attempt(request) + 1;
    return options;
}

// True means the failure has been dealt with, which keeps settle() from adding its own toast. The
// order of the tests matters: the user-token check comes before the guest renewal, so a rejected
// user token signs out instead of fetching a guest token.
base::Future<bool> TolvarInterceptor::interceptorShowError(const ResponseEnvelope& given, const Replace& givenReplace) {
    // Copies: the caller's values need not outlive the first wait.
    const ResponseEnvelope envelope = given;
    const Replace replace = givenReplace;
    if (envelope.code == kAccountLoginElsewhereCode) {
        const base::Future<void> handled = _handleAccountLoginElsewhere();
        co_await handled;
        co_return true;
    }
    if (!isTokenRejected(envelope.code)) co_return false;
    const std::optional<HttpRequestOptions> request = answeredRequest(envelope);
    if (isUserLoginRequest(request)) {
        const base::Future<void> signedOut = forceLogoutForInvalidUserToken();
        co_await signedOut;
        co_return true;
    }
    const bool retried = hasRetriedTokenRefresh(request);
    const std::string path = resolveRequestPath(envelope);
    if (request && _guestTokens && guest_api::shouldRefreshGuestToken(retried, path, envelope.code)) {
        const base::Future<void> renewed = renewGuestTokenAndRepeat(*request, path, replace);
        co_await renewed;
        // True even if the renewal or the repeat failed; the caller learns the outcome from the
        // envelope.
        co_return true;
    }
    // Reached by a rejected request that already carries the retry mark. `request` holds a value
    // here, since hasRetriedTokenRefresh is false without one.
    if (retried) {
        Logan::httpDiagnostic(HttpDiagnostic::guestTokenRefreshFailed, std::nullopt, LoganHttpPersistencePolicy::endpoint(request->uri()));
        co_return true;
    }
    co_return false;
}

// Clears the stored token, fetches and stores a new one, then repeats the request, which relies on
// the token being stored by then. The parameters are taken by value so that they live in the
// coroutine across its waits.
base::Future<void> TolvarInterceptor::renewGuestTokenAndRepeat(HttpRequestOptions request, std::string path,
                                                               Replace replace) {
    Logan::httpDiagnostic(HttpDiagnostic::guestTokenRefreshing, std::nullopt, LoganHttpPersistencePolicy::endpoint(request.uri()));
    const base::Future<void> cleared = _guestTokens->storeGuestToken(std::nullopt);
    co_await cleared;
    if (!ownerAlive()) co_return;
    // Compared without the query, so parameters do not hide the access-code path. The flag shapes
    // the renewal call and decides below whether its failure reaches the caller.
    const bool access = _pathOf(path) == guest_api::kAccessCodePath;
    const base::Future<BaseResponse<base::Json>> fetched = _guestTokens->renewGuestToken(!access);
    const BaseResponse<base::Json> renewal = co_await fetched;
    if (!ownerAlive()) co_return;
    if (!renewal.successed()) {
        const base::Future<void> handled = _guestTokens->handleRenewalFailure(renewal);
        co_await handled;
        if (!ownerAlive()) co_return;
        // The access-code call reports a wrong clock itself: its toast was held back.
        if (access && renewal.code == guest_api::kInvalidTimestampCode) {
            // The caller sees the renewal's code in place of the rejected-token code. Other
            // renewal failures replace nothing, so the original envelope stands.
            replace(EnvelopeReading{static_cast<const ResponseEnvelope&>(renewal), std::nullopt});
        }
        co_return;
    }
    const base::Future<void> saved = _guestTokens->storeGuestToken(guest_api::infoValueText(renewal.data, "token"));
    co_await saved;
    if (!ownerAlive()) co_return;
    LoganHttpRecorder::retry(request);
    // A fresh client with the defaults: JSON, the guest token just stored, no UI.
    TolvarDio client(_context);
    // Asks for plain JSON because the caller's type is unknown here; completeRequest maps the
    // replacement to it later. The nested interceptor has both UI switches off, leaving the
    // overlay to the outer call.
    const base::Future<BaseResponse<base::Json>> repeated = client.request<base::Json>(
        request.path, request.cancelToken, request.data, methodOf(request.method), tokenRefreshRetryOptionsFor(request),
        request.queryParameters, std::make_shared<TolvarInterceptor>(_context, _guestTokens, false, false),
        TolvarRequestArgs::kDefaultTimeoutMs, TolvarRequestArgs::kDefaultTimeoutMs,
        TolvarRequestArgs::kDefaultTimeoutMs);
    const BaseResponse<base::Json> result = co_await repeated;
    // Needs no owner check: completeRequest's `replace` writes to a slot it shares by pointer, not
    // to the context.
    replace(readingOf(result));
}

// Each run clears the session, but the toast and the navigation are skipped while another run is
// busy with them or when sign-in is already on screen.
base::Future<void> TolvarInterceptor::forceLogoutForInvalidUserToken() {
    Logan::httpDiagnostic(HttpDiagnostic::loginExpired);
    const base::Future<void> cleared = clearSignedInUser();
    co_await cleared;
    if (!ownerAlive() || forcedSignOutRunning || onRoute(kLoginPageRoute)) co_return;
    forcedSignOutRunning = true;
    try {
        _context.shell.toasts.showFailure(TolvarErrors::accountTokenInvalidMessage(_context.shell.texts));
        const base::Future<void> turn = base::completed();
        co_await turn;
        // Tested again because the owner or the route may have changed during the wait. The flag
        // is lowered by hand on this exit too.
        if (!ownerAlive() || onRoute(kLoginPageRoute)) {
            forcedSignOutRunning = false;
            co_return;
        }
        const base::Future<void> navigated = _context.shell.navigator.replaceAllRoutes(
            kLoginPageRoute, base::Json{{"loginOrigin", "forced_user_token_expired"}});
        co_await navigated;
    } catch (...) {
        // Left raised after a failure, it would make later forced sign-outs clear the session
        // without leading the user to sign-in.
        forcedSignOutRunning = false;
        throw;
    }
    forcedSignOutRunning = false;
}

base::Future<void> TolvarInterceptor::_handleAccountLoginElsewhere() {
    const base::Future<void> cleared = clearSignedInUser();
    co_await cleared;
    if (!ownerAlive()) co_return;
    Logan::httpDiagnostic(HttpDiagnostic::accountLoginElsewhere);
    // A reply arriving while the notice is open has still cleared the session above; it just opens
    // no second dialog.
    if (loginElsewhereNoticeShowing) co_return;
    loginElsewhereNoticeShowing = true;
    AppNavigatorPort& navigator = _context.shell.navigator;
    if (navigator.hasBuildContext()) {
        try {
            // The button's callback captures the navigator and not `this`, so it does not depend
            // on this interceptor. The flag stays raised until the dialog's future completes.
            const base::Future<void> closed =
                _context.shell.dialogs.show(TolvarErrors::accountLoginElsewhereMessage(_context.shell.texts),
                                            [target = &navigator] { leaveAfterLoginElsewhere(*target); });
            co_await closed;
        } catch (...) {
            loginElsewhereNoticeShowing = false;
            throw;
        }
    } else {
        base::spawn(navigator.replaceAllRoutes(kLoginPageRoute, std::nullopt));
    }
    loginElsewhereNoticeShowing = false;
}

}  // namespace lumvale
