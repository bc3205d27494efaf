// The feedback-serial page offscreen over the real service on the fake clock: the serial
// is the MD5 of the time and the active network (checked with an independent digest),
// copied and shown; offline shows only the reason; a failing flush keeps the last
// serial. Grabs kept.
#include "app/pages/personal/feedback/feedback_report_logic.h"
#include "app/pages/personal/feedback/feedback_service.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/support/recording_clipboard.h"
#include "tests/support/run_loop.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumvale {
namespace {

// An empty coroutine body, so the returned future completes without an error; this is the flush
// result while `flushFails` is false.
base::Future<void> flushed() { co_return; }

// Works the serial out apart from the service: the MD5 of the text as 32 hex digits, of which the
// first 12 are kept and upper-cased. Callers build the text as the milliseconds, a dash and the
// network id, so 1000 ms on net-7 gives "1000-net-7".
QString expectedSerial(const QByteArray& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(12)).toUpper();
}

// The callbacks given to the service and the logic capture `this` and read `connected`,
// `networkId` and `flushFails` when called, so a test can change these after the fixture is built.
// `clipboard`, `textPort` and `service` are declared before `router`, whose factory uses them, and
// so are destroyed after it.
class FeedbackReportPageTest : public PersonalPageScreenTest {
protected:
    FeedbackReportPageTest() { language.setLanguage(u"en"); }
    // Runs before any member is destroyed, so work still waiting on the clock finds the service,
    // router and flags alive.
    ~FeedbackReportPageTest() override { clock.flush(); }

    // Returns the controller of the page on top, or null if it is not a FeedbackReportLogic. Flags
    // that should hold from the page's first display must be set before this call.
    FeedbackReportLogic* show() {
        showRoute(router, QStringLiteral("/feedbackReportPage"), QStringLiteral("feedbackReportPage"));
        return qobject_cast<FeedbackReportLogic*>(navigator.top()->controller());
    }

    // The button ignores a second press within 500 ms: later serials are asked directly.
    void click(FeedbackReportLogic& logic) {
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(bench.item(QStringLiteral("feedbackSubmit"))));
        // Not submitting is also true before the press takes effect, so the wait asks for a serial
        // as well. It therefore suits only the first serial: with one already there, the condition
        // could hold at once.
        ASSERT_TRUE(test::runUntil([&] { return !logic.isSubmitting() && !logic.serialNumber().isEmpty(); }));
    }
    static void submit(FeedbackReportLogic& logic) { ASSERT_TRUE(test::runUntilComplete(logic.submit())); }

    bool connected = true;
    std::optional<std::string> networkId = "net-7";
    bool flushFails = false;
    test::RecordingClipboard clipboard;
    TranslationLibraryPort textPort{texts};
    FeedbackService service{FeedbackService::Services{
        .flush = [this] {
            // The failure travels inside the returned future; the lambda itself does not throw.
            return flushFails ? base::Future<void>::error(std::make_exception_ptr(std::runtime_error("disk full")))
                              : flushed();
        },
        .clock = clock,
        .activeNetworkId = [this] { return networkId; }}};
    AppRouter router{navigator,
                     {{QStringLiteral("FeedbackReportLogic"),
                       [this](const QVariant&) {
                           return std::make_unique<FeedbackReportLogic>(FeedbackReportLogic::Services{
                               .service = service,
                               .isConnected = [this] { return connected; },
                               .clipboard = clipboard,
                               .texts = textPort});
                       }}},
                     [] { return 1280.0; }};
};

