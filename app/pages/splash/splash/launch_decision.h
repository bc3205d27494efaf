#pragma once
// Where the splash sends the user, what its membership sync came to, the launch
// history it hands the welcome screen, and the pure rules it decides by.
#include "app/network/_models/network_connect_info_m.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

enum class SplashLaunchDecision { welcomeFirst, connectedHub, inputCodeHub };

enum class SplashJoinedNetworkSyncResult {
    synced,    // the server's list was stored
    empty,     // the server lists no network: the stored membership was cleared
    fallback,  // nothing changed: the cached state stands
};

// The launch history given to the welcome screen as "type"; the splash passes only
// NewApp and OldAppTwice.
enum class OldType { NewApp, OldAppOnece, OldAppTwice };

// The values' names ("connectedHub"); the text form is the enum's name, ".", the name.
std::string_view splashLaunchDecisionName(SplashLaunchDecision decision);
std::string_view splashJoinedNetworkSyncResultName(SplashJoinedNetworkSyncResult result);
std::string_view oldTypeName(OldType type);

// The stored id trimmed when not blank, else the first id of `networkIds` that is not
// blank, trimmed; none when there is neither.
std::optional<std::string> resolveSplashNetworkId(const std::optional<std::string>& storedId,
                                                  const std::vector<std::string>& networkIds);

// The ids of the networks, "" for one without.
std::vector<std::string> networkIdsOf(const std::vector<NetworkConnectInfoM>& networks);

// The decision from what is stored: the connected hub with a resolvable active network
// or any joined network; else the code-entry hub once the welcome screen was shown;
// else the welcome screen.
SplashLaunchDecision resolveLaunchDecision(const std::vector<NetworkConnectInfoM>& joinedNetworks,
                                           const std::optional<std::string>& storedNetworkId,
                                           bool hasShownLaunchWelcome);

}  // namespace lumvale
