// The speed-test popup and page offscreen over the real controller and network
// controller on the stand-ins: what the status line, the transfer panel and the button
// show through a run, and how closing the popup stops the test.
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/pages/connection/speed_test/binding.h"
#include "app/pages/connection/speed_test/connection_speed_test_popup.h"
#include "app/provider/connection_tests.h"
#include "app/storage/stores/network_store.h"
#include "standins/gateway_device/device_log_standin.h"
#include "tests/app/pages/connection/network_screen_fixture.h"
#include "tests/app/pages/connection/speed_test/no_product_pictures.h"
#include "tests/app/pages/connection/speed_test/scripted_ping.h"
#include "tests/app/pages/connection/speed_test/speed_test_connection.h"
#include "tests/support/loopback_address.h"
#include "tests/support/tab_walk.h"

#include <QHostAddress>

namespace lumvale {
namespace {

using namespace std::chrono_literals;
using standins::UploadScript;

class SpeedTestScreenTest : public test::NetworkScreenTest {
protected:
    SpeedTestScreenTest() {
        // Sorted these are 12, 13, 14, 15 and 20 ms; the middle one is the "14ms" that the tests
        // expect on the latency line.
        pings.answers = std::vector<std::optional<std::chrono::microseconds>>{20ms, 12ms, 14ms, 13ms, 15ms};
        provideQmlSingleton<ProductPictureSource>(bench.engine(), pictures);
    }
    // The run and the popup use members of this fixture, so both must have ended before the
    // members are destroyed.
    ~SpeedTestScreenTest() override {
        // Closing the content cancels its run; the run then ends on the loop.
        while (navigator.canPop()) navigator.pop();
        logic->cancelSpeedTest();
        // Either future may be invalid: `shown` when the test opened no popup, the run when none
        // was started. The clock is flushed at each turn so that work due on it can finish the
        // run.
        test::runUntil([&] {
            clock.flush();
            return (!shown.isValid() || shown.isCompleted()) &&
                   (!logic->lastRun().isValid() || logic->lastRun().isCompleted());
        });
        // The record writes the controller left running end before this later one.
        test::await(store().saveSpeedTestCache(std::nullopt, "teardown"));
    }

    NetworkStore& store() { return services.storage->network(); }
    std::string target() const { return address.toString().toStdString(); }

