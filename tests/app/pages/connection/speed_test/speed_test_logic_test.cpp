/*
 * Drives the speed test controller through whole runs over loopback sockets and checks three
 * outputs: the texts it shows, the log lines it writes and the record it stores per network. A
 * test connects a session, starts a run or opens the dialog, then turns the event loop and flushes
 * the clock until the returned future completes. Sockets progress with loop turns, while time-outs
 * and retry delays pass as a test moves the fake clock, so either side can be held still while the
 * other goes on. The fixture keeps the futures it starts because its destructor has to wait for
 * them.
 */
#include "app/pages/connection/speed_test/logic.h"

#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/controller/network_controller.h"
#include "app/provider/connection_tests.h"
#include "app/provider/translation_library_port.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/logan/logan.h"
#include "standins/gateway_device/device_log_standin.h"
#include "tests/app/network/session/network_session_fixture.h"
#include "tests/app/pages/connection/speed_test/scripted_ping.h"
#include "tests/app/pages/connection/speed_test/speed_test_connection.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_turns.h"

#include <QHostAddress>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;
using standins::UploadScript;
using Micros = std::chrono::microseconds;
using Answers = std::vector<std::optional<Micros>>;

// The first reply does not count towards the latency: the rest sorted are 12, 13, 14 and 15 ms,
// with a median of 13.5 ms. With the 20 ms included the median would be exactly 14 ms, and the log
// line checked below would say 14 instead of 13.
const Answers kFiveReplies{20ms, 12ms, 14ms, 13ms, 15ms};

// The controller over the real network controller on the stand-ins: the control
// plane's record of the connection, the tunnel plug-in's stage and the device's
// "/upload" on a loopback address of the test's own; the latency comes from a
// scripted ping and time from the fake clock.
class SpeedTestLogicTest : public test::NetworkSessionCoordinatorTest {
protected:
    // The sink captures `this` and writes to `lines`, so the previous sink is kept and put back
    // before the fixture goes. Only the "SpeedTest" tag is recorded, which keeps the session's own
    // log lines out of the exact comparisons.
    SpeedTestLogicTest() {
        pings.answers = kFiveReplies;
        _previousSink = Logan::setSink([this](const LoganRecord& record) {
            if (record.tag == "SpeedTest") lines.push_back(record.message);
        });
    }
    // The order matters: cancel first, so that a run held by the fake clock can end, then turn the
    // loop until the kept futures are complete. A test that started no run passes this wait at
    // once, as all_of holds for an empty list.
    ~SpeedTestLogicTest() override {
        logic->cancelSpeedTest();
        test::runUntil([&] {
            clock.flush();
            return std::ranges::all_of(runs, [](const auto& run) { return run.isCompleted(); });
        });
        // The record writes the controller left running end before this later one.
        test::await(store().saveSpeedTestCache(std::nullopt, "teardown"));
        // The controller goes while the capturing sink is still installed and `lines` is still
        // alive, so a line logged during its destruction has somewhere to go.
        logic.reset();
        Logan::setSink(std::move(_previousSink));
    }

    NetworkStore& store() { return services.storage->network(); }
    std::string target() const { return address.toString().toStdString(); }

