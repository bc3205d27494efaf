/*
 * Does the network work of a DNS-leak test: it obtains a token, looks up names built from that
 * token and a zone, and fetches the result recorded for the token. HTTP requests go through _get
 * and lookups through _lookup, each under a time limit. A failed request throws to whoever awaits
 * it, while a lookup that times out or fails becomes an empty answer, so one lost probe does not
 * end the run. The coroutines use the client, resolver and clock after they resume, so these and
 * the service must outlive a pending future.
 */
#include "app/pages/connection/dns_leak_test/dns_leak_test_service.h"

#include "app/network/_dio/logan/logan_interceptor.h"
#include "app/network/host_resolver.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <QByteArray>

#include <algorithm>
#include <set>

namespace lumvale {

DnsLeakTestService::DnsLeakTestService(HttpClient client, HostResolver& resolver, base::Clock& clock)
    : _client(std::move(client)), _resolver(resolver), _clock(clock) {}

HttpClient DnsLeakTestService::createClient(const std::string& origin, LoganHttpRecorder& httpLog) {
    HttpBaseOptions options;
    options.baseUrl = origin;
    options.timeouts = {kTransferTimeout, kTransferTimeout, kTransferTimeout};
    options.contentType = "application/json";
    HttpClient client(std::move(options));
    LoganInterceptor::addTo(client, httpLog);
    return client;
}

// Zero or a negative count becomes kMinProbes and a huge one kMaxProbes, which also bounds how
// long the one-by-one probes can take.
std::int64_t DnsLeakTestService::clampProbes(std::int64_t probes) { return std::clamp(probes, kMinProbes, kMaxProbes); }

// Probe 1 with token " abc " and zone "example.org" asks for "1.abc.example.org". The leading
// number makes each name in a run different, so a resolver cannot answer one probe from its cache
// of another.
std::string DnsLeakTestService::resolverProbeName(std::int64_t i, const std::string& token, const std::string& zone) {
    return std::to_string(i) + '.' + text_util::trimmed(token) + '.' + text_util::trimmed(zone);
}

// The extra label keeps these names apart from the resolver probes: "1.abc.chk.example.org".
std::string DnsLeakTestService::markerProbeName(std::int64_t i, const std::string& token, const std::string& zone) {
    return std::to_string(i) + '.' + text_util::trimmed(token) + ".chk." + text_util::trimmed(zone);
}

base::Future<base::Json> DnsLeakTestService::_get(std::string path) {
    HttpRequestOptions request = _client.compose(path, nullptr, base::Json::object(), std::nullopt, {});
    request.timeouts.send = kRequestLimit;
    request.timeouts.receive = kRequestLimit;
    // The outer timeout caps the whole exchange; the separate send and receive limits alone could
    // add up to more than kRequestLimit.
    const base::Future<HttpResponse> fetching = base::timeout(_client.fetch(std::move(request)), kRequestLimit, _clock);
    const HttpResponse response = co_await fetching;
    co_return response.data;
}

base::Future<DnsLeakTokenResponse> DnsLeakTestService::requestToken() {
    const base::Future<base::Json> getting = _get("/dnsleak/id");
    const base::Json body = co_await getting;
    if (body.is_null()) throw FormatException("DNS leak token response is empty");
    co_return DnsLeakTokenResponse::fromJson(body);
}

base::Future<DnsLeakResultResponse> DnsLeakTestService::fetchResult(std::string token) {
    // One path segment whatever the service put in the token.
    const QByteArray segment = QByteArray::fromStdString(token).toPercentEncoding();
    // A token "a/b" is sent as "a%2Fb", so its slash does not start another segment.
    const base::Future<base::Json> getting = _get("/dnsleak/result/" + segment.toStdString());
    const base::Json body = co_await getting;
    if (body.is_null()) throw FormatException("DNS leak result response is empty");
    co_return DnsLeakResultResponse::fromJson(body);
}

base::Future<void> DnsLeakTestService::waitForResultProcessing() { return base::delay(kResultProcessingWait, _clock); }

// Waits once before the first request, then asks up to kResultAttempts times. A result that is
// found but lists no resolvers counts as not ready yet. When the attempts run out, the last
// response is returned as it is, so the caller must still check it; an exception from fetchResult
// ends the loop at once.
base::Future<DnsLeakResultResponse> DnsLeakTestService::fetchResultWithRetry(std::string token) {
    const base::Future<void> processing = waitForResultProcessing();
    co_await processing;
    DnsLeakResultResponse last;
    for (int attempt = 1; attempt <= kResultAttempts; ++attempt) {
        const base::Future<DnsLeakResultResponse> fetching = fetchResult(token);
        last = co_await fetching;
        if (last.found && !last.resolvers.empty()) co_return last;
        if (attempt < kResultAttempts) {
            const base::Future<void> pause = base::delay(kRetryPause, _clock);
            co_await pause;
        }
    }
    co_return last;
}

// Only these three failures become nullopt; other exceptions reach the caller. The name is taken
// by value because the coroutine may outlive the caller's string.
base::Future<std::optional<std::vector<std::string>>> DnsLeakTestService::_lookup(std::string name) {
    try {
        const base::Future<std::vector<std::string>> answering =
            base::timeout(_resolver.lookup(std::move(name)), kLookupLimit, _clock);
        std::vector<std::string> addresses = co_await answering;
        co_return addresses;
    } catch (const base::TimeoutException&) {
    } catch (const HostLookupException&) {
    } catch (const SocketException&) {
    }
    co_return std::nullopt;
}

base::Future<void> DnsLeakTestService::runResolverProbes(std::int64_t probes, std::string token, std::string zone) {
    const std::int64_t n = clampProbes(probes);
    for (std::int64_t i = 1; i <= n; ++i) {
        // Only the name server's record of who asked matters, not the answer.
        const auto looking = _lookup(resolverProbeName(i, token, zone));
        co_await looking;
    }
}

base::Future<DnsLeakProbeResult> DnsLeakTestService::runMarkerProbes(std::int64_t probes, std::string token,
                                                                     std::string zone) {
    DnsLeakProbeResult result;
    result.probes = clampProbes(probes);
    for (std::int64_t i = 1; i <= result.probes; ++i) {
        const auto looking = _lookup(markerProbeName(i, token, zone));
        const std::optional<std::vector<std::string>> answer = co_await looking;
        // The set folds repeated addresses: the marker address returned twice still counts as
        // matched, while the marker beside a different address is mismatched. No answer and an
        // empty answer both count as failed, so each probe raises exactly one counter.
        const std::set<std::string> distinct = answer ? std::set<std::string>(answer->begin(), answer->end())
                                                      : std::set<std::string>();
        if (distinct.empty()) {
            ++result.failed;
        } else if (distinct.size() == 1 && *distinct.begin() == kMarkerAddress) {
            ++result.matched;
        } else {
            ++result.mismatched;
        }
    }
    co_return result;
}

}  // namespace lumvale
