// One network session end to end, headless, through the screens' network
// controller: the application's owner built as the application entry builds
// it, its real log in a throw-away home, its storage bootstrapped, its services
// on the control-plane stand-in over TLS (trusting the stand-in's test CA), and
// the tunnel plug-in stand-in with its engine half in the plug-in slot. Time is
// the real clock's.
#include "app/awg/p2p/wireguard_public_key.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/e2e/standin_application.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace test {
namespace {

using namespace lumvale;

// The tunnel configuration's private key, as the control plane hands it out.
constexpr char kPrivateKey[] = "aW4tbWVtb3J5LXByaXZhdGUta2V5LTAwMDAwMDAwMDA=";
constexpr char kPeerKey[] = "cmVsYXktcHVibGljLWtleS0wMDAwMDAwMDAwMDAwMDA=";

class NetworkSessionEndToEnd : public ::testing::Test {
protected:
    LoopbackGateway gateway;
    standin::EngineStandin engine;
    StandinApplication app{engine};
    ControlPlaneStandin& standin = app.standin;
    standin::TunnelPluginStandin& plugin = app.plugin;
    std::unique_ptr<ApplicationOwner>& owner = app.owner;
};

TEST_F(NetworkSessionEndToEnd, AnAccessCodeConnectsThenTheSessionDisconnects) {
    const std::string code = standin.plane().addNetwork(
        NetworkRecord{.networkId = "net-e2e", .networkName = "Lab", .peerAddress = gateway.address});
    ASSERT_EQ(code.size(), 8u);
    ASSERT_TRUE(runUntilComplete(owner->start()));
    ASSERT_TRUE(owner->objects());
    NetworkController& controller = owner->objects()->networkController;

    // Typed as a person would: lower case, with a dash in the middle.
    const std::string typed = lowerCase(code.substr(0, 4)) + "-" + lowerCase(code.substr(4));
    const auto connecting = controller.connectByAccessCode(typed);
    ASSERT_TRUE(runUntilComplete(connecting));
    const NetworkSessionResult result = connecting.result();
    EXPECT_EQ(result.phase, NetworkSessionPhase::connected) << result.message.value_or("");
    EXPECT_EQ(toString(controller.status()), "NetworkStatus.connected");
    EXPECT_EQ(standin.requestsTo(kRegistrationPath).size(), 1u);
    EXPECT_EQ(standin.requestsTo(kGuestTokenPath).size(), 1u);
    ASSERT_EQ(standin.requestsTo(kAccessPath).size(), 1u);
    EXPECT_EQ(base::Json::parse(standin.requestsTo(kAccessPath)[0].body.toStdString()).value("code", ""), code);
    EXPECT_EQ(app.connectModes(), std::vector<std::string>{"001"});
    // The engine runs the network's peer, and the gateway answered the verification.
    EXPECT_NE(engine.runtimeConfigurationText().find(HexConverter::toHex(kPeerKey)), std::string::npos);
    EXPECT_TRUE(runUntil([&] { return controller.sessionState().networkReady(); }));
    const NetworkStore& stored = owner->objects()->storage.network();
    EXPECT_EQ(stored.networkId(), "net-e2e");
    const auto joined = stored.localNetworks();
    EXPECT_TRUE(std::any_of(joined.begin(), joined.end(),
                            [](const NetworkConnectInfoM& network) { return network.networkId == "net-e2e"; }));
    EXPECT_EQ(controller.selectedNetworkName(), "Lab");

    const std::string guestToken = owner->objects()->storage.auth().guestToken().value_or("<none>");
    ASSERT_TRUE(runUntilComplete(controller.disconnectCurrentNetwork()));
    EXPECT_EQ(controller.sessionState().phase(), NetworkSessionPhase::idle);
    EXPECT_FALSE(plugin.argumentsOf("stop").empty());
    EXPECT_TRUE(runUntil([&] { return !standin.requestsTo(kDisconnectPath).empty(); }));
    // The gateway here runs no P2P agent, so a failed round started a path capture; with the
    // session gone it ends at its current step's own limit. The owner goes with none in flight.
    EXPECT_TRUE(runUntil([&] { return !owner->objects()->pathDiagnostics.isBusy(); }));

    ASSERT_TRUE(runUntilComplete(Logan::flush()));
    QFile file(QString::fromStdString(Logan::logFilePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string log = file.readAll().toStdString();
    const std::string anyCase = lowerCase(log);
    EXPECT_NE(log.find("VPN session platform=windows type=start attemptId="), std::string::npos);
    EXPECT_NE(log.find("VPN session platform=windows type=stop attemptId="), std::string::npos);
    EXPECT_EQ(anyCase.find(lowerCase(code)), std::string::npos) << "the access code";
    EXPECT_EQ(anyCase.find(lowerCase(typed)), std::string::npos) << "the access code as typed";
    EXPECT_EQ(log.find(guestToken), std::string::npos) << "the guest token";
    EXPECT_EQ(log.find(kPrivateKey), std::string::npos) << "the private key";
    EXPECT_EQ(anyCase.find(lowerCase(HexConverter::toHex(kPrivateKey))), std::string::npos) << "the private key in hex";
    plugin.forgetUnanswered();
}

}  // namespace
}  // namespace test
