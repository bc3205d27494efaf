#include "app/storage/stores/access_mode_util.h"

#include "app/storage/stores/network_store.h"
#include "app/utils/text_util.h"

namespace lumvale {

std::optional<std::string> AccessModeUtil::_normalizeNetworkId(const std::optional<std::string>& networkId) {
    if (!networkId) return std::nullopt;
    std::string trimmed = text_util::trimmed(*networkId);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> AccessModeUtil::_resolveNetworkId(const NetworkStore& store,
                                                             const std::optional<std::string>& networkId) {
    if (auto id = _normalizeNetworkId(networkId)) return id;
    return _normalizeNetworkId(store.networkId());
}

AccessMode AccessModeUtil::currentFor(const NetworkStore& store, std::optional<std::string> networkId) {
    const std::optional<std::string> stored = store.accessModeFor(_resolveNetworkId(store, networkId));
    return stored == "internetOnly" ? AccessMode::internetOnly : AccessMode::fullAccess;
}

std::string AccessModeUtil::currentProxyModeFor(const NetworkStore& store, std::optional<std::string> networkId) {
    return currentFor(store, std::move(networkId)) == AccessMode::internetOnly ? "002" : "001";
}

}  // namespace lumvale
