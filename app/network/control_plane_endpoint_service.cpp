/*
 * Puts the addresses at hand into use first, then replaces them with freshly resolved ones. A
 * refresh goes from the stored list or the fallback through lookup, filter and save, and a failed
 * lookup or an empty result leaves the earlier addresses in place. The background start wraps the
 * same refresh in a bounded wait that turns failures into log lines.
 */
#include "app/network/control_plane_endpoint_service.h"

#include "app/awg/bypass/bypass_resolver.h"
#include "app/network/host_resolver.h"
#include "app/tool/app_global_data.h"
#include "app/tool/region_tool.h"
#include "app/utils/ip_address.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <algorithm>

namespace lumvale {

namespace {

void applyKnownAddresses(AppGlobalData& known, std::vector<std::string> ips) {
    // Copied out before the list is moved on the next line, which leaves nothing to read from it.
    known.lastServerIp = ips.empty() ? std::string() : ips.front();
    known.serverIps = std::move(ips);
}

// Takes its arguments by value because the coroutine goes on after the call that spawned it has
// returned.
base::Future<void> awaitStartupRefresh(base::Future<void> refresh, RefreshReport report) {
    try {
        // Everything is caught, since a spawned wait has no caller to receive an exception.
        co_await base::timeout(std::move(refresh), ControlPlaneEndpointService::kStartupRefreshWait);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        report(std::string("ControlPlaneEndpointService startup refresh ignored: ") + base::describeException(error));
    }
}

}  // namespace

std::vector<std::string> ControlPlaneEndpointService::_normalizeIpAddresses(const std::vector<std::string>& addresses) {
    std::vector<std::string> normalized;
    for (const std::string& text : addresses) {
        const std::optional<IpAddress> address = IpAddress::parse(text);
        if (!address || !BypassResolver::_isAllowedBypassIp(*address)) continue;
        // Duplicates are found on the canonical text, so two spellings of one IPv6 address count
        // as one.
        std::string canonical = address->toString();
        if (std::find(normalized.begin(), normalized.end(), canonical) == normalized.end()) {
            normalized.push_back(std::move(canonical));
        }
    }
    return normalized;
}

base::Future<void> ControlPlaneEndpointService::refresh() {
    const TolvarRegion region = TolvarRegionTool::defautMainRegion();
    std::vector<std::string> known = _known.stored().serverIps();
    if (known.empty()) {
        std::string fallback = TolvarRegionTool::fallbackIp(region);
        if (!fallback.empty()) known.push_back(std::move(fallback));
    }
    applyKnownAddresses(_known, std::move(known));

    // Held in the coroutine's own frame, so it can be asked after each wait whether the service
    // still exists before a member is touched.
    const base::LifetimeWatch alive = _lifetime.watch();
    std::vector<std::string> resolved;
    try {
        resolved = co_await _resolver.lookup(TolvarRegionTool::apiHost(region));
    } catch (const HostLookupException&) {
        // Ends as a success, so nothing is reported and the addresses applied above stay.
        co_return;
    }
    if (!alive) co_return;
    std::vector<std::string> ips = _normalizeIpAddresses(resolved);
    if (ips.empty()) co_return;
    // The list is copied into the save, not moved, because it is applied afterwards; if the save
    // throws, the new addresses are not applied.
    co_await _known.stored().saveServerIps(ips);
    if (!alive) co_return;
    applyKnownAddresses(_known, std::move(ips));
}

void ControlPlaneEndpointService::refreshInBackground() {
    runControlPlaneRefreshInBackground([this] { return refresh(); }, [](std::string_view line) {
        Logan::error(line, std::string("App"));
    });
}

void runControlPlaneRefreshInBackground(const std::function<base::Future<void>()>& start, RefreshReport report) {
    // The start callable runs here, before this function returns, so what it captured need not
    // outlive the call.
    base::spawn(awaitStartupRefresh(start(), std::move(report)));
}

}  // namespace lumvale
