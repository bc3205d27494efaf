#pragma once
// A joined network's access mode: all traffic through the network, or only
// traffic to the internet. Stored per network by the network store; a lookup
// that names no network uses the network in scope, else the active one.
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumvale {

enum class AccessMode { fullAccess, internetOnly };

class NetworkStore;

// The network that access-mode lookups naming no network read while a scoped
// operation runs. Each scope removes only its own entry when it ends, and the
// newest scope still running is the one read: nested scopes unwind in order,
// and two scopes that overlap without nesting never leave the earlier one's
// network in scope after both ended.
//
// UI thread only. One instance, owned by the application's owner and shared
// with every reader; it must outlive the operations it scopes.
class AccessModeScope {
public:
    AccessModeScope() = default;
    AccessModeScope(const AccessModeScope&) = delete;
    AccessModeScope& operator=(const AccessModeScope&) = delete;

    // The normalised network of the newest running scope; none without one
    // (or when that scope named no network).
    std::optional<std::string> networkId() const;

    // Runs `action` with `networkId` (normalised) in scope, on success and
    // failure alike leaving the scope as the other running operations set it.
    template <class T>
    base::Future<T> withNetworkIdAsync(std::optional<std::string> networkId, std::function<base::Future<T>()> action);

private:
    // Keeps one scope entered for as long as it lives.
    class Entry {
    public:
        Entry(AccessModeScope& scope, std::optional<std::string> networkId);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        AccessModeScope& _scope;
        std::uint64_t _ticket;
    };

    std::vector<std::pair<std::uint64_t, std::optional<std::string>>> _running;  // oldest first
    std::uint64_t _nextTicket = 0;
};

class AccessModeUtil {
public:
    // The mode `store` holds for the network; fullAccess when nothing (or anything
    // but "internetOnly") is stored.
    static AccessMode currentFor(const NetworkStore& store, std::optional<std::string> networkId = std::nullopt);
    // The same, where a lookup without a network first reads the network in `scope`.
    static AccessMode currentFor(const NetworkStore& store, const AccessModeScope& scope,
                                 std::optional<std::string> networkId = std::nullopt);
    // The control-plane code of that mode: "001" for full access, "002" for internet only.
    static std::string currentProxyModeFor(const NetworkStore& store, std::optional<std::string> networkId);
    // Stores the mode's name for the network resolved as `currentFor` resolves it.
    static base::Future<void> save(NetworkStore& store, const AccessModeScope& scope, AccessMode mode,
                                   std::optional<std::string> networkId);
    // The stored name of a mode: "fullAccess" or "internetOnly".
    static std::string storedName(AccessMode mode);

    // The network a lookup reads: the given one, else the one in scope, else
    // the stored active network.
    static std::optional<std::string> _resolveNetworkId(const NetworkStore& store,
                                                        const std::optional<std::string>& networkId,
                                                        const AccessModeScope* scope = nullptr);
    // Trimmed; none when absent or blank.
    static std::optional<std::string> _normalizeNetworkId(const std::optional<std::string>& networkId);
};

template <class T>
base::Future<T> AccessModeScope::withNetworkIdAsync(std::optional<std::string> networkId,
                                                    std::function<base::Future<T>()> action) {
    const Entry entered(*this, AccessModeUtil::_normalizeNetworkId(networkId));
    const base::Future<T> running = action();
    co_return co_await running;
}

}  // namespace lumvale
