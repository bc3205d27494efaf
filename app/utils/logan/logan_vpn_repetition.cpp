/*
 * Folds repeated VPN log lines: the first of a run is kept, and later ones with the same
 * recognised values are dropped and counted. A line passes from a family match to its extracted
 * fields, which form a key (what the line is about) and a state (how it stands). The observation
 * stored under that key then decides whether the line is news. Counts leave as summary lines
 * through the output callback when the state changes, the entry goes idle or is evicted, the timer
 * fires, or a boundary line arrives. Lines the code cannot classify or fold are kept unchanged.
 */
#include "app/utils/logan/logan_vpn_repetition.h"

#include "app/utils/logan/logan_format.h"
#include "app/utils/logan/logan_json.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace lumvale {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// These values go into the observation key, so lines about different sessions, peers or endpoints
// are counted apart.
constexpr std::array<std::string_view, 7> kIdentityNames = {
    "vpnSessionHash", "sessionHash", "peerKeyHash", "endpointHash", "remoteHash", "controlEndpointHash", "candidateHash",
};

// A change in one of these under the same key makes a line news. Names in neither list are
// ignored: two lines that differ only in round=3 and round=4 still fold.
constexpr std::array<std::string_view, 19> kStateNames = {
    "state",  "decision",  "reason",   "phase",    "stage",   "outcome",       "errorType",
    "error",  "errorSummary", "osErrorCode", "cancelled", "accepted", "inCachedBypassSet", "needsRecovery",
    "configVersion", "spawnConfirmed", "entryObserved", "readyReceived", "buildMode",
};

bool isKnownName(std::string_view name) {
    return std::find(kIdentityNames.begin(), kIdentityNames.end(), name) != kIdentityNames.end() ||
           std::find(kStateNames.begin(), kStateNames.end(), name) != kStateNames.end();
}

// The recognised name=value words of a line, in order of each name's first
// appearance, a later value replacing an earlier one.
struct Fields {
    std::vector<std::string> order;
    std::map<std::string, std::string, std::less<>> values;

    std::optional<std::string> value(std::string_view name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }

    template <std::size_t N>
    std::string signature(const std::array<std::string_view, N>& names) const {
        // A missing name is written as "none", so every signature has the same names in the same
        // order, however the line ordered them.
        std::string out;
        for (const auto name : names) {
            if (!out.empty()) out += ' ';
            out += std::string(name) + "=" + value(name).value_or("none");
        }
        return out;
    }

    std::string joined() const {
        std::string out;
        for (const auto& name : order) {
            if (!out.empty()) out += ' ';
            out += name + "=" + values.at(name);
        }
        return out;
    }
};

// None when a recognised value is too long to fold.
std::optional<Fields> extractFields(std::string_view message) {
    static const QRegularExpression field(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9]*)=([^\s]+))"));
    Fields fields;
    auto matches = field.globalMatch(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const std::string name = match.captured(1).toStdString();
        if (!isKnownName(name)) continue;
        const QString value = match.captured(2);
        // Unknown names were skipped above, so a long value under one of them does not stop the
        // folding. The length counts UTF-16 units.
        if (value.size() > LoganVpnRepetition::kMaxValueChars) return std::nullopt;
        if (!fields.values.contains(name)) fields.order.push_back(name);
        fields.values[name] = value.toStdString();
    }
    return fields;
}

}  // namespace

LoganVpnRepetition::LoganVpnRepetition(Output output) : _output(std::move(output)) {}

// The trailing space in most patterns makes the last value match whole: "event=failure " does not
// accept "event=failureLate", nor a line that ends right after "failure".
std::optional<std::string_view> LoganVpnRepetition::family(std::string_view message) {
    if (startsWith(message, "Cloud liveness event=failure ")) return "cloudFailure";
    if (startsWith(message, "Cloud liveness event=handshakeObserved ")) return "cloudHandshake";
    if (startsWith(message, "P2P controller state=relay action=schedule ")) return "p2pRetry";
    if (startsWith(message, "P2P active action=failure ")) return "p2pActiveFailure";
    if (startsWith(message, "Control plane socket ")) return "controlSocket";
    if (!startsWith(message, "P2P round=")) return std::nullopt;
    if (contains(message, " P2P TCP worker event=connectTimeout ")) return "p2pWorkerConnectTimeout";
    // A failed outcome with needsRecovery=true does not match here, so this test does not fold it.
    if (contains(message, " P2P outcome success=false ") && contains(message, " reason=connectError ") &&
        contains(message, " needsRecovery=false ")) {
        return "p2pConnectOutcome";
    }
    if (contains(message, " P2P TCP connect failed ")) return "p2pConnectFailure";
    if (contains(message, " P2P TCP worker event=rpcError ")) return "p2pRpcFailure";
    if (contains(message, " action=complete outcome=relay ")) return "p2pRelayResult";
    return std::nullopt;
}

