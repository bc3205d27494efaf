/*
 * Runs the QR scanner bridge and its diagnostics sync against a method channel whose far end is a
 * handler set by the test. A scan sends its configuration as a map, and the reply is read into a
 * status, a code and an error code, with a busy flag that allows one scan at a time. Draining
 * turns the reply into a list of records, which the sync writes as redacted JSON lines before it
 * asks for a flush. Failures on the channel come back through the returned futures, so the tests
 * complete a future first and then look at its result.
 */
#include "app/pages/connection/join/scan_qrcode/native_qr_scanner_bridge.h"
#include "app/pages/connection/join/scan_qrcode/native_qr_scanner_diagnostics_sync.h"

#include "tests/engine/channel_harness.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lumvale;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// The scanner's side is a handler on the real messenger; the bridge calls it as the app does.
class NativeQrScannerBridgeTest : public testing::Test {
protected:
    // Must be declared before the bridge, which is built on this harness's application messenger.
    test::ChannelHarness harness{NativeQrScannerBridge::kChannelName};
    NativeQrScannerBridge bridge{harness.messengers.application()};
    std::vector<std::string> calls;

    // Sends the same reply to every call, whatever its method. The reply is captured by value
    // because the handler runs after this function has returned, and a second call to answer
    // replaces the first handler.
    void answer(EncodableValue reply) {
        harness.host.setMethodCallHandler([this, reply](const engine::MethodCall& call, auto result) {
            calls.push_back(call.method);
            result->success(reply);
        });
    }
};

struct ReplyCase {
    const char* name;
    EncodableValue reply;
    NativeQrScannerStatus status;
    std::optional<QString> code;
    std::optional<QString> errorCode;
};

class NativeQrScannerReplyTest : public NativeQrScannerBridgeTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(NativeQrScannerReplyTest, ReadsTheReply) {
    const ReplyCase& c = GetParam();
    answer(c.reply);
    const NativeQrScannerResult result = test::await(bridge.startScan({}));
    // The three fields are checked separately because they are read independently: an unknown
    // status gives error but does not discard the code that came with it.
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.normalizedAccessCode, c.code);
    EXPECT_EQ(result.errorCode, c.errorCode);
    // The flag must be cleared for error replies too, or one bad reply would block later scans.
    EXPECT_FALSE(bridge.isBusy());
}

// The status is matched with case, so "Scanned" is an error although "scanned" is accepted. The
// error code empty_result belongs to a null reply; the unknown status leaves the error code unset.
INSTANTIATE_TEST_SUITE_P(
    Replies, NativeQrScannerReplyTest,
    testing::Values(
        ReplyCase{"Scanned", EncodableMap{{"status", "scanned"}, {"normalizedAccessCode", "ABCDEFGH"}},
                  NativeQrScannerStatus::scanned, "ABCDEFGH", std::nullopt},
        ReplyCase{"CapitalisedStatusIsError", EncodableMap{{"status", "Scanned"}, {"normalizedAccessCode", "ABCDEFGH"}},
                  NativeQrScannerStatus::error, "ABCDEFGH", std::nullopt},
        ReplyCase{"Cancelled", EncodableMap{{"status", "cancelled"}}, NativeQrScannerStatus::cancelled, std::nullopt,
                  std::nullopt},
        ReplyCase{"NoReply", EncodableValue(), NativeQrScannerStatus::error, std::nullopt, "empty_result"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(NativeQrScannerBridgeTest, SendsTheConfigAndRefusesASecondScanWhileOneRuns) {
    // Keeping the result object unanswered holds the first scan open for as long as the test needs
    // it.
    std::unique_ptr<engine::MethodResult> pending;
    EncodableValue arguments;
    harness.host.setMethodCallHandler([&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        arguments = call.arguments;
        pending = std::move(result);
    });
    NativeQrScannerConfig config;
    config.sessionId = "s-1";
    config.analyzingImageLabel = "Recognizing QR code...";
    const auto first = bridge.startScan(config);
    // The call reaches the handler on a later turn of the loop, so the arguments may be read only
    // after this wait.
    ASSERT_TRUE(test::runUntil([&] { return pending != nullptr; }));
    ASSERT_TRUE(arguments.is<EncodableMap>());
    const EncodableMap& sent = *arguments.getIf<EncodableMap>();
    // The test sets two fields, yet nine entries are sent: fields left at their defaults travel
    // too. Checking the first and the last entry also pins the order at both ends.
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent.front(), (std::pair<EncodableValue, EncodableValue>("sessionId", "s-1")));
    EXPECT_EQ(sent.back(), (std::pair<EncodableValue, EncodableValue>("analyzingImageLabel", "Recognizing QR code...")));

    // The refused call still returns a future; the busy error shows only when its result is read.
    const auto second = bridge.startScan(config);
    ASSERT_TRUE(test::runUntilComplete(second));
    // The inner catch checks the message and throws again, so that the outer macro can check the
    // type as well.
    EXPECT_THROW(
        {
            try {
                second.result();
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "scanner_busy");
                throw;
            }
        },
        std::logic_error);
    // Refusing the second scan must not end or complete the first one.
    EXPECT_FALSE(first.isCompleted());

    pending->success(EncodableMap{{"status", "cancelled"}});
    EXPECT_EQ(test::await(first).status, NativeQrScannerStatus::cancelled);
    EXPECT_FALSE(bridge.isBusy());
}

TEST_F(NativeQrScannerBridgeTest, DrainKeepsOnlyTheMaps) {
    // Four items go in and two come out: the text and the number are dropped, and the maps keep
    // their order. The integer key 7 becomes the text "7", since the records are later written as
    // JSON, where keys are strings.
    answer(EncodableList{EncodableMap{{"event", "open"}, {int32_t{7}, "seven"}}, "stray", int32_t{3},
                         EncodableMap{{"event", "close"}}});
    const std::vector<EncodableMap> records = test::await(bridge.drainDiagnostics());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (EncodableMap{{"event", "open"}, {"7", "seven"}}));
    EXPECT_EQ(records[1], (EncodableMap{{"event", "close"}}));

    // A null reply counts as no records and is not an error, unlike the null reply to a scan.
    answer(EncodableValue());
    EXPECT_TRUE(test::await(bridge.drainDiagnostics()).empty());
}

