#pragma once
// The log writer's worker: a thread with its own objects that masks and
// formats each queued record, writes batches through the file store with
// retries, and talks to the UI thread only through ports, by copied messages:
//
//   to the worker at start   LoganWorkerLaunch (reply port, exit port, path, capacity)
//   worker to main, once     its request port
//   main to worker           [id, command, args]
//   worker to main           [id, result]      exactly one reply per request
//   worker to main           ["progress", id]  busy with request id
//
// A worker that hangs cannot be killed. It is abandoned instead: its cancel
// flag makes it give up its command at the next block boundary, and it holds
// an exclusive lock on the log file for its whole life, so a replacement
// starts writing only once the old one has let go.
#include "app/utils/logan/logan_file_store.h"
#include "app/utils/logan/logan_mailbox.h"
#include "base/async/clock.h"
#include "base/json.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

struct LoganWorkerLaunch {
    std::shared_ptr<LoganMailbox> replyPort;
    std::shared_ptr<LoganMailbox> exitPort;  // ["exit"] at the end, ["error", text] for an uncaught error
    std::string path;
    std::int64_t capacity = 0;
};

// The main side's hold on a started worker.
class LoganWorkerHandle {
public:
    virtual ~LoganWorkerHandle() = default;
    // Tells the worker to give up and end; returns at once.
    virtual void stop() = 0;
};

using LoganWorkerLauncher = std::function<std::unique_ptr<LoganWorkerHandle>(LoganWorkerLaunch)>;

// Starts each worker on a thread of its own.
LoganWorkerLauncher loganThreadLauncher();
// Worker threads not yet ended and cleaned up (tests wait for 0).
int loganLiveWorkerThreads();

// Serves the requests of one worker, strictly one at a time in arrival order.
class LoganWorkerCore {
public:
    using Reply = std::function<void(base::Json)>;

    LoganWorkerCore(QString path, std::int64_t capacity, Reply reply, base::Clock& clock,
                    LoganFileSystem& fileSystem = LoganFileSystem::local(),
                    std::function<bool()> cancelled = [] { return false; });

    void receive(base::Json request);

private:
    struct Append {
        std::vector<std::string> lines;
        std::int64_t lost = 0;
    };

    void _serveNext();
    void _snapshot();
    void _finish(base::Json result);
    void _startAppend(const base::Json& args);
    void _attempt(int number);
    std::string _healthLine(const base::Json& args, const std::string& time) const;
    void _progress();

    Reply _reply;
    base::Clock& _clock;
    std::function<bool()> _cancelled;
    LoganFileStore _store;
    std::deque<base::Json> _inbox;
    bool _busy = false;
    std::int64_t _serving = 0;
    Append _append;
    base::Timer _retry;
    base::Clock::MonotonicTime _lastProgress;
    std::int64_t _writeFailures = 0;
    std::optional<std::string> _firstWriteFailure;
    std::optional<std::string> _lastWriteFailure;
};

}  // namespace lumvale
