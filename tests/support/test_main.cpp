// GoogleTest main with an offscreen QApplication, so tests can run the Qt event
// loop, create windows and use sockets on the main thread.
#include "app/utils/logan/logan.h"
#include "base/async/future.h"
#include "tests/support/closed_log.h"
#include "tests/support/screen_warnings.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// ctest runs a whole suite in one process: a test that ends the process early
// (exit() from code under test) would leave the suite's later tests unrun while
// the process still reports success. Such an exit fails instead. Forked
// children of a test exit as they please.
bool testsEnded = false;
pid_t testProcess = 0;

void failAnEarlyExit() {
    if (testsEnded || ::getpid() != testProcess) return;
    std::fputs("The test program exited before its tests ended.\n", stderr);
    std::_Exit(1);
}

// The log is the process's own: a record logged as the last test ended may still be on
// its way to the writer, whose pending write would otherwise be cut off at exit and
// reported as a leak. Closing it as the application does lets that write finish.
bool closeTheLog() {
    const base::Future<void> closed = lumvale::Logan::dispose();
    if (!closed.isCompleted()) {
        QEventLoop loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        closed.onComplete([alive = QPointer<QEventLoop>(&loop)](const base::Future<void>&) {
            if (alive) alive->quit();
        });
        loop.exec();
    }
    if (closed.isCompleted()) return true;
    std::fputs("The log did not close within 30 s of the tests' end.\n", stderr);
    return false;
}

// The log is the process's own: a test that logs through the application opens it (a
// writer with its thread and file path, the filters' counts and timers), and the next test
// would find them. It is closed after every test, so that each starts with none open.
class CloseTheLogAfterEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { test::closeLog(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testProcess = ::getpid();
    std::atexit(failAnEarlyExit);
    QApplication application(argc, argv);
    test::failTestsOnScreenWarnings();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CloseTheLogAfterEachTest);
    const int result = RUN_ALL_TESTS();
    const bool logClosed = closeTheLog();
    testsEnded = true;
    return logClosed ? result : 1;
}
