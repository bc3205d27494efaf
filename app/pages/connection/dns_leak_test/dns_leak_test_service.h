#pragma once
// The client side of the DNS-leak test: a token from the test service, lookups
// of names under it through the machine's own resolvers, marker lookups whose
// answers show whether they took the expected path, and the service's list of
// the resolvers that asked its name server.
#include "app/network/_dio/base/http_client.h"
#include "app/pages/connection/dns_leak_test/models/dns_leak_models.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace lumvale {

class HostResolver;
class LoganHttpRecorder;

// Thread rule: UI thread only. It keeps no state between calls; a lookup given
// up after its limit is not cancelled, its late answer is dropped. It must
// outlive the operations it runs.
class DnsLeakTestService {
public:
    static constexpr std::int64_t kMinProbes = 1;
    static constexpr std::int64_t kMaxProbes = 20;
    static constexpr const char* kMarkerAddress = "192.0.2.1";
    static constexpr base::Duration kResultProcessingWait{1500};
    static constexpr base::Duration kRequestLimit{30000};
    static constexpr base::Duration kLookupLimit{3000};
    static constexpr base::Duration kRetryPause{800};
    static constexpr int kResultAttempts = 4;
    static constexpr base::Duration kTransferTimeout{15000};

    // `client` is the service's own (see createClient); `resolver` the
    // operating system's lookup of all address families.
    DnsLeakTestService(HttpClient client, HostResolver& resolver, base::Clock& clock);

    // A client for the service at `origin`: no proxy whatever the environment
    // says (a proxy would take the lookups' place in what the service sees),
    // every exchange recorded in the log.
    static HttpClient createClient(const std::string& origin, LoganHttpRecorder& httpLog);

    static std::int64_t clampProbes(std::int64_t probes);
    // "i.token.zone" and "i.token.chk.zone", i from 1.
    static std::string resolverProbeName(std::int64_t i, const std::string& token, const std::string& zone);
    static std::string markerProbeName(std::int64_t i, const std::string& token, const std::string& zone);

    // Fails with FormatException "DNS leak token response is empty" for an
    // empty or null body, and with the transport's, the status's, a JsonTypeError
    // or base::TimeoutException for the rest.
    base::Future<DnsLeakTokenResponse> requestToken();
    // Lookups one after another; time-outs and name-resolution failures are
    // ignored, any other failure ends the pass.
    base::Future<void> runResolverProbes(std::int64_t probes, std::string token, std::string zone);
    base::Future<DnsLeakProbeResult> runMarkerProbes(std::int64_t probes, std::string token, std::string zone);
    base::Future<void> waitForResultProcessing();
    // Fails with FormatException "DNS leak result response is empty" for an
    // empty or null body, JsonTypeError for resolvers that are not a list.
    base::Future<DnsLeakResultResponse> fetchResult(std::string token);
    // After the processing wait, up to four requests 800 ms apart until one
    // names a resolver; the last reply otherwise. A failure is not retried.
    base::Future<DnsLeakResultResponse> fetchResultWithRetry(std::string token);

private:
    base::Future<base::Json> _get(std::string path);
    // The answer's addresses, or none when the lookup ran out of time or the
    // name did not resolve; other failures pass through.
    base::Future<std::optional<std::vector<std::string>>> _lookup(std::string name);

    HttpClient _client;
    HostResolver& _resolver;
    base::Clock& _clock;
};

}  // namespace lumvale
