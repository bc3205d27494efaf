/*
 * Checks the logging facade at two depths. With a capturing sink in place, the tests see each
 * record as it is handed on for writing: which calls produce one, whether it is critical, and how
 * HTTP diagnostics are limited. With only a log home, records pass through the real writer and its
 * thread, and the file's bytes are compared. Handling belongs to the UI thread, so records from
 * other threads, flushes, exports and disposal need the event loop to run before their results can
 * be read.
 */
#include "app/utils/logan/logan.h"

#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/logan/logan_http_persistence_policy.h"
#include "app/utils/logan/logan_writer_worker.h"
#include "base/async/fake_clock.h"
#include "tests/app/utils/logan/logan_test_files.h"
#include "tests/support/closed_log.h"
#include "tests/support/run_loop.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace lumvale;

namespace {

// Captures what reaches the file path.
class LoganSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setSink hands back the sink it replaces, which is kept for TearDown.
        _previous = Logan::setSink([this](const LoganRecord& record) { records.push_back(record); });
    }
    // The capturing sink holds a pointer to this fixture, so it has to be replaced before the
    // fixture is destroyed.
    void TearDown() override { Logan::setSink(std::move(_previous)); }

    std::vector<LoganRecord> records;

private:
    Logan::Sink _previous;
};

TEST_F(LoganSinkTest, WriteRulesPerEntryPoint) {
    testing::internal::CaptureStdout();
    // Without the write flag, code and error produce no record, and neither does behavior. The
    // awg, network and HTTP calls below need no flag.
    Logan::code("code unwritten");
    Logan::error("error unwritten", "App");
    Logan::behavior("tapped", std::string("Home"));
    Logan::code("code written", true, std::string("App"));
    Logan::error("error written", "Auth", true);
    Logan::awg("tunnel up", std::string("wireguard_util"));
    Logan::network("reachable", std::string("Device"));
    Logan::networkRaw("*** HTTP Request ***\ninterface: /x");
    // Only known keys survive: "unlisted" is dropped, and schemaVersion is put in front of the
    // event.
    Logan::httpEvent({{"event", "http_error_summary"}, {"unlisted", "dropped"}});
    // None of these entry points echoes to the terminal.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    struct Expected {
        std::string message;
        LoganLogType type;
        std::optional<std::string> tag;
        bool critical;
        bool preserveRaw;
    };
    const std::vector<Expected> expected = {
        {"code written", LoganLogType::code, "App", false, false},
        {"error written", LoganLogType::error, "Auth", true, false},
        {"tunnel up", LoganLogType::awg, "wireguard_util", true, false},
        {"reachable", LoganLogType::network, "Device", false, false},
        {"*** HTTP Request ***\ninterface: /x", LoganLogType::network, "HTTP", false, true},
        {R"({"schemaVersion":1,"event":"http_error_summary"})", LoganLogType::network, "HTTP", true, true},
    };
    // Must stop the test on a mismatch, since the loop indexes records by the size of expected.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].message, expected[i].message);
        EXPECT_EQ(records[i].type, expected[i].type) << i;
        EXPECT_EQ(records[i].tag, expected[i].tag) << i;
        EXPECT_EQ(records[i].critical, expected[i].critical) << i;
        EXPECT_EQ(records[i].preserveRaw, expected[i].preserveRaw) << i;
    }
}

TEST_F(LoganSinkTest, CriticalRules) {
    struct Case {
        LoganLogType type;
        std::string message;
        bool critical;
    };
    // An awg record is critical unless its message starts with one of the routine phrases; "x VPN
    // repeat summary" stays critical because the phrase is not at the start. A network record is
    // critical only when its text shows a failure, so the same http_diagnostic event changes with
    // its outcome. The text also counts outside network records: "HTTP event=error" makes a code
    // record critical.
    const Case cases[] = {
        {LoganLogType::awg, "P2P active action=failure reason=x", true},
        {LoganLogType::awg, "VPN repeat summary family=cloudFailure", false},
        {LoganLogType::awg, "VPN observation summary stage=up", false},
        {LoganLogType::awg, "Windows path diagnostic route=x", false},
        {LoganLogType::awg, "P2P controller state=relay action=schedule delayMs=5", false},
        {LoganLogType::awg, "x VPN repeat summary", true},
        {LoganLogType::crash, "source=zone", true},
        {LoganLogType::network, "*** HTTP Error ***\ninterface: /a", true},
        {LoganLogType::network, "x " + std::string(LoganFileSanitizer::kHttpClientErrorBlockMarker) + " y", true},
        {LoganLogType::network, R"({"schemaVersion":1,"event":"http_error_summary"})", true},
        {LoganLogType::network, R"({"event":"http_diagnostic","outcome":"failure"})", true},
        {LoganLogType::network, R"({"event":"http_diagnostic","outcome":"success"})", false},
        {LoganLogType::network, "HTTP event=error path=/a", true},
        {LoganLogType::network, "HTTP event=result success=false", true},
        {LoganLogType::network, "HTTP event=result success=true", false},
        {LoganLogType::network, R"(HTTP poll event=result {"success":false})", true},
        {LoganLogType::network, R"(HTTP poll event=result {"success":true})", false},
        {LoganLogType::code, "HTTP event=error in a code record", true},
        {LoganLogType::code, "routine", false},
    };
    for (const auto& c : cases) {
        // Each case starts empty, so records[0] is the record of this case alone.
        records.clear();
        if (c.type == LoganLogType::awg) Logan::awg(c.message, std::nullopt);
        if (c.type == LoganLogType::crash) {
            // A crash is the one type here that echoes to stdout, so only this branch captures it.
            testing::internal::CaptureStdout();
            Logan::crash(c.message);
            testing::internal::GetCapturedStdout();
        }
        if (c.type == LoganLogType::network) Logan::network(c.message, std::string("HTTP"));
        // The write flag is needed here, or no record would arrive to be checked.
        if (c.type == LoganLogType::code) Logan::code(c.message, true);
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].critical, c.critical) << c.message;
    }
}

