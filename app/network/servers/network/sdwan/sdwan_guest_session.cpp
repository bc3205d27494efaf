/*
 * Obtains a client id and then a guest token for it. getNewToken first asks
 * ensureClientIdForNewToken, which returns the id in memory or runs one shared creation that
 * registers through getClientId and stores the result. When a token renewal fails because the
 * client is unknown, handleRenewalFailure drops the id and registers again. The coroutines that
 * need members after a wait take a lifetime watch before it and test it before touching them; a
 * new wait needs the same test.
 */
#include "app/network/servers/network/sdwan/sdwan_guest_session.h"

#include "app/configs/app_env_config.h"
#include "app/network/_dio/lumvale/tolvar_response.h"
#include "app/network/servers/network/sdwan/sdwan_calls.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"

#include <memory>

namespace lumvale {

namespace {

// The info's `key` as trimmed text, or "" without one.
std::string infoText(const SdwanGuestSession::Response& response, const char* key) {
    return text_util::trimmed(guest_api::infoValueText(response.data, key).value_or(""));
}

// The failure of work whose session went while it waited.
SdwanGuestSession::Response endedWithSession() { return typedEnvelope<base::Json>(envelopeOfEndedOwner({})); }

// A free coroutine that takes everything by value, so it can finish after the session is gone. A
// reply that succeeds without a "clientKey" counts as a failure too and is handed back as it came.
base::Future<SdwanGuestSession::ClientIdResult> createClientId(SdwanGuestSession::Request create,
                                                               SdwanGuestSession::Save save,
                                                               base::LifetimeWatch session) {
    const base::Future<SdwanGuestSession::Response> created = create();
    SdwanGuestSession::Response response = co_await created;
    const std::string id = response.successed() ? infoText(response, "clientKey") : "";
    if (id.empty()) co_return SdwanGuestSession::ClientIdResult{"", std::move(response)};
    // `save` reaches into the session, so the watch is tested after the request and before saving.
    // After the save just local values are used, so no second test is needed.
    if (!session) co_return SdwanGuestSession::ClientIdResult{"", endedWithSession()};
    const base::Future<void> saved = save(id);
    co_await saved;
    co_return SdwanGuestSession::ClientIdResult{id, std::nullopt};
}

base::Future<SdwanGuestSession::GuestTokenResult> createGuestToken(SdwanGuestSession::Request fetch,
                                                                   SdwanGuestSession::Save save,
                                                                   base::LifetimeWatch session) {
    const base::Future<SdwanGuestSession::Response> fetched = fetch();
    SdwanGuestSession::Response response = co_await fetched;
    if (!response.successed()) co_return SdwanGuestSession::GuestTokenResult{std::move(response), ""};
    const std::string token = infoText(response, "token");
    if (token.empty()) {
        // The reply itself succeeded, so its code must be replaced, or the caller would take a
        // response without a token for a success. A token of blanks alone is trimmed to "" and
        // ends here as well.
        response.code = kUnreadableEnvelopeCode;
        response.msg = "Guest token is missing";
        co_return SdwanGuestSession::GuestTokenResult{std::move(response), ""};
    }
    if (!session) co_return SdwanGuestSession::GuestTokenResult{endedWithSession(), ""};
    const base::Future<void> saved = save(token);
    co_await saved;
    co_return SdwanGuestSession::GuestTokenResult{std::nullopt, token};
}

}  // namespace

SdwanGuestSession::SdwanGuestSession(const OxTolvar& client, AppStorage& storage, ShellPorts shell,
                                     DesktopInfoUtil& deviceInfo)
    : _client(client), _storage(storage), _shell(shell), _deviceInfo(deviceInfo) {}

base::Future<void> SdwanGuestSession::storeClientId(std::optional<std::string> id) {
    // Copies the id into memory before the next line moves it away; in the other order memory
    // could end up with an empty id. Memory is therefore up to date while the store is still
    // writing.
    setClientId(id.value_or(""));
    const base::Future<void> saved = _storage.device().saveClientId(std::move(id));
    co_await saved;
}

base::Future<void> SdwanGuestSession::storeGuestToken(std::optional<std::string> token) {
    const base::Future<void> saved = _storage.auth().saveGuestToken(std::move(token));
    co_await saved;
}

base::Future<void> SdwanGuestSession::saveNewClientId(std::string id) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> savedId = storeClientId(id);
    co_await savedId;
    // The settings are reached through this session's storage reference, so the version is skipped
    // if the session went while the id was being saved.
    if (!alive) co_return;
    const base::Future<void> savedVersion = _storage.settings().saveAppVersion(AppEnvConfig::appVersion());
    co_await savedVersion;
}

void SdwanGuestSession::showClockToast(const ResponseEnvelope& response) const {
    // Other failures show nothing here; they reach the caller in the response alone.
    if (response.code != SdwanService::kInvalidTimestampCode) return;
    _shell.toasts.showFailure(_shell.texts.translate("error_invalidTimestampSyncSystemTime"));
}

