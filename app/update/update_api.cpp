/*
 * Requests the update manifest and turns a failed request or a body that is not a JSON object into
 * an empty result with a log line. fetchVersionJson starts the request on the client that dio()
 * makes at first use, then hands the pending response to the free coroutine fetchManifest. That
 * coroutine holds its own copies and so needs no UpdateApi while it waits.
 */
#include "app/update/update_api.h"

#include "app/configs/deployment_settings.h"
#include "app/network/_dio/base/lifetime_guard_interceptor.h"
#include "app/network/_dio/lumvale/control_plane_http_client_adapter.h"
#include "app/network/_dio/lumvale/sdwan_api.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/network/_dio/logan/logan_interceptor.h"

#include <exception>
#include <string>

namespace lumvale {

namespace {

const std::string kUpdateApiTag = "[UpdateApi]";

// Runs on the request's own future: the API object may be gone by then.
base::Future<std::optional<base::Json>> fetchManifest(base::Future<HttpResponse> sent, std::string url) {
    base::Json body;
    try {
        const HttpResponse response = co_await sent;
        body = response.data;
    } catch (...) {
        Logan::error("Fetch version JSON failed. " + LoganErrorSummary::build(std::current_exception(), {{"url", url}}),
                     kUpdateApiTag, true);
        co_return std::nullopt;
    }
    // The client decodes JSON only for a JSON content type; anything else arrives as text or bytes.
    if (!body.is_object()) {
        Logan::error("Invalid version JSON format", kUpdateApiTag, true);
        co_return std::nullopt;
    }
    co_return body;
}

}  // namespace

UpdateApi::UpdateApi(BypassResolver& bypass, AppGlobalData& apiAddresses, LoganHttpRecorder& httpLog)
    : _bypass(bypass), _apiAddresses(apiAddresses), _httpLog(httpLog) {}

HttpClient UpdateApi::createDio(BypassResolver& bypass, AppGlobalData& apiAddresses, LoganHttpRecorder& httpLog,
                                base::LifetimeWatch owner) {
    HttpBaseOptions options;
    options.timeouts.connect = kConnectTimeout;
    options.timeouts.receive = kReceiveTimeout;
    HttpClient client(std::move(options));
    // The watch is copied here because the guard below still needs it; only that last use may move
    // it away.
    client.httpClientAdapter = std::make_shared<ControlPlaneHttpClientAdapter>(bypass, apiAddresses, owner);
    LoganInterceptor::addTo(client, httpLog);
    // In front of the log's interceptor, whose recorder goes with the owner.
    LifetimeGuardInterceptor::addTo(client, std::move(owner));
    return client;
}

HttpClient& UpdateApi::dio() {
    // The client's watch comes from _lifetime, which is declared after _dio and is therefore
    // destroyed before it.
    if (!_dio) _dio.emplace(createDio(_bypass, _apiAddresses, _httpLog, _lifetime.watch()));
    return *_dio;
}

base::Future<std::optional<base::Json>> UpdateApi::fetchVersionJson() {
    const std::string url = DeploymentSettings::current().updateOrigin + SdwanApi::appVersionUrl();
    // The request may also throw before there is a future to return. The lambda turns that into a
    // failed future, so both kinds of failure reach the one catch in fetchManifest and are logged
    // there with the URL.
    base::Future<HttpResponse> sent = [&] {
        try {
            return dio().request(url);
        } catch (...) {
            return base::Future<HttpResponse>::error(std::current_exception());
        }
    }();
    return fetchManifest(std::move(sent), url);
}

}  // namespace lumvale
