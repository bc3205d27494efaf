// A network joined end to end through the screens: the application's owner as the entry
// builds it (real log in a throw-away home, storage, services over TLS on the
// control-plane stand-in, the what-is-my-IP stand-ins, the tunnel plug-in stand-in with its
// engine half), with its application view offscreen. The access code is typed into the
// hub's cells with key clicks, in lower case, as a person would; the hub shows the
// connecting and then the connected page; a tap on the ring disconnects. Time is the real
// clock's; animations run on stepped time so that page slides end before a tap.
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/pages/connection/hub/logic.h"
#include "standins/public_address/public_address_standin.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/e2e/standin_application.h"
#include "tests/support/page_slides.h"
#include "tests/support/recording_window_plugin.h"
#include "tests/support/screen_bench.h"
#include "tests/support/source_paths.h"
#include "tests/support/stepped_animations.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace test {
namespace {

using namespace lumvale;

constexpr char kPeerKey[] = "cmVsYXktcHVibGljLWtleS0wMDAwMDAwMDAwMDAwMDA=";
constexpr char kExitAddress[] = "203.0.113.7";

// The client's exit-address lookups asked of the given stand-ins while this lives.
class PublicAddressDeployment {
public:
    explicit PublicAddressDeployment(const std::array<std::string, 3>& hosts) {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.publicAddressHosts = hosts;
        _previous = DeploymentSettings::install(std::move(settings));
    }
    ~PublicAddressDeployment() { DeploymentSettings::install(std::move(_previous)); }
    PublicAddressDeployment(const PublicAddressDeployment&) = delete;
    PublicAddressDeployment& operator=(const PublicAddressDeployment&) = delete;

private:
    DeploymentSettings _previous;
};

class HubJoinEndToEnd : public ::testing::Test {
protected:
    QQuickItem* item(const char* name) { return drawnItem(bench.window().contentItem(), QString::fromLatin1(name)); }
    // A click at the middle of `target` as last laid out: a frame is drawn first, so that
    // the layouts the last changes asked for are in place.
    void tap(QQuickItem* target) {
        bench.window().grabWindow();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    HubStartController* hub() {
        return qobject_cast<HubStartController*>(
            owner->views()->appRouter.find(QString::fromLatin1(kStartLogicRegistration)));
    }
    bool hubShows(VpnConnectStatus status) { return hub() && hub()->vpnStatus() == status; }
    // Runs until `predicate` holds, the screens' animations moving on meanwhile.
    template <class Predicate>
    bool until(Predicate predicate) {
        return runUntil([&] {
            animations.step(16);
            return predicate();
        });
    }
    // What the hub's controller holds, for a failure's message.
    std::string hubState() {
        HubStartController* controller = hub();
        if (!controller) return "no hub";
        std::ostringstream out;
        out << "typed " << controller->typedAccessCode().size() << " characters, focus " << controller->focusedCodeCell()
            << ", page " << int(controller->pageStatus()) << ", status " << int(controller->vpnStatus()) << ", access "
            << standin.requestsTo(kAccessPath).size() << ", connect " << standin.requestsTo(kConnectPath).size();
        return out.str();
    }
    QString text(const char* name) {
        QQuickItem* shown = item(name);
        return shown ? shown->property("text").toString() : QStringLiteral("<not shown>");
    }

    LoopbackGateway gateway;
    lumvale::standins::PublicAddressStandin publicAddress{sharedTestAuthority(), kExitAddress};
    standin::EngineStandin engine;
    ScreenBench bench{QSize(800, 620)};
    // Before the view loads: every animation of the screens runs on its steps.
    SteppedAnimations animations;
    RecordingWindowPlugin windowPlugin;
    StandinApplication app{engine};
    PublicAddressDeployment publicAddressDeployment{publicAddress.hosts()};
    ControlPlaneStandin& standin = app.standin;
    std::unique_ptr<ApplicationOwner>& owner = app.owner;
};

TEST_F(HubJoinEndToEnd, ACodeTypedIntoTheCellsConnectsAndATapOnTheRingDisconnects) {
    const std::string code = standin.plane().addNetwork(
        NetworkRecord{.networkId = "net-e2e", .networkName = "Lab", .peerAddress = gateway.address});
    owner->buildViews(bench.engine(), bench.window(),
                      DesktopHost{.windowManager = &windowPlugin, .assetsPath = test::buildDir() + QStringLiteral("/data/assets")});
    QQuickItem* host = bench.load("import QtQuick\nItem { width: 800; height: 620 }");
    ASSERT_TRUE(host);
    ASSERT_TRUE(runUntilComplete(owner->start()));
    ASSERT_TRUE(owner->showApplicationView(*host));

    // After the splash's 3 s, the code page, once it has slid in.
    ASSERT_TRUE(until([&] { return item("hub-access-code-cell-0") != nullptr; }));
    ASSERT_TRUE(untilPagesSettled(bench.window(), animations));
    bench.grab(QStringLiteral("codePage"));

    tap(item("hub-access-code-cell-0"));
    ASSERT_TRUE(until([&] { return item("hub-access-code-cell-0")->hasActiveFocus(); })) << hubState();
    EXPECT_EQ(hub()->focusedCodeCell(), 0);
    for (const char c : lowerCase(code)) {
        QTest::keyClick(&bench.window(), c);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(hub()->typedAccessCode().toStdString(), code);

    // The connecting page, grabbed once it has faded in if the connection takes that long.
    bool sawConnecting = false;
    bool grabbedConnecting = false;
    ASSERT_TRUE(until([&] {
        if (hubShows(VpnConnectStatus::connecting) && item("hub-connecting-content")) {
            sawConnecting = true;
            QQuickItem* page = item("hub-page-status-connecting");
            if (!grabbedConnecting && page && page->opacity() == 1) {
                bench.grab(QStringLiteral("connecting"));
                grabbedConnecting = true;
            }
        }
        return hubShows(VpnConnectStatus::connected) && item("dual-ring-tap-target");
    })) << hubState();
    EXPECT_TRUE(sawConnecting);
    ASSERT_TRUE(until([&] { return hub()->deviceNetworkIp() == QLatin1String(kExitAddress); })) << hubState();
    // A fresh installation shows the exit address unmasked.
    EXPECT_TRUE(until([&] { return text("hub-network-ip-value") == QLatin1String(kExitAddress); }))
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
    EXPECT_NE(engine.runtimeConfigurationText().find(HexConverter::toHex(kPeerKey)), std::string::npos);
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

}  // namespace
}  // namespace test
