#pragma once
// Runs child processes for the UI loop: each process is waited for on a thread
// of its own, ended when its time limit on the injected clock passes, and its
// output is handed back as a future on the loop that started it.
//
// UI thread only. Not guaranteed: the output a process writes after it was
// ended is read. Closing the runner ends every process still running, joins
// their threads and fails their futures.
#include "app/tool/process_runner.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QObject>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace lumvale {

struct FinishedProcess {
    ProcessOutput output;
    // The process was ended because its limit passed (its exit code is then -1).
    bool endedByLimit = false;
};

class AsyncProcessRunner {
public:
    explicit AsyncProcessRunner(base::Clock& clock);
    ~AsyncProcessRunner();
    AsyncProcessRunner(const AsyncProcessRunner&) = delete;
    AsyncProcessRunner& operator=(const AsyncProcessRunner&) = delete;

    // Starts `program` (searched on PATH, no shell) with `arguments`; throws
    // ProcessException when it cannot start. The future completes once the
    // process has ended, by itself or after `limit`.
    base::Future<FinishedProcess> run(const std::string& program, const std::vector<std::string>& arguments,
                                      base::Duration limit);

private:
    struct Job;

    base::Clock& _clock;
    std::list<std::shared_ptr<Job>> _jobs;
    // Receives the finished runs on the UI loop; gone with this object.
    std::unique_ptr<QObject> _receiver = std::make_unique<QObject>();
};

}  // namespace lumvale
