/*
 * Passes each of the session's cloud requests to the service by moving the arguments on and
 * returning the service's future directly, so a caller awaits the service's own answer.
 */
#include "app/network/session/network_repository.h"

namespace lumvale {

base::Future<BaseResponse<NetworkConnectInfoM>> NetworkRepository::connectNetwork(
    std::string networkId, std::optional<std::string> proxyMode) {
    return _service.connectNetwork(std::move(networkId), std::move(proxyMode));
}

base::Future<BaseResponse<VisitCodeInfo>> NetworkRepository::visitByCode(std::string code) {
    return _service.visitBCode(std::move(code));
}

base::Future<BaseResponse<NetworkConnectInfoM>> NetworkRepository::getCurrentNetworkInfo(std::string networkId) {
    return _service.getCurrentNetworkInfo(std::move(networkId));
}

base::Future<SdwanService::Response> NetworkRepository::removeNetwork(std::string networkId) {
    return _service.removeNetwork(std::move(networkId));
}

base::Future<SdwanService::Response> NetworkRepository::disconnectNetwork(std::string networkId) {
    return _service.disconnectNetwork(std::move(networkId));
}

base::Future<SdwanService::Response> NetworkRepository::renameNetwork(std::string networkId, std::string alias) {
    // The service takes the alias first and the id second, the reverse of this method. Both are
    // strings, so a mix-up would compile and send each in the other's place.
    return _service.renameNetwork(std::move(alias), std::move(networkId));
}

base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> NetworkRepository::getJoinedNetworks(
    std::optional<HttpCancelToken> cancelToken) {
    // The only call here that hands on a time limit or a cancel token; a caller without a token
    // passes nullopt.
    return _service.getJoinedNetworks(std::move(cancelToken), kJoinedNetworksTimeoutMs);
}

base::Future<BaseResponse<NetworkConnectInfoM>> NetworkRepository::getPayUrl(std::string networkId) {
    return _service.getNetworkPayUrl(std::move(networkId));
}

base::Future<BaseResponse<NetworkConnectInfoM>> NetworkRepository::getDisconnectInfo(std::string networkId) {
    return _service.getNetworkDisconnectInfo(std::move(networkId));
}

}  // namespace lumvale
