#pragma once
// Records in the tunnel log how Windows routes the traffic that must reach the
// control plane, the cloud relay and the tunnel target while the tunnel runs,
// and whether the engine's peers move data. Observation only: it changes no
// route, no configuration and no state of the tunnel.
//
// One capture samples the engine's per-peer counters, resolves the API host,
// opens direct TCP and TLS connections to up to three API addresses, asks
// PowerShell which route Windows selects for each address of interest, waits
// 3 s, samples the counters again and logs the difference. Addresses, keys,
// host names and route details appear in the log only as short hashes.
//
// Captures are spaced per session state (session, network revision,
// configuration version, cloud endpoint): 60 s, doubling while nothing
// improves, at most 900 s. One capture runs at a time; a request that arrives
// meanwhile is dropped, not queued.
//
// UI thread only; the PowerShell child process is the only work outside it.
// The object may be destroyed while a capture waits: the capture then ends
// without touching it. Not guaranteed: the route script's cmdlets only exist
// on Windows; elsewhere the route step logs its failure.
#include "app/tool/async_process_runner.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/json.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale {

class HostResolver;

// The counters of one peer in a runtime readback; each only when present.
struct PeerCounterSample {
    std::optional<std::int64_t> rx;
    std::optional<std::int64_t> tx;
    std::optional<std::int64_t> handshakeSec;
};

// The peers of one readback, keyed by the hash of their public key, in readback order.
using PeerCounters = std::vector<std::pair<std::string, PeerCounterSample>>;

// Role name to IP address text, in the order the roles were added.
using PathCaptureTargets = std::vector<std::pair<std::string, std::string>>;

// What the tunnel runtime hands to one capture request.
struct WindowsPathCaptureRequest {
    std::string apiHost;
    // The cached API addresses, best first.
    std::vector<std::string> apiIps;
    // The endpoint ("host:port") of the cloud peer of the committed configuration.
    std::optional<std::string> cloudEndpoint;
    // The counter of engine configuration writes.
    std::int64_t configVersion = 0;
    // Whether the session this request was made for is still the current one.
    std::function<bool()> isCurrent;
    std::int64_t networkRevision = 0;
    // The engine's UAPI "get" text (none when it gave nothing).
    std::function<base::Future<std::optional<std::string>>()> readRuntimeConfiguration;
    // "p2pRoundFailed", "cloudProbeFailed" or "cloudConfigurationVerified".
    std::string reason;
    std::int64_t sessionCounter = 0;
    std::optional<std::string> tunnelTarget;
};

class WindowsPathDiagnostics {
public:
    using LineSink = std::function<void(const std::string&)>;
    // The canonical "host:port" or "[IPv6]:port" of an endpoint, or none when malformed.
    using EndpointNormalizer = std::function<std::optional<std::string>(std::optional<std::string_view>)>;

    static constexpr base::Duration kBaseInterval{60000};
    static constexpr base::Duration kMaxInterval{900000};
    static constexpr int kMaxBackoff = 4;
    static constexpr base::Duration kReadbackLimit{2000};
    static constexpr base::Duration kLookupLimit{2000};
    static constexpr base::Duration kProbeLimit{2000};
    static constexpr int kApiPort = 443;
    static constexpr std::size_t kMaxApiProbes = 3;
    static constexpr base::Duration kPowerShellLimit{7000};
    static constexpr base::Duration kRouteStepLimit{8000};
    static constexpr base::Duration kCounterWait{3000};
    // A longer snapshot is logged in full every time, never as unchanged.
    static constexpr std::size_t kMaxRememberedSnapshot = 65536;

    // `log` receives the finished lines (the tunnel log); `clock` is read as a
    // stopwatch started here; `processes` runs PowerShell; `normalizeEndpoint`
    // gives the canonical form of the cloud endpoint.
    WindowsPathDiagnostics(LineSink log, base::Clock& clock, HostResolver& resolver, AsyncProcessRunner& processes,
                           EndpointNormalizer normalizeEndpoint);
    WindowsPathDiagnostics(const WindowsPathDiagnostics&) = delete;
    WindowsPathDiagnostics& operator=(const WindowsPathDiagnostics&) = delete;

    // Takes one capture when admitted (not busy, still current, spacing
    // passed). Never fails: every step logs its own failure.
    base::Future<void> capture(WindowsPathCaptureRequest request);

    // TCP to ip:port, then TLS over it with `host` as the name the certificate
    // must match, each step within `timeout`. Answers {"tcp", "tls"} with
    // "notAttempted", "success" or "failed", the steps' "tcpMs"/"tlsMs", the
    // "sourceHash" of the local address after a TCP success, and the failed
    // step's "error". Never fails; both sockets are closed in every case.
    base::Future<base::Json> probeApiAddress(std::string ip, std::string host, int port = kApiPort,
                                             base::Duration timeout = kProbeLimit);

    // The route records PowerShell writes for `targets` (JSON text).
    base::Future<std::string> readRoutes(const PathCaptureTargets& targets);
    // The route script; only roles of letters, digits and underscores with an
    // IP address (in canonical form) take part.
    static std::string routeScript(const PathCaptureTargets& targets);
    // Runs `script` encoded and answers its standard output; the process is
    // ended after 7 s (TimeoutException). Fails with WindowsRouteReadFailure
    // for a non-zero exit or output that is not UTF-8, ProcessException when
    // PowerShell cannot start.
    base::Future<std::string> readPowerShellOutput(const std::string& script);
    // The short code of a route step's error.
    static std::string routeErrorCode(std::exception_ptr error);
    // The per-peer counters of a UAPI "get" text; empty for none or an engine error report.
    static PeerCounters peerCounters(const std::optional<std::string>& text);

    // The line of a successful route step, remembering the snapshot for the next one.
    std::string _osRoutesLine(const std::string& snapshot);

    bool isBusy() const { return _busy; }

private:
    struct Run;

    std::int64_t elapsedMs() const;
    std::int64_t elapsedMicros() const;
    // Applies the spacing; true when a capture may begin now (it is then busy).
    bool admit(const WindowsPathCaptureRequest& request);
    // The steps of one capture; each ends early once the run is no longer
    // current, and touches nothing of this object once it is gone.
    base::Future<void> captureSteps(const Run& run);
    base::Future<PeerCounters> sample(const Run& run, std::string phase);
    PathCaptureTargets captureTargets(const WindowsPathCaptureRequest& request) const;
    base::Future<void> lookUpApiHost(const Run& run, PathCaptureTargets& targets);
    base::Future<void> probeApiAddresses(const Run& run, const PathCaptureTargets& targets);
    base::Future<void> probeAndLog(const Run& run, std::string ip);
    base::Future<void> readAndLogRoutes(const Run& run, const PathCaptureTargets& targets);
    base::Future<std::string> readSanitizedRoutes(PathCaptureTargets targets);
    // Logs the counter deltas of the peers in both samples; true when one moved data or shook hands.
    static bool logDeltas(const Run& run, const PeerCounters& before, const PeerCounters& after);

    LineSink _log;
    base::Clock& _clock;
    HostResolver& _resolver;
    AsyncProcessRunner& _processes;
    EndpointNormalizer _normalizeEndpoint;
    base::Clock::MonotonicTime _started;
    std::optional<std::int64_t> _lastCaptureAtMs;
    std::optional<std::string> _captureKey;
    std::optional<std::string> _lastRouteSnapshot;
    int _backoff = 0;
    bool _busy = false;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
