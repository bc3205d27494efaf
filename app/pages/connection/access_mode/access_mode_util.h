#pragma once
// A joined network's access mode: all traffic through the network, or only
// traffic to the internet. Stored per network by the network store; a lookup
// that names no network uses the active one.
#include <optional>
#include <string>

namespace lumvale {

enum class AccessMode { fullAccess, internetOnly };

class AccessModeUtil {
public:
    // The stored mode of the network; fullAccess when nothing (or anything but
    // "internetOnly") is stored, or when no storage is registered.
    static AccessMode currentFor(std::optional<std::string> networkId = std::nullopt);
    // The control-plane code of that mode: "001" for full access, "002" for internet only.
    static std::string currentProxyModeFor(std::optional<std::string> networkId);

    // The network a lookup reads: the given one, else the stored active network.
    static std::optional<std::string> _resolveNetworkId(const std::optional<std::string>& networkId);
    // Trimmed; none when absent or blank.
    static std::optional<std::string> _normalizeNetworkId(const std::optional<std::string>& networkId);
};

}  // namespace lumvale
