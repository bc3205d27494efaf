/*
 * Drives one speed test at a time and publishes its state through Qt signals. A run samples tunnel
 * latency, uploads with retries under a time budget, then stores and shows the result;
 * _runSpeedTest catches a failure on the way and turns it into an error text. _runId ties
 * coroutines, service callbacks and timer ticks to their run, so work left over from a cancelled
 * run drops out. Where members are used after a co_await, the lifetime watch is tested first,
 * because the object may have gone. Opening the dialog reuses a recent result or else starts a
 * run.
 */
#include "app/pages/connection/speed_test/logic.h"

#include "app/pages/connection/speed_test/speed_test_log.h"
#include "app/pages/connection/speed_test/speed_test_request.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/error_of.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace lumvale {

namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string errorFields(std::exception_ptr error) {
    return " error=" + LoganErrorSummary::describe(error) + " stack=" + LoganErrorSummary::stackSummary();
}

// The attempts within the run's budget: past it the run fails with its own
// time-out, while the attempt still running is left to the run's clean-up.
base::Future<SpeedTestResult> withinRunBudget(base::Future<SpeedTestResult> attempts, base::Clock& clock) {
    // The budget timer and the attempts race for one completer: the first to finish settles it,
    // and isCompleted makes the other do nothing. The completion callback shares the timer so that
    // it can cancel it after this function has returned.
    base::Completer<SpeedTestResult> completer;
    auto timer = std::make_shared<base::Timer>();
    *timer = clock.oneShot(ConnectionSpeedTestLogic::kRunBudget, [completer]() mutable {
        if (!completer.isCompleted()) {
            completer.completeError(base::TimeoutException(ConnectionSpeedTestLogic::kRunBudget, "Speed test timed out"));
        }
    });
    attempts.onComplete([completer, timer](const base::Future<SpeedTestResult>& done) mutable {
        timer->cancel();
        if (!completer.isCompleted()) base::completeFrom(completer, done);
    });
    return completer.future();
}

}  // namespace

ConnectionSpeedTestLogic::ConnectionSpeedTestLogic(SpeedTestLogicServices services, QObject* parent)
    : QObject(parent),
      _network(services.network),
      _networkStore(services.networkStore),
      _texts(services.texts),
      _clock(services.clock),
      _speedTestService(services.clock, services.speedTest),
      _tunnelLatencyService(std::move(services.createPing), services.clock, services.latency) {}

// Cancelling here stops the timer, whose callback uses this, while the members still exist.
ConnectionSpeedTestLogic::~ConnectionSpeedTestLogic() { cancelSpeedTest(); }

bool ConnectionSpeedTestLogic::canTest(const SpeedTestNetwork* network) {
    return network && network->status() == NetworkStatus::connected && network->isVpnTransportUp();
}

// ---- Helpers ---------------------------------------------------------------------

std::optional<std::string> ConnectionSpeedTestLogic::_currentNetworkId() const {
    if (!_network) return std::nullopt;
    const auto info = _network->connectInfoM();
    if (!info || !info->networkId) return std::nullopt;
    std::string id = text_util::trimmed(*info->networkId);
    if (id.empty()) return std::nullopt;
    return id;
}

