/*
 * Decides which network a lookup is about, then turns the text stored for it into a mode, or a
 * mode into the text to store. Reads and saves share one order: the id passed in, then the newest
 * running scope when a scope is given, then the store's active network. Entries add and remove
 * themselves from the scope's running list, so that list holds just the operations still in
 * progress.
 */
#include "app/storage/stores/access_mode_util.h"

#include "app/storage/stores/network_store.h"
#include "app/utils/text_util.h"

#include <algorithm>

namespace lumvale {

AccessModeScope::Entry::Entry(AccessModeScope& scope, std::optional<std::string> networkId)
    : _scope(scope), _ticket(++scope._nextTicket) {
    _scope._running.emplace_back(_ticket, std::move(networkId));
}

AccessModeScope::Entry::~Entry() {
    // Removal goes by ticket, not position, because overlapping operations can end in either
    // order: with tickets 1 and 2 running, ending 1 first leaves 2 as the newest.
    std::erase_if(_scope._running, [this](const auto& entry) { return entry.first == _ticket; });
}

std::optional<std::string> AccessModeScope::networkId() const {
    if (_running.empty()) return std::nullopt;
    // When the newest scope named no network, the answer is none, not an older scope's network;
    // resolution then moves on to the active network.
    return _running.back().second;
}

std::optional<std::string> AccessModeUtil::_normalizeNetworkId(const std::optional<std::string>& networkId) {
    if (!networkId) return std::nullopt;
    std::string trimmed = text_util::trimmed(*networkId);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> AccessModeUtil::_resolveNetworkId(const NetworkStore& store,
                                                             const std::optional<std::string>& networkId,
                                                             const AccessModeScope* scope) {
    if (auto id = _normalizeNetworkId(networkId)) return id;
    if (scope) {
        if (auto id = _normalizeNetworkId(scope->networkId())) return id;
    }
    return _normalizeNetworkId(store.networkId());
}

AccessMode AccessModeUtil::currentFor(const NetworkStore& store, std::optional<std::string> networkId) {
    const std::optional<std::string> stored = store.accessModeFor(_resolveNetworkId(store, networkId));
    // An empty optional compares unequal to the name, so a network without a stored mode needs no
    // check of its own.
    return stored == storedName(AccessMode::internetOnly) ? AccessMode::internetOnly : AccessMode::fullAccess;
}

AccessMode AccessModeUtil::currentFor(const NetworkStore& store, const AccessModeScope& scope,
                                      std::optional<std::string> networkId) {
    // The id found here is resolved a second time without change, since it is already trimmed and
    // not empty.
    return currentFor(store, _resolveNetworkId(store, networkId, &scope));
}

std::string AccessModeUtil::currentProxyModeFor(const NetworkStore& store, std::optional<std::string> networkId) {
    return currentFor(store, std::move(networkId)) == AccessMode::internetOnly ? "002" : "001";
}

base::Future<void> AccessModeUtil::save(NetworkStore& store, const AccessModeScope& scope, AccessMode mode,
                                        std::optional<std::string> networkId) {
    return store.saveAccessMode(storedName(mode), _resolveNetworkId(store, networkId, &scope));
}

std::string AccessModeUtil::storedName(AccessMode mode) {
    return mode == AccessMode::internetOnly ? "internetOnly" : "fullAccess";
}

}  // namespace lumvale
