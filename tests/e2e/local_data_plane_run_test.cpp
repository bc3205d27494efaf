// The stand-ins over the data plane as scripts/run.sh starts them (scripts/standins.sh
// --data-plane), with a client started inside their client namespace the way run.sh
// starts `lumvale` (`ip netns exec`, the namespace named in LUMVALE_DATA_PLANE_NAMESPACE,
// the deployment file in LUMVALE_LOCAL_DEPLOYMENT): here this test program again, running
// the application's owner headless with the tunnel plug-in's stand-in over the real
// tunnel the host program makes from that variable. The client reaches the device's
// tunnel address only while connected; once the stand-ins are ended nothing of their
// run is left, not even an engine that a killed client left running in the namespace.
#include "app/configs/local_deployment.h"
#include "standins/data_plane/child_process.h"
#include "standins/data_plane/client_tunnel.h"
#include "standins/data_plane/uapi_client.h"
#include "standins/data_plane/wireguard_go_interface.h"
#include "tests/e2e/inner_test_process.h"
#include "tests/e2e/standin_application.h"
#include "tests/e2e/standins_run.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/device_log_request.h"

#include <QProcessEnvironment>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {
namespace {

using lumvale::standin::ClientTunnel;
using lumvale::standin::DataPlaneRun;
using lumvale::standin::DevicePeer;
using lumvale::standin::EngineStandin;
using lumvale::standin::runCommand;

constexpr char kAccessCodeVariable[] = "LUMVALE_TEST_ACCESS_CODE";

// The client as run.sh runs it, from inside the client namespace.
class LocalDataPlaneClient : public ::testing::Test {
public:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(ClientTunnel::kNamespaceVariable)) {
            GTEST_SKIP() << "runs inside a data-plane run's client namespace only";
        }
        // The stand-ins' deployment, as the host program takes it at start-up.
        const std::optional<QString> deployment = lumvale::localDeploymentFile();
        ASSERT_TRUE(deployment);
        ASSERT_NO_THROW(lumvale::installLocalDeployment(lumvale::readLocalDeployment(*deployment, previousSettings)));
        ASSERT_NO_THROW(tunnel = ClientTunnel::fromEnvironment());
        engine = std::make_unique<EngineStandin>(lumvale::standin::EngineProfile{}, tunnel.get());
        app = std::make_unique<HeadlessApplication>(*engine);
    }
    void TearDown() override {
        app.reset();
        engine.reset();
        tunnel.reset();
        lumvale::DeploymentSettings::install(previousSettings);
        QSslConfiguration::setDefaultConfiguration(previousTls);
    }

    const lumvale::DeploymentSettings previousSettings = lumvale::DeploymentSettings::current();
    const QSslConfiguration previousTls = QSslConfiguration::defaultConfiguration();

    std::unique_ptr<ClientTunnel> tunnel;
    std::unique_ptr<EngineStandin> engine;
    std::unique_ptr<HeadlessApplication> app;
};

TEST_F(LocalDataPlaneClient, ReachesTheDeviceOnlyWhileConnected) {
    using lumvale::NetworkSessionPhase;
    const char* target = DevicePeer::kTunnelAddress;
    EXPECT_NE(requestLog(target).connectErrno, 0) << "before the connect";

    ASSERT_TRUE(runUntilComplete(app->owner->start()));
    ASSERT_TRUE(app->owner->objects());
    lumvale::NetworkController& controller = app->owner->objects()->networkController;
    const auto connecting = controller.connectByAccessCode(qEnvironmentVariable(kAccessCodeVariable).toStdString());
    ASSERT_TRUE(runUntilComplete(connecting, std::chrono::seconds(60)));
    ASSERT_EQ(connecting.result().phase, NetworkSessionPhase::connected) << connecting.result().message.value_or("");
    const Exchange exchange = requestLog(target);
    EXPECT_TRUE(exchange.answer.starts_with("HTTP/1.1 200")) << "errno " << exchange.connectErrno << exchange.answer;

    ASSERT_TRUE(runUntilComplete(controller.disconnectCurrentNetwork(), std::chrono::seconds(60)));
    EXPECT_NE(requestLog(target).connectErrno, 0) << "after the disconnect";
    // A round that failed on the way started a path capture; it ends before the application.
    EXPECT_TRUE(runUntil([&] { return !app->owner->objects()->pathDiagnostics.isBusy(); }));
    app->plugin.forgetUnanswered();
}

