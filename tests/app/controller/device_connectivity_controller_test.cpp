/*
 * Drives the connectivity controller with a scripted facility, a platform status and a fake clock,
 * and records each offline state it publishes. Reports come in by two ways: lists of connection
 * kinds, where a change to offline waits 800 ms and is asked again, and the platform's own report,
 * which takes effect at once. The fixture must start the controller before changes are sent, and
 * time passes only when a test advances the clock. The last test runs a separate program over a
 * real network link and compares its output.
 */
#include "app/controller/device_connectivity_controller.h"

#include "base/async/fake_clock.h"
#include "tests/support/private_network_namespace.h"
#include "tests/support/built_programs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

using R = ConnectivityResult;
using Kinds = std::vector<R>;
using base::Duration;

TEST(DeviceConnectivityController, OfflineUnlessAUsableConnectionIsListed) {
    // One usable kind is enough, so none together with mobile is online. Bluetooth and other do
    // not count as usable, and an empty list is offline.
    const std::pair<Kinds, bool> cases[] = {
        {{}, true},
        {{R::none}, true},
        {{R::bluetooth, R::other}, true},
        {{R::wifi}, false},
        {{R::none, R::mobile}, false},
        {{R::ethernet}, false},
        {{R::vpn}, false},
    };
    for (const auto& [results, offline] : cases) {
        EXPECT_EQ(DeviceConnectivityController::isOfflineResult(results), offline) << results.size();
    }
}

// The facility answers its current kinds (or fails) and publishes what the test tells it.
class ScriptedFacility final : public NetworkConnectivity {
public:
    base::Future<Kinds> checkConnectivity() override {
        // Counted before the possible failure, so failed checks are included.
        ++queries;
        if (fails) throw std::runtime_error("no connectivity service");
        co_return current;
    }
    base::Stream<Kinds> onConnectivityChanged() override { return changes.stream(); }

    Kinds current{R::wifi};
    bool fails = false;
    int queries = 0;
    base::StreamController<Kinds> changes;
};

// Holds one controller with its scripted surroundings. A test calls start once, then uses change,
// the platform status or the clock.
class ConnectivityFixture : public ::testing::Test {
protected:
    ConnectivityFixture() {
        // Connected before onInit runs, so a state published during the start is recorded too.
        QObject::connect(&controller, &DeviceConnectivityController::isOfflineChanged,
                         [this] { published.push_back(controller.isOffline()); });
    }

    void start(Kinds initial) {
        // Set before onInit so that the first check sees it. The flush runs the work that is ready
        // without moving the time, which lets tests count the full 800 ms from here.
        facility.current = std::move(initial);
        controller.onInit();
        clock.flush();
    }
    // The facility now has `kinds` and reports the change.
    void change(Kinds kinds) {
        // The answer is changed as well as the report sent, because the confirmation queries the
        // facility again and must find the same kinds.
        facility.current = kinds;
        facility.changes.add(std::move(kinds));
        clock.flush();
    }

    // The clock, facility and status come before the controller that is built from them, so they
    // exist first and are destroyed after it.
    base::FakeClock clock;
    ScriptedFacility facility;
    PhysicalNetworkStatus physical;
    DeviceConnectivityController controller{facility, physical, clock};
    // Every value `isOffline` took, in order.
    std::vector<bool> published;
};

// One step of a scenario.
struct Step {
    // The kind decides which of the other fields is read; the rest keep their defaults.
    enum class Kind { change, advance, platform } kind;
    Kinds kinds{};
    int milliseconds = 0;
    bool available = false;
};
Step changeTo(Kinds kinds) { return {Step::Kind::change, std::move(kinds)}; }
Step advance(int milliseconds) { return {Step::Kind::advance, {}, milliseconds}; }
Step platformSays(bool available) { return {Step::Kind::platform, {}, 0, available}; }

// The published list is complete and in order, so an empty one means that nothing at all was
// published. The count is of physical network changes, which need not match the number of
// publications.
struct Scenario {
    const char* name;
    Kinds initial;
    std::vector<Step> steps;
    std::vector<bool> published;
    int changesCounted;
};

