#pragma once
// The data plane under the stand-ins for a test: a run's two namespaces, the
// device's real peer with its services, and the tunnel-engine stand-in in
// data-plane mode over the client's real engine. `start` hands the engine a
// start text whose cloud peer is the device.
//
// Without root, namespaces, /dev/net/tun or the engine the test is skipped
// naming what is missing; with LUMVALE_REQUIRE_DATA_PLANE=1 (scripts/test.sh
// sets it) that is a failure instead, so CI never passes by skipping.
//
// Sockets a test makes in the client namespace come from inside a
// ScopedNamespaceEntry on the test's thread (the namespace is per thread).
#include "standins/data_plane/client_tunnel.h"
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/device_peer.h"
#include "standins/tunnel_engine/engine_standin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace test {

class DataPlaneFixture : public ::testing::Test {
public:
    static constexpr const char* kClientAddress = "10.77.0.2";

    void SetUp() override {
        if (const auto missing = lumvale::standin::dataPlaneUnavailable()) {
            const char* required = std::getenv("LUMVALE_REQUIRE_DATA_PLANE");
            if (required != nullptr && std::string(required) == "1") GTEST_FAIL() << *missing;
            GTEST_SKIP() << *missing;
        }
        run = std::make_unique<lumvale::standin::DataPlaneRun>();
        device = std::make_unique<lumvale::standin::DevicePeer>(*run);
        clientKeys = lumvale::standin::X25519KeyPair::generate();
        device->allowClient(clientKeys.publicHex, std::string(kClientAddress) + "/32");
        tunnel = std::make_unique<lumvale::standin::ClientTunnel>(*run);
        engine = std::make_unique<lumvale::standin::EngineStandin>(lumvale::standin::EngineProfile{}, tunnel.get());
    }
    void TearDown() override {
        engine.reset();
        tunnel.reset();
        device.reset();
        run.reset();
    }

    // The tunnel text the client would render for the device's network, with
    // `extraInterface` lines added to its "[Interface]" section.
    std::string startText(const std::string& allowedIps = lumvale::standin::DevicePeer::kTunnelNetwork,
                          const std::string& extraInterface = "") const {
        return "[Interface]\nPrivateKey = " + clientKeys.privateBase64 + "\nAddress = " + kClientAddress +
               "/32\nDNS = 10.77.0.1\nMTU = 1280\n" + extraInterface + "\n[Peer]\nPublicKey = " +
               device->keys().publicBase64 + "\nEndpoint = " + device->endpoint() + "\nAllowedIPs = " + allowedIps +
               "\nPersistentKeepalive = 25\n";
    }
    // Starts the engine stand-in without an application to connect to.
    void start(const std::string& text) {
        engine->engineStart(text, 1);
        ASSERT_EQ(engine->dataPlaneError(), "");
    }

    std::unique_ptr<lumvale::standin::DataPlaneRun> run;
    std::unique_ptr<lumvale::standin::DevicePeer> device;
    lumvale::standin::X25519KeyPair clientKeys;
    std::unique_ptr<lumvale::standin::ClientTunnel> tunnel;
    std::unique_ptr<lumvale::standin::EngineStandin> engine;
};

}  // namespace test
