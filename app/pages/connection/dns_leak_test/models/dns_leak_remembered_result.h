#pragma once
// A DNS-leak result with a verdict as the test remembers it for one cache scope
// (the network and the tunnel's state it was measured in), and the stored record
// that keeps it across restarts for an hour.
#include "app/pages/connection/dns_leak_test/models/dns_leak_models.h"
#include "base/async/clock.h"
#include "base/json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

struct DnsLeakRememberedResult {
    static constexpr int kSchemaVersion = 2;
    static constexpr std::chrono::milliseconds kLifetime{3'600'000};

    std::string cacheScope;
    base::Clock::WallTime completedAt;
    std::vector<DnsLeakIpInfo> resolvers;
    std::string finishedAtText;
    DnsLeakVerdict verdict = DnsLeakVerdict::unknown;
    std::int64_t probeCount = 0;
    std::int64_t matchedProbeCount = 0;

    // A verdict of safe or leaked over at least one probe and one resolver,
    // completed at most an hour before `now` (a completion in the future passes).
    bool isRecent(base::Clock::WallTime now) const;

    // The stored record: "schemaVersion", "networkId", "cacheScope", "vpnState",
    // "completedAtMillisecondsSinceEpoch", "finishedAtText", "verdict",
    // "probeCount", "matchedProbeCount", "resolvers", in this order.
    base::Json toRecord(const std::optional<std::string>& networkId, const std::string& vpnState) const;
    // The record's result under `cacheScope` when it is valid and recent at `now`,
    // else none. The record's own network, scope and state are not consulted.
    static std::optional<DnsLeakRememberedResult> fromRecord(const base::Json& record, const std::string& cacheScope,
                                                             base::Clock::WallTime now);

    // Local time as "yyyy-MM-dd HH:mm".
    static std::string formatFinishedAt(base::Clock::WallTime time);
};

}  // namespace lumvale
