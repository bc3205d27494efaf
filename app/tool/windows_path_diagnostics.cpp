/*
 * Captures one spaced-out picture of a Windows network path and logs it as lines that share an id.
 * admit() decides whether a capture may start; captureSteps() then samples the peer counters,
 * resolves and probes the API host, reads the system routes, waits, and samples again to log the
 * differences. The list of targets grows along the way: cached addresses first, then the resolved
 * ones, and both the probes and the route script use it. The object may be destroyed while a step
 * is suspended, so members are touched again only after the run's lifetime watch has been checked.
 * Step failures become log lines and do not reach the caller of capture().
 */
#include "app/tool/windows_path_diagnostics.h"

#include "app/network/_dio/base/http_connection.h"
#include "app/network/_dio/lumvale/cloud_verification_error_code.h"
#include "app/network/host_resolver.h"
#include "app/tool/encoded_power_shell.h"
#include "app/tool/power_shell_script.h"
#include "app/tool/windows_route_records.h"
#include "app/utils/engine_readback.h"
#include "app/utils/ip_address.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/elapsed.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace lumvale {
namespace {

constexpr char kTargetsPlaceholder[] = "__ROUTE_TARGETS__";
// Bounds the entries looked at, not those accepted: an unreadable address among the first four
// uses up its place.
constexpr std::size_t kMaxCachedTargets = 4;
constexpr std::size_t kMaxResolvedTargets = 4;

const char* boolText(bool value) { return value ? "true" : "false"; }

// The canonical text of an address, or the text as given when it is none.
std::string canonicalOr(const std::string& text) {
    const auto address = IpAddress::parse(text);
    return address ? address->toString() : text;
}

// One address can be written in several ways; the parsed form lets later steps compare addresses
// as plain text.
std::optional<std::string> canonicalAddress(std::string_view text) {
    const auto address = IpAddress::parse(text);
    if (!address) return std::nullopt;
    return address->toString();
}

// A connection step within `limit`; past it the socket is aborted at once
// rather than left to time out by itself.
base::Future<SocketHandle> withinLimit(ConnectionTask task, base::Duration limit, base::Clock& clock) {
    std::exception_ptr failure;
    try {
        co_return co_await base::timeout(task.socket, limit, clock);
    } catch (const base::TimeoutException&) {
        // Only a timeout leads to the cancel below; other failures of the step leave this function
        // directly.
        failure = std::current_exception();
    }
    task.cancel();
    std::rethrow_exception(failure);
}

base::Json countersJson(const PeerCounters& counters) {
    base::Json peers = base::Json::object();
    for (const auto& [hash, sample] : counters) {
        base::Json entry = base::Json::object();
        // A counter that was not read is left out, so that unknown stays distinct from 0.
        if (sample.rx) entry["rx"] = *sample.rx;
        if (sample.tx) entry["tx"] = *sample.tx;
        if (sample.handshakeSec) entry["handshakeSec"] = *sample.handshakeSec;
        peers[hash] = std::move(entry);
    }
    return peers;
}

std::optional<std::int64_t> nonNegative(std::string_view text) {
    const auto value = text_util::parseDecimalInt64(text);
    // Text that is no number and a value such as -5 both count as not read.
    if (!value || *value < 0) return std::nullopt;
    return value;
}

}  // namespace

// One admitted capture: its request, its id, and the guard that tells whether
// the diagnostics object is still there.
struct WindowsPathDiagnostics::Run {
    // The run owns its request and sink, so that checking and logging still work after the
    // diagnostics object is gone.
    WindowsPathCaptureRequest request;
    std::string id;
    base::LifetimeWatch alive;
    LineSink log;

    // The owner is still there and the session is still the one of the request.
    bool current() const {
        // The lifetime comes first: the request's callback is not called once the owner is gone.
        if (!alive) return false;
        try {
            return request.isCurrent();
        } catch (...) {
            // A callback that throws counts as a session that is over.
            return false;
        }
    }

