/*
 * Runs a cloud data plane verifier against the engine's readback under one time limit and turns
 * its outcome into a single result. waitForVerifiedCloudDataPlane creates a shared WaitState and
 * hands the verifier hooks into it; the verifier calls readStep, which reads the runtime text,
 * checks it with validRuntimePeers and reports to the diagnostics. The finished flag in WaitState
 * is the link back: once an answer exists, a late read sees it and leaves the state alone. The
 * diagnostics are finished with a reason before their snapshot goes into a verifier's or timed-out
 * result.
 */
#include "app/awg/core/cloud_data_plane_wait.h"

#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/engine_readback.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <algorithm>
#include <memory>
#include <set>

namespace lumvale {
namespace {

constexpr base::Duration kReadLimit{2000};

// What one wait shares with the reads and the verifier it started, which may outlive it.
struct WaitState {
    // The parameter wait is moved from first, so diagnostics is built from this->wait. Members
    // initialise in declaration order, which means wait has to stay declared above diagnostics.
    WaitState(P2PFallbackCommand fallback, UtcMillis fallbackTime, base::Duration limit, CloudDataPlaneWait wait,
              base::Clock& clock)
        : wait(std::move(wait)),
          clock(clock),
          startedAt(clock.monotonicNow()),
          limit(limit),
          diagnostics(std::move(fallback), this->wait.log, this->wait.observedHandshake, fallbackTime, clock) {}

    // Goes negative once the limit has passed; overLimit treats exactly zero as over as well.
    std::chrono::microseconds remaining() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(limit - (clock.monotonicNow() - startedAt));
    }
    bool overLimit() const { return remaining() <= std::chrono::microseconds::zero(); }
    std::int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow() - startedAt).count();
    }
    bool done() const { return finished || wait.cancelled() || overLimit(); }

    CloudDataPlaneWait wait;
    base::Clock& clock;
    base::Clock::MonotonicTime startedAt;
    base::Duration limit;
    CloudVerificationDiagnostics diagnostics;
    // Set once the answer is settled. Reads still in flight check it through done(), and the
    // verifier through its isCancelled hook.
    bool finished = false;
    // Describes the latest read only and ends up as keysValid in a failed result.
    bool lastReadValid = false;
};

// Builds the negative answer from what the diagnostics have gathered so far. The snapshot is taken
// here, so a finish reason has to be set before this call to appear in it.
P2PCloudDataPlaneResult failedResult(const WaitState& state) {
    return P2PCloudDataPlaneResult{
        .ready = false,
        .runtimeMatches = state.diagnostics.runtimeMatches(),
        .freshHandshake = state.diagnostics.freshHandshake(),
        .probeSucceeded = false,
        .peerCount = state.diagnostics.backendPeerCount(),
        .readbackAvailable = state.diagnostics.runtimeReadbackAvailable(),
        .keysValid = state.lastReadValid,
        .elapsedMs = state.elapsedMs(),
        .cancelled = state.wait.cancelled(),
        .details = state.diagnostics.snapshot(),
    };
}

base::Future<std::optional<std::string>> readStep(std::shared_ptr<WaitState> state) {
    if (state->done()) co_return std::nullopt;
    // Reset before reading, so a read that throws or times out cannot leave the previous read's
    // verdict standing.
    state->lastReadValid = false;
    state->diagnostics.beginRead();
    // With a limit of 5 s and 4.2 s used, the read gets 800 ms instead of the full 2 s.
    const base::Duration readLimit =
        std::min(kReadLimit, std::chrono::duration_cast<base::Duration>(state->remaining()));
    std::optional<std::string> text;
    try {
        text = co_await base::timeout(state->wait.readback(), readLimit, state->clock);
    } catch (...) {
        // A failure is recorded only while the answer is open, but it is rethrown to the verifier
        // in both cases.
        if (!state->finished) state->diagnostics.readFailed(std::current_exception());
        throw;
    }
    // A read that outlived the answer changes nothing.
    if (state->done()) co_return std::nullopt;
    state->lastReadValid = validRuntimePeers(text).has_value();
    // Unusable text is still reported to the diagnostics, although the verifier then receives
    // none.
    state->diagnostics.observeRead(text ? std::optional<std::string_view>(*text) : std::nullopt, state->lastReadValid);
    if (!state->lastReadValid) co_return std::nullopt;
    co_return text;
}