// The UAPI sockets whose names start with `prefix`.
std::vector<std::string> socketsStartingWith(const std::string& prefix) {
    std::vector<std::string> sockets;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(lumvale::standin::WireGuardGoInterface::kSocketFolder, ignored)) {
        if (entry.path().filename().string().starts_with(prefix)) sockets.push_back(entry.path().string());
    }
    return sockets;
}

TEST(LocalDataPlaneRun, TheClientReachesTheDeviceOnlyWhileConnectedAndTheEndLeavesNothing) {
    skipWithoutDataPlane();
    if (testing::Test::IsSkipped() || testing::Test::HasFailure()) return;
    StandinsRun standins;
    const QString deployment = standins.startOnDataPlane();
    const std::string clientNamespace = standins.printed(QStringLiteral("client namespace: ")).toStdString();
    ASSERT_FALSE(clientNamespace.empty());
    const std::string tag = clientNamespace.substr(clientNamespace.rfind('-') + 1);
    const std::string deviceNamespace = std::string(DataPlaneRun::kNamePrefix) + "-d-" + tag;
    const std::string relayNamespace = std::string(DataPlaneRun::kNamePrefix) + "-r-" + tag;
    ASSERT_TRUE(std::filesystem::exists("/run/netns/" + relayNamespace)) << relayNamespace;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMVALE_LOCAL_DEPLOYMENT"), deployment);
    environment.insert(QString::fromLatin1(ClientTunnel::kNamespaceVariable), QString::fromStdString(clientNamespace));
    environment.insert(QString::fromLatin1(kAccessCodeVariable), standins.printed(QStringLiteral("access code: ")));
    expectInnerSuitePasses(environment, QStringLiteral("LocalDataPlaneClient"),
                           {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
                            QString::fromStdString(clientNamespace)});

    // A client killed while connected leaves its engine running in the namespace.
    const std::string leftEngine = DataPlaneRun::clientSideOf(clientNamespace).interfacePrefix + "99";
    ASSERT_EQ(runCommand({"ip", "netns", "exec", clientNamespace, "wireguard-go", leftEngine}).exitCode, 0);
    ASSERT_TRUE(lumvale::standin::uapiListening(std::string(lumvale::standin::WireGuardGoInterface::kSocketFolder) +
                                                "/" + leftEngine + ".sock"));

    std::vector<pid_t> ran = lumvale::standin::processesIn(clientNamespace).value_or(std::vector<pid_t>{});
    const std::vector<pid_t> ranOnDevice = lumvale::standin::processesIn(deviceNamespace).value_or(std::vector<pid_t>{});
    ran.insert(ran.end(), ranOnDevice.begin(), ranOnDevice.end());
    EXPECT_FALSE(ranOnDevice.empty()) << "the device's engine";
    std::vector<std::string> sockets = socketsStartingWith(DataPlaneRun::clientSideOf(clientNamespace).interfacePrefix);
    const std::vector<std::string> deviceSockets = socketsStartingWith(std::string(DataPlaneRun::kNamePrefix) + "d" + tag);
    sockets.insert(sockets.end(), deviceSockets.begin(), deviceSockets.end());

    standins.end();
    for (const std::string& name : {clientNamespace, relayNamespace, deviceNamespace}) {
        EXPECT_FALSE(std::filesystem::exists("/run/netns/" + name)) << name;
        EXPECT_FALSE(std::filesystem::exists("/etc/netns/" + name)) << name;
    }
    for (const pid_t pid : ran) EXPECT_FALSE(lumvale::standin::processRunning(pid)) << "process " << pid << " still runs";
    for (const std::string& socket : sockets) EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
}

}  // namespace
}  // namespace test
