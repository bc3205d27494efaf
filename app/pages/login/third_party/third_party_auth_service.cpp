/*
 * Runs a browser sign-in from start to finish as a coroutine. It starts the loopback listener with
 * a fresh random state, opens the provider's address carrying that state, and waits on a completer
 * that the listener's handlers or dispose will complete. The handlers, the coroutine and the
 * pending member all refer to that one completer, and the first outcome wins. The listener must be
 * running before the address is built, because the address contains the bound port. The service
 * may be destroyed during a wait, so its members are used again only after a check.
 */
#include "app/pages/login/third_party/third_party_auth_service.h"

#include "app/configs/sign_in_config.h"
#include "app/pages/login/auth_log_tag.h"
#include "app/pages/login/third_party/apple_sign_in_service.h"
#include "app/pages/login/third_party/oauth_errors.h"
#include "app/utils/logan/logan.h"
#include "engine/plugins/url_launcher_plugin.h"

#include <QByteArray>
#include <QPointer>

#include <openssl/rand.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace lumvale {

namespace {

constexpr std::string_view kStateAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

// Escapes everything but letters, digits and "-._~", so "a:b/c" becomes "a%3Ab%2Fc" and a value
// cannot break the query apart.
std::string encodeComponent(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// The endpoint must not have a query yet, since the first separator is "?". Endpoint E with a=1
// and b="x y" gives "E?a=1&b=x%20y". Keys are written as they are, so they must need no escaping.
std::string withQuery(const std::string& endpoint, const std::vector<std::pair<const char*, std::string>>& parameters) {
    std::string address = endpoint;
    char separator = '?';
    for (const auto& [key, value] : parameters) {
        address += separator;
        address += key;
        address += '=';
        address += encodeComponent(value);
        separator = '&';
    }
    return address;
}

// The handlers of one flow: the first outcome completes it and clears the pending
// completion of a service still there.
struct FlowHandlers {
    // Becomes null when the service is destroyed. finishPending holds a plain pointer to the
    // service, so it may be called only after this has been checked.
    QPointer<ThirdPartyAuthService> service;
    base::Completer<OAuthPayload> completer;
    std::function<void()> finishPending;

    void succeed(OAuthPayload payload) {
        if (completer.isCompleted()) return;
        // The pending completion is cleared before the result is delivered, so code resumed by the
        // result finds no flow pending and can start another.
        if (service) finishPending();
        completer.complete(std::move(payload));
    }
    void fail() {
        if (completer.isCompleted()) return;
        if (service) finishPending();
        completer.completeError(OAuthAuthException::callbackInvalid());
    }
};

}  // namespace

ThirdPartyAuthService::ThirdPartyAuthService(const AppleSignInService* apple,
                                             std::unique_ptr<OAuthCallbackServer> callbackServer,
                                             engine::UrlLauncherPlugin* launcher, QObject* parent)
    : QObject(parent), _appleSignInService(apple), _callbackServer(std::move(callbackServer)), _launcher(launcher) {}

ThirdPartyAuthService::~ThirdPartyAuthService() {
    // A flow still waiting would otherwise never end.
    (void)dispose();
}

// Without an Apple service the answer is an immediate false.
base::Future<bool> ThirdPartyAuthService::isAppleSignInAvailable() const {
    return _appleSignInService ? _appleSignInService->isAvailable() : base::Future<bool>::value(false);
}

base::Future<OAuthPayload> ThirdPartyAuthService::signInWithGoogle() { return _googleDesktopBrowserFlow(); }

base::Future<OAuthPayload> ThirdPartyAuthService::signInWithApple() { return _appleDesktopBrowserFlow(); }

// The redirect given here must be the one later sent with the code; the Google flow takes both
// from the same string.
std::string ThirdPartyAuthService::buildGoogleDesktopAuthUri(const std::string& redirectUri, const std::string& state) {
    return withQuery(GoogleSignInConfig::authorizationEndpoint(), {{"client_id", GoogleSignInConfig::desktopClientId()},
                                                                   {"redirect_uri", redirectUri},
                                                                   {"response_type", "code"},
                                                                   {"scope", "email profile openid"},
                                                                   {"access_type", "offline"},
                                                                   {"prompt", "select_account"},
                                                                   {"include_granted_scopes", "true"},
                                                                   {"state", state}});
}

std::string ThirdPartyAuthService::_generateState() {
    // Bytes at or above the largest multiple of 36 are drawn again, so every
    // character is equally likely.
    constexpr unsigned kLimit = 256 - 256 % kStateAlphabet.size();
    std::string state;
    while (state.size() < kStateLength) {
        unsigned char bytes[32];
        // A failed generator ends the sign-in, because a guessable state would let a foreign
        // request pass as this flow's callback.
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the secure random generator failed");
        for (unsigned char byte : bytes) {
            // The limit is 252, seven times 36: byte 37 gives "1", byte 251 gives "z", and 252 to
            // 255 are skipped. One round of 32 bytes is enough unless more than six are skipped;
            // the length test stops at 26.
            if (byte < kLimit && state.size() < kStateLength) state += kStateAlphabet[byte % kStateAlphabet.size()];
        }
    }
    return state;
}

// The listener stops first, so no late callback competes with the cancellation. A flow still
// waiting for the listener to start is not pending yet; it notices the stop itself once it
// resumes. Calling this again does no more than stop an idle listener.
base::Future<void> ThirdPartyAuthService::dispose() {
    base::Future<void> stopped = _callbackServer->stop();
    if (_pendingCompleter && !_pendingCompleter->isCompleted()) {
        // Taken out of the member before it is completed, since code resumed by the error may call
        // back into this service or start a new flow.
        base::Completer<OAuthPayload> pending = *_pendingCompleter;
        _pendingCompleter.reset();
        pending.completeError(OAuthAuthException::cancelled());
    }
    return stopped;
}

// Forgets the completion without completing it; whoever calls this delivers the outcome.
void ThirdPartyAuthService::finishPending() { _pendingCompleter.reset(); }

void ThirdPartyAuthService::openInBrowser(const std::string& url, base::Completer<OAuthPayload>& completer) {
    bool opened = false;
    try {
        // A null launcher, a false result and a thrown std::exception all count as not opened.
        opened = _launcher && _launcher->launchUrl(url);
    } catch (const std::exception& error) {
        Logan::error(std::string("ThirdPartyAuthService: the browser did not open: ") + error.what(),
                     std::string(kAuthLogTag));
    }
    if (opened) return;
    (void)_callbackServer->stop();
    // If the flow already has its outcome, that one stands, and the caller receives it from the
    // completer instead of a launch failure.
    if (completer.isCompleted()) return;
    // The throw below ends the flow in place of the completer, so a later dispose must not find it
    // still pending.
    _pendingCompleter.reset();
    throw OAuthAuthException::sdkError("oauth_launch_browser_failed");
}

base::Future<OAuthPayload> ThirdPartyAuthService::_googleDesktopBrowserFlow() {
    // Shared because the listener's handlers and this coroutine both need it, and either may
    // outlive the other.
    auto handlers = std::make_shared<FlowHandlers>(FlowHandlers{this, {}, [this] { finishPending(); }});
    const QPointer<ThirdPartyAuthService> self(this);
    const std::string state = _generateState();
    // The code handler is handed over before the port is bound, so it holds this string by
    // reference and reads it when the code arrives. It is filled in before the browser opens, so a
    // genuine callback finds it set.
    auto redirect = std::make_shared<std::string>();
    const base::Future<bool> starting = _callbackServer->start(
        state,
        [handlers, redirect](const std::string& code) {
            handlers->succeed(OAuthPayload{.provider = OAuthProvider::google,
                                           .flow = OAuthFlow::desktopBrowser,
                                           .authorizationCode = code,
                                           .redirectUrl = *redirect,
                                           .oauthClientId = GoogleSignInConfig::desktopClientId()});
        },
        [handlers] { handlers->fail(); }, kGoogleTimeout, /*allowStateRedirect=*/false);
    const bool started = co_await starting;
    // The service may have been destroyed during the wait. No member may be touched above this
    // check.
    if (!self) throw OAuthAuthException::cancelled();
    if (!started) throw OAuthAuthException::serverStartFailed();
    // Disposed while the listener started.
    if (!_callbackServer->isListening()) throw OAuthAuthException::cancelled();
    *redirect = _callbackServer->loopbackUri();
    // Registered before the browser opens, so that from here on dispose can cancel the flow.
    _pendingCompleter = handlers->completer;
    openInBrowser(buildGoogleDesktopAuthUri(*redirect, state), handlers->completer);
    const base::Future<OAuthPayload> outcome = handlers->completer.future();
    // No member is used after this wait, so the service may be gone by the time the outcome
    // arrives.
    co_return co_await outcome;
}

// Follows the Google flow's steps and checks, but the browser reaches the listener by way of the
// control plane, so the loopback address travels inside the state.
base::Future<OAuthPayload> ThirdPartyAuthService::_appleDesktopBrowserFlow() {
    auto handlers = std::make_shared<FlowHandlers>(FlowHandlers{this, {}, [this] { finishPending(); }});
    const QPointer<ThirdPartyAuthService> self(this);
    const std::string state = _generateState();
    const base::Future<bool> starting = _callbackServer->start(
        state,
        [handlers](const std::string& code) {
            // The redirect must match the one sent to Apple, which is the configured address and
            // not the loopback one. It is known beforehand, so no shared string is needed.
            handlers->succeed(OAuthPayload{.provider = OAuthProvider::apple,
                                           .flow = OAuthFlow::desktopBrowser,
                                           .authorizationCode = code,
                                           .redirectUrl = AppleSignInConfig::redirectUrl()});
        },
        [handlers] { handlers->fail(); }, kAppleTimeout, /*allowStateRedirect=*/true);
    const bool started = co_await starting;
    if (!self) throw OAuthAuthException::cancelled();
    if (!started) throw OAuthAuthException::serverStartFailed();
    // A true start can be outdated by now: dispose may have stopped the listener during the wait,
    // and the browser would then return to a closed port.
    if (!_callbackServer->isListening()) throw OAuthAuthException::cancelled();
    _pendingCompleter = handlers->completer;
    // Apple posts to the control plane, which sends the browser on to the address
    // carried after the marker.
    const std::string sentState =
        state + OAuthCallbackServer::kStateRedirectMarker + encodeComponent(_callbackServer->loopbackUri());
    // The loopback address is escaped a second time here as part of the state: its ":" is "%3A" in
    // sentState and "%253A" in the query. Decoding the query once therefore leaves the address
    // after the marker still escaped.
    const std::string address = withQuery(AppleSignInConfig::authorizationEndpoint(),
                                          {{"client_id", AppleSignInConfig::clientId()},
                                           {"redirect_uri", AppleSignInConfig::redirectUrl()},
                                           {"response_type", "code"},
                                           {"response_mode", "form_post"},
                                           {"scope", "name email"},
                                           {"state", sentState}});
    Logan::code("ThirdPartyAuthService: Apple desktop URL=" + address, false, std::string(kAuthLogTag));
    openInBrowser(address, handlers->completer);
    const base::Future<OAuthPayload> outcome = handlers->completer.future();
    co_return co_await outcome;
}

}  // namespace lumvale