// Lines that start a new chapter, such as a session start, a network change or a success. What
// follows one is judged afresh, even if it equals a line from before.
bool LoganVpnRepetition::_isBoundary(std::string_view message) {
    static constexpr std::array<std::string_view, 7> kContained = {
        "event=appStarted ",   "event=vpnSessionStarted ",  "event=externalVpnAdopted ", "event=vpnSessionSummary ",
        "event=userDisconnected ", " P2P outcome success=true ", " action=complete outcome=active ",
    };
    static constexpr std::array<std::string_view, 4> kPrefixes = {
        "Native network recovery event=networkChange ", "VPN configured path=", "Access mode transaction ",
        "Cloud liveness state=healthy ",
    };
    return std::any_of(kContained.begin(), kContained.end(), [&](auto part) { return contains(message, part); }) ||
           std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](auto prefix) { return startsWith(message, prefix); });
}

bool LoganVpnRepetition::keep(std::string_view message, const std::optional<std::string>& tag) {
    if (_isBoundary(message)) {
        // Flushing must come before clearing, or the pending counts would be lost. The summaries
        // also go out before the caller gets the answer for the boundary line.
        flush();
        _observations.clear();
        return true;
    }
    const std::optional<std::string_view> lineFamily = family(message);
    if (!lineFamily || logan_json::utf16Length(message) > kMaxMessageChars) return true;
    const std::optional<Fields> fields = extractFields(message);
    if (!fields) return true;

    std::string familyKey(*lineFamily);
    if (familyKey == "controlSocket") {
        // Stage and outcome join the key, so alternating control socket results keep separate
        // counts instead of ending each other's run. With both missing the key part is
        // "controlSocket:none:none".
        familyKey += ":" + fields->value("stage").value_or("none") + ":" + fields->value("outcome").value_or("none");
    }
    // A missing tag and an empty one give the same key.
    const std::string key = tag.value_or("") + ":" + familyKey + ":" + fields->signature(kIdentityNames);
    const std::string state = fields->signature(kStateNames);
    const base::Clock::WallTime now = base::clock().now();

    const auto summarise = [this](const std::string&, _Observation& observation) { _summary(observation); };
    if (*lineFamily == "controlSocket" && fields->value("outcome") == "success") {
        // A working connection ends the story of the failed attempts.
        _observations.removeIf(
            [](const std::string&, const _Observation& o) {
                return o.family == "controlSocket" && !contains(o.fields, "outcome=success");
            },
            summarise);
    }
    // Must run before the lookup below: a repeat arriving kIdle or more after the last one is then
    // written again, not counted. Every repeat renews lastTime, so a steady run does not go idle.
    _observations.removeIf([now](const std::string&, const _Observation& o) { return now - o.lastTime >= kIdle; },
                           summarise);

    std::optional<_Observation> previous = _observations.take(key);
    if (previous && previous->state == state) {
        previous->suppressedCount += 1;
        previous->lastTime = now;
        _observations.put(key, std::move(*previous));
        // A running timer is left alone, so a steady stream of repeats cannot keep postponing the
        // summary.
        if (!_summaryTimer.isActive()) _summaryTimer = base::clock().oneShot(kSummaryDelay, [this] { flush(); });
        return false;
    }
    // Same key but a new state: the old run is summed up before the changed line is kept.
    if (previous) _summary(*previous);
    // The entry for this key is already taken out, so replacing it in a full store evicts no
    // other.
    if (_observations.size() >= kMaxObservations) {
        if (auto oldest = _observations.takeOldest()) _summary(oldest->second);
    }
    _observations.put(key, _Observation{std::string(*lineFamily), state, fields->joined(), tag, now, now, 0});
    _stopTimerWhenNothingPending();
    return true;
}

// Summaries written in keep may have settled the last open count, leaving the timer nothing to
// report.
void LoganVpnRepetition::_stopTimerWhenNothingPending() {
    const bool pending = std::any_of(_observations.begin(), _observations.end(),
                                     [](const auto& entry) { return entry.second.suppressedCount > 0; });
    if (!pending) _summaryTimer.cancel();
}

void LoganVpnRepetition::_summary(_Observation& observation) {
    if (observation.suppressedCount == 0) return;
    _output("VPN repeat summary family=" + observation.family + " " + observation.fields +
                " suppressedCount=" + std::to_string(observation.suppressedCount) +
                " firstAt=" + loganIsoTimestamp(observation.firstTime) +
                " lastAt=" + loganIsoTimestamp(observation.lastTime),
            observation.tag);
    // The entry stays usable for the next stretch, which starts where this one ended. A line kept
    // at 10:00:00 and repeated at :05 and :10 gives suppressedCount=2 from :00 to :10; one more
    // repeat at :20 gives suppressedCount=1 from :10 to :20.
    observation.suppressedCount = 0;
    observation.firstTime = observation.lastTime;
}

// Observations stay stored, so further repeats are still dropped and start a new count.
void LoganVpnRepetition::flush() {
    _summaryTimer.cancel();
    for (auto& [key, observation] : _observations) _summary(observation);
}

// Unlike flush, this writes nothing: pending counts are discarded with their observations.
void LoganVpnRepetition::close() {
    _summaryTimer.cancel();
    _observations.clear();
}

}  // namespace lumvale
