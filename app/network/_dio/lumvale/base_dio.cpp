/*
 * Runs a control-plane call from its preparation to an untyped envelope, which the request
 * template in the header then types and passes to the UI interceptor. The client is built once and
 * kept, so every exchange that gets as far as sending first writes its own time-outs into the
 * shared options. After every wait the lifetime watch is read before the virtual hooks, the UI
 * interceptor or the context are used again.
 */
#include "app/network/_dio/lumvale/base_dio.h"

#include "app/awg/bypass/android_native_bypass_transport.h"
#include "app/network/_dio/base/lifetime_guard_interceptor.h"
#include "app/network/_dio/lumvale/base_interceptor.h"
#include "app/network/_dio/lumvale/control_plane_headers.h"
#include "app/network/_dio/lumvale/control_plane_http_client_adapter.h"
#include "app/network/_dio/logan/logan_interceptor.h"

#include <stdexcept>

namespace lumvale {

std::string_view methodName(Method method) {
    switch (method) {
        case Method::GET: return "GET";
        case Method::POST: return "POST";
        case Method::DELETE: return "DELETE";
        case Method::PUT: return "PUT";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "GET";
}

HttpClient& BaseDio::dio() {
    if (!_dio) {
        constexpr base::Duration limit(TolvarRequestArgs::kDefaultTimeoutMs);
        HttpBaseOptions options;
        // The same 10,000 ms for connect, send and receive; exchange overwrites them with the
        // call's own.
        options.timeouts = {limit, limit, limit};
        options.contentType = "application/json";
        _dio.emplace(std::move(options));
        _dio->interceptors.push_back(std::make_shared<BaseInterceptor>());
        LoganInterceptor::addTo(*_dio, _context.httpLog);
        // In front of the log's interceptor, whose recorder goes with the context.
        LifetimeGuardInterceptor::addTo(*_dio, _owner);
        _dio->httpClientAdapter =
            std::make_shared<ControlPlaneHttpClientAdapter>(_context.bypass, _context.apiAddresses, _owner);
    }
    return *_dio;
}

// The error's request is preferred, then the response's; an envelope with neither gives a cancel
// about an empty request.
EnvelopeReading BaseDio::endedByOwner(const ResponseEnvelope& last) {
    if (last.error) return envelopeOfEndedOwner(last.error->requestOptions());
    if (last.response) return envelopeOfEndedOwner(last.response->requestOptions);
    return envelopeOfEndedOwner({});
}

base::Future<BaseDio::ExchangeOutcome> BaseDio::exchange(Call call, std::shared_ptr<UIinterceptor> ui) {
    // After each wait: a context that went ends the call as cancelled, reaching nothing of it.
    const auto ended = [](const HttpRequestOptions& request) {
        return ExchangeOutcome{envelopeOfEndedOwner(request), nullptr};
    };
    std::exception_ptr escaped;
    try {
        // Runs first, so the pre-check and the send both see the adjusted call, and inside the
        // try, so a throw still yields an envelope.
        prepareRequest(call);
        // A description for the pre-check only; the request that is sent is composed later.
        HttpRequestOptions about;
        about.method = std::string(methodName(call.method));
        about.baseUrl = dio().options.baseUrl;
        about.path = call.path;
        about.extra = call.options.extra;
        const base::Future<std::optional<HttpError>> precheck = handleOnRequest(about);
        const std::optional<HttpError> refused = co_await precheck;
        if (!_owner) co_return ended(about);
        // A refusal returns before beforeRequest, yet request still hands its envelope to
        // completeRequest.
        if (refused) co_return ExchangeOutcome{handleOnError(*refused), nullptr};
        call.options.method = about.method;
        ui->beforeRequest();
        HttpClient& client = dio();
        client.options.timeouts = call.timeouts;
        if (isUserTokenPath(call.path)) client.options.headers = controlPlaneHeaders(_context.tokens, true);
        // A GET carries its parameters in the query only.
        const HttpRequestOptions request =
            client.compose(call.path, call.method == Method::GET ? base::Json() : std::move(call.data),
                           call.queryParameters.value_or(base::Json::object()), call.cancelToken, call.options);
        const base::Future<bool> nativeTransport = AndroidNativeBypassTransport::shouldUseHttp();
        const bool native = co_await nativeTransport;
        if (!_owner) co_return ended(request);
        // Not an HttpError, so the outer handler keeps it and request rethrows it after
        // completion.
        if (native) throw std::logic_error("No native transport for control-plane requests on this platform");
        std::optional<HttpError> transportError;
        try {
            const base::Future<HttpResponse> sent = client.fetch(request);
            const HttpResponse response = co_await sent;
            if (!_owner) co_return ended(request);
            // Inside the inner try, so an HttpError thrown by handleOnSuccess is also turned into
            // an envelope by handleOnError.
            co_return ExchangeOutcome{handleOnSuccess(response), nullptr};
        } catch (const HttpError& error) {
            // Copied out of the handler so that the owner is checked before handleOnError runs.
            transportError = error;
        }
        if (!_owner) co_return ended(request);
        co_return ExchangeOutcome{handleOnError(*transportError), nullptr};
    } catch (...) {
        escaped = std::current_exception();
    }
    if (!_owner) co_return ExchangeOutcome{envelopeOfEndedOwner({}), escaped};
    // The caller gets an envelope of kind unknown along with the exception, so the UI step can
    // finish before the rethrow.
    co_return ExchangeOutcome{handleOnError(HttpError::fromText(HttpErrorKind::unknown, {}, "error no response")), escaped};
}

}  // namespace lumvale
