#pragma once
// Google and Apple sign-in through the default browser: a one-shot loopback
// listener, the provider's authorisation address opened in the browser, and the
// code the browser brings back, as an `OAuthPayload`. Failures are
// `OAuthAuthException`s. One belongs to each sign-in screen.
//
// Thread rule: UI thread only. One flow at a time: starting one ends an earlier
// one's listener without completing it, so the caller keeps to one (the screen's
// busy flags do). Not guaranteed: no proof key is sent, as the control plane takes
// none; the state check of the listener is what ties the callback to this flow.
#include "app/pages/login/third_party/oauth_callback_server.h"
#include "app/pages/login/third_party/oauth_payload.h"
#include "base/async/future.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace engine {
class UrlLauncherPlugin;
}

namespace lumvale {

class AppleSignInService;

class ThirdPartyAuthService : public QObject {
    Q_OBJECT
public:
    static constexpr base::Duration kGoogleTimeout{300000};
    static constexpr base::Duration kAppleTimeout{60000};
    static constexpr std::size_t kStateLength = 26;

    // `apple` and `launcher` may be null (not registered): Apple is then unavailable,
    // and opening the browser fails.
    ThirdPartyAuthService(const AppleSignInService* apple, std::unique_ptr<OAuthCallbackServer> callbackServer,
                          engine::UrlLauncherPlugin* launcher, QObject* parent = nullptr);
    ~ThirdPartyAuthService() override;

    base::Future<bool> isAppleSignInAvailable() const;
    base::Future<OAuthPayload> signInWithGoogle();
    base::Future<OAuthPayload> signInWithApple();
    // Google's authorisation address for the loopback `redirectUri` and `state`.
    static std::string buildGoogleDesktopAuthUri(const std::string& redirectUri, const std::string& state);
    // 26 characters of "0-9a-z" from the platform's secure random generator.
    static std::string _generateState();
    // Stops the listener and fails a pending flow as cancelled.
    base::Future<void> dispose();

private:
    base::Future<OAuthPayload> _googleDesktopBrowserFlow();
    base::Future<OAuthPayload> _appleDesktopBrowserFlow();
    // Opens `url`; on failure stops the listener and throws the launch failure
    // unless the flow finished meanwhile.
    void openInBrowser(const std::string& url, base::Completer<OAuthPayload>& completer);
    void finishPending();

    const AppleSignInService* _appleSignInService;
    std::unique_ptr<OAuthCallbackServer> _callbackServer;
    engine::UrlLauncherPlugin* _launcher;
    std::optional<base::Completer<OAuthPayload>> _pendingCompleter;
};

}  // namespace lumvale
