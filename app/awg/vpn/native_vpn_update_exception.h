#pragma once
// The plug-in refused a route-only update of the running tunnel.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumvale {

class NativeVpnUpdateException : public std::runtime_error {
public:
    NativeVpnUpdateException(std::string errorCode, std::string errorMessage,
                             std::optional<std::int64_t> currentConfigVersion)
        : std::runtime_error(errorCode + ": " + errorMessage),
          errorCode(std::move(errorCode)),
          errorMessage(std::move(errorMessage)),
          currentConfigVersion(currentConfigVersion) {}

    // The routes on the device no longer match: only a reconnect repairs that.
    bool requiresReconnect() const;

    std::string errorCode;
    std::string errorMessage;
    std::optional<std::int64_t> currentConfigVersion;  // absent when the plug-in gave none
};

}  // namespace lumvale