// Keeps the verifier alive until its own wait ends, after an abandoned wait too.
base::Future<P2PCloudDataPlaneResult> runVerifier(std::shared_ptr<P2PCloudDataPlaneVerifier> verifier,
                                                  P2PFallbackCommand fallback, UtcMillis fallbackTime) {
    co_return co_await verifier->waitUntilReady(fallback, fallbackTime);
}

}  // namespace

std::optional<std::vector<AwgRuntimePeerSnapshot>> validRuntimePeers(const std::optional<std::string>& text) {
    if (!text || text_util::isBlank(*text) || runtimeErrorCode(*text)) return std::nullopt;
    const std::vector<EngineReadbackLine> lines = engineReadbackLines(*text);
    // Counted separately from the parser to notice keys it did not turn into peers: three key
    // lines but two parsed peers make the whole text unusable.
    const auto keyLines = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const EngineReadbackLine& line) { return line.key == "public_key"; }));
    const AwgRuntimeConfiguration runtime = AwgRuntimeConfiguration::parse(*text);
    const std::vector<AwgRuntimePeerSnapshot>& peers = runtime.peers();
    if (peers.empty() || keyLines != peers.size()) return std::nullopt;
    std::set<std::string> keys;
    for (const AwgRuntimePeerSnapshot& peer : peers) {
        // Compared in normalised form, so two spellings of one key count as a repeat.
        const std::optional<std::string> key = normalizeWireGuardPublicKey(peer.publicKey);
        if (!key || !keys.insert(*key).second) return std::nullopt;
    }
    // The keys are returned as read, not normalised, so callers must normalise them before
    // comparing.
    return peers;
}

base::Future<P2PCloudDataPlaneResult> waitForVerifiedCloudDataPlane(P2PFallbackCommand fallback, UtcMillis fallbackTime,
                                                                    base::Duration limit, CloudDataPlaneWait wait,
                                                                    base::Clock& clock) {
    auto state = std::make_shared<WaitState>(fallback, fallbackTime, limit, std::move(wait), clock);
    if (state->wait.cancelled() || state->overLimit()) co_return failedResult(*state);

    // The hooks own the state, but the state does not own the verifier, so there is no ownership
    // cycle. An abandoned verifier keeps the state alive until it ends.
    auto verifier = std::make_shared<P2PCloudDataPlaneVerifier>(
        P2PCloudDataPlaneVerifier::Hooks{
            .readRuntime = [state] { return readStep(state); },
            .isCancelled = [state] { return state->finished || state->wait.cancelled(); },
            .lastCloudHandshake = state->wait.observedHandshake,
            .remaining = [state] { return state->remaining(); },
        },
        state->wait.allowFreshHandshakeWithRuntimeReadback, clock);
    P2PCloudDataPlaneResult result;
    try {
        result = co_await base::timeout(runVerifier(verifier, fallback, fallbackTime),
                                        std::chrono::duration_cast<base::Duration>(state->remaining()), clock);
    } catch (const base::TimeoutException&) {
        // Cancellation is named ahead of the deadline when both hold.
        state->diagnostics.finish(state->wait.cancelled() ? "cancelled" : "deadline");
        P2PCloudDataPlaneResult failed = failedResult(*state);
        // The abandoned verifier may still have a read in flight; from here on that read no longer
        // touches the diagnostics.
        state->finished = true;
        co_return failed;
    } catch (...) {
        state->finished = true;
        throw;
    }
    const bool cancelled = state->wait.cancelled();
    // Cancellation and the deadline outrank the verifier's own verdict: a ready result that
    // arrives after the limit is reported as "deadline".
    const char* reason = cancelled ? "cancelled"
                         : (state->finished || state->overLimit()) ? "deadline"
                         : result.ready ? "ready"
                                        : "failed";
    state->diagnostics.finish(reason);
    // The verifier's result, ready or not, is passed on only within the limit and without
    // cancellation; its details are replaced by this wait's diagnostics. Otherwise failedResult
    // takes its place.
    if (!state->finished && !cancelled && !state->overLimit()) {
        state->finished = true;
        result.details = state->diagnostics.snapshot();
        co_return result;
    }
    P2PCloudDataPlaneResult failed = failedResult(*state);
    state->finished = true;
    co_return failed;
}

}  // namespace lumvale