    // Logs one line of the capture while it is current; a failing sink is ignored.
    void note(const std::string& line) const {
        if (!current()) return;
        try {
            log("Windows path diagnostic id=" + id + " " + line);
        } catch (...) {
        }
    }
};

WindowsPathDiagnostics::WindowsPathDiagnostics(LineSink log, base::Clock& clock, HostResolver& resolver,
                                               AsyncProcessRunner& processes, EndpointNormalizer normalizeEndpoint)
    : _log(std::move(log)),
      _clock(clock),
      _resolver(resolver),
      _processes(processes),
      _normalizeEndpoint(std::move(normalizeEndpoint)),
      _started(clock.monotonicNow()) {}

// Counted on the monotonic clock from construction, so changes of the wall clock do not disturb
// the capture spacing.
std::int64_t WindowsPathDiagnostics::elapsedMs() const { return base::millisecondsSince(_clock, _started); }

std::int64_t WindowsPathDiagnostics::elapsedMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(_clock.monotonicNow() - _started).count();
}

// Claims the capture slot. A true answer sets _busy, which capture() must clear; a refusal leaves
// the time of the last capture as it was, so repeated requests do not push the next one back.
bool WindowsPathDiagnostics::admit(const WindowsPathCaptureRequest& request) {
    if (_busy) return false;
    bool current = false;
    try {
        // An empty callback counts as not current, as does one that throws.
        current = request.isCurrent && request.isCurrent();
    } catch (...) {
    }
    if (!current) return false;
    const std::string key = std::to_string(request.sessionCounter) + ":" + std::to_string(request.networkRevision) +
                            ":" + std::to_string(request.configVersion) + ":" + request.cloudEndpoint.value_or("");
    // A new session, network, configuration or endpoint is not held back by the spacing of the
    // previous one, and its first route snapshot is logged in full.
    if (key != _captureKey) {
        _captureKey = key;
        _lastCaptureAtMs.reset();
        _lastRouteSnapshot.reset();
        _backoff = 0;
    }
    // Each backoff step doubles the base interval, so step 2 waits four times as long, up to the
    // maximum. The clamp keeps the shift count within range.
    const std::int64_t interval =
        std::min<std::int64_t>(kBaseInterval.count() << std::clamp(_backoff, 0, kMaxBackoff), kMaxInterval.count());
    const std::int64_t now = elapsedMs();
    // The interval runs from start to start, as the time is stored on admission and not at the
    // end.
    if (_lastCaptureAtMs && now - *_lastCaptureAtMs < interval) return false;
    _lastCaptureAtMs = now;
    _busy = true;
    return true;
}

base::Future<void> WindowsPathDiagnostics::capture(WindowsPathCaptureRequest request) {
    if (!admit(request)) co_return;
    // Built before the request is moved away below. Session 7 at 1.5 seconds gives "7-1500000".
    std::string id = std::to_string(request.sessionCounter) + "-" + std::to_string(elapsedMicros());
    // This object lives in the coroutine's frame until captureSteps() has finished, which lets the
    // steps take it by reference.
    const Run run{std::move(request), std::move(id), _lifetime.watch(), _log};
    std::exception_ptr unexpected;
    try {
        co_await captureSteps(run);
    } catch (...) {
        unexpected = std::current_exception();
    }
    // With the owner gone, _busy no longer exists and must not be written.
    if (!run.alive) co_return;
    if (unexpected) run.note("phase=aborted error=" + cloudVerificationErrorCode(unexpected));
    _busy = false;
}

