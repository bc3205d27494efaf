#pragma once
// The log state of one verification of the cloud data plane: what the last
// readback of the engine showed, compared with the fallback command, as one
// compact line of key=value pairs handed to a log sink.
//
// UI thread only. Every call after finish is ignored; an unchanged line is
// repeated at most once per 5 s (durations alone never make a line new).
// Not guaranteed: that the owner's sink writes anything.
#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/p2p/p2p_cloud_fallback.h"
#include "base/async/clock.h"
#include "base/insertion_ordered_map.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale {

// Key=value pairs in the order they are logged.
using CloudVerificationDetails = std::vector<std::pair<std::string, std::string>>;

class CloudVerificationDiagnostics {
public:
    using Sink = std::function<void(const std::string& line)>;
    using HandshakeSource = std::function<std::optional<UtcMillis>()>;

    // The stopwatch starts here; the first line is never held back.
    CloudVerificationDiagnostics(P2PFallbackCommand command, Sink log, HandshakeSource lastCloudHandshake,
                                 UtcMillis fallbackTime, base::Clock& clock);

    void beginRead();
    // `text`: the engine's UAPI get text, none when the read gave nothing.
    void observeRead(std::optional<std::string_view> text, bool readbackAvailable, bool emitObservation = true);
    void readFailed(std::exception_ptr error);
    // Logs the final line once; the owner's reasons are "ready", "failed",
    // "deadline" and "cancelled".
    void finish(const std::string& completionReason);
    // The details followed by the summary keys.
    CloudVerificationDetails snapshot() const;
    void logDetails(bool force = false);

    bool finished() const { return _finished; }
    bool runtimeMatches() const { return _runtimeMatches; }
    bool runtimeReadbackAvailable() const { return _runtimeReadbackAvailable; }
    bool freshHandshake() const { return _freshHandshake; }
    std::int64_t backendPeerCount() const { return _backendPeerCount; }

    // The short code of an error, as every diagnostic line writes it (see
    // cloud_verification_error_code.h).
    static std::string errorCode(std::exception_ptr error);

private:
    std::int64_t _elapsedMs() const;
    void _set(const std::string& key, std::string value);
    void _compare(std::string_view text, bool readbackAvailable);

    P2PFallbackCommand _command;
    Sink _log;
    HandshakeSource _lastCloudHandshake;
    UtcMillis _fallbackTime;
    base::Clock& _clock;
    base::Clock::MonotonicTime _started;
    base::InsertionOrderedMap<std::string, std::string> _details;
    std::string _lastFingerprint;
    std::int64_t _lastEmissionMs;
    bool _finished = false;
    bool _runtimeMatches = false;
    bool _runtimeReadbackAvailable = false;
    bool _freshHandshake = false;
    std::int64_t _backendPeerCount = 0;
    std::int64_t _readStartMs = 0;
    std::int64_t _consecutiveProbeSuccesses = 0;
};

}  // namespace lumvale
