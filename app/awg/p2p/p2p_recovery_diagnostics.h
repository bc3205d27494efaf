#pragma once
// Recovery counters of the process and of the current tunnel session, which
// the tunnel runtime writes into its log lines; the log summary reads them
// back by name, so the names and their order are fixed.
//
// UI thread only. Each id counts at most once as an attempt, once as an
// outcome and once as a controlled rebuild; ids are remembered for the life of
// the process. Nothing is persisted.
#include "app/awg/p2p/p2p_recovery.h"
#include "base/async/clock.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace lumvale {

// Counts of one window (the process, or one tunnel session).
struct P2PRecoveryCounts {
    // Indexed by AwgRecoverySource.
    using BySource = std::array<std::int64_t, 3>;

    std::int64_t fallbackAttemptCount = 0;
    std::int64_t fallbackSuccessCount = 0;
    std::int64_t fallbackFailureCount = 0;
    std::int64_t controlledRebuildCount = 0;
    BySource recoveryAttemptCount{};
    BySource recoverySuccessCount{};
    BySource recoveryFailureCount{};

    friend bool operator==(const P2PRecoveryCounts&, const P2PRecoveryCounts&) = default;
};

struct P2PRecoveryDiagnosticsSnapshot {
    std::string appRunId;
    std::string vpnSessionHash;
    P2PRecoveryCounts app;  // its fallbackAttemptCount is the number of accepted ids
    P2PRecoveryCounts session;

    static std::int64_t of(const P2PRecoveryCounts::BySource& counts, AwgRecoverySource source);
    // The 28 values as "name=value" joined by single spaces.
    std::string toLogFields() const;

    friend bool operator==(const P2PRecoveryDiagnosticsSnapshot&, const P2PRecoveryDiagnosticsSnapshot&) = default;
};

class P2PRecoveryDiagnostics {
public:
    // The run id is "app-" + the construction time in UTC microseconds.
    explicit P2PRecoveryDiagnostics(base::Clock& clock);

    // Opens a new session window at each tunnel start or adoption.
    P2PRecoveryDiagnosticsSnapshot beginVpnSession();
    // False for an id accepted before.
    bool acceptRecovery(const std::string& recoveryId, AwgRecoverySource source);
    // False for an id never accepted or already decided.
    bool recordOutcome(const std::string& recoveryId, bool success);
    // False for an id never accepted or already recorded.
    bool recordControlledRebuild(const std::string& recoveryId);
    P2PRecoveryDiagnosticsSnapshot snapshot() const;

private:
    std::string _appRunId;
    std::int64_t _vpnSessionCounter = 0;
    std::string _vpnSessionHash = "none";
    std::map<std::string, AwgRecoverySource> _accepted;
    std::set<std::string> _decided;
    std::set<std::string> _rebuilt;
    P2PRecoveryCounts _app;
    P2PRecoveryCounts _session;
};

}  // namespace lumvale