    // A running tunnel, the session connected on `networkId`, its connections to `targets`.
    void connectTo(const std::vector<std::string>& targets, const std::string& networkId = "net-A") {
        // The ASSERT checks below leave only this helper, not the calling test, and they need a
        // void return type. Helpers that return a future therefore use EXPECT.
        connectSession(networkId);
        settle(services.app.networkProvider.applyConnectInfo(test::speedTestConnectInfo(networkId, targets), false));
        ASSERT_EQ(controller.status(), NetworkStatus::connected);
        ASSERT_TRUE(controller.isVpnTransportUp());
    }
    void connectToDevice(UploadScript script = {}) {
        // Listening starts before the session connects, so the first attempt finds an open port.
        // Tests that want a refused connection call connectTo({target()}) instead and leave the
        // address without a listener.
        device.listen(address, {});
        device.setUploadScript(address, std::move(script));
        connectTo({target()});
    }
    base::Future<void> run() {
        // The copy in `runs` lets the destructor wait for this run even when the test drops its
        // future or fails halfway.
        runs.push_back(logic->runSpeedTest());
        return runs.back();
    }
    // A run against a device that takes the body and never answers, once its body streams.
    base::Future<void> startSilentUpload() {
        UploadScript script;
        script.mode = UploadScript::Mode::silent;
        connectToDevice(script);
        const auto running = run();
        // The clock is flushed but not moved here, so the body's start and the clock's present
        // time coincide on return. The exact second counts in the time-out test depend on that.
        EXPECT_TRUE(test::runUntil([&] {
            clock.flush();
            return logic->measurementStarted();
        }));
        return running;
    }
    base::Future<void> open() {
        runs.push_back(logic->handleDialogOpened());
        return runs.back();
    }
    void settleRun(const base::Future<void>& future) {
        // Loop turns alone are not enough: work queued on the fake clock runs only when it is
        // flushed, so each turn does both. Time does not advance, so a run waiting for a delay or
        // a limit needs the test to move the clock first.
        EXPECT_TRUE(test::runUntil([&] {
            clock.flush();
            return future.isCompleted();
        }));
    }
    bool logged(const std::string& beginning) const {
        // Matching is by prefix, so a search text can stop before the parts that vary, such as an
        // error's details. A prefix ending in "runId=1" would also match a run 10, which no test
        // here reaches.
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(beginning); });
    }
    std::vector<std::string> linesBeginning(const std::string& beginning) const {
        std::vector<std::string> found;
        std::ranges::copy_if(lines, std::back_inserter(found), [&](const auto& l) { return l.starts_with(beginning); });
        return found;
    }
    bool waitForLine(const std::string& beginning) {
        return test::runUntil([&] {
            clock.flush();
            return logged(beginning);
        });
    }
    // The shown result as "speed|latency|finishedAt|error".
    std::string shown() const {
        // Empty fields keep their separators: a failed run reads "|||" followed by the error, and
        // a cleared display reads "|||" alone. One comparison thus also proves that no old speed,
        // latency or time is left.
        return logic->speedText() + "|" + logic->latencyText() + "|" + logic->finishedAtText() + "|" +
               logic->errorText();
    }

    NetworkController controller{services.app.networkProvider, coordinator};
    NetworkControllerSpeedTest port{controller};
    standins::DeviceLogStandin device;
    const QHostAddress address{QString::fromStdString(test::uniqueLoopbackAddress())};
    // The factory handed to the controller captures a pointer to this object and reads `answers`
    // when a ping is made. It must outlive the controller, and a test may change the answers up to
    // the start of its run.
    test::ScriptedPings pings;
    CurrentLanguage language;
    TranslationLibrary library{language};
    TranslationLibraryPort texts{library};
    // Declared after the port, texts and pings it is built from, because members are initialised
    // in declaration order and destroyed in reverse.
    std::unique_ptr<ConnectionSpeedTestLogic> logic = std::make_unique<ConnectionSpeedTestLogic>(
        SpeedTestLogicServices{.network = &port,
                               .networkStore = services.storage->network(),
                               .texts = texts,
                               .clock = clock,
                               .createPing = pings.factory()});
    std::vector<base::Future<void>> runs;
    std::vector<std::string> lines;

private:
    Logan::Sink _previousSink;
};

// ---- Blocked runs ----------------------------------------------------------------------

struct BlockedRow {
    const char* name;
    std::vector<std::string> targets;
    bool transportUp;
    std::string blocked;  // the run-blocked line's fields after the run id
};

class SpeedTestBlocked : public SpeedTestLogicTest, public testing::WithParamInterface<BlockedRow> {};

