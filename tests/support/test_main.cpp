// GoogleTest main with an offscreen QApplication, so tests can run the Qt event
// loop, create windows and use sockets on the main thread.
#include <QApplication>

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

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testProcess = ::getpid();
    std::atexit(failAnEarlyExit);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    testsEnded = true;
    return result;
}
