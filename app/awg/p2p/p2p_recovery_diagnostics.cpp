/*
 * Counts recoveries by id, for the whole run and for the current session side by side. An id must
 * be accepted first; the source stored then decides which per-source counter its outcome raises. A
 * new session clears the session counts but not the remembered ids. Snapshots copy both windows
 * and can be written as one log line.
 */
#include "app/awg/p2p/p2p_recovery_diagnostics.h"

#include "app/utils/logan/p2p_diagnostic_hash.h"

#include <chrono>
#include <cstddef>

namespace lumvale {

namespace {

// Relies on the enumerators having the values 0 to 2, which fit the three-element arrays; a new
// source needs a larger array and a row in the table below.
std::size_t index(AwgRecoverySource source) { return static_cast<std::size_t>(source); }

// The log names of the sources, in the order the fields are written.
struct SourceField {
    AwgRecoverySource source;
    const char* name;
};
// This order differs from the enum's: the table sets the output order, while index() picks the
// counter.
constexpr SourceField kSourceFields[] = {{AwgRecoverySource::p2pFallback, "P2p"},
                                         {AwgRecoverySource::cloudLiveness, "CloudLiveness"},
                                         {AwgRecoverySource::clientNetworkMigration, "ClientNetwork"}};

void appendField(std::string& out, const std::string& name, const std::string& value) {
    // Values are written without quotes or escapes, so they must hold no spaces.
    if (!out.empty()) out += ' ';
    out += name + "=" + value;
}

void appendWindow(std::string& out, const char* scope, const P2PRecoveryCounts& counts) {
    const std::string prefix = scope;
    appendField(out, prefix + "FallbackAttemptCount", std::to_string(counts.fallbackAttemptCount));
    appendField(out, prefix + "FallbackSuccessCount", std::to_string(counts.fallbackSuccessCount));
    appendField(out, prefix + "FallbackFailureCount", std::to_string(counts.fallbackFailureCount));
    appendField(out, prefix + "ControlledRebuildCount", std::to_string(counts.controlledRebuildCount));
}

void appendBySource(std::string& out, const char* scope, const P2PRecoveryCounts& counts) {
    const std::pair<const char*, const P2PRecoveryCounts::BySource*> kinds[] = {
        {"Attempt", &counts.recoveryAttemptCount},
        {"Success", &counts.recoverySuccessCount},
        {"Failure", &counts.recoveryFailureCount}};
    // The kind is the outer loop, so the attempts of all three sources come before any success,
    // starting with appP2pRecoveryAttemptCount.
    for (const auto& [kind, values] : kinds) {
        for (const SourceField& field : kSourceFields) {
            appendField(out, std::string(scope) + field.name + "Recovery" + kind + "Count",
                        std::to_string((*values)[index(field.source)]));
        }
    }
}

}  // namespace

std::int64_t P2PRecoveryDiagnosticsSnapshot::of(const P2PRecoveryCounts::BySource& counts, AwgRecoverySource source) {
    return counts[index(source)];
}

std::string P2PRecoveryDiagnosticsSnapshot::toLogFields() const {
    // Two identity fields, two windows of 4 counts and two of 9 per-source counts make 28.
    std::string out;
    appendField(out, "appRunId", appRunId);
    appendField(out, "vpnSessionHash", vpnSessionHash);
    appendWindow(out, "app", app);
    appendWindow(out, "session", session);
    appendBySource(out, "app", app);
    appendBySource(out, "session", session);
    return out;
}

P2PRecoveryDiagnostics::P2PRecoveryDiagnostics(base::Clock& clock)
    : _appRunId("app-" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                            clock.now().time_since_epoch())
                                            .count())) {}

P2PRecoveryDiagnosticsSnapshot P2PRecoveryDiagnostics::beginVpnSession() {
    _vpnSessionCounter += 1;
    // The counter makes each session's input distinct within a run; the first one hashes the run
    // id followed by ":1".
    _vpnSessionHash = p2pDiagnosticHash(_appRunId + ":" + std::to_string(_vpnSessionCounter));
    _session = P2PRecoveryCounts{};
    return snapshot();
}

bool P2PRecoveryDiagnostics::acceptRecovery(const std::string& recoveryId, AwgRecoverySource source) {
    // The first source stays: accepting the id again under another source changes and counts
    // nothing.
    if (!_accepted.emplace(recoveryId, source).second) return false;
    // Raised for every source, not only p2pFallback, so it equals the sum of the per-source
    // attempts.
    _app.fallbackAttemptCount += 1;
    _session.fallbackAttemptCount += 1;
    _app.recoveryAttemptCount[index(source)] += 1;
    _session.recoveryAttemptCount[index(source)] += 1;
    return true;
}

bool P2PRecoveryDiagnostics::recordOutcome(const std::string& recoveryId, bool success) {
    const auto accepted = _accepted.find(recoveryId);
    // The id is marked as decided only if it was accepted, so an outcome that comes too early does
    // not block the real one.
    if (accepted == _accepted.end() || !_decided.insert(recoveryId).second) return false;
    const std::size_t source = index(accepted->second);
    // The outcome goes to the session current now, so a session can show an outcome whose attempt
    // was counted in an earlier one.
    for (P2PRecoveryCounts* counts : {&_app, &_session}) {
        if (success) {
            counts->fallbackSuccessCount += 1;
            counts->recoverySuccessCount[source] += 1;
        } else {
            counts->fallbackFailureCount += 1;
            counts->recoveryFailureCount[source] += 1;
        }
    }
    return true;
}

bool P2PRecoveryDiagnostics::recordControlledRebuild(const std::string& recoveryId) {
    if (!_accepted.contains(recoveryId) || !_rebuilt.insert(recoveryId).second) return false;
    _app.controlledRebuildCount += 1;
    _session.controlledRebuildCount += 1;
    return true;
}

P2PRecoveryDiagnosticsSnapshot P2PRecoveryDiagnostics::snapshot() const {
    return P2PRecoveryDiagnosticsSnapshot{
        .appRunId = _appRunId, .vpnSessionHash = _vpnSessionHash, .app = _app, .session = _session};
}

}  // namespace lumvale