std::optional<std::string> ConnectionSpeedTestLogic::_awgSpeedTestAddress() const {
    if (!_network) return std::nullopt;
    const auto info = _network->connectInfoM();
    // Exactly one connection is required: with none or several there is no single address to test,
    // and the run gets no target.
    if (!info || !info->connectionInfo || info->connectionInfo->connection.size() != 1) return std::nullopt;
    const std::optional<std::string>& target = info->connectionInfo->connection.front().target;
    if (!target) return std::nullopt;
    std::string trimmed = text_util::trimmed(*target);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string ConnectionSpeedTestLogic::_networkDebugText() const {
    if (!_network) return "networkController=unregistered";
    return "networkStatus=" + toString(_network->status()) + " vpnTransportUp=" + flag(_network->isVpnTransportUp());
}

std::string ConnectionSpeedTestLogic::_displayLatencyMilliseconds(std::optional<std::chrono::microseconds> latency) {
    // Zero or a negative time shows as empty, like a missing one. Other values are rounded to
    // whole milliseconds but at least 1: 400 us gives 1, 12500 us gives 13.
    if (!latency || latency->count() < 1) return "";
    const long long milliseconds = std::llround(static_cast<double>(latency->count()) / 1000.0);
    return std::to_string(std::max(1LL, milliseconds));
}

int ConnectionSpeedTestLogic::remainingSeconds() const {
    if (!_isTesting) return 0;
    // Progress covers ten seconds, rounded up: 0.25 leaves 7.5 and shows 8, and 1.0 shows 0.
    const double rest = (1.0 - std::clamp(_progress, 0.0, 1.0)) * 10.0;
    return std::clamp(static_cast<int>(std::ceil(rest)), 0, 10);
}

bool ConnectionSpeedTestLogic::_hasRunBudgetRemaining() const {
    return !_uploadBudgetStart || _clock.monotonicNow() - *_uploadBudgetStart < kRunBudget;
}

// ---- Running -----------------------------------------------------------------------

void ConnectionSpeedTestLogic::runSpeedTestFromView() { base::spawn(runSpeedTest()); }

base::Future<void> ConnectionSpeedTestLogic::runSpeedTest() {
    // A call during a run gets an already completed future; it does not wait for the run in
    // progress.
    if (_isTesting) return base::completed();
    _lastRun = _runSpeedTest();
    return _lastRun;
}

base::Future<void> ConnectionSpeedTestLogic::_runSpeedTest() {
    const std::int64_t runId = ++_runId;
    const std::optional<std::string> target = _awgSpeedTestAddress();
    const std::optional<QUrl> uri = _speedTestService.resolveUri(target);
    const std::optional<std::string> uriText =
        uri ? std::optional<std::string>(speed_test_request::text(*uri)) : std::nullopt;
    const bool testable = canTest(_network);
    speed_test_log::write("SpeedTestLogic: run start runId=" + std::to_string(runId) + " canTest=" + flag(testable) +
                          " target=" + speed_test_log::orNull(target) +
                          " resolvedUri=" + speed_test_log::orNull(uriText) + " " + _networkDebugText());
    // This exit comes before either service is started, and a result remembered from an earlier
    // run stays.
    if (!testable || !uri) {
        speed_test_log::write("SpeedTestLogic: run blocked runId=" + std::to_string(runId) +
                              " canTest=" + flag(testable) + " target=" + speed_test_log::orNull(target) +
                              " resolvedUri=" + speed_test_log::orNull(uriText));
        _setFailure(_texts.translate("speed_test_failed"));
        co_return;
    }

    _cancelled = false;
    // Cleared so that a start time from the previous run cannot use up this run's budget.
    _uploadBudgetStart.reset();
    _measurementStart.reset();
    setIsTesting(true);
    setMeasurementStarted(false);
    setMeasurementFinished(false);
    setProgress(0);
    setTexts("", "", "", "");

    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        base::Future<void> steps = _runSteps(runId, *uri);
        co_await steps;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // A stale run reports no error, as cancelSpeedTest has already put the state back.
    if (failure && !_isStale(runId)) {
        speed_test_log::write("SpeedTestLogic: run failed runId=" + std::to_string(runId) + errorFields(failure));
        // The message is chosen before _setFailure clears _measurementFinished, which
        // _resolveFailureMessage reads.
        _setFailure(_resolveFailureMessage(failure));
    }
    // Clean-up belongs to the run whose id is still current; otherwise an old run could cancel the
    // services under a newer one. Cancelling the upload service also covers an attempt that
    // outlasted the budget.
    if (_runId == runId) {
        _stopProgressTimer();
        _speedTestService.cancel();
        _tunnelLatencyService.cancel();
        setIsTesting(false);
    }
}

base::Future<void> ConnectionSpeedTestLogic::_runSteps(std::int64_t runId, QUrl uri) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Latency is measured to the end before the upload starts, so the test's own traffic does not
    // add to it. Having no latency does not fail the run; its text is then left empty.
    base::Future<std::optional<std::chrono::microseconds>> sample =
        _tunnelLatencyService.measureMedian(uri.host().toStdString());
    const std::optional<std::chrono::microseconds> latency = co_await sample;
    if (!alive || _isStale(runId)) co_return;
    // Sampling takes time in which the tunnel may have dropped, so the condition from the start of
    // the run is tested again.
    if (!canTest(_network)) throw SpeedTestStateError("VPN disconnected during latency sampling");

    // The budget starts here, so the time spent on latency is not counted; withinRunBudget and the
    // retry loop both measure from about this moment.
    _uploadBudgetStart = _clock.monotonicNow();
    base::Future<SpeedTestResult> attempts = withinRunBudget(_runSpeedTestWithRetry(runId, uri), _clock);
    const SpeedTestResult result = co_await attempts;
    if (!alive || _isStale(runId)) co_return;
    _showSuccess(runId, result, latency);
}

