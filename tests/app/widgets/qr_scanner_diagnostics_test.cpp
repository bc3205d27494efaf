/*
 * Checks how scanner diagnostics become single-line log records and when those records are
 * flushed. The fixture replaces the log writer, the flush and the environment lookup with lambdas
 * that record what they are given, so a test can compare whole lines and decide when each
 * asynchronous step ends. Event, detection and error lines appear during the call itself, while
 * the environment line waits for a future and a flush waits for that line. The last test drops the
 * lambdas and reads the lines from captured Logan records instead.
 */
#include "app/widgets/qr_scanner_diagnostics.h"

#include "app/configs/app_env_config.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumvale;

namespace {

// The diagnostics object is the last member, so it is destroyed first, while the lists and the
// completer that its lambdas reach through this still exist. Keep any new member that a lambda
// uses above it.
class QrScannerDiagnosticsTest : public testing::Test {
protected:
    // Each flush is recorded and completes at once (or fails, when told to).
    base::Future<void> flushLog() {
        // Counted before the failure branch, so a flush that fails is still seen by the test.
        ++flushes;
        linesAtFlush.push_back(lines.size());
        if (failFlush) return base::Future<void>::error(std::make_exception_ptr(std::runtime_error("disk full")));
        base::Completer<void> done;
        done.complete();
        return done.future();
    }

    // The flag beside each text is true for a line written as an error.
    std::vector<std::pair<QString, bool>> lines;
    int flushes = 0;
    // Holds how many lines existed when each flush began, which proves order: a line counted here
    // was written before the flush, not merely before the assertion.
    std::vector<std::size_t> linesAtFlush;
    bool failFlush = false;
    // The environment the test hands out when it completes this.
    base::Completer<QrScannerDiagnostics::Fields> environment;
    QrScannerDiagnostics diagnostics{"camera2", "k3x9", [this](const QString& m, bool e) { lines.emplace_back(m, e); },
                                     [this] { return flushLog(); }, [this] { return environment.future(); }};
};

TEST_F(QrScannerDiagnosticsTest, DetectionWritesTheLengthNotTheText) {
    diagnostics.detection(true, "qrCode", QStringLiteral("ABC"));
    // A missing text gives rawLength=0, and a missing reason, as in the call above, leaves the
    // reason field out. The run of \r\n\t in this reason becomes one space and the trailing space
    // goes, so the record stays on one line.
    diagnostics.detection(false, "qrCode", std::nullopt, QStringLiteral("not\r\n\tcode "));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, "session=k3x9 backend=camera2 event=detection format=qrCode rawLength=3 emitted=true");
    EXPECT_FALSE(lines[0].second);
    EXPECT_EQ(lines[1].first,
              "session=k3x9 backend=camera2 event=detection format=qrCode rawLength=0 emitted=false reason=not code");
}

TEST_F(QrScannerDiagnosticsTest, RedactsBySuspiciousNames) {
    // Redaction goes by the field's name, not its value: payloadLength is hidden though it holds
    // just 8. rawLength keeps its 3 even though RAW is hidden. A null under a harmless name is
    // printed as null.
    diagnostics.event("fields", {{"accessCode", "ABCDEFGH"},
                                 {"clientId", "c"},
                                 {"deviceAndroidId", "d"},
                                 {"payloadLength", "8"},
                                 {"filePath", "/tmp/x"},
                                 {"imagePath", "/tmp/y"},
                                 {"sessionToken", "t"},
                                 {"RAW", "r"},
                                 {"rawLength", "3"},
                                 {"note", std::nullopt},
                                 {"multi", "a\n\nb\tc"}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first,
              "session=k3x9 backend=camera2 event=fields accessCode=<redacted> clientId=<redacted> "
              "deviceAndroidId=<redacted> payloadLength=<redacted> filePath=<redacted> imagePath=<redacted> "
              "sessionToken=<redacted> RAW=<redacted> rawLength=3 note=null multi=a b c");
}

TEST(QrScannerDiagnosticsSession, IdIsMicrosecondsInBase36) {
    EXPECT_EQ(QrScannerDiagnostics::newSessionId(1734200000000000), QString::number(1734200000000000LL, 36));
    // 35 * 36 + 10 is 1270, whose base 36 digits are 35 and 10, written z and a in lower case.
    EXPECT_EQ(QrScannerDiagnostics::newSessionId(35 * 36 + 10), "za");
}

TEST_F(QrScannerDiagnosticsTest, AnErrorLineCarriesTheTypeAndStackAndStartsAFlush) {
    failFlush = true;
    diagnostics.error("camera_error", std::make_exception_ptr(std::out_of_range("x")), "#0 frame\n#1 frame",
                      {{"accessCode", "ABCDEFGH"}, {"step", "open"}});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].second);
    // The caller's fields come before errorType and stack. The type is written without std::, the
    // exception's own text "x" does not appear, and the line break in the stack becomes a space.
    EXPECT_EQ(lines[0].first, "session=k3x9 backend=camera2 event=camera_error accessCode=<redacted> step=open "
                              "errorType=out_of_range stack=#0 frame #1 frame");
    // The test never calls flush here, so this one was started by error itself.
    EXPECT_EQ(flushes, 1);
    // The failed flush is nobody's error: a few turns later nothing has gone wrong.
    base::Completer<void> turn;
    turn.complete();
    test::await(turn.future());
}

