#pragma once
// The tunnel's stage as the tunnel plug-in reports it, and the decoding of the
// plug-in's stage texts.
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// The order is fixed: stored and compared values rely on it.
enum class VpnStage {
    connected,
    connecting,
    disconnecting,
    disconnected,
    userDisconnected,  // stopped from outside the application
    waitingConnection,
    authenticating,
    reconnect,
    noConnection,
    preparing,
    denied,
    exiting,
};

// The text the plug-in uses for the stage ("user_disconnected", "prepare").
std::string_view vpnStageNativeCode(VpnStage stage);

// "VpnStage." and the value's name ("VpnStage.userDisconnected"); log lines
// and the log's tunnel summary match this form.
std::string vpnStageName(VpnStage stage);

// "reasserting" is `reconnect`; a native code is its stage; anything else,
// none included, is `fallback`.
VpnStage decodeVpnStage(const std::optional<std::string>& text, VpnStage fallback);

}  // namespace lumvale