// Tries the upload up to kMaxAttempts times and returns the first result. It stops early when the
// run is stale, the budget is spent or the failure does not qualify for a retry, and then throws
// the last error.
base::Future<SpeedTestResult> ConnectionSpeedTestLogic::_runSpeedTestWithRetry(std::int64_t runId, QUrl uri) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string uriText = speed_test_request::text(uri);
    const std::string run = std::to_string(runId);
    std::exception_ptr lastError;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        if (_isStale(runId) || !_hasRunBudgetRemaining()) break;
        const std::string attemptText = std::to_string(attempt) + "/" + std::to_string(kMaxAttempts);
        speed_test_log::write("SpeedTestLogic: try target runId=" + run + " uri=" + uriText +
                              " attempt=" + attemptText);
        // The service calls these while the controller owns it; each checks that
        // the run is still the current one.
        const auto current = [this, alive, runId] { return alive && !_isStale(runId); };
        // Shared with the callback, which sets it when measuring begins; from then on this
        // attempt's failure is final.
        auto bodyStarted = std::make_shared<bool>(false);
        std::exception_ptr failure;
        try {
            base::Future<SpeedTestResult> upload = _speedTestService.run(
                uri,
                [this, current, run, attempt] {
                    if (!current()) return;
                    setProgress(1);
                    setMeasurementFinished(true);
                    _stopProgressTimer();
                    speed_test_log::write("SpeedTestLogic: measurement finished runId=" + run +
                                          " attempt=" + std::to_string(attempt));
                },
                [this, current, run, attempt, runId, bodyStarted] {
                    if (!current()) return;
                    *bodyStarted = true;
                    _measurementStart = _clock.monotonicNow();
                    setMeasurementStarted(true);
                    setMeasurementFinished(false);
                    setProgress(0);
                    _startProgressTimer(runId);
                    speed_test_log::write("SpeedTestLogic: measurement started runId=" + run +
                                          " attempt=" + std::to_string(attempt));
                },
                [current, run](std::int64_t sentBytes, base::Duration elapsed) {
                    if (!current()) return;
                    speed_test_log::write("SpeedTestLogic: sending finished runId=" + run + " sentBytes=" +
                                          std::to_string(sentBytes) + " elapsedMs=" + std::to_string(elapsed.count()));
                });
            SpeedTestResult result = co_await upload;
            co_return result;
        } catch (...) {
            // C++ forbids co_await inside a handler, so the error is carried out of it and the
            // pause can follow.
            failure = std::current_exception();
        }
        if (!alive) std::rethrow_exception(failure);
        if (_isStale(runId)) throw SpeedTestStateError("Speed test cancelled");
        // A retry needs an attempt left, no measuring begun and a socket error or time-out. A
        // time-out after measuring has started, for instance, is not retried, even on attempt 1.
        const bool shouldRetry =
            attempt < kMaxAttempts && !*bodyStarted &&
            (base::isErrorOf<SocketException>(failure) || base::isErrorOf<base::TimeoutException>(failure));
        speed_test_log::write("SpeedTestLogic: target failed runId=" + run + " uri=" + uriText +
                              " attempt=" + attemptText + " shouldRetry=" + flag(shouldRetry) + errorFields(failure));
        lastError = failure;
        if (!shouldRetry || !_hasRunBudgetRemaining()) break;
        _resetUploadProgressForRetry();
        base::Future<void> pause = base::delay(kRetryPause, _clock);
        co_await pause;
        if (!alive) throw SpeedTestStateError("Speed test cancelled");
    }
    if (lastError) std::rethrow_exception(lastError);
    // Reached when the loop ended before its first attempt, so there is no error to pass on.
    throw base::TimeoutException(kRunBudget, "Speed test timed out");
}

void ConnectionSpeedTestLogic::_showSuccess(std::int64_t runId, const SpeedTestResult& result,
                                            std::optional<std::chrono::microseconds> latency) {
    const std::string speed = twoDecimals(result.mbps);
    speed_test_log::write(
        "SpeedTestLogic: run success runId=" + std::to_string(runId) +
        " receivedBytes=" + std::to_string(result.receivedBytes) + " calculationDurationMs=" +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(result.duration).count()) +
        " mbps=" + speed + " tunnelLatencyMs=" +
        (latency ? std::to_string(std::chrono::floor<std::chrono::milliseconds>(*latency).count()) : "null"));
    // One reading of the clock feeds both the stored time and the displayed text, so the two
    // agree. The log floors the latency while the display rounds it: 1600 us is logged as 1 and
    // shown as 2.
    const base::Clock::WallTime completedAt = _clock.now();
    _rememberSuccessfulResult(SpeedTestRememberedResult{_currentNetworkId(), completedAt, speed,
                                                        _displayLatencyMilliseconds(latency),
                                                        SpeedTestRememberedResult::formatFinishedAt(completedAt)});
    setTexts(_remembered->speedText, _remembered->latencyText, _remembered->finishedAtText, "");
    setProgress(1);
    setMeasurementStarted(true);
    setMeasurementFinished(true);
}