TEST_F(FeedbackReportPageTest, SerialIsTheDigestOfTimeAndNetworkCopiedAndShown) {
    FeedbackReportLogic* logic = show();
    EXPECT_FALSE(bench.item(QStringLiteral("feedbackSerial"))->isVisible());
    EXPECT_EQ(bench.item(QStringLiteral("feedbackSubmit"))->property("text").toString(),
              QStringLiteral("Generate Serial Number"));
    // Read before the press: the expected text matches only because the fake clock stands still
    // until the test advances it.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    click(*logic);
    const QString serial = logic->serialNumber();
    EXPECT_EQ(serial, expectedSerial(QByteArray::number(qint64(ms)) + "-net-7"));
    // \A and \z tie the pattern to the whole string; a `$` would also let a trailing line feed
    // pass.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9A-F]{12}\\z")).match(serial).hasMatch());
    EXPECT_EQ(clipboard.texts, QStringList{serial});
    EXPECT_TRUE(bench.item(QStringLiteral("feedbackSerial"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("feedbackSerialCopied"), {.text = QStringLiteral("Copied to clipboard")}));
    EXPECT_EQ(bench.item(QStringLiteral("feedbackSubmit"))->property("text").toString(), QStringLiteral("Generate Again"));
    bench.grab(QStringLiteral("feedback_serial"));

    // A millisecond later the serial differs.
    clock.advance(base::Duration(1));
    submit(*logic);
    EXPECT_EQ(logic->serialNumber(), expectedSerial(QByteArray::number(qint64(ms + 1)) + "-net-7"));
    EXPECT_NE(logic->serialNumber(), serial);
}

TEST_F(FeedbackReportPageTest, WithoutActiveNetworkTheTextEndsInADash) {
    networkId.reset();
    FeedbackReportLogic* logic = show();
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    submit(*logic);
    // Only the id drops out of the text; the dash after the milliseconds stays.
    EXPECT_EQ(logic->serialNumber(), expectedSerial(QByteArray::number(qint64(ms)) + "-"));
}

TEST_F(FeedbackReportPageTest, OfflineShowsOnlyTheReason) {
    connected = false;
    FeedbackReportLogic* logic = show();
    EXPECT_TRUE(bench.item(QStringLiteral("feedbackRequireConnected"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("feedbackRequireConnected"),
                              {.text = QStringLiteral("Issue feedback is only available while connected")}));
    for (const char* name : {"feedbackDescription", "feedbackSerial", "feedbackError", "feedbackSubmit"}) {
        EXPECT_FALSE(bench.item(QString::fromLatin1(name))->isVisible()) << name;
    }
    bench.grab(QStringLiteral("feedback_offline"));
    // The button is hidden here, so the logic is asked directly: it must refuse by itself, leaving
    // a message but no serial and no copy.
    const base::Future<void> submitted = logic->submit();
    ASSERT_TRUE(test::runUntilComplete(submitted));
    EXPECT_EQ(logic->errorMessage(), QStringLiteral("Issue feedback is only available while connected"));
    EXPECT_TRUE(logic->serialNumber().isEmpty());
    EXPECT_TRUE(clipboard.texts.isEmpty());
}

TEST_F(FeedbackReportPageTest, AFailingFlushShowsTheFailureAndKeepsTheLastSerial) {
    FeedbackReportLogic* logic = show();
    submit(*logic);
    const QString serial = logic->serialNumber();
    ASSERT_FALSE(serial.isEmpty());
    flushFails = true;
    // Moves the time so that a newly made serial would differ; at the same millisecond an equal
    // serial would not show that the old one was kept.
    clock.advance(base::Duration(5));
    submit(*logic);
    EXPECT_EQ(logic->serialNumber(), serial);
    EXPECT_EQ(logic->errorMessage(), QStringLiteral("Failed to generate serial number"));
    EXPECT_TRUE(bench.item(QStringLiteral("feedbackError"))->isVisible());
    EXPECT_TRUE(bench.item(QStringLiteral("feedbackSerial"))->isVisible());
    // The one entry comes from the first, successful submit; the failed one copies nothing.
    EXPECT_EQ(clipboard.texts.size(), 1);
    bench.grab(QStringLiteral("feedback_failed"));
    // The next success clears the message.
    flushFails = false;
    clock.advance(base::Duration(600));
    submit(*logic);
    EXPECT_TRUE(logic->errorMessage().isEmpty());
}

}  // namespace
}  // namespace lumvale
