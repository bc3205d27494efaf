/*
 * Queues log records and moves them in batches to a worker that writes the file, without blocking
 * the calling thread. add numbers each accepted record and starts or schedules the pump; the pump,
 * of which one runs at a time, takes batches from the front, makes sure there is a worker, sends
 * an append request and waits for the answer. Answers and the worker's end come back through
 * mailboxes and complete the pending requests. A sequence mark tells how far records are settled,
 * that is written or given up, and flush waits on it through barriers. Snapshots and close flush
 * first.
 */
#include "app/utils/logan/logan_writer.h"

#include "app/utils/logan/logan_format.h"
#include "app/utils/logan/logan_record_encoder.h"
#include "base/async/combinators.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace lumvale {

namespace {

using namespace std::chrono_literals;

constexpr auto kPumpDelay = 2s;
constexpr auto kRequestTimeout = 15s;
constexpr auto kLaunchStepTimeout = 5s;

// UTF-16 code units of a UTF-8 text, without decoding it: one per sequence,
// two for a four-byte sequence (a surrogate pair).
std::int64_t utf16Units(const std::string& text) {
    // Continuation bytes (binary 10xxxxxx) add nothing and each lead byte adds one, so a two-byte
    // "é" gives 1; a lead byte from 0xF0 up adds a second unit, so a four-byte emoji gives 2.
    std::int64_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

std::shared_ptr<LoganWriter> LoganWriter::create(PathSource pathSource, LoganWorkerLauncher launcher) {
    return std::shared_ptr<LoganWriter>(new LoganWriter(std::move(pathSource), std::move(launcher)));
}

LoganWriter::LoganWriter(PathSource pathSource, LoganWorkerLauncher launcher)
    : _pathSource(std::move(pathSource)), _launcher(std::move(launcher)) {}

void LoganWriter::add(std::string message, LoganLogType type, std::optional<std::string> tag, bool critical,
                      bool preserveRaw, std::string time) {
    if (_disposed) return;
    std::int64_t units = utf16Units(message);
    if (units > kMaxMessageUnits) {
        message = "oversizedLogOmitted=true originalCodeUnits=" + std::to_string(units);
        units = static_cast<std::int64_t>(message.size());
    }
    // A UTF-16 unit takes at most three bytes in UTF-8, so this bounds the message's bytes, with
    // 512 on top per record: 100 units count as 812.
    const std::int64_t size = 3 * units + 512;
    const std::int64_t limit = critical ? kCriticalQueueLimit : kQueueLimit;

    // A critical record evicts the oldest non-critical ones, but only when that
    // makes room: evicting records for one that is refused anyway loses them for nothing.
    if (critical && _queuedBytes + size > limit && _queuedBytes - _nonCriticalBytes + size <= limit) {
        std::vector<Queued> keptCritical;
        // The check above ensures that evicting every non-critical record would be enough, so the
        // loop ends before the queue runs empty. With 2000000 bytes queued, 300000 of them
        // non-critical, a record of 200000 must free at least 102848.
        while (_queuedBytes + size > limit) {
            Queued oldest = std::move(_queue.front());
            _queue.pop_front();
            if (oldest.critical) {
                keptCritical.push_back(std::move(oldest));
            } else {
                _queuedBytes -= oldest.size;
                _nonCriticalBytes -= oldest.size;
                ++_lost;
            }
        }
        // Back to front, so that the kept records regain their old order; batches rely on
        // ascending sequence numbers.
        for (auto it = keptCritical.rbegin(); it != keptCritical.rend(); ++it) _queue.push_front(std::move(*it));
    }
    // A refused record gets no sequence number, so no flush waits for it; it only shows up in the
    // lost count.
    if (_queuedBytes + size > limit) {
        ++_lost;
        return;
    }

    _queue.push_back(Queued{std::move(message), type, tag.value_or(std::string()), std::move(time), ++_lastSequence,
                            size, critical, preserveRaw});
    _queuedBytes += size;
    if (!critical) _nonCriticalBytes += size;

    if (_queue.size() >= kBatchRecords || _queuedBytes >= kBatchBytes) {
        _startPump();
    } else if (!_pumpTimer.isActive()) {
        _pumpTimer = base::clock().oneShot(kPumpDelay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->_startPump();
        });
    }
}

void LoganWriter::_startPump() {
    _pumpTimer.cancel();
    // A running pump takes new records in its own loop, so a second one is not needed and would
    // mix up the batch accounting.
    if (_pumping || _disposed) return;
    _pumping = true;
    base::spawn(_pump());
}

base::Future<void> LoganWriter::_pump() {
    const auto self = shared_from_this();
    while (!_queue.empty() && !_disposed) {
        base::Json records = base::Json::array();
        std::int64_t batchBytes = 0;
        std::int64_t batchLastSequence = 0;
        std::size_t batchRecords = 0;
        while (!_queue.empty() && batchRecords < kBatchRecords) {
            Queued& next = _queue.front();
            // The first record goes in whatever its size; otherwise one above 65536 bytes, which a
            // message of 30000 units already counts as, would never leave the queue.
            if (batchRecords > 0 && batchBytes + next.size > kBatchBytes) break;
            batchBytes += next.size;
            // From here the record can no longer be evicted, but its bytes stay in _queuedBytes
            // until the worker has answered, so the queue limits cover the batch under way.
            if (!next.critical) _nonCriticalBytes -= next.size;
            batchLastSequence = next.sequence;
            ++batchRecords;
            records.push_back(_toMessage(std::move(next)));
            _queue.pop_front();
        }
        const std::int64_t lostTaken = _lost;
        // Losses that happen during the wait below gather in a fresh count; a failed batch adds
        // the taken ones back.
        _lost = 0;
        // Members are assigned one by one into room made first: an object's initializer
        // list, or its members moving to a larger block, would copy the whole batch.
        base::Json args = base::Json::object();
        args.get_ref<base::Json::object_t&>().reserve(6);
        args["records"] = std::move(records);
        args["maxBytes"] = kCapacity;
        args["lost"] = lostTaken;
        args["deliveryFailures"] = _deliveryFailures;
        args["firstDeliveryFailure"] = _firstDeliveryFailure.value_or("none");
        args["lastDeliveryFailure"] = _lastDeliveryFailure.value_or("none");

        bool delivered = false;
        try {
            co_await _ensureWorker();
            const base::Json result = co_await _rpc("append", std::move(args));
            delivered = result.is_boolean() && result.get<bool>();  // otherwise "writer rejected batch"
        } catch (const std::exception&) {
            delivered = false;
        }

        if (delivered) {
            _failureReported = false;
            _workerError.reset();
            _deliveryFailures = 0;
            _firstDeliveryFailure.reset();
            _lastDeliveryFailure.reset();
        } else {
            // Give up this batch and everything behind it, so that no flush
            // waits on a broken worker; the next batch reports the losses.
            _noteDeliveryFailure();
            // With 3 losses taken, a batch of 100 and 40 records queued behind it, the count grows
            // by 103 here and by 40 in _giveUpQueue.
            _lost += lostTaken + static_cast<std::int64_t>(batchRecords);
            _giveUpQueue();
        }
        _queuedBytes -= batchBytes;
        // An empty queue means that every number handed out is settled. If the batch ended at 100
        // and records up to 120 came in meanwhile, the mark is 100 and a flush waiting for 120
        // goes on waiting.
        _persistedSequence = _queue.empty() ? _lastSequence : batchLastSequence;
        _releaseBarriers();
    }
    _pumping = false;
    if (!_queue.empty() && !_disposed) _startPump();
}

// The queue record as it crosses to the worker. Members are assigned one by
// one into room made first, so that the texts are moved, not copied (members
// moving to a larger block are copied).
base::Json LoganWriter::_toMessage(Queued&& queued) {
    namespace key = logan_record;
    base::Json record = base::Json::object();
    record.get_ref<base::Json::object_t&>().reserve(8);
    record[key::kMessage] = std::move(queued.message);
    record[key::kType] = static_cast<int>(queued.type);
    record[key::kTag] = std::move(queued.tag);
    record[key::kTime] = std::move(queued.time);
    record[key::kSequence] = queued.sequence;
    record[key::kSize] = queued.size;
    record[key::kCritical] = queued.critical;
    record[key::kPreserveRaw] = queued.preserveRaw;
    return record;
}

void LoganWriter::_noteDeliveryFailure() {
    ++_deliveryFailures;
    const std::string now = loganIsoTimestamp(base::clock().now());
    if (!_firstDeliveryFailure) _firstDeliveryFailure = now;
    _lastDeliveryFailure = now;
    // The log cannot tell of its own failure, so it is told once per run of
    // failures where someone may see it; the health line counts it once writing works.
    if (!_failureReported) {
        _failureReported = true;
        std::fprintf(stderr, "Logan: the log file cannot be written (%s); records are dropped until it can\n",
                     _workerError.value_or("the writer did not take the records").c_str());
        std::fflush(stderr);
    }
}

void LoganWriter::_giveUpQueue() {
    for (const auto& queued : _queue) {
        _queuedBytes -= queued.size;
        ++_lost;
    }
    _queue.clear();
    _nonCriticalBytes = 0;
}

void LoganWriter::_releaseBarriers() {
    std::vector<Barrier> waiting;
    for (auto& barrier : _barriers) {
        if (barrier.sequence <= _persistedSequence) {
            barrier.completer.complete();
        } else {
            waiting.push_back(std::move(barrier));
        }
    }
    _barriers.swap(waiting);
}

base::Future<void> LoganWriter::flush() {
    if (_persistedSequence >= _lastSequence || _disposed) return base::completed();
    for (const auto& barrier : _barriers) {
        if (barrier.sequence == _lastSequence) return barrier.completer.future();
    }
    _barriers.push_back(Barrier{_lastSequence, {}});
    // Taken before the pump starts, because the pump removes barriers from the list.
    auto future = _barriers.back().completer.future();
    _startPump();
    return future;
}

base::Future<std::optional<std::string>> LoganWriter::snapshot() {
    const auto self = shared_from_this();
    co_await flush();
    try {
        co_await _ensureWorker();
        const base::Json result = co_await _rpc("snapshot");
        if (result.is_string()) co_return result.get<std::string>();
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

base::Future<std::optional<std::string>> LoganWriter::exportSnapshot() {
    const auto self = shared_from_this();
    co_await flush();
    base::Json result;
    try {
        co_await _ensureWorker();
        result = co_await _rpc("snapshot");
    } catch (const std::exception& error) {
        throw LoganSnapshotError("LoganWriterUnavailable", std::nullopt, error.what());
    }
    // The worker answers with a path, with false when there is no file, or with an object that
    // describes the failure; null falls through to the time-out error.
    if (result.is_string()) co_return result.get<std::string>();
    if (result.is_boolean() && !result.get<bool>()) co_return std::nullopt;
    if (result.is_object()) {
        const base::Json& code = result["osErrorCode"];
        throw LoganSnapshotError(result.value("errorType", "unknown"),
                                 code.is_number_integer() ? std::optional<int>(code.get<int>()) : std::nullopt,
                                 result.value("message", "snapshot failed"));
    }
    // No answer: the worker ended or stayed silent past the request time-out.
    throw LoganSnapshotError("LoganWriterTimeout", std::nullopt, "the log writer did not answer");
}

base::Future<void> LoganWriter::close() {
    const auto self = shared_from_this();
    co_await flush();
    abort();
}

void LoganWriter::abort() {
    // Set before the worker is reset, because the reset answers open requests and the pump that
    // wakes up must find the writer closed.
    _disposed = true;
    _pumpTimer.cancel();
    // The batch under way is left out: _pump subtracts its bytes itself when it resumes.
    for (const auto& queued : _queue) _queuedBytes -= queued.size;
    _queue.clear();
    _nonCriticalBytes = 0;
    _resetWorker();
    auto barriers = std::move(_barriers);
    _barriers.clear();
    for (auto& barrier : barriers) barrier.completer.complete();
}

base::Future<void> LoganWriter::_ensureWorker() {
    const auto self = shared_from_this();
    if (_requestPort) co_return;
    if (!_launching) _launching = _launch();
    // A copy, since the launch clears _launching when it ends.
    const base::Future<void> launch = *_launching;
    co_await launch;
}

// Gets the path, opens the two mailboxes, starts the worker and waits until the worker has sent
// its request mailbox. The path and the worker each have 5 seconds; a failure reaches the callers
// that wait in _ensureWorker.
base::Future<void> LoganWriter::_launch() {
    const auto self = shared_from_this();
    struct Forget {  // the launch is remembered only while it runs
        LoganWriter* writer;
        ~Forget() { writer->_launching.reset(); }
    } forget{this};

    const std::string path = co_await base::timeout(_pathSource(), kLaunchStepTimeout);
    // abort may have run during the wait, and a worker started now would have nobody left to stop
    // it.
    if (_disposed) throw std::runtime_error("writer disposed");

    std::exception_ptr failure;
    try {
        _workerReady.emplace();
        const auto ready = _workerReady->future();
        const auto weak = weak_from_this();
        // The worker holds these mailboxes, so a strong pointer in them would let the worker keep
        // its own writer alive.
        _replyPort = LoganMailbox::open([weak](LoganMessage message) {
            if (auto writer = weak.lock()) writer->_onReply(std::move(message));
        });
        _exitPort = LoganMailbox::open([weak](LoganMessage message) {
            if (auto writer = weak.lock()) writer->_onExit(message.value);
        });
        _worker = _launcher(LoganWorkerLaunch{_replyPort, _exitPort, path, kCapacity});
        co_await base::timeout(ready, kLaunchStepTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        _resetWorker();
        std::rethrow_exception(failure);
    }
}

// Three messages come in: a port, which means the worker is ready; ["progress", id]; and [id,
// result]. Anything else is ignored, as is an answer whose id is no longer pending.
void LoganWriter::_onReply(LoganMessage message) {
    if (message.port) {
        _requestPort = std::move(message.port);
        if (_workerReady && !_workerReady->isCompleted()) _workerReady->complete();
        return;
    }
    const base::Json& value = message.value;
    if (!value.is_array() || value.empty()) return;
    if (value[0] == "progress") {
        // Long file work: every open request gets a fresh time-out.
        for (const auto& [id, renew] : _renewals) renew();
        return;
    }
    if (value.size() != 2 || !value[0].is_number_integer()) return;
    const auto pending = _pending.find(value[0].get<std::int64_t>());
    if (pending != _pending.end() && !pending->second.isCompleted()) pending->second.complete(value[1]);
}

void LoganWriter::_onExit(const base::Json& message) {
    if (message.is_array() && message.size() == 2 && message[0] == "error" && message[1].is_string()) {
        _workerError = message[1].get<std::string>();
    }
    if (_workerReady && !_workerReady->isCompleted()) {
        _workerReady->completeError(std::runtime_error("writer exited"));
    }
    _resetWorker();
}

// Sends one numbered request and waits for its answer. A time-out or a worker reset gives null,
// which each caller treats as a failure; a request that cannot be sent throws instead.
base::Future<base::Json> LoganWriter::_rpc(std::string command, base::Json args) {
    const auto self = shared_from_this();
    const std::int64_t id = ++_lastRequestId;
    base::Completer<base::Json> completer;
    _pending.emplace(id, completer);
    const auto timer = std::make_shared<base::Timer>();
    // Each call sets a fresh 15 seconds in the shared timer: a progress message after 14 seconds
    // moves the end to 29.
    auto renew = [weak = weak_from_this(), id, timer] {
        *timer = base::clock().oneShot(kRequestTimeout, [weak, id] {
            auto writer = weak.lock();
            if (!writer) return;
            const auto pending = writer->_pending.find(id);
            if (pending != writer->_pending.end() && !pending->second.isCompleted()) pending->second.complete(nullptr);
            // A silent worker is given up; the next request launches another.
            writer->_resetWorker();
        });
    };
    _renewals.emplace(id, renew);
    renew();

    std::exception_ptr failure;
    base::Json result;
    const bool sent = _requestPort && _requestPort->send({base::Json::array({id, command, std::move(args)}), nullptr});
    if (!sent) {
        _pending.erase(id);
        _resetWorker();
        failure = std::make_exception_ptr(std::runtime_error("writer exited"));
    } else {
        try {
            result = co_await completer.future();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    _pending.erase(id);
    _renewals.erase(id);
    timer->cancel();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

void LoganWriter::_resetWorker() {
    _requestPort.reset();
    if (_worker) {
        _worker->stop();
        _worker.reset();
    }
    if (_replyPort) _replyPort->close();
    if (_exitPort) _exitPort->close();
    _replyPort.reset();
    _exitPort.reset();
    if (_workerReady && !_workerReady->isCompleted()) {
        // Wakes a launch that is still waiting, instead of leaving it to its time-out.
        _workerReady->completeError(std::runtime_error("writer exited"));
    }
    _workerReady.reset();
    // Moved out first, as a request that resumes may itself touch _pending. Null makes an append
    // count as undelivered and an export end in LoganSnapshotError.
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto& [id, completer] : pending) {
        if (!completer.isCompleted()) completer.complete(nullptr);
    }
}

}  // namespace lumvale
