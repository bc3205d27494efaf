/*
 * Converts between comma-separated allowed-IP texts and route lists. Entries are normalized while
 * splitting, so that later sorting, comparing and removal of duplicates can work on plain strings.
 */
#include "app/network/session/access_mode/access_mode_routes.h"

#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <stdexcept>

namespace lumvale::access_mode_routes {

std::vector<std::string> split(const std::optional<std::string>& text, InvalidRoute invalid) {
    std::vector<std::string> routes;
    if (!text) return routes;
    for (const std::string_view piece : text_util::split(*text, ',')) {
        const std::string entry = text_util::trimmed(piece);
        if (entry.empty()) continue;
        try {
            routes.push_back(normalizeRoutePrefix(entry));
        } catch (const RouteFormatError& error) {
            // Translated so that callers need to know only the standard exception, not the
            // parser's own type.
            if (invalid == InvalidRoute::reject) throw std::invalid_argument(error.what());
            routes.push_back(entry);
        }
    }
    return routes;
}

std::vector<std::string> canonical(std::vector<std::string> routes) {
    std::sort(routes.begin(), routes.end());
    routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
    return routes;
}

std::vector<std::string> ofConfig(const NetConfig& config, InvalidRoute invalid) {
    std::vector<std::string> routes;
    if (!config.peers) return routes;
    for (const Peers& peer : *config.peers) {
        const std::vector<std::string> own = split(peer.allowedIps, invalid);
        routes.insert(routes.end(), own.begin(), own.end());
    }
    return canonical(std::move(routes));
}

std::string joined(const std::vector<std::string>& routes) { return text_util::join(routes, ","); }

}  // namespace lumvale::access_mode_routes
