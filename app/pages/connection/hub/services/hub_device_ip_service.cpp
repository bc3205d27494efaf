#include "app/pages/connection/hub/services/hub_device_ip_service.h"

#include "app/network/_dio/logan/logan_interceptor.h"
#include "app/pages/connection/hub/services/hub_start_support.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <memory>

namespace lumvale {

namespace {

// Which of the two ends of a request came first: the caller's cancel or our own
// deadline. The HTTP client reports both as an aborted request, so the lookup keeps
// its own record of why it aborted.
struct RequestEnd {
    bool cancelled = false;
    bool timedOut = false;
    HttpCancelToken abort;
};

}  // namespace

std::vector<QUrl> resolveHubDeviceIpDirectExternalProbeUris(const std::array<std::string, 3>& hosts) {
    std::vector<QUrl> uris;
    uris.reserve(6);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const QUrl uri(QStringLiteral("https://%1%2").arg(QString::fromStdString(hosts[i]),
                                                           i == 2 ? QStringLiteral("/ip") : QStringLiteral("/")));
        // Each service gets a second try before the next one is asked.
        uris.push_back(uri);
        uris.push_back(uri);
    }
    return uris;
}

base::Duration _shorterDuration(base::Duration timeout) { return std::min(timeout, kHubDeviceIpMaxTimeout); }

HttpClient createHubDeviceIpClient(base::Duration timeout, LoganHttpRecorder& httpLog) {
    HttpBaseOptions options;
    options.timeouts = {timeout, timeout, timeout};
    HttpClient client(std::move(options));
    LoganInterceptor::addTo(client, httpLog);
    return client;
}

base::Future<std::optional<std::string>> fetchHubDeviceIp(QUrl uri, HttpCancelToken token, base::Duration timeout,
                                                          LoganHttpRecorder& httpLog, base::Clock& clock) {
    const base::Duration limit = _shorterDuration(timeout);
    const HttpClient client = createHubDeviceIpClient(limit, httpLog);
    const auto end = std::make_shared<RequestEnd>();
    const std::uint64_t cancelListener = token.addListener([end] {
        end->cancelled = true;
        end->abort.cancel("cancelled");
    });
    HttpRequestOptions request =
        client.compose(uri.toString().toStdString(), nullptr, base::Json::object(), end->abort, {});
    std::optional<std::string> body;
    std::exception_ptr failure;
    bool connectTimeout = false;
    try {
        // The client's own timers start inside fetch, before the deadline below, so a
        // connection that does not come within the limit is reported by the client.
        const base::Future<HttpResponse> fetching = client.fetch(std::move(request));
        const base::Timer deadline = clock.oneShot(limit, [end] {
            if (end->cancelled) return;
            end->timedOut = true;
            end->abort.cancel("timeout");
        });
        const HttpResponse response = co_await fetching;
        if (response.statusCode == 200) body = response.body;
    } catch (const HttpError& e) {
        connectTimeout = e.kind() == HttpErrorKind::connectionTimeout;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    token.removeListener(cancelListener);
    if (!failure || end->cancelled) co_return body;
    if (connectTimeout) {
        Logan::network("fetchHubDeviceIp timeout uri=" + uri.toString().toStdString(), hub_support::kTag);
    } else if (end->timedOut) {
        const auto timedOut = std::make_exception_ptr(base::TimeoutException(limit));
        Logan::error("fetchHubDeviceIp failed: " + hub_support::describeWithStack(timedOut), hub_support::kTag, true);
    } else {
        Logan::error("fetchHubDeviceIp failed: " + hub_support::describeWithStack(failure), hub_support::kTag, true);
    }
    co_return std::nullopt;
}

base::Future<std::optional<std::string>> HubDeviceIpService::fetch(QUrl uri, HttpCancelToken token,
                                                                   base::Duration timeout) const {
    if (token.isCancelled()) return base::Future<std::optional<std::string>>::value(std::nullopt);
    return fetchHubDeviceIp(std::move(uri), std::move(token), _shorterDuration(timeout), _httpLog, _clock);
}

}  // namespace lumvale