    // The session connected on net-A to the device, which answers as `script` says.
    void connectToDevice(UploadScript script) {
        device.listen(address, {});
        device.setUploadScript(address, std::move(script));
        // The session comes first, then the connect info that names the device as target; with
        // both in place the network allows a test.
        connectSession("net-A");
        settle(services.app.networkProvider.applyConnectInfo(test::speedTestConnectInfo("net-A", {target()}), false));
        // A failed assertion leaves this helper alone, and the calling test goes on.
        ASSERT_TRUE(network.canTest());
    }
    // The hub's screen with the popup opened over it.
    void openPopup() {
        ASSERT_TRUE(loadShell(QSize(400, 700)));
        // This route lies under the popup, so an open popup makes a stack of two and a closed one
        // leaves a stack of one.
        navigator.push(NewRoute{.name = QStringLiteral("/homePage"), .view = QString()});
        shown = popup.show();
        // The content is not there as soon as show() returns, so frames are drawn until it can be
        // found by name.
        settleFrames([&] { return named("speedTestContent") != nullptr; });
    }
    // The popup over a device that takes the body and never answers, once the body streams.
    void openOverSilentDevice() {
        UploadScript silent;
        silent.mode = UploadScript::Mode::silent;
        connectToDevice(silent);
        openPopup();
        // The run now stays in its upload for as long as the test needs, as no answer ends it. An
        // EXPECT does not stop the caller, which is why the tests assert the same condition again.
        EXPECT_TRUE(settleFrames([&] { return logic->measurementStarted(); }));
    }
    // Runs the loop, drawing a frame at each turn, until `done` holds.
    template <class Predicate>
    bool settleFrames(Predicate done) {
        // The order matters: work due on the clock runs first, the frame then takes up its
        // changes, and `done` looks at the result. The return value is false if the wait ended
        // without `done` holding.
        return test::runUntil([&] {
            clock.flush();
            bench.window().grabWindow();
            return done();
        });
    }
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    // What the status line shows now: the waiting text while testing, else the status text.
    QString statusLine() const {
        QQuickItem* current = named("currentStatus");
        QQuickItem* waiting = current->findChild<QQuickItem*>(QStringLiteral("waitingText"));
        QQuickItem* status = current->findChild<QQuickItem*>(QStringLiteral("statusText"));
        return (waiting->isVisible() ? waiting : status)->property("text").toString();
    }
    // Reads the status text even while the waiting text is shown in its place, so the colour tells
    // something about the line only after the run has ended.
    QColor statusColor() const {
        return named("currentStatus")
            ->findChild<QQuickItem*>(QStringLiteral("statusText"))
            ->property("color")
            .value<QColor>();
    }
    // The button marks itself with a property of its own, so Qt's `enabled` is not what is read
    // here.
    bool buttonEnabled() const { return !named("speedTestAgain")->property("disabledState").toBool(); }
    // Gives the index of the enlarged dash, or -1 if none is. A dash caught in mid-animation has
    // neither of the two scales and fails the check, so step the animation to its end before
    // calling this.
    int enlargedDash() const {
        // A repeater's dashes are the arrow row's children, not found by name.
        std::vector<QQuickItem*> dashes;
        for (QQuickItem* child : named("transferArrow")->childItems()) {
            if (child->objectName().startsWith(QStringLiteral("dash"))) dashes.push_back(child);
        }
        EXPECT_EQ(dashes.size(), 10u);
        int enlarged = -1;
        for (int i = 0; i < static_cast<int>(dashes.size()); ++i) {
            // The children must come in the order of their names, or the index returned would not
            // be the dash's number.
            EXPECT_EQ(dashes[i]->objectName(), QStringLiteral("dash%1").arg(i));
            const double scale = dashes[i]->scale();
            // Both scales can be held exactly in a double, so comparing with == is sound once the
            // animation has ended.
            if (scale == 1.75) {
                EXPECT_EQ(enlarged, -1) << "two dashes enlarged";
                enlarged = i;
            } else {
                EXPECT_EQ(scale, 1.0);
            }
        }
        return enlarged;
    }
    bool popupOpen() const { return navigator.stack().size() == 2; }

