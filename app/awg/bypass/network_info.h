#pragma once
// The platform's network-information facility: the Wi-Fi adapter's IPv4
// address and subnet mask, none when there is no Wi-Fi connection.
#include "base/async/future.h"

#include <optional>
#include <string>

namespace lumvale {

class NetworkInfo {
public:
    virtual ~NetworkInfo() = default;
    virtual base::Future<std::optional<std::string>> getWifiIP() = 0;
    virtual base::Future<std::optional<std::string>> getWifiSubmask() = 0;
};

}  // namespace lumvale