// Runs the steps in order and gives up after any of them once the run is no longer current. Giving
// up early leaves _backoff as it was, since an incomplete capture says nothing about progress.
base::Future<void> WindowsPathDiagnostics::captureSteps(const Run& run) {
    base::Clock& clock = _clock;
    run.note("phase=begin schema=2 reason=" + run.request.reason + " observationOnly=true");
    const PeerCounters before = co_await sample(run, "before");
    if (!run.current()) co_return;
    PathCaptureTargets targets = captureTargets(run.request);
    co_await lookUpApiHost(run, targets);
    if (!run.current()) co_return;
    co_await probeApiAddresses(run, targets);
    if (!run.current()) co_return;
    co_await readAndLogRoutes(run, targets);
    if (!run.current()) co_return;
    // The pause gives the counters time to move between the two samples.
    co_await base::delay(kCounterWait, clock);
    if (!run.current()) co_return;
    const PeerCounters after = co_await sample(run, "after");
    // Only the lifetime matters here, because _backoff is a member; note() checks the session by
    // itself.
    if (!run.alive) co_return;
    const bool progress = logDeltas(run, before, after);
    // Spacing grows only while a complete capture saw nothing improve.
    _backoff = progress ? 0 : std::min(_backoff + 1, kMaxBackoff);
    run.note("phase=end note=countersAreNotPacketCapture");
}

