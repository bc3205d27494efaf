/*
 * Turns guest operations into requests: each one fills a TolvarCall with method, path and body or
 * query, and hands it to the shared client, whose typed future is the result. Most operations
 * return that future directly and do not touch the service again. Access codes and connecting must
 * first wait for a guest token or for device facts, so they are coroutines that check a lifetime
 * watch before using members after the wait. The two static body builders keep no state and take
 * their timestamp from the caller, so that the signed and the sent value are the same.
 */
#include "app/network/servers/network/sdwan/sdwan_service.h"

#include "app/configs/app_env_config.h"
#include "app/network/servers/network/sdwan/sdwan_calls.h"
#include "app/network/servers/network/sdwan/sdwan_guest_session.h"
#include "app/storage/stores/access_mode_util.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/desktop_info_util.h"
#include "app/utils/logan/logan.h"
#include "app/utils/md5_hex.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <QUuid>

#include <chrono>

namespace lumvale {

namespace {

using Response = SdwanService::Response;

constexpr int kShortTimeoutMs = 3000;
constexpr const char* kOperationSystem = "WINDOWS";

// An absent text becomes JSON null, not an empty string. The registration body sends that null,
// while connectNetwork strips it.
base::Json orNull(const std::optional<std::string>& text) { return text ? base::Json(*text) : base::Json(); }

}  // namespace

SdwanService::SdwanService(const OxTolvar& client, SdwanGuestSession& guestSession, AppStorage& storage,
                           DesktopInfoUtil& deviceInfo)
    : _client(client), _guestSession(guestSession), _storage(storage), _deviceInfo(deviceInfo) {}

base::Json SdwanService::registrationBody(const DesktopInfoUtil& deviceInfo, std::int64_t timestampMs) {
    // A missing name and one of blanks only both end up empty here and take the fallback name
    // below.
    const std::string name = text_util::trimmed(deviceInfo.clientName().value_or(""));
    const std::string localName = name.empty() ? "Lumvale" : name;
    const std::string version = AppEnvConfig::appVersion();
    base::Json body = base::Json::object();
    body["localName"] = localName;
    body["operationSystem"] = kOperationSystem;
    body["operationSystemVersion"] = orNull(deviceInfo.systemVersion());
    body["softwareVersion"] = version;
    body["appVersion"] = version;
    body["timestamp"] = timestampMs;
    // Signs the name exactly as sent, after trimming and fallback, directly followed by the
    // decimal timestamp: "PC1" and 1700000000000 hash as "PC11700000000000". A change to how
    // either field is filled must reach this line too.
    body["sign"] = md5Hex(localName + std::to_string(timestampMs));
    body["clientType"] = "PC";
    return body;
}

base::Json SdwanService::guestTokenBody(const std::string& clientKey, std::int64_t timestampMs,
                                        const std::string& nonce) {
    base::Json body = base::Json::object();
    body["clientKey"] = clientKey;
    body["nonce"] = nonce;
    body["timestamp"] = timestampMs;
    // The order is key, timestamp, nonce, without separators: key "k1", timestamp 5 and nonce "n"
    // hash as "k15n". All three must equal the fields set above.
    body["sign"] = md5Hex(clientKey + std::to_string(timestampMs) + nonce);
    return body;
}

// Runs in two stages: the session provides a guest token, using the two callbacks to fetch and to
// store one, and only then is the code posted. A failure of the first stage is returned as the
// result and nothing is posted.
base::Future<BaseResponse<VisitCodeInfo>> SdwanService::visitBCode(std::string code) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // The callbacks capture this reference and not the service, because they may run after the
    // service has gone; the session outlives it.
    SdwanGuestSession& session = _guestSession;
    const base::Future<SdwanGuestSession::GuestTokenResult> ensured = session.ensureGuestTokenForRequest(
        _storage.auth().guestToken(),
        [&session] {
            return session.getNewToken(
                SdwanBootstrapArgs{.showTimestampError = false, .timeout = TolvarRequestArgs::kDefaultTimeoutMs});
        },
        [&session](std::string token) { return session.storeGuestToken(std::move(token)); });
    auto [failure, token] = co_await ensured;
    // Must stay ahead of the first use of a member after the wait, since the service may have been
    // destroyed meanwhile.
    if (!alive) co_return typedEnvelope<VisitCodeInfo>(envelopeOfEndedOwner({}));
    if (failure) {
        BaseResponse<VisitCodeInfo> result;
        // Copies only the envelope base, so the caller sees the token request's outcome while the
        // VisitCodeInfo payload keeps its default.
        static_cast<ResponseEnvelope&>(result) = static_cast<const ResponseEnvelope&>(*failure);
        co_return result;
    }
    TolvarCall call = withRequestId(silent(Method::POST, kAccessCodePath, TolvarRequestArgs::kDefaultTimeoutMs));
    call.data = {{"code", code}};
    const base::Future<BaseResponse<VisitCodeInfo>> sent = _client.send<VisitCodeInfo>(std::move(call));
    co_return co_await sent;
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::connectNetwork(std::string networkId,
                                                                             std::optional<std::string> proxyMode) {
    // Taken before the first suspension, while the service certainly exists; the check after the
    // wait relies on it.
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> metadata = loadDeviceMetadata("SD-WAN connect metadata source=", _deviceInfo);
    co_await metadata;
    if (!alive) co_return typedEnvelope<NetworkConnectInfoM>(envelopeOfEndedOwner({}));
    base::Json body = base::Json::object();
    body["networkId"] = networkId;
    // An explicit mode wins. Otherwise the stored one is looked up here, after the metadata wait
    // and not at the time of the call.
    body["proxyMode"] = proxyMode ? *proxyMode : AccessModeUtil::currentProxyModeFor(_storage.network(), networkId);
    body["operationSystem"] = kOperationSystem;
    body["operationSystemVersion"] = orNull(_deviceInfo.systemVersion());
    body["softwareVersion"] = AppEnvConfig::appVersion();
    // Drops null fields: without a system version, operationSystemVersion goes and the other four
    // stay. erase returns the following element, so the iterator must not be advanced as well, and
    // the end is asked for anew each round because erasing can move it.
    for (auto it = body.begin(); it != body.end();) it = it->is_null() ? body.erase(it) : std::next(it);
    TolvarCall call = silent(Method::POST, "/inc/m-lumvale/p/network/v1/connect", TolvarRequestArgs::kDefaultTimeoutMs);
    call.data = std::move(body);
    const base::Future<BaseResponse<NetworkConnectInfoM>> sent = _client.send<NetworkConnectInfoM>(std::move(call));
    co_return co_await sent;
}

base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> SdwanService::getJoinedNetworks(
    std::optional<HttpCancelToken> cancelToken, int timeout) {
    // The caller sets both the timeout and the cancel token here; the other operations fix their
    // own timeout or keep the call's default.
    TolvarCall call = silent(Method::GET, "/inc/m-lumvale/p/network/v1/list", timeout);
    call.cancelToken = std::move(cancelToken);
    return _client.send<std::vector<NetworkConnectInfoM>>(std::move(call));
}

// Both arguments are strings and the alias comes first, so swapping them still compiles. Like
// removeNetwork, this starts from a plain TolvarCall and not from silent(), and so keeps that
// type's defaults, the timeout included.
base::Future<Response> SdwanService::renameNetwork(std::string alias, std::string networkId) {
    TolvarCall call;
    call.method = Method::PUT;
    call.path = "/inc/m-lumvale/p/network/v1/alias";
    call.data = {{"networkId", networkId}, {"networkAlias", alias}};
    return _client.send<base::Json>(std::move(call));
}

base::Future<Response> SdwanService::removeNetwork(std::string networkId) {
    TolvarCall call;
    call.method = Method::DELETE;
    call.path = "/inc/m-lumvale/p/network/v1/remove";
    call.data = {{"networkId", networkId}};
    return _client.send<base::Json>(std::move(call));
}

base::Future<Response> SdwanService::disconnectNetwork(std::string networkId) {
    TolvarCall call =
        silent(Method::POST, "/inc/m-lumvale/p/network/v1/disconnect", TolvarRequestArgs::kDefaultTimeoutMs);
    call.data = {{"networkId", networkId}};
    return _client.send<base::Json>(std::move(call));
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::getNetworkDisconnectInfo(std::string networkId) {
    TolvarCall call = silent(Method::GET, "/inc/m-lumvale/p/network/v1/simpleInfo", kShortTimeoutMs);
    // This request is a GET, so the id travels in the query; getCurrentNetworkInfo is a POST and
    // puts the same id in the body.
    call.queryParameters = base::Json{{"networkId", networkId}};
    return _client.send<NetworkConnectInfoM>(std::move(call));
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::getCurrentNetworkInfo(std::string networkId) {
    TolvarCall call = silent(Method::POST, "/inc/m-lumvale/p/network/v1/config", kShortTimeoutMs);
    call.data = {{"networkId", networkId}};
    return _client.send<NetworkConnectInfoM>(std::move(call));
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::getNetworkPayUrl(std::string networkId) {
    TolvarCall call = silent(Method::GET, "/inc/m-lumvale/v1/user/device/pay/url", kShortTimeoutMs);
    call.queryParameters = base::Json{{"networkId", networkId}};
    return _client.send<NetworkConnectInfoM>(std::move(call));
}

}  // namespace lumvale