TEST_F(NativeQrScannerBridgeTest, WithoutAHandlerBothCallsFailAndTheFlagIsClear) {
    // No handler was installed, so the channel reports a missing plugin. The flag check that
    // follows covers the failure path, where the busy state has to be undone as well.
    const auto scan = bridge.startScan({});
    ASSERT_TRUE(test::runUntilComplete(scan));
    EXPECT_THROW(scan.result(), engine::MissingPluginException);
    EXPECT_FALSE(bridge.isBusy());
    const auto drain = bridge.drainDiagnostics();
    ASSERT_TRUE(test::runUntilComplete(drain));
    EXPECT_THROW(drain.result(), engine::MissingPluginException);
}

// The sync over the same bridge: the lines it writes and the flushes it asks for.
class NativeQrScannerDiagnosticsSyncTest : public NativeQrScannerBridgeTest {
protected:
    std::vector<QString> lines;
    int flushes = 0;
    // Both lambdas write to members declared above, which are therefore ready before the sync
    // exists. The flush returns a future that is already complete, so run is not held up by it.
    NativeQrScannerDiagnosticsSync sync{bridge, [this](const QString& line) { lines.push_back(line); }, [this] {
                                            ++flushes;
                                            base::Completer<void> done;
                                            done.complete();
                                            return done.future();
                                        }};
};

TEST_F(NativeQrScannerDiagnosticsSyncTest, WritesEachRecordRedactedThenFlushesOnce) {
    // Redaction goes by key: rawValue is hidden while rawLength stays, filePath is found inside
    // the nested image map, and accessCode is hidden even when its value is null. The NaN score
    // becomes null because JSON has no such number.
    answer(EncodableList{
        EncodableMap{{"event", "detected"}, {"rawValue", "ABCDEFGH"}, {"rawLength", int32_t{8}},
                     {"note", "two\nlines"}},
        "stray",
        EncodableMap{{"event", "gallery"},
                     {"image", EncodableMap{{"filePath", "/sdcard/DCIM/me.jpg"}, {"width", int64_t{4000}}}},
                     {"scores", std::vector<double>{0.5, std::nan("")}},
                     {"accessCode", EncodableValue()}}});
    test::await(sync.run());
    ASSERT_EQ(lines.size(), 2u);
    // In this raw string the backslash and n are two characters: the real line break in the note
    // is escaped, which keeps each record on one line.
    EXPECT_EQ(lines[0], R"(NativeActivity {"event":"detected","rawValue":"<redacted>","rawLength":8,"note":"two\nlines"})");
    EXPECT_EQ(lines[1], R"(NativeActivity {"event":"gallery","image":{"filePath":"<redacted>","width":4000},)"
                        R"("scores":[0.5,null],"accessCode":"<redacted>"})");
    EXPECT_EQ(flushes, 1);
}

TEST_F(NativeQrScannerDiagnosticsSyncTest, NoRecordsWriteNothingAndDoNotFlush) {
    // Two ways to have no records are tried, a null reply and a list without a single map; neither
    // may cause a flush.
    answer(EncodableValue());
    test::await(sync.run());
    answer(EncodableList{"only", int32_t{1}});
    test::await(sync.run());
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(flushes, 0);
}

TEST_F(NativeQrScannerDiagnosticsSyncTest, AFailedDrainIsPassedOn) {
    // Without a handler the drain fails, and run hands on the same exception instead of ending as
    // if there had been no records.
    const auto run = sync.run();
    ASSERT_TRUE(test::runUntilComplete(run));
    EXPECT_THROW(run.result(), engine::MissingPluginException);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
