#pragma once
// The engine's runtime information as the tunnel runtime returns it: the
// parsed UAPI get text (peers with endpoint, routes, keep-alive and handshake)
// and the snapshot of handshake time and byte counters. Plain values; the
// parsers never fail (what they cannot read counts as absent or zero).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

// A UTC time with millisecond resolution.
using UtcMillis = std::chrono::sys_time<std::chrono::milliseconds>;

struct AwgRuntimePeerSnapshot {
    std::string publicKey;                 // as written in the text
    std::string endpoint;                  // empty when none was given
    std::vector<std::string> allowedIps;   // distinct, sorted
    std::int64_t persistentKeepalive = 0;  // 0 when absent or not a number
    std::optional<UtcMillis> lastHandshake;

    friend bool operator==(const AwgRuntimePeerSnapshot&, const AwgRuntimePeerSnapshot&) = default;
};

class AwgRuntimeConfiguration {
public:
    static AwgRuntimeConfiguration parse(std::string_view text);

    const std::vector<AwgRuntimePeerSnapshot>& peers() const { return _peers; }

    // True only for exactly one peer whose key, endpoint, keep-alive and routes
    // equal the expected ones (keys and endpoints compared in canonical form;
    // the expected routes made distinct and sorted).
    bool matchesCloudFallback(const std::vector<std::string>& allowedIps, std::string_view publicKey,
                              std::string_view endpoint, std::int64_t persistentKeepalive) const;

private:
    std::vector<AwgRuntimePeerSnapshot> _peers;
};

struct AwgRuntimeSnapshot {
    std::optional<UtcMillis> latestHandshake;  // the newest of all peers
    std::int64_t rxBytes = 0;                  // sums of the positive values
    std::int64_t txBytes = 0;

    static AwgRuntimeSnapshot parse(std::string_view text);

    // "AwgRuntimeSnapshot(latestHandshake: <time or null>, rxBytes: <n>, txBytes: <n>)".
    std::string toString() const;

    friend bool operator==(const AwgRuntimeSnapshot&, const AwgRuntimeSnapshot&) = default;
};

}  // namespace lumvale
