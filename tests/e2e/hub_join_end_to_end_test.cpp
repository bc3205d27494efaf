// A network joined end to end through the screens: the application's owner as the entry
// builds it (real log in a throw-away home, storage, services over TLS on the
// control-plane stand-in, the tunnel plug-in stand-in with its engine half), with its
// application view offscreen. The access code is typed into the hub's cells with key
// clicks, in lower case, as a person would; the hub shows the connected page; a tap on the
// ring disconnects. Time is the real clock's.
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/pages/connection/hub/logic.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/e2e/standin_application.h"
#include "tests/support/loopback_address.h"
#include "tests/support/recording_window_plugin.h"
#include "tests/support/screen_bench.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace test {
namespace {

using namespace lumvale;

constexpr char kPeerKey[] = "cmVsYXktcHVibGljLWtleS0wMDAwMDAwMDAwMDAwMDA=";

// The item of that objectName drawn in `root`'s tree; null if none.
QQuickItem* drawnItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = drawnItem(child, name)) return found;
    }
    return nullptr;
}

class HubJoinEndToEnd : public ::testing::Test {
protected:
    HubJoinEndToEnd() {
        // The network's gateway: a loopback address whose port 7890 answers.
        EXPECT_TRUE(gateway.listen(QHostAddress(QString::fromStdString(peerAddress)), 7890));
        QObject::connect(&gateway, &QTcpServer::newConnection, &gateway, [this] {
            while (QTcpSocket* socket = gateway.nextPendingConnection()) socket->deleteLater();
        });
    }

    QQuickItem* item(const char* name) { return drawnItem(bench.window().contentItem(), QString::fromLatin1(name)); }
    void tap(QQuickItem* target) {
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    HubStartController* hub() {
        return qobject_cast<HubStartController*>(owner->views()->appRouter.find(QString::fromLatin1(kStartLogicRegistration)));
    }
    bool hubShows(HubEnums::VpnConnectStatus status) { return hub() && hub()->vpnStatus() == status; }

    std::string peerAddress = uniqueLoopbackAddress();
    QTcpServer gateway;
    standin::EngineStandin engine;
    ScreenBench bench{QSize(800, 620)};
    RecordingWindowPlugin windowPlugin;
    StandinApplication app{engine};
    ControlPlaneStandin& standin = app.standin;
    std::unique_ptr<ApplicationOwner>& owner = app.owner;
};

TEST_F(HubJoinEndToEnd, ACodeTypedIntoTheCellsConnectsAndATapOnTheRingDisconnects) {
    const std::string code = standin.plane().addNetwork(
        NetworkRecord{.networkId = "net-e2e", .networkName = "Lab", .peerAddress = peerAddress});
    owner->buildViews(bench.engine(), bench.window(), DesktopHost{.windowManager = &windowPlugin});
    QQuickItem* host = bench.load("import QtQuick\nItem { width: 800; height: 620 }");
    ASSERT_TRUE(host);
    ASSERT_TRUE(runUntilComplete(owner->start()));
    ASSERT_TRUE(owner->showApplicationView(*host));

    // After the splash's 3 s, the code page.
    ASSERT_TRUE(runUntil([&] { return item("hub-access-code-box-0") != nullptr; }));
    bench.grab(QStringLiteral("codePage"));
    tap(item("hub-access-code-box-0"));
    for (const char c : lowerCase(code)) {
        QTest::keyClick(&bench.window(), c);
        QCoreApplication::processEvents();
    }

    bool connectingGrabbed = false;
    ASSERT_TRUE(runUntil([&] {
        if (!connectingGrabbed && hubShows(HubEnums::VpnConnectStatus::connecting)) {
            bench.grab(QStringLiteral("connecting"));
            connectingGrabbed = true;
        }
        return hubShows(HubEnums::VpnConnectStatus::connected) && item("dual-ring-tap-target");
    })) << "typed " << (hub() ? hub()->typedAccessCode().toStdString() : "-") << " focus " << (hub() ? hub()->focusedCodeCell() : -9)
        << " status " << (hub() ? int(hub()->vpnStatus()) : -1) << " access " << standin.requestsTo(kAccessPath).size()
        << " connect " << standin.requestsTo(kConnectPath).size();
    bench.grab(QStringLiteral("connected"));
    ASSERT_EQ(standin.requestsTo(kAccessPath).size(), 1u);
    EXPECT_EQ(base::Json::parse(standin.requestsTo(kAccessPath)[0].body.toStdString()).value("code", ""), code);
    EXPECT_EQ(standin.requestsTo(kConnectPath).size(), 1u);
    EXPECT_NE(engine.runtimeConfigurationText().find(HexConverter::toHex(kPeerKey)), std::string::npos);
    EXPECT_EQ(owner->objects()->networkController.selectedNetworkName(), "Lab");

    tap(item("dual-ring-tap-target"));
    ASSERT_TRUE(runUntil([&] { return hubShows(HubEnums::VpnConnectStatus::disconnected); }));
    EXPECT_TRUE(runUntil([&] { return !standin.requestsTo(kDisconnectPath).empty(); }));
    EXPECT_TRUE(runUntil([&] { return !owner->objects()->pathDiagnostics.isBusy(); }));

    ASSERT_TRUE(runUntilComplete(Logan::flush()));
    QFile file(QString::fromStdString(Logan::logFilePath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string log = file.readAll().toStdString();
    EXPECT_NE(log.find("] [VPN] "), std::string::npos) << "the hub's VPN lines";
    EXPECT_EQ(lowerCase(log).find(lowerCase(code)), std::string::npos) << "the access code, in any letter case";
    app.plugin.forgetUnanswered();
}

}  // namespace
}  // namespace test
