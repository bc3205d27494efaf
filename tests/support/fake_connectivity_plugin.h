#pragma once
// The host's connectivity facility with answers a test sets: the kinds it
// reports, the changes it pushes and the Wi-Fi address it names.
#include "engine/plugins/connectivity_plugin.h"

#include <optional>
#include <string>
#include <vector>

namespace test {

class FakeConnectivityPlugin final : public engine::ConnectivityPlugin {
public:
    base::Future<std::vector<std::string>> checkConnectivity() override {
        return base::Future<std::vector<std::string>>::value(kinds);
    }
    base::Stream<std::vector<std::string>> onConnectivityChanged() override { return changes.stream(); }
    base::Future<std::optional<WifiAddress>> wifiAddress() override {
        return base::Future<std::optional<WifiAddress>>::value(wifi);
    }

    std::vector<std::string> kinds;
    std::optional<WifiAddress> wifi;
    base::StreamController<std::vector<std::string>> changes;
};

}  // namespace test
