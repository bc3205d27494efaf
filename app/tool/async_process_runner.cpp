#include "app/tool/async_process_runner.h"

#include <stdexcept>
#include <thread>

namespace lumvale {

struct AsyncProcessRunner::Job {
    std::unique_ptr<RunningProcess> process;
    std::thread thread;
    base::Completer<FinishedProcess> result;
    base::Timer limit;
    // Written by the limit's timer on the UI thread, read there too.
    bool endedByLimit = false;
};

AsyncProcessRunner::AsyncProcessRunner(base::Clock& clock) : _clock(clock) {}

AsyncProcessRunner::~AsyncProcessRunner() {
    // The receiver goes after this body, dropping the runs that the joined
    // threads queued to it.
    for (const auto& job : _jobs) {
        job->limit.cancel();
        job->process->terminate();
        job->thread.join();
        job->result.completeError(std::runtime_error("The process runner was closed"));
    }
}

base::Future<FinishedProcess> AsyncProcessRunner::run(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      base::Duration limit) {
    auto job = std::make_shared<Job>();
    job->process = RunningProcess::start(program, arguments);
    _jobs.push_back(job);
    Job* raw = job.get();
    job->limit = _clock.oneShot(limit, [raw] {
        raw->endedByLimit = true;
        raw->process->terminate();
    });
    QObject* receiver = _receiver.get();
    job->thread = std::thread([this, job = std::weak_ptr<Job>(job), raw, receiver] {
        ProcessOutput output = raw->process->wait();
        // Queued to the UI loop; the destructor joins this thread before the receiver goes.
        QMetaObject::invokeMethod(
            receiver,
            [this, job, output = std::move(output)]() mutable {
                const auto owned = job.lock();
                if (!owned) return;
                owned->limit.cancel();
                owned->thread.join();
                _jobs.remove(owned);
                owned->result.complete(FinishedProcess{std::move(output), owned->endedByLimit});
            },
            Qt::QueuedConnection);
    });
    return job->result.future();
}

}  // namespace lumvale
