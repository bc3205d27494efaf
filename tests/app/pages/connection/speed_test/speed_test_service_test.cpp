#include "app/pages/connection/speed_test/speed_test_service.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "base/async/error_of.h"
#include "base/async/fake_clock.h"
#include "standins/gateway_device/device_log_standin.h"
#include "tests/support/loopback_address.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <QHostAddress>

#include <string>
#include <vector>

namespace lumvale {
namespace {

using standins::UploadScript;
using namespace std::chrono_literals;

// One client attempt against the device's "/upload" on a loopback address of
// the test's own, on the fake clock. The device counts on real time; the
// client's window, limits and elapsed times move only with the fake clock.
class SpeedTestServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so the one it replaces is kept and put back in TearDown;
        // otherwise later records would reach a destroyed object.
        _previousSink = Logan::setSink([this](const LoganRecord& record) {
            if (record.tag == "SpeedTest") lines.push_back(record.message);
        });
    }
    void TearDown() override { Logan::setSink(std::move(_previousSink)); }

    void serve(UploadScript script) {
        device.listen(address, {});
        device.setUploadScript(address, std::move(script));
    }
    base::Future<SpeedTestResult> start() {
        return service.run(
            QUrl(QString::fromStdString(uri)), [this] { ++measurementFinished; }, [this] { ++sendingStarted; },
            [this](std::int64_t sent, base::Duration) {
                sentBytes = sent;
                ++sendingFinished;
            });
    }
    // The one logged line that begins with `beginning`, or "" (and a failure).
    std::string line(const std::string& beginning) const {
        // `found` stays empty until the first match, so a second match trips the check inside the
        // loop and no match trips the one after it. Some tests call this for those checks alone
        // and drop the result.
        std::string found;
        for (const auto& l : lines) {
            if (!l.starts_with(beginning)) continue;
            EXPECT_EQ(found, "") << "logged twice: " << beginning;
            found = l;
        }
        EXPECT_NE(found, "") << "not logged: " << beginning;
        return found;
    }
    // Drives the attempt to its end and takes its exception by rethrowing it from result().
    // Returns null if the attempt succeeded, which the check on hasError() has by then reported.
    std::exception_ptr failureOf(const base::Future<SpeedTestResult>& run) {
        EXPECT_TRUE(test::runUntilComplete(run));
        EXPECT_TRUE(run.hasError());
        try {
            run.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    base::FakeClock clock;
    standins::DeviceLogStandin device;
    const QHostAddress address{QString::fromStdString(test::uniqueLoopbackAddress())};
    const std::string uri = "http://" + address.toString().toStdString() + ":7890/upload";
    SpeedTestService service{clock};
    std::vector<std::string> lines;
    int measurementFinished = 0;
    int sendingStarted = 0;
    int sendingFinished = 0;
    std::int64_t sentBytes = 0;

private:
    Logan::Sink _previousSink;
};

TEST_F(SpeedTestServiceTest, TakesTheDevicesCountWhileTheBodyIsStillStreaming) {
    serve({});
    const SpeedTestResult result = test::await(start());

    // The result carries the device's count, not the client's: `sentBytes` may be larger, as bytes
    // handed to the socket need not have been read when the device answers.
    EXPECT_EQ(result.receivedBytes, device.uploadedBytes(address));
    EXPECT_GE(result.receivedBytes, UploadScript{}.answerAfterBytes);
    // Fewer bytes than the announced Content-Length shows that the reply ended the body early.
    EXPECT_LT(sentBytes, 150000000);
    EXPECT_GT(result.mbps, 0);
    EXPECT_EQ(sendingStarted, 1);
    EXPECT_EQ(sendingFinished, 1);
    EXPECT_EQ(measurementFinished, 0);

    const std::string head = "POST /upload HTTP/1.1\r\nHost: " + address.toString().toStdString() +
                             ":7890\r\nContent-Type: application/octet-stream\r\nContent-Length: 150000000\r\n"
                             "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(device.uploadHeads(address), std::vector<QByteArray>{QByteArray::fromStdString(head)});
    // Each line end of the head is logged as " | ", so the blank line that closes it shows up as
    // the doubled separator at the end.
    EXPECT_EQ(line("SpeedTestService: raw POST headers sent"),
              "SpeedTestService: raw POST headers sent uri=" + uri + " headers=POST /upload HTTP/1.1 | Host: " +
                  address.toString().toStdString() +
                  ":7890 | Content-Type: application/octet-stream | Content-Length: 150000000 | "
                  "Cache-Control: no-cache | Connection: close |  | ");
    // The division is exact because the body stopped between full chunks of 262,144 bytes; a
    // shorter write comes only at the end of the whole body. The elapsed time is 0 as the fake
    // clock has not moved.
    EXPECT_EQ(line("SpeedTestService: sending finished"),
              "SpeedTestService: sending finished uri=" + uri + " sentBytes=" + std::to_string(sentBytes) +
                  " writeCount=" + std::to_string(sentBytes / 262144) + " elapsedMs=0 reason=response");
    line("SpeedTestService: closing client");
}

struct RateRow {
    const char* name;
    QByteArray body;
    std::int64_t receivedBytes;
    std::chrono::microseconds duration;
    double mbps;
    std::string success;  // the run-success line's fields
};

class SpeedTestRates : public SpeedTestServiceTest, public testing::WithParamInterface<RateRow> {};

TEST_P(SpeedTestRates, ComputeTheRateFromTheDevicesReport) {
    UploadScript script;
    script.body = GetParam().body;
    serve(script);
    const SpeedTestResult result = test::await(start());
    EXPECT_EQ(result.receivedBytes, GetParam().receivedBytes);
    EXPECT_EQ(result.duration, GetParam().duration);
    EXPECT_DOUBLE_EQ(result.mbps, GetParam().mbps);
    EXPECT_EQ(line("SpeedTestService: run success"),
              "SpeedTestService: run success uri=" + uri + GetParam().success);
}

// A report without an elapsed time is measured over the 10 s window: 1,250,000 bytes are
// 10,000,000 bits, which over 10 s give 1.0 Mbps. A reported elapsed time replaces the window:
// 125,000,000 bytes over 8 s give 125. A rate from the device wins over the computed one: 7 bytes
// over 10 s would come to nearly nothing, yet the result is 93.5.
INSTANTIATE_TEST_SUITE_P(
    Replies, SpeedTestRates,
    testing::Values(RateRow{"WindowWithoutElapsed", "received=1250000", 1250000, 10s, 1.0,
                            " receivedBytes=1250000 calculationDurationMs=10000 serverMbps=null actualElapsedMs=0 "
                            "mbps=1.00"},
                    RateRow{"DevicesElapsed", "received=125000000 elapsed=8.0s", 125000000, 8s, 125.0,
                            " receivedBytes=125000000 calculationDurationMs=8000 serverMbps=null actualElapsedMs=0 "
                            "mbps=125.00"},
                    RateRow{"DevicesRate", "got 7 bytes, speed=93.5Mbps", 7, 10s, 93.5,
                            " receivedBytes=7 calculationDurationMs=10000 serverMbps=93.5 actualElapsedMs=0 "
                            "mbps=93.50"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedTestServiceTest, WithoutContentLengthTheStreamsEndCompletesTheReply) {
    UploadScript script;
    // With no length to count up to, the client can tell that the reply is whole only from the
    // stream's end.
    script.contentLength = false;
    serve(script);
    const SpeedTestResult result = test::await(start());
    EXPECT_EQ(result.receivedBytes, device.uploadedBytes(address));
    line("SpeedTestService: raw response stream done");
}

TEST_F(SpeedTestServiceTest, StopsAtTheByteLimitWhenTheDeviceDrainsFast) {
    UploadScript script;
    script.answerAfterBytes = 150000000;
    // The device's own window is real time: on a loaded machine 150 MB may take
    // longer than its usual 10 s, and the byte limit must be what ends this run.
    script.window = std::chrono::minutes(10);
    serve(script);
    const auto run = start();
    ASSERT_TRUE(test::runUntilComplete(run, 120s));
    const SpeedTestResult result = run.result();
    EXPECT_EQ(result.receivedBytes, 150000000);
    // 572 full chunks and a last write of 53,632 bytes.
    EXPECT_EQ(line("SpeedTestService: sending finished"),
              "SpeedTestService: sending finished uri=" + uri +
                  " sentBytes=150000000 writeCount=573 elapsedMs=0 reason=byteLimit");
    // 572 chunks of 262,144 bytes are 149,946,368, which leaves 53,632 for write 573.
    EXPECT_EQ(150000000 - 572 * 262144, 53632);
}

TEST_F(SpeedTestServiceTest, SlowReaderEndsTheWriterWhenTheWindowPasses) {
    UploadScript script;
    script.mode = UploadScript::Mode::slowReader;
    serve(script);
    const auto run = start();
    ASSERT_TRUE(test::runUntil([&] { return sendingStarted == 1; }));
    clock.advance(9999ms);
    EXPECT_EQ(measurementFinished, 0);
    clock.advance(1ms);
    ASSERT_TRUE(test::runUntil([&] { return sendingFinished == 1; }));
    EXPECT_EQ(measurementFinished, 1);
    EXPECT_LT(sentBytes, 150000000);
    EXPECT_TRUE(line("SpeedTestService: sending finished").ends_with(" reason=measurementWindow"));
    EXPECT_EQ(line("SpeedTestService: measurement window finished"),
              "SpeedTestService: measurement window finished uri=" + uri + " sentBytes=" + std::to_string(sentBytes) +
                  " durationMs=10000");
    // The window ends the sending but not the attempt, which has no reply yet; cancelling
    // completes it without moving the clock on to the timeout.
    service.cancel();
    failureOf(run);
}

TEST_F(SpeedTestServiceTest, SilentDeviceTimesOutEighteenSecondsAfterTheBodyStarts) {
    UploadScript script;
    script.mode = UploadScript::Mode::silent;
    serve(script);
    const auto run = start();
    ASSERT_TRUE(test::runUntil([&] { return sendingStarted == 1; }));
    clock.advance(10s);
    // Waits until a single timer is left, so that the next steps count against the result's limit:
    // 10 s and 7,999 ms are still inside it, and 1 ms more reaches 18 s.
    ASSERT_TRUE(test::runUntil([&] { return sendingFinished == 1 && clock.pendingTimers() == 1; }));
    clock.advance(7999ms);
    EXPECT_FALSE(run.isCompleted());
    clock.advance(1ms);
    const std::exception_ptr error = failureOf(run);
    ASSERT_TRUE(base::isErrorOf<base::TimeoutException>(error));
    try {
        std::rethrow_exception(error);
    } catch (const base::TimeoutException& e) {
        EXPECT_STREQ(e.what(), "Speed test result timed out");
        // The limit reported is the whole 18 s, not the 8 s that were left after the window.
        EXPECT_EQ(e.limit(), 18s);
    }
    EXPECT_TRUE(line("SpeedTestService: request failed").starts_with(
        "SpeedTestService: request failed uri=" + uri +
        " TimeoutException message=Speed test result timed out duration=18000ms responseBytes=0 partialHeaders= "
        "stack="));
}

// `type` is "http" or "format"; another exception leaves it empty in the test and so fails the
// row.
struct FailureRow {
    const char* name;
    UploadScript script;
    std::string type;  // the error's kind
    std::string message;
};

// The default body holds a valid count, so a row with an error status fails for its status and not
// for its body.
UploadScript withStatus(int status, QByteArray body = "received=5") {
    UploadScript script;
    script.status = status;
    script.body = std::move(body);
    return script;
}

class SpeedTestFailures : public SpeedTestServiceTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(SpeedTestFailures, FailTheAttemptWithAClearError) {
    serve(GetParam().script);
    const std::exception_ptr error = failureOf(start());
    std::string type;
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const HttpException& e) {
        type = "http";
        message = e.what();
        EXPECT_EQ(e.uri(), uri);
    } catch (const FormatException& e) {
        type = "format";
        message = e.what();
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_EQ(type, GetParam().type);
    EXPECT_EQ(message, GetParam().message);
}

// A 204 passes the status check and fails later, for its missing count. The oversized reply begins
// with a valid count followed by 2,097,152 filler bytes, past the cap of 1,048,576, so a readable
// count does not save a reply that is too long.
INSTANTIATE_TEST_SUITE_P(
    Replies, SpeedTestFailures,
    testing::Values(FailureRow{"NotFound", withStatus(404), "http", "Speed test failed with status 404"},
                    FailureRow{"ServerError", withStatus(500), "http", "Speed test failed with status 500"},
                    FailureRow{"NoContentWithoutCount", withStatus(204, ""), "format",
                               "Missing received bytes in response body"},
                    FailureRow{"NoCount", withStatus(200, "ok"), "format", "Missing received bytes in response body"},
                    FailureRow{"ZeroCount", withStatus(200, "received=0"), "format", "Invalid speed test byte count"},
                    FailureRow{"ReplyPastTheCap", withStatus(200, "received=5 " + QByteArray(2 * 1024 * 1024, 'p')),
                               "format", "Speed test reply exceeds 1048576 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedTestServiceTest, RefusedConnectionIsASocketError) {
    const std::exception_ptr error = failureOf(start());
    try {
        std::rethrow_exception(error);
    } catch (const SocketException& e) {
        EXPECT_EQ(e.address(), address.toString().toStdString());
        EXPECT_EQ(e.port(), 7890);
    } catch (...) {
        ADD_FAILURE() << "not a socket error";
    }
    EXPECT_EQ(sendingStarted, 0);
}

TEST_F(SpeedTestServiceTest, CancelDuringTheWindowFailsTheAttemptAndLeavesNoSocket) {
    UploadScript script;
    script.mode = UploadScript::Mode::silent;
    serve(script);
    const auto run = start();
    ASSERT_TRUE(test::runUntil([&] { return sendingStarted == 1; }));
    service.cancel();
    EXPECT_TRUE(failureOf(run));
    // The close may reach the device some time after cancel(), so the count is waited for.
    EXPECT_TRUE(test::runUntil([&] { return device.openConnections() == 0; }));
    EXPECT_EQ(measurementFinished, 0);
    line("SpeedTestService: cancel called");
}

}  // namespace
}  // namespace lumvale
