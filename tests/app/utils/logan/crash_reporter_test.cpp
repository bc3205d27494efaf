/*
 * Follows errors from where they arise to the text in the log file: uncaught errors of spawned
 * work, exceptions out of Qt event delivery, critical Qt messages and direct calls to record.
 * Writing is asynchronous, so the tests run the event loop until the file shows the expected text.
 * The source field tells the routes apart: zone, platform or qt. QML warnings and a notice about a
 * missing window feature are also logged, but as ordinary records. The parameterized cases at the
 * end check the one-line error summary without any file.
 */
#include "app/utils/logan/crash_reporter.h"

#include "app/utils/io_exceptions.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/utils/logan/qml_warning_log.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"
#include "tests/app/utils/logan/logan_test_files.h"
#include "tests/support/closed_log.h"
#include "tests/support/run_loop.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace lumvale;

namespace {

TEST(CrashReporterFormat, LinesInOrderWithOptionalParts) {
    // The stack loses its final newline but keeps the leading space of its first frame.
    EXPECT_EQ(CrashReporter::formatCrashMessage("runtime_error: boom", std::string(" 0# frame\n 1# frame\n"),
                                                std::string("main.qml:3:5"), std::string("QML"), "qt"),
              "source=qt\nlibrary=QML\ncontext=main.qml:3:5\nerror=runtime_error: boom\nstack:\n 0# frame\n 1# frame");
    // An empty context is left out just like an absent library, and the error's trailing spaces
    // and newline are trimmed.
    EXPECT_EQ(CrashReporter::formatCrashMessage("boom  \n", std::nullopt, std::string(), std::nullopt, "zone"),
              "source=zone\nerror=boom");
}

// Crash records through the real facade, its writer and the file.
class CrashReporterTest : public ::testing::Test {
protected:
    // The home member is built before this body runs and destroyed after the destructor's body, so
    // the reporter is installed only while the test's log home exists.
    CrashReporterTest() { CrashReporter::install(); }
    ~CrashReporterTest() override { CrashReporter::uninstall(); }

    static std::string fileText() {
        return logan_test::readAll(QString::fromStdString(Logan::logFilePath())).toStdString();
    }
    // Waits until the file holds a crash record with `fragment`.
    static bool waitForCrash(const std::string& fragment) {
        // The marker and the fragment are searched for separately. Callers pass text that starts
        // with "error=", which ties the match to the body of a crash record.
        return test::runUntil([&] {
            const std::string text = fileText();
            return text.find("] [CRASH] [Crash] ") != std::string::npos && text.find(fragment) != std::string::npos;
        });
    }

