#pragma once
// Waits until the tunnel engine provably holds the expected cloud-only
// configuration: the engine's runtime configuration is read back at most
// every 250 ms (each read limited to 2 s, or to what is left of the limit),
// only usable readbacks count, and every read is reported to the
// verification's diagnostics.
//
// UI thread only. One stopwatch bounds the whole wait; a time-out abandons
// the wait, not a read in flight, and a read that completes after the answer
// changes neither the answer nor the diagnostics. It makes no connection
// probe: the verification is by configuration only.
#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/p2p/p2p_cloud_data_plane_verifier.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// The peers of a usable runtime readback: none for an absent or blank text, an
// engine error (runtimeErrorCode), no peer, a key that does not normalise or
// repeats, or a count of "public_key=" lines that differs from the peers read.
std::optional<std::vector<AwgRuntimePeerSnapshot>> validRuntimePeers(const std::optional<std::string>& text);

struct CloudDataPlaneWait {
    std::function<bool()> cancelled;
    std::function<base::Future<std::optional<std::string>>()> readback;
    std::function<std::optional<UtcMillis>()> observedHandshake;
    std::function<void(const std::string&)> log;
    bool allowFreshHandshakeWithRuntimeReadback = false;
};

base::Future<P2PCloudDataPlaneResult> waitForVerifiedCloudDataPlane(P2PFallbackCommand fallback, UtcMillis fallbackTime,
                                                                    base::Duration limit, CloudDataPlaneWait wait,
                                                                    base::Clock& clock);

}  // namespace lumvale