TEST_F(LoganSinkTest, CrashEchoesOneMaskedLineAndWritesTheRecord) {
    base::ScopedFakeClock clock;
    testing::internal::CaptureStdout();
    Logan::crash("boom token=abcdef0123456789 \n");
    const std::string echoed = testing::internal::GetCapturedStdout();

    ASSERT_EQ(records.size(), 1u);
    const std::string& time = records[0].time;
    EXPECT_EQ(time.size(), 19u);
    // The echo must carry the same time as the record, so the prefix is built from the record
    // instead of from a clock reading.
    EXPECT_EQ(echoed.rfind("[" + time + "] [CRASH] [Crash] boom token=", 0), 0u) << echoed;
    EXPECT_EQ(echoed.find("abcdef0123456789"), std::string::npos);
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), '\n'), 1);
    // The message's trailing space and newline are trimmed before the echo adds its own single
    // newline.
    EXPECT_TRUE(echoed.ends_with("\n") && !echoed.ends_with(" \n"));
    // Masking and trimming apply to the echo; the record reaches the sink with its message
    // unchanged.
    EXPECT_EQ(records[0].message, "boom token=abcdef0123456789 \n");
    EXPECT_EQ(records[0].tag, "Crash");
}

TEST_F(LoganSinkTest, RecordsFromOtherThreadsKeepTheirOrderAndTime) {
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) Logan::awg("line " + std::to_string(i), std::string("p2p_runtime"));
    });
    // After the join all 50 calls have returned, yet the event loop has not run, so an empty
    // vector proves that the records are waiting. The sink then fills it on this thread alone, and
    // no lock is needed.
    worker.join();
    EXPECT_TRUE(records.empty());  // handed to the UI thread, not handled on the worker
    ASSERT_TRUE(test::runUntil([this] { return records.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(records[i].message, "line " + std::to_string(i));
    EXPECT_EQ(records[0].time.size(), 19u);
}

TEST_F(LoganSinkTest, HttpDiagnosticsGoThroughTheFailureLimiterByKind) {
    // Keeps real time from moving the limiter on, so the counts below depend only on the calls
    // made.
    base::ScopedFakeClock clock;
    // The records name this address by a short label, "cloud-send-email-code", rather than by its
    // path.
    const QUrl login("https://api.example.test/cloud-basic/cloud/v2/user/auth/send");
    // A connection that works is written only as the recovery of a failure.
    Logan::httpDiagnostic(HttpDiagnostic::dnsConnected, std::nullopt, LoganHttpPersistencePolicy::endpoint(login));
    EXPECT_TRUE(records.empty());

    // Diagnostics without a kind are written at once, every time.
    Logan::httpDiagnostic(HttpDiagnostic::loginExpired);
    Logan::httpDiagnostic(HttpDiagnostic::addressCacheUpdated);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, R"({"schemaVersion":1,"event":"http_diagnostic","diagnostic":"loginExpired"})");
    EXPECT_EQ(records[0].tag, "HTTP");
    EXPECT_TRUE(records[0].preserveRaw);

    records.clear();
    // The first failure is written and its repeat is held back. The guest registration failure is
    // another kind, so it is written too. The successful connection then ends the first series
    // with a summary, 2 failures of which 1 was suppressed, followed by the recovery: four records
    // from four calls.
    Logan::httpDiagnostic(HttpDiagnostic::dnsConnectionFailed, std::nullopt, LoganHttpPersistencePolicy::endpoint(login));
    Logan::httpDiagnostic(HttpDiagnostic::dnsConnectionFailed, std::nullopt, LoganHttpPersistencePolicy::endpoint(login));
    // The business code is copied into the record, and the error type becomes businessError
    // instead of connectionError.
    Logan::httpDiagnostic(HttpDiagnostic::guestClientRegistrationFailed, base::Json(50003230));
    Logan::httpDiagnostic(HttpDiagnostic::dnsConnected, std::nullopt, LoganHttpPersistencePolicy::endpoint(login));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message,
              R"({"schemaVersion":1,"event":"http_diagnostic","diagnostic":"dnsConnectionFailed",)"
              R"("endpoint":"cloud-send-email-code","outcome":"failure","errorType":"connectionError"})");
    EXPECT_TRUE(records[0].critical);
    EXPECT_EQ(records[1].message,
              R"({"schemaVersion":1,"event":"http_diagnostic","diagnostic":"guestClientRegistrationFailed",)"
              R"("businessCode":50003230,"outcome":"failure","errorType":"businessError"})");
    EXPECT_NE(records[2].message.find(R"("event":"http_error_summary")"), std::string::npos) << records[2].message;
    EXPECT_NE(records[2].message.find(R"("failureCount":2,"suppressedCount":1)"), std::string::npos);
    EXPECT_EQ(records[3].message,
              R"({"schemaVersion":1,"event":"http_recovered","diagnostic":"dnsConnected",)"
              R"("endpoint":"cloud-send-email-code","outcome":"success","previousErrorType":"connectionError"})");

    // Disposal completes while the fake clock and the capturing sink are still in place; the clock
    // is a local and goes away when the test returns.
    ASSERT_TRUE(test::runUntilComplete(Logan::dispose()));
}