class ConnectivityScenarios : public ConnectivityFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ConnectivityScenarios, PublishAndCountAsTheReportsRequire) {
    start(GetParam().initial);
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Kind::change: change(step.kinds); break;
            case Step::Kind::advance: clock.advance(Duration(step.milliseconds)); break;
            case Step::Kind::platform: physical.update(step.available); break;
        }
    }
    // Well past the 800 ms delay, so a confirmation still pending after the last step runs before
    // the results are compared.
    clock.advance(Duration(5000));
    EXPECT_EQ(published, GetParam().published);
    EXPECT_EQ(controller.physicalNetworkChangeCount(), GetParam().changesCounted);
}

// In the last row none is confirmed at 800 ms, which publishes true and counts one change;
// ethernet then publishes false and counts a second. With 799 ms, as in the first row, wifi
// arrives before the confirmation is due and nothing is published or counted. A platform that says
// available holds back the publication but not the count.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectivityScenarios,
    ::testing::Values(
        Scenario{"NoneThenWifiWithinTheConfirmation", {R::wifi}, {changeTo({R::none}), advance(799), changeTo({R::wifi})},
                 {}, 0},
        // The voided confirmation takes no snapshot, so it counts no change.
        Scenario{"ThePlatformsReportVoidsAPendingConfirmation",
                 {R::wifi},
                 {changeTo({R::none}), advance(799), platformSays(true)},
                 {},
                 0},
        Scenario{"ThePlatformsReportsArePublishedAtOnce",
                 {R::wifi},
                 {platformSays(false), platformSays(true)},
                 {true, false},
                 0},
        Scenario{"NoneForLongerIsPublishedOnce", {R::wifi}, {changeTo({R::none})}, {true}, 1},
        Scenario{"NoneForLongerWhileThePlatformSaysAvailable",
                 {R::wifi},
                 {platformSays(true), changeTo({R::none})},
                 {},
                 1},
        Scenario{"AnOfflineStartIsPublishedWithoutConfirmation", {R::none}, {}, {true}, 0},
        Scenario{"VpnOnlyIsOnlineAndKeepsThePhysicalKinds", {R::wifi}, {changeTo({R::vpn})}, {}, 0},
        Scenario{"WifiToEthernetCountsOne", {R::wifi}, {changeTo({R::ethernet})}, {}, 1},
        Scenario{"WifiToWifiAndVpnCountsNone", {R::wifi}, {changeTo({R::wifi, R::vpn})}, {}, 0},
        Scenario{"OnlineAgainEndsAnOfflineState",
                 {R::wifi},
                 {changeTo({R::none}), advance(800), changeTo({R::ethernet})},
                 {true, false},
                 2}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST_F(ConnectivityFixture, TheOfflineConfirmationAsksAgainAfter800Ms) {
    start({R::wifi});
    change({R::none});
    // Taken after the change, so that the checks below count only the query made by the
    // confirmation.
    const int asked = facility.queries;
    clock.advance(Duration(799));
    EXPECT_EQ(facility.queries, asked);
    EXPECT_FALSE(controller.isOffline());
    clock.advance(Duration(1));
    EXPECT_EQ(facility.queries, asked + 1);
    EXPECT_TRUE(controller.isOffline());
}

TEST_F(ConnectivityFixture, AnEqualReportInARowDoesNotRestartTheConfirmation) {
    start({R::wifi});
    change({R::none});
    clock.advance(Duration(500));
    change({R::none});
    // 500 and 300 make 800 ms since the first report. Had the second report restarted the wait, it
    // would be due at 1300 ms and the state would still be online here.
    clock.advance(Duration(300));
    EXPECT_TRUE(controller.isOffline());
}

TEST_F(ConnectivityFixture, ARefreshThatMayNotPublishOfflineAnswersOfflineAndLeavesTheState) {
    start({R::wifi});
    facility.current = {R::none};
    // False forbids publishing an offline result; the caller still gets the answer, after the same
    // second query.
    const auto online = controller.refreshConnectivity(false);
    clock.flush();
    EXPECT_FALSE(online.isCompleted()) << "an offline first answer is asked again";
    clock.advance(DeviceConnectivityController::offlineRecheckDelay);
    ASSERT_TRUE(online.isCompleted());
    EXPECT_FALSE(online.result());
    EXPECT_TRUE(published.empty());

    // Online answers are published either way.
    facility.current = {R::ethernet};
    // The platform's report publishes offline straight away, so the later refresh finds a usable
    // list and a platform that says otherwise.
    physical.update(false);
    EXPECT_EQ(published, std::vector<bool>{true});
    const auto later = controller.refreshConnectivity(false);
    clock.flush();
    EXPECT_FALSE(later.result()) << "the platform's report decides over a usable list";
}

// Kept as specified: a refresh counts an empty answer as offline even while the
// platform reports a usable network; only change events let the platform win.
TEST_F(ConnectivityFixture, ARefreshPublishesAnEmptyAnswerAsOfflineDespiteThePlatform) {
    start({R::wifi});
    physical.update(true);
    facility.current = {};
    const auto online = controller.refreshConnectivity();
    // The first answer is empty and so is asked again; the refresh completes only after this
    // delay.
    clock.advance(DeviceConnectivityController::offlineRecheckDelay);
    EXPECT_FALSE(online.result());
    EXPECT_TRUE(controller.isOffline());
}

TEST_F(ConnectivityFixture, AFailedCheckAnswersTheLastPublishedStateAndChangesNothing) {
    start({R::none});
    ASSERT_TRUE(controller.isOffline());
    facility.fails = true;
    // The check throws, and the future answers false because offline was the last state published.
    const auto online = controller.refreshConnectivity();
    clock.flush();
    EXPECT_FALSE(online.result());
    // This list differs from the one at the start, so it is not an equal report in a row. The
    // facility still fails, so a check made at the confirmation gives no new state and no counted
    // change.
    change({R::none, R::other});
    clock.advance(Duration(800));
    EXPECT_EQ(published, std::vector<bool>{true});
    EXPECT_EQ(controller.physicalNetworkChangeCount(), 0);
}

TEST_F(ConnectivityFixture, ClosingEndsThePendingConfirmationAndBothSubscriptions) {
    start({R::wifi});
    change({R::none});
    controller.onClose();
    // After closing, each source is tried in turn: the time when the confirmation was due, the
    // platform's report and the facility's stream.
    clock.advance(Duration(800));
    physical.update(false);
    change({R::ethernet});
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(controller.physicalNetworkChangeCount(), 0);
}

TEST_F(ConnectivityFixture, ABlankRouteNameChangesNothing) {
    // The rows run in order on one controller. The first is trimmed to "/homePage", and the blank
    // and missing names after it must leave that in place.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"  /homePage ", "/homePage"},
        {"   ", "/homePage"},
        {std::nullopt, "/homePage"},
        {"/settingPage", "/settingPage"},
    };
    for (const auto& [name, shown] : cases) {
        controller.onRouteChanged(name);
        EXPECT_EQ(controller.currentRouteName(), shown) << name.value_or("none");
    }
}

}  // namespace

namespace {

// The controller over the host's real facility: the link's going down arrives
// through the facility's stream and is published when the confirmation is due.
TEST(DeviceConnectivityControllerInANamespace, ALinkGoingDownIsPublishedAsOffline800MsLater) {
    const test::NamespaceRun run =
        test::runInPrivateNetworkNamespace(test::deviceConnectivityProbe());
    // Not every host allows a private network namespace; the test is then skipped with the reason
    // given.
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The whole output is compared, so the order of the lines counts as well as the switch to
    // offline between 799 and 800 ms.
    EXPECT_EQ(run.output, QStringLiteral("online: true\n"
                                         "link down: isOffline=false\n"
                                         "799 ms later: isOffline=false\n"
                                         "800 ms later: isOffline=true\n"));
}

}  // namespace
