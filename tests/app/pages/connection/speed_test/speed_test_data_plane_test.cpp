#include "app/pages/connection/speed_test/speed_test_service.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

#include <QHostAddress>

namespace test {
namespace {

using lumvale::standin::DevicePeer;
using lumvale::standins::UploadScript;
using namespace std::chrono_literals;

using SpeedTestThroughTheTunnel = DataPlaneFixture;

// On the real clock: the device answers after a window of its own, shorter
// than the client's, while the body still streams through the tunnel.
TEST_F(SpeedTestThroughTheTunnel, ReportsTheDevicesCountOfBytesThatCrossedTheTunnel) {
    start(startText());
    const QHostAddress target(QString::fromLatin1(DevicePeer::kTunnelAddress));
    UploadScript script;
    script.answerAfterBytes = 150000000;
    script.window = 2s;
    device->services([&](DevicePeer::Services& services) { services.log.setUploadScript(target, script); });
    const std::int64_t rxBefore = counter(device->getText(), "rx_bytes");

    lumvale::SpeedTestService service;
    base::Future<lumvale::SpeedTestResult> attempt;
    {
        // The socket keeps the namespace it is made in; the attempt makes it at once.
        lumvale::standin::ScopedNamespaceEntry inClient(run->client().name());
        attempt = service.run(*service.resolveUri(DevicePeer::kTunnelAddress), {}, {}, {});
    }
    ASSERT_TRUE(runUntilComplete(attempt, 60s));
    const lumvale::SpeedTestResult result = attempt.result();

    std::int64_t counted = 0;
    device->services([&](DevicePeer::Services& services) { counted = services.log.uploadedBytes(target); });
    EXPECT_EQ(result.receivedBytes, counted);
    EXPECT_GT(result.mbps, 0);
    EXPECT_GE(counter(device->getText(), "rx_bytes") - rxBefore, result.receivedBytes);
}

}  // namespace
}  // namespace test
