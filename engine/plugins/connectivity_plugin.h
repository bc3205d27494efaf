#pragma once
// The platform's network facilities as a plug-in: the kinds of connection the
// computer has now and their changes, and the Wi-Fi adapter's IPv4 address
// and mask.
#include "base/async/future.h"
#include "base/async/stream.h"
#include "engine/plugin_registry.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {

class ConnectivityPlugin : public Plugin {
public:
    static constexpr char kRegistrarName[] = "ConnectivityPlugin";

    // Kind names ("wifi", "ethernet", "mobile", "vpn", "bluetooth", "other"),
    // each once, in the system's order; ["none"] when nothing is connected.
    virtual base::Future<std::vector<std::string>> checkConnectivity() = 0;
    // The new kinds whenever they changed; the system reports the change, nothing polls.
    virtual base::Stream<std::vector<std::string>> onConnectivityChanged() = 0;

    struct WifiAddress {
        std::string ip;    // dotted decimal
        std::string mask;  // dotted decimal
    };
    // The first IPv4 address of a connected Wi-Fi adapter, or none.
    virtual base::Future<std::optional<WifiAddress>> wifiAddress() = 0;
};

}  // namespace engine
