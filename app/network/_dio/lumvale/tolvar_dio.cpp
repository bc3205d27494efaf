/*
 * Sets up the control-plane client of a call and supplies the steps its base class runs around a
 * request. The constructor fixes the host, headers and body type; prepareRequest then adapts each
 * call to the e-mail policy, and handleOnRequest can stop it with an error before it is sent.
 * Replies and errors are both turned into envelope readings.
 */
#include "app/network/_dio/lumvale/tolvar_dio.h"

#include "app/controller/device_connectivity_controller.h"
#include "app/network/_dio/lumvale/cloud_email_request_policy.h"
#include "app/network/_dio/lumvale/control_plane_headers.h"
#include "app/network/network_connectivity.h"
#include "app/tool/region_tool.h"

namespace lumvale {

namespace {

// The e-mail policy works on JSON, so prepareRequest converts the headers with this and back with
// headersOf, which turns every value into text again.
base::Json headersAsJson(const HttpHeaders& headers) {
    base::Json json = base::Json::object();
    for (const auto& [name, value] : headers.fields()) json[name] = value;
    return json;
}

HttpHeaders headersOf(const base::Json& json) {
    HttpHeaders headers;
    for (const auto& [name, value] : json.items()) headers.set(name, httpParameterText(value));
    return headers;
}

}  // namespace

TolvarDio::TolvarDio(TolvarDioOptions options) : _isUserLogin(options.isUserLogin) {
    HttpClient& client = dio();
    client.options.baseUrl = "https://" + TolvarRegionTool::currentApiHost();
    // Signed once, here: the signature carries the time of construction, not of sending.
    client.options.headers = controlPlaneHeaders(_isUserLogin);
    client.options.contentType = options.isJson ? "application/json" : "application/x-www-form-urlencoded";
}

void TolvarDio::prepareRequest(Call& call) {
    call.data = applyCloudEmailClientIdToData(call.path, std::move(call.data));
    call.queryParameters = applyCloudEmailClientIdToQuery(call.path, std::move(call.queryParameters));
    call.options.headers = headersOf(applyCloudEmailRequestHeaders(call.path, headersAsJson(call.options.headers)));
    // An extra that is no object is replaced by an empty one, since a key cannot be set on other
    // JSON values; entries of an existing object are kept.
    base::Json extra = call.options.extra.is_object() ? call.options.extra : base::Json::object();
    extra[kIsUserLoginExtra] = _isUserLogin;
    call.options.extra = std::move(extra);
}

base::Future<bool> TolvarDio::isNetworkAvailable() {
    NetworkConnectivity* connectivity = NetworkConnectivity::shared();
    // Without a connectivity facility there is nothing to ask, so the request goes ahead.
    if (connectivity == nullptr) co_return true;
    try {
        const base::Future<std::vector<ConnectivityResult>> query = connectivity->checkConnectivity();
        const std::vector<ConnectivityResult> results = co_await query;
        co_return !DeviceConnectivityController::isOfflineResult(results);
    } catch (...) {
        // A failed query must not block a request that might succeed.
        co_return true;
    }
}

base::Future<std::optional<HttpError>> TolvarDio::handleOnRequest(const HttpRequestOptions& about) {
    const HttpRequestOptions request = about;  // the caller's copy may be gone after the wait
    const base::Future<bool> available = isNetworkAvailable();
    // An empty result lets the request continue; an error ends it, and being offline is reported
    // before an empty base URL.
    if (!co_await available) {
        co_return HttpError::fromText(HttpErrorKind::connectionError, request, "Please check your network");
    }
    if (dio().options.baseUrl.empty()) co_return HttpError::fromText(HttpErrorKind::unknown, request, "baseUrl empty");
    co_return std::nullopt;
}

EnvelopeReading TolvarDio::handleOnSuccess(const HttpResponse& response) { return readTolvarEnvelope(response); }

EnvelopeReading TolvarDio::handleOnError(const HttpError& error) { return envelopeOfError(error); }

}  // namespace lumvale