// Through the real writer, its thread and the file.
class LoganFileTest : public ::testing::Test {
protected:
    // Asks for the path on every call and returns the whole file as bytes, so each use sees the
    // current content.
    static QByteArray file() { return logan_test::readAll(QString::fromStdString(Logan::logFilePath())); }

    test::LogHome home;
};

TEST_F(LoganFileTest, FlushWithNothingLoggedCreatesNoFile) {
    // A flush with nothing to write still completes successfully.
    const auto flushed = Logan::flush();
    EXPECT_TRUE(test::runUntilComplete(flushed));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Logan::logFilePath())));
    const auto exported = Logan::exportLogFile();
    ASSERT_TRUE(test::runUntilComplete(exported));
    // The export completes too, but with an empty result in place of a path, and it creates no log
    // file either.
    EXPECT_FALSE(exported.result());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Logan::logFilePath())));
}

TEST_F(LoganFileTest, RecordsReachTheFileAndAnExportCopiesIt) {
    Logan::code("unwritten");
    Logan::code("written", true, std::string("App"));
    // With no tag given, the record gets the tag "awg" and the bracketed prefix of the message is
    // removed.
    Logan::awg("[wireguard_util] tunnel up", std::nullopt);
    // Brackets inside a tag become underscores in the file, so they cannot be confused with the
    // brackets that enclose each field.
    Logan::error("failed", std::string("[Bad]Tag"), true);
    // No flush comes first: the export itself must cover the records logged before it.
    const auto copy = Logan::exportLogFile();
    ASSERT_TRUE(test::runUntilComplete(copy));
    ASSERT_TRUE(copy.result());

    // The records begin after the file's first 1024 bytes. The time is then the 19 characters that
    // follow the opening bracket.
    const std::string body = file().mid(1024).toStdString();
    const std::string time = body.substr(1, 19);
    EXPECT_EQ(body, "[" + time + "] [CODE] [App] written\n[" + time + "] [AWG] [awg] tunnel up\n[" + time +
                        "] [ERROR] [_Bad_Tag] failed\n")
        << body;
    // Whole files are compared, so the copy must also match in the 1024 bytes skipped above.
    EXPECT_EQ(logan_test::readAll(QString::fromStdString(*copy.result())), file());
}

TEST_F(LoganFileTest, ARecordAfterDisposeStartsANewWriter) {
    Logan::network("before", std::string("Device"));
    ASSERT_TRUE(test::runUntilComplete(Logan::dispose()));
    // Waits until the old worker thread is gone, so the next record can only be written by a new
    // one.
    ASSERT_TRUE(test::runUntil([] { return loganLiveWorkerThreads() == 0; }));
    EXPECT_TRUE(file().endsWith("] [NETWORK] [Device] before\n"));

    Logan::network("after", std::string("Device"));
    ASSERT_TRUE(test::runUntilComplete(Logan::flush()));
    const std::string body = file().mid(1024).toStdString();
    // The new writer continues the existing file: the earlier record is still there and the later
    // one comes last.
    EXPECT_NE(body.find("] [NETWORK] [Device] before\n"), std::string::npos);
    EXPECT_TRUE(body.ends_with("] [NETWORK] [Device] after\n")) << body;
}

}  // namespace
