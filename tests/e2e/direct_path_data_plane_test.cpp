// The direct path end to end over the data plane: an access code joins the
// control-plane stand-in's network over real engines (standins/data_plane),
// through the network controller over the owner as the application builds it;
// the session's P2P runtime runs its round against the device's agent, which
// offers the device's direct identity, and promotes the direct path on the real
// engine's own handshake. The packets then take the direct link and not the
// relay; with the direct link down the real engine's failed handshakes make the
// runtime restore the cloud path, and the packets take the relay again. The
// inner test runs in a process of its own (tests/e2e/data_plane_application.h).
#include "app/awg/p2p/p2p_round.h"
#include "app/pages/connection/speed_test/speed_test_service.h"
#include "standins/tunnel_engine/real_peer_watch.h"
#include "tests/e2e/data_plane_application.h"
#include "tests/support/device_log_request.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace test {
namespace {

using lumvale::standin::DevicePeer;
using lumvale::standin::RealPeerWatch;
using namespace std::chrono_literals;

constexpr char kDirectPathInsideVariable[] = "LUMVALE_DATA_PLANE_DIRECT_PATH_INSIDE";

// From the direct link going down to the cloud path carrying packets again:
// the engine heard the device last at most one device keepalive before, reports
// the second failed handshake try (the first that the runtime accepts) on
// WireGuard's schedule, and the recovery's bounded waits follow: the quick check
// (2 s), the fallback write and its one retry (3 s each), the verification (10 s)
// and two log flushes (500 ms each).
constexpr auto kCloudRestoreLimit = std::chrono::seconds(DevicePeer::kKeepaliveSeconds) +
                                    RealPeerWatch::kSilenceBeforeRetry + 2 * RealPeerWatch::kRetryInterval +
                                    lumvale::standin::EngineStandin::kWatchInterval + 2s + 2 * 3s + 10s + 2 * 500ms;

// The routes `keyHex` holds in a UAPI get text, one "allowed_ip=" line each.
std::string routesOf(const std::string& getText, const std::string& keyHex) {
    const auto section = getText.find("public_key=" + keyHex + "\n");
    if (section == std::string::npos) return {};
    const auto end = getText.find("public_key=", section + 1);
    std::string routes;
    for (auto at = getText.find("allowed_ip=", section); at < end; at = getText.find("allowed_ip=", at + 1)) {
        routes += getText.substr(at, getText.find('\n', at) + 1 - at);
    }
    return routes;
}

class DirectPathOverTheDataPlane : public DataPlaneApplication {
public:
    DirectPathOverTheDataPlane() : DataPlaneApplication(kDirectPathInsideVariable) {}

    bool p2pActive() const { return app->owner->objects()->awgRuntime.state().p2pConnected == true; }
    // The real engine's routes, by who holds them.
    std::string cloudRoutes() const { return routesOf(tunnel->getText(), device->keys().publicHex); }
    std::string directRoutes() const { return routesOf(tunnel->getText(), device->directKeys().publicHex); }
};

TEST_F(DirectPathOverTheDataPlane, CarriesThePacketsStraightAndTheRuntimeRestoresTheCloudPathWhenItBreaks) {
    using lumvale::NetworkSessionPhase;
    const char* target = DevicePeer::kTunnelAddress;
    const std::string code = app->standin.plane().addNetwork(network("net-direct", "Lab"));
    ASSERT_TRUE(runUntilComplete(app->owner->start()));
    ASSERT_TRUE(app->owner->objects());
    lumvale::NetworkController& controller = app->owner->objects()->networkController;
    const auto connecting = controller.connectByAccessCode(code);
    ASSERT_TRUE(runUntilComplete(connecting, 60s));
    ASSERT_EQ(connecting.result().phase, NetworkSessionPhase::connected) << connecting.result().message.value_or("");

    // The first round starts once the cloud path is verified and ends within its deadline.
    ASSERT_TRUE(runUntil([&] { return p2pActive(); }, lumvale::P2PRound::kDeadline));
    // The routes moved to the direct identity, every one of them.
    const std::string routes = directRoutes();
    EXPECT_NE(routes.find("allowed_ip=" + std::string(DevicePeer::kTunnelNetwork) + "\n"), std::string::npos) << routes;
    EXPECT_EQ(cloudRoutes(), "");
    EXPECT_NE(tunnel->getText().find("endpoint=" + device->directEndpoint() + "\n"), std::string::npos);

    // The speed test's upload takes the direct link; the relay carries none of it.
    const QHostAddress address(QString::fromLatin1(target));
    const std::int64_t carriedBefore = relay->carriedBytes();
    const std::int64_t directBefore = run->directLinkSentBytes();
    lumvale::SpeedTestService speedTest;
    const auto measured = speedTest.run(*speedTest.resolveUri(target), {}, {}, {});
    ASSERT_TRUE(runUntilComplete(measured, 60s));
    std::int64_t uploaded = 0;
    device->services([&](DevicePeer::Services& services) { uploaded = services.log.uploadedBytes(address); });
    EXPECT_EQ(measured.result().receivedBytes, uploaded);
    EXPECT_GT(uploaded, 0);
    EXPECT_EQ(relay->carriedBytes(), carriedBefore);
    EXPECT_GE(run->directLinkSentBytes() - directBefore, uploaded);

    // The direct link breaks: the runtime gives the routes back to the cloud peer.
    run->setDirectLink(false);
    const auto broken = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return !p2pActive() && cloudRoutes() == routes; }, kCloudRestoreLimit));
    EXPECT_LE(std::chrono::steady_clock::now() - broken, kCloudRestoreLimit);
    const std::int64_t carriedAfterBreak = relay->carriedBytes();
    const Exchange exchange = requestLog(target);
    EXPECT_TRUE(exchange.answer.starts_with("HTTP/1.1 200")) << "errno " << exchange.connectErrno << exchange.answer;
    EXPECT_GE(relay->carriedBytes() - carriedAfterBreak, static_cast<std::int64_t>(exchange.sent));

    ASSERT_TRUE(runUntilComplete(controller.disconnectCurrentNetwork(), 60s));
    EXPECT_EQ(controller.sessionState().phase(), NetworkSessionPhase::idle);
    endAfterDisconnect();
}

TEST(DirectPathDataPlane, PassesInAProcessOfItsOwn) {
    expectPassesInsideItsOwnProcess(kDirectPathInsideVariable, QStringLiteral("DirectPathOverTheDataPlane"));
}

}  // namespace
}  // namespace test
