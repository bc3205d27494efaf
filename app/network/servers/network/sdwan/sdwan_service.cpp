#include "app/network/servers/network/sdwan/sdwan_service.h"

#include "app/configs/app_env_config.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/servers/network/sdwan/sdwan_guest_session.h"
#include "app/pages/connection/access_mode/access_mode_util.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/desktop_info_util.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <QCryptographicHash>
#include <QUuid>

#include <chrono>

namespace lumvale {

namespace {

using Response = SdwanService::Response;

constexpr int kMetadataLimitMs = 2000;
constexpr int kShortTimeoutMs = 3000;
constexpr const char* kOperationSystem = "WINDOWS";

std::string freshUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::string md5Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Milliseconds since the Unix epoch: the clock's microseconds divided by 1,000, rounded down.
std::int64_t nowMs() {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(base::clock().now().time_since_epoch());
    return micros.count() / 1000;
}

base::Json orNull(const std::optional<std::string>& text) { return text ? base::Json(*text) : base::Json(); }

TolvarCall silent(Method method, std::string path, int timeoutMs) {
    TolvarCall call;
    call.method = method;
    call.path = std::move(path);
    call.showError = false;
    call.showLoading = false;
    call.timeoutMs = timeoutMs;
    return call;
}

TolvarCall withRequestId(TolvarCall call) {
    call.headers.set(SdwanService::kRequestIdHeader, freshUuid());
    return call;
}

base::Future<void> waitLimited(base::Future<void> load) {
    const base::Future<void> limited = base::timeout(std::move(load), base::Duration(kMetadataLimitMs));
    co_await limited;
}

base::Future<void> packageInfoLoad() {
    const base::Future<PackageInfo> info = AppEnvConfig::getPackageInfo();
    co_await info;
}

// One metadata source within its limit; a failure is logged and the request goes on.
base::Future<void> loadSource(std::string prefix, const char* source, std::function<base::Future<void>()> load) {
    try {
        const base::Future<void> limited = waitLimited(load());
        co_await limited;
    } catch (const std::exception& error) {
        Logan::error(prefix + source + " unavailable: " + error.what(), std::string("Network"));
    }
}

// The package and device information, loaded together before a registration or a connect.
base::Future<void> loadDeviceMetadata(const std::string& prefix) {
    std::vector<base::Future<void>> loads;
    loads.push_back(loadSource(prefix, "packageInfo", packageInfoLoad));
    loads.push_back(loadSource(prefix, "deviceInfo", DeviceInfoUtil::loadInfo));
    return base::waitAll(std::move(loads));
}

void showClockToast(const ResponseEnvelope& response) {
    if (response.code != SdwanService::kInvalidTimestampCode) return;
    if (AppToastPort* toasts = AppToastPort::registered()) {
        toasts->showFailure(translate("error_invalidTimestampSyncSystemTime"));
    }
}

// Keeps a new client id in storage and memory, with the version it was made by.
base::Future<void> saveNewClientId(std::string id) {
    const base::Future<void> savedId = SdwanGuestSession::storeClientId(id);
    co_await savedId;
    AppStorage* storage = AppStorage::registered();
    if (!storage) co_return;
    const base::Future<void> savedVersion = storage->settings().saveAppVersion(AppEnvConfig::appVersion());
    co_await savedVersion;
}

}  // namespace

base::Json SdwanService::registrationBody(std::int64_t timestampMs) {
    const std::string name = text_util::trimmed(DesktopInfoUtil::clientName().value_or(""));
    const std::string localName = name.empty() ? "Lumvale" : name;
    const std::string version = AppEnvConfig::appVersion();
    base::Json body = base::Json::object();
    body["localName"] = localName;
    body["operationSystem"] = kOperationSystem;
    body["operationSystemVersion"] = orNull(DesktopInfoUtil::systemVersion());
    body["softwareVersion"] = version;
    body["appVersion"] = version;
    body["timestamp"] = timestampMs;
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
    body["sign"] = md5Hex(clientKey + std::to_string(timestampMs) + nonce);
    return body;
}

base::Future<Response> SdwanService::getClientId(SdwanBootstrapArgs args) {
    const base::Future<void> metadata = loadDeviceMetadata("SD-WAN client metadata source=");
    co_await metadata;
    TolvarCall call = withRequestId(silent(Method::POST, kRegistrationPath, args.timeout));
    call.data = registrationBody(nowMs());
    call.cancelToken = std::move(args.cancelToken);
    const base::Future<Response> sent = OxTolvar::shared().send<base::Json>(std::move(call));
    Response response = co_await sent;
    if (args.showTimestampError) showClockToast(response);
    co_return response;
}

base::Future<Response> SdwanService::getNewToken(SdwanBootstrapArgs args) {
    const base::Future<SdwanGuestSession::ClientIdResult> ensured = SdwanGuestSession::ensureClientIdForNewToken(
        SdwanGuestSession::clientId(), [args] { return getClientId(args); }, saveNewClientId);
    auto [clientKey, failure] = co_await ensured;
    if (failure) co_return std::move(*failure);
    TolvarCall call = withRequestId(silent(Method::POST, kGuestTokenPath, args.timeout));
    call.data = guestTokenBody(clientKey, nowMs(), freshUuid());
    call.cancelToken = std::move(args.cancelToken);
    const base::Future<Response> sent = OxTolvar::shared().send<base::Json>(std::move(call));
    Response response = co_await sent;
    if (args.showTimestampError) showClockToast(response);
    co_return response;
}

base::Future<BaseResponse<VisitCodeInfo>> SdwanService::visitBCode(std::string code) {
    AppStorage* storage = AppStorage::registered();
    const std::optional<std::string> stored = storage ? storage->auth().guestToken() : std::nullopt;
    const base::Future<SdwanGuestSession::GuestTokenResult> ensured = SdwanGuestSession::ensureGuestTokenForRequest(
        stored,
        [] {
            return getNewToken(SdwanBootstrapArgs{.showTimestampError = false,
                                                  .timeout = TolvarRequestArgs::kDefaultTimeoutMs});
        },
        [](std::string token) { return SdwanGuestSession::storeGuestToken(std::move(token)); });
    auto [failure, token] = co_await ensured;
    if (failure) {
        BaseResponse<VisitCodeInfo> result;
        static_cast<ResponseEnvelope&>(result) = static_cast<const ResponseEnvelope&>(*failure);
        co_return result;
    }
    TolvarCall call = withRequestId(silent(Method::POST, kAccessCodePath, TolvarRequestArgs::kDefaultTimeoutMs));
    call.data = {{"code", code}};
    const base::Future<BaseResponse<VisitCodeInfo>> sent = OxTolvar::shared().send<VisitCodeInfo>(std::move(call));
    co_return co_await sent;
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::connectNetwork(std::string networkId,
                                                                             std::optional<std::string> proxyMode) {
    const base::Future<void> metadata = loadDeviceMetadata("SD-WAN connect metadata source=");
    co_await metadata;
    base::Json body = base::Json::object();
    body["networkId"] = networkId;
    body["proxyMode"] = proxyMode ? *proxyMode : AccessModeUtil::currentProxyModeFor(networkId);
    body["operationSystem"] = kOperationSystem;
    body["operationSystemVersion"] = orNull(DesktopInfoUtil::systemVersion());
    body["softwareVersion"] = AppEnvConfig::appVersion();
    for (auto it = body.begin(); it != body.end();) it = it->is_null() ? body.erase(it) : std::next(it);
    TolvarCall call = silent(Method::POST, "/inc/m-lumvale/p/network/v1/connect", TolvarRequestArgs::kDefaultTimeoutMs);
    call.data = std::move(body);
    const base::Future<BaseResponse<NetworkConnectInfoM>> sent =
        OxTolvar::shared().send<NetworkConnectInfoM>(std::move(call));
    co_return co_await sent;
}

base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> SdwanService::getJoinedNetworks(
    std::optional<HttpCancelToken> cancelToken, int timeout) {
    TolvarCall call = silent(Method::GET, "/inc/m-lumvale/p/network/v1/list", timeout);
    call.cancelToken = std::move(cancelToken);
    return OxTolvar::shared().send<std::vector<NetworkConnectInfoM>>(std::move(call));
}

base::Future<Response> SdwanService::renameNetwork(std::string alias, std::string networkId) {
    TolvarCall call;
    call.method = Method::PUT;
    call.path = "/inc/m-lumvale/p/network/v1/alias";
    call.data = {{"networkId", networkId}, {"networkAlias", alias}};
    return OxTolvar::shared().send<base::Json>(std::move(call));
}

base::Future<Response> SdwanService::removeNetwork(std::string networkId) {
    TolvarCall call;
    call.method = Method::DELETE;
    call.path = "/inc/m-lumvale/p/network/v1/remove";
    call.data = {{"networkId", networkId}};
    return OxTolvar::shared().send<base::Json>(std::move(call));
}

base::Future<Response> SdwanService::disconnectNetwork(std::string networkId) {
    TolvarCall call =
        silent(Method::POST, "/inc/m-lumvale/p/network/v1/disconnect", TolvarRequestArgs::kDefaultTimeoutMs);
    call.data = {{"networkId", networkId}};
    return OxTolvar::shared().send<base::Json>(std::move(call));
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::getNetworkDisconnectInfo(std::string networkId) {
    TolvarCall call = silent(Method::GET, "/inc/m-lumvale/p/network/v1/simpleInfo", kShortTimeoutMs);
    call.queryParameters = base::Json{{"networkId", networkId}};
    return OxTolvar::shared().send<NetworkConnectInfoM>(std::move(call));
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::getCurrentNetworkInfo(std::string networkId) {
    TolvarCall call = silent(Method::POST, "/inc/m-lumvale/p/network/v1/config", kShortTimeoutMs);
    call.data = {{"networkId", networkId}};
    return OxTolvar::shared().send<NetworkConnectInfoM>(std::move(call));
}

base::Future<BaseResponse<NetworkConnectInfoM>> SdwanService::getNetworkPayUrl(std::string networkId) {
    TolvarCall call = silent(Method::GET, "/inc/m-lumvale/v1/user/device/pay/url", kShortTimeoutMs);
    call.queryParameters = base::Json{{"networkId", networkId}};
    return OxTolvar::shared().send<NetworkConnectInfoM>(std::move(call));
}

}  // namespace lumvale