    test::NoProductPictures pictures;
    standins::DeviceLogStandin device;
    const QHostAddress address{QString::fromStdString(test::uniqueLoopbackAddress())};
    test::ScriptedPings pings;
    // Handed to the controller by pointer, so it is declared above it and destroyed after it.
    NetworkControllerSpeedTest port{network};
    std::unique_ptr<ConnectionSpeedTestLogic> logic = std::make_unique<ConnectionSpeedTestLogic>(
        SpeedTestLogicServices{.network = &port,
                               .networkStore = services.storage->network(),
                               .texts = textPort,
                               .clock = clock,
                               .createPing = pings.factory()});
    ConnectionTestPopupDismisser dismisser;
    ConnectionSpeedTestPopup popup{navigator, dismisser, *logic};
    // Invalid until openPopup() sets it; it completes when the popup closes.
    base::Future<void> shown;
};

TEST_F(SpeedTestScreenTest, CountsDownThroughTheWindowAndShowsATimeOutInRed) {
    UploadScript silent;
    silent.mode = UploadScript::Mode::silent;
    connectToDevice(silent);
    // Without scripted answers the pings wait for the test to reply by hand, which holds the run
    // in its sampling stage long enough to look at it.
    pings.answers.reset();
    openPopup();
    EXPECT_TRUE(bench.hasText(QStringLiteral("speedTestTitle"), {QStringLiteral("Speed Test"), 17}));
    EXPECT_TRUE(named("speedTestClose")->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("appLabel"), {QStringLiteral("Lumvale")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("deviceLabel"), {QStringLiteral("Vex Dongle")}));
    // An open popup has one entry with the dismisser; closing takes it out again, as the closing
    // tests check.
    EXPECT_EQ(dismisser.size(), 1u);

    // Sampling the latency.
    EXPECT_EQ(statusLine(), "In progress");
    EXPECT_FALSE(buttonEnabled());
    // No dash is enlarged before the upload begins.
    EXPECT_EQ(enlargedDash(), -1);
    bench.grab(QStringLiteral("sampling"));

    // Three replies and the end of the ping close the sampling, and the upload follows.
    for (auto roundTrip : {20ms, 12ms, 14ms}) pings.last().reply(roundTrip);
    pings.last().end();
    ASSERT_TRUE(settleFrames([&] { return logic->measurementStarted(); }));
    settleFrames([&] { return statusLine() == "Please wait for 10s"; });
    EXPECT_EQ(statusLine(), "Please wait for 10s");
    EXPECT_FALSE(buttonEnabled());
    bench.grab(QStringLiteral("countdown-10"));
    // 9,900 of the window's 10,000 ms leave 100 ms, shown as 1s: the rest is rounded up to whole
    // seconds. With nothing left the line goes back to "In progress" while the reply is awaited.
    advance(9900);
    settleFrames([&] { return statusLine() == "Please wait for 1s"; });
    EXPECT_EQ(statusLine(), "Please wait for 1s");
    EXPECT_FALSE(buttonEnabled());
    advance(100);
    settleFrames([&] { return statusLine() == "In progress"; });
    EXPECT_EQ(statusLine(), "In progress");
    EXPECT_FALSE(buttonEnabled());
    // The last enlarged dash shrinks back over 130 ms.
    animations.step(130);
    EXPECT_EQ(enlargedDash(), -1);
    bench.grab(QStringLiteral("awaiting-reply"));

    // No reply 18 s after the body started (the reply's limit counts from there).
    advance(8000);
    // The advances since the body started add up to 9,900 + 100 + 8,000 = 18,000 ms, which is the
    // limit.
    ASSERT_TRUE(settleFrames([&] { return !logic->isTesting(); }));
    advance(220);
    EXPECT_EQ(statusLine(), "Speed test timed out. Please try again");
    EXPECT_EQ(statusColor(), baseColor.error());
    // Three round trips were measured, yet the latency stays empty: a run that timed out shows
    // neither figure.
    EXPECT_FALSE(named("speedValue")->isVisible());
    EXPECT_EQ(named("latencyLine")->property("text").toString(), "");
    EXPECT_TRUE(buttonEnabled());
    bench.grab(QStringLiteral("timed-out"));
}

TEST_F(SpeedTestScreenTest, ShowsTheRateTheLatencyAndTheCompletionTime) {
    connectToDevice({});
    openPopup();
    // A controller that has not started yet is not testing either, so the speed text is needed to
    // tell a finished run from none.
    ASSERT_TRUE(settleFrames([&] { return !logic->isTesting() && !logic->speedText().empty(); }));
    advance(220);
    EXPECT_TRUE(bench.hasText(QStringLiteral("speedValue"),
                              {QString::fromStdString(logic->speedText()), 20, QFont::Bold}));
    EXPECT_TRUE(named("speedValue")->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("speedUnit"), {QStringLiteral("Mbps")}));
    EXPECT_EQ(named("latencyLine")->property("text").toString(), "14ms");
    EXPECT_EQ(statusLine(), QString::fromStdString(logic->finishedAtText()));
    EXPECT_NE(statusColor(), baseColor.error());
    EXPECT_TRUE(buttonEnabled());
    bench.grab(QStringLiteral("result"));

