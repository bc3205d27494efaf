// One speed test from the popup through the data plane, on the real clock: the latency
// by ICMP echo to the device's tunnel address and the upload to its "/upload", both
// through the tunnel.
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/pages/connection/speed_test/connection_speed_test_popup.h"
#include "app/pages/connection/speed_test/tunnel_ping.h"
#include "app/provider/translation_library_port.h"
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/preferences_file.h"
#include "app/storage/stores/network_store.h"
#include "tests/app/pages/connection/speed_test/no_product_pictures.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/data_plane_fixture.h"
#include "tests/support/run_loop.h"

#include <QHostAddress>

namespace lumvale {
namespace {

using namespace std::chrono_literals;
using standin::DevicePeer;

// The session as connected to the data plane's device.
class ConnectedToTheDevice final : public SpeedTestNetwork {
public:
    NetworkStatus status() const override { return NetworkStatus::connected; }
    bool isVpnTransportUp() const override { return true; }
    std::optional<NetworkConnectInfoM> connectInfoM() const override {
        NetworkConnectInfoM info;
        info.networkId = "net-DP";
        ConnectionInfo connections;
        Connection connection;
        // The test below scripts the upload and reads the byte count at this same address, so the
        // two must stay equal.
        connection.target = DevicePeer::kTunnelAddress;
        connections.connection.push_back(connection);
        info.connectionInfo = connections;
        return info;
    }
    std::optional<std::string> selectedDeviceModel() const override { return std::nullopt; }
    // The status here is constant, so the callback is dropped and an empty connection returned.
    QMetaObject::Connection listen(QObject*, std::function<void()>) override { return {}; }
};

// Puts the real controller and popup on a running data plane. Members are destroyed in reverse
// order, so the directory, network and text port declared above the controller outlive it.
class SpeedTestPopupThroughTheTunnel : public ShellScreenTest, protected standin::DataPlaneStand {
protected:
    void SetUp() override {
        test::skipWithoutDataPlane();
        // A skip or fatal failure raised inside a helper returns from that helper alone, so SetUp
        // has to look for it before going on.
        if (IsSkipped() || HasFailure()) return;
        // An exception becomes a fatal failure that leaves SetUp, so no engine is started after a
        // failed setUp().
        ASSERT_NO_THROW(setUp());
        ASSERT_NO_THROW(startEngine(startText()));
        test::await(networkStore.load());
    }
    void TearDown() override {
        while (navigator.canPop()) navigator.pop();
        // GoogleTest calls TearDown after a skipped or failed SetUp too, when no run exists, hence
        // the validity check. A run under way gets up to 30 real seconds to end before tearDown()
        // takes the stand from under it.
        if (logic.lastRun().isValid()) test::runUntilComplete(logic.lastRun(), 30s);
        test::await(networkStore.saveSpeedTestCache(std::nullopt, "teardown"));
        tearDown();
    }

    test::NoProductPictures pictures;
    QTemporaryDir root;
    NetworkStore networkStore{
        std::make_shared<PreferencesBackend>(std::make_shared<PreferencesFile>(root.filePath("preferences.json"))), "dev",
        std::make_shared<EncryptedFileBackend>(root.filePath("sensitive"), StorageCrypto{}, QByteArray(32, '\x21'))};
    ConnectedToTheDevice network;
    TranslationLibraryPort textPort{texts};
    // The controller and its ping share the system clock, so the waits for a run take real time.
    ConnectionSpeedTestLogic logic{SpeedTestLogicServices{.network = &network,
                                                          .networkStore = networkStore,
                                                          .texts = textPort,
                                                          .clock = base::Clock::system(),
                                                          .createPing =
                                                              systemTunnelPingFactory(base::Clock::system())}};
    ConnectionTestPopupDismisser dismisser;
    ConnectionSpeedTestPopup popup{navigator, dismisser, logic};
};

TEST_F(SpeedTestPopupThroughTheTunnel, ShowsTheDevicesRateAndALatency) {
    standins::UploadScript script;
    script.window = 2s;
    script.answerAfterBytes = 150000000;
    const QHostAddress target(QString::fromLatin1(DevicePeer::kTunnelAddress));
    // Set before the popup opens, since opening it starts the run without a press.
    device->services([&](DevicePeer::Services& services) { services.log.setUploadScript(target, script); });
    provideQmlSingleton<ProductPictureSource>(bench.engine(), pictures);
    ASSERT_TRUE(loadShell());

    // Every socket of the run (the ping's and the upload's) is made in the client's namespace.
    standin::ScopedNamespaceEntry inClient(run->client().name());
    const base::Future<void> shown = popup.show();
    // The run may not exist yet when show() returns, so the future is tested for validity before
    // completion.
    ASSERT_TRUE(test::runUntil([&] { return logic.lastRun().isValid() && logic.lastRun().isCompleted(); }, 60s));
    bench.window().grabWindow();
    advance(220);

    EXPECT_EQ(logic.errorText(), "");
    EXPECT_FALSE(logic.speedText().empty());
    EXPECT_FALSE(logic.latencyText().empty());
    // The rate of a real transfer differs from run to run, so the label is held against the
    // controller's text and not a fixed number.
    EXPECT_EQ(bench.item(QStringLiteral("speedValue"))->property("text").toString().toStdString(), logic.speedText());
    EXPECT_TRUE(bench.item(QStringLiteral("speedValue"))->isVisible());
    // The controller's text is the bare number; the unit is added on screen.
    EXPECT_EQ(bench.item(QStringLiteral("latencyLine"))->property("text").toString().toStdString(),
              logic.latencyText() + "ms");
    bench.grab(QStringLiteral("result"));
    std::int64_t counted = 0;
    // The device's own count shows that the body arrived there. It is read right after this call,
    // so the callback must have run by the time services() returns.
    device->services([&](DevicePeer::Services& services) { counted = services.log.uploadedBytes(target); });
    EXPECT_GT(counted, 0);
    // The future of show() stands for the popup being open, so the end of the run leaves it
    // pending.
    EXPECT_FALSE(shown.isCompleted());
}

}  // namespace
}  // namespace lumvale
