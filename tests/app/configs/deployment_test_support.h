/*
 * Builds deployment settings with reserved test hosts, swaps them and the channel type in for the
 * length of a scope, and keeps server addresses in memory. The scope object keeps what it replaced
 * and puts it back when destroyed, so nested scopes must end in reverse order. The address store
 * sends both kinds of save through one method, which logs the list and then makes it current.
 */
#pragma once
// Scoped replacements of the process-wide deployment settings and environment,
// restored when the scope ends, and an address store in memory.
#include "app/configs/channel_type.h"
#include "app/configs/deployment_settings.h"
#include "app/storage/stores/control_plane_address_store.h"

#include <string>
#include <vector>

using namespace lumvale;

namespace test {

// Hosts "api-<region>.test.invalid", fallbacks 198.51.100.<n>, origins of ".test.invalid".
inline DeploymentSettings testDeploymentSettings() {
    DeploymentSettings settings = DeploymentSettings::fromBuild();
    int n = 1;
    for (TolvarRegion region : kTolvarRegions) {
        settings.regions[tolvarRegionIndex(region)] = {"api-" + std::string(tolvarRegionName(region)) + ".test.invalid",
                                                       "198.51.100." + std::to_string(n++)};
    }
    settings.releaseWebOrigin = "https://www.test.invalid";
    settings.sharedWebOrigin = "https://shared.test.invalid";
    return settings;
}

class ScopedDeployment {
public:
    explicit ScopedDeployment(DeploymentSettings settings = testDeploymentSettings(),
                              ChannelType channel = ChannelType::release)
        : _previousSettings(DeploymentSettings::install(std::move(settings))),
          _previousChannel(AppConfig::defChannelType()) {
        AppConfig::setDefChannelType(channel);
    }
    ~ScopedDeployment() {
        DeploymentSettings::install(std::move(_previousSettings));
        AppConfig::setDefChannelType(_previousChannel);
    }
    ScopedDeployment(const ScopedDeployment&) = delete;
    ScopedDeployment& operator=(const ScopedDeployment&) = delete;

private:
    DeploymentSettings _previousSettings;
    ChannelType _previousChannel;
};

// An address store in memory that records what it was asked to save.
class FakeAddressStore final : public ControlPlaneAddressStore {
public:
    std::vector<std::string> stored;
    std::vector<std::vector<std::string>> saves;

    std::vector<std::string> serverIps() const override { return stored; }
    std::string serverIp() const override { return stored.empty() ? std::string() : stored.front(); }
    base::Future<void> saveServerIps(std::vector<std::string> ips) override {
        // Copied before the move below, so the log keeps the whole list.
        saves.push_back(ips);
        stored = std::move(ips);
        base::Completer<void> done;
        done.complete();
        return done.future();
    }
    base::Future<void> saveServerIp(std::optional<std::string> ip) override {
        // The given address goes to the front and its old entry is dropped: with a, b, c stored,
        // saving b gives b, a, c. A null address puts an empty string in front and keeps the
        // others.
        std::vector<std::string> ips{ip.value_or("")};
        for (const std::string& known : stored) {
            if (known != ips.front()) ips.push_back(known);
        }
        return saveServerIps(std::move(ips));
    }
};

}  // namespace test
