/*
 * Measures a worker's startup from the main loop with two clocks. The monotonic clock shows how
 * late the loop itself runs, and wall clock stamps are compared with those the worker sends. Call
 * start() first, then observeEntry() and observeReady(), which also stops the sampler; fields()
 * prints what is known so far.
 */
#include "app/awg/p2p/p2p_worker_startup_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace lumvale {
namespace {

constexpr base::Duration kSampleEvery{100};
constexpr std::int64_t kWallClockToleranceMs = 250;

std::string orNull(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "null"; }

std::int64_t ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

std::int64_t P2PWorkerStartupTiming::_wallUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(_clock.now().time_since_epoch()).count();
}

void P2PWorkerStartupTiming::start() {
    // A second call changes nothing, even after stop(), so one object measures one startup.
    if (_started) return;
    _started = true;
    _startMono = _clock.monotonicNow();
    _startWallUs = _wallUs();
    _nextSample = _startMono + kSampleEvery;
    _sampler = _clock.periodic(kSampleEvery, [this] { _sample(); });
}

void P2PWorkerStartupTiming::_sample() {
    if (!_started) return;
    const auto now = _clock.monotonicNow();
    // A tick due at 100 ms that runs at 350 ms gives a lag of 250, and the next is due at 450. A
    // sample taken early by an observer gives a negative value, which max ignores, and leaves the
    // due time alone.
    _rootStartupLagMs = std::max(_rootStartupLagMs, ms(now - _nextSample));
    if (now >= _nextSample) _nextSample = now + kSampleEvery;
    const std::int64_t wallElapsedMs = (_wallUs() - _startWallUs) / 1000;
    if (std::llabs(wallElapsedMs - ms(now - _startMono)) > kWallClockToleranceMs) _discontinuous = true;
}

// A negative interval means the two stamps disagree, so it yields no value and marks the whole
// measurement discontinuous.
std::optional<std::int64_t> P2PWorkerStartupTiming::_interval(std::int64_t fromUs, std::int64_t toUs) {
    if (toUs < fromUs) {
        _discontinuous = true;
        return std::nullopt;
    }
    return (toUs - fromUs) / 1000;
}

void P2PWorkerStartupTiming::observeEntry(std::int64_t sentUs) {
    _sample();
    _entryDelayMs = _interval(_startWallUs, sentUs);
    _entryDeliveryMs = _interval(sentUs, _wallUs());
}

void P2PWorkerStartupTiming::observeReady(std::int64_t sentUs, std::int64_t setupUs) {
    _sample();
    _readyDeliveryMs = _interval(sentUs, _wallUs());
    // A negative setup time leaves the field null. The value is a duration from the worker, so
    // fields() prints it even after a clock jump.
    if (setupUs >= 0) _workerSetupMs = setupUs / 1000;
    stop();
}

void P2PWorkerStartupTiming::stop() {
    if (!_sampler.isActive()) return;
    _sample();
    _sampler.cancel();
}

std::string P2PWorkerStartupTiming::fields() const {
    const bool d = _discontinuous;
    return "rootStartupLagMs=" + std::to_string(_rootStartupLagMs) + " entryDelayMs=" + (d ? "null" : orNull(_entryDelayMs)) +
           " entryDeliveryMs=" + (d ? "null" : orNull(_entryDeliveryMs)) + " workerSetupMs=" + orNull(_workerSetupMs) +
           " readyDeliveryMs=" + (d ? "null" : orNull(_readyDeliveryMs)) +
           " startupWallClock=" + (d ? "discontinuous" : "approximate");
}

}  // namespace lumvale
