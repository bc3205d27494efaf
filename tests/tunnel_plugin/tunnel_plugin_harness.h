#pragma once
// The application's tunnel plug-in channel talking to the plug-in stand-in
// through a real messenger pair and the standard codec, on a fake clock.
#include "base/async/fake_clock.h"
#include "engine/binary_messenger.h"
#include "standins/tunnel_engine/tunnel_plugin_standin.h"
#include "tunnel_plugin/tunnel_plugin_channel.h"

#include <gtest/gtest.h>

#include <exception>
#include <vector>

namespace test {

class TunnelPluginHarness : public ::testing::Test {
protected:
    // Delivers every message and reply already on its way.
    void settle() { clock.flush(); }

    template <class T>
    T resultOf(const base::Future<T>& future) {
        settle();
        EXPECT_TRUE(future.isCompleted()) << "the call is still waiting";
        return future.result();
    }

    // The stages a listener of the channel's stage stream has received.
    std::vector<lumvale::VpnStage> stages;
    void listenToStages() {
        subscription = channel.vpnStageSnapshot().listen([this](lumvale::VpnStage stage) { stages.push_back(stage); });
        settle();
        ASSERT_TRUE(plugin.hasStageListener());
    }

    base::FakeClock clock;
    engine::MessengerPair messengers;
    lumvale::standin::TunnelPluginStandin plugin{messengers.platform(), clock};
    lumvale::TunnelPluginChannel channel{messengers.application()};
    base::StreamSubscription subscription;
};

inline lumvale::VpnStartRequest startRequest(std::optional<std::string> operationId = std::nullopt,
                                             int grpcPort = 50051) {
    return {.bypassTargets = {},
            .grpcPort = grpcPort,
            .serverAddress = "203.0.113.7:51820",
            .wgQuickConfig = "[Interface]\nPrivateKey = a\n",
            .operationId = std::move(operationId)};
}

}  // namespace test
