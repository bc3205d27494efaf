#pragma once
// The UI policy of every control-plane call: the client's own error list, and
// what the client does by itself about a rejected token. A rejected guest token
// is renewed and the request repeated once, inside this call's completion, so
// the caller receives the repeat's envelope; a rejected user token signs the
// user out; an account signed in elsewhere signs out after a notice. Each of
// these stops at its next step once the context has gone, reaching nothing of it.
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/lumvale/control_plane_context.h"
#include "app/network/_dio/lumvale/guest_token_source.h"
#include "app/network/_dio/lumvale/ui_interceptor.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class TolvarInterceptor : public UIinterceptor {
public:
    // Marks the one repetition of a request after a guest-token renewal.
    static constexpr const char* kTokenRefreshRetriedExtra = "tolvarTokenRefreshRetried";

    // `guestTokens` renews a rejected guest token; without one (the guest
    // session's own calls) a rejected guest token is only reported.
    TolvarInterceptor(const ControlPlaneContext& context, GuestTokenSource* guestTokens, bool showError = true,
                      bool showLoading = true);

    base::Future<bool> interceptorShowError(const ResponseEnvelope& envelope, const Replace& replace) override;

    static bool isUserLoginRequest(const std::optional<HttpRequestOptions>& request);
    static bool isUserTokenRequestPath(std::string_view path);
    // A URI's path, or the text before the first "?".
    static std::string _pathOf(std::string_view text);
    static bool hasRetriedTokenRefresh(const std::optional<HttpRequestOptions>& request);
    // The path of the request the envelope's reply answers (its path, else its
    // URI's path), trimmed; "" without one.
    static std::string resolveRequestPath(const ResponseEnvelope& envelope);
    // Options for the repetition: only the request's extras, marked as retried
    // and counted as the next attempt. No per-call headers travel along.
    static HttpCallOptions tokenRefreshRetryOptionsFor(const HttpRequestOptions& request);

    // Clears the session; the first of simultaneous runs toasts and returns to sign-in.
    base::Future<void> forceLogoutForInvalidUserToken();
    // Clears the session; the first of simultaneous runs shows the notice.
    base::Future<void> _handleAccountLoginElsewhere();

private:
    base::Future<void> renewGuestTokenAndRepeat(HttpRequestOptions request, std::string path, Replace replace);
    base::Future<void> clearSignedInUser();
    bool onRoute(const char* route) const;

    const ControlPlaneContext& _context;
    GuestTokenSource* _guestTokens;
};

}  // namespace lumvale
