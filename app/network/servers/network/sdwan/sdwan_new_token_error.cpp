/*
 * Logs a failed guest-token request and, only for kUnknownClientCode, replaces the client id. Each
 * step is awaited before the next starts, so clearing, registering and saving cannot overlap
 * within one run.
 */
#include "app/network/servers/network/sdwan/sdwan_new_token_error.h"

#include "app/network/servers/network/sdwan/sdwan_guest_session.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "app/utils/logan/logan.h"

namespace lumvale {

base::Future<void> handleGuestNewTokenFailure(ResponseEnvelope response) {
    Logan::httpDiagnostic(HttpDiagnostic::guestTokenRefreshFailed, base::Json(response.code));
    // With another code the client id is kept and nothing is registered.
    if (response.code != kUnknownClientCode) co_return;
    const base::Future<void> reRegistered = clearGuestClientIdAndReRegister();
    co_await reRegistered;
}

base::Future<void> clearGuestClientIdAndReRegister() {
    // Cleared before registering, so that a failed registration leaves no client id behind instead
    // of the one the control plane rejected.
    const base::Future<void> cleared = SdwanGuestSession::storeClientId(std::nullopt);
    co_await cleared;
    Logan::httpDiagnostic(HttpDiagnostic::guestClientRegistering);
    const base::Future<SdwanService::Response> registered = SdwanService::getClientId();
    const SdwanService::Response response = co_await registered;
    if (!response.successed()) {
        Logan::httpDiagnostic(HttpDiagnostic::guestClientRegistrationFailed, base::Json(response.code));
        co_return;
    }
    const base::Future<void> saved = SdwanGuestSession::storeClientId(infoValueText(response.data, "clientKey"));
    co_await saved;
    Logan::httpDiagnostic(HttpDiagnostic::guestClientRegistered);
}

}  // namespace lumvale
