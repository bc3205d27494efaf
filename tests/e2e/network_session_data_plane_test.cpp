// The network session end to end over the data plane: an access code joins
// the control-plane stand-in's network whose tunnel runs over real engines
// (standins/data_plane), through the screens' network controller over the
// owner as the application builds it, and real packets cross the tunnel to the
// gateway device's services. The inner test runs in a process of its own
// (tests/e2e/data_plane_application.h).
#include "standins/data_plane/child_process.h"
#include "tests/e2e/data_plane_application.h"
#include "tests/support/device_log_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace test {
namespace {

using lumvale::standin::DataPlaneRun;
using lumvale::standin::DevicePeer;
using lumvale::standin::runCommand;

constexpr char kInsideVariable[] = "LUMVALE_DATA_PLANE_SESSION_INSIDE";

class NetworkSessionOverTheDataPlane : public DataPlaneApplication {
public:
    NetworkSessionOverTheDataPlane() : DataPlaneApplication(kInsideVariable) {}

    // The device's port 7890 on its direct path's address never answers the client.
    static bool underlayRefused() { return requestLog(DataPlaneRun::kDeviceDirect).connectErrno != 0; }
};

TEST_F(NetworkSessionOverTheDataPlane, CarriesTheSessionsTrafficToTheDeviceAndEndsClean) {
    using lumvale::NetworkSessionPhase;
    const char* target = DevicePeer::kTunnelAddress;
    const std::string resolverBefore = fileText(run->client().resolverFile());
    EXPECT_TRUE(underlayRefused()) << "before the session";
    EXPECT_NE(requestLog(target).connectErrno, 0) << "no tunnel yet";

    const std::string code = app->standin.plane().addNetwork(network("net-dp", "Lab"));
    ASSERT_TRUE(runUntilComplete(app->owner->start()));
    ASSERT_TRUE(app->owner->objects());
    lumvale::NetworkController& controller = app->owner->objects()->networkController;
    const auto connecting = controller.connectByAccessCode(code);
    ASSERT_TRUE(runUntilComplete(connecting, std::chrono::seconds(60)));
    ASSERT_EQ(connecting.result().phase, NetworkSessionPhase::connected) << connecting.result().message.value_or("");
    EXPECT_EQ(app->connectModes(), std::vector<std::string>{"001"});
    const std::string interfaceName = tunnel->interfaceName();
    const std::string socketPath = tunnel->socketPath();
    ASSERT_FALSE(interfaceName.empty());

    const std::int64_t rxBefore = counter(device->getText(), "rx_bytes");
    const Exchange exchange = requestLog(target);
    EXPECT_TRUE(exchange.answer.starts_with("HTTP/1.1 200")) << "errno " << exchange.connectErrno << exchange.answer;
    EXPECT_GE(counter(device->getText(), "rx_bytes") - rxBefore, static_cast<std::int64_t>(exchange.sent));
    EXPECT_GT(exchange.sent, 0u);
    EXPECT_EQ(runCommand({"ip", "netns", "exec", run->client().name(), "ping", "-c", "1", "-W", "5", target}).exitCode,
              0);
    // The engine's read-back carries the real engine's handshake with the cloud peer, the device.
    EXPECT_NE(counter(engine->runtimeConfigurationText(), "last_handshake_time_sec"), 0);
    EXPECT_TRUE(underlayRefused()) << "while connected";

    ASSERT_TRUE(runUntilComplete(controller.disconnectCurrentNetwork(), std::chrono::seconds(60)));
    EXPECT_EQ(controller.sessionState().phase(), NetworkSessionPhase::idle);
    EXPECT_TRUE(runUntil([&] { return !app->standin.requestsTo(kDisconnectPath).empty(); }));
    EXPECT_NE(requestLog(target).connectErrno, 0) << "after the disconnect";
    EXPECT_TRUE(underlayRefused()) << "after the disconnect";
    EXPECT_NE(runCommand({"ip", "-n", run->client().name(), "link", "show", interfaceName}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(socketPath)) << socketPath;
    EXPECT_EQ(fileText(run->client().resolverFile()), resolverBefore);
    endAfterDisconnect();
}

TEST(NetworkSessionDataPlane, PassesInAProcessOfItsOwn) {
    expectPassesInsideItsOwnProcess(kInsideVariable, QStringLiteral("NetworkSessionOverTheDataPlane"));
}

}  // namespace
}  // namespace test
