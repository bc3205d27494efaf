/*
 * Looks up a network's access mode in the registered storage and gives it as an enum value or a
 * control-plane code. The network id is settled first, then the mode is read under it; the code is
 * derived from the enum lookup, so the two answers share the same fallbacks.
 */
#include "app/pages/connection/access_mode/access_mode_util.h"

#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/text_util.h"

namespace lumvale {

std::optional<std::string> AccessModeUtil::_normalizeNetworkId(const std::optional<std::string>& networkId) {
    if (!networkId) return std::nullopt;
    std::string trimmed = text_util::trimmed(*networkId);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> AccessModeUtil::_resolveNetworkId(const std::optional<std::string>& networkId) {
    if (auto id = _normalizeNetworkId(networkId)) return id;
    // The stored id is normalized as well, so a blank one counts as none.
    if (AppStorage* storage = AppStorage::registered()) return _normalizeNetworkId(storage->network().networkId());
    return std::nullopt;
}

AccessMode AccessModeUtil::currentFor(std::optional<std::string> networkId) {
    AppStorage* storage = AppStorage::registered();
    if (!storage) return AccessMode::fullAccess;
    const std::optional<std::string> stored = storage->network().accessModeFor(_resolveNetworkId(networkId));
    // An empty optional never equals the text, so a missing entry falls to fullAccess.
    return stored == "internetOnly" ? AccessMode::internetOnly : AccessMode::fullAccess;
}

std::string AccessModeUtil::currentProxyModeFor(std::optional<std::string> networkId) {
    return currentFor(std::move(networkId)) == AccessMode::internetOnly ? "002" : "001";
}

}  // namespace lumvale
