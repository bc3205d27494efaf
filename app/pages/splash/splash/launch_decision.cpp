/*
 * Turns what is stored about the user's networks into the screen after the splash, and gives the
 * enums their text names. resolveLaunchDecision passes the ids from networkIdsOf to
 * resolveSplashNetworkId, where a usable stored id wins over the list. The welcome flag counts
 * only when there is neither an id nor a joined network. No state is kept between calls.
 */
#include "app/pages/splash/splash/launch_decision.h"

#include "app/utils/text_util.h"

namespace lumvale {

std::string_view splashLaunchDecisionName(SplashLaunchDecision decision) {
    switch (decision) {
        case SplashLaunchDecision::welcomeFirst:
            return "welcomeFirst";
        case SplashLaunchDecision::connectedHub:
            return "connectedHub";
        case SplashLaunchDecision::inputCodeHub:
            return "inputCodeHub";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. With no default
    // case, the compiler can warn when an enumerator is added without a name.
    return "inputCodeHub";
}

std::string_view splashJoinedNetworkSyncResultName(SplashJoinedNetworkSyncResult result) {
    switch (result) {
        case SplashJoinedNetworkSyncResult::synced:
            return "synced";
        case SplashJoinedNetworkSyncResult::empty:
            return "empty";
        case SplashJoinedNetworkSyncResult::fallback:
            return "fallback";
    }
    return "fallback";
}

std::string_view oldTypeName(OldType type) {
    switch (type) {
        case OldType::NewApp:
            return "NewApp";
        case OldType::OldAppOnece:
            return "OldAppOnece";
        case OldType::OldAppTwice:
            return "OldAppTwice";
    }
    return "NewApp";
}

std::optional<std::string> resolveSplashNetworkId(const std::optional<std::string>& storedId,
                                                  const std::vector<std::string>& networkIds) {
    // A blank stored id counts as absent: stored "  " with ids {"", " n2 "} gives "n2".
    if (storedId) {
        std::string id = text_util::trimmed(*storedId);
        if (!id.empty()) return id;
    }
    for (const std::string& candidate : networkIds) {
        std::string id = text_util::trimmed(candidate);
        if (!id.empty()) return id;
    }
    return std::nullopt;
}

std::vector<std::string> networkIdsOf(const std::vector<NetworkConnectInfoM>& networks) {
    std::vector<std::string> ids;
    ids.reserve(networks.size());
    for (const NetworkConnectInfoM& network : networks) ids.push_back(network.networkId.value_or(""));
    return ids;
}

SplashLaunchDecision resolveLaunchDecision(const std::vector<NetworkConnectInfoM>& joinedNetworks,
                                           const std::optional<std::string>& storedNetworkId,
                                           bool hasShownLaunchWelcome) {
    // The second test matters when networks are joined but none has a usable id: that still leads
    // to the connected hub.
    if (resolveSplashNetworkId(storedNetworkId, networkIdsOf(joinedNetworks)) || !joinedNetworks.empty()) {
        return SplashLaunchDecision::connectedHub;
    }
    return hasShownLaunchWelcome ? SplashLaunchDecision::inputCodeHub : SplashLaunchDecision::welcomeFirst;
}

}  // namespace lumvale
