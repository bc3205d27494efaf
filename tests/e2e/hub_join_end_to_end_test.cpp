// A network joined end to end through the screens: the application's owner as the entry
// builds it (real log in a throw-away home, storage, services over TLS on the
// control-plane stand-in, the what-is-my-IP stand-ins, the tunnel plug-in stand-in with its
// engine half), with its application view offscreen. The access code is typed into the
// hub's cells with key clicks, in lower case, as a person would; the hub shows the
// connecting and then the connected page. On loopback a tap on the ring disconnects.
// Over the data plane (standins/data_plane) the host's real connectivity facility
// answers the hub's online check from inside the client namespace, and the speed test
// opened from the connected page runs through the real tunnel. Time is the real
// clock's; animations run on stepped time so that page slides end before a tap.
#include "app/awg/p2p/wireguard_public_key.h"
#include "plugins/connectivity/linux_connectivity_plugin.h"
#include "standins/data_plane/child_process.h"
#include "standins/public_address/public_address_standin.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/e2e/data_plane_application.h"
#include "tests/e2e/hub_screens.h"
#include "tests/e2e/standin_application.h"
#include "tests/support/data_plane_fixture.h"

#include <QFile>
#include <QHostAddress>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace test {
namespace {

using namespace lumvale;

constexpr char kHubPeerKey[] = "cmVsYXktcHVibGljLWtleS0wMDAwMDAwMDAwMDAwMDA=";
constexpr char kHubExitAddress[] = "203.0.113.7";

class HubJoinEndToEnd : public ::testing::Test, protected HubScreens<> {
protected:
    StandinApplication& application() override { return app; }

    LoopbackGateway gateway;
    lumvale::standins::PublicAddressStandin publicAddress{sharedTestAuthority(), kHubExitAddress};
    standin::EngineStandin engine;
    StandinApplication app{engine};
    PublicAddressDeployment publicAddressDeployment{publicAddress.hosts()};
    ControlPlaneStandin& standin = app.standin;
    std::unique_ptr<ApplicationOwner>& owner = app.owner;
};

TEST_F(HubJoinEndToEnd, ACodeTypedIntoTheCellsConnectsAndATapOnTheRingDisconnects) {
    const std::string code = standin.plane().addNetwork(
        NetworkRecord{.networkId = "net-e2e", .networkName = "Lab", .peerAddress = gateway.address});
    ASSERT_NO_FATAL_FAILURE(showCodePage());
    ASSERT_NO_FATAL_FAILURE(typeCode(code));
    ASSERT_NO_FATAL_FAILURE(untilConnected());
    ASSERT_TRUE(until([&] { return hub()->deviceNetworkIp() == QLatin1String(kHubExitAddress); })) << hubState();
    // A fresh installation shows the exit address unmasked.
    EXPECT_TRUE(until([&] { return text("hub-network-ip-value") == QLatin1String(kHubExitAddress); }))
        << text("hub-network-ip-value").toStdString();
    EXPECT_EQ(item("hub-power-button-hint")->property("key").toString(), QStringLiteral("connection_hub_tapToDisconnect"));
    EXPECT_EQ(text("hub-network-name"), QStringLiteral("Lab"));
    // The gateway runs no P2P agent: the session goes through the relay.
    EXPECT_FALSE(hub()->property("p2pConnected").toBool());
    EXPECT_TRUE(item("hub-path-badge"));
    bench.grab(QStringLiteral("connected"));

    ASSERT_EQ(standin.requestsTo(kAccessPath).size(), 1u);
    EXPECT_EQ(base::Json::parse(standin.requestsTo(kAccessPath)[0].body.toStdString()).value("code", ""), code);
    EXPECT_EQ(standin.requestsTo(kConnectPath).size(), 1u);
    EXPECT_NE(engine.runtimeConfigurationText().find(HexConverter::toHex(kHubPeerKey)), std::string::npos);
    EXPECT_EQ(owner->objects()->networkController.selectedNetworkName(), "Lab");

    tap(item("dual-ring-tap-target"));
    ASSERT_TRUE(until([&] { return hubShows(VpnConnectStatus::disconnected); })) << hubState();
    EXPECT_TRUE(until([&] { return !standin.requestsTo(kDisconnectPath).empty(); }));
    bench.grab(QStringLiteral("disconnected"));
    // A failed P2P round started a path capture; the owner goes with none in flight.
    EXPECT_TRUE(until([&] { return !owner->objects()->pathDiagnostics.isBusy(); }));

    app.owner.reset();
    ASSERT_TRUE(runUntilComplete(Logan::flush()));
    QFile file(QString::fromStdString(Logan::logFilePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string log = file.readAll().toStdString();
    // The hub's own progress records stay out of the file; the session it drove is there.
    EXPECT_NE(log.find("VPN session platform=windows type=start attemptId="), std::string::npos);
    EXPECT_NE(log.find("VPN session platform=windows type=stop attemptId="), std::string::npos);
    EXPECT_EQ(log.find("StartLogic: begin access-code connection"), std::string::npos);
    EXPECT_EQ(lowerCase(log).find(lowerCase(code)), std::string::npos) << "the access code, in any letter case";
    app.plugin.forgetUnanswered();
}

constexpr char kHubInsideVariable[] = "LUMVALE_DATA_PLANE_HUB_INSIDE";

// Over the data plane, in a process of its own: a thread and every socket keep the
// network namespace they were made in, so the fresh process enters the client's
// namespace before the application's objects, the host's connectivity facility, the
// control-plane and what-is-my-IP stand-ins are made; the device is reached through
// the tunnel only.
class HubJoinOverTheDataPlane : public DataPlaneFixture, protected HubScreens<> {
public:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kHubInsideVariable)) GTEST_SKIP() << "runs in a process of its own only";
        DataPlaneFixture::SetUp();
        if (IsSkipped() || HasFailure()) return;
        namespaces = {run->client().name(), run->device().name()};
        inClient = std::make_unique<standin::ScopedNamespaceEntry>(run->client().name());
        facility = std::make_unique<LinuxConnectivityPlugin>();
        publicAddress = std::make_unique<lumvale::standins::PublicAddressStandin>(sharedTestAuthority(), kHubExitAddress);
        app = std::make_unique<StandinApplication>(*engine, facility.get());
        publicAddressDeployment = std::make_unique<PublicAddressDeployment>(publicAddress->hosts());
    }
    void TearDown() override {
        publicAddressDeployment.reset();
        app.reset();
        publicAddress.reset();
        facility.reset();
        inClient.reset();
        DataPlaneFixture::TearDown();
        for (const std::string& name : namespaces) {
            EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name)) << name;
        }
    }