base::Future<SdwanGuestSession::Response> SdwanGuestSession::getClientId(SdwanBootstrapArgs args) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Must finish before the body is built, since the registration describes the computer from
    // `_deviceInfo`. A source that failed does not stop the registration.
    const base::Future<void> metadata = loadDeviceMetadata("SD-WAN client metadata source=", _deviceInfo);
    co_await metadata;
    if (!alive) co_return endedWithSession();
    TolvarCall call = withRequestId(silent(Method::POST, SdwanService::kRegistrationPath, args.timeout));
    // The timestamp is taken after the metadata wait, so up to 2 seconds of loading do not age it.
    call.data = SdwanService::registrationBody(_deviceInfo, nowMs());
    call.cancelToken = std::move(args.cancelToken);
    const base::Future<Response> sent = _client.send<base::Json>(std::move(call));
    Response response = co_await sent;
    if (!alive) co_return endedWithSession();
    if (args.showTimestampError) showClockToast(response);
    co_return response;
}

base::Future<SdwanGuestSession::Response> SdwanGuestSession::getNewToken(SdwanBootstrapArgs args) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<ClientIdResult> ensured = ensureClientIdForNewToken(
        clientId(), [this, args] { return getClientId(args); },
        [this](std::string id) { return saveNewClientId(std::move(id)); });
    auto [clientKey, failure] = co_await ensured;
    if (!alive) co_return endedWithSession();
    // Without a client id no token is requested; the caller receives the registration's response
    // instead.
    if (failure) co_return std::move(*failure);
    TolvarCall call = withRequestId(silent(Method::POST, SdwanService::kGuestTokenPath, args.timeout));
    // The id in the body is a second fresh UUID, not the one withRequestId put in the header.
    call.data = SdwanService::guestTokenBody(clientKey, nowMs(), freshUuid());
    call.cancelToken = std::move(args.cancelToken);
    const base::Future<Response> sent = _client.send<base::Json>(std::move(call));
    Response response = co_await sent;
    if (!alive) co_return endedWithSession();
    if (args.showTimestampError) showClockToast(response);
    co_return response;
}

base::Future<BaseResponse<base::Json>> SdwanGuestSession::renewGuestToken(bool showTimestampError) {
    return getNewToken(SdwanBootstrapArgs{.showTimestampError = showTimestampError});
}

base::Future<void> SdwanGuestSession::handleRenewalFailure(ResponseEnvelope response) {
    Logan::httpDiagnostic(HttpDiagnostic::guestTokenRefreshFailed, base::Json(response.code));
    // Any other code ends with the diagnostic, and the client id is kept.
    if (response.code != kUnknownClientCode) co_return;
    const base::Future<void> reRegistered = clearGuestClientIdAndReRegister();
    co_await reRegistered;
}

base::Future<void> SdwanGuestSession::clearGuestClientIdAndReRegister() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Clears the id in memory as well, so a token request that starts after this finds none and
    // does not reuse the rejected one.
    const base::Future<void> cleared = storeClientId(std::nullopt);
    co_await cleared;
    if (!alive) co_return;
    Logan::httpDiagnostic(HttpDiagnostic::guestClientRegistering);
    const base::Future<Response> registered = getClientId();
    const Response response = co_await registered;
    if (!alive) co_return;
    if (!response.successed()) {
        Logan::httpDiagnostic(HttpDiagnostic::guestClientRegistrationFailed, base::Json(response.code));
        co_return;
    }
    // A success without a "clientKey" stores none, which leaves the id empty, so the next token
    // request registers again.
    const base::Future<void> saved = storeClientId(guest_api::infoValueText(response.data, "clientKey"));
    co_await saved;
    Logan::httpDiagnostic(HttpDiagnostic::guestClientRegistered);
}

// An id that is not blank comes back at once, trimmed, and neither `create` nor `save` runs: " abc
// " gives "abc". Otherwise a caller that joins a running creation has its own `create` and `save`
// ignored, so the first caller's time-out, cancel token and toast setting apply to it too.
base::Future<SdwanGuestSession::ClientIdResult> SdwanGuestSession::ensureClientIdForNewToken(
    std::string cachedClientId, Request create, Save save) {
    std::string cached = text_util::trimmed(cachedClientId);
    if (!cached.empty()) return base::Future<ClientIdResult>::value({std::move(cached), std::nullopt});
    return _clientIdCreation.run(
        [&] { return createClientId(std::move(create), std::move(save), _lifetime.watch()); });
}

// Works like ensureClientIdForNewToken, but the pair is the other way round: the failure comes
// first and the token second.
base::Future<SdwanGuestSession::GuestTokenResult> SdwanGuestSession::ensureGuestTokenForRequest(
    std::optional<std::string> storedToken, Request fetch, Save save) {
    std::string stored = text_util::trimmed(storedToken.value_or(""));
    if (!stored.empty()) return base::Future<GuestTokenResult>::value({std::nullopt, std::move(stored)});
    return _guestTokenCreation.run(
        [&] { return createGuestToken(std::move(fetch), std::move(save), _lifetime.watch()); });
}

bool SdwanGuestSession::isGuestBootstrapPath(std::string_view path) { return guest_api::isGuestBootstrapPath(path); }

// The decision is made in guest_api, so change the rule there and not in this forwarder.
bool SdwanGuestSession::shouldRefreshGuestToken(bool alreadyRetried, std::string_view path, std::int64_t code) {
    return guest_api::shouldRefreshGuestToken(alreadyRetried, path, code);
}

}  // namespace lumvale
