/*
 * Collects what a readback of the engine showed about the cloud configuration and writes it as one
 * log line. A caller brackets a read with beginRead and either observeRead or readFailed;
 * observeRead clears the previous result, sorts out blank and error texts, and leaves the rest to
 * _compare. The results live partly in an ordered map of details and partly in flags, which
 * snapshot joins. logDetails holds back repeats, and finish writes the last line and closes the
 * object to further changes.
 */
#include "app/awg/p2p/cloud_verification_diagnostics.h"

#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/network/_dio/lumvale/cloud_verification_error_code.h"
#include "app/utils/engine_readback.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>

namespace lumvale {

namespace {

constexpr std::int64_t kRepeatAfterMs = 5000;

// Keys of one comparison and of a probe, dropped at each new read.
constexpr const char* kPerReadKeys[] = {
    "probeAttempt",      "probeErrorCode",  "probeDurationMs",    "peerCountMatches",   "identityMatches",
    "endpointMatches",   "keepaliveMatches", "allowedIpsMatch",   "missingRouteCount",  "extraRouteCount",
    "missingRoutesHash", "extraRoutesHash", "expectedRoutesHash", "actualRoutesHash"};

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::set<std::string> difference(const std::set<std::string>& from, const std::set<std::string>& without) {
    std::set<std::string> out;
    // The algorithm needs sorted ranges, which std::set provides. From {a, b} without {b, c} it
    // gives {a}.
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(), std::inserter(out, out.end()));
    return out;
}

// The first 12 hexadecimal digits of the SHA-256 of the sorted routes, one a line.
std::string routesHash(const std::set<std::string>& routes) {
    return text_util::sha256Hex(text_util::join({routes.begin(), routes.end()}, "\n")).substr(0, 12);
}

}  // namespace

CloudVerificationDiagnostics::CloudVerificationDiagnostics(P2PFallbackCommand command, Sink log,
                                                           HandshakeSource lastCloudHandshake, UtcMillis fallbackTime,
                                                           base::Clock& clock)
    : _command(std::move(command)),
      _log(std::move(log)),
      _lastCloudHandshake(std::move(lastCloudHandshake)),
      _fallbackTime(fallbackTime),
      _clock(clock),
      _started(clock.monotonicNow()),
      _lastEmissionMs(-kRepeatAfterMs) {
    // These initial values let a snapshot taken before the first read say that nothing has been
    // tried yet. The last emission starts at -5000 ms, so at 0 ms the full interval has already
    // passed.
    _details.set("readbackStatus", "notAttempted");
    _details.set("pendingOperation", "none");
    _details.set("probeResult", "notAttempted");
    _details.set("probeSkippedReason", "readbackPending");
}

std::string CloudVerificationDiagnostics::errorCode(std::exception_ptr error) {
    return cloudVerificationErrorCode(std::move(error));
}

std::int64_t CloudVerificationDiagnostics::_elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(_clock.monotonicNow() - _started).count();
}

void CloudVerificationDiagnostics::_set(const std::string& key, std::string value) {
    _details.set(key, std::move(value));
}

// Results of the previous read stay in place until observeRead, so a line logged in between shows
// them next to the pending readback.
void CloudVerificationDiagnostics::beginRead() {
    if (_finished) return;
    _readStartMs = _elapsedMs();
    _set("pendingOperation", "readback");
}

void CloudVerificationDiagnostics::observeRead(std::optional<std::string_view> text, bool readbackAvailable,
                                               bool emitObservation) {
    if (_finished) return;
    _set("pendingOperation", "none");
    _set("readDurationMs", std::to_string(_elapsedMs() - _readStartMs));
    _set("readErrorCode", "none");
    _set("nativeErrorCode", "none");
    _set("probeResult", "notAttempted");
    // Without this a read that fails would be logged with the comparison results of an earlier
    // one.
    for (const char* key : kPerReadKeys) _details.take(key);
    _consecutiveProbeSuccesses = 0;
    _runtimeMatches = false;
    _freshHandshake = false;
    _runtimeReadbackAvailable = readbackAvailable;
    _backendPeerCount = 0;

    // A missing text and a blank one get different statuses but the same skip reason.
    if (!text || text_util::isBlank(*text)) {
        _set("readbackStatus", text ? "empty" : "unavailable");
        _set("probeSkippedReason", "readbackUnavailable");
        if (emitObservation) logDetails();
        return;
    }
    if (const auto code = runtimeErrorCode(*text)) {
        _set("nativeErrorCode", *code);
        _set("readbackStatus", "nativeError");
        _set("probeSkippedReason", "nativeError");
        // Logged even when the caller asked for no observation; the limit on repeats still
        // applies.
        logDetails();
        return;
    }
    try {
        _compare(*text, readbackAvailable);
    } catch (...) {
        // The match flag was cleared above, so a text that cannot be parsed leaves it false.
        _set("readbackStatus", "parseError");
        _set("probeSkippedReason", "parseError");
    }
    // A match is not logged here; it appears with the next line that is written, at the latest the
    // one from finish.
    if (emitObservation && !_runtimeMatches) logDetails();
}