// Does not pass a failed readback on: it logs the failure and answers an empty list, for which
// logDeltas() finds no pairs and reports no progress.
base::Future<PeerCounters> WindowsPathDiagnostics::sample(const Run& run, std::string phase) {
    base::Clock& clock = _clock;
    std::exception_ptr failure;
    PeerCounters counters;
    try {
        const auto text = co_await base::timeout(run.request.readRuntimeConfiguration(), kReadbackLimit, clock);
        counters = peerCounters(text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run.note("phase=" + phase + " readback=failed error=" + cloudVerificationErrorCode(failure));
        co_return PeerCounters{};
    }
    // A readback that succeeded but listed no peers is logged as unknown.
    run.note("phase=" + phase + " readback=" + (counters.empty() ? "unknown" : "success") +
             " peers=" + countersJson(counters).dump());
    co_return counters;
}

PathCaptureTargets WindowsPathDiagnostics::captureTargets(const WindowsPathCaptureRequest& request) const {
    PathCaptureTargets targets;
    for (std::size_t i = 0; i < request.apiIps.size() && i < kMaxCachedTargets; ++i) {
        if (auto address = canonicalAddress(request.apiIps[i])) {
            // The number is the place in the request's list, so a skipped entry leaves a gap:
            // apiCached0, then apiCached2.
            targets.emplace_back("apiCached" + std::to_string(i), std::move(*address));
        }
    }
    if (const auto endpoint = _normalizeEndpoint(request.cloudEndpoint)) {
        // "host:port" or "[IPv6]:port": the host without its brackets.
        std::string host = endpoint->substr(0, endpoint->rfind(':'));
        // Cutting at the last colon keeps the colons inside an IPv6 address; the brackets go
        // because the parser is given the bare address.
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // An endpoint given as a host name does not parse and adds no target.
        if (auto address = canonicalAddress(host)) targets.emplace_back("cloudEndpoint", std::move(*address));
    }
    if (request.tunnelTarget) {
        if (auto address = canonicalAddress(*request.tunnelTarget)) {
            targets.emplace_back("tunnelTarget", std::move(*address));
        }
    }
    return targets;
}

// Appends the resolved addresses to the caller's list. When the lookup fails or times out the list
// stays as it is, and the capture goes on with the cached addresses.
base::Future<void> WindowsPathDiagnostics::lookUpApiHost(const Run& run, PathCaptureTargets& targets) {
    base::Clock& clock = _clock;
    const auto began = clock.monotonicNow();
    std::exception_ptr failure;
    std::vector<std::string> addresses;
    try {
        addresses = co_await base::timeout(_resolver.lookup(run.request.apiHost), kLookupLimit, clock);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::string elapsed = std::to_string(base::millisecondsSince(clock, began));
    if (failure) {
        run.note("phase=dns outcome=failed elapsedMs=" + elapsed +
                 " error=" + cloudVerificationErrorCode(failure));
        co_return;
    }
    std::vector<std::string> cached;
    // Brought to the same form as the resolver's answers, so that the "cached" flag does not
    // depend on spelling.
    for (const std::string& ip : run.request.apiIps) cached.push_back(canonicalOr(ip));
    base::Json listed = base::Json::array();
    for (std::size_t i = 0; i < addresses.size() && i < kMaxResolvedTargets; ++i) {
        const auto address = IpAddress::parse(addresses[i]);
        const std::string text = address ? address->toString() : addresses[i];
        // The resolver answers address texts; one that is none counts as of any family.
        const char* family = !address ? "ANY" : address->isIpv4() ? "IPv4" : "IPv6";
        listed.push_back({{"ipHash", p2pDiagnosticHash(text)},
                          {"cached", std::find(cached.begin(), cached.end(), text) != cached.end()},
                          {"family", family}});
        // Text that is no address is logged but not probed or looked up in the routes.
        if (address) targets.emplace_back("apiResolved" + std::to_string(i), text);
    }
    run.note("phase=dns outcome=success elapsedMs=" + elapsed + " addresses=" + listed.dump());
}

base::Future<void> WindowsPathDiagnostics::probeApiAddresses(const Run& run, const PathCaptureTargets& targets) {
    std::vector<std::string> ips;
    for (const auto& [role, ip] : targets) {
        if (ips.size() == kMaxApiProbes) break;
        // Cached and resolved roles both start with "api"; the endpoint and tunnel targets do not
        // and are left out. Cached ones come first in the list, so they take the limited probe
        // places first, and an address in both groups is probed once.
        if (role.starts_with("api") && std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(ip);
    }
    std::vector<base::Future<void>> probes;
    for (const std::string& ip : ips) {
        if (!run.current()) break;
        probes.push_back(probeAndLog(run, ip));
    }
    // The probes refer to the run, so they have to finish before this step returns.
    co_await base::waitAll(std::move(probes));
}

// Turns a failure into a log line, so that one address cannot end the probes of the others. The
// address is taken by value because the coroutine's frame must own it across suspensions.
base::Future<void> WindowsPathDiagnostics::probeAndLog(const Run& run, std::string ip) {
    std::exception_ptr failure;
    base::Json result;
    try {
        result = co_await probeApiAddress(ip, run.request.apiHost);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run.note("phase=apiDirect outcome=failed error=" + cloudVerificationErrorCode(failure));
    } else {
        run.note("phase=apiDirect ipHash=" + p2pDiagnosticHash(ip) + " result=" + result.dump());
    }
}

base::Future<void> WindowsPathDiagnostics::readAndLogRoutes(const Run& run, const PathCaptureTargets& targets) {
    base::Clock& clock = _clock;
    std::exception_ptr failure;
    std::string snapshot;
    try {
        // One limit covers both reading the routes and reducing them to the loggable form.
        snapshot = co_await base::timeout(readSanitizedRoutes(targets), kRouteStepLimit, clock);
    } catch (...) {
        failure = std::current_exception();
    }
    // _osRoutesLine() reads and writes a member, so the owner must still be there.
    if (!run.alive) co_return;
    if (failure) {
        run.note("phase=osRoutes outcome=failed error=" + routeErrorCode(failure));
    } else {
        run.note(_osRoutesLine(snapshot));
    }
}

// Takes the targets by value so that its frame owns them while the read is pending.
base::Future<std::string> WindowsPathDiagnostics::readSanitizedRoutes(PathCaptureTargets targets) {
    const std::string json = co_await readRoutes(targets);
    co_return sanitizeRouteRecords(json);
}

bool WindowsPathDiagnostics::logDeltas(const Run& run, const PeerCounters& before, const PeerCounters& after) {
    bool progress = false;
    for (const auto& [hash, now] : after) {
        const auto earlier = std::find_if(before.begin(), before.end(), [&](const auto& e) { return e.first == hash; });
        // A peer that is only in the second sample has nothing to be compared with; one only in
        // the first is not visited at all.
        if (earlier == before.end()) continue;
        const PeerCounterSample& then = earlier->second;
        const bool rxFell = now.rx && then.rx && *now.rx < *then.rx;
        const bool txFell = now.tx && then.tx && *now.tx < *then.tx;
        // One falling counter makes both differences unknown, since the peer's counting has
        // started again.
        const bool countersReset = rxFell || txFell;
        // From 500 to 800 this gives "300"; from 500 to 100, or with either value missing,
        // "unknown".
        const auto delta = [countersReset](const auto& a, const auto& b) {
            return countersReset || !a || !b ? std::string("unknown") : std::to_string(*a - *b);
        };
        // A missing time counts as 0, so a first handshake between the samples is an advance.
        const bool handshakeAdvanced = now.handshakeSec.value_or(0) > then.handshakeSec.value_or(0);
        run.note("phase=delta peerHash=" + hash + " countersReset=" + boolText(countersReset) +
                 " rxDelta=" + delta(now.rx, then.rx) + " txDelta=" + delta(now.tx, then.tx) +
                 " handshakeAdvanced=" + boolText(handshakeAdvanced));
        // Growth in sent bytes alone is no progress, as sending does not show that the peer
        // answers.
        if ((!countersReset && now.rx && then.rx && *now.rx > *then.rx) || handshakeAdvanced) progress = true;
    }
    return progress;
}

std::string WindowsPathDiagnostics::_osRoutesLine(const std::string& snapshot) {
    if (_lastRouteSnapshot && *_lastRouteSnapshot == snapshot) return "phase=osRoutes unchanged=true";
    // A larger snapshot is not kept, which bounds the memory held; it is then logged in full each
    // time, even when unchanged.
    if (snapshot.size() <= kMaxRememberedSnapshot) {
        _lastRouteSnapshot = snapshot;
    } else {
        _lastRouteSnapshot.reset();
    }
    return "phase=osRoutes snapshot=" + snapshot;
}

// Connects by TCP to the address, then does the TLS handshake under the host name. Failures of
// either step go into the result instead of being thrown, and the time limit applies to each step
// separately.
base::Future<base::Json> WindowsPathDiagnostics::probeApiAddress(std::string ip, std::string host, int port,
                                                                 base::Duration timeout) {
    base::Clock& clock = _clock;
    auto stepStarted = clock.monotonicNow();
    base::Json result = {{"tcp", "notAttempted"}, {"tls", "notAttempted"}};
    // Names the result entry that a failure is written to, so it has to move on together with the
    // work.
    std::string step = "tcp";
    std::exception_ptr failure;
    try {
        const auto address = IpAddress::parse(ip);
        // Thrown inside the try block, so a malformed address is reported as a failed "tcp" step.
        if (!address) throw std::invalid_argument("Not an IP address");
        SocketHandle socket = co_await withinLimit(
            connectTcp(QString::fromStdString(address->toString()), static_cast<quint16>(port)), timeout, clock);
        result["tcp"] = "success";
        result["tcpMs"] = base::millisecondsSince(clock, stepStarted);
        result["sourceHash"] = p2pDiagnosticHash(canonicalOr(socket->localAddress().toString().toStdString()));
        step = "tls";
        // Restarted so that "tlsMs" leaves out the time of the TCP connection.
        stepStarted = clock.monotonicNow();
        socket = co_await withinLimit(startTls(std::move(socket), QString::fromStdString(host)), timeout, clock);
        result["tls"] = "success";
        result["tlsMs"] = base::millisecondsSince(clock, stepStarted);
        // The socket is aborted as its last handle goes here.
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failed handshake overwrites only its own entry: "tcp" stays "success" while "tls"
        // becomes "failed". After a failed connection "tls" stays "notAttempted".
        result[step] = "failed";
        result[step + "Ms"] = base::millisecondsSince(clock, stepStarted);
        std::string code = cloudVerificationErrorCode(failure);
        try {
            // Thrown again only to learn its type; a TLS connect failure gets its own code in
            // place of the general one.
            std::rethrow_exception(failure);
        } catch (const ConnectFailure& connectFailure) {
            if (connectFailure.isTls()) code = "TLS_HANDSHAKE";
        } catch (...) {
        }
        result["error"] = code;
    }
    co_return result;
}

base::Future<std::string> WindowsPathDiagnostics::readRoutes(const PathCaptureTargets& targets) {
    return readPowerShellOutput(routeScript(targets));
}

std::string WindowsPathDiagnostics::routeScript(const PathCaptureTargets& targets) {
    std::vector<std::string> literals;
    for (const auto& [role, ip] : targets) {
        const auto address = canonicalAddress(ip);
        // Role and address go between single quotes without escaping, so only accepted tokens and
        // parsed addresses may enter the script.
        if (!isRouteToken(role) || !address) continue;
        literals.push_back("@{ role = '" + role + "'; ip = '" + *address + "' }");
    }
    // Without usable targets the placeholder is replaced by an empty text.
    return filledToolScript("windows_path_routes.ps1", kTargetsPlaceholder, text_util::join(literals, ", "));
}

base::Future<std::string> WindowsPathDiagnostics::readPowerShellOutput(const std::string& script) {
    const FinishedProcess finished = co_await runPowerShellScript(_processes, script, kPowerShellLimit);
    // Checked before the output is looked at, so a run cut off by the limit is reported as a
    // timeout and not by its exit code.
    if (finished.endedByLimit) {
        throw base::TimeoutException(kPowerShellLimit, "PowerShell did not finish within " +
                                                           std::to_string(kPowerShellLimit.count()) + " ms");
    }
    co_return powerShellOutputText(finished.output);
}

// Gives the failures particular to the route step their own codes and leaves the rest, a null
// pointer included, to the general mapping. A start failure with system error 2 becomes
// "PROCESS_START_2".
std::string WindowsPathDiagnostics::routeErrorCode(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const WindowsRouteReadFailure& failure) {
        return failure.code();
    } catch (const nlohmann::json::exception&) {
        return "INVALID_JSON";
    } catch (const ProcessException& failure) {
        return "PROCESS_START_" + std::to_string(failure.errorCode());
    } catch (...) {
    }
    return cloudVerificationErrorCode(error);
}

// Walks the key and value lines in order: a "public_key" line selects the peer, and the counter
// lines after it belong to that peer until the next key. Peers are kept under the hash of their
// key, in the order of first appearance.
PeerCounters WindowsPathDiagnostics::peerCounters(const std::optional<std::string>& text) {
    // No text, or a text that carries an error code, gives no peers.
    if (!text || runtimeErrorCode(*text)) return {};
    PeerCounters counters;
    // Points into the list and is set anew at each key, so growth of the list does not leave it in
    // use with an old position.
    PeerCounterSample* peer = nullptr;
    for (const auto& [key, value] : engineReadbackLines(*text)) {
        if (key == "public_key") {
            const std::string hash = p2pDiagnosticHash(value);
            const auto known = std::find_if(counters.begin(), counters.end(), [&](const auto& e) { return e.first == hash; });
            // A key listed twice starts over in its first place.
            peer = known != counters.end() ? &(known->second = PeerCounterSample{})
                                           : &counters.emplace_back(hash, PeerCounterSample{}).second;
            continue;
        }
        // Lines before the first key belong to no peer.
        if (peer == nullptr) continue;
        if (key == "rx_bytes") {
            // An unusable value leaves the counter as it was, so it stays unknown unless an
            // earlier line had set it.
            if (auto n = nonNegative(value)) peer->rx = n;
        } else if (key == "tx_bytes") {
            if (auto n = nonNegative(value)) peer->tx = n;
        } else if (key == "last_handshake_time_sec") {
            if (auto n = nonNegative(value)) peer->handshakeSec = n;
        }
    }
    return counters;
}

}  // namespace lumvale