protected:
    StandinApplication& application() override { return *app; }

    std::vector<std::string> namespaces;
    std::unique_ptr<standin::ScopedNamespaceEntry> inClient;
    std::unique_ptr<LinuxConnectivityPlugin> facility;
    std::unique_ptr<lumvale::standins::PublicAddressStandin> publicAddress;
    std::unique_ptr<StandinApplication> app;
    std::unique_ptr<PublicAddressDeployment> publicAddressDeployment;
};

TEST_F(HubJoinOverTheDataPlane, ACodeTypedIntoTheCellsConnectsAndTheSpeedTestRunsThroughTheTunnel) {
    using namespace std::chrono_literals;
    const std::string code = app->standin.plane().addNetwork(network("net-dp", "Lab"));
    ASSERT_NO_FATAL_FAILURE(showCodePage());
    ASSERT_NO_FATAL_FAILURE(typeCode(code));
    ASSERT_NO_FATAL_FAILURE(untilConnected(60s));
    ASSERT_EQ(app->standin.requestsTo(kAccessPath).size(), 1u);
    EXPECT_EQ(app->standin.requestsTo(kConnectPath).size(), 1u);
    EXPECT_TRUE(until([&] { return text("hub-network-ip-value") == QLatin1String(kHubExitAddress); }))
        << text("hub-network-ip-value").toStdString();
    EXPECT_EQ(text("hub-network-name"), QStringLiteral("Lab"));
    const std::string interfaceName = tunnel->interfaceName();
    const std::string socketPath = tunnel->socketPath();
    ASSERT_FALSE(interfaceName.empty());
    bench.grab(QStringLiteral("connected"));

    // The device answers the upload after 2 s of it.
    standins::UploadScript script;
    script.window = 2s;
    script.answerAfterBytes = 150000000;
    const QHostAddress target(QString::fromLatin1(standin::DevicePeer::kTunnelAddress));
    device->services([&](standin::DevicePeer::Services& services) { services.log.setUploadScript(target, script); });
    // Through either of the device's identities: the round may have promoted the direct path.
    const auto received = [&] { return counter(device->getText(), "rx_bytes") + counter(device->directText(), "rx_bytes"); };
    const std::int64_t rxBefore = received();
    tap(item("hub-speed-test-pill"));
    ASSERT_TRUE(until([&] { return item("speedValue") && !text("speedValue").isEmpty(); }, 60s));
    bench.grab(QStringLiteral("speedTest"));
    std::int64_t uploaded = 0;
    device->services([&](standin::DevicePeer::Services& services) { uploaded = services.log.uploadedBytes(target); });
    EXPECT_GT(uploaded, 0);
    EXPECT_GE(received() - rxBefore, uploaded) << "the upload came through the tunnel";

    tap(item("speedTestClose"));
    ASSERT_TRUE(until([&] { return !item("speedTestContent"); }));
    ASSERT_TRUE(pagesSettled());
    tap(item("dual-ring-tap-target"));
    ASSERT_TRUE(until([&] { return hubShows(VpnConnectStatus::disconnected); }, 60s)) << hubState();
    EXPECT_TRUE(until([&] { return !app->standin.requestsTo(kDisconnectPath).empty(); }));
    EXPECT_TRUE(until([&] { return !std::filesystem::exists(socketPath); })) << socketPath;
    EXPECT_NE(standin::runCommand({"ip", "-n", run->client().name(), "link", "show", interfaceName}).exitCode, 0);
    EXPECT_TRUE(until([&] { return !app->owner->objects()->pathDiagnostics.isBusy(); }));
    app->plugin.forgetUnanswered();
}

TEST(HubJoinDataPlane, PassesInAProcessOfItsOwn) {
    expectPassesInsideItsOwnProcess(kHubInsideVariable, QStringLiteral("HubJoinOverTheDataPlane"));
}

}  // namespace
}  // namespace test
