#pragma once
// What a guest needs of the control plane: registering this installation as a
// client, guest tokens, access codes, and the joined networks (connect, list,
// rename, remove, disconnect, state, configuration, payment page). Every path
// lies under the guest part of the API, so the calls carry the guest token.
// The registration and the guest token itself are the guest session's.
//
// Thread rule: UI thread only. The client, guest session, storage and device
// information it is built with must outlive it. A call still waiting for the
// guest token or the device facts when it goes ends as cancelled, reaching
// nothing of it.
#include "app/network/_dio/lumvale/guest_api.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/visit_code_info.h"
#include "app/network/ox_tolvar.h"
#include "base/async/lifetime.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// Named arguments of the registration and the guest-token request.
struct SdwanBootstrapArgs {
    static constexpr int kDefaultTimeoutMs = 3000;

    std::optional<HttpCancelToken> cancelToken;
    bool showTimestampError = true;  // the clock toast on a rejected timestamp
    int timeout = kDefaultTimeoutMs;  // in ms
};

class AppStorage;
class DesktopInfoUtil;
class SdwanGuestSession;

class SdwanService {
public:
    using Response = BaseResponse<base::Json>;

    static constexpr const char* kRegistrationPath = guest_api::kRegistrationPath;
    static constexpr const char* kGuestTokenPath = guest_api::kGuestTokenPath;
    static constexpr const char* kAccessCodePath = guest_api::kAccessCodePath;
    static constexpr const char* kRequestIdHeader = "X-Lumvale-Request-Id";
    static constexpr std::int64_t kInvalidTimestampCode = guest_api::kInvalidTimestampCode;

    SdwanService(const OxTolvar& client, SdwanGuestSession& guestSession, AppStorage& storage,
                 DesktopInfoUtil& deviceInfo);

    // Posts an access code (normalised by the caller), making sure of a guest token first.
    base::Future<BaseResponse<VisitCodeInfo>> visitBCode(std::string code);
    // Without a proxy mode, the access mode stored for the network decides it.
    base::Future<BaseResponse<NetworkConnectInfoM>> connectNetwork(std::string networkId,
                                                                   std::optional<std::string> proxyMode = std::nullopt);
    base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> getJoinedNetworks(
        std::optional<HttpCancelToken> cancelToken, int timeout);
    base::Future<Response> renameNetwork(std::string alias, std::string networkId);
    base::Future<Response> removeNetwork(std::string networkId);
    base::Future<Response> disconnectNetwork(std::string networkId);
    // The raw info's "networkStatus" is what callers read.
    base::Future<BaseResponse<NetworkConnectInfoM>> getNetworkDisconnectInfo(std::string networkId);
    base::Future<BaseResponse<NetworkConnectInfoM>> getCurrentNetworkInfo(std::string networkId);
    // The raw info's "payUrl" is what callers read.
    base::Future<BaseResponse<NetworkConnectInfoM>> getNetworkPayUrl(std::string networkId);

    // The registration body: localName, operationSystem, operationSystemVersion,
    // softwareVersion, appVersion, timestamp (ms), sign, clientType, in that order.
    static base::Json registrationBody(const DesktopInfoUtil& deviceInfo, std::int64_t timestampMs);
    // The guest-token body: clientKey, nonce, timestamp (ms), sign, in that order.
    static base::Json guestTokenBody(const std::string& clientKey, std::int64_t timestampMs, const std::string& nonce);

private:
    const OxTolvar& _client;
    SdwanGuestSession& _guestSession;
    AppStorage& _storage;
    DesktopInfoUtil& _deviceInfo;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
