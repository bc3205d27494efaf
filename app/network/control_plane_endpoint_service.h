#pragma once
// Keeps the known addresses of the current API host fresh from name resolution.
//
// Thread rule: UI thread only; the known addresses and the resolver belong to the
// owner and outlive it. Not guaranteed: a refresh still resolving when the service
// goes completes, but applies nothing.
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

class AppGlobalData;
class HostResolver;

class ControlPlaneEndpointService {
public:
    // Start-up waits this long for the refresh; the refresh itself goes on.
    static constexpr base::Duration kStartupRefreshWait{800};

    ControlPlaneEndpointService(AppGlobalData& known, HostResolver& resolver) : _known(known), _resolver(resolver) {}
    ControlPlaneEndpointService(const ControlPlaneEndpointService&) = delete;
    ControlPlaneEndpointService& operator=(const ControlPlaneEndpointService&) = delete;

    // Sets the known addresses from the stored list (or the region's fallback), then
    // resolves the API host and, when it gives usable addresses, stores and applies them.
    base::Future<void> refresh();
    // Starts `refresh` without anyone waiting for it (called once at start-up).
    void refreshInBackground();

    // The texts that parse as IP addresses and are neither loopback, link-local,
    // multicast nor private IPv4, in canonical form, each once, in the given order.
    static std::vector<std::string> _normalizeIpAddresses(const std::vector<std::string>& addresses);

private:
    AppGlobalData& _known;
    HostResolver& _resolver;
    base::Lifetime _lifetime;
};

// Waits for the refresh `start` begins at most kStartupRefreshWait on the process clock;
// a time-out or failure goes to `report` as one line. The refresh is never cancelled.
using RefreshReport = std::function<void(std::string_view line)>;
void runControlPlaneRefreshInBackground(const std::function<base::Future<void>()>& start, RefreshReport report);

}  // namespace lumvale
