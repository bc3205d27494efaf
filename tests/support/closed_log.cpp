/*
 * Closes the process's log before and after a temporary home's life.
 */
#include "tests/support/closed_log.h"

#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_writer_worker.h"
#include "tests/support/run_loop.h"

namespace test {

bool closeLog() {
    return runUntilComplete(lumvale::Logan::dispose()) &&
           runUntil([] { return lumvale::loganLiveWorkerThreads() == 0; });
}

// A plain `TempHome` member would be constructed before this body could close the log.
LogHome::LogHome() {
    closeLog();
    _home.emplace();
}

LogHome::~LogHome() { closeLog(); }

}  // namespace test
