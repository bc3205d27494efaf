#pragma once
// Resolved and remembered addresses of the maintenance hosts (the update-metadata
// host), kept for the whole run so that the tunnel can let them bypass and the
// HTTP layer can dial them directly. One per application, built by the owner.
//
// Thread rule: UI thread only. Not guaranteed: an answer that arrives after the
// cache is gone is dropped, and the refresh it belonged to still completes.
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumvale {

class HostResolver;

class MaintenanceHostCache {
public:
    static constexpr base::Duration kResolveLimit{2000};
    static constexpr std::size_t kRememberedPerHost = 4;

    explicit MaintenanceHostCache(HostResolver& resolver) : _resolver(resolver) {}
    MaintenanceHostCache(const MaintenanceHostCache&) = delete;
    MaintenanceHostCache& operator=(const MaintenanceHostCache&) = delete;

    // Puts `address` first in the host's entry (the others follow without it),
    // keeping the newest four. Nothing for an empty host or an address that does
    // not parse.
    void remember(const std::string& host, const std::string& address);
    // Resolves every non-empty host at once; a refresh in flight is shared.
    base::Future<void> refresh(std::set<std::string> hosts);
    std::map<std::string, std::vector<std::string>> snapshot() const { return _entries; }

    base::Future<void> _refreshHost(std::string host);

private:
    HostResolver& _resolver;
    std::map<std::string, std::vector<std::string>> _entries;
    std::optional<base::Future<void>> _inFlight;
    std::uint64_t _refreshCount = 0;  // tells the refresh in flight from a later one
    base::Lifetime _lifetime;
};

}  // namespace lumvale
