/*
 * Forwards each stage of an exchange to the shared recorder and never touches the handler, so
 * recording cannot itself reject or settle a request.
 */
#include "app/network/_dio/logan/logan_interceptor.h"

#include "app/network/_dio/logan/logan_http_recorder.h"

#include <algorithm>

namespace lumvale {

void LoganInterceptor::onRequest(HttpRequestOptions& options, HttpInterceptorHandler&) {
    _recorder.request(options);
}

void LoganInterceptor::onResponse(HttpResponse& response, HttpInterceptorHandler&) {
    _recorder.response(response);
}

void LoganInterceptor::onError(HttpError& error, HttpInterceptorHandler&) { _recorder.error(error); }

void LoganInterceptor::addTo(HttpClient& client, LoganHttpRecorder& recorder) {
    auto& list = client.interceptors;
    // Matched by type anywhere in the list, so a second call adds nothing, even with a different
    // recorder; the first one stays in use.
    const bool present = std::any_of(list.begin(), list.end(), [](const std::shared_ptr<HttpInterceptor>& interceptor) {
        return dynamic_cast<const LoganInterceptor*>(interceptor.get()) != nullptr;
    });
    if (!present) list.insert(list.begin(), std::make_shared<LoganInterceptor>(recorder));
}

}  // namespace lumvale
