#pragma once
// The session's cloud calls: each forwards to the guest service and answers its
// envelope unchanged, so the caller sees every business code the control plane
// gave. Single (UI) thread; it adds no retry or check of its own.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/visit_code_info.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkRepository {
public:
    // The joined-network list's connect, send and receive limit.
    static constexpr int kJoinedNetworksTimeoutMs = 3000;

    explicit NetworkRepository(SdwanService& service) : _service(service) {}

    base::Future<BaseResponse<NetworkConnectInfoM>> connectNetwork(std::string networkId,
                                                                   std::optional<std::string> proxyMode = std::nullopt);
    // The code as normalised by the caller.
    base::Future<BaseResponse<VisitCodeInfo>> visitByCode(std::string code);
    base::Future<BaseResponse<NetworkConnectInfoM>> getCurrentNetworkInfo(std::string networkId);
    base::Future<SdwanService::Response> removeNetwork(std::string networkId);
    base::Future<SdwanService::Response> disconnectNetwork(std::string networkId);
    base::Future<SdwanService::Response> renameNetwork(std::string networkId, std::string alias);
    base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> getJoinedNetworks(
        std::optional<HttpCancelToken> cancelToken);
    base::Future<BaseResponse<NetworkConnectInfoM>> getPayUrl(std::string networkId);
    base::Future<BaseResponse<NetworkConnectInfoM>> getDisconnectInfo(std::string networkId);

private:
    SdwanService& _service;
};

}  // namespace lumvale
