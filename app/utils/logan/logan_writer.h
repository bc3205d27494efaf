#pragma once
// Carries log records from the UI thread to the log file without ever blocking
// the UI thread on file work: a bounded queue, batches sent to a worker
// (logan_writer_worker.h) by message, flush barriers, a snapshot of the file
// and an orderly close. Lives on the UI thread.
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_writer_worker.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

// A snapshot that failed: the failure's type name and, for a file error that
// had one, the operating system's error code.
class LoganSnapshotError : public std::runtime_error {
public:
    LoganSnapshotError(std::string typeName, std::optional<int> osErrorCode, const std::string& message)
        : std::runtime_error(message), _typeName(std::move(typeName)), _osErrorCode(osErrorCode) {}

    const std::string& typeName() const { return _typeName; }
    const std::optional<int>& osErrorCode() const { return _osErrorCode; }

private:
    std::string _typeName;
    std::optional<int> _osErrorCode;
};

class LoganWriter : public std::enable_shared_from_this<LoganWriter> {
public:
    using PathSource = std::function<base::Future<std::string>()>;

    static constexpr std::int64_t kCapacity = 10485760;
    static constexpr std::size_t kBatchRecords = 100;
    static constexpr std::int64_t kBatchBytes = 65536;
    static constexpr std::int64_t kQueueLimit = 1835008;
    static constexpr std::int64_t kCriticalQueueLimit = 2097152;
    static constexpr std::int64_t kMaxMessageUnits = 262144;

    // No worker is started until the first batch.
    static std::shared_ptr<LoganWriter> create(PathSource pathSource,
                                               LoganWorkerLauncher launcher = loganThreadLauncher());

    // Queues one record; never fails, returns at once.
    void add(std::string message, LoganLogType type, std::optional<std::string> tag, bool critical,
             bool preserveRaw, std::string time);
    // Completes when every record queued before the call is written or given up.
    base::Future<void> flush();
    // After a flush: the path of a fresh copy of the log file, or none, also when
    // the copy failed (the log viewer's contract).
    base::Future<std::optional<std::string>> snapshot();
    // The same copy for an export, which must tell a failure from a missing file:
    // none only when there is no log file; a failed copy, or a writer that does
    // not answer, fails with LoganSnapshotError.
    base::Future<std::optional<std::string>> exportSnapshot();
    // Flush, then abort.
    base::Future<void> close();
    // Stops at once: drops the queue, stops the worker, releases every flush waiter.
    void abort();

private:
    struct Queued {
        std::string message;
        LoganLogType type;
        std::string tag;
        std::string time;
        std::int64_t sequence;
        std::int64_t size;
        bool critical;
        bool preserveRaw;
    };
    struct Barrier {
        std::int64_t sequence;
        base::Completer<void> completer;
    };

    LoganWriter(PathSource pathSource, LoganWorkerLauncher launcher);

    static base::Json _toMessage(Queued&& queued);
    void _startPump();
    base::Future<void> _pump();
    void _giveUpQueue();
    void _releaseBarriers();
    base::Future<void> _ensureWorker();
    base::Future<void> _launch();
    base::Future<base::Json> _rpc(std::string command, base::Json args = base::Json::object());
    void _onReply(LoganMessage message);
    void _onExit(const base::Json& message);
    void _resetWorker();
    void _noteDeliveryFailure();

    PathSource _pathSource;
    LoganWorkerLauncher _launcher;

    std::deque<Queued> _queue;
    std::int64_t _queuedBytes = 0;
    std::int64_t _nonCriticalBytes = 0;  // of the records still in the queue
    std::int64_t _lastSequence = 0;
    std::int64_t _persistedSequence = 0;
    std::int64_t _lost = 0;
    std::int64_t _deliveryFailures = 0;
    std::optional<std::string> _firstDeliveryFailure;
    std::optional<std::string> _lastDeliveryFailure;
    // Why the last worker ended, when it said so.
    std::optional<std::string> _workerError;
    // Whether the current run of failures was told on standard error.
    bool _failureReported = false;
    bool _pumping = false;
    bool _disposed = false;
    base::Timer _pumpTimer;

    std::unique_ptr<LoganWorkerHandle> _worker;
    std::shared_ptr<LoganMailbox> _requestPort;
    std::shared_ptr<LoganMailbox> _replyPort;
    std::shared_ptr<LoganMailbox> _exitPort;
    std::optional<base::Completer<void>> _workerReady;
    std::optional<base::Future<void>> _launching;

    std::map<std::int64_t, base::Completer<base::Json>> _pending;
    std::map<std::int64_t, std::function<void()>> _renewals;
    std::int64_t _lastRequestId = 0;
    std::vector<Barrier> _barriers;
};

}  // namespace lumvale
