#pragma once
// Polls the engine's runtime configuration until it holds exactly the cloud
// fallback peer, or the owner's deadline or cancellation ends the wait.
// Freshness of the cloud handshake is reported, not required: the owner
// decides what a missing fresh handshake means.
//
// UI thread only. Never fails: read errors count as no readback, and the
// deadline or cancellation give an incomplete answer. Reads never overlap.
// The answer does not outlive a read that was still running at the end.
#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/p2p/cloud_verification_diagnostics.h"
#include "app/awg/p2p/p2p_cloud_fallback.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

struct P2PCloudDataPlaneResult {
    bool ready = false;           // the runtime holds exactly the cloud fallback peer
    bool runtimeMatches = false;  // the last readback matched the fallback
    bool freshHandshake = false;  // a cloud handshake newer than the fallback is known
    bool probeSucceeded = false;  // no data-plane probe runs: always false
    std::int64_t peerCount = 0;   // peers in the last readback
    bool readbackAvailable = false;
    bool keysValid = false;  // at least one peer, and every key valid
    std::int64_t elapsedMs = 0;
    bool cancelled = false;
    CloudVerificationDetails details;  // empty from the verifier; the owner fills it
};

class P2PCloudDataPlaneVerifier {
public:
    struct Hooks {
        // The engine's UAPI get text, or none.
        std::function<base::Future<std::optional<std::string>>()> readRuntime;
        std::function<bool()> isCancelled;
        std::function<std::optional<UtcMillis>()> lastCloudHandshake;
        // The owner's deadline minus the time spent.
        std::function<std::chrono::microseconds()> remaining;
    };
    static constexpr base::Duration kPollInterval{250};

    P2PCloudDataPlaneVerifier(Hooks hooks, bool allowFreshHandshakeWithRuntimeReadback, base::Clock& clock);

    base::Future<P2PCloudDataPlaneResult> waitUntilReady(const P2PFallbackCommand& command, UtcMillis fallbackTime);

private:
    static base::Future<P2PCloudDataPlaneResult> _poll(Hooks hooks, bool allowFreshHandshake, base::Clock& clock,
                                                       P2PFallbackCommand command, UtcMillis fallbackTime);

    Hooks _hooks;
    bool _allowFreshHandshakeWithRuntimeReadback;
    base::Clock& _clock;
};

}  // namespace lumvale
