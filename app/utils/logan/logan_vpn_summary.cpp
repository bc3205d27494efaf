/*
 * Sorts tunnel log lines into those written as they are and those only counted, and turns the
 * counts into one summary line. keep first reads route, recovery, session and probe details out of
 * a line, whether or not that line is then counted, and decides its fate last. The first counted
 * line starts a one-shot timer that ends in flush; the end of a recovery or a new session hash
 * flushes sooner. flush prints the fields as they stand, so keep calls it before it overwrites
 * those of a session.
 */
#include "app/utils/logan/logan_vpn_summary.h"

#include "app/utils/logan/logan_format.h"
#include "base/json.h"

#include <QRegularExpression>
#include <QString>

namespace lumvale {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

QString toQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The first capture of `pattern` in `message`, or none.
std::optional<std::string> firstCapture(const QRegularExpression& pattern, std::string_view message) {
    const QRegularExpressionMatch match = pattern.match(toQ(message));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toStdString();
}

std::string trimmed(std::string_view message) { return toQ(message).trimmed().toStdString(); }

}  // namespace

LoganVpnSummary::LoganVpnSummary(Output output) : _output(std::move(output)) {}

// The first two kinds accept any tail after their prefix, while the stage lines must match whole
// once trimmed: " Getting stage " is counted, "Getting stage failed" is written.
std::optional<std::string_view> LoganVpnSummary::_observationKind(std::string_view message) {
    if (message.starts_with("P2P recovery cloudHandshakeObserved=true")) return "cloudHandshake";
    if (message.starts_with("Cloud foreground validation event=ignored")) return "foregroundIgnored";
    const std::string bare = trimmed(message);
    if (bare == "Getting stage") return "stageQuery";
    if (bare == "Stage:VpnStage.connected") return "connectedObserved";
    return std::nullopt;
}

bool LoganVpnSummary::keep(std::string_view message) {
    if (contains(message, "P2P outcome success=true")) _lastObservedRoute = "p2p";
    if (contains(message, "state=cloudActive")) _lastObservedRoute = "relay";
    if (contains(message, "event=recoveryAccepted")) _recoveryActive = true;
    if (contains(message, "event=recoveryCompleted") || contains(message, "event=vpnSessionSummary")) {
        _recoveryActive = false;
        flush();
    }
    if (contains(message, "vpnSessionHash=")) {
        static const QRegularExpression sessionHash(QStringLiteral(R"(vpnSessionHash=(\S+))"));
        static const QRegularExpression counter(QStringLiteral(R"(\b(?:app|session)\w*Count=\d+)"));
        const std::optional<std::string> hash = firstCapture(sessionHash, message);
        // The field starts as "none", so the first hash seen also counts as a change, and counts
        // gathered before it go out under "none".
        if (hash && *hash != _sessionHash) {
            // A new session: the counts so far belong to the previous one.
            flush();
            _sessionHash = *hash;
            _probeResult = "notObserved";
            _probeTime.reset();
            _counters = "notObserved";
            _lastObservedRoute = "notObserved";
        }
        QStringList matches;
        auto it = counter.globalMatch(toQ(message));
        while (it.hasNext()) matches << it.next().captured(0);
        // Joined by spaces, as in "appStartCount=3 sessionRetryCount=1"; a line with a hash but no
        // counters keeps the earlier ones.
        if (!matches.isEmpty()) _counters = matches.join(QLatin1Char(' ')).toStdString();
    }
    if (message.starts_with("Cloud verification ") && contains(message, "completionReason=")) {
        static const QRegularExpression probe(QStringLiteral(R"(probeResult=(\S+))"));
        // A verification without probeResult= still replaces the older result, and its time is
        // taken as the newest probe.
        _probeResult = firstCapture(probe, message).value_or("notObserved");
        _probeTime = base::clock().now();
    }
    if (_recoveryActive) return true;  // every line of a recovery is written
    const std::optional<std::string_view> kind = _observationKind(message);
    if (!kind) return true;
    const std::string name(*kind);
    if (int* count = _counts.find(name)) {
        *count += 1;
    } else {
        _counts.put(name, 1);
    }
    // Later lines leave a running timer alone, so a summary comes 300 seconds after the first
    // count, not after the last.
    if (!_summaryTimer.isActive()) _summaryTimer = base::clock().oneShot(kSummaryDelay, [this] { flush(); });
    return false;
}

void LoganVpnSummary::flush() {
    _summaryTimer.cancel();
    if (_counts.empty()) return;
    base::Json observations = base::Json::object();
    for (const auto& [kind, count] : _counts) observations[kind] = count;
    const base::Clock::WallTime now = base::clock().now();
    const std::string probeAt = _probeTime ? loganIsoTimestamp(*_probeTime) : "notObserved";
    const std::string probeAge =
        _probeTime ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - *_probeTime).count())
                   : "notObserved";
    _output("VPN observation summary vpnSessionHash=" + _sessionHash + " lastObservedRoute=" + _lastObservedRoute +
                " observations=" + observations.dump() + " probeResult=" + _probeResult +
                " probeObservedAt=" + probeAt + " probeAgeSeconds=" + probeAge + " " + _counters,
            std::string("wireguard_util"));
    // Only the counts go; route, probe and counters stay for the next summary until a new session
    // resets them.
    _counts.clear();
}

void LoganVpnSummary::close() {
    _summaryTimer.cancel();
    _counts.clear();
}

}  // namespace lumvale