    // Pressing the button runs again.
    click(QStringLiteral("speedTestAgain"));
    // The press starts the run before click() returns, so a wait for the end of testing cannot be
    // met by the state before it.
    EXPECT_TRUE(logic->isTesting());
    EXPECT_FALSE(buttonEnabled());
    ASSERT_TRUE(settleFrames([&] { return !logic->isTesting(); }));
    // A run makes one ping request, so the number of requests counts the runs.
    EXPECT_EQ(pings.requests.size(), 2u);

    // The keys reach the close icon and the button, and Space on the button runs again.
    advance(220);
    ASSERT_TRUE(test::tabsWalk(bench.window(), {named("speedTestClose"), named("speedTestAgain")}));
    // The walk leaves the focus on the close icon, so one more Tab reaches the button. Space
    // without it would close the popup.
    QTest::keyClick(&bench.window(), Qt::Key_Tab);
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    EXPECT_TRUE(logic->isTesting());
    ASSERT_TRUE(settleFrames([&] { return !logic->isTesting(); }));
    EXPECT_EQ(pings.requests.size(), 3u);
}

// One moment in the upload window and the dash expected then; the name serves for both the test
// and its picture.
struct DashRow {
    const char* name;
    int windowMs;  // time into the upload window
    int dash;
};

class SpeedTestDashes : public SpeedTestScreenTest, public testing::WithParamInterface<DashRow> {};

TEST_P(SpeedTestDashes, OneDashIsEnlargedAsTheWindowRuns) {
    openOverSilentDevice();
    ASSERT_TRUE(logic->measurementStarted());
    // Progress follows the clock, while the size of the dashes follows the animation driver, so
    // the two are moved separately.
    advance(GetParam().windowMs);
    // The size change is animated over 130 ms; the highlight holds for 125.
    animations.step(130);
    // A condition that holds at once still draws one frame, which brings the new scales into the
    // scene.
    settleFrames([] { return true; });
    const double p = logic->progress();
    // The window is cut into 80 steps of 125 ms, eight laps over ten dashes. The small subtraction
    // gives an exact boundary to the step before it: at p = 0.5 the value 40 becomes 39, dash 9.
    // At p = 0 the result is -1, the same as for no dash.
    EXPECT_EQ(static_cast<int>(std::floor(p * 80 - 0.000001)) % 10, GetParam().dash);
    EXPECT_EQ(enlargedDash(), GetParam().dash);
    bench.grab(QString::fromLatin1(GetParam().name));
}

// Times 80, the rows give 0.8, 1.6, 10.4, 40 and 79.2, hence steps 0, 1, 10, 39 and 79 and, modulo
// ten, dashes 0, 1, 0, 9 and 9.
INSTANTIATE_TEST_SUITE_P(Window, SpeedTestDashes,
                         testing::Values(DashRow{"AtTheStart", 100, 0}, DashRow{"AfterTwoTicks", 200, 1},
                                         DashRow{"SecondLap", 1300, 0}, DashRow{"Halfway", 5000, 9},
                                         DashRow{"LastTick", 9900, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ways to close the popup: three by user input, and `dismissAll` from code through the
// dismisser.
enum class Closing { closeIcon, closeIconByKeys, tapOutside, dismissAll };

class SpeedTestClosing : public SpeedTestScreenTest, public testing::WithParamInterface<Closing> {};

TEST_P(SpeedTestClosing, ClosingThePopupStopsTheTest) {
    openOverSilentDevice();
    ASSERT_TRUE(logic->measurementStarted());
    // Each case just sets the closing off; the checks after the switch are the same for all four.
    switch (GetParam()) {
        case Closing::closeIcon:
            click(QStringLiteral("speedTestClose"));
            break;
        case Closing::closeIconByKeys:
            // While the test runs the button does nothing: the close icon is the only stop.
            ASSERT_TRUE(test::tabsWalk(bench.window(), {named("speedTestClose")}));
            // With one item in the walk the focus is still on the close icon, so Space presses it.
            QTest::keyClick(&bench.window(), Qt::Key_Space);
            break;
        case Closing::tapOutside:
            // A point in the corner of the 400 by 700 window, outside the popup's panel.
            QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(8, 8));
            break;
        case Closing::dismissAll:
            dismisser.dismissAll();
            break;
    }
    ASSERT_TRUE(settleFrames([&] { return shown.isCompleted(); }));
    EXPECT_FALSE(popupOpen());
    EXPECT_FALSE(logic->isTesting());
    EXPECT_EQ(dismisser.size(), 0u);
    // The device sees the socket close some turns of the loop later, hence the wait. No open
    // connection means that the upload was really broken off and not just hidden.
    EXPECT_TRUE(test::runUntil([&] { return device.openConnections() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Ways, SpeedTestClosing,
                         testing::Values(Closing::closeIcon, Closing::closeIconByKeys, Closing::tapOutside,
                                         Closing::dismissAll),
                         [](const auto& info) {
                             // GoogleTest needs unique names of letters, digits or underscores, so
                             // a new way of closing needs a case here as well.
                             switch (info.param) {
                                 case Closing::closeIcon: return std::string("CloseIcon");
                                 case Closing::closeIconByKeys: return std::string("CloseIconByKeys");
                                 case Closing::tapOutside: return std::string("TapOutside");
                                 case Closing::dismissAll: return std::string("DismissAll");
                             }
                             // Not reached for the listed values; it gives the function a result
                             // on the path after the switch.
                             return std::string();
                         });

TEST_F(SpeedTestScreenTest, RemovalFromTheNetworkClosesThePopupOnce) {
    openOverSilentDevice();
    ASSERT_TRUE(logic->measurementStarted());
    coordinator._emit(coordinator.state().copyWith({.phase = NetworkSessionPhase::removed}));
    ASSERT_EQ(network.status(), NetworkStatus::remove);
    // Changes the message alone, so the phase is still `removed` and listeners are told of the
    // same status a second time.
    coordinator._emit(coordinator.state().copyWith({.message = "again"}));
    ASSERT_TRUE(settleFrames([&] { return shown.isCompleted(); }));
    EXPECT_FALSE(logic->isTesting());
    // Only the popup went, though the status was seen twice.
    EXPECT_EQ(navigator.stack().size(), 1u);
    EXPECT_EQ(navigator.currentName(), "/homePage");
}

TEST_F(SpeedTestScreenTest, ThePageShowsTheContentWithoutTheCloseIcon) {
    connectToDevice({});
    ASSERT_TRUE(loadShell(QSize(400, 700)));
    navigator.push(NewRoute{.name = QStringLiteral("/homePage"), .view = QString()});
    // The same content as a route of its own, with its controller supplied through the binding. No
    // popup is shown, so `shown` stays invalid.
    NewRoute page{.name = QStringLiteral("/connectionSpeedTestPage"),
                  .view = QStringLiteral("ConnectionSpeedTestPage"),
                  .lazyController = [this] { return ConnectionSpeedTestBinding(*logic, navigator).controller(); },
                  .registration = QStringLiteral("ConnectionSpeedTestLogic")};
    const auto closed = navigator.push(std::move(page));
    ASSERT_TRUE(settleFrames([&] { return !logic->isTesting() && !logic->speedText().empty(); }));
    advance(220);
    // The close icon exists on the page too but is hidden; leaving is up to the navigator.
    EXPECT_FALSE(named("speedTestClose")->isVisible());
    EXPECT_TRUE(named("pageGradient")->isVisible());
    EXPECT_EQ(named("latencyLine")->property("text").toString(), "14ms");
    bench.grab(QStringLiteral("page"));
    navigator.pop();
    // The future of push() completes when the route is popped, either at once or on a later turn
    // of the loop.
    EXPECT_TRUE(closed.isCompleted() || test::runUntil([&] { return closed.isCompleted(); }));
}

}  // namespace
}  // namespace lumvale
