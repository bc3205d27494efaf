#pragma once
// The receipt of a tunnel start: the configuration the plug-in was really
// given, read back from the configuration text that was sent, so that the
// routes the start added (LAN captures) are what the caller commits.
#include "app/network/_models/net_config.h"

#include <string>
#include <string_view>

namespace lumvale {

struct VpnAppliedConfiguration {
    std::string operationId;  // the start that produced it
    NetConfig config;         // the requested config with the peers parsed from the text, in text order

    // Throws TunnelStateError when the text does not carry every configured
    // peer exactly once with an endpoint and a usable keep-alive.
    static VpnAppliedConfiguration fromPayload(const std::string& operationId, const NetConfig& config,
                                               std::string_view configText);
};

}  // namespace lumvale
