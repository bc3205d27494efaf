/*
 * Does the file work for the log writer: a thread takes a lock file, owns the store and serves
 * numbered requests one at a time. Requests reach the core through a mailbox opened on that thread
 * and sent to the writer once the worker is ready; answers return through the reply port, the
 * thread's end through the exit port. An append may stretch over timed retries, during which
 * further requests wait in the inbox. Cancelling sets a flag that the file work polls and ends the
 * event loop. Live threads are kept in a set, so that the application's teardown can join them.
 */
#include "app/utils/logan/logan_writer_worker.h"

#include "app/utils/logan/logan_error_type.h"
#include "app/utils/logan/logan_format.h"
#include "app/utils/logan/logan_record_encoder.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLockFile>
#include <QPointer>
#include <QThread>

#include <array>
#include <chrono>
#include <set>

namespace lumvale {

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kLineLimitReserve = 1536;
constexpr auto kProgressInterval = 250ms;
constexpr std::array<base::Duration, 2> kRetryDelays = {1s, 5s};
// One more than kRetryDelays has entries, because the delay after attempt n is entry n - 1 and the
// last attempt has none.
constexpr int kAttempts = 3;
constexpr auto kLockPoll = 100ms;

// Thrown from the progress action when the worker was told to give up.
class WorkerCancelled : public LoganFileError {
public:
    WorkerCancelled() : LoganFileError("writer worker cancelled") {}
};

std::string orNone(const std::optional<std::string>& value) { return value.value_or("none"); }

std::string textArg(const base::Json& args, const char* key) {
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : "none";
}

std::int64_t intArg(const base::Json& args, const char* key) {
    const auto it = args.find(key);
    return it != args.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

LoganWorkerCore::LoganWorkerCore(QString path, std::int64_t capacity, Reply reply, base::Clock& clock,
                                 LoganFileSystem& fileSystem, std::function<bool()> cancelled)
    : _reply(std::move(reply)),
      _clock(clock),
      _cancelled(std::move(cancelled)),
      _store(std::move(path), capacity, [this] { _progress(); }, fileSystem, clock),
      _lastProgress(clock.monotonicNow()) {}

void LoganWorkerCore::receive(base::Json request) {
    _inbox.push_back(std::move(request));
    _serveNext();
}

// A command that finishes at once clears _busy and the loop goes on; an append waiting for a retry
// leaves it set, which ends the loop until the retry calls back here.
void LoganWorkerCore::_serveNext() {
    while (!_busy && !_inbox.empty()) {
        const base::Json request = std::move(_inbox.front());
        _inbox.pop_front();
        if (!request.is_array() || request.size() != 3 || !request[0].is_number_integer() || !request[1].is_string()) {
            continue;  // nothing to answer to
        }
        _serving = request[0].get<std::int64_t>();
        const std::string command = request[1].get<std::string>();
        const base::Json& args = request[2];
        _busy = true;
        try {
            if (command == "append" && args.is_object()) {
                _startAppend(args);
            } else if (command == "snapshot") {
                _snapshot();
            } else if (command == "clear") {
                _store.clear();
                _finish(true);
            } else {
                _finish(nullptr);
            }
        } catch (const std::exception&) {
            // A failure here, such as an append without records, is answered too; otherwise the
            // writer would wait for its time-out.
            _finish(nullptr);
        }
    }
}

// The copy's path; false when there is no log file; a failure as its type name,
// operating-system error code (or null) and message.
void LoganWorkerCore::_snapshot() {
    try {
        const auto copy = _store.snapshot();
        _finish(copy ? base::Json(copy->toStdString()) : base::Json(false));
    } catch (const std::exception& error) {
        const auto* fileError = dynamic_cast<const LoganFileError*>(&error);
        const bool cancelled = dynamic_cast<const WorkerCancelled*>(&error) != nullptr;
        base::Json code = fileError && fileError->osErrorCode() && !cancelled ? base::Json(*fileError->osErrorCode())
                                                                               : base::Json();
        _finish(base::Json{{"errorType", logan_error_type::currentExceptionTypeName()},
                           {"osErrorCode", std::move(code)},
                           {"message", error.what()}});
    }
}

void LoganWorkerCore::_finish(base::Json result) {
    _reply(base::Json::array({_serving, std::move(result)}));
    _busy = false;
}

void LoganWorkerCore::_startAppend(const base::Json& args) {
    const std::int64_t capacity = intArg(args, "maxBytes");
    _store.setCapacity(capacity);
    const base::Json& records = args.at("records");
    _append = Append{{}, intArg(args, "lost")};
    if (_append.lost >= 1 || _writeFailures >= 1) {
        // The health line stands before the records and takes the first one's time, so the times
        // do not jump back after it.
        const std::string time = records.empty() ? loganTimestamp(_clock.now())
                                                 : records.front().at(logan_record::kTime).get<std::string>();
        _append.lines.push_back(_healthLine(args, time));
    }
    // Encoded once: the retries write these same lines after the request itself is gone.
    for (const auto& record : records) _append.lines.push_back(encodeLogRecord(record, capacity - kLineLimitReserve));
    _attempt(1);
}

std::string LoganWorkerCore::_healthLine(const base::Json& args, const std::string& time) const {
    return "[" + time + "] [ERROR] [Logan] writerHealth dropped=" + std::to_string(_append.lost) +
           " writeFailures=" + std::to_string(_writeFailures) + " firstFailure=" + orNone(_firstWriteFailure) +
           " lastFailure=" + orNone(_lastWriteFailure) +
           " deliveryFailures=" + std::to_string(intArg(args, "deliveryFailures")) +
           " firstDeliveryFailure=" + textArg(args, "firstDeliveryFailure") +
           " lastDeliveryFailure=" + textArg(args, "lastDeliveryFailure") + "\n";
}

// Tries the write and answers the request, or sets a timer and leaves the request open. After
// failed attempt 1 the wait is 1 second, after 2 it is 5, and after 3 the answer is null.
// _writeFailures then keeps its value, 3 if it began at 0, for the health line of the next append.
void LoganWorkerCore::_attempt(int number) {
    try {
        if (_cancelled()) throw WorkerCancelled();
        _store.append(_append.lines, _append.lost);
        _writeFailures = 0;
        _firstWriteFailure.reset();
        _lastWriteFailure.reset();
        _append = Append();
        _finish(true);
    } catch (const std::exception&) {
        ++_writeFailures;
        const std::string now = loganIsoTimestamp(_clock.now());
        if (!_firstWriteFailure) _firstWriteFailure = now;
        _lastWriteFailure = now;
        if (number >= kAttempts || _cancelled()) {
            _append = Append();
            _finish(nullptr);
        } else {
            _retry = _clock.oneShot(kRetryDelays[static_cast<std::size_t>(number - 1)], [this, number] {
                _attempt(number + 1);
                // Requests that arrived during the wait sit in the inbox, and nothing else would
                // start them before another one arrives.
                _serveNext();
            });
            return;
        }
    }
}

// Runs inside the store's file work. Throwing is how a cancelled worker gets out of that work; the
// messages, at most one per 250 ms, renew the writer's time-outs.
void LoganWorkerCore::_progress() {
    if (_cancelled()) throw WorkerCancelled();
    const auto now = _clock.monotonicNow();
    if (now - _lastProgress < kProgressInterval) return;
    _reply(base::Json::array({"progress", _serving}));
    _lastProgress = now;
}

namespace {

// How long the application's teardown waits for each worker to end; one that
// is stuck in file work is abandoned.
constexpr unsigned long kTeardownWaitMs = 1000;

class WorkerThread;

// Worker threads not yet deleted; touched on the UI thread only.
std::set<WorkerThread*>& liveThreads() {
    static std::set<WorkerThread*> threads;
    return threads;
}

void endWorkersAtTeardown();

class WorkerThread final : public QThread {
public:
    explicit WorkerThread(LoganWorkerLaunch launch) : _launch(std::move(launch)) {
        static const bool teardownRegistered = (qAddPostRoutine(endWorkersAtTeardown), true);
        (void)teardownRegistered;
        liveThreads().insert(this);
    }
    ~WorkerThread() override { liveThreads().erase(this); }

    // The flag breaks off file work and the wait for the lock, while quit ends an idle event loop;
    // neither does the other's part.
    void cancel() {
        _cancelled = true;
        quit();
    }

protected:
    void run() override {
        try {
            serve();
        } catch (const std::exception& error) {
            _launch.exitPort->send({base::Json::array({"error", error.what()}), nullptr});
        } catch (...) {
            _launch.exitPort->send({base::Json::array({"error", "unknown error"}), nullptr});
        }
        _launch.exitPort->send({base::Json::array({"exit"}), nullptr});
    }

private:
    void serve() {
        const QString path = QString::fromStdString(_launch.path);
        LoganFileSystem::local().makeDirectories(QFileInfo(path).absolutePath());
        // Held for the worker's whole life: an abandoned worker that is still
        // busy keeps its replacement from touching the file until it lets go.
        QLockFile lock(path + QStringLiteral(".lock"));
        // By default QLockFile takes a lock older than 30 seconds for stale; 0 turns that age
        // check off, as this lock is held as long as the worker lives.
        lock.setStaleLockTime(0);
        // Short tries keep a cancel from waiting longer than about 100 ms here. LockFailedError
        // means another holder, so the loop goes on; other errors end the worker.
        while (!lock.tryLock(static_cast<int>(kLockPoll.count()))) {
            if (_cancelled) return;
            if (lock.error() != QLockFile::LockFailedError) throw LoganFileError("cannot lock the log file");
        }
        if (_cancelled) return;

        auto reply = _launch.replyPort;
        LoganWorkerCore core(
            path, _launch.capacity, [reply](base::Json message) { reply->send({std::move(message), nullptr}); },
            base::Clock::system(), LoganFileSystem::local(), [this] { return _cancelled.load(); });
        auto requests = LoganMailbox::open([&core](LoganMessage message) { core.receive(std::move(message.value)); });
        // This message with a port and no value tells the writer that the worker is ready, so it
        // must come after the lock and the core.
        reply->send({nullptr, requests});
        exec();
        // The mailbox's handler refers to core, which is destroyed on return.
        requests->close();
    }

    LoganWorkerLaunch _launch;
    std::atomic<bool> _cancelled{false};
};

// Stopping only asks the thread to end and does not wait. The QPointer becomes null once the
// thread object is deleted, so a late stop touches nothing.
class ThreadHandle final : public LoganWorkerHandle {
public:
    explicit ThreadHandle(WorkerThread* thread) : _thread(thread) {}
    ~ThreadHandle() override { stop(); }

    void stop() override {
        if (_thread) _thread->cancel();
        _thread.clear();
    }

private:
    QPointer<WorkerThread> _thread;
};

// Runs when the application object is destroyed: no event loop is left to
// delete the threads that end, so they are told to end, joined (bounded) and
// deleted here.
void endWorkersAtTeardown() {
    // A copy, because each delete erases its thread from the live set.
    const std::set<WorkerThread*> threads = liveThreads();
    for (WorkerThread* thread : threads) thread->cancel();
    for (WorkerThread* thread : threads) {
        // Destroying a QThread that still runs aborts the program, so one that misses its second
        // is left alone.
        if (thread->wait(kTeardownWaitMs)) delete thread;
    }
}

}  // namespace

LoganWorkerLauncher loganThreadLauncher() {
    return [](LoganWorkerLaunch launch) -> std::unique_ptr<LoganWorkerHandle> {
        auto* thread = new WorkerThread(std::move(launch));
        // The thread object is deleted by the event loop of the thread that created it, so the
        // handle does not own it.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
        return std::make_unique<ThreadHandle>(thread);
    };
}

int loganLiveWorkerThreads() { return static_cast<int>(liveThreads().size()); }

}  // namespace lumvale
