#pragma once
// The application's owner as the application entry builds it, headless: its
// real log in a throw-away home, its storage bootstrapped in memory, and the
// tunnel plug-in stand-in with the given engine half in the plug-in slot. The
// host reports no LAN, and Ethernet unless a connectivity facility is given
// (the host's real one, say). Time is the real clock's. A
// StandinApplication has its services on a control-plane stand-in in this
// process over TLS (trusting the stand-in's test CA, every region pointed at it).
//
// Thread rule: the test's thread. The engine must outlive these objects.
#include "app/provider/application_owner.h"
#include "app/utils/logan/logan.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "runner/lan_bypass_channel.h"
#include "standins/control_plane/control_plane_standin.h"
#include "standins/tunnel_engine/tunnel_plugin_standin.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/closed_log.h"
#include "tests/support/fake_connectivity_plugin.h"
#include "tests/support/loopback_address.h"
#include "tests/support/recording_host_resolver.h"
#include "tests/support/run_loop.h"
#include "tests/support/standin_deployment.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace test {

inline constexpr char kRegistrationPath[] = "/inc/m-lumvale/p/client/v1/create";
inline constexpr char kGuestTokenPath[] = "/inc/m-lumvale/p/client/v1/token";
inline constexpr char kAccessPath[] = "/inc/m-lumvale/p/dynamic-code/v1/access";
inline constexpr char kConnectPath[] = "/inc/m-lumvale/p/network/v1/connect";
inline constexpr char kDisconnectPath[] = "/inc/m-lumvale/p/network/v1/disconnect";

inline std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A network's gateway: a loopback address of its own whose port 7890 takes connections
// (and closes them), as the session's reachability check needs.
class LoopbackGateway {
public:
    LoopbackGateway() {
        EXPECT_TRUE(_server.listen(QHostAddress(QString::fromStdString(address)), 7890));
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) socket->deleteLater();
        });
    }
    LoopbackGateway(const LoopbackGateway&) = delete;
    LoopbackGateway& operator=(const LoopbackGateway&) = delete;

    const std::string address = uniqueLoopbackAddress();

private:
    QTcpServer _server;
};

// The application's owner as the application entry builds it, headless, on
// whatever deployment is in effect when it is made. A given `hostFacility` must
// outlive it.
class HeadlessApplication {
public:
    explicit HeadlessApplication(lumvale::standin::TunnelEngineHooks& engineHalf,
                                 engine::ConnectivityPlugin* hostFacility = nullptr)
        : plugin(messengers.platform(), base::Clock::system(), &engineHalf),
          facility(hostFacility != nullptr ? *hostFacility : connectivity) {
        connectivity.kinds = {"ethernet"};
        lanHost.setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->success(engine::EncodableList{});
        });
    }
    ~HeadlessApplication() {
        owner.reset();
        runUntilComplete(lumvale::ApplicationOwner::closeLog());
    }
    HeadlessApplication(const HeadlessApplication&) = delete;
    HeadlessApplication& operator=(const HeadlessApplication&) = delete;

    LogHome home;
    engine::MessengerPair messengers;
    lumvale::standin::TunnelPluginStandin plugin;
    engine::MethodChannel lanHost{messengers.platform(), runner::kLanBypassChannel};
    FakeConnectivityPlugin connectivity;
    // The facility the owner asks: `connectivity` unless another was given.
    engine::ConnectivityPlugin& facility;
    // The system's resolver, recording what the application looks up.
    std::shared_ptr<RecordingHostResolver> resolver = std::make_shared<RecordingHostResolver>();
    std::unique_ptr<lumvale::ApplicationOwner> owner = std::make_unique<lumvale::ApplicationOwner>(
        lumvale::StoragePlatform{std::make_shared<storage_test::FakeLifecycleHost>(),
                                 std::make_shared<storage_test::MemorySecureStorage>()},
        facility, messengers.application(), resolver);
};

// The control-plane stand-in in this process, with every region pointed at it
// (a base, so that it is in effect before the application is made).
struct InProcessControlPlane {
    ControlPlaneStandin standin{sharedTestAuthority(), {.signatureKey = standinSignatureKey()}};
    StandinDeployment deployment{standin.listen()};
};

class StandinApplication : public InProcessControlPlane, public HeadlessApplication {
public:
    explicit StandinApplication(lumvale::standin::TunnelEngineHooks& engineHalf,
                                engine::ConnectivityPlugin* facility = nullptr)
        : HeadlessApplication(engineHalf, facility) {}

    // The access mode ("proxyMode") of each connect request, in order.
    std::vector<std::string> connectModes() const {
        std::vector<std::string> modes;
        for (const auto& request : standin.requestsTo(kConnectPath)) {
            modes.push_back(base::Json::parse(request.body.toStdString()).value("proxyMode", ""));
        }
        return modes;
    }
};

}  // namespace test