std::string ConnectionSpeedTestLogic::_resolveFailureMessage(std::exception_ptr error) const {
    // A time-out gets its own text once measuring has finished; an earlier one, such as while
    // connecting, gets the general text.
    if (base::isErrorOf<base::TimeoutException>(error) && _measurementFinished) {
        return _texts.translate("speed_test_timeout");
    }
    return _texts.translate("speed_test_failed");
}

// Returns the visible state to idle with an error text. It does not stop the timer or the
// services; in a run that had started, _runSpeedTest does so afterwards.
void ConnectionSpeedTestLogic::_setFailure(const std::string& message) {
    setTexts("", "", "", message);
    setProgress(0);
    setIsTesting(false);
    setMeasurementStarted(false);
    setMeasurementFinished(false);
    _measurementStart.reset();
}

// isTesting stays true and the budget start is kept, so between attempts the countdown returns to
// 10 while the run's overall time keeps going.
void ConnectionSpeedTestLogic::_resetUploadProgressForRetry() {
    _stopProgressTimer();
    _measurementStart.reset();
    setMeasurementStarted(false);
    setMeasurementFinished(false);
    setProgress(0);
}

void ConnectionSpeedTestLogic::_startProgressTimer(std::int64_t runId) {
    _stopProgressTimer();
    _progressTimer = _clock.periodic(kProgressTick, [this, runId] {
        if (_runId != runId || !_isTesting || !_measurementStarted || !_measurementStart) return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(_clock.monotonicNow() - *_measurementStart);
        // 10000 ms matches the factor 10 in remainingSeconds; change them together. At 2500 ms
        // progress is 0.25, and beyond ten seconds it stays at 1.
        setProgress(std::clamp(static_cast<double>(elapsed.count()) / 10000.0, 0.0, 1.0));
    });
}

void ConnectionSpeedTestLogic::_stopProgressTimer() { _progressTimer.cancel(); }

// ---- Stopping ----------------------------------------------------------------------

void ConnectionSpeedTestLogic::cancelSpeedTest() {
    _cancelled = true;
    // The id is raised before the services are cancelled, so that callbacks and coroutines woken
    // by the cancellation already see themselves as stale. The log shows the new id: cancelling
    // run 4 logs 5.
    ++_runId;
    speed_test_log::write("SpeedTestLogic: cancel requested runId=" + std::to_string(_runId));
    _stopProgressTimer();
    _speedTestService.cancel();
    _tunnelLatencyService.cancel();
    setIsTesting(false);
    setMeasurementStarted(false);
    setMeasurementFinished(false);
    _measurementStart.reset();
}

// Beyond cancelling, this drops the remembered result and its texts, since they describe the
// former connection. The stored record is left; it is looked up by network id on the next restore.
void ConnectionSpeedTestLogic::invalidateForConnectionChange() {
    cancelSpeedTest();
    _remembered.reset();
    setTexts("", "", "", "");
    setProgress(0);
}

// ---- The remembered result -----------------------------------------------------------

void ConnectionSpeedTestLogic::_rememberSuccessfulResult(SpeedTestRememberedResult result) {
    _remembered = std::move(result);
    _writeRecord(_remembered->toRecord(), _remembered->networkId);
}

void ConnectionSpeedTestLogic::_writeRecord(std::optional<base::Json> record, std::optional<std::string> networkId) {
    base::Future<void> write = _networkStore.saveSpeedTestCache(std::move(record), std::move(networkId));
    // Nobody waits for it: a failure only reaches the log.
    write.onComplete([](const base::Future<void>& done) {
        try {
            done.result();
        } catch (...) {
            speed_test_log::write("SpeedTestLogic: cache write failed error=" +
                                  LoganErrorSummary::describe(std::current_exception()));
        }
    });
}

void ConnectionSpeedTestLogic::_restoreSuccessfulResultFromStorage() {
    const std::optional<std::string> networkId = _currentNetworkId();
    const std::optional<base::Json> record = _networkStore.speedTestCacheFor(networkId);
    // With no record in the store, a result held in memory stays as it is.
    if (!record) return;
    std::optional<SpeedTestRememberedResult> read = SpeedTestRememberedResult::fromRecord(*record, networkId);
    if (read && read->isRecent(_clock.now())) {
        _remembered = std::move(read);
        return;
    }
    // A record that cannot be read or is too old is overwritten with nothing.
    _writeRecord(std::nullopt, networkId);
}