TEST_P(SpeedTestBlocked, ShowsTheFailureWithoutTesting) {
    if (GetParam().transportUp) {
        connectTo(GetParam().targets);
    } else {
        // connectTo() cannot serve here because it asserts that the transport is up. The connect
        // info is applied directly and the coordinator is made to emit a connected phase without
        // transport, so the status alone still looks ready for a test.
        settle(services.app.networkProvider.applyConnectInfo(test::speedTestConnectInfo("net-A", GetParam().targets), false));
        coordinator._emit(coordinator.state().copyWith(
            {.phase = NetworkSessionPhase::connected, .activeNetworkId = "net-A", .transportConnected = false}));
        ASSERT_EQ(controller.status(), NetworkStatus::connected);
        ASSERT_FALSE(controller.isVpnTransportUp());
    }
    settleRun(run());
    EXPECT_EQ(shown(), "|||Speed test failed. Please try again");
    EXPECT_FALSE(logic->isTesting());
    // No ping was asked for, so the run stopped before the latency sample and not merely before
    // the upload.
    EXPECT_TRUE(pings.requests.empty());
    // The search finds the line by its beginning and the comparison then covers it whole,
    // including the canTest, target and URI fields. A blocked run takes a run id as well, here the
    // first.
    EXPECT_EQ(linesBeginning("SpeedTestLogic: run blocked runId=1"),
              std::vector<std::string>{"SpeedTestLogic: run blocked runId=1" + GetParam().blocked});
}

