#pragma once
// The process's one log between tests. Whatever a test leaves open (the writer with its
// worker thread and its file path, the filters' pending counts and timers) the next test
// of the process sees: records of another test in its file, a thread in its count, a timer
// on another clock. UI thread only.
#include "tests/support/temp_home.h"

#include <QString>

#include <optional>

namespace test {

// Closes the log as the application does at exit (pending summaries written, filters
// closed, the writer flushed and ended) and waits until no worker thread of it is left.
// False, with a test failure, when it does not within the waits' limits.
bool closeLog();

// A throw-away home whose log is the test's own: the log is closed before the home is
// made, so that nothing an earlier test left lands in it, and again before the home is
// removed, so that the test leaves nothing open.
class LogHome {
public:
    LogHome();
    ~LogHome();
    LogHome(const LogHome&) = delete;
    LogHome& operator=(const LogHome&) = delete;

    QString path() const { return _home->path(); }

private:
    std::optional<TempHome> _home;
};

}  // namespace test