void ConnectionSpeedTestLogic::_clearSuccessfulResultIfNetworkChanged() {
    if (!_remembered) return;
    const std::string remembered = text_util::trimmed(_remembered->networkId.value_or(""));
    // A result remembered without a network id is kept, as there is nothing to compare. One with
    // an id is dropped when the current id differs or is absent.
    if (!remembered.empty() && std::optional<std::string>(remembered) != _currentNetworkId()) _remembered.reset();
}

bool ConnectionSpeedTestLogic::hasRecentSuccessfulResult() const {
    return _remembered && _remembered->isRecent(_clock.now());
}

// The store is read first, but a recent result in memory is enough when it has none. Success sets
// the same texts, progress and flags as a finished run.
bool ConnectionSpeedTestLogic::restoreRecentSuccessfulResultIfAvailable() {
    _restoreSuccessfulResultFromStorage();
    if (!hasRecentSuccessfulResult()) return false;
    setTexts(_remembered->speedText, _remembered->latencyText, _remembered->finishedAtText, "");
    setProgress(1);
    setIsTesting(false);
    setMeasurementStarted(true);
    setMeasurementFinished(true);
    return true;
}

base::Future<void> ConnectionSpeedTestLogic::handleDialogOpened() {
    // Must come before the restore, which would otherwise accept a recent result remembered for
    // another network.
    _clearSuccessfulResultIfNetworkChanged();
    if (restoreRecentSuccessfulResultIfAvailable()) {
        const auto completedAt = std::chrono::floor<std::chrono::milliseconds>(_remembered->completedAt);
        speed_test_log::write("SpeedTestLogic: reuse cached result completedAt=" +
                              QDateTime::fromMSecsSinceEpoch(completedAt.time_since_epoch().count())
                                  .toLocalTime()
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                  .toStdString() +
                              " speed=" + _remembered->speedText + " finishedAt=" + _remembered->finishedAtText);
        co_return;
    }
    base::Future<void> run = runSpeedTest();
    co_await run;
}

// ---- Observable setters ----------------------------------------------------------------

void ConnectionSpeedTestLogic::setIsTesting(bool value) {
    if (_isTesting == value) return;
    _isTesting = value;
    emit isTestingChanged();
    // The countdown depends on isTesting and on progress, so both setters refresh it.
    notifyRemainingSeconds();
}

void ConnectionSpeedTestLogic::setMeasurementStarted(bool value) {
    if (_measurementStarted == value) return;
    _measurementStarted = value;
    emit measurementStartedChanged();
}

void ConnectionSpeedTestLogic::setMeasurementFinished(bool value) {
    if (_measurementFinished == value) return;
    _measurementFinished = value;
    emit measurementFinishedChanged();
}

void ConnectionSpeedTestLogic::setProgress(double value) {
    if (_progress == value) return;
    _progress = value;
    emit progressChanged();
    notifyRemainingSeconds();
}

// The texts arrive by value, so strings taken from _remembered survive a slot that resets it. Each
// field is stored and announced in turn: a slot on speedTextChanged still sees the previous
// latency text.
void ConnectionSpeedTestLogic::setTexts(std::string speed, std::string latency, std::string finishedAt,
                                        std::string error) {
    const auto assign = [this](std::string& field, std::string value, void (ConnectionSpeedTestLogic::*changed)()) {
        if (field == value) return;
        field = std::move(value);
        emit(this->*changed)();
    };
    assign(_speedText, std::move(speed), &ConnectionSpeedTestLogic::speedTextChanged);
    assign(_latencyText, std::move(latency), &ConnectionSpeedTestLogic::latencyTextChanged);
    assign(_finishedAtText, std::move(finishedAt), &ConnectionSpeedTestLogic::finishedAtTextChanged);
    assign(_errorText, std::move(error), &ConnectionSpeedTestLogic::errorTextChanged);
}

void ConnectionSpeedTestLogic::notifyRemainingSeconds() {
    const int now = remainingSeconds();
    // Progress ticks often, but a signal goes out when the whole second changes: 0.25 and 0.26
    // both show 8, 0.31 shows 7.
    if (now == _shownRemainingSeconds) return;
    _shownRemainingSeconds = now;
    emit remainingSecondsChanged();
}

}  // namespace lumvale
