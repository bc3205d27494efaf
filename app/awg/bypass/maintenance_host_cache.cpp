/*
 * Keeps a list of addresses per host, fed from two sides: remember puts one known address in
 * front, while refresh replaces the list with the distinct answers of a lookup. A failed, late or
 * empty lookup leaves the old list in place. A refresh call made while another runs gets that
 * run's future, and its own hosts are not looked up.
 */
#include "app/awg/bypass/maintenance_host_cache.h"

#include "app/network/host_resolver.h"
#include "app/utils/ip_address.h"
#include "base/async/combinators.h"

#include <algorithm>

namespace lumvale {

void MaintenanceHostCache::remember(const std::string& host, const std::string& address) {
    if (host.empty() || !IpAddress::parse(address)) return;
    std::vector<std::string> entry{address};
    // With a, b, c, d stored, remembering e gives e, a, b, c; remembering c gives c, a, b, d.
    for (const std::string& known : _entries[host]) {
        if (known != address && entry.size() < kRememberedPerHost) entry.push_back(known);
    }
    _entries[host] = std::move(entry);
}

base::Future<void> MaintenanceHostCache::refresh(std::set<std::string> hosts) {
    if (_inFlight) return *_inFlight;
    // Captures nothing: the cache and hosts are parameters, so the coroutine keeps its own copies
    // after this lambda is gone.
    const auto run = [](MaintenanceHostCache* cache, std::set<std::string> hosts) -> base::Future<void> {
        std::vector<base::Future<void>> lookups;
        for (const std::string& host : hosts) {
            if (!host.empty()) lookups.push_back(cache->_refreshHost(host));
        }
        const base::Future<void> all = base::waitAll(std::move(lookups));
        co_await all;
    };
    const base::Future<void> current = run(this, std::move(hosts));
    const std::uint64_t id = ++_refreshCount;
    _inFlight = current;
    // The id keeps a late callback from clearing a newer refresh.
    current.onComplete([this, id, alive = _lifetime.watch()](const base::Future<void>&) {
        if (alive && _inFlight && _refreshCount == id) _inFlight.reset();
    });
    return current;
}

base::Future<void> MaintenanceHostCache::_refreshHost(std::string host) {
    if (const std::optional<IpAddress> literal = IpAddress::parse(host)) {
        _entries[host] = {literal->toString()};
        co_return;
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    std::vector<std::string> resolved;
    try {
        const base::Future<std::vector<std::string>> lookup = base::timeout(_resolver.lookup(host), kResolveLimit);
        resolved = co_await lookup;
    } catch (...) {
        co_return;  // failure or time-out: the entry stays as it was
    }
    // The cache may have been destroyed during the wait, so _entries must not be touched before
    // this check.
    if (!alive) co_return;
    std::vector<std::string> distinct;
    for (const std::string& address : resolved) {
        if (std::find(distinct.begin(), distinct.end(), address) == distinct.end()) distinct.push_back(address);
    }
    // Replaces remembered addresses too, and is not cut to kRememberedPerHost.
    if (!distinct.empty()) _entries[host] = std::move(distinct);
}

}  // namespace lumvale
