/*
 * Translates between stages and their texts through one constant table, indexed by enum value on
 * the way out and searched by native code on the way in.
 */
#include "tunnel_plugin/vpn_stage.h"

#include <array>
#include <utility>

namespace lumvale {
namespace {

struct StageNames {
    VpnStage stage;
    std::string_view nativeCode;
    std::string_view valueName;
};

// Rows must follow the enum's order, because namesOf() uses the value as an index:
// userDisconnected is 4, so row 4 must hold "user_disconnected".
constexpr std::array<StageNames, 12> kStages{{
    {VpnStage::connected, "connected", "connected"},
    {VpnStage::connecting, "connecting", "connecting"},
    {VpnStage::disconnecting, "disconnecting", "disconnecting"},
    {VpnStage::disconnected, "disconnected", "disconnected"},
    {VpnStage::userDisconnected, "user_disconnected", "userDisconnected"},
    {VpnStage::waitingConnection, "wait_connection", "waitingConnection"},
    {VpnStage::authenticating, "authenticating", "authenticating"},
    {VpnStage::reconnect, "reconnect", "reconnect"},
    {VpnStage::noConnection, "no_connection", "noConnection"},
    {VpnStage::preparing, "prepare", "preparing"},
    {VpnStage::denied, "denied", "denied"},
    {VpnStage::exiting, "exiting", "exiting"},
}};

const StageNames& namesOf(VpnStage stage) { return kStages[static_cast<std::size_t>(stage)]; }

}  // namespace

std::string_view vpnStageNativeCode(VpnStage stage) { return namesOf(stage).nativeCode; }

std::string vpnStageName(VpnStage stage) { return "VpnStage." + std::string(namesOf(stage).valueName); }

VpnStage decodeVpnStage(const std::optional<std::string>& text, VpnStage fallback) {
    if (!text) return fallback;
    // This alias has no row, so encoding reconnect gives "reconnect", never this text.
    if (*text == "reasserting") return VpnStage::reconnect;
    for (const StageNames& names : kStages) {
        // Only an exact native code matches: "prepare" gives preparing, but "preparing" or
        // "Prepare" gives the fallback.
        if (names.nativeCode == *text) return names.stage;
    }
    return fallback;
}

}  // namespace lumvale