void CloudVerificationDiagnostics::_compare(std::string_view text, bool readbackAvailable) {
    const AwgRuntimeConfiguration runtime = AwgRuntimeConfiguration::parse(text);
    _backendPeerCount = static_cast<std::int64_t>(runtime.peers().size());
    _set("readbackStatus", readbackAvailable ? "success" : "invalidSnapshot");

    const Peers& cloud = _command.cloudPeer();
    const std::string cloudKey = _command.cloudPublicKeyHex();
    const std::vector<std::string> expectedRoutes = _command.cloudRoutes();
    const std::set<std::string> expected(expectedRoutes.begin(), expectedRoutes.end());
    const AwgRuntimePeerSnapshot* peer = nullptr;
    int matchingPeers = 0;
    for (const AwgRuntimePeerSnapshot& candidate : runtime.peers()) {
        if (normalizeWireGuardPublicKey(candidate.publicKey) == normalizeWireGuardPublicKey(cloudKey)) {
            matchingPeers += 1;
            peer = &candidate;
        }
    }
    // The key must identify exactly one peer. With two matches neither is trusted to be the cloud
    // peer, so the peer checks below turn false and the actual routes count as empty.
    if (matchingPeers != 1) peer = nullptr;
    const std::set<std::string> actual =
        peer ? std::set<std::string>(peer->allowedIps.begin(), peer->allowedIps.end()) : std::set<std::string>();
    const std::int64_t keepalive = cloud.persistentkeepalive.value_or(Peers::defaultKeepalive);
    const auto cloudEndpoint = normalizeP2PEndpoint(cloud.endPoint);
    // With expected routes {A, B} and actual {B, C}, A is missing and C is extra, so both counts
    // are 1 and the route sets do not match.
    const std::set<std::string> missing = difference(expected, actual);
    const std::set<std::string> extra = difference(actual, expected);

    _set("peerCountMatches", text_util::boolText(runtime.peers().size() == 1));
    _set("identityMatches", text_util::boolText(peer != nullptr));
    // The cloud endpoint must have a normalized form; otherwise two endpoints without one would
    // compare as equal.
    _set("endpointMatches",
         text_util::boolText(peer && cloudEndpoint && normalizeP2PEndpoint(peer->endpoint) == cloudEndpoint));
    _set("keepaliveMatches", text_util::boolText(peer && peer->persistentKeepalive == keepalive));
    _set("allowedIpsMatch", text_util::boolText(expected == actual));
    _set("missingRouteCount", std::to_string(missing.size()));
    _set("extraRouteCount", std::to_string(extra.size()));
    _set("missingRoutesHash", routesHash(missing));
    _set("extraRoutesHash", routesHash(extra));
    _set("expectedRoutesHash", routesHash(expected));
    _set("actualRoutesHash", routesHash(actual));

    // The verdict comes from the runtime configuration's own check, not from the single fields
    // above, which serve to explain a mismatch in the log. A readback marked unavailable cannot
    // match, whatever its text says.
    _runtimeMatches = readbackAvailable &&
                      runtime.matchesCloudFallback(expectedRoutes, cloudKey, cloud.endPoint.value_or(""), keepalive);
    // Strictly later: a handshake at the very time of the fallback does not count as fresh.
    _freshHandshake = peer && peer->lastHandshake && *peer->lastHandshake > _fallbackTime;
    _set("probeSkippedReason", _runtimeMatches ? "configurationOnly" : "runtimeMismatch");
}

void CloudVerificationDiagnostics::readFailed(std::exception_ptr error) {
    if (_finished) return;
    // Run first and silently to clear the old results; the status it sets is then replaced by one
    // derived from the error, so the failure is logged once.
    observeRead(std::nullopt, false, false);
    const std::string code = errorCode(std::move(error));
    _set("readbackStatus", code == "TIMEOUT" ? "timeout" : code == "UNSUPPORTED" ? "unsupported" : "exception");
    _set("readErrorCode", code);
    logDetails();
}

void CloudVerificationDiagnostics::finish(const std::string& completionReason) {
    if (_finished) return;
    _set("completionReason", completionReason);
    // Must come before the flag is set, because logDetails returns at once when finished. Forcing
    // it writes the line even if nothing changed.
    logDetails(true);
    _finished = true;
}

CloudVerificationDetails CloudVerificationDiagnostics::snapshot() const {
    CloudVerificationDetails out(_details.begin(), _details.end());
    // The handshake source is asked at each snapshot, so cloudHandshakeObserved can turn true
    // between reads, while freshHandshake keeps the result of the last read. A source that was not
    // supplied counts as no handshake.
    const auto handshake = _lastCloudHandshake ? _lastCloudHandshake() : std::nullopt;
    out.emplace_back("verificationScope", "configurationOnly");
    out.emplace_back("backendPeerCount", std::to_string(_backendPeerCount));
    out.emplace_back("runtimeReadbackAvailable", text_util::boolText(_runtimeReadbackAvailable));
    out.emplace_back("runtimeMatches", text_util::boolText(_runtimeMatches));
    out.emplace_back("freshHandshake", text_util::boolText(_freshHandshake));
    out.emplace_back("cloudHandshakeObserved", text_util::boolText(handshake && *handshake > _fallbackTime));
    out.emplace_back("consecutiveProbeSuccesses", std::to_string(_consecutiveProbeSuccesses));
    return out;
}

void CloudVerificationDiagnostics::logDetails(bool force) {
    if (_finished) return;
    const CloudVerificationDetails entries = snapshot();
    std::string fingerprint;
    std::string line;
    for (const auto& [key, value] : entries) {
        const std::string field = key + "=" + value;
        line += (line.empty() ? "" : " ") + field;
        // Durations go into the line but not into the fingerprint: two reads that differ only in
        // taking 12 ms and 15 ms count as the same.
        if (!endsWith(key, "DurationMs")) fingerprint += (fingerprint.empty() ? "" : " ") + field;
    }
    const std::int64_t now = _elapsedMs();
    // After a line at 1000 ms the same content is held back at 5999 ms and written at 6000 ms. A
    // line held back does not move the last emission time, so steady repeats cannot postpone the
    // next one.
    if (!force && fingerprint == _lastFingerprint && now - _lastEmissionMs < kRepeatAfterMs) return;
    _lastFingerprint = std::move(fingerprint);
    _lastEmissionMs = now;
    if (_log) _log(line);
}

}  // namespace lumvale