// The rows separate the two conditions for a run. Two entries or a blank target leave no URI
// although canTest is true, while the transport row has a complete URI and is blocked by canTest
// alone.
INSTANTIATE_TEST_SUITE_P(
    Connections, SpeedTestBlocked,
    testing::Values(BlockedRow{"TwoConnectionEntries", {"10.0.0.1", "10.0.0.2"}, true,
                               " canTest=true target=null resolvedUri=null"},
                    BlockedRow{"ConnectedWithTheTransportDown", {"10.0.0.1"}, false,
                               " canTest=false target=10.0.0.1 resolvedUri=http://10.0.0.1:7890/upload"},
                    BlockedRow{"BlankTarget", {"  "}, true, " canTest=true target=null resolvedUri=null"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing controller is an ordinary input that gives false; it is not dereferenced.
TEST(SpeedTestCanTest, IsFalseWithoutANetworkController) {
    EXPECT_FALSE(ConnectionSpeedTestLogic::canTest(nullptr));
}

// ---- A run -------------------------------------------------------------------------------

TEST_F(SpeedTestLogicTest, ShowsAndStoresTheRateTheLatencyAndTheCompletionTime) {
    connectToDevice();
    const auto running = run();
    // Checked before any loop turn: the testing flag and the start line are set within the
    // runSpeedTest() call itself, so a view can show the running state straight away.
    EXPECT_TRUE(logic->isTesting());
    EXPECT_EQ(linesBeginning("SpeedTestLogic: run start"),
              std::vector<std::string>{"SpeedTestLogic: run start runId=1 canTest=true target=" + target() +
                                 " resolvedUri=http://" + target() +
                                 ":7890/upload networkStatus=NetworkStatus.connected vpnTransportUp=true"});
    settleRun(running);

    EXPECT_FALSE(logic->isTesting());
    EXPECT_TRUE(logic->measurementStarted());
    EXPECT_TRUE(logic->measurementFinished());
    EXPECT_EQ(logic->progress(), 1);
    EXPECT_EQ(logic->latencyText(), "14");
    // Nothing in this test advances the clock after the run starts, so its present time is still
    // the completion time.
    EXPECT_EQ(logic->finishedAtText(), SpeedTestRememberedResult::formatFinishedAt(clock.now()));
    EXPECT_EQ(logic->errorText(), "");
    EXPECT_FALSE(logic->speedText().empty());
    ASSERT_EQ(pings.requests.size(), 1u);
    EXPECT_EQ(pings.requests[0].host, target());
    const auto success = linesBeginning("SpeedTestLogic: run success runId=1 ");
    ASSERT_EQ(success.size(), 1u);
    // The log truncates where the display rounds: the same 13.5 ms median appears as
    // tunnelLatencyMs=13 here and as "14" on screen.
    EXPECT_TRUE(success[0].ends_with(" mbps=" + logic->speedText() + " tunnelLatencyMs=13")) << success[0];

    const std::optional<base::Json> record = store().speedTestCacheFor("net-A");
    ASSERT_TRUE(record.has_value());
    std::vector<std::string> keys;
    for (const auto& item : record->items()) keys.push_back(item.key());
    // Vectors are compared element by element, so the order of the members is checked as well as
    // their names, and an additional member fails the test.
    EXPECT_EQ(keys, (std::vector<std::string>{"resultVersion", "networkId", "completedAtMillisecondsSinceEpoch",
                                              "speedMbpsText", "latencyMsText", "finishedAtText"}));
    EXPECT_EQ((*record)["resultVersion"], 2);
    EXPECT_EQ((*record)["networkId"], "net-A");
    // The stored time is a whole number of milliseconds, so the clock's finer reading is floored
    // before comparing.
    EXPECT_EQ((*record)["completedAtMillisecondsSinceEpoch"],
              std::chrono::floor<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
    EXPECT_EQ((*record)["speedMbpsText"], logic->speedText());
    EXPECT_EQ((*record)["latencyMsText"], "14");
    EXPECT_EQ((*record)["finishedAtText"], logic->finishedAtText());
}

struct LatencyRow {
    const char* name;
    Answers answers;
    std::string shown;
};

class SpeedTestLatencyDisplay : public SpeedTestLogicTest, public testing::WithParamInterface<LatencyRow> {};

TEST_P(SpeedTestLatencyDisplay, RoundsToWholeMillisecondsAndStoresWhatItShows) {
    // Replaces the five default replies set by the constructor. This has to precede the run, since
    // the factory copies the answers into the ping it makes.
    pings.answers = GetParam().answers;
    connectToDevice();
    settleRun(run());
    // A speed is expected in the NoLatency row too: a missing latency does not fail the run.
    EXPECT_FALSE(logic->speedText().empty());
    EXPECT_EQ(logic->latencyText(), GetParam().shown);
    EXPECT_EQ((*store().speedTestCacheFor("net-A"))["latencyMsText"], GetParam().shown);
}

// The first answer is again left out. Three replies of 400 us give a median below a millisecond
// that shows as 1, and 13 and 14 ms give 13.5, shown as 14. In the last row the lost request
// leaves a single counted reply, 12 ms, and that is not enough for a latency.
INSTANTIATE_TEST_SUITE_P(Samples, SpeedTestLatencyDisplay,
                         testing::Values(LatencyRow{"BelowAMillisecondShowsOne", {1ms, 400us, 400us, 400us}, "1"},
                                         LatencyRow{"HalfRoundsUp", {20ms, 13ms, 14ms}, "14"},
                                         LatencyRow{"NoLatency", {20ms, std::nullopt, 12ms}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing measured and zero both give an empty text, while a positive value shows at least 1, so a
// very fast link never reads as 0. Above that, halves round up: 1499 us gives 1 and 1500 us gives
// 2.
TEST(SpeedTestLatencyText, IsEmptyBelowAMicrosecond) {
    EXPECT_EQ(ConnectionSpeedTestLogic::_displayLatencyMilliseconds(std::nullopt), "");
    EXPECT_EQ(ConnectionSpeedTestLogic::_displayLatencyMilliseconds(0us), "");
    EXPECT_EQ(ConnectionSpeedTestLogic::_displayLatencyMilliseconds(1us), "1");
    EXPECT_EQ(ConnectionSpeedTestLogic::_displayLatencyMilliseconds(1499us), "1");
    EXPECT_EQ(ConnectionSpeedTestLogic::_displayLatencyMilliseconds(1500us), "2");
}

TEST_F(SpeedTestLogicTest, ASecondPressWhileTestingChangesNothing) {
    connectToDevice();
    const auto first = run();
    const auto second = run();
    // The second call returns a future that is already complete; it does not join the first run. A
    // caller awaiting it learns nothing about the running test.
    EXPECT_TRUE(second.isCompleted());
    EXPECT_TRUE(logic->isTesting());
    settleRun(first);
    EXPECT_EQ(linesBeginning("SpeedTestLogic: run start").size(), 1u);
    EXPECT_EQ(pings.requests.size(), 1u);
}

TEST_F(SpeedTestLogicTest, ARefusedAttemptIsRetriedAfterFourHundredMilliseconds) {
    connectTo({target()});
    const auto running = run();
    ASSERT_TRUE(waitForLine("SpeedTestLogic: target failed runId=1"));
    const std::string failed = linesBeginning("SpeedTestLogic: target failed")[0];
    EXPECT_TRUE(failed.starts_with("SpeedTestLogic: target failed runId=1 uri=http://" + target() +
                                   ":7890/upload attempt=1/3 shouldRetry=true error=SocketException"))
        << failed;
    EXPECT_TRUE(logic->isTesting());
    EXPECT_FALSE(logic->measurementStarted());
    // Nothing listened on the address during the first attempt, which is why it was refused. The
    // device starts listening only now, so the second attempt can succeed.
    device.listen(address, {});
    // The two steps pin the delay from both sides: no second attempt at 399 ms, and one at 400 ms.
    // The attempt's line appears within advance() itself, without a loop turn.
    clock.advance(399ms);
    EXPECT_FALSE(logged("SpeedTestLogic: try target runId=1 uri=http://" + target() + ":7890/upload attempt=2/3"));
    clock.advance(1ms);
    EXPECT_TRUE(logged("SpeedTestLogic: try target runId=1 uri=http://" + target() + ":7890/upload attempt=2/3"));
    settleRun(running);
    EXPECT_FALSE(logic->speedText().empty());
    EXPECT_EQ(logic->errorText(), "");
}

TEST_F(SpeedTestLogicTest, ThreeRefusedAttemptsEndTheRunWithTheFailure) {
    connectTo({target()});
    const auto running = run();
    // The retry delays run on the fake clock, so flushing alone would leave the run waiting after
    // its first refusal. This helper moves the clock between turns.
    ASSERT_TRUE(test::runUntilAdvancing(clock, [&] { return running.isCompleted(); }));
    const auto failed = linesBeginning("SpeedTestLogic: target failed");
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_NE(failed[0].find(" attempt=1/3 shouldRetry=true "), std::string::npos);
    EXPECT_NE(failed[1].find(" attempt=2/3 shouldRetry=true "), std::string::npos);
    EXPECT_NE(failed[2].find(" attempt=3/3 shouldRetry=false "), std::string::npos);
    EXPECT_TRUE(logged("SpeedTestLogic: run failed runId=1 error=SocketException"));
    EXPECT_EQ(shown(), "|||Speed test failed. Please try again");
}

TEST_F(SpeedTestLogicTest, ThreeHeaderFlushTimeOutsEndTheRunWithTheFailure) {
    connectToDevice();
    const auto running = run();
    // An attempt queues its head as soon as its socket is open (the queued work run by
    // `flush`); the socket hands the head on at the earliest in the loop's next turn.
    // Moving the clock by the head's 3 s limit before that turn makes every attempt's
    // limit pass first.
    std::size_t opened = 0;
    // A turn that sees a new "raw socket opened" line jumps 3 s to expire that attempt's limit.
    // Other turns move 10 ms, which carries the clock through the retry delay, about 40 turns for
    // 400 ms, without expiring a limit early.
    ASSERT_TRUE(test::runTurnsUntil([&] { return running.isCompleted(); }, [&] {
        clock.flush();
        const std::size_t now = linesBeginning("SpeedTestService: raw socket opened").size();
        clock.advance(now > opened ? 3000ms : 10ms);
        opened = now;
    }));
    // The count taken in the last turn shows that all three attempts got an open socket, so they
    // failed on the head's limit and not on a refused connection.
    EXPECT_EQ(opened, 3u);
    const auto failed = linesBeginning("SpeedTestLogic: target failed");
    ASSERT_EQ(failed.size(), 3u);
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const std::string attempt = " attempt=" + std::to_string(i + 1) + "/3 shouldRetry=" + (i < 2 ? "true" : "false") +
                                    " error=TimeoutException: Speed test header flush timed out";
        EXPECT_NE(failed[i].find(attempt), std::string::npos) << failed[i];
    }
    EXPECT_FALSE(logged("SpeedTestService: raw POST headers sent"));
    EXPECT_FALSE(logic->measurementStarted());
    EXPECT_EQ(shown(), "|||Speed test failed. Please try again");
}

TEST_F(SpeedTestLogicTest, AFailureAfterTheBodyStartedIsNotRetried) {
    UploadScript script;
    // The reply's text has the form of a byte count, but the status makes it a failure all the
    // same.
    script.status = 500;
    script.body = "received=5";
    connectToDevice(script);
    settleRun(run());
    EXPECT_EQ(linesBeginning("SpeedTestLogic: try target").size(), 1u);
    const auto failed = linesBeginning("SpeedTestLogic: target failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find(" attempt=1/3 shouldRetry=false error=HttpException"), std::string::npos) << failed[0];
    EXPECT_EQ(shown(), "|||Speed test failed. Please try again");
    // The body had started, yet the flag is false again: a failed run puts the measurement state
    // back.
    EXPECT_FALSE(logic->measurementStarted());
}

TEST_F(SpeedTestLogicTest, ASilentDeviceTimesOutEighteenSecondsAfterTheBodyStarted) {
    const auto running = startSilentUpload();
    ASSERT_TRUE(logic->measurementStarted());
    EXPECT_EQ(logic->remainingSeconds(), 10);
    // The sending window is 10 s, so 9.9 s gives a progress of 0.99. The remaining 0.1 s is
    // rounded up to 1, and the countdown reaches 0 only when the time is really over.
    clock.advance(9900ms);
    EXPECT_NEAR(logic->progress(), 0.99, 1e-9);
    EXPECT_EQ(logic->remainingSeconds(), 1);
    EXPECT_FALSE(logic->measurementFinished());
    clock.advance(100ms);
    EXPECT_TRUE(logic->measurementFinished());
    EXPECT_EQ(logic->progress(), 1);
    // The writer ends with the window; the reply's limit counts from the body's start.
    ASSERT_TRUE(waitForLine("SpeedTestLogic: sending finished runId=1"));
    // 9900 + 100 + 7999 ms make 17,999 ms since the body started, one short of the 18 s limit. The
    // next millisecond ends the run.
    clock.advance(7999ms);
    EXPECT_TRUE(logic->isTesting());
    clock.advance(1ms);
    settleRun(running);
    EXPECT_EQ(shown(), "|||Speed test timed out. Please try again");
    EXPECT_EQ(logic->remainingSeconds(), 0);
    const auto failed = linesBeginning("SpeedTestLogic: target failed");
    // A single failed line means the time-out was not retried, although two attempts were left.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("shouldRetry=false error=TimeoutException: Speed test result timed out"),
              std::string::npos)
        << failed[0];
}

TEST_F(SpeedTestLogicTest, InvalidatingDuringTheUploadShowsNeitherResultNorFailure) {
    const auto running = startSilentUpload();
    ASSERT_TRUE(logic->measurementStarted());
    // Two seconds into the window the progress is above zero, so the zero expected after the
    // invalidation shows a reset.
    clock.advance(2s);
    logic->invalidateForConnectionChange();
    EXPECT_FALSE(logic->isTesting());
    EXPECT_EQ(logic->progress(), 0);
    // The invalidated run's future still completes, so whoever awaits it is released. It completes
    // without showing or logging a failure.
    settleRun(running);
    EXPECT_EQ(shown(), "|||");
    EXPECT_FALSE(logged("SpeedTestLogic: run failed"));
    // The cancel line carries id 2 although the upload ran as 1: invalidating moves the run id on.
    EXPECT_TRUE(logged("SpeedTestLogic: cancel requested runId=2"));
    // The upload's socket must be closed too, which the device notices only after further loop
    // turns.
    EXPECT_TRUE(test::runUntil([&] { return device.openConnections() == 0; }));
}

// ---- The remembered result ---------------------------------------------------------------

struct StoredRow {
    const char* name;
    std::chrono::minutes age;
    const char* key;  // replaced member, or null
    // JSON text, parsed before it replaces the member: "null" becomes a JSON null, and a pair of
    // quotes becomes an empty string. It is not read when `key` is null.
    const char* value;
    bool reused;
};

class SpeedTestStoredRecord : public SpeedTestLogicTest, public testing::WithParamInterface<StoredRow> {};

TEST_P(SpeedTestStoredRecord, IsReusedWithinTheHourElseRemovedAndTestedAgain) {
    connectToDevice();
    // A negative age puts the completion time ahead of the clock.
    const auto completed = clock.now() - GetParam().age;
    base::Json record = SpeedTestRememberedResult{"net-A", completed, "93.50", "7", "2026-01-01 10:00"}.toRecord();
    if (GetParam().key) record[GetParam().key] = base::Json::parse(GetParam().value);
    test::await(store().saveSpeedTestCache(record, "net-A"));

    const auto opened = open();
    if (GetParam().reused) {
        // Asked before any loop turn, so a reused record is shown without a test starting even
        // briefly.
        EXPECT_FALSE(logic->isTesting());
        settleRun(opened);
        EXPECT_EQ(shown(), "93.50|7|2026-01-01 10:00|");
        EXPECT_TRUE(logic->measurementStarted());
        EXPECT_TRUE(logic->measurementFinished());
        EXPECT_EQ(logic->progress(), 1);
        EXPECT_TRUE(logged("SpeedTestLogic: reuse cached result completedAt="));
        EXPECT_TRUE(pings.requests.empty());
        // Reuse leaves the stored record as it was. Its completion time is not renewed, so
        // reopening the dialog does not extend the hour.
        EXPECT_EQ(store().speedTestCacheFor("net-A"), record);
    } else {
        // Removed at once; the new test then stores its own.
        EXPECT_EQ(store().speedTestCacheFor("net-A"), std::nullopt);
        EXPECT_TRUE(logic->isTesting());
        settleRun(opened);
        EXPECT_NE(logic->speedText(), "93.50");
        EXPECT_FALSE(logged("SpeedTestLogic: reuse cached result"));
    }
}

// Unaltered records at 59 and 61 minutes enclose the age limit, and the future rows show that a
// clock set back is tolerated by a minute but not by an hour. The altered records are at most five
// minutes old, so the changed member is the only reason to refuse them.
INSTANTIATE_TEST_SUITE_P(
    Records, SpeedTestStoredRecord,
    testing::Values(StoredRow{"FiftyNineMinutes", 59min, nullptr, "", true},
                    StoredRow{"NoCompletionTime", 5min, "completedAtMillisecondsSinceEpoch", "null", false},
                    StoredRow{"SixtyOneMinutes", 61min, nullptr, "", false},
                    StoredRow{"VersionOne", 1min, "resultVersion", "1", false},
                    StoredRow{"EmptySpeed", 1min, "speedMbpsText", R"("")", false},
                    StoredRow{"AMinuteInTheFuture", -1min, nullptr, "", true},
                    StoredRow{"AnHourInTheFuture", -60min, nullptr, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedTestLogicTest, AResultOfNetworkAIsForgottenWhenNetworkBIsCurrent) {
    connectToDevice();
    settleRun(run());
    const std::string resultOfA = logic->speedText();
    ASSERT_FALSE(resultOfA.empty());

    // Both networks name the same device address, so only the network id can keep the first result
    // from being reused.
    settle(services.app.networkProvider.applyConnectInfo(test::speedTestConnectInfo("net-B", {target()}), true));
    const auto opened = open();
    EXPECT_TRUE(logic->isTesting());
    settleRun(opened);
    EXPECT_FALSE(logged("SpeedTestLogic: reuse cached result"));
    // Two start lines, one for each network, show that opening the dialog ran a new test.
    EXPECT_EQ(linesBeginning("SpeedTestLogic: run start").size(), 2u);
    EXPECT_TRUE(store().speedTestCacheFor("net-B").has_value());
}

}  // namespace
}  // namespace lumvale
