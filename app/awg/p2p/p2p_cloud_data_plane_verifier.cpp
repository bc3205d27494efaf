/*
 * Repeats a read of the runtime, a comparison with the fallback command and a short wait, until
 * the comparison holds or the hooks report cancellation or no time left. The expected routes,
 * keepalive, endpoint and key are worked out once, before the loop. Each pass starts a new result,
 * so the final answer describes the last attempt alone. Handshake freshness comes from the runtime
 * text or, if the constructor's flag allows it, from the owner's observation.
 */
#include "app/awg/p2p/p2p_cloud_data_plane_verifier.h"

#include "app/awg/p2p/wireguard_public_key.h"
#include "base/async/combinators.h"

#include <algorithm>

namespace lumvale {
namespace {

using std::chrono::microseconds;

bool allKeysValid(const AwgRuntimeConfiguration& runtime) {
    // The emptiness test is needed because all_of is true for an empty range.
    return !runtime.peers().empty() && std::all_of(runtime.peers().begin(), runtime.peers().end(), [](const auto& p) {
        return normalizeWireGuardPublicKey(p.publicKey).has_value();
    });
}

}  // namespace

P2PCloudDataPlaneVerifier::P2PCloudDataPlaneVerifier(Hooks hooks, bool allowFreshHandshakeWithRuntimeReadback,
                                                     base::Clock& clock)
    : _hooks(std::move(hooks)),
      _allowFreshHandshakeWithRuntimeReadback(allowFreshHandshakeWithRuntimeReadback),
      _clock(clock) {}

base::Future<P2PCloudDataPlaneResult> P2PCloudDataPlaneVerifier::waitUntilReady(const P2PFallbackCommand& command,
                                                                                UtcMillis fallbackTime) {
    // The coroutine is static and takes its hooks and command by value, so it may outlive this
    // object and the caller's command; the clock is held by reference and must outlive the wait.
    return _poll(_hooks, _allowFreshHandshakeWithRuntimeReadback, _clock, command, fallbackTime);
}

base::Future<P2PCloudDataPlaneResult> P2PCloudDataPlaneVerifier::_poll(Hooks hooks, bool allowFreshHandshake,
                                                                       base::Clock& clock, P2PFallbackCommand command,
                                                                       UtcMillis fallbackTime) {
    const auto started = clock.monotonicNow();
    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow() - started).count();
    };
    // What the runtime must hold; a command without a usable cloud peer never matches.
    std::vector<std::string> expectedRoutes;
    std::int64_t keepalive = Peers::defaultKeepalive;
    std::string endpoint;
    std::optional<std::string> cloudKey;
    try {
        const Peers& cloud = command.cloudPeer();
        expectedRoutes = command.cloudRoutes();
        keepalive = cloud.persistentkeepalive.value_or(Peers::defaultKeepalive);
        endpoint = cloud.endPoint.value_or("");
        cloudKey = command.cloudPublicKeyHex();
    } catch (...) {
        // An absent key keeps runtimeMatches false, so such a command polls until the deadline or
        // cancellation instead of throwing.
        cloudKey.reset();
    }
    P2PCloudDataPlaneResult result;
    while (hooks.remaining() > microseconds::zero() && !hooks.isCancelled()) {
        result = P2PCloudDataPlaneResult{};
        // Sampled before the read, so a handshake reported while the read is running counts only
        // in a later pass.
        const auto handshake = hooks.lastCloudHandshake ? hooks.lastCloudHandshake() : std::nullopt;
        const bool observed = handshake && *handshake > fallbackTime;
        std::optional<std::string> text;
        try {
            text = co_await hooks.readRuntime();
        } catch (...) {
            text.reset();
        }
        // Time or permission may have run out during the read; its text is then dropped and the
        // result stays blank.
        if (hooks.isCancelled() || hooks.remaining() < microseconds(1)) break;
        result.readbackAvailable = text.has_value();
        if (text) {
            const AwgRuntimeConfiguration runtime = AwgRuntimeConfiguration::parse(*text);
            result.peerCount = static_cast<std::int64_t>(runtime.peers().size());
            result.keysValid = allKeysValid(runtime);
            result.runtimeMatches =
                cloudKey && runtime.matchesCloudFallback(expectedRoutes, *cloudKey, endpoint, keepalive);
            if (result.runtimeMatches) {
                const auto& lastHandshake = runtime.peers().front().lastHandshake;
                // Strictly newer: a handshake at the very millisecond of the fallback could still
                // belong to the time before it.
                result.freshHandshake =
                    (lastHandshake && *lastHandshake > fallbackTime) || (allowFreshHandshake && observed);
                // Leaving here keeps runtimeMatches true while ready stays false.
                if (hooks.isCancelled() || hooks.remaining() <= microseconds::zero()) break;
                result.ready = true;
                result.elapsedMs = elapsedMs();
                co_return result;
            }
        }
        if (hooks.isCancelled() || hooks.remaining() < microseconds(1)) break;
        const auto wait = std::min<microseconds>(hooks.remaining(), kPollInterval);
        // The wait never exceeds the time left by more than the rounding: 100 ms left waits 100
        // ms, not 250. Rounding up turns 400 µs into 1 ms, where truncation would give a zero
        // wait.
        co_await base::delay(std::chrono::ceil<base::Duration>(wait), clock);
    }
    result.ready = false;
    result.elapsedMs = elapsedMs();
    result.cancelled = hooks.isCancelled();
    co_return result;
}

}  // namespace lumvale
