/*
 * Reads the engine's key and value lines in two ways. One groups them into peers, each opened by a
 * public_key line, and can compare a lone peer with an expected cloud setup; the other ignores
 * peer borders and gathers the newest handshake and the traffic totals. Both pass handshake times
 * through the same conversion, so zero seconds means no handshake in either result.
 */
#include "app/awg/p2p/awg_runtime_configuration.h"

#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/engine_readback.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <set>

namespace lumvale {
namespace {

std::int64_t integerOrZero(std::string_view value) { return text_util::parseDecimalInt64(value).value_or(0); }

// The handshake at seconds and nanoseconds after the epoch; none for seconds
// of 0 or less, or for a time that milliseconds cannot hold.
std::optional<UtcMillis> handshakeTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // Keeps seconds * 1000 from overflowing and leaves 1807 milliseconds to spare. The nanoseconds
    // can amount to more than that, hence the checked addition below.
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000 - 1;
    if (seconds <= 0 || seconds > kMaxSeconds) return std::nullopt;
    std::int64_t millis = nanoseconds / 1'000'000;
    // Division truncates toward zero: -1 ns gives 0 and is lowered to -1 ms, while -1000000 ns is
    // exactly -1 ms and stays.
    if (nanoseconds < 0 && nanoseconds % 1'000'000 != 0) --millis;  // rounded down
    std::int64_t total = 0;
    if (__builtin_add_overflow(seconds * 1000, millis, &total)) return std::nullopt;
    return UtcMillis(std::chrono::milliseconds(total));
}

std::int64_t saturatingAdd(std::int64_t sum, std::int64_t value) {
    // Compares before adding, because signed overflow is undefined. The value must not be
    // negative, or the subtraction itself would overflow; the callers pass positive counts only.
    if (sum > std::numeric_limits<std::int64_t>::max() - value) return std::numeric_limits<std::int64_t>::max();
    return sum + value;
}

std::vector<std::string> distinctSorted(const std::vector<std::string>& values) {
    const std::set<std::string> set(values.begin(), values.end());
    return {set.begin(), set.end()};
}

}  // namespace

AwgRuntimeConfiguration AwgRuntimeConfiguration::parse(std::string_view text) {
    AwgRuntimeConfiguration configuration;
    std::optional<AwgRuntimePeerSnapshot> peer;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    const auto endPeer = [&] {
        // Does nothing before the first public_key line, and drops a peer whose key was empty
        // along with its settings.
        if (!peer || peer->publicKey.empty()) return;
        peer->allowedIps = distinctSorted(peer->allowedIps);
        // Seconds and nanoseconds come on separate lines, so the time is made only when the peer
        // is complete.
        peer->lastHandshake = handshakeTime(seconds, nanoseconds);
        configuration._peers.push_back(std::move(*peer));
    };
    for (const EngineReadbackLine& line : engineReadbackLines(text)) {
        if (line.key == "public_key") {
            endPeer();
            peer = AwgRuntimePeerSnapshot{};
            peer->publicKey = line.value;
            // Without the reset, a peer with no handshake lines would inherit the previous peer's
            // time.
            seconds = 0;
            nanoseconds = 0;
            continue;
        }
        if (!peer) continue;
        if (line.key == "endpoint") {
            peer->endpoint = line.value;
        } else if (line.key == "allowed_ip") {
            if (!line.value.empty()) peer->allowedIps.push_back(line.value);
        } else if (line.key == "persistent_keepalive_interval") {
            peer->persistentKeepalive = integerOrZero(line.value);
        } else if (line.key == "last_handshake_time_sec") {
            seconds = integerOrZero(line.value);
        } else if (line.key == "last_handshake_time_nsec") {
            nanoseconds = integerOrZero(line.value);
        }
    }
    // No further public_key line follows the last peer, so it is closed here.
    endPeer();
    return configuration;
}

bool AwgRuntimeConfiguration::matchesCloudFallback(const std::vector<std::string>& allowedIps,
                                                   std::string_view publicKey, std::string_view endpoint,
                                                   std::int64_t persistentKeepalive) const {
    if (_peers.size() != 1) return false;
    const AwgRuntimePeerSnapshot& peer = _peers.front();
    const auto expectedKey = normalizeWireGuardPublicKey(publicKey);
    // An unusable expected key is refused first, or it would equal an equally unusable key of the
    // peer.
    if (!expectedKey || normalizeWireGuardPublicKey(peer.publicKey) != expectedKey) return false;
    const auto expectedEndpoint = normalizeP2PEndpoint(endpoint);
    if (!expectedEndpoint || normalizeP2PEndpoint(peer.endpoint) != expectedEndpoint) return false;
    if (peer.persistentKeepalive != persistentKeepalive) return false;
    // The peer's routes were sorted by parse, so order and repeats in the expected list do not
    // matter, but each route must match as text.
    return distinctSorted(allowedIps) == peer.allowedIps;
}

AwgRuntimeSnapshot AwgRuntimeSnapshot::parse(std::string_view text) {
    AwgRuntimeSnapshot snapshot;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    const auto record = [&] {
        const auto time = handshakeTime(seconds, nanoseconds);
        if (time && (!snapshot.latestHandshake || *time > *snapshot.latestHandshake)) snapshot.latestHandshake = time;
    };
    for (const EngineReadbackLine& line : engineReadbackLines(text)) {
        const auto value = text_util::parseDecimalInt64(line.value);
        if (!value) continue;
        if (line.key == "last_handshake_time_sec") {
            // Closes the previous pair in case it had no nanoseconds line: when seconds 100 is
            // followed by seconds 50, the 100 is kept as the latest.
            record();
            seconds = *value;
            nanoseconds = 0;
        } else if (line.key == "last_handshake_time_nsec") {
            nanoseconds = *value;
            record();
        } else if (line.key == "rx_bytes" && *value > 0) {
            snapshot.rxBytes = saturatingAdd(snapshot.rxBytes, *value);
        } else if (line.key == "tx_bytes" && *value > 0) {
            snapshot.txBytes = saturatingAdd(snapshot.txBytes, *value);
        }
    }
    // Covers a last seconds line with no nanoseconds after it; recording a pair twice changes
    // nothing.
    record();
    return snapshot;
}

std::string AwgRuntimeSnapshot::toString() const {
    std::string time = "null";
    if (latestHandshake) {
        const auto millis = latestHandshake->time_since_epoch().count();
        // Rounds down for times before the epoch: -1 ms becomes second -1 with fraction 999,
        // printed as 1969-12-31 23:59:59.999Z.
        const std::time_t seconds = static_cast<std::time_t>(millis / 1000 - (millis % 1000 < 0 ? 1 : 0));
        const int fraction = static_cast<int>((millis % 1000 + 1000) % 1000);
        std::tm parts{};
        gmtime_r(&seconds, &parts);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
        time = buffer;
    }
    return "AwgRuntimeSnapshot(latestHandshake: " + time + ", rxBytes: " + std::to_string(rxBytes) +
           ", txBytes: " + std::to_string(txBytes) + ")";
}

}  // namespace lumvale
