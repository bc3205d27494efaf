/*
 * Merges the base options with those of a call and drives the result through one coroutine. The
 * coroutine gets its own copies of the interceptor list, the adapter pointer and the options, so
 * it needs nothing from the client while it runs. Failures of the adapter, the decoding and the
 * status check are gathered into one HttpError before the error hooks see it. A hook ends its
 * chain by deciding or by throwing, and settle() turns that outcome into a return or a throw.
 */
#include "app/network/_dio/base/http_client.h"

namespace lumvale {

namespace {

using Interceptors = std::vector<std::shared_ptr<HttpInterceptor>>;
using Outcome = std::optional<std::variant<HttpResponse, HttpError>>;

// Call it inside a catch block: std::current_exception() is null anywhere else.
HttpError wrapped(const HttpRequestOptions& options, const std::exception& e) {
    return HttpError(HttpErrorKind::unknown, options, e.what(), std::current_exception());
}

// Runs `hook` of every interceptor in order until one decides.
template <class Value, class Hook>
Outcome runChain(const Interceptors& chain, Value& value, const HttpRequestOptions& options, Hook hook) {
    for (const auto& interceptor : chain) {
        HttpInterceptorHandler handler;
        try {
            hook(*interceptor, value, handler);
        } catch (const HttpError& e) {
            // A throw counts as a decision and skips the remaining interceptors. An HttpError
            // keeps its kind; other exceptions are wrapped as unknown.
            return Outcome(std::in_place, std::in_place_index<1>, e);
        } catch (const std::exception& e) {
            return Outcome(std::in_place, std::in_place_index<1>, wrapped(options, e));
        }
        if (handler.isDecided()) return handler.take();
    }
    return std::nullopt;
}

// `outcome` must hold a value; the callers test it before they pass it on.
HttpResponse settle(Outcome outcome) {
    if (std::holds_alternative<HttpError>(*outcome)) throw std::get<HttpError>(*outcome);
    return std::get<HttpResponse>(std::move(*outcome));
}

base::Future<HttpResponse> runRequest(Interceptors chain, std::shared_ptr<HttpClientAdapter> adapter,
                                      HttpRequestOptions options) {
    // A decision here ends the request before the adapter is reached, and neither the response
    // hooks nor the error hooks run for it.
    if (Outcome early = runChain(chain, options, options,
                                 [](HttpInterceptor& i, HttpRequestOptions& o, HttpInterceptorHandler& h) {
                                     i.onRequest(o, h);
                                 })) {
        co_return settle(std::move(early));
    }
    std::optional<HttpError> error;
    HttpResponse response;
    try {
        const base::Future<HttpResponse> fetched = adapter->fetch(options);
        response = co_await fetched;
        response.data = decodeResponseData(response.headers, response.body);
        // Decoding comes before this check, so a refused reply reaches the error hooks with its
        // data decoded. A 304, for example, becomes badResponse.
        if (response.statusCode < 200 || response.statusCode > 299) {
            error.emplace(HttpErrorKind::badResponse, options,
                          "The request failed with status code " + std::to_string(response.statusCode), nullptr,
                          response);
        }
    } catch (const HttpError& e) {
        error = e;
    } catch (const std::exception& e) {
        error = wrapped(options, e);
    }
    if (error) {
        if (Outcome decided = runChain(chain, *error, options, [](HttpInterceptor& i, HttpError& e, HttpInterceptorHandler& h) {
                i.onError(e, h);
            })) {
            co_return settle(std::move(decided));
        }
        // No hook decided: the error goes out as the hooks left it, with any change they made
        // through their reference.
        throw *error;
    }
    // An error decided or thrown by a response hook goes straight to the caller; the error hooks
    // do not run for it.
    if (Outcome decided = runChain(chain, response, options,
                                   [](HttpInterceptor& i, HttpResponse& r, HttpInterceptorHandler& h) {
                                       i.onResponse(r, h);
                                   })) {
        co_return settle(std::move(decided));
    }
    co_return response;
}

}  // namespace

HttpClient::HttpClient(HttpBaseOptions base) : options(std::move(base)) {}

HttpRequestOptions HttpClient::compose(const std::string& path, base::Json data, base::Json queryParameters,
                                       std::optional<HttpCancelToken> cancelToken, const HttpCallOptions& call) const {
    HttpRequestOptions request;
    request.method = call.method.value_or("GET");
    request.baseUrl = options.baseUrl;
    request.path = path;
    // A null query counts as an empty object, and so does a null `extra` below.
    request.queryParameters = queryParameters.is_null() ? base::Json::object() : std::move(queryParameters);
    request.data = std::move(data);
    request.headers = options.headers;
    request.headers.setAll(call.headers);
    request.contentType = call.contentType.value_or(options.contentType);
    request.extra = call.extra.is_null() ? base::Json::object() : call.extra;
    // The time-outs and the size limit come from the base options; a call has no say in them here.
    request.timeouts = options.timeouts;
    request.maxReplyBytes = options.maxReplyBytes;
    request.cancelToken = std::move(cancelToken);
    return request;
}

base::Future<HttpResponse> HttpClient::request(const std::string& path, base::Json data, base::Json queryParameters,
                                               std::optional<HttpCancelToken> cancelToken,
                                               const HttpCallOptions& call) const {
    return fetch(compose(path, std::move(data), std::move(queryParameters), std::move(cancelToken), call));
}

base::Future<HttpResponse> HttpClient::fetch(HttpRequestOptions request) const {
    return runRequest(interceptors, httpClientAdapter, std::move(request));
}

}  // namespace lumvale