    test::LogHome home;
};

TEST_F(CrashReporterTest, AnErrorThrownInSpawnedWorkIsRecordedAsAZoneCrash) {
    // A crash is also echoed to stdout, so the capture keeps it off the test output and lets the
    // echo be checked below.
    testing::internal::CaptureStdout();
    base::spawn([]() -> base::Future<void> {
        // The delay suspends the coroutine, so the throw happens later on the event loop and
        // cannot reach the caller of spawn.
        co_await base::delay(std::chrono::milliseconds(1));
        throw std::runtime_error("spawned work failed");
    });
    ASSERT_TRUE(waitForCrash("error=runtime_error: spawned work failed"));
    const std::string echoed = testing::internal::GetCapturedStdout();

    const std::string text = fileText();
    EXPECT_NE(text.find("] [CRASH] [Crash] source=zone\n"), std::string::npos) << text;
    // Searching for the error and the stack heading as one string also proves that no context or
    // library line stands between them.
    const std::size_t stack = text.find("error=runtime_error: spawned work failed\nstack:\n");
    ASSERT_NE(stack, std::string::npos) << text;
    EXPECT_NE(text.substr(stack).find(" 1# "), std::string::npos);  // the trace follows
    EXPECT_NE(echoed.find("[CRASH] [Crash] source=zone"), std::string::npos);
}

class Thrower : public QObject {
public:
    // invokeMethod takes this as a member function pointer, so the class needs neither a slot
    // declaration nor Q_OBJECT.
    void boom() { throw std::logic_error("slot failed"); }
};

TEST_F(CrashReporterTest, AnExceptionOutOfAQtSlotIsRecordedAndTheEventCountsAsUnhandled) {
    testing::internal::CaptureStdout();
    Thrower thrower;
    // Queued, so nothing is thrown here; the call runs when sendPostedEvents delivers it inside
    // the guard.
    QMetaObject::invokeMethod(&thrower, &Thrower::boom, Qt::QueuedConnection);
    // The application object's notify runs every delivery like this.
    const bool handled =
        CrashReporter::deliverGuarded([&] { QCoreApplication::sendPostedEvents(&thrower, QEvent::MetaCall); return true; });
    // The callable would have returned true, but the exception left it first, and the guard
    // reports false in its place.
    EXPECT_FALSE(handled);
    ASSERT_TRUE(waitForCrash("error=logic_error: slot failed"));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(fileText().find("] [CRASH] [Crash] source=platform\nerror=logic_error: slot failed\nstack:\n"),
              std::string::npos);
}

// A plain TEST, so no fixture installs the reporter, and the guard must let the exception through
// unchanged.
TEST(CrashReporterGuard, WithoutInstallTheExceptionPassesOn) {
    EXPECT_THROW(CrashReporter::deliverGuarded([]() -> bool { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST_F(CrashReporterTest, AQmlWarningIsLoggedAsAWarningWithItsPlaceNotAsACrash) {
    QQmlEngine engine;
    // The warning is this test's own: only the log is to have it, not the terminal, where
    // a QML warning fails the test.
    engine.setOutputWarningsToStandardError(false);
    // Has to come before create, because the warning is raised while the component's bindings are
    // evaluated.
    logQmlWarnings(engine);
    QQmlComponent component(&engine);
    // Reading size from the null gone fails in the binding on the fourth line of this source,
    // which is where the ":4:" expected below comes from. The failed binding does not stop the
    // object from being created.
    component.setData("import QtQml\nQtObject {\n  property QtObject gone: null\n  property int size: gone.size\n}\n",
                      QUrl("qrc:/broken.qml"));
    // Declared after the engine and the component, so the object is destroyed before both.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object);
    ASSERT_TRUE(test::runUntil([&] { return fileText().find("TypeError") != std::string::npos; })) << fileText();
    const std::string text = fileText();
    EXPECT_NE(text.find("] [CODE] [QML] warning qrc:/broken.qml:4:"), std::string::npos) << text;
    EXPECT_NE(text.find(": TypeError: Cannot read property 'size' of null"), std::string::npos) << text;
    EXPECT_EQ(text.find("[CRASH]"), std::string::npos) << text;
}

// The platform's notice of a window feature it lacks goes to the log instead of the
// terminal; Qt's other warnings stay on the terminal and out of the log.
TEST_F(CrashReporterTest, APlatformsNoticeOfAMissingWindowFeatureGoesToTheLogNotTheTerminal) {
    // Stderr stays captured until the wait is over, so both messages are issued within the capture
    // and either one would show up in it.
    testing::internal::CaptureStderr();
    qWarning("This plugin does not support raise()");
    qWarning("QObject::connect: No such signal Gone::away()");
    const bool logged = test::runUntil(
        [&] { return fileText().find("] [CODE] [Qt] warning: This plugin does not support raise()\n") != std::string::npos; });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logged) << fileText();
    EXPECT_EQ(printed.find("does not support"), std::string::npos) << printed;
    EXPECT_NE(printed.find("QObject::connect: No such signal Gone::away()"), std::string::npos) << printed;
    EXPECT_EQ(fileText().find("No such signal"), std::string::npos) << fileText();
}

TEST_F(CrashReporterTest, QtCriticalMessagesAreRecorded) {
    testing::internal::CaptureStdout();
    qCritical("device table corrupt");
    // There is no exception behind a Qt message, so the error line holds its text alone, without a
    // type name such as "runtime_error: ".
    ASSERT_TRUE(waitForCrash("error=device table corrupt"));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(fileText().find("] [CRASH] [Crash] source=qt\n"), std::string::npos);
}

TEST_F(CrashReporterTest, AnErrorArrivingWhileOneIsWrittenIsDropped) {
    testing::internal::CaptureStdout();
    const auto first = CrashReporter::record("first failure", std::nullopt, "zone");
    // The event loop has not run since the first call, so that record is still being written. The
    // second future is complete at once because its error is dropped rather than queued.
    const auto second = CrashReporter::record("second failure", std::nullopt, "zone");
    EXPECT_TRUE(second.isCompleted());
    ASSERT_TRUE(test::runUntilComplete(first));
    testing::internal::GetCapturedStdout();
    const std::string text = fileText();
    EXPECT_NE(text.find("source=zone\nerror=first failure\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("second failure"), std::string::npos);

    testing::internal::CaptureStdout();
    // Once the first record is finished the reporter accepts errors again, so dropping lasts only
    // as long as one write.
    ASSERT_TRUE(test::runUntilComplete(CrashReporter::record("third failure", std::nullopt, "platform")));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(fileText().find("source=platform\nerror=third failure\n"), std::string::npos);
}

TEST(CrashReporterInstall, InstallingTwiceInstallsOnce) {
    int reached = 0;
    // The counting handler stands in for whatever was set before install; the one it replaces is
    // kept and put back at the end.
    auto original = base::setUncaughtErrorHandler([&reached](std::exception_ptr) { ++reached; });
    CrashReporter::install();
    CrashReporter::install();
    // One uninstall must undo both installs. Had the second install saved the reporter's own
    // handler as the previous one, the error below would not reach the counter.
    CrashReporter::uninstall();
    base::reportUncaughtError(std::make_exception_ptr(std::runtime_error("after uninstall")));
    EXPECT_EQ(reached, 1);
    base::setUncaughtErrorHandler(std::move(original));
}

struct SummaryCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters that are valid there.
    const char* name;
    std::exception_ptr error;
    // Extra key and value pairs from the caller; a value may be absent.
    LoganErrorSummary::Fields fields;
    std::string line;
};

class LoganErrorSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(LoganErrorSummaryTest, BuildsTheLine) {
    EXPECT_EQ(LoganErrorSummary::build(GetParam().error, GetParam().fields), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LoganErrorSummaryTest,
    ::testing::Values(
        SummaryCase{"Socket",
                    std::make_exception_ptr(SocketException("refused", 111, std::string("10.1.2.3"), 443)),
                    {},
                    "errorType=SocketException osErrorCode=111 address=10.1.2.* port=443"},
        SummaryCase{"SocketWithoutDetails", std::make_exception_ptr(SocketException("closed")), {},
                    "errorType=SocketException"},
        SummaryCase{"Http", std::make_exception_ptr(HttpException("bad", std::string("/v1/update"))), {},
                    "errorType=HttpException uri=/v1/update"},
        SummaryCase{"Process", std::make_exception_ptr(ProcessException("failed", "powershell.exe", 2)), {},
                    "errorType=ProcessException exitCode=2 command=powershell.exe"},
        SummaryCase{"CallerFields",
                    std::make_exception_ptr(std::out_of_range("x")),
                    {{"stage", std::string("download")}, {"empty", std::string()}, {"absent", std::nullopt},
                     {"errorType", std::string("UpdateFailure")}},
                    "errorType=UpdateFailure stage=download"},
        SummaryCase{"CallerValuesAreMasked", std::make_exception_ptr(std::runtime_error("x")),
                    {{"detail", std::string("password=hunter2secret")}}, "errorType=runtime_error detail=password=<redacted>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
