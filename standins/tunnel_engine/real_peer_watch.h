#pragma once
// The peer events of a real WireGuard engine, read from its UAPI get texts
// as they follow one another: each new handshake of a peer (its last
// handshake time moved) is a local handshake success; a peer that completed a
// handshake and then is heard from no more (neither a handshake nor a
// received byte) is failing like WireGuard's own timers say: it retries its
// handshake once it has been silent for the keepalive timeout and one rekey
// timeout, and each rekey timeout after that without an answer is one more
// failed try. Peers that leave the text are forgotten.
//
// Not thread-safe: its owner guards it. It reads no clock: the owner gives
// the time of each text.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumvale::standin {

struct RealPeerEvent {
    static constexpr std::int64_t kHandshakeSuccess = 4;
    static constexpr std::int64_t kHandshakeFailure = 5;

    std::string publicKeyHex;
    std::string endpoint;  // as the engine has it ("" when it has none)
    std::int64_t state = kHandshakeSuccess;
    std::optional<std::int64_t> tries;  // failures only
    std::int64_t handshakeGeneration = 0;  // the engine's handshakes so far, over all peers
};

class RealPeerWatch {
public:
    using Clock = std::chrono::steady_clock;
    // WireGuard's KEEPALIVE_TIMEOUT + REKEY_TIMEOUT: a peer silent this long
    // after it was last heard from gets a new handshake attempt.
    static constexpr std::chrono::seconds kSilenceBeforeRetry{15};
    // REKEY_TIMEOUT: how long one attempt waits for its answer.
    static constexpr std::chrono::seconds kRetryInterval{5};

    // The events `getText`, read at `now`, shows since the last one.
    std::vector<RealPeerEvent> observe(const std::string& getText, Clock::time_point now);

private:
    struct Peer {
        std::int64_t handshakeSec = 0;
        std::int64_t handshakeNsec = 0;
        std::int64_t rxBytes = 0;
        Clock::time_point heardAt;
        std::int64_t tries = 0;
        std::int64_t generation = 0;
    };

    std::map<std::string, Peer> _peers;  // by key (hex)
    std::int64_t _handshakes = 0;
};

}  // namespace lumvale::standin
