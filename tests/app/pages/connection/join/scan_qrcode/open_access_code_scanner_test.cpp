// Opening the scan page: the route and its arguments, the wait for the frame after it
// closes, the answer and its log line.
#include "app/pages/connection/join/enter_page_type.h"
#include "app/pages/connection/join/scan_qrcode/open_access_code_scanner.h"
#include "app/utils/logan/logan.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

// One row: the value the scan page closes with, the code the caller should get and the exact log
// text.
struct ScannerCase {
    std::string name;
    QVariant pageResult;
    std::optional<QString> code;
    const char* logLine;
};

class OpenAccessCodeScannerTest : public ::testing::TestWithParam<ScannerCase> {
protected:
    OpenAccessCodeScannerTest() {
        // The log sink is shared by the whole process and this one captures the fixture, so the
        // earlier sink is kept and put back in the destructor; otherwise later log lines would
        // reach a destroyed object.
        _previousSink = Logan::setSink([this](const LoganRecord& record) { records.push_back(record); });
        navigator.push(NewRoute{.name = QStringLiteral("/homePage")});
    }
    ~OpenAccessCodeScannerTest() override { Logan::setSink(_previousSink); }

    AppNavigator navigator;
    AppRouter router{navigator, {}, [] { return 800.0; }};
    // Tasks handed over for the next frame are only stored here; a test decides when that frame
    // happens by calling them.
    std::vector<std::function<void()>> frames;
    std::vector<LoganRecord> records;

private:
    Logan::Sink _previousSink;
};

TEST_P(OpenAccessCodeScannerTest, AnswersThePagesCodeAfterTheNextFrameAndLogsWhetherOneCameBack) {
    const ScannerCase& row = GetParam();
    // The answer stays pending through three steps: the page is open, the page has closed, and the
    // frame has run.
    const auto scanned = openAccessCodeScanner(router, [this](std::function<void()> task) { frames.push_back(task); },
                                               /*allowNativeActivity=*/false);
    ASSERT_EQ(navigator.currentName(), QStringLiteral("/scanQrcodePage"));
    const QVariantMap arguments = navigator.currentArguments().toMap();
    EXPECT_EQ(arguments.value(QStringLiteral("shouldRequest")), QVariant(true));
    EXPECT_EQ(arguments.value(QStringLiteral("allowNativeActivity")), QVariant(false));
    EXPECT_EQ(arguments.value(QStringLiteral("type")).value<EnterPageType>(), EnterPageType::normal);

    navigator.pop(row.pageResult);
    // The pop is noticed on a later turn, so the test waits until the frame task has been queued.
    // At that point there must be neither an answer nor a log line.
    ASSERT_TRUE(test::runUntil([&] { return !frames.empty(); }));
    EXPECT_FALSE(scanned.isCompleted()) << "waits for the frame";
    EXPECT_TRUE(records.empty());
    frames.front()();
    ASSERT_TRUE(test::runUntilComplete(scanned));
    EXPECT_EQ(scanned.result(), row.code);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, row.logLine);
    EXPECT_EQ(records[0].tag, std::optional<std::string>("ScanQrcode"));
}

// An empty string counts as no code, both in the answer and in the log. The log line says only
// whether a code came back and does not contain the code itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, OpenAccessCodeScannerTest,
    ::testing::Values(ScannerCase{"ClosedWithNothing", QVariant(), std::nullopt, "scanner route returned hasCode=false"},
                      ScannerCase{"ClosedWithAnEmptyCode", QVariant(QString()), std::nullopt,
                                  "scanner route returned hasCode=false"},
                      ScannerCase{"ClosedWithACode", QVariant(QStringLiteral("ABCDEFGH")), QStringLiteral("ABCDEFGH"),
                                  "scanner route returned hasCode=true"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumvale
