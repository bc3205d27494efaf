/*
 * Opens the connections of control-plane clients and, for maintenance hosts without a proxy, runs
 * a race. The attempt by host name starts at once; the cached addresses join when the head start
 * ends or that attempt fails, whichever is first. Every attempt reports to win or fail, and the
 * decided flag lets a single outcome complete the result. A win also feeds the peer's address back
 * into the known addresses or the resolver, so that later races can use it.
 */
#include "app/network/_dio/lumvale/control_plane_http_client_adapter.h"

#include "app/awg/bypass/bypass_resolver.h"
#include "app/network/_dio/base/environment_proxy.h"
#include "app/tool/app_global_data.h"
#include "app/tool/region_tool.h"
#include "app/utils/ip_address.h"
#include "app/utils/logan/http_diagnostic.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_http_persistence_policy.h"
#include "base/async/combinators.h"

#include <QHostAddress>

#include <algorithm>
#include <functional>

namespace lumvale {

namespace {

constexpr std::string_view kDomainStage = "domainDnsTcpTls";
constexpr std::string_view kCachedStage = "cachedConnect";

// A newly working API address goes first in the known addresses and is stored.
void recordSuccessfulIp(AppGlobalData& known, const std::string& address) {
    if (!IpAddress::parse(address)) return;
    const std::vector<std::string> current = TolvarRegionTool::currentApiIps(known);
    // An address the current list already holds changes nothing: neither the order nor the stored
    // value.
    if (std::find(current.begin(), current.end(), address) != current.end()) return;
    std::vector<std::string> ips{address};
    // With {A, B} known, a new C gives {C, A, B}. The test keeps C from appearing twice if
    // serverIps held it although the current list did not.
    for (const std::string& old : known.serverIps) {
        if (old != address) ips.push_back(old);
    }
    known.serverIps = std::move(ips);
    known.lastServerIp = address;
    // The save runs on its own, so the finished connection does not wait for storage.
    base::spawn(known.stored().saveServerIp(address));
    Logan::httpDiagnostic(HttpDiagnostic::addressCacheUpdated);
}

// The peer's address in canonical form (as Qt prints it when it is not a plain literal).
std::string remoteAddressOf(const SocketHandle& socket) {
    const std::string text = socket->peerAddress().toString().toStdString();
    const std::optional<IpAddress> address = IpAddress::parse(text);
    return address ? address->toString() : text;
}

// One race: the first ready attempt wins; the decided flag makes it the only
// winner, and cleanup leaves no timer, attempt or socket of the race behind.
// Pending attempts keep the race alive through their completion callbacks. Once
// the owner of the resolver and the known addresses has gone, the race's next
// step cancels it instead.
class ControlPlaneRace : public std::enable_shared_from_this<ControlPlaneRace> {
public:
    ControlPlaneRace(BypassResolver& routes, AppGlobalData& known, base::LifetimeWatch owner, QUrl uri,
                     std::vector<std::string> cached, std::shared_ptr<ControlPlaneConnectionTrace> trace)
        : _routes(routes),
          _known(known),
          _owner(std::move(owner)),
          _uri(std::move(uri)),
          _cached(std::move(cached)),
          _trace(std::move(trace)) {}

    ConnectionTask start() {
        // The timer and the cancel function hold the race weakly, so neither prolongs its life;
        // after the race has gone both do nothing.
        const std::weak_ptr<ControlPlaneRace> weak = weak_from_this();
        _cachedStart = base::clock().oneShot(ControlPlaneHttpClientAdapter::kDomainHeadStart, [weak] {
            if (auto race = weak.lock()) race->startCachedAttempts();
        });
        startAttempt(std::nullopt);
        return ConnectionTask{_result.future(), [weak] {
                                  if (auto race = weak.lock()) race->cancelByCaller();
                              }};
    }

private:
    struct Attempt {
        std::optional<std::string> address;  // none: the attempt by host name
        // A failure sets this too, so a socket that arrives after the time limit is ignored by
        // win.
        bool cancelled = false;
        bool settled = false;  // won, failed or cancelled: nothing more to cancel
        std::function<void()> cancelTask;
        base::Timer timer;

        std::string_view stage() const { return address ? kCachedStage : kDomainStage; }
    };

    void startAttempt(std::optional<std::string> address) {
        auto attempt = std::make_shared<Attempt>();
        attempt->address = std::move(address);
        // Counted before the connection starts, so that each failure has its own count to take
        // back.
        ++_pending;
        // The time limit applies to cached addresses; the attempt by host name gets no timer here.
        if (attempt->address) {
            attempt->timer = base::clock().oneShot(
                ControlPlaneHttpClientAdapter::kCachedAttemptLimit,
                [weak = weak_from_this(), weakAttempt = std::weak_ptr<Attempt>(attempt)] {
                    const auto race = weak.lock();
                    const auto attempt = weakAttempt.lock();
                    if (!race || !attempt) return;
                    race->fail(*attempt, std::make_exception_ptr(base::TimeoutException(
                                             ControlPlaneHttpClientAdapter::kCachedAttemptLimit,
                                             "Cached connection timed out")));
                });
        }
        if (_trace) _trace->stage(attempt->stage());
        ConnectionTask task = attempt->address
                                  ? ControlPlaneHttpClientAdapter::_startPinnedConnect(*attempt->address, _uri)
                                  : ControlPlaneHttpClientAdapter::connectNormally(_uri);
        // The cancel function and the list entry must be in place before the completion callback
        // is attached, because fail calls cancelTask and cleanup walks the list.
        attempt->cancelTask = std::move(task.cancel);
        _attempts.push_back(attempt);
        task.socket.onComplete([self = shared_from_this(), attempt](const base::Future<SocketHandle>& done) {
            SocketHandle socket;
            try {
                // A failed connection rethrows its error here, so success and failure both pass
                // through this callback.
                socket = done.result();
            } catch (...) {
                self->fail(*attempt, std::current_exception());
                return;
            }
            self->win(*attempt, std::move(socket));
        });
    }

    // Reached from the head-start timer and from a failed host-name attempt; the first guard lets
    // just one of them start the addresses. If the host name fails early in the head start, the
    // addresses start right then and the timer is cancelled.
    void startCachedAttempts() {
        if (_cachedStarted || _decided) return;
        if (!_owner) return cancel("Control plane connection cancelled: its owner has gone");
        _cachedStarted = true;
        _cachedStart.cancel();
        for (const std::string& address : _cached) startAttempt(address);
        // Matters when there are no cached addresses. After a host-name failure nothing is pending
        // and the race fails here; if the timer came first, the host-name attempt still counts as
        // 1 and the race waits for it.
        checkFailure();
    }

    // A socket that arrives for a decided race or a cancelled attempt is dropped,
    // which closes it.
    void win(Attempt& attempt, SocketHandle socket) {
        if (_decided || attempt.cancelled) return;
        if (!_owner) return cancel("Control plane connection cancelled: its owner has gone");
        _decided = true;
        // Settled before cleanup runs, which would otherwise cancel the winner's own connection.
        attempt.settled = true;
        attempt.timer.cancel();
        // Read now because the socket is moved into the result below.
        const std::string remote = remoteAddressOf(socket);
        if (_trace) {
            _trace->stage(attempt.stage());
            // The last argument tells whether the peer is one of the cached addresses, which can
            // also be true when the host-name attempt wins.
            _trace->event("success", nullptr, remote,
                          std::find(_cached.begin(), _cached.end(), remote) != _cached.end());
        }
        // The losing attempts are cancelled and the trace is closed before the result reaches its
        // waiter.
        cleanup();
        _result.complete(std::move(socket));
        // An address of the current API host joins the known addresses; one of another maintenance
        // host is remembered by the resolver for that URI.
        if (BypassResolver::isCurrentApiHost(_uri)) {
            recordSuccessfulIp(_known, remote);
        } else {
            _routes.rememberMaintenanceAddress(_uri, remote);
        }
        Logan::httpDiagnostic(attempt.address ? HttpDiagnostic::cachedAddressConnected : HttpDiagnostic::dnsConnected,
                              std::nullopt, LoganHttpPersistencePolicy::endpoint(_uri));
    }

    void fail(Attempt& attempt, std::exception_ptr error) {
        // An attempt that timed out may complete again with an error once it is cancelled. This
        // guard drops that second report, so _pending falls once per attempt.
        if (_decided || attempt.cancelled) return;
        attempt.cancelled = true;
        attempt.settled = true;
        attempt.timer.cancel();
        attempt.cancelTask();
        --_pending;
        _lastError = error;
        if (_trace) {
            _trace->stage(attempt.stage());
            _trace->event("failed", error, attempt.address);
        }
        Logan::httpDiagnostic(
            attempt.address ? HttpDiagnostic::cachedAddressFailed : HttpDiagnostic::dnsConnectionFailed, std::nullopt,
            LoganHttpPersistencePolicy::endpoint(_uri));
        // Without a host-name attempt to wait for, the rest of the head start would be lost time.
        if (!attempt.address) startCachedAttempts();
        checkFailure();
    }

    // The race fails only when the cached addresses have been started and every attempt has
    // failed. With two addresses _pending goes 3, 2, 1, 0, and only the last step completes the
    // error, which describes the latest failure.
    void checkFailure() {
        if (_decided || !_cachedStarted || _pending != 0) return;
        _decided = true;
        cleanup();
        _result.completeError(ConnectFailure("Unable to connect to control plane " + _uri.host().toStdString() +
                                                 " through DNS or cached addresses: " +
                                                 base::describeException(_lastError),
                                             false));
    }

    void cancelByCaller() {
        if (_decided) return;
        // Must come before cancel, whose cleanup closes the trace.
        if (_trace) _trace->event("callerCancelled");
        cancel("Control plane connection cancelled");
    }

    // Callers check _decided first, since the result may be completed only once.
    void cancel(const std::string& reason) {
        _decided = true;
        cleanup();
        _result.completeError(ConnectFailure(reason, false));
    }

    // Expects _decided to be set already: a completion that a cancel sets off then returns at once
    // from win or fail and cannot start attempts or change the list during the loop.
    void cleanup() {
        _cachedStart.cancel();
        for (const auto& attempt : _attempts) {
            if (attempt->settled) continue;
            attempt->cancelled = true;
            attempt->settled = true;
            attempt->timer.cancel();
            attempt->cancelTask();
        }
        _attempts.clear();
        if (_trace) _trace->close();
    }

    BypassResolver& _routes;
    AppGlobalData& _known;
    const base::LifetimeWatch _owner;
    const QUrl _uri;
    const std::vector<std::string> _cached;
    const std::shared_ptr<ControlPlaneConnectionTrace> _trace;
    base::Completer<SocketHandle> _result;
    std::vector<std::shared_ptr<Attempt>> _attempts;
    base::Timer _cachedStart;
    bool _decided = false;
    bool _cachedStarted = false;
    // Attempts started and not yet failed; 1 during the head start, for the host name.
    int _pending = 0;
    std::exception_ptr _lastError;
};

// The two stages of a pinned attempt; a cancel ends the stage that runs.
struct PinnedStages {
    // Shared by the coroutine and the task's cancel function: first it ends the TCP connect, later
    // the TLS handshake.
    std::function<void()> cancelCurrent;
    bool cancelled = false;
};

// The arguments are taken by value so that they live in the coroutine, which can outlast the call
// that started it.
base::Future<SocketHandle> runPinnedConnect(std::shared_ptr<PinnedStages> stages, base::Future<SocketHandle> tcp,
                                            QUrl uri) {
    SocketHandle socket;
    try {
        socket = co_await tcp;
    } catch (const ConnectFailure&) {
        // A connect error that follows a cancel is reported as the cancellation.
        if (stages->cancelled) throw ConnectFailure("Cached connection cancelled", false);
        throw;
    }
    // The cancel may have come after TCP succeeded, when there was nothing left to end; without
    // this check TLS would still start.
    if (stages->cancelled) throw ConnectFailure("Cached connection cancelled", false);
    if (uri.scheme() != QLatin1String("https")) co_return socket;
    ConnectionTask tls = startTls(std::move(socket), uri.host());
    // From here on a cancel must reach the handshake, because the TCP stage is over.
    stages->cancelCurrent = tls.cancel;
    try {
        const base::Future<SocketHandle> encrypted = tls.socket;
        SocketHandle ready = co_await encrypted;
        if (stages->cancelled) throw ConnectFailure("Cached TLS cancelled", true);
        co_return ready;
    } catch (const ConnectFailure&) {
        if (stages->cancelled) throw ConnectFailure("Cached TLS cancelled", true);
        throw;
    }
}

}  // namespace

ControlPlaneHttpClientAdapter::ControlPlaneHttpClientAdapter(BypassResolver& routes, AppGlobalData& known,
                                                             base::LifetimeWatch owner)
    : _routes(routes), _known(known), _owner(std::move(owner)) {
    _createHttpClient();
}

void ControlPlaneHttpClientAdapter::_createHttpClient() {
    // The factory and the proxy rule outlive no adapter: the HTTP client holds the
    // adapter for as long as it uses them.
    findProxy = [&routes = _routes](const QUrl& uri) {
        // Maintenance hosts skip the environment's proxy settings, which leaves _connect without a
        // proxy and lets it start the race.
        return routes.isMaintenanceUri(uri) ? std::string("DIRECT") : findProxyFromEnvironment(uri);
    };
    connectionFactory = [this](const QUrl& uri, const std::optional<ProxyTarget>& proxy) {
        return _connect(uri, proxy);
    };
}

ConnectionTask ControlPlaneHttpClientAdapter::_connect(const QUrl& uri, const std::optional<ProxyTarget>& proxy) {
    if (proxy || !_routes.isMaintenanceUri(uri)) return defaultConnectionFactory(uri, proxy);
    return startControlPlaneConnection(uri, _routes.resolveIpsForUri(uri), ControlPlaneConnectionTrace::sampled());
}

ConnectionTask ControlPlaneHttpClientAdapter::connectNormally(const QUrl& uri) { return lumvale::connectNormally(uri); }

ConnectionTask ControlPlaneHttpClientAdapter::startControlPlaneConnection(
    const QUrl& uri, const std::vector<std::string>& addresses, std::shared_ptr<ControlPlaneConnectionTrace> trace) {
    // Keeps the leading addresses in the order given: of six the first four, of two both.
    std::vector<std::string> cached(addresses.begin(),
                                    addresses.begin() + std::min(addresses.size(), kMaxCachedAddresses));
    auto race = std::make_shared<ControlPlaneRace>(_routes, _known, _owner, uri, std::move(cached), std::move(trace));
    return race->start();
}

ConnectionTask ControlPlaneHttpClientAdapter::_startPinnedConnect(const std::string& address, const QUrl& uri) {
    auto stages = std::make_shared<PinnedStages>();
    ConnectionTask tcp = connectTcp(QString::fromStdString(address), portOf(uri));
    // Set before the coroutine starts, since that replaces it with the TLS cancel; a later
    // assignment could put the finished TCP stage back.
    stages->cancelCurrent = tcp.cancel;
    return ConnectionTask{runPinnedConnect(stages, tcp.socket, uri), [stages] {
                              // The flag goes first, so that the error caused by the cancel is
                              // recognised as a cancellation.
                              stages->cancelled = true;
                              if (stages->cancelCurrent) stages->cancelCurrent();
                          }};
}

void ControlPlaneHttpClientAdapter::_recordSuccessfulIp(const std::string& address) {
    recordSuccessfulIp(_known, address);
}

}  // namespace lumvale