TEST_F(QrScannerDiagnosticsTest, TheEnvironmentLineHasTheScreenThenTheApplication) {
    // The physical size comes from the unrounded logical size: 390.4 * 3 is 1171.2, written as
    // 1171, while the rounded 390 would have given 1170.
    diagnostics.logEnvironment(QSizeF(390.4, 844), QrScannerDiagnostics::Orientation::portrait, 3, 260.04);
    environment.complete(QrScannerDiagnostics::Fields{{"appVersion", "1.4.0"}, {"buildNumber", "77"}});
    // The environment line is written only after its future completes, so the flush is awaited
    // before the lines are read.
    test::await(diagnostics.flush());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "session=k3x9 backend=camera2 event=environment logicalSize=390x844 "
                              "physicalSize=1171x2532 dpr=3.00 orientation=portrait scanArea=260.0 "
                              "cutOutBottomOffset=32.0 appVersion=1.4.0 buildNumber=77");
    EXPECT_FALSE(lines[0].second);
}

TEST_F(QrScannerDiagnosticsTest, AFailedEnvironmentIsWrittenAsAnError) {
    diagnostics.logEnvironment(QSizeF(800, 600), QrScannerDiagnostics::Orientation::landscape, 1.25, 300);
    // On failure the screen values given above are not written either; the one line holds the
    // error type and a null stack.
    environment.completeError(std::invalid_argument("no build number"));
    test::await(diagnostics.flush());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].second);
    EXPECT_EQ(lines[0].first,
              "session=k3x9 backend=camera2 event=environment_error errorType=invalid_argument stack=null");
}

TEST_F(QrScannerDiagnosticsTest, FlushWaitsForTheEnvironmentStillBeingCollected) {
    diagnostics.logEnvironment(QSizeF(800, 600), QrScannerDiagnostics::Orientation::landscape, 1, 300);
    // The future is kept rather than awaited, because the environment is completed further down
    // and waiting here would never end.
    const auto flushed = diagnostics.flush();
    base::Completer<void> turn;
    turn.complete();
    test::await(turn.future());
    EXPECT_FALSE(flushed.isCompleted());
    EXPECT_EQ(flushes, 0);
    environment.complete(QrScannerDiagnostics::Fields{});
    test::await(flushed);
    // The environment line was in the log before the flush began.
    ASSERT_EQ(linesAtFlush.size(), 1u);
    EXPECT_EQ(linesAtFlush[0], 1u);
    // Nothing pending any more: the next flush goes straight to the log.
    const auto again = diagnostics.flush();
    // Read before the await, so the second flush has to reach the log within the call itself.
    EXPECT_EQ(flushes, 2);
    test::await(again);
}

class FixedBuildNumber final : public RunningBuildNumber {
public:
    std::optional<std::string> buildNumberText() const override { return "417"; }
};

TEST(QrScannerDiagnosticsLogDefaults, WriteTaggedFileRecordsWithTheClientsVersion) {
    logan_test::LoganCapture capture;
    const FixedBuildNumber build;
    QrScannerDiagnostics diagnostics("camera2", "k3x9", build);

    diagnostics.event("started", {{"token", "secret"}});
    diagnostics.error("camera_error", std::make_exception_ptr(std::runtime_error("busy")), "frame 1");
    diagnostics.logEnvironment(QSizeF(400, 300), QrScannerDiagnostics::Orientation::portrait, 2, 250);
    // Makes sure the environment record is written before the three records are counted.
    test::await(diagnostics.flush());

    ASSERT_EQ(capture.records.size(), 3u);
    const std::string head = "session=k3x9 backend=camera2 event=";
    EXPECT_EQ(capture.records[0].message, head + "started token=<redacted>");
    EXPECT_EQ(capture.records[0].type, LoganLogType::code);
    EXPECT_EQ(capture.records[1].message, head + "camera_error errorType=runtime_error stack=frame 1");
    EXPECT_EQ(capture.records[1].type, LoganLogType::error);
    // The version is read from the configuration, so the expected line follows a version change,
    // while 417 shows that the build number came from the object passed in.
    EXPECT_EQ(capture.records[2].message,
              head + "environment logicalSize=400x300 physicalSize=800x600 dpr=2.00 orientation=portrait "
                     "scanArea=250.0 cutOutBottomOffset=32.0 appVersion=" +
                  AppEnvConfig::appVersion() + " buildNumber=417");
    for (const LoganRecord& record : capture.records) EXPECT_EQ(record.tag, "ScanQrcode");
}

}  // namespace
