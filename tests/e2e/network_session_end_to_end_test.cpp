// One network session end to end, headless, through the screens' network
// controller: the application's owner built as the application entry builds
// it, its real log in a throw-away home, its storage bootstrapped, its services
// on the control-plane stand-in over TLS (trusting the stand-in's test CA), and
// the tunnel plug-in stand-in with its engine half in the plug-in slot. Time is
// the real clock's.
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/provider/application_owner.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_writer_worker.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "runner/lan_bypass_channel.h"
#include "standins/control_plane/control_plane_standin.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "standins/tunnel_engine/tunnel_plugin_standin.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/fake_connectivity_plugin.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"
#include "tests/support/standin_deployment.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace test {
namespace {

using namespace lumvale;

constexpr char kRegistrationPath[] = "/inc/m-lumvale/p/client/v1/create";
constexpr char kGuestTokenPath[] = "/inc/m-lumvale/p/client/v1/token";
constexpr char kAccessPath[] = "/inc/m-lumvale/p/dynamic-code/v1/access";
constexpr char kConnectPath[] = "/inc/m-lumvale/p/network/v1/connect";
constexpr char kDisconnectPath[] = "/inc/m-lumvale/p/network/v1/disconnect";
// The tunnel configuration's private key, as the control plane hands it out.
constexpr char kPrivateKey[] = "aW4tbWVtb3J5LXByaXZhdGUta2V5LTAwMDAwMDAwMDA=";
constexpr char kPeerKey[] = "cmVsYXktcHVibGljLWtleS0wMDAwMDAwMDAwMDAwMDA=";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class NetworkSessionEndToEnd : public ::testing::Test {
protected:
    NetworkSessionEndToEnd() {
        // The log's next record opens its file in this home.
        EXPECT_TRUE(runUntilComplete(Logan::dispose()));
        connectivity.kinds = {"ethernet"};
        // The host has no LAN to report.
        lanHost.setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->success(engine::EncodableList{});
        });
        // The network's gateway: a loopback address whose port 7890 answers.
        EXPECT_TRUE(gateway.listen(QHostAddress(QString::fromStdString(peerAddress)), 7890));
        QObject::connect(&gateway, &QTcpServer::newConnection, &gateway, [this] {
            while (QTcpSocket* socket = gateway.nextPendingConnection()) socket->deleteLater();
        });
    }
    ~NetworkSessionEndToEnd() override {
        owner.reset();
        runUntilComplete(ApplicationOwner::closeLog());
        runUntil([] { return loganLiveWorkerThreads() == 0; });
    }

    std::vector<std::string> connectModes() const {
        std::vector<std::string> modes;
        for (const auto& request : standin.requestsTo(kConnectPath)) {
            modes.push_back(base::Json::parse(request.body.toStdString()).value("proxyMode", ""));
        }
        return modes;
    }

    TempHome home;
    ControlPlaneStandin standin{sharedTestAuthority(), {.signatureKey = standinSignatureKey()}};
    StandinDeployment deployment{standin.listen()};
    std::string peerAddress = uniqueLoopbackAddress();
    QTcpServer gateway;
    standin::EngineStandin engine;
    engine::MessengerPair messengers;
    standin::TunnelPluginStandin plugin{messengers.platform(), base::Clock::system(), &engine};
    engine::MethodChannel lanHost{messengers.platform(), runner::kLanBypassChannel};
    FakeConnectivityPlugin connectivity;
    std::unique_ptr<ApplicationOwner> owner = std::make_unique<ApplicationOwner>(
        StoragePlatform{std::make_shared<storage_test::FakeLifecycleHost>(),
                        std::make_shared<storage_test::MemorySecureStorage>()},
        connectivity, messengers.application());
};

TEST_F(NetworkSessionEndToEnd, AnAccessCodeConnectsThenTheSessionDisconnects) {
    const std::string code = standin.plane().addNetwork(
        NetworkRecord{.networkId = "net-e2e", .networkName = "Lab", .peerAddress = peerAddress});
    ASSERT_EQ(code.size(), 8u);
    ASSERT_TRUE(runUntilComplete(owner->start()));
    ASSERT_TRUE(owner->objects());
    NetworkController& controller = owner->objects()->networkController;

    // Typed as a person would: lower case, with a dash in the middle.
    const std::string typed = lower(code.substr(0, 4)) + "-" + lower(code.substr(4));
    const auto connecting = controller.connectByAccessCode(typed);
    ASSERT_TRUE(runUntilComplete(connecting));
    const NetworkSessionResult result = connecting.result();
    EXPECT_EQ(result.phase, NetworkSessionPhase::connected) << result.message.value_or("");
    EXPECT_EQ(toString(controller.status()), "NetworkStatus.connected");
    EXPECT_EQ(standin.requestsTo(kRegistrationPath).size(), 1u);
    EXPECT_EQ(standin.requestsTo(kGuestTokenPath).size(), 1u);
    ASSERT_EQ(standin.requestsTo(kAccessPath).size(), 1u);
    EXPECT_EQ(base::Json::parse(standin.requestsTo(kAccessPath)[0].body.toStdString()).value("code", ""), code);
    EXPECT_EQ(connectModes(), std::vector<std::string>{"001"});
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
    const std::string anyCase = lower(log);
    EXPECT_NE(log.find("VPN session platform=windows type=start attemptId="), std::string::npos);
    EXPECT_NE(log.find("VPN session platform=windows type=stop attemptId="), std::string::npos);
    EXPECT_EQ(anyCase.find(lower(code)), std::string::npos) << "the access code";
    EXPECT_EQ(anyCase.find(lower(typed)), std::string::npos) << "the access code as typed";
    EXPECT_EQ(log.find(guestToken), std::string::npos) << "the guest token";
    EXPECT_EQ(log.find(kPrivateKey), std::string::npos) << "the private key";
    EXPECT_EQ(anyCase.find(lower(HexConverter::toHex(kPrivateKey))), std::string::npos) << "the private key in hex";
    plugin.forgetUnanswered();
}

}  // namespace
}  // namespace test
