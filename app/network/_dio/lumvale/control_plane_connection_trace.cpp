/*
 * Writes timed log lines for a sampled connection race. A trace comes from sampled(), which may
 * return null, then takes stage and event calls until close() silences it. The id counter and the
 * time of the last sample are shared by the whole process, while stage and start time belong to
 * the trace.
 */
#include "app/network/_dio/lumvale/control_plane_connection_trace.h"

#include "app/network/_dio/lumvale/cloud_verification_error_code.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/utils/logan/logan.h"

#include <chrono>

namespace lumvale {

namespace {

// Raised before use, so the first id is 1; resetting the sampling leaves it alone and ids do not
// repeat.
std::int64_t traceCounter = 0;
std::optional<base::Clock::MonotonicTime> lastTraceMadeAt;

}  // namespace

std::shared_ptr<ControlPlaneConnectionTrace> ControlPlaneConnectionTrace::sampled() {
    const base::Clock::MonotonicTime now = base::clock().monotonicNow();
    // At 29,999 ms after the last sampled trace the result is null; at 30,000 ms a new one is
    // made.
    if (lastTraceMadeAt && now - *lastTraceMadeAt < kSamplingInterval) return nullptr;
    lastTraceMadeAt = now;
    return std::make_shared<ControlPlaneConnectionTrace>();
}

void ControlPlaneConnectionTrace::_resetSampling() { lastTraceMadeAt.reset(); }

ControlPlaneConnectionTrace::ControlPlaneConnectionTrace()
    : _id(++traceCounter), _madeAt(base::clock().monotonicNow()) {
    // The trace lives as long as its race, which closes it (and so this timer).
    _pendingTimer = base::clock().oneShot(kPendingAfter, [this] { event("pending"); });
}

// The stage is stored first, so the "begin" line and later events carry the new name.
void ControlPlaneConnectionTrace::stage(std::string_view stage) {
    _stage = stage;
    event("begin");
}

void ControlPlaneConnectionTrace::event(std::string_view outcome, std::exception_ptr error,
                                        const std::optional<std::string>& ip, std::optional<bool> cached) {
    if (_closed) return;
    try {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(base::clock().monotonicNow() - _madeAt).count();
        // A fresh trace whose timer fires on time reads "id=1 stage=domainConnect outcome=pending
        // elapsedMs=3000 error=none".
        std::string line = "Control plane socket id=" + std::to_string(_id) + " stage=" + _stage +
                           " outcome=" + std::string(outcome) + " elapsedMs=" + std::to_string(elapsed) +
                           " error=" + (error ? cloudVerificationErrorCode(error) : "none") + " ";
        // The address is written only as a hash.
        if (ip) line += "remoteHash=" + p2pDiagnosticHash(*ip) + " ";
        line += " ";
        if (cached) line += std::string("inCachedBypassSet=") + (*cached ? "true" : "false");
        Logan::code(line, true);
    } catch (...) {
        // A trace line is diagnostics only: it never disturbs the race.
    }
}

void ControlPlaneConnectionTrace::close() {
    // The flag drops later events, and cancelling the timer keeps its callback from using a trace
    // that is gone.
    _closed = true;
    _pendingTimer.cancel();
}

}  // namespace lumvale
